// Printing expressions to texts: the exported full-form text, quoted strings and raw data.
#include "modules/isp/tostring/tostring.h"

#include "kernel/gui/guistring.h"
#include "modules/isp/isp_internal.h"

namespace {

// The escape letter of each byte that a quoted string writes with a backslash, 0 for the others.
struct ISP_EscapeTable {
  char Letter[256];
};
constexpr ISP_EscapeTable ISP_MakeEscapes() {
  ISP_EscapeTable table{};
  table.Letter[(uint8_t)'\\'] = '\\';
  table.Letter[(uint8_t)'"'] = '"';
  table.Letter[13] = 'r';
  table.Letter[12] = 'f';
  table.Letter[11] = 'v';
  table.Letter[10] = 'n';
  table.Letter[9] = 't';
  table.Letter[8] = 'b';
  table.Letter[7] = 'a';
  return table;
}
constexpr ISP_EscapeTable ISP_Escapes = ISP_MakeEscapes();

const char ISP_HexDigits[] = "0123456789ABCDEF";

// Prints into a new builder whose text is handed to the caller.
uint32_t ISP_PrintToText(const ISP_Expression *expression, char **text, uint32_t mode) {
  *text = nullptr;
  if (!expression) return 0;
  GUI_StringClass builder;
  ISP_ToStringFullFormMode(expression, &ISP_GlobalContextId, &builder, mode);
  if (!builder.GetData()) return 0;
  builder.keepFlag = 1;
  *text = builder.GetData();
  return 1;
}

}  // namespace

uint32_t ISP_ToString(const ISP_Expression *expression, char **text) {
  return ISP_PrintToText(expression, text, ISP_PrintDisplay);
}

uint32_t ISP_ToStringReadBack(const ISP_Expression *expression, char **text) {
  return ISP_PrintToText(expression, text, ISP_PrintReadBack);
}

uint32_t ISP_QuoteString(const char *text, GUI_StringClass *builder) {
  builder->AddChar('"');
  if (text) {
    // Runs of bytes that need no escape are appended in one piece.
    const char *run = text;
    for (const char *c = text; *c; c++) {
      const char letter = ISP_Escapes.Letter[(uint8_t)*c];
      if (!letter) continue;
      builder->AddBytes(run, (uint32_t)(c - run));
      const char escape[2] = {'\\', letter};
      builder->AddBytes(escape, 2);
      run = c + 1;
    }
    builder->AddString(run);
  }
  builder->AddChar('"');
  return 1;
}

uint32_t ISP_RawToString(const ISP_Expression *atom, GUI_StringClass *builder) {
  const ISP_Expression *head = atom->Head;
  builder->AddString("Raw[").AddString(head ? head->Data : nullptr).AddChar(',');
  if (head && (head->Flags & ISP_FlagPrivate)) {
    builder->AddString("Private");
  } else {
    builder->AddChar('"');
    // Two upper-case hexadecimal digits per byte, appended in pieces of up to 128 bytes.
    const uint8_t *bytes = (const uint8_t *)atom->Data;
    char digits[256];
    for (uint32_t i = 0; bytes && i < atom->Length;) {
      uint32_t used = 0;
      for (; i < atom->Length && used < sizeof(digits); i++) {
        digits[used++] = ISP_HexDigits[bytes[i] >> 4];
        digits[used++] = ISP_HexDigits[bytes[i] & 15];
      }
      builder->AddBytes(digits, used);
    }
    builder->AddChar('"');
  }
  builder->AddChar(']');
  return 1;
}
