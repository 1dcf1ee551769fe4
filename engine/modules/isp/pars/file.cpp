// Script files: reading a file whole, unscrambling a scrambled one, syntax errors with file, line and column.
#include <atomic>
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/pars/pars.h"
#include "modules/parser/parser.h"
#include "modules/isp/pars/scramble.h"

namespace {

// Columns a tab counts in the line and column of a script file's syntax error.
const uint32_t ISP_FileTabWidth = 2;

std::atomic<ISP_ScriptFileEvaluator> ISP_FileEvaluator{nullptr};

// Reports "ToExpression, <before>\"<file name>\"<after>" from ISP_FileToExpression.
void ISP_ReportFile(uint16_t line, const char *before, const char *fileName, const char *after) {
  GUI_StringClass text;
  text.AddString("ToExpression, ").AddString(before).AddChar('"').AddString(fileName).AddChar('"').AddString(after);
  ERR_PushMessageDefine(__FILE__, line, "ISP_FileToExpression", ERR_Error, ERR_User,
                        text.GetData() ? text.GetData() : "ToExpression, Failed to read file.\n");
}

uint32_t ISP_ReadWord(const uint8_t *bytes) {
  return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
}

void ISP_WriteWord(uint8_t *bytes, uint32_t word) {
  bytes[0] = (uint8_t)word;
  bytes[1] = (uint8_t)(word >> 8);
  bytes[2] = (uint8_t)(word >> 16);
  bytes[3] = (uint8_t)(word >> 24);
}

// Reads the whole file at the path into a new buffer with room for a terminating zero; the
// reports name it by the file name. 0 when it cannot be opened or had (after the report), or
// when it does not read whole (also a file longer than its stated length, as one beyond what 32
// bits count, and something that is no file, as a directory).
uint32_t ISP_ReadScriptFile(const char *path, const char *fileName, uint8_t **bytes, uint32_t *length) {
  FILE_Handle *file = FILE_OpenFileDefine(path, FILE_ModeRead, __FILE__, (uint16_t)__LINE__);
  if (!file) {
    ISP_ReportFile((uint16_t)__LINE__, "Failed to open file ", fileName, ".\n");
    return 0;
  }
  const uint32_t size = FILE_GetFileLength(file);
  uint8_t *buffer = size < 0xFFFFFFFFu ? (uint8_t *)MEM_GetMem(size + 1) : nullptr;
  if (!buffer) {
    ISP_ReportFile((uint16_t)__LINE__, "Failed to allocate buffer for file ", fileName, ".\n");
    FILE_CloseFile(file);
    return 0;
  }
  uint8_t beyond;
  const uint32_t whole =
      FILE_ReadBinary(buffer, size, file) && !FILE_ReadBinary(&beyond, 1, file) && FILE_EndOfFile(file);
  FILE_CloseFile(file);
  if (!whole) {
    MEM_FreeMem(&buffer);
    return 0;
  }
  *bytes = buffer;
  *length = size;
  return 1;
}

// Evaluates SyntaxError[file name, line, column] in the global context, when an evaluator is
// installed; the outcome does not matter to the caller.
void ISP_EvaluateSyntaxError(const char *fileName, uint32_t line, uint32_t column) {
  const ISP_ScriptFileEvaluator evaluate = ISP_FileEvaluator.load(std::memory_order_acquire);
  if (!evaluate) return;
  char *name = STR_StringDup(fileName);
  ISP_Expression *head = ISP_CreateSymbol(const_cast<char *>("SyntaxError"), 1);
  ISP_Expression *call = head ? ISP_CreateExpression(head) : nullptr;
  ISP_Expression *file = name ? ISP_CreateString(name, 0) : nullptr;
  if (!file) MEM_FreeMem(&name);
  ISP_Expression *atoms[3] = {file, ISP_CreateULong(&line), ISP_CreateULong(&column)};
  if (!call || !atoms[0] || !atoms[1] || !atoms[2]) {
    if (call) {
      ISP_FreeExpressionDefine(call);
    } else {
      ISP_FreeExpressionDefine(head);
    }
    for (ISP_Expression *atom : atoms) ISP_FreeExpressionDefine(atom);
    return;
  }
  call->Args = atoms[0];
  atoms[0]->Next = atoms[1];
  atoms[1]->Next = atoms[2];
  evaluate(call, &ISP_GlobalContextId);
  ISP_ReleaseExpression(call);
}

}  // namespace

