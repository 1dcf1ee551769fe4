// Tests of the text builder: growth, the integer and floating-point formats, and lost texts.
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include <gtest/gtest.h>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Copying the bytes keeps the sign and payload of a NaN exactly as given, which arithmetic on a
// NaN need not do. The table of doubles uses this to feed in two differing NaN patterns that must
// print the same word.
double FromBits(uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

float FromBits32(uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Tells a builder that holds no buffer from one that holds an empty text, and avoids building a
// std::string from a null pointer, which is undefined.
std::string Text(const GUI_StringClass &s) { return s.GetData() ? s.GetData() : "<null>"; }

TEST(GuiString, GrowthKeepsRoomBehindTheText) {
  GUI_StringClass s;
  EXPECT_EQ(s.GetData(), nullptr);
  // Even an empty append allocates: length 0 plus count 0 already reaches capacity 0, so the
  // capacity becomes 0 + 0 + 32768.
  s.AddString("");
  ASSERT_NE(s.GetData(), nullptr);
  EXPECT_STREQ(s.GetData(), "");
  EXPECT_EQ(s.capacity, 32768u);
  GUI_StringClass lost;
  s.AddString(lost.GetData()).AddString("z");  // a lost text counts as empty
  EXPECT_STREQ(s.GetData(), "z");

  GUI_StringClass abc;
  abc.AddString("abc");
  EXPECT_STREQ(abc.GetData(), "abc");
  EXPECT_EQ(abc.length, 3u);
  // 0 + 3 + 32768: the capacity grows from its old value by the size of the append, not just to a
  // fixed step.
  EXPECT_EQ(abc.capacity, 32771u);

  // An append that stays below the capacity does not resize; one that reaches it grows the
  // capacity by its own size plus 32768, text kept.
  abc.AddChar('d').AddBytes("efg", 2);
  // The count of 2 stops AddBytes before the "g", so the length is now 6, far below the capacity.
  EXPECT_EQ(abc.capacity, 32771u);
  // 6 + 32765 = 32771, exactly the capacity. Equality has to grow the buffer, because the
  // terminating zero then belongs at index 32771.
  std::string big(32765, 'x');  // length + count equals the capacity
  abc.AddString(big.c_str());
  EXPECT_EQ(abc.length, 32771u);
  EXPECT_EQ(abc.capacity, 32771u + 32765u + 32768u);
  EXPECT_EQ(std::string(abc.GetData(), 7), "abcdefx");
  EXPECT_EQ(abc.GetData()[abc.length], 0);
}

TEST(GuiString, AppendingItsOwnTextAcrossAGrowth) {
  GUI_StringClass s;
  std::string start(32767, 'x');
  // The first append leaves length 32767 and capacity 65535. The second makes 65534, one below the
  // capacity, so it stays in place. The third needs 131068 and must grow while its source lies in
  // the very buffer being resized; a source pointer kept from before the resize could dangle. Each
  // GetData() must also run after the append before it, an order that C++17 guarantees.
  s.AddString(start.c_str()).AddString(s.GetData()).AddString(s.GetData());
  EXPECT_EQ(s.length, 4u * 32767u);
  EXPECT_EQ(std::string(s.GetData()), std::string(4 * 32767, 'x'));
}

enum Kind { Int, Unsigned, Short };

struct IntegerCase {
  Kind kind;
  // Wide enough to hold both -2147483648 and 4294967295 in one column; the loop narrows it to the
  // argument type of the method that the kind selects.
  int64_t value;
  // Width is a minimum that includes the sign and never cuts digits: -42 at width 5 gives "  -42"
  // or, with fill 1, "-0042", and at width 2 still "-42".
  uint32_t radix, fill, width;
  const char *expected;
};

TEST(GuiString, IntegerTable) {
  const IntegerCase cases[] = {
      {Int, 0, 10, 0, 0, "0"},
      {Unsigned, 255, 16, 0, 0, "FF"},
      {Unsigned, 5, 2, 0, 0, "101"},
      {Int, 42, 10, 0, 5, "   42"},
      {Int, 42, 10, 1, 5, "00042"},
      {Int, -42, 10, 1, 5, "-0042"},
      {Int, -42, 10, 0, 5, "  -42"},
      {Int, -42, 10, 0, 2, "-42"},
      {Int, -2147483648LL, 10, 0, 0, "-2147483648"},
      {Int, 2147483647, 10, 0, 0, "2147483647"},
      {Unsigned, 4294967295LL, 10, 0, 0, "4294967295"},
      {Unsigned, 4294967295LL, 2, 0, 0, "11111111111111111111111111111111"},
      {Short, 65535, 2, 0, 0, "1111111111111111"},
      {Short, 65535, 16, 1, 6, "00FFFF"},
      {Int, -1, 16, 0, 0, "FFFFFFFF"},  // no sign outside radix 10
      {Int, 123, 1, 0, 0, "123"},       // a radix outside 2 to 16 formats as 10
      {Int, 123, 17, 0, 0, "123"},
  };
  for (const IntegerCase &c : cases) {
    // A new builder for each case, since both settings and text would otherwise carry over into
    // the next one.
    GUI_StringClass s;
    s.SetRadix(c.radix).SetFill(c.fill).SetWidth(c.width);
    if (c.kind == Int) s.AddInt((int32_t)c.value);
    if (c.kind == Unsigned) s.AddUnsigned((uint32_t)c.value);
    if (c.kind == Short) s.AddShort((uint16_t)c.value);
    EXPECT_EQ(Text(s), c.expected) << "value " << c.value << " radix " << c.radix << " width " << c.width;
  }
}

TEST(GuiString, SettingsStayInForceAcrossAChain) {
  GUI_StringClass s;
  // Width pads numbers only, so each '|' stays a single character: seven spaces and "1", then six
  // spaces and "22". The 3 comes out bare because the width is 0 again by then.
  s.SetWidth(8).AddInt(1).AddChar('|').AddUnsigned(22).AddChar('|').SetWidth(0).AddInt(3);
  EXPECT_EQ(Text(s), "       1|      22|3");
}

struct RealCase {
  double value;
  // Extra fraction digits are cut off, not rounded: 2/3 ends in 6, and 3.14159, stored slightly
  // below that value, prints as 3.141589. At least one fraction digit appears even at precision 0,
  // and the width does not count that forced digit: 5.5 at width 10 gives eight spaces plus "5.5",
  // 11 characters.
  uint32_t radix, fill, width, precision;
  const char *expected;
};

TEST(GuiString, DoubleTable) {
  const RealCase cases[] = {
      {0.1, 10, 0, 0, 6, "0.100000"},
      {1234.0, 10, 0, 0, 6, "1234.000000"},
      {-2.5, 10, 0, 0, 6, "-2.500000"},
      {0.0, 10, 0, 0, 6, "0.000000"},
      {-0.0, 10, 0, 0, 6, "0.000000"},
      {2.0 / 3.0, 10, 0, 0, 6, "0.666666"},
      {3.14159, 10, 0, 0, 6, "3.141589"},
      {255.5, 16, 0, 0, 6, "FF.800000"},
      {1.0, 10, 0, 0, 0, "1.0"},
      {100.25, 10, 0, 0, 1, "100.2"},
      {-2.5, 10, 1, 10, 2, "-000002.50"},
      {-2.5, 10, 0, 10, 2, "     -2.50"},
      {7.0, 10, 0, 12, 2, "        7.00"},
      {5.5, 10, 0, 10, 0, "        5.5"},
      {5.5, 2, 0, 0, 3, "101.100"},
      // A width below the integer part keeps every integer digit.
      {12345.0, 10, 0, 3, 6, "12345.0"},
      {-12345.0, 10, 1, 3, 6, "-12345.0"},
      {123456789012.0, 10, 0, 5, 6, "123456789012.0"},
      // Words for the special values, whatever the settings.
      {FromBits(0xFFF8000000000000ull), 10, 0, 0, 6, "Indeterminate"},
      {std::numeric_limits<double>::infinity(), 10, 0, 0, 6, "Infinity"},
      {-std::numeric_limits<double>::infinity(), 10, 0, 0, 6, "-Infinity"},
      {-std::numeric_limits<double>::infinity(), 10, 1, 20, 3, "-Infinity"},
      {FromBits(0xFFF8000000000000ull), 16, 1, 30, 9, "Indeterminate"},
      {FromBits(0x7FF8000000000001ull), 10, 0, 0, 6, "Indeterminate"},
  };
  for (const RealCase &c : cases) {
    GUI_StringClass s;
    // The settings must come before AddDouble, because a number is formatted when it is appended.
    s.SetRadix(c.radix).SetFill(c.fill).SetWidth(c.width).SetPrecision(c.precision).AddDouble(c.value);
    EXPECT_EQ(Text(s), c.expected) << "value " << c.value << " radix " << c.radix << " width " << c.width
                                   << " precision " << c.precision;
  }
}

TEST(GuiString, HugeDoubleKeepsAllIntegerDigits) {
  GUI_StringClass s;
  s.AddDouble(1e300);
  const std::string text = Text(s);
  ASSERT_NE(text.find('.'), std::string::npos);
  // 1e300 is a 1 followed by 300 places, so the point sits at index 301. The nearest double lies
  // just above 1e300; one below it would start with 9 and have a digit less.
  EXPECT_EQ(text.find('.'), 301u);
  EXPECT_EQ(text[0], '1');
}

TEST(GuiString, FloatTable) {
  // Radix and fill are left at their defaults here. The rows with width 20 show that the words for
  // special values are not padded.
  const struct {
    float value;
    uint32_t width, precision;
    const char *expected;
  } cases[] = {
      {0.5f, 0, 6, "0.500000"},
      {-2.5f, 10, 2, "     -2.50"},
      {12345.0f, 3, 6, "12345.0"},
      {FromBits32(0xFFC00000u), 20, 6, "Indeterminate"},
      {std::numeric_limits<float>::infinity(), 20, 6, "Infinity"},
      {-std::numeric_limits<float>::infinity(), 20, 6, "-Infinity"},
  };
  for (const auto &c : cases) {
    GUI_StringClass s;
    s.SetWidth(c.width).SetPrecision(c.precision).AddFloat(c.value);
    EXPECT_EQ(Text(s), c.expected) << "value " << c.value;
  }
}

TEST(GuiString, NumbersIgnoreTheProcessLocale) {
  const char *names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"};
  const char *set = nullptr;
  // setlocale returns null and changes nothing for a locale that is not installed, so the first
  // name that works stays in force.
  for (const char *name : names)
    if ((set = std::setlocale(LC_ALL, name)) != nullptr) break;
  if (!set) GTEST_SKIP() << "no locale with a decimal comma installed";
  GUI_StringClass s;
  s.AddDouble(-1234.5).AddChar(' ').AddFloat(0.25f);
  // Restored before the check, so that a failure message and later tests in this process do not
  // run under the comma locale.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(Text(s), "-1234.500000 0.250000");
}

TEST(GuiString, KeptTextOutlivesTheBuilder) {
  char *taken = nullptr;
  {
    GUI_StringClass s;
    s.AddString("handed over ").AddInt(7);
    // Passes ownership of the buffer to the caller: the destructor at the end of this scope then
    // leaves it alone, and the test must free it through the kernel allocator.
    s.keepFlag = 1;
    taken = s.GetData();
  }
  ASSERT_NE(taken, nullptr);
  EXPECT_STREQ(taken, "handed over 7");
  MEM_FreeMem(&taken);
}

TEST(GuiString, ClearKeepsTheSettings) {
  GUI_StringClass s;
  s.SetRadix(16).SetWidth(4).SetFill(1).AddUnsigned(1);
  // Clear gives up the buffer, so GetData() returns null instead of an empty text, while radix 16,
  // width 4 and fill 1 still turn 255 into "00FF".
  s.Clear();
  EXPECT_EQ(s.GetData(), nullptr);
  EXPECT_EQ(s.length, 0u);
  EXPECT_EQ(s.capacity, 0u);
  s.AddUnsigned(255);
  EXPECT_EQ(Text(s), "00FF");
}

TEST(GuiString, PlainFunctionForms) {
  // Raw aligned storage runs no constructor or destructor, so Create must come before any other
  // call and Destroy must end the builder's life.
  alignas(GUI_StringClass) unsigned char storage[sizeof(GUI_StringClass)];
  GUI_StringClass *s = reinterpret_cast<GUI_StringClass *>(storage);
  GUI_StringClass_Create(s);
  EXPECT_EQ(GUI_StringClass_GetData(s), nullptr);
  // Nested calls run from the inside out: "n=" is appended, then the width set to 3, then " -5"
  // added. The next line resets the width first, so "1.50" follows without padding.
  GUI_StringClass_AddInt(GUI_StringClass_SetWidth(GUI_StringClass_AddString(s, "n="), 3), -5);
  GUI_StringClass_AddDouble(GUI_StringClass_SetPrecision(GUI_StringClass_SetWidth(s, 0), 2), 1.5);
  EXPECT_STREQ(GUI_StringClass_GetData(s), "n= -51.50");
  EXPECT_EQ(GUI_StringClass_GetWidth(s), 0u);
  GUI_StringClass_Destroy(s);
}

// A resize that the allocator refuses, and a growth that would pass 4 GiB, are handled alike:
// the report is made and the text composed so far is dropped; nothing is written behind the
// block. Where the report does not end the process, the builder is found empty.
TEST(GuiStringDeathTest, FailedGrowthDropsTheText) {
  const struct {
    // A fakeCapacity of 0 leaves the builder's real fields as they are. Each count is at odds with
    // the two-byte source or the faked length, so the append has to give up before it copies
    // anything.
    uint32_t fakeLength, fakeCapacity, count;
  } cases[] = {
      {0, 0, 0xFFFFFFFFu - 32768u - 8u},  // the allocator cannot serve the block
      {0xFFFFFFFEu, 0xFFFFFFFFu, 1},      // the new capacity would wrap
  };
  for (const auto &c : cases) {
    // The block runs in a child process, so the faked fields and the exit do not touch this one.
    // Either outcome passes: the report ends the process with code 3, or it returns and the block
    // prints "emptied" and exits with 3 itself. "kept" does not match the pattern and fails the
    // test.
    EXPECT_EXIT(
        {
          GUI_StringClass s;
          s.AddString("some text");
          const uint32_t realCapacity = s.capacity;
          if (c.fakeCapacity) {
            // 0xFFFFFFFE + 1 reaches the capacity 0xFFFFFFFF and forces a growth, whose new
            // capacity, 0xFFFFFFFF + 1 + 32768, would be just 32768 in 32 bits.
            s.length = c.fakeLength;  // pretend the text is nearly 4 GiB long
            s.capacity = c.fakeCapacity;
          }
          const char source[2] = "x";
          s.AddBytes(source, c.count);
          const bool emptied = s.GetData() == nullptr && s.length == 0 && s.capacity == 0;
          if (!emptied) {
            s.length = 0;
            s.capacity = realCapacity;
          }
          std::fprintf(stderr, emptied ? "emptied\n" : "kept\n");
          std::_Exit(3);
        },
        ::testing::ExitedWithCode(3), "Insufficient memory|emptied")
        << "count " << c.count;
  }
}

}  // namespace
