// The expression compiler: the compile table, the dispatcher, ISP_Compile and the compiler's start-up step.
#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "modules/isp/compile/compile.h"
#include "modules/isp/evaluate/evaluate.h"

ISP_CompileEntry ISP_CompileTable[256];

namespace {

// "Compile, Expression is not compilable: <full form>.\n"
uint32_t ISP_ReportNotCompilable(const ISP_Expression *node, ISP_CodeBuffer *code) {
  char *form = nullptr;
  ISP_ToString(node, &form);
  GUI_StringClass text;
  text.AddString("Compile, Expression is not compilable: ").AddString(form ? form : "?").AddString(".\n");
  MEM_FreeMem(&form);
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "ISP_CompileExpression", ERR_Error, ERR_User, text.GetData());
  return ISP_CompileFails(code);
}

uint32_t ISP_CompileNode(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code) {
  uint32_t result = 1;
  // The heads first: a user symbol standing as a head is resolved, so that g[x] with g holding
  // CompiledFunction[h] reaches the CompiledFunction row. A head is never compiled as a value.
  if (!ISP_IsBuiltIn(node))
    for (ISP_Expression *head = node->Head; head && !ISP_IsBuiltIn(head); head = head->Head)
      if (ISP_IsUserSymbol(head)) result &= ISP_CompileHeadSymbol(head, context, code);

  // The base symbol and the number of head links to it.
  uint32_t depth = 0;
  const ISP_Expression *base = node;
  while (base && !ISP_IsBuiltIn(base)) {
    base = base->Head;
    depth++;
  }
  const ISP_CompileEntry *row = base ? &ISP_CompileTable[base->SymbolId] : nullptr;
  if (!row || !row->Handler || row->Depth != depth)
    return result && !code->Failed ? ISP_ReportNotCompilable(node, code) : ISP_CompileFails(code);

  if (!ISP_IsBuiltIn(node) && node->Args) {
    if (!(row->HoldBits & ISP_CompileHoldFirst)) result &= ISP_CompileExpression(node->Args, context, code);
    if (!(row->HoldBits & ISP_CompileHoldRest))
      for (ISP_Expression *arg = node->Args->Next; arg; arg = arg->Next)
        result &= ISP_CompileExpression(arg, context, code);
  }
  result &= row->Handler(node, context, code);
  return result;
}

// The rows of the handlers that shape a function, its leaves, assignment and context; the
// arithmetic adds its own. The compiler's hold bits are its own: a handler that holds an
// argument compiles it itself, where and when its code needs it.
struct ISP_CompileRow {
  uint8_t SymbolId;
  ISP_CompileHandler Handler;
  uint32_t Depth;
  uint32_t HoldBits;
};
const ISP_CompileRow ISP_CompileRows[] = {
    {ISP_IdSymbol, ISP_CompileSymbol, 1, 0},
    {ISP_IdInteger, ISP_CompileInteger, 1, 0},
    {ISP_IdReal, ISP_CompileReal, 1, 0},
    {ISP_IdRational, ISP_CompileRational, 1, ISP_CompileHoldAll},
    {ISP_IdSet, ISP_CompileSet, 1, ISP_CompileHoldFirst},
    {ISP_IdCompoundExpression, ISP_CompileCompoundExpression, 1, ISP_CompileHoldAll},
    {ISP_IdIf, ISP_CompileIf, 1, ISP_CompileHoldAll},
    {ISP_IdFunction, ISP_CompileFunction, 1, ISP_CompileHoldAll},
    {ISP_IdSlot, ISP_CompileSlot, 1, ISP_CompileHoldAll},
    {ISP_IdContext, ISP_CompileContext, 1, ISP_CompileHoldAll},
    {ISP_IdCompiledFunction, ISP_CompileCompiledFunction, 2, 0},
};

}  // namespace

uint32_t ISP_CompileExpression(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code) {
  // Nesting is bounded like evaluation, so that a deep tree or a chain of symbols naming one
  // another ends with a message, not on the native stack.
  if (code->Nesting >= ISP_GetRecursionLimit()) {
    if (!code->Failed) ISP_ReportRecursionLimit("Compile");
    return ISP_CompileFails(code);
  }
  code->Nesting++;
  const uint32_t result = ISP_CompileNode(node, context, code);
  code->Nesting--;
  return result;
}

uint32_t ISP_CompileValue(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code) {
  const uint32_t before = code->Depth;
  if (!ISP_CompileExpression(node, context, code)) return 0;
  if (code->Depth == before + 1) return 1;
  // After a failure the count of pending values no longer says what the code would leave.
  return code->Failed ? 0 : ISP_ReportNotCompilable(node, code);
}

void *ISP_Compile(ISP_Expression *function, OBJSYS_ObjectIdClass *context) {
  // Only a pure function of slots ends with a return: anything else is refused before any code.
  if (!function || ISP_IsBuiltIn(function) || !ISP_HasHeadId(function, ISP_IdFunction) || !function->Args ||
      function->Args->Next) {
    ERR_PushMessage(ERR_Error, ERR_User, "ISP_Compile, Pure function Function[body] expected.\n");
    return nullptr;
  }
  ISP_CodeBuffer code;
  ISP_StartCodeBuffer(&code, ISP_CodeLimit);
  code.Function = function;
  if (!ISP_CompileExpression(function, context, &code)) {
    ISP_FreeCodeBuffer(&code);
    return nullptr;
  }
  if (code.Length == 0) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "ISP_Compile, Compilation function has zero length.\n");
    ISP_FreeCodeBuffer(&code);
    return nullptr;
  }
  return ISP_FinishCode(&code, 0);
}

uint32_t ISP_CompileTemplateStartup() {
  for (ISP_CompileEntry &entry : ISP_CompileTable) entry = ISP_CompileEntry{};
  for (const ISP_CompileRow &row : ISP_CompileRows)
    ISP_CompileTable[row.SymbolId] = ISP_CompileEntry{row.Handler, row.Depth, row.HoldBits};
  ISP_InstallMathRows();
  ISP_InitFpuConstants();
  return 1;
}
