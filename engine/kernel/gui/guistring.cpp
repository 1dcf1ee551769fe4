// The text builder: growth of the text, and the formatting of integers and floating-point numbers.
#include "kernel/gui/guistring.h"
#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include <cmath>
#include <cstring>
#include <new>

namespace {

const char GUI_Digits[] = "0123456789ABCDEF";
const uint32_t GUI_GrowthStep = 32768;

// Exact bit patterns of the floating-point values that print as words.
const uint64_t GUI_DoubleIndeterminate = 0xFFF8000000000000ull;
const uint64_t GUI_DoublePlusInfinity = 0x7FF0000000000000ull;
const uint64_t GUI_DoubleMinusInfinity = 0xFFF0000000000000ull;
const uint32_t GUI_FloatIndeterminate = 0xFFC00000u;
const uint32_t GUI_FloatPlusInfinity = 0x7F800000u;
const uint32_t GUI_FloatMinusInfinity = 0xFF800000u;

// Enough integer digits for the largest double in radix 2.
const uint32_t GUI_MaxRealDigits = 1100;

// Collects formatted characters on the stack and appends them to the builder in a few copies.
struct GUI_Emitter {
  GUI_StringClass &builder;
  char buffer[256];
  uint32_t used = 0;
  explicit GUI_Emitter(GUI_StringClass &b) : builder(b) {}
  ~GUI_Emitter() { Flush(); }
  void Put(char c) {
    if (used == sizeof buffer) Flush();
    buffer[used++] = c;
  }
  void Flush() {
    if (used) builder.AddBytes(buffer, used);
    used = 0;
  }
};

// v minus the remainder of v divided by 1.0: v cut toward zero.
inline double GUI_Truncate(double v) { return v - std::fmod(v, 1.0); }

// A radix outside 2 to 16 formats as radix 10.
inline uint32_t GUI_EffectiveRadix(uint32_t radix) { return (radix >= 2 && radix <= 16) ? radix : 10; }

// The digit character of a value between 0 and the radix, cut toward zero.
inline char GUI_RealDigit(double f, uint32_t radix) {
  int32_t d = (int32_t)f;
  if (d < 0) d = 0;
  if (d >= (int32_t)radix) d = (int32_t)radix - 1;
  return GUI_Digits[d];
}

// Integer digits, the fill and the sign; the sign counts toward the width.
void GUI_AppendInteger(GUI_StringClass &s, uint32_t value, uint32_t maxDigits, bool negative) {
  const uint32_t radix = GUI_EffectiveRadix(s.radix);
  char digits[32];
  uint32_t n = 0;
  do {
    digits[n++] = GUI_Digits[value % radix];
    value /= radix;
  } while (value != 0 && n < maxDigits);
  GUI_Emitter out(s);
  uint64_t count = n + (negative ? 1 : 0);
  if (negative && s.zeroFill) out.Put('-');
  for (const char fill = s.zeroFill ? '0' : ' '; count < s.width; ++count) out.Put(fill);
  if (negative && !s.zeroFill) out.Put('-');
  while (n) out.Put(digits[--n]);
}

// Fixed-point form without rounding: digits after the point are cut, not carried. The width
// caps the digits after the point but never drops a digit before it.
void GUI_AppendReal(GUI_StringClass &s, double value, uint32_t capLimit) {
  const uint32_t radix = GUI_EffectiveRadix(s.radix);
  const double r = (double)radix;
  const uint64_t cap = (s.width > 0 && s.width < capLimit) ? s.width : capLimit;
  uint64_t count = 1;  // the point, counted in advance
  bool negative = false;
  double magnitude = value;
  GUI_Emitter out(s);
  if (value < 0.0) {
    negative = true;
    magnitude = 0.0 - value;
    count = 2;
    if (s.zeroFill) out.Put('-');
  }
  char digits[GUI_MaxRealDigits];
  uint32_t n = 0;
  double v = magnitude;
  do {
    digits[n++] = GUI_RealDigit(std::fmod(v, r), radix);
    v = v / r;
    ++count;
  } while (GUI_Truncate(v) != 0.0 && n < GUI_MaxRealDigits);
  for (const char fill = s.zeroFill ? '0' : ' '; (int64_t)count < (int64_t)s.width - (int64_t)s.precision; ++count)
    out.Put(fill);
  if (negative && !s.zeroFill) out.Put('-');
  while (n) out.Put(digits[--n]);
  out.Put('.');
  double f = (magnitude - GUI_Truncate(magnitude)) * r;
  out.Put(GUI_RealDigit(f, radix));
  ++count;
  if (s.precision > 1) {
    for (uint32_t k = 1; count < cap;) {
      f = (f - GUI_Truncate(f)) * r;
      out.Put(GUI_RealDigit(f, radix));
      ++count;
      if (++k >= s.precision) break;
    }
  }
  for (; count < s.width; ++count) out.Put('0');
}

}  // namespace

GUI_StringClass::GUI_StringClass()
    : data(nullptr), length(0), capacity(0), radix(10), zeroFill(0), width(0), precision(6), keepFlag(0) {}

GUI_StringClass::~GUI_StringClass() {
  if (!keepFlag) Clear();
}

void GUI_StringClass::Clear() {
  if (!data) return;
  MEM_FreeMem(&data);
  data = nullptr;
  length = 0;
  capacity = 0;
}

GUI_StringClass &GUI_StringClass::SetRadix(uint32_t value) {
  radix = value;
  return *this;
}

GUI_StringClass &GUI_StringClass::SetFill(uint32_t flag) {
  zeroFill = flag;
  return *this;
}

GUI_StringClass &GUI_StringClass::SetWidth(uint32_t value) {
  width = value;
  return *this;
}

