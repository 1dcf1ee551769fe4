// Compilation of what shapes a function: Function (the return), Slot (the arguments), calls of other compiled functions, sequences and If.
#include "kernel/error/error.h"
#include "modules/isp/compile/compile.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/isp_internal.h"

namespace {

uint32_t ISP_ReportCompile(const char *function, const char *text, ISP_CodeBuffer *code) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_User, text);
  return ISP_CompileFails(code);
}

// Where the value of a sequence element is dropped, the element is named there for its own
// handler (an If without an else branch leaves nothing then); the previous one is put back.
class ISP_StatementScope {
 public:
  ISP_StatementScope(ISP_CodeBuffer *code, const ISP_Expression *statement) : Code(code), Saved(code->Statement) {
    code->Statement = statement;
  }
  ~ISP_StatementScope() { Code->Statement = Saved; }
  ISP_StatementScope(const ISP_StatementScope &) = delete;
  ISP_StatementScope &operator=(const ISP_StatementScope &) = delete;

 private:
  ISP_CodeBuffer *Code;
  const ISP_Expression *Saved;
};

}  // namespace

// Function[body]: the body's value, then the return. Only the function being compiled is one: a
// Function inside it would return from the middle of the code.
uint32_t ISP_CompileFunction(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code) {
  if (code->Function != node || !node->Args || node->Args->Next)
    return ISP_ReportCompile(__func__, "Compile, Function can only be compiled as the whole function.\n", code);
  if (!ISP_CompileValue(node->Args, context, code)) return 0;
  return ISP_EmitTemplate(code, ISP_TemplateReturn, 1, 0, 0);
}

// Slot[n]: a load of argument n, which lies at rsp + 8n while the function's code runs.
uint32_t ISP_CompileSlot(ISP_Expression *node, OBJSYS_ObjectIdClass *, ISP_CodeBuffer *code) {
  const ISP_Expression *index = node->Args;
  if (!index || !ISP_IsInteger(index))
    return ISP_ReportCompile(__func__, "Compile Slot, Wrong expression type.\n", code);
  const int32_t n = ISP_GetInteger(index);
  if (n < 1 || n > (int32_t)ISP_CompiledArgumentSlots)
    return ISP_ReportCompile(__func__, "Compile Slot, Slot number must lie between 1 and 8192.\n", code);
  if (!ISP_EmitTemplate(code, ISP_TemplateSlotLoad, 0, 1, 1)) return 0;
  ISP_PatchCodeFromEnd(code, 4, 8u * (uint32_t)n);
  if ((uint32_t)n > code->MaxSlot) code->MaxSlot = (uint32_t)n;
  return 1;
}

// CompiledFunction[h][a1, ..., an]: the dispatcher has left a1 ... an on the x87 stack, an on
// top. They go onto the machine stack, an first, so that a1 lies lowest, then the callee's code
// is called by its address, fixed now. The callee stays mapped while this code exists.
uint32_t ISP_CompileCompiledFunction(ISP_Expression *node, OBJSYS_ObjectIdClass *, ISP_CodeBuffer *code) {
  void *callee = ISP_AcquireCompiledFunctionCode(node->Head->Args);
  if (!callee) return ISP_ReportCompile(__func__, "Compile, Invalid CompiledFunction.\n", code);
  const uint32_t count = ISP_CountArguments(node);
  uint32_t result = 1;
  if (count < ISP_CodeSlots(callee)) {
    result = ISP_ReportCompile(__func__, "Compile, CompiledFunction called with fewer arguments than it reads.\n",
                               code);
  } else {
    for (uint32_t i = 0; i < count && result; i++) result = ISP_EmitTemplate(code, ISP_TemplatePush, 1, 0, 0);
    // The callee runs on top of the values still pending here.
    const uint32_t start = code->Length;
    result = result && ISP_NeedRegisters(code, ISP_CodePeak(callee)) &&
             ISP_EmitTemplate(code, ISP_TemplateCall, 0, 1, 1) && ISP_AddCallee(code, callee);
    if (result) {
      ISP_PatchAddress(code, start, callee);
      ISP_PatchCodeFromEnd(code, 4, 8u * count);
    }
  }
  ISP_ReleaseCode(callee);
  return result;
}

// CompoundExpression[e1, ..., en]: each value but the last is dropped.
uint32_t ISP_CompileCompoundExpression(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code) {
  if (!node->Args) {
    ISP_WrongNumberOfArgumentsDefine(__FILE__, (uint16_t)__LINE__, __func__, "CompoundExpression", "1 or more");
    return ISP_CompileFails(code);
  }
  ISP_Expression *element = node->Args;
  for (; element->Next; element = element->Next) {
    const uint32_t before = code->Depth;
    {
      ISP_StatementScope scope(code, element);
      if (!ISP_CompileExpression(element, context, code)) return 0;
    }
    if (code->Depth == before + 1 && !ISP_EmitTemplate(code, ISP_TemplateDrop, 1, 0, 0)) return 0;
  }
  return ISP_CompileValue(element, context, code);
}

// If[condition, then] and If[condition, then, else]. The condition must be a comparison, whose
// code ends in a jump taken when it is false. Without an else branch If leaves a value only when
// its condition holds, so it is compiled only where its value is dropped.
uint32_t ISP_CompileIf(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code) {
  ISP_Expression *condition = node->Args;
  ISP_Expression *then = condition ? condition->Next : nullptr;
  ISP_Expression *otherwise = then ? then->Next : nullptr;
  if (!then || (otherwise && otherwise->Next)) {
    ISP_WrongNumberOfArgumentsDefine(__FILE__, (uint16_t)__LINE__, __func__, "If", "2 or 3");
    return ISP_CompileFails(code);
  }
  const uint32_t statement = code->Statement == node;
  if (!otherwise && !statement)
    return ISP_ReportCompile(__func__, "If, Else branch expected where the value of If is used.\n", code);

  const ISP_Expression *outer = code->Condition;
  code->Condition = condition;
  code->Jump = ISP_NoJump;
  const uint32_t compiled = ISP_CompileExpression(condition, context, code);
  code->Condition = outer;
  uint32_t result = compiled;
  if (compiled && (code->Jump == ISP_NoJump || code->Jump + 4 != code->Length))
    result = ISP_ReportCompile(__func__, "If, Condition must be a comparison.\n", code);
  const uint32_t onFalse = code->Jump;
  code->Jump = ISP_NoJump;
  const uint32_t base = code->Depth;

  // After a fault the branches are still compiled, so that their own faults are reported too.
  result = ISP_CompileValue(then, context, code) && result;
  if (!otherwise) {
    if (!result || !ISP_EmitTemplate(code, ISP_TemplateDrop, 1, 0, 0)) return 0;
    return ISP_PatchCodeAt(code, onFalse, code->Length - onFalse - 4);
  }
  const uint32_t overElse = code->Length;
  if (result && !ISP_EmitTemplate(code, ISP_TemplateJump, 0, 0, 0)) return 0;
  code->Depth = base;
  if (!ISP_CompileValue(otherwise, context, code) || !result) return 0;
  // The false condition lands just after the jump over the else branch, which lands at the end.
  ISP_PatchCodeAt(code, onFalse, overElse + 1 - onFalse);
  return ISP_PatchCodeAt(code, overElse + 1, code->Length - overElse - 5);
}
