// Tests of the string unit: copies, edits, comparisons, searches, conversions, allocation, matching.
#include "kernel/string/string.h"
#include "kernel/memory/memory.h"
#include <gtest/gtest.h>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The two bounded copies differ in what their number means. The limit includes the terminator, so
// "abc" with 3 gives "ab" and a zero. The length counts characters only, so "abc" with 3 gives all
// three and no zero. Both fill what is left with zeros: "a" with a limit of 4 is followed by
// three.
TEST(String, CopiesWriteExactlyTheirBytes) {
  const struct {
    const char *source;
    uint32_t size;
    const char *expected;  // the size bytes written, '#' for bytes left alone
  } limit[] = {
      {"abc", 1, "\0###"},
      {"abc", 3, "ab\0#"},
      {"abc", 4, "abc\0"},
      {"a", 4, "a\0\0\0"},
  };
  for (const auto &c : limit) {
    char buffer[4];
    // Marks the bytes, so that one written beyond the given size shows up as a missing '#'.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(STR_StringCopyLimit(buffer, c.source, c.size), 1u);
    // Both strings are built with a length of 4, because a comparison as C strings would stop at
    // the first zero.
    EXPECT_EQ(std::string(buffer, 4), std::string(c.expected, 4)) << c.source << " size " << c.size;
  }
  const struct {
    const char *source;
    uint32_t count;
    const char *expected;
  } len[] = {
      {"abc", 3, "abc#"},  // no terminator when the source fills the count
      {"abcdef", 2, "ab##"},
      {"a", 3, "a\0\0#"},
      {"", 0, "####"},
  };
  for (const auto &c : len) {
    char buffer[4];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(STR_StringCopyLen(buffer, c.source, c.count), 1u);
    EXPECT_EQ(std::string(buffer, 4), std::string(c.expected, 4)) << c.source << " count " << c.count;
  }
  // Seven x and a terminator. Copying "hey" writes four bytes, so the x at index 4 must survive.
  char buffer[8] = "xxxxxxx";
  STR_StringCopy(buffer, "hey");
  EXPECT_EQ(std::string(buffer, 5), std::string("hey\0x", 5));
  EXPECT_EQ(STR_StringLen(""), 0u);
  EXPECT_EQ(STR_StringLen("hey"), 3u);
}

// The first function drops tab, carriage return and line feed but keeps the blank. The second
// drops only line feeds, so the carriage return stays. Both edit in place, hence arrays and not
// literals.
TEST(String, RemovingControlCharacters) {
  char white[] = "a\tb c\r\n";
  STR_RemoveWhiteSpaceChars(white);
  EXPECT_STREQ(white, "ab c");
  char lines[] = "a\r\nb\n\n";
  STR_RemoveNewLine(lines);
  EXPECT_STREQ(lines, "a\rb");
}

// Selects the function under test in the switch below. It prints as its number in a failure
// message.
enum Rule { Exact, Insen, Len, LenInsen };

TEST(String, ComparisonTable) {
  const struct {
    Rule rule;
    const char *a, *b;
    // Read by the two Len rules only. A count of 0 compares nothing, so "x" and "y" are then
    // equal; a count beyond both ends is fine as long as they end together.
    uint32_t count;
    uint32_t expected;
  } cases[] = {
      {Exact, "abc", "abc", 0, 1},       {Exact, "abc", "abC", 0, 0},
      {Exact, "abc", "abcd", 0, 0},      {Exact, "", "", 0, 1},
      {Insen, "Kernel", "KERNEL", 0, 1}, {Insen, "Kernel", "KERNELS", 0, 0},
      {Insen, "[", "{", 0, 0},                                           // folding touches only the letters
      {Insen, "@", "`", 0, 0},           {Insen, "\xC4", "\xE4", 0, 0},  // bytes above 127 are no letters
      {Len, "abc", "abd", 2, 1},         {Len, "abc", "abd", 3, 0},
      {Len, "ab", "ab", 10, 1},  // both end at the same place
      {Len, "ab", "abc", 10, 0},         {Len, "x", "y", 0, 1},
      {LenInsen, "ABc", "abD", 2, 1},    {LenInsen, "ABc", "abD", 3, 0},
      {LenInsen, "Z[", "z{", 2, 0},
  };
  // The pairs '[' and '{', and '@' and '`', lie 32 apart just like capital and small letters.
  // Folding by that distance without first checking for a letter would wrongly make them equal.
  for (const auto &c : cases) {
    uint32_t result = 0;
    switch (c.rule) {
      case Exact:
        result = STR_StringCompare(c.a, c.b);
        break;
      case Insen:
        result = STR_StringCompareInsen(c.a, c.b);
        break;
      case Len:
        result = STR_StringCompareLen(c.a, c.b, c.count);
        break;
      case LenInsen:
        result = STR_StringCompareLenInsen(c.a, c.b, c.count);
        break;
    }
    EXPECT_EQ(result, c.expected) << c.rule << " '" << c.a << "' '" << c.b << "' " << c.count;
  }
}

