// The padded form: PaddedForm's width and zero fill, and Reals written into such a field.
#include <cmath>
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/tostring/tostring.h"

uint32_t ISP_SetPaddedForm(const ISP_Expression *firstOption, GUI_StringClass *builder) {
  if (!firstOption) {
    ISP_WrongNumberOfArguments("PaddedForm", "1");
    return 0;
  }
  if (!ISP_HasHeadId(firstOption, ISP_IdInteger) || (firstOption->Flags & ISP_FlagBuiltIn)) {
    ERR_PushMessage(ERR_Error, ERR_User, "PaddedForm, Integer expected.\n");
    return 0;
  }
  // A field is never wider than the limit, and a negative width asks for none.
  const int32_t width = ISP_GetInteger(firstOption);
  builder->SetWidth(width < 0                                  ? 0
                    : (uint32_t)width > ISP_PaddedFormMaxWidth ? ISP_PaddedFormMaxWidth
                                                               : (uint32_t)width);
  const ISP_Expression *fill = firstOption->Next;
  if (!fill) return 1;
  if (ISP_IsTrue(fill) || ISP_IsFalse(fill)) {
    builder->SetFill(ISP_IsTrue(fill));
    return 1;
  }
  ERR_PushMessage(
      ERR_Error, ERR_User,
      "PaddedForm, True|False expected as third argument to specify whether leading zeros should be printed "
      "or not.\n");
  return 0;
}

void ISP_AddDisplayReal(GUI_StringClass &builder, double value) {
  const uint32_t width = builder.GetWidth() < ISP_PaddedFormMaxWidth ? builder.GetWidth() : ISP_PaddedFormMaxWidth;
  // Without a field, and for the texts of the special values, the appender's own form.
  if (!width || std::isnan(value) || std::isinf(value)) {
    builder.AddDouble(value);
    return;
  }
  GUI_StringClass plain;
  plain.SetRadix(builder.GetRadix()).SetPrecision(builder.GetPrecision()).AddDouble(value);
  const char *text = plain.GetData();
  if (!text) {
    builder.AddDouble(value);
    return;
  }
  const uint32_t length = plain.length;
  if (length >= width) {
    // Too long for the field: fraction digits go, down to the first one, integer digits never.
    const char *point = std::strchr(text, '.');
    const uint32_t least = point ? (uint32_t)(point - text) + 2 : length;
    builder.AddBytes(text, width > least ? width : least < length ? least : length);
    return;
  }
  ISP_AddPadded(builder, text, length);
}

void ISP_AddPadded(GUI_StringClass &builder, const char *text, uint32_t length) {
  const uint32_t width = builder.GetWidth() < ISP_PaddedFormMaxWidth ? builder.GetWidth() : ISP_PaddedFormMaxWidth;
  const uint32_t pad = width > length ? width - length : 0;
  const uint32_t sign = length && text[0] == '-';
  const uint32_t zeros = builder.GetFill();
  if (zeros && sign) builder.AddChar('-');
  for (uint32_t i = 0; i < pad; i++) builder.AddChar(zeros ? '0' : ' ');
  const uint32_t skip = zeros && sign ? 1 : 0;
  builder.AddBytes(text + skip, length - skip);
}
