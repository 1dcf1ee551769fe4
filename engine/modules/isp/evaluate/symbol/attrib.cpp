// Attributes: the attribute bits of definitions, and Attributes, SetAttributes and ClearAttributes.
#include "modules/isp/evaluate/symbol/attrib.h"

#include "kernel/error/error.h"
#include "modules/isp/evaluate/access.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"

namespace {

// The bit of the attribute symbol, or 0 for a node that is none (HoldAll included).
uint16_t ISP_AttributeBit(const ISP_Expression *element) {
  if (!(element->Flags & ISP_FlagBuiltIn) || element->Args) return 0;
  for (const ISP_AttributeEntry &row : ISP_AttributeTable)
    if (row.Record && row.Record->SymbolId == element->SymbolId) return row.Flag;
  return 0;
}

// "<prefix>, <element> is not a known attribute.\n": a symbol by its name, a string by its text,
// anything else by its full form.
void ISP_ReportUnknownAttribute(const char *function, const char *prefix, const ISP_Expression *element) {
  GUI_StringClass text;
  text.AddString(prefix).AddString(", ");
  if (element->Data && (ISP_HasHeadId(element, ISP_IdSymbol) || ISP_HasHeadId(element, ISP_IdString))) {
    text.AddString(element->Data);
  } else {
    char *form = nullptr;
    ISP_ToString(element, &form);
    text.AddString(form ? form : "");
    if (form) MEM_FreeMem(&form);
  }
  text.AddString(" is not a known attribute.\n");
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_User, text.GetData());
}

// The bits of every element, or 0 after the report of the first element that is no attribute.
uint32_t ISP_CollectAttributeBits(const ISP_Expression *list, const char *function, const char *prefix,
                                  uint16_t *bits) {
  *bits = 0;
  for (const ISP_Expression *element = list->Args; element; element = element->Next) {
    const uint16_t bit = ISP_AttributeBit(element);
    if (!bit) {
      ISP_ReportUnknownAttribute(function, prefix, element);
      return 0;
    }
    *bits = (uint16_t)(*bits | bit);
  }
  return 1;
}

}  // namespace

uint32_t ISP_SetAttribute(ISP_Expression *definition, const ISP_Expression *list) {
  uint16_t bits;
  if (!ISP_CollectAttributeBits(list, "ISP_SetAttribute", "SetAttributes", &bits)) return 0;
  definition->Flags = (uint16_t)(definition->Flags | bits);
  return 1;
}

uint32_t ISP_ClearAttribute(ISP_Expression *definition, const ISP_Expression *list) {
  uint16_t bits;
  if (!ISP_CollectAttributeBits(list, "ISP_ClearAttribute", "ClearAttributes", &bits)) return 0;
  definition->Flags = (uint16_t)(definition->Flags & ~bits);
  return 1;
}

namespace {

// The symbol test of the three built-ins: a Symbol atom that has a name. Symbol applied to
// something carries no name to look up and counts as no symbol.
uint32_t ISP_IsNamedSymbol(const ISP_Expression *e) { return ISP_HasHeadId(e, ISP_IdSymbol) && !e->Args && e->Data; }

uint32_t ISP_ReportAttributes(const char *function, const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_User, text);
  return 0;
}

// Attributes[s]: the attribute word of s's definition found along the context chain, else that
// of the symbol node itself, as a list of the attribute symbols in table order.
uint32_t ISP_EvaluateAttributes(ISP_Expression *expression, OBJSYS_ObjectIdClass *context, uint32_t) {
  const char *function = "ISP_EvaluateAttributes";
  const ISP_Expression *symbol = expression->Args;
  if (!symbol) {
    ISP_WrongNumberOfArgumentsDefine(__FILE__, (uint16_t)__LINE__, function, "EvaluateAttributes", "1");
    return 0;
  }
  if (!ISP_IsNamedSymbol(symbol)) return ISP_ReportAttributes(function, "Attributes, Symbol expected as argument.\n");
  if (!OBJSYS_IsObjectIdLocal(*context))
    return ISP_ReportAttributes(function, "Attributes, Only local contexts are supported yet.\n");
  uint16_t word = symbol->Flags;
  ISP_ContextData *held = nullptr;
  if (const ISP_Expression *definition =
          ISP_LookupDefinition(context, symbol->Data, symbol->Length, function, &held, nullptr)) {
    // Read under the lock, so that an assignment on another thread cannot change it meanwhile.
    word = definition->Flags;
    ISP_LeaveContext(held, function);
  }
  // The list is made whole before the call changes, so that a failing copy leaves the call.
  ISP_Expression *list = nullptr;
  ISP_Expression **tail = &list;
  for (const ISP_AttributeEntry &row : ISP_AttributeTable) {
    if (!(word & row.Flag)) continue;
    ISP_Expression *copy = ISP_DynamicExpressionDefine(row.Record);
    if (!copy) {
      ISP_FreeFullExpressionDefine(list);
      return 0;
    }
    *tail = copy;
    tail = &copy->Next;
  }
  ISP_WriteCallResult(expression, ISP_StaticExpression(ISP_IdList), list);
  return 1;
}