TEST(String, SearchTable) {
  // The slashes are at 1 and 3 and the terminator at 5. Searching for character 0 finds the
  // terminator from either direction, and an empty search text matches at the start.
  const char *text = "a/b/c";
  EXPECT_EQ(STR_CharInString(text, '/'), text + 1);
  EXPECT_EQ(STR_CharInStringRev(text, '/'), text + 3);
  EXPECT_EQ(STR_CharInString(text, 0), text + 5);
  EXPECT_EQ(STR_CharInStringRev(text, 0), text + 5);
  EXPECT_EQ(STR_CharInString(text, 'x'), nullptr);
  EXPECT_EQ(STR_CharInStringRev(text, 'x'), nullptr);
  EXPECT_EQ(STR_StringInString(text, "b/c"), text + 2);
  EXPECT_EQ(STR_StringInString(text, ""), text);
  EXPECT_EQ(STR_StringInString(text, "c/"), nullptr);
}

TEST(String, IntegerConversionTable) {
  const struct {
    const char *text;
    // 0 takes the radix from the prefix: "0x1A" is 26 and "017" is 15. With radix 10 the same
    // "0x1A" stops at the x and gives 0. A radix of 1 or 37 is refused with 0 and nothing
    // consumed.
    uint32_t radix;
    // Values out of range stop at the nearest limit: "2147483648" gives 2147483647. In radix 36,
    // "zZ" is 35 * 36 + 35 = 1295.
    int32_t value;
    // Offset of the first character not consumed. Digits of an overflowing number still count, so
    // the long negative text ends at 21. Without any digit it is 0, even after blanks and a sign.
    // In "0xg" and "09" with radix 0 only the zero is consumed.
    uint32_t end;
  } cases[] = {
      {"12abc", 10, 12, 2},
      {"  -7", 10, -7, 4},
      {"\t\n+5;", 10, 5, 4},
      {"0x1A", 10, 0, 1},
      {"0x1A", 0, 26, 4},
      {"0X1a", 16, 26, 4},
      {"1A", 16, 26, 2},
      {"017", 0, 15, 3},
      {"09", 0, 0, 1},
      {"0xg", 0, 0, 1},
      {"zZ", 36, 1295, 2},
      {"102", 2, 2, 2},
      {"2147483647", 10, 2147483647, 10},
      {"2147483648", 10, std::numeric_limits<int32_t>::max(), 10},
      {"-2147483648", 10, std::numeric_limits<int32_t>::min(), 11},
      {"-99999999999999999999", 10, std::numeric_limits<int32_t>::min(), 21},
      {"abc", 10, 0, 0},
      {"  -", 10, 0, 0},
      {"", 0, 0, 0},
      {"12", 1, 0, 0},
      {"12", 37, 0, 0},
  };
  for (const auto &c : cases) {
    // Starts as null, so a call that never sets the end pointer fails the check.
    char *end = nullptr;
    EXPECT_EQ(STR_StringToInt(c.text, &end, c.radix), c.value) << "'" << c.text << "' radix " << c.radix;
    EXPECT_EQ(end, c.text + c.end) << "'" << c.text << "' radix " << c.radix;
  }
  // The short form reads in radix 10, which is why "0x1A" gives 0.
  EXPECT_EQ(STR_AscToInt("12abc"), 12);
  EXPECT_EQ(STR_AscToInt("  -7"), -7);
  EXPECT_EQ(STR_AscToInt("0x1A"), 0);
}

