// Compilation of numbers and symbols: constants in the code, and loads of the definitions that symbols resolve to at compilation time.
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "modules/isp/compile/compile.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/isp_internal.h"

namespace {

const char ISP_SymbolOwner[] = "ISP_CompileSymbol";

uint32_t ISP_ReportSymbol(const char *text, ISP_CodeBuffer *code) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, ISP_SymbolOwner, ERR_Error, ERR_User, text);
  return ISP_CompileFails(code);
}

uint32_t ISP_EmitRealConstant(ISP_CodeBuffer *code, double value) {
  const uint32_t start = code->Length;
  if (!ISP_EmitTemplate(code, ISP_TemplateRealConstant, 0, 1, 1)) return 0;
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  std::memcpy(code->Data + start + ISP_AddressField, &bits, sizeof bits);
  return 1;
}

// How a symbol's definition is used where it stands.
enum : uint32_t { ISP_AsValue = 0, ISP_AsHead = 1 };

// Resolves the symbol along the context chain. A number is loaded where the symbol stands as a
// value (and left alone as a head); any other value replaces the symbol's node, and is compiled
// in its place when the symbol stands as a value.
uint32_t ISP_ResolveCompiledSymbol(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code, uint32_t use) {
  if (context->driver != OBJSYS_DriverLocal)
    return ISP_ReportSymbol("Symbol, Only local contexts are supported yet.\n", code);
  ISP_ContextData *held = nullptr;
  OBJSYS_ObjectIdClass foundIn = OBJSYS_ClearObjectId();
  ISP_Expression *value = ISP_LookupDefinition(context, node->Data, node->Length, ISP_SymbolOwner, &held, &foundIn);
  if (!value) {
    GUI_StringClass text;
    text.AddString("Compile Symbol, Symbol must be resolveable at compilation time (\"")
        .AddString(node->Data)
        .AddString("\").\n");
    return ISP_ReportSymbol(text.GetData(), code);
  }
  const uint32_t integer = ISP_IsInteger(value) && !ISP_IsBuiltIn(value);
  const uint32_t real = ISP_IsReal(value) && !ISP_IsBuiltIn(value);
  if (integer || real) {
    ISP_LeaveContext(held, ISP_SymbolOwner);
    if (use == ISP_AsHead) return 1;
    // The code reads the value node by its address: a call checks that the definition is still
    // this node and of this type before the code runs.
    if (!ISP_AddBinding(code, &foundIn, node->Data, node->Length, value, integer ? ISP_BindInteger : ISP_BindReal))
      return 0;
    return integer ? ISP_CompileLoadInteger(value, context, code) : ISP_CompileLoadReal(value, context, code);
  }
  // As evaluation takes a value: a copy, without the definition's own marks.
  const uint32_t replaced = ISP_ReplaceExpressionDefine(node, value);
  ISP_LeaveContext(held, ISP_SymbolOwner);
  if (!replaced) return ISP_CompileFails(code);
  node->Flags &= (uint16_t) ~(ISP_FlagDelayed | ISP_FlagProtected | ISP_FlagLocked);
  if (use == ISP_AsValue) return ISP_CompileExpression(node, context, code);
  // A head that named another symbol: that one is resolved in its turn, as deep as compilation
  // may nest.
  if (!ISP_IsUserSymbol(node)) return 1;
  if (code->Nesting >= ISP_GetRecursionLimit()) {
    if (!code->Failed) ISP_ReportRecursionLimit("Compile");
    return ISP_CompileFails(code);
  }
  code->Nesting++;
  const uint32_t result = ISP_ResolveCompiledSymbol(node, context, code, ISP_AsHead);
  code->Nesting--;
  return result;
}

}  // namespace

uint32_t ISP_CompileInteger(ISP_Expression *node, OBJSYS_ObjectIdClass *, ISP_CodeBuffer *code) {
  const uint32_t start = code->Length;
  if (!ISP_EmitTemplate(code, ISP_TemplateIntegerConstant, 0, 1, 1)) return 0;
  // The value follows the push opcode.
  return ISP_PatchCodeAt(code, start + 1, (uint32_t)ISP_GetInteger(node));
}

uint32_t ISP_CompileReal(ISP_Expression *node, OBJSYS_ObjectIdClass *, ISP_CodeBuffer *code) {
  return ISP_EmitRealConstant(code, ISP_GetReal(node));
}

// Rational[n, d] of two Integers is the number n / d.
uint32_t ISP_CompileRational(ISP_Expression *node, OBJSYS_ObjectIdClass *, ISP_CodeBuffer *code) {
  const ISP_Expression *numerator = node->Args;
  const ISP_Expression *denominator = numerator ? numerator->Next : nullptr;
  if (!denominator || denominator->Next || !ISP_IsInteger(numerator) || !ISP_IsInteger(denominator)) {
    ERR_PushMessage(ERR_Error, ERR_User, "Compile, Rational of two Integers expected.\n");
    return ISP_CompileFails(code);
  }
  return ISP_EmitRealConstant(code, (double)ISP_GetInteger(numerator) / (double)ISP_GetInteger(denominator));
}

uint32_t ISP_CompileSymbol(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code) {
  if (!ISP_IsUserSymbol(node)) {
    ERR_PushMessage(ERR_Error, ERR_User, "Compile Symbol, Symbol expected.\n");
    return ISP_CompileFails(code);
  }
  return ISP_ResolveCompiledSymbol(node, context, code, ISP_AsValue);
}

uint32_t ISP_CompileHeadSymbol(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code) {
  return ISP_ResolveCompiledSymbol(node, context, code, ISP_AsHead);
}

uint32_t ISP_CompileLoadInteger(ISP_Expression *value, OBJSYS_ObjectIdClass *, ISP_CodeBuffer *code) {
  const uint32_t start = code->Length;
  if (!ISP_EmitTemplate(code, ISP_TemplateLoadInteger, 0, 1, 1)) return 0;
  return ISP_PatchAddress(code, start, &value->Length);
}

uint32_t ISP_CompileLoadReal(ISP_Expression *value, OBJSYS_ObjectIdClass *, ISP_CodeBuffer *code) {
  const uint32_t start = code->Length;
  if (!ISP_EmitTemplate(code, ISP_TemplateLoadReal, 0, 1, 1)) return 0;
  return ISP_PatchAddress(code, start, &value->Real);
}