ISP_ScriptFileEvaluator ISP_SetScriptFileEvaluator(ISP_ScriptFileEvaluator evaluator) {
  return ISP_FileEvaluator.exchange(evaluator, std::memory_order_acq_rel);
}

uint32_t ISP_TextPosition(const char *text, const char *place, uint32_t *line, uint32_t *column, uint32_t tabWidth) {
  return PARS_StrPos(text, place, line, column, tabWidth);
}

uint32_t ISP_DecodeScript(const uint8_t *bytes, uint32_t length, char **decoded, uint32_t *decodedSize,
                          uint32_t key) {
  *decoded = nullptr;
  *decodedSize = 0;
  if (length < 4 || !ISP_IsScrambledFileMarker(bytes)) return 0;
  // Bytes after the last whole word are ignored.
  const uint32_t words = (length - 4) / 4;
  const uint32_t size = words * 4 + 1;
  uint8_t *text = (uint8_t *)MEM_GetMem(size);
  if (!text) return 1;
  for (uint32_t i = 0; i < words; i++) ISP_WriteWord(text + 4 * i, ISP_UnscrambleWord(ISP_ReadWord(bytes + 4 + 4 * i), key));
  text[words * 4] = 0;
  *decoded = (char *)text;
  *decodedSize = size;
  return 1;
}

uint32_t ISP_FileToExpression(const char *fileName, ISP_Expression **result, uint32_t key) {
  return ISP_FileToExpressionNamed(fileName, fileName, result, key);
}

uint32_t ISP_FileToExpressionNamed(const char *path, const char *fileName, ISP_Expression **result, uint32_t key) {
  if (!path) path = "";
  if (!fileName) fileName = path;
  uint8_t *bytes = nullptr;
  uint32_t length = 0;
  if (!ISP_ReadScriptFile(path, fileName, &bytes, &length)) return 0;

  char *decoded = nullptr;
  uint32_t decodedSize = 0;
  const char *stop = nullptr;
  ISP_Expression *expression = nullptr;
  if (ISP_DecodeScript(bytes, length, &decoded, &decodedSize, key)) {
    // The file's bytes are scrambled words only; the plain text exists in the decoded buffer
    // alone, which is wiped before it goes. A scrambled file's syntax error names no place.
    MEM_FreeMem(&bytes);
    if (!decoded) return 0;
    const uint32_t ok = ISP_ToExpression(decoded, &expression, &ISP_GlobalContextId, &stop);
    explicit_bzero(decoded, decodedSize);
    MEM_FreeMem(&decoded);
    if (ok) *result = expression;
    return ok;
  }

  bytes[length] = 0;
  const char *text = (const char *)bytes;
  if (ISP_ToExpression(text, &expression, &ISP_GlobalContextId, &stop)) {
    MEM_FreeMem(&bytes);
    *result = expression;
    return 1;
  }
  uint32_t line = 1, column = 1;
  ISP_TextPosition(text, stop ? stop : text, &line, &column, ISP_FileTabWidth);
  GUI_StringClass at;
  at.AddString(" at line ").AddUnsigned(line).AddString(", column ").AddUnsigned(column).AddString(".\n");
  ISP_ReportFile((uint16_t)__LINE__, "Syntax error in file ", fileName, at.GetData() ? at.GetData() : ".\n");
  ISP_EvaluateSyntaxError(fileName, line, column);
  MEM_FreeMem(&bytes);
  return 0;
}