TEST(String, DoubleConversionTable) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char *text;
    double value;
    // An exponent without digits is given back: "1e+" is 1.0 and ends at 1, before the e. In the
    // same way "0x" without a digit is read as the zero alone.
    uint32_t end;
  } cases[] = {
      {"3.5x", 3.5, 3},
      {" -1e3", -1000.0, 5},
      {"+2.5E+2", 250.0, 7},
      {"1e", 1.0, 1},
      {"1e+", 1.0, 1},
      {".5", 0.5, 2},
      {"1.", 1.0, 2},
      {"0.1", 0.1, 3},
      {"1e400", inf, 5},
      {"-1e400", -inf, 6},
      {"1e-400", 0.0, 6},
      {"1e-310", 1e-310, 6},  // below the normal range, above the smallest subnormal
      {"0e999", 0.0, 5},
      {"abc", 0.0, 0},
      {".", 0.0, 0},
      // The C library's further forms: infinities, not-a-number and hexadecimal reals.
      {"inf", inf, 3},
      {"-Infinity!", -inf, 9},
      {"nan", std::numeric_limits<double>::quiet_NaN(), 3},
      {"0x10", 16.0, 4},
      {"0x1.8p1 ", 3.0, 7},
      {"0x", 0.0, 1},
  };
  for (const auto &c : cases) {
    char *end = nullptr;
    const double value = STR_StringToDouble(c.text, &end);
    // A not-a-number is unequal even to itself, so it needs its own check. The other values are
    // compared exactly, with no tolerance, which demands correct rounding.
    if (std::isnan(c.value))
      EXPECT_TRUE(std::isnan(value)) << "'" << c.text << "'";
    else
      EXPECT_EQ(value, c.value) << "'" << c.text << "'";
    EXPECT_EQ(end, c.text + c.end) << "'" << c.text << "'";
  }
  EXPECT_EQ(STR_AscToDouble("  12.25 rest"), 12.25);
}

TEST(String, NumbersAreReadInTheCLocale) {
  // The same locale is spelled differently between systems, so several names are tried. A failed
  // setlocale changes nothing, so the skip below leaves the locale as it was.
  const char *names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"};
  const char *set = nullptr;
  for (const char *name : names)
    if ((set = std::setlocale(LC_ALL, name)) != nullptr) break;
  if (!set) GTEST_SKIP() << "no locale with a decimal comma installed";
  // Both conversions run under the foreign locale and are checked only after "C" is restored, so a
  // failure cannot carry the decimal comma into later tests. "1,5" must stop at the comma and give
  // 1.0.
  const double point = STR_AscToDouble("1.5");
  const double comma = STR_AscToDouble("1,5");
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(point, 1.5);
  EXPECT_EQ(comma, 1.0);
}

TEST(String, CharacterClasses) {
  EXPECT_EQ(STR_IsDigit('0'), 1u);
  EXPECT_EQ(STR_IsDigit('9'), 1u);
  EXPECT_EQ(STR_IsDigit('a'), 0u);
  // As a signed 8-bit value this is negative. Such bytes must be refused as digits, and likewise
  // as letters below.
  EXPECT_EQ(STR_IsDigit((int8_t)0xB2), 0u);
  EXPECT_EQ(STR_IsAlpha('a'), 1u);
  EXPECT_EQ(STR_IsAlpha('Z'), 1u);
  // '[' directly follows 'Z', which checks the upper edge of the capitals.
  EXPECT_EQ(STR_IsAlpha('['), 0u);
  EXPECT_EQ(STR_IsAlpha('1'), 0u);
  EXPECT_EQ(STR_IsAlpha((int8_t)0xC4), 0u);
}

// Each function returns new memory that the caller frees through MEM_FreeMem. An empty source
// still gives a real allocation holding just the terminator, not null.
TEST(String, AllocatedTextsBelongToTheCaller) {
  char *dup = STR_StringDup("copy me");
  ASSERT_NE(dup, nullptr);
  EXPECT_STREQ(dup, "copy me");
  char *plain = STR_StrDup("");
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(plain, "");
  char *joined = STR_StringCat("left", "+right");
  ASSERT_NE(joined, nullptr);
  EXPECT_STREQ(joined, "left+right");

  // Both adding functions accept a pointer that is still null and create the text. They take its
  // address because growing the text can move it, so a copy of the old pointer must not be kept.
  char *grown = nullptr;
  EXPECT_EQ(STR_StringAdd(&grown, "part"), 1u);
  ASSERT_NE(grown, nullptr);
  EXPECT_STREQ(grown, "part");
  EXPECT_EQ(STR_StringAdd(&grown, " two"), 1u);
  EXPECT_EQ(STR_StringAddChar(&grown, '!'), 1u);
  EXPECT_STREQ(grown, "part two!");

  char *single = nullptr;
  EXPECT_EQ(STR_StringAddChar(&single, 'q'), 1u);
  ASSERT_NE(single, nullptr);
  EXPECT_STREQ(single, "q");

  // Frees all five through their addresses; the result of 1 shows that the allocator accepts each
  // as its own.
  for (char **text : {&dup, &plain, &joined, &grown, &single}) EXPECT_EQ(MEM_FreeMem(text), 1u);
}

