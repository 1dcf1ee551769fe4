// The kernel's string unit: operations on zero-terminated 8-bit texts shared by every module.
#include "kernel/string/string.h"
#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "platform/system/numbers.h"
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Case folding touches only the letters A to Z.
inline char STR_Fold(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

inline bool STR_IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The value of c as a digit of any radix up to 36, or 36 when it is no digit at all.
inline uint32_t STR_DigitValue(char c) {
  if (c >= '0' && c <= '9') return (uint32_t)(c - '0');
  if (c >= 'a' && c <= 'z') return (uint32_t)(c - 'a' + 10);
  if (c >= 'A' && c <= 'Z') return (uint32_t)(c - 'A' + 10);
  return 36;
}

// Removes in place every character for which drop answers true, closing the gaps.
template <typename Drop>
void STR_RemoveChars(char *text, Drop drop) {
  char *out = text;
  for (const char *in = text; *in; ++in)
    if (!drop(*in)) *out++ = *in;
  *out = 0;
}

// Reports a failed allocation of the string unit; the caller's function name goes with it.
void STR_ReportNoMemory(uint16_t line, const char *function, const char *a, const char *b) {
  GUI_StringClass text;
  if (a) {
    text.AddString("Insufficient memory for string \"").AddString(a).AddChar('"');
    if (b) text.AddString(" and \"").AddString(b).AddChar('"');
    text.AddString(".\n");
  } else {
    text.AddString("Insufficient memory for string.\n");
  }
  ERR_PushMessageDefine(__FILE__, line, function, ERR_FatalError, ERR_Administrator,
                        text.GetData() ? text.GetData() : "");
}

}  // namespace

// ---- Length, copies and in-place edits ----

uint32_t STR_StringLen(const char *text) { return (uint32_t)std::strlen(text); }

uint32_t STR_StringCopy(char *destination, const char *source) {
  std::memmove(destination, source, std::strlen(source) + 1);
  return 1;
}

uint32_t STR_StringCopyLimit(char *destination, const char *source, uint32_t size) {
  if (size == 0) return 1;  // no room even for the terminator: nothing is written
  uint32_t i = 0;
  for (; i + 1 < size && source[i]; ++i) destination[i] = source[i];
  for (; i + 1 < size; ++i) destination[i] = 0;
  destination[size - 1] = 0;
  return 1;
}

uint32_t STR_StringCopyLen(char *destination, const char *source, uint32_t count) {
  uint32_t i = 0;
  for (; i < count && source[i]; ++i) destination[i] = source[i];
  for (; i < count; ++i) destination[i] = 0;
  return 1;
}

uint32_t STR_RemoveNewLine(char *text) {
  STR_RemoveChars(text, [](char c) { return c == '\n'; });
  return 1;
}

uint32_t STR_RemoveWhiteSpaceChars(char *text) {
  STR_RemoveChars(text, [](char c) { return c == '\n' || c == '\r' || c == '\t'; });
  return 1;
}

// ---- Comparisons ----

uint32_t STR_StringCompare(const char *a, const char *b) { return std::strcmp(a, b) == 0; }

uint32_t STR_StringCompareInsen(const char *a, const char *b) {
  for (;; ++a, ++b) {
    if (STR_Fold(*a) != STR_Fold(*b)) return 0;
    if (*a == 0) return 1;
  }
}

uint32_t STR_StringCompareLen(const char *a, const char *b, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return 0;
    if (a[i] == 0) return 1;
  }
  return 1;
}

uint32_t STR_StringCompareLenInsen(const char *a, const char *b, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (STR_Fold(a[i]) != STR_Fold(b[i])) return 0;
    if (a[i] == 0) return 1;
  }
  return 1;
}

// ---- Searches ----

char *STR_CharInString(const char *text, char character) {
  for (;; ++text) {
    if (*text == character) return const_cast<char *>(text);
    if (*text == 0) return nullptr;
  }
}

char *STR_CharInStringRev(const char *text, char character) {
  const char *found = nullptr;
  for (;; ++text) {
    if (*text == character) found = text;
    if (*text == 0) return const_cast<char *>(found);
  }
}

char *STR_StringInString(const char *text, const char *part) { return const_cast<char *>(std::strstr(text, part)); }

// ---- Numbers and character classes ----

