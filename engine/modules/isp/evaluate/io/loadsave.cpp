// Save and Load of object trees: each script object as a directory of script files that re-create it, its script children and their data.
#include "modules/isp/evaluate/io/loadsave.h"

#include <cstring>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/evaluate/io/directory.h"
#include "modules/isp/evaluate/io/io.h"
#include "modules/isp/evaluate/string/string.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/pars/scramble.h"
#include "modules/isp/symbolid/symbolid.h"
#include "modules/isp/tostring/tostring.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/handle/handle.h"

namespace {

const char ISP_ObjectScript[] = "object.script";
const char ISP_StateScript[] = "state.script";
const char ISP_DataScript[] = "data.script";
const char ISP_SourceFileName[] = "SourceFile";

void ISP_Report(uint16_t line, const char *function, const char *text) {
  ERR_PushMessageDefine(__FILE__, line, function, ERR_Error, ERR_User, text);
}

// "<before>" + the name in quotes + "<after>", reported under Save.
void ISP_ReportNamed(uint16_t line, const char *before, const char *name, const char *after) {
  GUI_StringClass text;
  text.AddString(before);
  ISP_QuoteString(name, &text);
  text.AddString(after);
  ISP_Report(line, "ISP_EvaluateSave", text.GetData() ? text.GetData() : before);
}

// directory + "/" + name, a new text; null after the allocator's report.
char *ISP_Join(const char *directory, const char *name) {
  GUI_StringClass text;
  text.AddString(directory);
  const uint32_t length = STR_StringLen(directory);
  if (!length || !FILE_IsSlash(directory[length - 1])) text.AddString("/");
  text.AddString(name);
  return text.GetData() ? STR_StringDup(text.GetData()) : nullptr;
}

// The absolute form of a directory the file built-ins name (relative ones beside the running
// script, or in the current directory), every "\" a "/".
char *ISP_AbsoluteDirectory(const char *name) {
  char *path = ISP_ResolveScriptPath(name);
  if (!path || FILE_IsSlash(path[0])) return path;
  char *current = FILE_GetDir();
  char *absolute = current ? ISP_Join(current, path) : nullptr;
  if (current) MEM_FreeMem(&current);
  MEM_FreeMem(&path);
  return absolute;
}

// An object's name is written as one directory: it must be a single path component.
uint32_t ISP_IsDirectoryName(const char *name) {
  if (!name || !*name || STR_StringCompare(name, ".") || STR_StringCompare(name, "..")) return 0;
  for (const char *c = name; *c; c++)
    if (FILE_IsSlash(*c)) return 0;
  return 1;
}

// An object takes part when its class is IspClass or derives from it.
uint32_t ISP_IsScriptObject(const OBJSYS_ObjectRecord *object) {
  for (const OBJSYS_ClassRecord *c = object ? object->classRecord : nullptr; c; c = c->parent)
    if (c == ISP_IspClassRecord) return 1;
  return 0;
}

// Writes the builder's text as the whole file, through a temporary file that takes the old one's
// place only once it is written.
uint32_t ISP_WriteScript(const char *directory, const char *name, GUI_StringClass &text) {
  char *path = ISP_Join(directory, name);
  if (!path) return 0;
  const char *data = text.GetData() ? text.GetData() : "";
  const uint32_t written = ISP_WriteFileWhole(path, data, STR_StringLen(data)) == ISP_FileWritten;
  if (!written) ISP_ReportNamed((uint16_t)__LINE__, "Save, Failed to write ", path, ".\n");
  MEM_FreeMem(&path);
  return written;
}

// SourceFile in the object's own definitions (never a parent's) becomes the path of its
// "data.script"; a protected SourceFile stays as it is.
uint32_t ISP_SetSourceFile(const OBJSYS_ObjectIdClass *id, const char *path) {
  ISP_ContextData *data = ISP_GetContextData(id);
  char *copy = STR_StringDup(path);
  ISP_Expression *value = copy ? ISP_CreateString(copy, 0) : nullptr;
  if (!data || !value) {
    if (!value && copy) MEM_FreeMem(&copy);
    ISP_FreeExpressionDefine(value);
    ISP_ReleaseContextData(data);
    return 0;
  }
  value->Flags |= ISP_FlagConstant;
  uint32_t set = 1;
  ISP_EnterContext(data, "ISP_EvaluateSave");
  ISP_Expression *stored = ISP_FindDefinition(data, ISP_SourceFileName, sizeof ISP_SourceFileName);
  if (!stored) {
    set = ISP_AddDefinition(data, ISP_SourceFileName, sizeof ISP_SourceFileName, value);
    if (set) value = nullptr;
  } else if (!(stored->Flags & ISP_FlagProtected)) {
    const uint16_t attributes = stored->Flags & ISP_AttributeFlags;
    set = ISP_ReplaceExpressionDefine(stored, value);
    stored->Flags = (uint16_t)((stored->Flags & ~ISP_FlagDelayed) | attributes);
  }
  ISP_LeaveContext(data, "ISP_EvaluateSave");
  ISP_ReleaseContextData(data);
  ISP_FreeExpressionDefine(value);
  return set;
}

// Put[TreeForm[Info[]], "<path>"] in the object's context: its definitions and member values.
uint32_t ISP_WriteData(OBJSYS_ObjectIdClass *id, const char *path) {
  char *copy = STR_StringDup(path);
  ISP_Expression *file = copy ? ISP_CreateString(copy, 0) : nullptr;
  if (!file && copy) MEM_FreeMem(&copy);
  ISP_Expression *info = ISP_CreateExpression(ISP_StaticExpression(ISP_IdInfo));
  ISP_Expression *tree = ISP_CreateExpression(ISP_StaticExpression(ISP_IdTreeForm));
  ISP_Expression *put = ISP_CreateExpression(ISP_StaticExpression(ISP_IdPut));
  if (!file || !info || !tree || !put) {
    ISP_FreeExpressionDefine(file);
    ISP_FreeExpressionDefine(info);
    ISP_FreeExpressionDefine(tree);
    ISP_FreeExpressionDefine(put);
    return 0;
  }
  tree->Args = info;
  tree->Next = file;
  put->Args = tree;
  const uint32_t evaluated = ISP_EvaluateDef(put, id, 0) && ISP_HasHeadId(put, ISP_IdSymbol) &&
                             (put->Flags & ISP_FlagBuiltIn) && put->SymbolId == ISP_IdNull;
  ISP_FreeExpressionDefine(put);
  return evaluated;
}

// The object's "object.script" and "state.script" texts; every name is written as a quoted
// String literal, so that no name can change what the scripts do.
void ISP_BuildScripts(const OBJSYS_ObjectRecord *object, const OBJSYS_ChildList &children, GUI_StringClass &objectText,
                      GUI_StringClass &stateText) {
  GUI_StringClass addition;
  addition.AddString(object->name).AddString(" ").AddString(object->classRecord->name);
  objectText.AddString("CallMethod[This, \"AddObject\", ");
  ISP_QuoteString(addition.GetData() ? addition.GetData() : "", &objectText);
  objectText.AddString("];");
  GUI_StringClass lookup;
  lookup.AddString("  GetObject[");
  ISP_QuoteString(object->name, &lookup);
  lookup.AddString("],\n\n");
  stateText.AddString("Context\n").AddString("[\n").AddString(lookup.GetData());
  stateText.AddString("  Local[Get[\"").AddString(ISP_DataScript).AddString("\"]];\n\n");
  if (children.Count) objectText.AddString("\n\nContext\n").AddString("[\n").AddString(lookup.GetData());
  for (uint32_t i = 0; i < children.Count; i++) {
    const OBJSYS_ObjectRecord *child = OBJSYS_LookupObjectHandle(children.Data[i].handle);
    if (!ISP_IsScriptObject(child) || !ISP_IsDirectoryName(child->name)) continue;
    GUI_StringClass file;
    file.AddString(child->name).AddString("/");
    GUI_StringClass objectFile, stateFile;
    objectFile.AddString(file.GetData()).AddString(ISP_ObjectScript);
    stateFile.AddString(file.GetData()).AddString(ISP_StateScript);
    objectText.AddString("  Get[");
    ISP_QuoteString(objectFile.GetData(), &objectText);
    objectText.AddString("];\n");
    stateText.AddString("  Get[");
    ISP_QuoteString(stateFile.GetData(), &stateText);
    stateText.AddString("];\n");
  }
  if (children.Count) objectText.AddString("];\n");
  stateText.AddString("];\n");
}

// Saves the object below the directory: its own directory (made when missing), its data, its two
// scripts, then each script child. 1 when the object's own files were written; a failing child
// is reported and leaves its siblings to be saved.
uint32_t ISP_SaveObject(OBJSYS_ObjectRecord *object, const char *parentDirectory) {
  if (!ISP_IsDirectoryName(object->name)) {
    ISP_ReportNamed((uint16_t)__LINE__, "Save, The object name ", object->name ? object->name : "",
                    " is no single directory name.\n");
    return 0;
  }
  char *directory = ISP_Join(parentDirectory, object->name);
  if (!directory) return 0;
  if (!FILE_IsDirectory(directory) && !FILE_MkDir(directory)) {
    ISP_ReportNamed((uint16_t)__LINE__, "Save, Failed to create directory ", directory, ".\n");
    MEM_FreeMem(&directory);
    return 0;
  }
  OBJSYS_ChildList children;
  OBJSYS_ObjectIdClass id = OBJSYS_MakeLocalObjectId(object->handle);
  char *dataPath = ISP_Join(directory, ISP_DataScript);
  uint32_t saved = dataPath && OBJSYS_CopyChildren(object, &children);
  // The data first: a save that fails there has changed neither script of the object.
  if (saved && !ISP_SetSourceFile(&id, dataPath)) {
    ISP_ReportNamed((uint16_t)__LINE__, "Save, Failed to set the source file of ", object->name, ".\n");
    saved = 0;
  }
  if (saved && !ISP_WriteData(&id, dataPath)) {
    ISP_ReportNamed((uint16_t)__LINE__, "Save, Failed to write ", dataPath, ".\n");
    saved = 0;
  }
  if (saved) {
    GUI_StringClass objectText, stateText;
    ISP_BuildScripts(object, children, objectText, stateText);
    saved = ISP_WriteScript(directory, ISP_ObjectScript, objectText) &&
            ISP_WriteScript(directory, ISP_StateScript, stateText);
  }
  for (uint32_t i = 0; saved && i < children.Count; i++) {
    OBJSYS_ObjectRecord *child = OBJSYS_LookupObjectHandle(children.Data[i].handle);
    if (ISP_IsScriptObject(child)) ISP_SaveObject(child, directory);
  }
  if (dataPath) MEM_FreeMem(&dataPath);
  MEM_FreeMem(&directory);
  return saved;
}

// Evaluates the script file in the context; its value is not looked at.
void ISP_ReadTreeFile(const char *directory, const char *name, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  char *path = ISP_Join(directory, name);
  if (!path) return;
  ISP_Expression *value = ISP_EvaluateFileDef(path, context, depth, ISP_DefaultScriptKey());
  if (value) ISP_FreeExpressionDefine(value);
  MEM_FreeMem(&path);
}

}  // namespace