// The values index the array of compare functions in the test below, so both must keep the same
// order.
enum Compare { Normal, Extended, InsenC, ExtendedInsen };

TEST(String, MatchTable) {
  const STR_MatchCompare compares[] = {STR_StringMatchNormalCompare, STR_StringMatchExtendedCompare,
                                       STR_StringMatchInsenCompare, STR_StringMatchExtendedInsenCompare};
  // For "*ab*ba", the text "aba" fails because "ab" uses two characters and leaves only one for
  // "ba"; "abba" has room for both. For "*.txt", the text "a.txt.txt" succeeds only because the
  // last segment is tied to the end instead of taking the first ".txt" found. A backslash escapes
  // nothing: it is compared as a character.
  const struct {
    const char *text, *pattern;
    Compare compare;
    uint32_t expected;
  } cases[] = {
      {"abc", "abc", Normal, 1},
      {"abc", "a*", Normal, 1},
      {"abc", "*", Normal, 1},
      {"abc", "*c", Normal, 1},
      {"abc", "a*c", Normal, 1},
      {"", "", Normal, 1},
      {"", "*", Normal, 1},
      {"", "**", Normal, 1},
      {"", "a", Normal, 0},
      {"a", "", Normal, 0},
      {"ab", "abc", Normal, 0},
      {"abc", "ab", Normal, 0},
      {"abc", "a**", Normal, 1},
      {"a", "a**", Normal, 1},
      {"a", "a*b", Normal, 0},
      // The last segment is matched against the end of the text.
      {"aXa", "*a", Normal, 1},
      {"a.txt.txt", "*.txt", Normal, 1},
      {"a.txt.bak", "*.txt", Normal, 0},
      // Segments do not overlap.
      {"aba", "*ab*ba", Normal, 0},
      {"abba", "*ab*ba", Normal, 1},
      {"mississippi", "m*iss*ppi", Normal, 1},
      {"mississippi", "*sip*", Normal, 1},
      {"mississippi", "*x*", Normal, 0},
      {"aaaaaaaaab", "*a*a*a*b", Normal, 1},
      {"aaaaaaaaaa", "*a*a*a*b", Normal, 0},
      // "*" in the pattern always stands for a run; one in the text is an ordinary character.
      {"a*b", "a*", Normal, 1},
      {"a*b", "a\\*b", Normal, 0},
      // "?" is a wildcard only through an extended compare, and never matches the end.
      {"a?c", "a?c", Normal, 1},
      {"abc", "a?c", Normal, 0},
      {"abc", "a?c", Extended, 1},
      {"ab", "ab?", Extended, 0},
      {"ab", "??", Extended, 1},
      {"abcd", "a*?d", Extended, 1},
      // Case rules: folding only in the case-folding compares, and only for A to Z.
      {"ABC", "abc", Normal, 0},
      {"ABC", "abc", InsenC, 1},
      {"README.TXT", "*.txt", InsenC, 1},
      {"[", "{", InsenC, 0},
      {"\xC4", "\xE4", InsenC, 0},
      {"ABC", "a?c", InsenC, 0},
      {"ABC", "a?c", ExtendedInsen, 1},
      {"Abc", "A?C", Extended, 0},
  };
  for (const auto &c : cases) {
    // Text and pattern go in unchanged and only the compare function varies, so the handling of
    // '*' is the same for all four while '?' and letter case depend on that function.
    EXPECT_EQ(STR_StringMatch(c.text, c.pattern, compares[c.compare]), c.expected)
        << "text '" << c.text << "' pattern '" << c.pattern << "' compare " << c.compare;
  }
}

}  // namespace
