// The kernel's string unit: lengths, copies, comparisons, searches, number conversions,
// allocated duplicates and concatenations, and the wildcard matcher on zero-terminated 8-bit texts.
#pragma once
#include <cstdint>

// The matcher's character test: text character first, pattern character second; nonzero when
// the pattern character accepts the text character.
typedef uint32_t (*STR_MatchCompare)(char textChar, char patternChar);

// Length, copies and in-place edits.
uint32_t STR_StringLen(const char *text);
uint32_t STR_StringCopy(char *destination, const char *source);
uint32_t STR_StringCopyLimit(char *destination, const char *source, uint32_t size);
uint32_t STR_StringCopyLen(char *destination, const char *source, uint32_t count);
uint32_t STR_RemoveNewLine(char *text);
uint32_t STR_RemoveWhiteSpaceChars(char *text);

// Comparisons: 1 when equal under the rule, 0 otherwise. Case folding touches only A to Z.
uint32_t STR_StringCompare(const char *a, const char *b);
uint32_t STR_StringCompareInsen(const char *a, const char *b);
uint32_t STR_StringCompareLen(const char *a, const char *b, uint32_t count);
uint32_t STR_StringCompareLenInsen(const char *a, const char *b, uint32_t count);

// Searches: a position inside the text, or null.
char *STR_CharInString(const char *text, char character);
char *STR_CharInStringRev(const char *text, char character);
char *STR_StringInString(const char *text, const char *part);

// Numbers (always read in the "C" locale) and character classes.
int32_t STR_StringToInt(const char *text, char **end, uint32_t radix);
int32_t STR_AscToInt(const char *text);
double STR_StringToDouble(const char *text, char **end);
double STR_AscToDouble(const char *text);
uint32_t STR_IsDigit(int8_t character);
uint32_t STR_IsAlpha(int8_t character);

// Allocating operations: new texts are kernel allocator blocks owned by the caller.
char *STR_StringDupDefine(const char *text, const char *file, uint16_t line);
char *STR_StrDup(const char *text);
char *STR_StringCatDefine(const char *a, const char *b, const char *file, uint16_t line);
uint32_t STR_StringAddDefine(char **text, const char *part, const char *file, uint16_t line);
uint32_t STR_StringAddChar(char **text, char character);

// Wildcard matching: "*" stands for any run of characters; everything else goes to compare.
uint32_t STR_StringMatch(const char *text, const char *pattern, STR_MatchCompare compare);
uint32_t STR_StringMatchNormalCompare(char textChar, char patternChar);
uint32_t STR_StringMatchExtendedCompare(char textChar, char patternChar);
uint32_t STR_StringMatchInsenCompare(char textChar, char patternChar);
uint32_t STR_StringMatchExtendedInsenCompare(char textChar, char patternChar);

#define STR_StringDup(text) STR_StringDupDefine((text), __FILE__, (uint16_t)__LINE__)
#define STR_StringCat(a, b) STR_StringCatDefine((a), (b), __FILE__, (uint16_t)__LINE__)
#define STR_StringAdd(text, part) STR_StringAddDefine((text), (part), __FILE__, (uint16_t)__LINE__)
