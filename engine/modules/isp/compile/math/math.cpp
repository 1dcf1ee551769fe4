// Compilation of the arithmetic, the constants and the comparisons: one template each, appended after the operands.
#include "kernel/error/error.h"
#include "modules/isp/compile/compile.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/isp_internal.h"

namespace {

// What a template does to the x87 stack: values it takes and leaves, registers it uses above
// those pending when it starts.
struct ISP_TemplateUse {
  const uint8_t *Template;
  uint32_t Takes;
  uint32_t Leaves;
  uint32_t Extra;
};

// A function of a fixed number of numbers (or, for Minus, one or two): the template for each
// count it takes, null where the count is wrong.
struct ISP_MathRow {
  uint8_t SymbolId;
  const char *Name;
  const char *Expected;  // the counts it takes, for the wrong-number message
  ISP_TemplateUse ByCount[3];
  const void *Address;  // the constant block field a template reads, or the function it calls, or null
};

const ISP_TemplateUse ISP_None = {nullptr, 0, 0, 0};

const ISP_MathRow ISP_MathRows[] = {
    {ISP_IdMinus, "Minus", "1 or 2", {ISP_None, {ISP_TemplateNegate, 1, 1, 0}, {ISP_TemplateMinus, 2, 1, 0}}, nullptr},
    {ISP_IdDivide, "Divide", "2", {ISP_None, ISP_None, {ISP_TemplateDivide, 2, 1, 0}}, nullptr},
    {ISP_IdPower, "Power", "2", {ISP_None, ISP_None, {ISP_TemplatePower, 2, 1, 2}}, nullptr},
    {ISP_IdMod, "Mod", "2", {ISP_None, ISP_None, {ISP_TemplateMod, 2, 1, 1}}, nullptr},
    {ISP_IdAbs, "Abs", "1", {ISP_None, {ISP_TemplateAbs, 1, 1, 0}, ISP_None}, nullptr},
    {ISP_IdFloor, "Floor", "1", {ISP_None, {ISP_TemplateFloor, 1, 1, 2}, ISP_None}, nullptr},
    {ISP_IdExp, "Exp", "1", {ISP_None, {ISP_TemplateExp, 1, 1, 2}, ISP_None}, nullptr},
    {ISP_IdLog, "Log", "1", {ISP_None, {ISP_TemplateLog, 1, 1, 1}, ISP_None}, nullptr},
    {ISP_IdSqrt, "Sqrt", "1", {ISP_None, {ISP_TemplateSqrt, 1, 1, 0}, ISP_None}, nullptr},
    {ISP_IdSin, "Sin", "1", {ISP_None, {ISP_TemplateSin, 1, 1, 0}, ISP_None}, (const void *)&ISP_CompiledSin},
    {ISP_IdCos, "Cos", "1", {ISP_None, {ISP_TemplateCos, 1, 1, 0}, ISP_None}, (const void *)&ISP_CompiledCos},
    {ISP_IdArcSin, "ArcSin", "1", {ISP_None, {ISP_TemplateArcSin, 1, 1, 2}, ISP_None}, nullptr},
    {ISP_IdArcCos, "ArcCos", "1", {ISP_None, {ISP_TemplateArcCos, 1, 1, 2}, ISP_None}, nullptr},
    {ISP_IdRandom, "Random", "0", {{ISP_TemplateRandom, 0, 1, 2}, ISP_None, ISP_None}, &ISP_FpuConstants.RandomState},
    // The comparisons leave nothing: their jump is the condition of an If.
    {ISP_IdEqual, "Equal", "2", {ISP_None, ISP_None, {ISP_TemplateEqual, 2, 0, 0}}, nullptr},
    {ISP_IdUnequal, "Unequal", "2", {ISP_None, ISP_None, {ISP_TemplateUnequal, 2, 0, 0}}, nullptr},
    {ISP_IdLess, "Less", "2", {ISP_None, ISP_None, {ISP_TemplateLess, 2, 0, 0}}, nullptr},
    {ISP_IdGreater, "Greater", "2", {ISP_None, ISP_None, {ISP_TemplateGreater, 2, 0, 0}}, nullptr},
    {ISP_IdLessEqual, "LessEqual", "2", {ISP_None, ISP_None, {ISP_TemplateLessEqual, 2, 0, 0}}, nullptr},
    {ISP_IdGreaterEqual, "GreaterEqual", "2", {ISP_None, ISP_None, {ISP_TemplateGreaterEqual, 2, 0, 0}}, nullptr},
};

// The constants, compiled for the bare symbol.
struct ISP_ConstantRow {
  uint8_t SymbolId;
  const uint8_t *Template;
  const void *Address;
};
const ISP_ConstantRow ISP_ConstantRows[] = {
    // Pi and e are the interpreter's doubles, not the x87's longer constants.
    {ISP_IdPi, ISP_TemplateLoadReal, &ISP_FpuConstants.PiDouble},
    {ISP_Ide, ISP_TemplateLoadReal, &ISP_FpuConstants.EDouble},
    {ISP_IdInfinity, ISP_TemplateLoadExtended, &ISP_FpuConstants.Infinity},
    {ISP_IdIndeterminate, ISP_TemplateLoadExtended, &ISP_FpuConstants.Indeterminate},
};

const ISP_MathRow *ISP_MathRowOf[256];
const ISP_ConstantRow *ISP_ConstantRowOf[256];

uint32_t ISP_IsComparison(uint8_t id) { return id >= ISP_IdEqual && id <= ISP_IdGreaterEqual; }

// Appends the template with its constant block address, if it reads one.
uint32_t ISP_EmitUse(ISP_CodeBuffer *code, const ISP_TemplateUse &use, const void *address) {
  const uint32_t start = code->Length;
  if (!ISP_EmitTemplate(code, use.Template, use.Takes, use.Leaves, use.Extra)) return 0;
  if (address) ISP_PatchAddress(code, start, address);
  return 1;
}

// The dispatcher has compiled the operands, in order.
uint32_t ISP_CompileMath(ISP_Expression *node, OBJSYS_ObjectIdClass *, ISP_CodeBuffer *code) {
  const ISP_MathRow &row = *ISP_MathRowOf[node->Head->SymbolId];
  const uint32_t count = ISP_CountArguments(node);
  const ISP_TemplateUse *use = count < 3 ? &row.ByCount[count] : nullptr;
  if (!use || !use->Template) {
    ISP_WrongNumberOfArgumentsDefine(__FILE__, (uint16_t)__LINE__, __func__, row.Name, row.Expected);
    return ISP_CompileFails(code);
  }
  if (ISP_IsComparison(row.SymbolId) && code->Condition != node) {
    ERR_PushMessage(ERR_Error, ERR_User, "Compile, A comparison is compiled only as the condition of If.\n");
    return ISP_CompileFails(code);
  }
  if (!ISP_EmitUse(code, *use, row.Address)) return 0;
  if (ISP_IsComparison(row.SymbolId)) code->Jump = code->Length - 4;
  return 1;
}

// Plus and Times of any number of operands: the first, then each further one with its
// operation, so that n operands make n - 1 operations and only two values are pending at once.
// No operand gives 0 or 1.
uint32_t ISP_CompileFold(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code) {
  const uint32_t times = node->Head->SymbolId == ISP_IdTimes;
  if (!node->Args) return ISP_EmitTemplate(code, times ? ISP_TemplateOne : ISP_TemplateZero, 0, 1, 1);
  const uint8_t *operation = times ? ISP_TemplateTimes : ISP_TemplatePlus;
  // After a failed operand the others are still compiled, so that each fault is reported.
  uint32_t result = ISP_CompileValue(node->Args, context, code);
  for (ISP_Expression *arg = node->Args->Next; arg; arg = arg->Next) {
    const uint32_t operand = ISP_CompileValue(arg, context, code);
    result = result && operand && ISP_EmitTemplate(code, operation, 2, 1, 0);
  }
  return result;
}

uint32_t ISP_CompileConstant(ISP_Expression *node, OBJSYS_ObjectIdClass *, ISP_CodeBuffer *code) {
  const ISP_ConstantRow &row = *ISP_ConstantRowOf[node->SymbolId];
  return ISP_EmitUse(code, ISP_TemplateUse{row.Template, 0, 1, 1}, row.Address);
}

}  // namespace

void ISP_InstallMathRows() {
  for (const ISP_MathRow &row : ISP_MathRows) {
    ISP_MathRowOf[row.SymbolId] = &row;
    ISP_CompileTable[row.SymbolId] = ISP_CompileEntry{ISP_CompileMath, 1, 0};
  }
  for (const ISP_ConstantRow &row : ISP_ConstantRows) {
    ISP_ConstantRowOf[row.SymbolId] = &row;
    ISP_CompileTable[row.SymbolId] = ISP_CompileEntry{ISP_CompileConstant, 0, 0};
  }
  ISP_CompileTable[ISP_IdPlus] = ISP_CompileEntry{ISP_CompileFold, 1, ISP_CompileHoldAll};
  ISP_CompileTable[ISP_IdTimes] = ISP_CompileEntry{ISP_CompileFold, 1, ISP_CompileHoldAll};
}
