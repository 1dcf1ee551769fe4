// Directories for scripts: Directory, SetDirectory, FileNames and FileType, taking relative names in the evaluating thread's script directory.
#include "modules/isp/evaluate/io/directory.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/evaluate/io/io.h"
#include "modules/isp/evaluate/string/string.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"

namespace {

void ISP_Report(uint16_t line, const char *function, ERR_MessageType type, const char *text) {
  ERR_PushMessageDefine(__FILE__, line, function, type, ERR_User, text);
}

// The call becomes a String that owns the text, which it takes over.
void ISP_WriteOwnedString(ISP_Expression *call, char *text) {
  ISP_WriteCallResult(call, ISP_StaticExpression(ISP_IdString), nullptr);
  call->Flags = ISP_FlagConstant;
  call->Data = text;
  call->Length = STR_StringLen(text) + 1;
}

// The call becomes a writable copy of the symbol's record (File, Directory).
void ISP_WriteSymbol(ISP_Expression *call, uint8_t id) {
  const ISP_Expression *record = ISP_StaticExpression(id);
  ISP_WriteCallResult(call, record->Head, nullptr);
  call->SymbolId = record->SymbolId;
  call->Flags = (uint16_t)(record->Flags & ~ISP_FlagStatic);
  call->Length = record->Length;
  call->Data = record->Data;
}

// A relative name resolved as the file built-ins resolve it; the empty name is the directory
// itself.
char *ISP_ResolveDirectoryName(const char *name) { return ISP_ResolveScriptPath(*name ? name : "."); }

// The absolute, tidied form of a directory for the script directory: "." and ".." parts taken
// out, no separator at the end but the root's own.
char *ISP_TidyDirectory(const char *directory) {
  GUI_StringClass text;
  text.AddString(directory).AddString("/");
  if (!text.GetData()) return nullptr;
  char *tidy = STR_StringDup(text.GetData());
  if (!tidy) return nullptr;
  FILE_AdjustPath(tidy);
  for (uint32_t length = STR_StringLen(tidy); length > 1 && FILE_IsSlash(tidy[length - 1]); length--)
    tidy[length - 1] = 0;
  return tidy;
}

// "Failed to change to directory \"<name>\".\n", the kernel's warning for a change that failed.
void ISP_ReportChangeFailed(uint16_t line, const char *function, const char *name) {
  GUI_StringClass text;
  text.AddString("Failed to change to directory \"").AddString(name).AddString("\".\n");
  ISP_Report(line, function, ERR_Warning, text.GetData() ? text.GetData() : "Failed to change to directory.\n");
}

// SetDirectory inside a script file: the thread's script directory for the rest of that file.
// The process's current directory, which every thread shares, is left as it is.
uint32_t ISP_ChangeWithinScript(const char *name) {
  char *path = ISP_ResolveDirectoryName(name);
  char *tidy = path && FILE_IsDirectory(path) ? ISP_TidyDirectory(path) : nullptr;
  const uint32_t changed = tidy && ISP_ChangeScriptDirectory(tidy);
  if (!changed) ISP_ReportChangeFailed((uint16_t)__LINE__, "ISP_EvaluateSetDirectory", name);
  if (tidy) MEM_FreeMem(&tidy);
  if (path) MEM_FreeMem(&path);
  return changed;
}

// The names FileNames found, in the order of the directory listing until they are sorted.
struct ISP_FoundNames {
  const char *Pattern;
  STR_MatchCompare Compare;
  std::vector<char *> Names;
  uint32_t OutOfMemory;
};

uint32_t ISP_CollectName(const char *name, uint32_t, void *context) {
  ISP_FoundNames *found = static_cast<ISP_FoundNames *>(context);
  if (!STR_StringMatch(name, found->Pattern, found->Compare)) return 1;
  char *copy = STR_StringDup(name);
  if (!copy) {
    found->OutOfMemory = 1;
    return 0;
  }
  found->Names.push_back(copy);
  return 1;
}

// Byte order of names: the first differing byte, as an unsigned value, decides.
bool ISP_NameBefore(const char *a, const char *b) { return std::strcmp(a, b) < 0; }

// The options of FileNames after its pattern and directory: IgnoreCase -> True or False, the last
// one counting. 0 after the report of the first bad one.
uint32_t ISP_ReadFileNamesOptions(const ISP_Expression *option, uint32_t *ignoreCase) {
  for (; option; option = option->Next) {
    const ISP_Expression *name = option->Args;
    const ISP_Expression *value = name ? name->Next : nullptr;
    const uint32_t rule = (ISP_HasHeadId(option, ISP_IdRule) || ISP_HasHeadId(option, ISP_IdRuleDelayed)) &&
                          !(option->Flags & ISP_FlagBuiltIn);
    if (!rule || !name || !ISP_HasHeadId(name, ISP_IdSymbol) || !name->Data || name->Args || !value) {
      ISP_Report((uint16_t)__LINE__, "ISP_EvaluateFileNames", ERR_Error, "FileNames, Option rule expected.\n");
      return 0;
    }
    if (!STR_StringCompare(name->Data, "IgnoreCase")) {
      GUI_StringClass message;
      message.AddString("FileNames, Unkown option \"").AddString(name->Data).AddString("\".\n");
      ISP_Report((uint16_t)__LINE__, "ISP_EvaluateFileNames", ERR_Error,
                 message.GetData() ? message.GetData() : "FileNames, Unkown option.\n");
      return 0;
    }
    if (!ISP_IsTrue(value) && !ISP_IsFalse(value)) {
      ISP_Report((uint16_t)__LINE__, "ISP_EvaluateFileNames", ERR_Error,
                 "FileNames_Option_IgnoreCase, Boolean expected.\n");
      return 0;
    }
    *ignoreCase = ISP_IsTrue(value);
  }
  return 1;
}

// The names as a chain of new Strings, each taking its name over; null when a node could not be
// had (the names not linked yet are freed).
uint32_t ISP_NamesToStrings(std::vector<char *> &names, ISP_Expression **chain) {
  ISP_Expression **tail = chain;
  size_t i = 0;
  for (; i < names.size(); i++) {
    ISP_Expression *text = ISP_CreateString(names[i], 0);
    if (!text) break;
    text->Flags |= ISP_FlagConstant;
    *tail = text;
    tail = &text->Next;
  }
  if (i == names.size()) return 1;
  for (; i < names.size(); i++) MEM_FreeMem(&names[i]);
  ISP_FreeFullExpressionDefine(*chain);
  *chain = nullptr;
  return 0;
}

}  // namespace

