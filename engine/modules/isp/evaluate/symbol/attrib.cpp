// Attributes: the attribute bits of definitions, and Attributes, SetAttributes and ClearAttributes.
#include "modules/isp/evaluate/symbol/attrib.h"

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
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