// What SetAttributes and ClearAttributes differ in: their name in reports and the change of bits.
struct ISP_AttributeChange {
  const char *Function;
  const char *Name;
  uint32_t (*Change)(ISP_Expression *definition, const ISP_Expression *list);
};

uint32_t ISP_ReportChange(const ISP_AttributeChange &change, const char *text, const char *symbol = nullptr) {
  GUI_StringClass message;
  message.AddString(change.Name).AddString(", ");
  if (symbol) message.AddString("Symbol ").AddString(symbol).AddString(" not defined.\n");
  message.AddString(text);
  return ISP_ReportAttributes(change.Function, message.GetData());
}

// SetAttributes[s, {a, ...}] and ClearAttributes[s, {a, ...}] change the bits of s's definition
// where the lookup along the context chain finds it, under that context's lock, and become
// Null. Every check that fails reports and leaves the call as it was; so does a list with an
// element that is no attribute, which changes nothing.
uint32_t ISP_ChangeAttributes(ISP_Expression *expression, OBJSYS_ObjectIdClass *context,
                              const ISP_AttributeChange &change) {
  const ISP_Expression *symbol = expression->Args;
  const ISP_Expression *list = symbol ? symbol->Next : nullptr;
  if (!list) {
    ISP_WrongNumberOfArgumentsDefine(__FILE__, (uint16_t)__LINE__, change.Function, change.Name, "2");
    return 0;
  }
  if (!ISP_IsNamedSymbol(symbol)) return ISP_ReportChange(change, "Symbol expected as first argument.\n");
  if (symbol->Flags & ISP_FlagBuiltIn)
    return ISP_ReportChange(change, "Attributes of hard coded symbols cannot be modified.\n");
  if (!ISP_HasHeadId(list, ISP_IdList))
    return ISP_ReportChange(change, "List of attributes expected as second argument.\n");
  if (!OBJSYS_IsObjectIdLocal(*context)) return ISP_ReportChange(change, "Only local contexts are supported yet.\n");
  ISP_ContextData *held = nullptr;
  OBJSYS_ObjectIdClass foundIn;
  ISP_Expression *definition =
      ISP_LookupDefinition(context, symbol->Data, symbol->Length, change.Function, &held, &foundIn);
  if (!definition) return ISP_ReportChange(change, "", symbol->Data);
  if (!ISP_CheckContextAccessDefine(__FILE__, (uint16_t)__LINE__, change.Function, &foundIn, change.Name)) {
    ISP_LeaveContext(held, change.Function);
    return 0;
  }
  if (definition->Flags & ISP_FlagLocked) {
    ISP_LeaveContext(held, change.Function);
    return ISP_ReportChange(change, "Attributes of locked symbols connot be modified anymore.\n");
  }
  const uint32_t changed = change.Change(definition, list);
  ISP_LeaveContext(held, change.Function);
  if (!changed) return 0;
  ISP_WriteNullResult(expression);
  return 1;
}

const ISP_AttributeChange ISP_SetChange = {"ISP_EvaluateSetAttributes", "SetAttributes", ISP_SetAttribute};
const ISP_AttributeChange ISP_ClearChange = {"ISP_EvaluateClearAttributes", "ClearAttributes", ISP_ClearAttribute};

uint32_t ISP_EvaluateSetAttributes(ISP_Expression *expression, OBJSYS_ObjectIdClass *context, uint32_t) {
  return ISP_ChangeAttributes(expression, context, ISP_SetChange);
}

uint32_t ISP_EvaluateClearAttributes(ISP_Expression *expression, OBJSYS_ObjectIdClass *context, uint32_t) {
  return ISP_ChangeAttributes(expression, context, ISP_ClearChange);
}

const ISP_EvaluatorBinding ISP_AttributeEvaluators[] = {
    {ISP_IdAttributes, ISP_EvaluateAttributes},
    {ISP_IdSetAttributes, ISP_EvaluateSetAttributes},
    {ISP_IdClearAttributes, ISP_EvaluateClearAttributes},
};

}  // namespace

ISP_BIND_EVALUATORS(ISP_AttributeEvaluators);