char *ISP_GetEvaluationDirectory() {
  const char *script = ISP_GetScriptDirectory();
  return script ? STR_StringDup(script) : FILE_GetDir();
}

uint32_t ISP_EvaluateDirectory(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  if (!ISP_CheckSystemLevel("Directory")) return 0;
  char *directory = ISP_GetEvaluationDirectory();
  if (!directory) return 0;
  ISP_WriteOwnedString(call, directory);
  return 1;
}

uint32_t ISP_EvaluateSetDirectory(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  if (!ISP_CheckSystemLevel("SetDirectory")) return 0;
  const ISP_Expression *name = call->Args;
  if (!name) {
    ISP_WrongNumberOfArguments("SetDirectory", "1");
    return 0;
  }
  if (!ISP_IsStringAtom(name)) return 1;
  // Outside a script file the process's current directory changes, for every thread. A change
  // that fails has been reported as a warning, and the call answers the directory unchanged.
  if (ISP_GetScriptDirectory())
    ISP_ChangeWithinScript(name->Data);
  else
    FILE_ChDir(name->Data);
  char *directory = ISP_GetEvaluationDirectory();
  if (!directory) return 0;
  ISP_WriteOwnedString(call, directory);
  return 1;
}

uint32_t ISP_EvaluateFileNames(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  if (!ISP_CheckSystemLevel("FileNames")) return 0;
  const ISP_Expression *pattern = call->Args;
  const ISP_Expression *directory = pattern ? pattern->Next : nullptr;
  if ((pattern && !ISP_IsStringAtom(pattern)) || (directory && !ISP_IsStringAtom(directory))) return 1;
  uint32_t ignoreCase = 0;
  if (directory && !ISP_ReadFileNamesOptions(directory->Next, &ignoreCase)) return 0;
  char *path = ISP_ResolveDirectoryName(directory ? directory->Data : ".");
  if (!path) return 0;
  ISP_FoundNames found{
      pattern ? pattern->Data : "*", ignoreCase ? STR_StringMatchInsenCompare : STR_StringMatchNormalCompare, {}, 0};
  // A directory that cannot be listed gives the empty list, without a report.
  FILE_EnumDirectory(path, &ISP_CollectName, &found);
  MEM_FreeMem(&path);
  if (found.OutOfMemory) {
    for (char *name : found.Names) MEM_FreeMem(&name);
    return 0;
  }
  std::stable_sort(found.Names.begin(), found.Names.end(), &ISP_NameBefore);
  ISP_Expression *names = nullptr;
  if (!ISP_NamesToStrings(found.Names, &names)) return 0;
  ISP_WriteCallResult(call, ISP_StaticExpression(ISP_IdList), names);
  return 1;
}

uint32_t ISP_EvaluateFileType(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  if (!ISP_CheckSystemLevel("FileType")) return 0;
  const ISP_Expression *name = call->Args;
  if (!name) {
    ISP_WrongNumberOfArguments("FileType", "1");
    return 0;
  }
  if (!ISP_IsStringAtom(name)) {
    ISP_Report((uint16_t)__LINE__, __func__, ERR_Error, "FileType, String expected.\n");
    return 0;
  }
  char *path = ISP_ResolveScriptPath(name->Data);
  if (!path) return 0;
  const uint32_t directory = FILE_IsDirectory(path), exists = directory || FILE_ExistsFile(path);
  MEM_FreeMem(&path);
  if (exists) {
    ISP_WriteSymbol(call, directory ? ISP_IdDirectory : ISP_IdFile);
    return 1;
  }
  // A path that names nothing is neither a file nor a directory: the symbol None says so.
  char *none = STR_StringDup("None");
  ISP_Expression *symbol = none ? ISP_CreateSymbol(none, 0) : nullptr;
  if (!symbol) {
    if (none) MEM_FreeMem(&none);
    return 0;
  }
  ISP_MoveResult(call, symbol);
  return 1;
}

static const ISP_EvaluatorBinding ISP_DirectoryEvaluators[] = {{ISP_IdDirectory, ISP_EvaluateDirectory},
                                                               {ISP_IdSetDirectory, ISP_EvaluateSetDirectory},
                                                               {ISP_IdFileNames, ISP_EvaluateFileNames},
                                                               {ISP_IdFileType, ISP_EvaluateFileType}};
ISP_BIND_EVALUATORS(ISP_DirectoryEvaluators);