uint32_t ISP_EvaluateSave(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t) {
  if (!ISP_CheckSystemLevel("Save")) return 0;
  const ISP_Expression *target = call->Args;
  if (target && !ISP_IsStringAtom(target)) {
    ISP_Report((uint16_t)__LINE__, __func__, "Save, Directory name string expected as first argument.\n");
    return 0;
  }
  OBJSYS_ObjectRecord *object = context && OBJSYS_IsObjectIdLocal(*context)
                                    ? OBJSYS_LookupObjectHandle(OBJSYS_ResolveRootHandle(context->handle))
                                    : nullptr;
  if (!ISP_IsScriptObject(object)) {
    ISP_ReportNoDefinitions("Save");
    return 0;
  }
  // The tree is written below the named directory, which must exist, or below the directory that
  // names are taken in; no process-wide directory is changed on the way.
  char *directory = target ? ISP_AbsoluteDirectory(target->Data) : ISP_AbsoluteDirectory(".");
  if (!directory) return 0;
  uint32_t saved = 0;
  if (!FILE_IsDirectory(directory))
    ISP_ReportNamed((uint16_t)__LINE__, "Save, There is no directory ", target ? target->Data : directory, ".\n");
  else
    saved = ISP_SaveObject(object, directory);
  MEM_FreeMem(&directory);
  if (!saved) return 0;
  ISP_WriteNullResult(call);
  return 1;
}

uint32_t ISP_EvaluateLoad(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  if (!ISP_CheckSystemLevel("Load")) return 0;
  const ISP_Expression *source = call->Args;
  if (!source) {
    ISP_WrongNumberOfArguments("Load", "1");
    return 0;
  }
  if (!ISP_IsStringAtom(source)) {
    ISP_Report((uint16_t)__LINE__, __func__, "Load, Directory name string expected as first argument.\n");
    return 0;
  }
  // Every object of the tree is made before any object's data is restored. A missing or broken
  // file has been reported by the file evaluation; Load goes on.
  ISP_ReadTreeFile(source->Data, ISP_ObjectScript, context, depth);
  ISP_ReadTreeFile(source->Data, ISP_StateScript, context, depth);
  ISP_WriteNullResult(call);
  return 1;
}

static const ISP_EvaluatorBinding ISP_TreeEvaluators[] = {{ISP_IdSave, ISP_EvaluateSave},
                                                          {ISP_IdLoad, ISP_EvaluateLoad}};
ISP_BIND_EVALUATORS(ISP_TreeEvaluators);
