// Script files: Get, Put, Evaluate and FileSyntaxQ, the file evaluation behind Get, and the script directory of the evaluating thread.
#include "modules/isp/evaluate/io/io.h"

#include <cstring>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/evaluate/string/string.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/pars/pars.h"
#include "modules/isp/pars/scramble.h"
#include "modules/isp/symbolid/symbolid.h"
#include "modules/isp/tostring/tostring.h"

namespace {

// The key with which FileSyntaxQ reads a scrambled file; the default script key is not used.
const uint32_t ISP_SyntaxCheckKey = 0;

// The absolute directory of the innermost script file being evaluated on this thread.
constinit thread_local const char *ISP_ScriptDirectory = nullptr;

// Makes the directory the thread's script directory for the scope's life. SetDirectory inside the
// file gives the scope a directory of its own instead, which goes with the scope.
class ISP_ScriptDirectoryScope;
constinit thread_local ISP_ScriptDirectoryScope *ISP_InnermostScope = nullptr;

class ISP_ScriptDirectoryScope {
 public:
  explicit ISP_ScriptDirectoryScope(const char *directory)
      : Before(ISP_ScriptDirectory), Outer(ISP_InnermostScope), Owned(nullptr) {
    ISP_ScriptDirectory = directory;
    ISP_InnermostScope = this;
  }
  ~ISP_ScriptDirectoryScope() {
    ISP_ScriptDirectory = Before;
    ISP_InnermostScope = Outer;
    if (Owned) MEM_FreeMem(&Owned);
  }
  ISP_ScriptDirectoryScope(const ISP_ScriptDirectoryScope &) = delete;
  ISP_ScriptDirectoryScope &operator=(const ISP_ScriptDirectoryScope &) = delete;

  // The scope's directory from now on: a copy of the text, kept until the scope ends.
  uint32_t Change(const char *directory) {
    char *copy = STR_StringDup(directory);
    if (!copy) return 0;
    if (Owned) MEM_FreeMem(&Owned);
    Owned = copy;
    ISP_ScriptDirectory = copy;
    return 1;
  }

 private:
  const char *Before;
  ISP_ScriptDirectoryScope *Outer;
  char *Owned;
};

void ISP_Report(uint16_t line, const char *function, const char *text) {
  ERR_PushMessageDefine(__FILE__, line, function, ERR_Error, ERR_User, text);
}

// "<before>\"<name>\"<after>" under the function's name.
void ISP_ReportName(uint16_t line, const char *function, ERR_MessageType type, const char *before, const char *name,
                    const char *after) {
  GUI_StringClass text;
  text.AddString(before).AddChar('"').AddString(name).AddChar('"').AddString(after);
  ERR_PushMessageDefine(__FILE__, line, function, type, ERR_User, text.GetData() ? text.GetData() : before);
}

// directory + "/" + name as a new text (no second separator after one that ends the directory).
char *ISP_JoinPath(const char *directory, const char *name) {
  const uint32_t length = STR_StringLen(directory), nameLength = STR_StringLen(name);
  const uint32_t separator = length && FILE_IsSlash(directory[length - 1]) ? 0 : 1;
  char *path = (char *)MEM_GetMem(length + separator + nameLength + 1);
  if (!path) return nullptr;
  std::memcpy(path, directory, length);
  if (separator) path[length] = '/';
  std::memcpy(path + length + separator, name, nameLength + 1);
  return path;
}

// The absolute directory of the file that the path names, from the path's directory part: a
// relative one is taken in the script directory, or outside a script in the process's current
// directory. A path whose one separator stands first names a file of the root directory.
char *ISP_FileDirectory(const char *path, const char *directory) {
  if (!*directory && FILE_IsSlash(path[0])) return STR_StringDup("/");
  if (FILE_IsSlash(directory[0])) return STR_StringDup(directory);
  char *outer = ISP_ScriptDirectory ? STR_StringDup(ISP_ScriptDirectory) : FILE_GetDir();
  if (!outer) return STR_StringDup(directory);
  if (STR_StringCompare(directory, ".")) return outer;
  char *joined = ISP_JoinPath(outer, directory);
  MEM_FreeMem(&outer);
  return joined;
}

// The call becomes the value node, which it takes over (or shares, when the value is static).
uint32_t ISP_AnswerValue(ISP_Expression *call, ISP_Expression *value) {
  ISP_MoveResult(call, value);
  return 1;
}

}  // namespace

const char *ISP_GetScriptDirectory() { return ISP_ScriptDirectory; }

uint32_t ISP_ChangeScriptDirectory(const char *directory) {
  return ISP_InnermostScope && directory && FILE_IsSlash(directory[0]) ? ISP_InnermostScope->Change(directory) : 0;
}

uint32_t ISP_EvaluateStringVoidIn(const char *text, OBJSYS_ObjectIdClass *context, const char *directory) {
  if (!directory || !FILE_IsSlash(directory[0])) return ISP_EvaluateStringVoid(text, context);
  ISP_ScriptDirectoryScope scope(directory);
  return ISP_EvaluateStringVoid(text, context);
}

char *ISP_ResolveScriptPath(const char *name) {
  if (!name) name = "";
  if (!ISP_ScriptDirectory || !*name || FILE_IsSlash(name[0])) return STR_StringDup(name);
  return ISP_JoinPath(ISP_ScriptDirectory, name);
}

