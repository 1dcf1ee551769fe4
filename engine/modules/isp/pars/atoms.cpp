// The parser's atom readers: symbol names, string constants and numbers, read without writing into the text.
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/pars/pars.h"
#include "modules/isp/symbolid/symbolid.h"

namespace {

// Byte classes of the readers: name characters, and the byte each escape letter stands for.
struct ISP_ByteTables {
  uint8_t Name[256];
  char Escape[256];
};
constexpr ISP_ByteTables ISP_MakeByteTables() {
  ISP_ByteTables tables{};
  for (uint32_t c = 0; c < 256; c++) {
    tables.Name[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    tables.Escape[c] = (char)c;
  }
  tables.Escape[(uint8_t)'a'] = 7;
  tables.Escape[(uint8_t)'b'] = 8;
  tables.Escape[(uint8_t)'f'] = 12;
  tables.Escape[(uint8_t)'n'] = 10;
  tables.Escape[(uint8_t)'r'] = 13;
  tables.Escape[(uint8_t)'t'] = 9;
  tables.Escape[(uint8_t)'v'] = 11;
  return tables;
}
constexpr ISP_ByteTables ISP_Bytes = ISP_MakeByteTables();

// Names no longer than this are looked up among the built-ins from a copy on the stack; every
// built-in name is far shorter, so a longer name is never one.
enum : uint32_t { ISP_ShortName = 64 };

// The "C" locale in which numbers are read, whatever the process's locale is.
locale_t ISP_NumberLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  return locale;
}

// An Integer or Real atom as the parser makes them: Numeric, Constant, no data of its own.
ISP_Expression *ISP_NewInteger(int32_t value) {
  ISP_Expression *atom = ISP_CreateLong(&value);
  if (atom) atom->Flags |= ISP_FlagConstant;
  return atom;
}

ISP_Expression *ISP_NewReal(double value) {
  ISP_Expression *atom = ISP_CreateDouble(&value);
  if (atom) atom->Flags |= ISP_FlagConstant;
  return atom;
}

uint32_t ISP_IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of decimal digits that no other reading could take further, as the Integer
// reading would: values beyond the signed 32-bit range are 2147483647. 0 when the text has more
// that the slow path must look at (octal, hexadecimal, a point, an exponent).
uint32_t ISP_ReadPlainInteger(const char *text, const char **end, int32_t *value) {
  const char *at = text;
  uint64_t sum = 0;
  if (*at == '0') {
    at++;
  } else {
    for (; ISP_IsDigit(*at); at++)
      if (sum <= INT32_MAX) sum = sum * 10 + (uint64_t)(*at - '0');
  }
  if (ISP_IsDigit(*at) || *at == '.' || *at == 'e' || *at == 'E' || *at == 'x' || *at == 'X') return 0;
  *end = at;
  *value = sum > INT32_MAX ? INT32_MAX : (int32_t)sum;
  return 1;
}

uint32_t ISP_IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

uint32_t ISP_IsPlainName(const char *name) {
  if (!name || !ISP_IsLetter(*name)) return 0;
  for (const char *c = name + 1; *c; c++)
    if (!ISP_Bytes.Name[(uint8_t)*c]) return 0;
  return 1;
}

void ISP_ParsQuotedSymbol(ISP_Expression *call) {
  ISP_Expression *head = call ? call->Head : nullptr;
  ISP_Expression *name = call ? call->Args : nullptr;
  if (!head || !(head->Flags & ISP_FlagBuiltIn) || head->SymbolId != ISP_IdToSymbol || !name ||
      name->Next || name->Args || !ISP_HasHeadId(name, ISP_IdString) || (name->Flags & ISP_FlagBuiltIn) ||
      !name->Data || ISP_IsPlainName(name->Data))
    return;
  // The call takes the text over; its Next stays.
  ISP_FreeExpressionDefine(head);
  call->Head = ISP_StaticExpression(ISP_IdSymbol);
  call->Flags = (uint16_t)(ISP_FlagDetermined | (name->Flags & ISP_FlagNotOwned));
  call->Data = name->Data;
  call->Length = name->Length;
  call->Args = nullptr;
  ISP_RemoveExpressionDefine(name);
}

uint32_t ISP_ParsSymbol(const char **cursor, ISP_ParsStackEntry *top) {
  const char *start = *cursor, *end = start + 1;
  while (ISP_Bytes.Name[(uint8_t)*end]) end++;
  const size_t length = (size_t)(end - start);
  if (length >= 0xFFFFFFFFu) return 0;
  if (length < ISP_ShortName) {
    char name[ISP_ShortName];
    std::memcpy(name, start, length);
    name[length] = 0;
    const ISP_BuiltinEntry *builtin = ISP_FindBuiltin(name);
    if (builtin && builtin->Record) {
      // A static record is shared as it is; one that is not (a constant such as Pi, whose
      // evaluator overwrites it) is copied into a node of its own.
      ISP_Expression *record = builtin->Record;
      ISP_Expression *atom = ISP_IsStatic(record) ? record : ISP_DynamicExpressionDefine(record);
      if (!atom) return 0;
      top->Operand = atom;
      *cursor = end;
      return 1;
    }
  }
  // A name read here is shared by the symbol and every copy made of it.
  if (const char *shared = ISP_ShareName(start, (uint32_t)length)) {
    ISP_Expression *atom = ISP_CreateSymbol(const_cast<char *>(shared), 1);
    if (!atom) return 0;
    atom->Flags &= (uint16_t)~ISP_FlagNotOwned;
    top->Operand = atom;
    *cursor = end;
    return 1;
  }
  char *name = (char *)MEM_GetMem((uint32_t)length + 1);
  if (!name) return 0;
  std::memcpy(name, start, length);
  name[length] = 0;
  ISP_Expression *atom = ISP_CreateSymbol(name, 0);
  if (!atom) {
    MEM_FreeMem(&name);
    return 0;
  }
  top->Operand = atom;
  *cursor = end;
  return 1;
}

uint32_t ISP_ParsStringConstant(const char **cursor, ISP_ParsStackEntry *top) {
  // First the extent and the decoded length, then the decoded text in one allocation.
  const char *open = *cursor, *at = open + 1;
  size_t length = 0;
  for (; *at != '"'; length++) {
    if (!*at || (*at == '\\' && !at[1])) {
      ERR_PushMessage(ERR_Error, ERR_User, "ToExpression, Syntax error: Ending \" missing for string constant.\n");
      return 0;
    }
    at += *at == '\\' ? 2 : 1;
  }
  const char *close = at;
  if (length >= 0xFFFFFFFFu) return 0;
  char *text = (char *)MEM_GetMem((uint32_t)length + 1);
  if (!text) return 0;
  char *out = text;
  for (const char *in = open + 1; in < close;) {
    if (*in == '\\') {
      *out++ = ISP_Bytes.Escape[(uint8_t)in[1]];
      in += 2;
    } else {
      *out++ = *in++;
    }
  }
  *out = 0;
  ISP_Expression *atom = ISP_CreateString(text, 0);
  if (!atom) {
    MEM_FreeMem(&text);
    return 0;
  }
  atom->Flags |= ISP_FlagConstant;
  top->Operand = atom;
  *cursor = close + 1;
  return 1;
}

uint32_t ISP_ParsNumericConstant(const char **cursor, ISP_ParsStackEntry *top) {
  const char *start = *cursor;
  // Only a digit or a point starts a number: the C library's readers would also take leading
  // white space and a sign, which are not part of a number here.
  if (!ISP_IsDigit(*start) && *start != '.') {
    ERR_PushMessage(ERR_Error, ERR_User, "ToExpression, General syntax error.\n");
    return 0;
  }
  const char *end = start;
  int32_t integer = 0;
  ISP_Expression *atom = nullptr;
  if (ISP_ReadPlainInteger(start, &end, &integer)) {
    atom = ISP_NewInteger(integer);
  } else {
    // The text is read as an Integer (base 0: "0x" hexadecimal, a leading "0" octal) and as a
    // Real; the longer reading wins, a tie goes to the Integer.
    const locale_t locale = ISP_NumberLocale();
    if (!locale) {
      ERR_PushMessage(ERR_Error, ERR_Administrator, "ToExpression, No \"C\" locale to read numbers in.\n");
      return 0;
    }
    char *integerEnd = nullptr, *realEnd = nullptr;
    const long long wide = strtoll_l(start, &integerEnd, 0, locale);
    const double real = strtod_l(start, &realEnd, locale);
    if (realEnd > integerEnd) {
      end = realEnd;
      atom = ISP_NewReal(real);
    } else if (integerEnd > start) {
      end = integerEnd;
      atom = ISP_NewInteger(wide > INT32_MAX ? INT32_MAX : wide < INT32_MIN ? INT32_MIN : (int32_t)wide);
    } else {
      ERR_PushMessage(ERR_Error, ERR_User, "ToExpression, General syntax error.\n");
      return 0;
    }
  }
  if (!atom) return 0;
  top->Operand = atom;
  *cursor = end;
  return 1;
}