GUI_StringClass &GUI_StringClass::SetPrecision(uint32_t value) {
  precision = value;
  return *this;
}

// Each append resizes at most once and leaves at least 32768 bytes of room behind the text.
// When the resize fails the text so far is lost and composing goes on with the next append.
GUI_StringClass &GUI_StringClass::AddBytes(const void *bytes, uint32_t count) {
  const char *source = (const char *)bytes;
  if ((uint64_t)length + count >= capacity) {
    // Bytes taken from this builder's own text must survive the move of the block.
    const bool own = data && source >= data && source < data + capacity;
    const size_t offset = own ? (size_t)(source - data) : 0;
    const uint64_t newCapacity = (uint64_t)capacity + count + GUI_GrowthStep;
    char *grown = nullptr;
    if (newCapacity <= 0xFFFFFFFFull) {
      grown = (char *)MEM_ReGetMem(&data, (uint32_t)newCapacity);
    } else {
      ERR_PushMessage(ERR_FatalError, ERR_User, "Insufficient memory.\n");
    }
    if (!grown) {
      Clear();
      return *this;
    }
    data = grown;
    capacity = (uint32_t)newCapacity;
    if (own) source = data + offset;
  }
  if (count) std::memmove(data + length, source, count);
  length += count;
  data[length] = 0;
  return *this;
}

GUI_StringClass &GUI_StringClass::AddChar(char character) { return AddBytes(&character, 1); }

// A null text (what GetData gives for a text that was lost) counts as empty.
GUI_StringClass &GUI_StringClass::AddString(const char *text) {
  if (!text) return AddBytes("", 0);
  return AddBytes(text, (uint32_t)std::strlen(text));
}

GUI_StringClass &GUI_StringClass::AddInt(int32_t value) {
  if (value < 0 && GUI_EffectiveRadix(radix) == 10) {
    GUI_AppendInteger(*this, 0u - (uint32_t)value, 32, true);
  } else {
    GUI_AppendInteger(*this, (uint32_t)value, 32, false);
  }
  return *this;
}

GUI_StringClass &GUI_StringClass::AddUnsigned(uint32_t value) {
  GUI_AppendInteger(*this, value, 32, false);
  return *this;
}

GUI_StringClass &GUI_StringClass::AddShort(uint16_t value) {
  GUI_AppendInteger(*this, value, 16, false);
  return *this;
}

GUI_StringClass &GUI_StringClass::AddDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  if (bits == GUI_DoubleIndeterminate || std::isnan(value)) return AddString("Indeterminate");
  if (bits == GUI_DoublePlusInfinity) return AddString("Infinity");
  if (bits == GUI_DoubleMinusInfinity) return AddString("-Infinity");
  GUI_AppendReal(*this, value, 64);
  return *this;
}

GUI_StringClass &GUI_StringClass::AddFloat(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  if (bits == GUI_FloatIndeterminate || std::isnan(value)) return AddString("Indeterminate");
  if (bits == GUI_FloatPlusInfinity) return AddString("Infinity");
  if (bits == GUI_FloatMinusInfinity) return AddString("-Infinity");
  GUI_AppendReal(*this, (double)value, 32);
  return *this;
}

// ---- The operations as plain functions ----

void GUI_StringClass_Create(GUI_StringClass *builder) { new (builder) GUI_StringClass(); }
void GUI_StringClass_Destroy(GUI_StringClass *builder) { builder->~GUI_StringClass(); }
void GUI_StringClass_Clear(GUI_StringClass *builder) { builder->Clear(); }
char *GUI_StringClass_GetData(const GUI_StringClass *builder) { return builder->data; }
uint32_t GUI_StringClass_GetRadix(const GUI_StringClass *builder) { return builder->radix; }
uint32_t GUI_StringClass_GetFill(const GUI_StringClass *builder) { return builder->zeroFill; }
uint32_t GUI_StringClass_GetWidth(const GUI_StringClass *builder) { return builder->width; }
GUI_StringClass *GUI_StringClass_SetRadix(GUI_StringClass *b, uint32_t radix) { return &b->SetRadix(radix); }
GUI_StringClass *GUI_StringClass_SetFill(GUI_StringClass *b, uint32_t zeroFill) { return &b->SetFill(zeroFill); }
GUI_StringClass *GUI_StringClass_SetWidth(GUI_StringClass *b, uint32_t width) { return &b->SetWidth(width); }
GUI_StringClass *GUI_StringClass_SetPrecision(GUI_StringClass *b, uint32_t precision) {
  return &b->SetPrecision(precision);
}
GUI_StringClass *GUI_StringClass_AddChar(GUI_StringClass *b, char character) { return &b->AddChar(character); }
GUI_StringClass *GUI_StringClass_AddString(GUI_StringClass *b, const char *text) { return &b->AddString(text); }
GUI_StringClass *GUI_StringClass_AddBytes(GUI_StringClass *b, const void *bytes, uint32_t count) {
  return &b->AddBytes(bytes, count);
}
GUI_StringClass *GUI_StringClass_AddInt(GUI_StringClass *b, int32_t value) { return &b->AddInt(value); }
GUI_StringClass *GUI_StringClass_AddUnsigned(GUI_StringClass *b, uint32_t value) { return &b->AddUnsigned(value); }
GUI_StringClass *GUI_StringClass_AddShort(GUI_StringClass *b, uint16_t value) { return &b->AddShort(value); }
GUI_StringClass *GUI_StringClass_AddDouble(GUI_StringClass *b, double value) { return &b->AddDouble(value); }
GUI_StringClass *GUI_StringClass_AddFloat(GUI_StringClass *b, float value) { return &b->AddFloat(value); }