ISP_Expression *ISP_EvaluateFileDef(const char *path, OBJSYS_ObjectIdClass *context, uint32_t depth, uint32_t key) {
  if (!path) return nullptr;
  char *directory = nullptr, *name = nullptr;
  if (!FILE_SplitPathFile(path, &directory, &name)) return nullptr;
  ISP_Expression *result = nullptr;
  char *base = ISP_FileDirectory(path, directory);
  char *file = base ? ISP_JoinPath(base, name) : nullptr;
  if (!file) {
    // The allocator has reported.
  } else if (!FILE_IsDirectory(base)) {
    // The file is never looked for anywhere else than in its own directory.
    ISP_ReportName((uint16_t)__LINE__, __func__, ERR_Warning, "Failed to change to directory ", directory, ".\n");
  } else if (depth >= ISP_GetRecursionLimit()) {
    ISP_ReportRecursionLimit("Get");
  } else {
    // The file's directory is where the names in the file are taken, while it is parsed (a
    // SyntaxError handler runs then) and evaluated; it is left on every path.
    ISP_ScriptDirectoryScope scope(base);
    ISP_Expression *expression = nullptr;
    if (ISP_FileToExpressionNamed(file, name, &expression, key)) {
      if (ISP_EvaluateDef(expression, context, depth + 1)) {
        result = expression;
      } else {
        ISP_ReportName((uint16_t)__LINE__, __func__, ERR_Error, "Get, Evaluation error in file ", path, ".\n");
        ISP_FreeExpressionDefine(expression);
      }
    }
  }
  if (file) MEM_FreeMem(&file);
  if (base) MEM_FreeMem(&base);
  MEM_FreeMem(&directory);
  MEM_FreeMem(&name);
  return result;
}

uint32_t ISP_EvaluateGet(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  ISP_Expression *file = call->Args;
  // The key argument is hidden on every path, once it has been read.
  if (!ISP_CheckSystemLevel("Get")) {
    if (file) ISP_HideScriptKey(&file->Next);
    return 0;
  }
  if (!file) {
    ISP_WrongNumberOfArguments("Get", "1");
    return 0;
  }
  uint32_t key = ISP_DefaultScriptKey();
  const uint32_t readable = ISP_IsStringAtom(file), keyed = !file->Next || ISP_GetScriptKey(file->Next, &key);
  ISP_HideScriptKey(&file->Next);
  if (!readable) {
    ISP_Report((uint16_t)__LINE__, __func__, "Get, String (filename) expected as argument.\n");
    return 0;
  }
  if (!keyed) {
    ISP_Report((uint16_t)__LINE__, __func__, "Get, Integer expected.\n");
    return 0;
  }
  ISP_Expression *value = ISP_EvaluateFileDef(file->Data, context, depth, key);
  return value ? ISP_AnswerValue(call, value) : 0;
}

uint32_t ISP_EvaluatePut(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  if (!ISP_CheckSystemLevel("Put")) return 0;
  const ISP_Expression *value = call->Args;
  const ISP_Expression *file = value ? value->Next : nullptr;
  if (!file) {
    ISP_WrongNumberOfArguments("Put", "2");
    return 0;
  }
  if (!ISP_IsStringAtom(file)) {
    ISP_Report((uint16_t)__LINE__, __func__, "Put, String (filename) expected as second argument.\n");
    return 0;
  }
  // Reals are written with the digits that read back as the same double.
  char *text = nullptr;
  if (!ISP_ToStringReadBack(value, &text)) return 0;
  char *path = ISP_ResolveScriptPath(file->Data);
  const uint32_t written = path ? ISP_WriteFileWhole(path, text, STR_StringLen(text) + 1) : ISP_FileNotOpened;
  MEM_FreeMem(&text);
  if (path) MEM_FreeMem(&path);
  if (written == ISP_FileNotOpened) {
    ISP_ReportName((uint16_t)__LINE__, __func__, ERR_Error, "Put, Failed to open ", file->Data, " for writing.\n");
    return 0;
  }
  if (written != ISP_FileWritten) {
    ISP_ReportName((uint16_t)__LINE__, __func__, ERR_Error, "Put, Failed to write ", file->Data, ".\n");
    return 0;
  }
  ISP_WriteNullResult(call);
  return 1;
}

uint32_t ISP_EvaluateEvaluate(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  ISP_Expression *value = call->Args;
  if (!value || value->Next) {
    ISP_WrongNumberOfArguments("Evaluate", "1");
    return 0;
  }
  if (!ISP_EvaluateDef(value, context, depth)) return 0;
  return ISP_AnswerValue(call, value);
}

uint32_t ISP_EvaluateFileSyntaxQ(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  if (!ISP_CheckSystemLevel("FileSyntaxQ")) return 0;
  const ISP_Expression *file = call->Args;
  if (!file) {
    ISP_WrongNumberOfArguments("FileSyntaxQ", "1");
    return 0;
  }
  if (!ISP_IsStringAtom(file)) {
    ISP_Report((uint16_t)__LINE__, __func__, "FileSyntaxQ, String expected.\n");
    return 0;
  }
  char *path = ISP_ResolveScriptPath(file->Data);
  if (!path) return 0;
  ISP_Expression *parsed = nullptr;
  const uint32_t readable = ISP_FileToExpressionNamed(path, file->Data, &parsed, ISP_SyntaxCheckKey);
  MEM_FreeMem(&path);
  if (readable) ISP_FreeExpressionDefine(parsed);
  ISP_WriteBooleanResult(call, readable);
  return 1;
}

static const ISP_EvaluatorBinding ISP_ScriptFileEvaluators[] = {{ISP_IdGet, ISP_EvaluateGet},
                                                                {ISP_IdPut, ISP_EvaluatePut},
                                                                {ISP_IdEvaluate, ISP_EvaluateEvaluate},
                                                                {ISP_IdFileSyntaxQ, ISP_EvaluateFileSyntaxQ}};
ISP_BIND_EVALUATORS(ISP_ScriptFileEvaluators);
