// Compilation of assignment: a store of the right side's value into the numeric definition that the left side names at compilation time.
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "modules/isp/compile/compile.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/isp_internal.h"

namespace {

const char ISP_SetOwner[] = "ISP_CompileSet";

uint32_t ISP_ReportSet(const char *text, ISP_CodeBuffer *code) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, ISP_SetOwner, ERR_Error, ERR_User, text);
  return ISP_CompileFails(code);
}

// "<before>\"<name>\"<after>", reported.
uint32_t ISP_ReportSetNamed(const char *before, const char *name, const char *after, ISP_CodeBuffer *code) {
  GUI_StringClass text;
  text.AddString(before).AddString("\"").AddString(name).AddString("\"").AddString(after);
  return ISP_ReportSet(text.GetData(), code);
}

}  // namespace

// Set[left, right]: the dispatcher has compiled the right side, whose value stays on the x87
// stack as the value of the Set. The left side must name a definition that exists now and holds
// a number; its type is fixed from here on (a Real stored into an Integer is rounded).
uint32_t ISP_CompileSet(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code) {
  const ISP_Expression *left = node->Args;
  const ISP_Expression *right = left ? left->Next : nullptr;
  if (!right || right->Next) {
    ISP_WrongNumberOfArgumentsDefine(__FILE__, (uint16_t)__LINE__, ISP_SetOwner, "CompileSet", "2");
    return ISP_CompileFails(code);
  }
  if (context->driver != OBJSYS_DriverLocal) return ISP_ReportSet("Set, Only local contexts are supported yet.\n", code);
  // A symbol's text is its name; a String left side is looked up by its text the same way.
  if (!(ISP_IsUserSymbol(left) || (ISP_HasHeadId(left, ISP_IdString) && !left->Args && left->Data)))
    return ISP_ReportSet("Compile Set, Left side must be a symbol.\n", code);
  ISP_ContextData *held = nullptr;
  OBJSYS_ObjectIdClass foundIn = OBJSYS_ClearObjectId();
  ISP_Expression *value = ISP_LookupDefinition(context, left->Data, left->Length, ISP_SetOwner, &held, &foundIn);
  if (!value)
    return ISP_ReportSetNamed("Compile Set, Symbol must be resolveable at compilation time (", left->Data, ".\n",
                              code);
  const uint32_t integer = ISP_IsInteger(value) && !ISP_IsBuiltIn(value);
  const uint32_t real = ISP_IsReal(value) && !ISP_IsBuiltIn(value);
  const uint32_t isProtected = (value->Flags & ISP_FlagProtected) != 0;
  // The name of the value's head, for the message, taken while the definition cannot change.
  char type[64] = "";
  if (!integer && !real && value->Head && value->Head->Data) {
    std::strncpy(type, value->Head->Data, sizeof type - 1);
  }
  ISP_LeaveContext(held, ISP_SetOwner);
  if (!integer && !real) return ISP_ReportSetNamed("Compile Set, Symbol type not supported ", type, ".\n", code);
  // Compiled code writes past the interpreter's checks, so a protected definition is refused here.
  if (isProtected) return ISP_ReportSetNamed("Compile Set, The protected symbol ", left->Data, " cannot be modified.\n", code);
  if (!ISP_AddBinding(code, &foundIn, left->Data, left->Length, value,
                      (integer ? ISP_BindInteger : ISP_BindReal) | ISP_BindStore))
    return 0;
  return integer ? ISP_CompileStoreInteger(value, context, code) : ISP_CompileStoreReal(value, context, code);
}

uint32_t ISP_CompileStoreInteger(ISP_Expression *value, OBJSYS_ObjectIdClass *, ISP_CodeBuffer *code) {
  const uint32_t start = code->Length;
  if (!ISP_EmitTemplate(code, ISP_TemplateStoreInteger, 1, 1, 0)) return 0;
  return ISP_PatchAddress(code, start, &value->Length);
}

uint32_t ISP_CompileStoreReal(ISP_Expression *value, OBJSYS_ObjectIdClass *, ISP_CodeBuffer *code) {
  const uint32_t start = code->Length;
  if (!ISP_EmitTemplate(code, ISP_TemplateStoreReal, 1, 1, 0)) return 0;
  return ISP_PatchAddress(code, start, &value->Real);
}