int32_t STR_StringToInt(const char *text, char **end, uint32_t radix) {
  const char *p = text;
  while (STR_IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  const bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && STR_DigitValue(p[2]) < 16;
  if (radix == 0) {
    radix = hexPrefix ? 16 : (p[0] == '0' ? 8 : 10);
  }
  if (radix == 16 && hexPrefix) p += 2;
  uint64_t magnitude = 0;
  const char *digits = p;
  if (radix >= 2 && radix <= 36) {
    for (uint32_t d; (d = STR_DigitValue(*p)) < radix; ++p)
      if (magnitude <= 0x80000000ull) magnitude = magnitude * radix + d;
  }
  if (p == digits) {
    if (end) *end = const_cast<char *>(text);
    return 0;
  }
  if (end) *end = const_cast<char *>(p);
  if (negative) return magnitude >= 0x80000000ull ? std::numeric_limits<int32_t>::min() : -(int32_t)magnitude;
  return magnitude > 0x7FFFFFFFull ? std::numeric_limits<int32_t>::max() : (int32_t)magnitude;
}

int32_t STR_AscToInt(const char *text) { return STR_StringToInt(text, nullptr, 10); }

// The C library's reading of a real, in the "C" locale: a decimal or hexadecimal number with
// optional fraction and exponent, or an infinity or not-a-number; 0 when none is there.
double STR_StringToDouble(const char *text, char **end) {
  if (!text) {
    if (end) *end = nullptr;
    return 0.0;
  }
  return PLAT_StringToDouble(text, end);
}

double STR_AscToDouble(const char *text) { return STR_StringToDouble(text, nullptr); }

uint32_t STR_IsDigit(int8_t character) { return character >= '0' && character <= '9'; }

uint32_t STR_IsAlpha(int8_t character) {
  return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z');
}

// ---- Allocating operations ----

char *STR_StringDupDefine(const char *text, const char *file, uint16_t line) {
  const size_t length = std::strlen(text);
  char *copy = length < 0xFFFFFFFFu ? (char *)MEM_GetMemDefine((uint32_t)length + 1, file, line) : nullptr;
  if (!copy) {
    STR_ReportNoMemory((uint16_t)__LINE__, __func__, text, nullptr);
    return nullptr;
  }
  std::memcpy(copy, text, length + 1);
  return copy;
}

// The memory manager's own copy of a caller's file name: allocated without a source position,
// and the allocation step reports nothing itself.
char *STR_StrDup(const char *text) {
  const size_t length = std::strlen(text);
  char *copy = length < 0xFFFFFFFFu ? (char *)MEM_GetMemQuiet((uint32_t)length + 1) : nullptr;
  if (!copy) {
    STR_ReportNoMemory((uint16_t)__LINE__, __func__, text, nullptr);
    return nullptr;
  }
  std::memcpy(copy, text, length + 1);
  return copy;
}

char *STR_StringCatDefine(const char *a, const char *b, const char *file, uint16_t line) {
  const size_t lengthA = std::strlen(a), lengthB = std::strlen(b);
  const uint64_t size = (uint64_t)lengthA + lengthB + 1;
  char *joined = size <= 0xFFFFFFFFu ? (char *)MEM_GetMemDefine((uint32_t)size, file, line) : nullptr;
  if (!joined) {
    STR_ReportNoMemory((uint16_t)__LINE__, __func__, a, b);
    return nullptr;
  }
  std::memcpy(joined, a, lengthA);
  std::memcpy(joined + lengthA, b, lengthB + 1);
  return joined;
}

uint32_t STR_StringAddDefine(char **text, const char *part, const char *file, uint16_t line) {
  const size_t length = *text ? std::strlen(*text) : 0, partLength = std::strlen(part);
  const uint64_t size = (uint64_t)length + partLength + 1;
  char *grown = size <= 0xFFFFFFFFu ? (char *)MEM_ReGetMemDefine(text, (uint32_t)size, file, line) : nullptr;
  if (!grown) {
    STR_ReportNoMemory((uint16_t)__LINE__, __func__, nullptr, nullptr);
    return 0;
  }
  *text = grown;
  std::memmove(grown + length, part, partLength + 1);
  return 1;
}

uint32_t STR_StringAddChar(char **text, char character) {
  const size_t length = *text ? std::strlen(*text) : 0;
  char *grown = length + 2 <= 0xFFFFFFFFu ? (char *)MEM_ReGetMem(text, (uint32_t)(length + 2)) : nullptr;
  if (!grown) {
    STR_ReportNoMemory((uint16_t)__LINE__, __func__, nullptr, nullptr);
    return 0;
  }
  *text = grown;
  grown[length] = character;
  grown[length + 1] = 0;
  return 1;
}

// ---- Matching ----

// "*" in the pattern stands for any run of text characters, the empty run included; every other
// pattern character must be accepted by compare for exactly one text character. When a later
// character fails, the text run taken by the most recent "*" grows by one and matching resumes
// behind that "*"; earlier stars need no retry, since the latest one can absorb any shift.
uint32_t STR_StringMatch(const char *text, const char *pattern, STR_MatchCompare compare) {
  const char *starPattern = nullptr;  // pattern behind the latest "*"
  const char *starText = nullptr;     // text where that "*"'s run ends for the current try
  for (;;) {
    if (*pattern == '*') {
      while (*pattern == '*') ++pattern;
      if (*pattern == 0) return 1;  // a trailing "*" takes the rest of the text
      starPattern = pattern;
      starText = text;
      continue;
    }
    if (*pattern == 0) {
      if (*text == 0 && compare(0, 0)) return 1;
    } else if (*text != 0 && compare(*text, *pattern)) {
      ++text;
      ++pattern;
      continue;
    }
    if (!starPattern || *starText == 0) return 0;
    text = ++starText;
    pattern = starPattern;
  }
}

uint32_t STR_StringMatchNormalCompare(char textChar, char patternChar) { return textChar == patternChar; }

uint32_t STR_StringMatchExtendedCompare(char textChar, char patternChar) {
  return patternChar == '?' || textChar == patternChar;
}

uint32_t STR_StringMatchInsenCompare(char textChar, char patternChar) {
  return STR_Fold(textChar) == STR_Fold(patternChar);
}

uint32_t STR_StringMatchExtendedInsenCompare(char textChar, char patternChar) {
  return patternChar == '?' || STR_Fold(textChar) == STR_Fold(patternChar);
}
