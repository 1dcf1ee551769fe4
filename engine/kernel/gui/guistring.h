// The text builder: a growable text to which characters, strings and formatted numbers are appended.
#pragma once
#include <cstdint>

// A value object that lives on the stack of the code that composes. Every append and setter
// returns the builder, so a message is one chain of appends; the number settings stay in force
// until they are set again. Code that hands the text to its caller sets keepFlag and takes data.
struct GUI_StringClass {
  char *data;          // the text, or null while nothing is allocated
  uint32_t length;     // characters in data, without the terminating zero
  uint32_t capacity;   // bytes allocated for data
  uint32_t radix;      // number base for integers and floating-point numbers, 2 to 16
  uint32_t zeroFill;   // fill numbers with "0" (sign in front) instead of blanks (sign behind)
  uint32_t width;      // minimum characters of a formatted number, 0 for none
  uint32_t precision;  // digits after the point of a floating-point number
  uint32_t keepFlag;   // when set, destroying the builder leaves data to whoever took it

  GUI_StringClass();
  ~GUI_StringClass();
  GUI_StringClass(const GUI_StringClass &) = delete;
  GUI_StringClass &operator=(const GUI_StringClass &) = delete;

  void Clear();
  char *GetData() const { return data; }
  uint32_t GetRadix() const { return radix; }
  uint32_t GetFill() const { return zeroFill; }
  uint32_t GetWidth() const { return width; }
  uint32_t GetPrecision() const { return precision; }

  GUI_StringClass &SetRadix(uint32_t value);
  GUI_StringClass &SetFill(uint32_t flag);
  GUI_StringClass &SetWidth(uint32_t value);
  GUI_StringClass &SetPrecision(uint32_t value);

  GUI_StringClass &AddChar(char character);
  GUI_StringClass &AddString(const char *text);
  GUI_StringClass &AddBytes(const void *bytes, uint32_t count);
  GUI_StringClass &AddInt(int32_t value);
  GUI_StringClass &AddUnsigned(uint32_t value);
  GUI_StringClass &AddShort(uint16_t value);
  GUI_StringClass &AddDouble(double value);
  GUI_StringClass &AddFloat(float value);
};

// The same operations as plain functions, for code that works on a builder through its address.
void GUI_StringClass_Create(GUI_StringClass *builder);
void GUI_StringClass_Destroy(GUI_StringClass *builder);
void GUI_StringClass_Clear(GUI_StringClass *builder);
char *GUI_StringClass_GetData(const GUI_StringClass *builder);
uint32_t GUI_StringClass_GetRadix(const GUI_StringClass *builder);
uint32_t GUI_StringClass_GetFill(const GUI_StringClass *builder);
uint32_t GUI_StringClass_GetWidth(const GUI_StringClass *builder);
GUI_StringClass *GUI_StringClass_SetRadix(GUI_StringClass *builder, uint32_t radix);
GUI_StringClass *GUI_StringClass_SetFill(GUI_StringClass *builder, uint32_t zeroFill);
GUI_StringClass *GUI_StringClass_SetWidth(GUI_StringClass *builder, uint32_t width);
GUI_StringClass *GUI_StringClass_SetPrecision(GUI_StringClass *builder, uint32_t precision);
GUI_StringClass *GUI_StringClass_AddChar(GUI_StringClass *builder, char character);
GUI_StringClass *GUI_StringClass_AddString(GUI_StringClass *builder, const char *text);
GUI_StringClass *GUI_StringClass_AddBytes(GUI_StringClass *builder, const void *bytes, uint32_t count);
GUI_StringClass *GUI_StringClass_AddInt(GUI_StringClass *builder, int32_t value);
GUI_StringClass *GUI_StringClass_AddUnsigned(GUI_StringClass *builder, uint32_t value);
GUI_StringClass *GUI_StringClass_AddShort(GUI_StringClass *builder, uint16_t value);
GUI_StringClass *GUI_StringClass_AddDouble(GUI_StringClass *builder, double value);
GUI_StringClass *GUI_StringClass_AddFloat(GUI_StringClass *builder, float value);
