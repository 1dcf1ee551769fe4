// Tests of native values and of what compiled code calls: the layout of arguments by kind and by type, results read back by type, the sizes of pieces by a module's order of exports, and the runtime library.
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "eval_test.h"
#include "kernel/extern/extern.h"
#include "modules/isp/compile/ncompile/extsym.h"
#include "modules/isp/compile/ncompile/generate.h"
#include "modules/isp/compile/ncompile/marshal.h"
#include "modules/isp/compile/runtime/runtime.h"

namespace isp_eval {
namespace {

std::string Hex(const uint8_t *bytes, size_t count) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < count; i++) {
    if (i) text += ' ';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

// The little-endian bytes of a value, as a native value area holds them.
template <class T>
std::string Bytes(T value) {
  uint8_t bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  return Hex(bytes, sizeof value);
}

class IspNative : public IspEvalTest {
 protected:
  // A value area of 64 bytes, filled with 0xEE so that what is not written shows.
  struct Area {
    uint8_t bytes[64];
    uint8_t *pointer = bytes + sizeof bytes;
    Area() { std::memset(bytes, 0xEE, sizeof bytes); }
    uint8_t *top() { return bytes + sizeof bytes; }
    // What was written, from the pointer up, in address order.
    std::string Written() { return Hex(pointer, (size_t)(top() - pointer)); }
  };
  // head[...] of the parsed text's own arguments, as the writers see a call.
  static ISP_Expression *Values(const std::string &list) { return Parse(list.c_str()); }
};

// f[1, 2.5, s, True, {3, 4}] from the top down: 4 bytes 1, 8 bytes 2.5, the address of s's own
// text (8 bytes here), 4 bytes 1, 4 bytes 3, 4 bytes 4.
TEST_F(IspNative, ArgumentsAreWrittenByTheirKind) {
  ISP_Expression *call = Values("f[1, 2.5, \"s\", True, {3, 4}]");
  Area area;
  ASSERT_EQ(ISP_PushArguments(call, &area.pointer, area.bytes), (uint32_t)ISP_PushDone);
  const uint64_t text = (uint64_t)(uintptr_t)call->Args->Next->Next->Data;
  EXPECT_EQ(area.Written(), Bytes<int32_t>(4) + " " + Bytes<int32_t>(3) + " " + Bytes<int32_t>(1) + " " +
                                Bytes(text) + " " + Bytes(2.5) + " " + Bytes<int32_t>(1));
  ISP_FreeExpressionDefine(call);
  // Kinds it does not take, and values that do not fit.
  for (const char *text : {"f[1/2]", "f[g[x]]", "f[x]", "f[Object[1, 2.]]", "f[{1, x}]"}) {
    ISP_Expression *refused = Values(text);
    ISP_Evaluate(refused, &global);
    Area other;
    EXPECT_EQ(ISP_PushArguments(refused, &other.pointer, other.bytes), (uint32_t)ISP_PushRefused) << text;
    ISP_FreeExpressionDefine(refused);
  }
  ISP_Expression *full = Values("f[1.5, 2.5]");
  Area small;
  EXPECT_EQ(ISP_PushArguments(full, &small.pointer, small.top() - 12), (uint32_t)ISP_PushNoRoom);
  ISP_FreeExpressionDefine(full);
  EXPECT_EQ(Take(), "");
}

TEST_F(IspNative, ArgumentsAreWrittenByTheirTypes) {
  const std::string handle = std::to_string(object.handle);
  const std::string objectValue = "Object[65535, 0., " + handle + "]";
  struct Case {
    std::string values, types;
    uint32_t result;
    std::string written, printed;
  };
  const std::vector<Case> cases = {
      {"{False}", "{True|False}", ISP_PushDone, Bytes<int32_t>(0), ""},
      {"{True, 7}", "{True|False, _Integer}", ISP_PushDone, Bytes<int32_t>(7) + " " + Bytes<int32_t>(1), ""},
      {"{1}", "{_Real}", ISP_PushRefused, "", ""},
      {"{1.5}", "{_Real}", ISP_PushDone, Bytes(1.5), ""},
      {"{\"s\"}", "{_Integer}", ISP_PushRefused, "", ""},
      {"{x}", "{True|False}", ISP_PushRefused, "", ""},
      // The types run out first; the values run out first.
      {"{1, 2}", "{_Integer}", ISP_PushRefused, Bytes<int32_t>(1), ""},
      {"{1}", "{_Integer, _Real}", ISP_PushDone, Bytes<int32_t>(1), ""},
      {"{{1., 2.}}", "{{_Real, _Real, _Real}}", ISP_PushDone, Bytes(2.) + " " + Bytes(1.), ""},
      {"{{1.}}", "{_Real}", ISP_PushRefused, "", ""},
      {"{" + objectValue + "}", "{_Object}", ISP_PushDone, Bytes<uint32_t>(object.handle), ""},
      {"{" + objectValue + "}", "{_Integer}", ISP_PushRefused, "", ""},
      {"{Object[65535, 0., -1]}", "{_Object}", ISP_PushDone, Bytes<uint32_t>(root->handle), ""},
      {"{Object[65535, 0]}", "{_Object}", ISP_PushRefused, "", "Error, User, NCompiledFunction, Invalid object identifier.\n"},
      {"{Object[1, 2., 3, 4]}", "{_Object}", ISP_PushRefused, "",
       "Error, User, NCompiledFunction, Invalid object identifier.\n"},
      {"{" + objectValue + "}", "{PatternTest[Blank[], Function[IsObjectOf[#1, \"BaseClass\"]]]}", ISP_PushDone,
       Bytes<uint32_t>(object.handle), ""},
      // The Root is no IspClass object.
      {"{Object[65535, 0., -1]}", "{PatternTest[Blank[], Function[IsObjectOf[#1, \"IspClass\"]]]}", ISP_PushRefused,
       "", ""},
      {"{" + objectValue + "}", "{PatternTest[Blank[], Function[IsObjectOf[#1, 5]]]}", ISP_PushRefused, "",
       "Error, User, NCompiledFunction, String expected.\n"},
      {"{" + objectValue + "}", "{f}", ISP_PushDone, Bytes<uint32_t>(object.handle), ""},
  };
  for (const Case &c : cases) {
    ISP_Expression *values = Values(c.values), *types = Values(c.types);
    ISP_Evaluate(values, &global);
    Take();
    Area area;
    EXPECT_EQ(ISP_PushTypeArguments(values, types, &area.pointer, area.bytes), c.result) << c.values << c.types;
    EXPECT_EQ(area.Written(), c.written) << c.values << c.types;
    EXPECT_EQ(Take(), c.printed) << c.values << c.types;
    ISP_FreeExpressionDefine(values);
    ISP_FreeExpressionDefine(types);
  }
}

TEST_F(IspNative, ResultsAreReadByTheirType) {
  struct Case {
    const char *type;
    std::string bytes;  // in address order, ending at the top
    const char *result;
  };
  const std::string word7 = std::string("\x07\x00\x00\x00", 4);
  double half = 0.5;
  const std::string real(reinterpret_cast<const char *>(&half), 8);
  const std::string word256 = std::string("\x00\x01\x00\x00", 4);
  const Case cases[] = {
      {"_Integer", word7, "7"},
      {"_Real", real, "0.500000"},
      {"True|False", word256, "False"},
      {"True|False", std::string("\x01\x00\x00\x00", 4), "True"},
      {"Null", "", "Null"},
      // The first element lies highest.
      {"{_Real, _Integer}", word7 + real, "List[0.500000,7]"},
      {"{}", "", "List[]"},
      {"_Rational", word7, "<none>"},
      {"Blank[]", word7, "<none>"},
      {"x", "", "<none>"},
      {"f[_Integer]", word7, "<none>"},
      // A value below the area's bottom is not read.
      {"{_Integer, _Integer}", word7, "<none>"},
      {"_String", std::string(8, '\0'), "<none>"},
  };
  for (const Case &c : cases) {
    ISP_Expression *type = Parse(c.type);
    std::vector<uint8_t> area(c.bytes.begin(), c.bytes.end());
    uint8_t *pointer = area.data() + area.size();
    ISP_Expression *result = nullptr;
    const uint32_t read = ISP_PopTypeResult(&result, type, &pointer, area.data());
    EXPECT_EQ(read ? TextOf(result) : "<none>", c.result) << c.type;
    ISP_FreeExpressionDefine(type);
  }
  // A String takes the heap text over.
  char *text = STR_StringDup("made");
  uint64_t address = (uint64_t)(uintptr_t)text;
  uint8_t area[8];
  std::memcpy(area, &address, 8);
  uint8_t *pointer = area + 8;
  ISP_Expression *type = Parse("_String"), *result = nullptr;
  ASSERT_EQ(ISP_PopTypeResult(&result, type, &pointer, area), 1u);
  EXPECT_EQ(result->Data, text);
  EXPECT_EQ(TextOf(result), "\"made\"");
  ISP_FreeExpressionDefine(type);
  EXPECT_EQ(Take(), "");
}

TEST_F(IspNative, TypesHaveTheirSizes) {
  struct Case {
    const char *type;
    int32_t size;  // -1: no type
  };
  const Case cases[] = {
      {"_Real", 8},  {"_Integer", 4}, {"_String", 8}, {"True|False", 4},         {"_Object", 4},
      {"Null", 0},   {"{}", 0},       {"{_Integer, {_Real, _String}}", 20},   {"_Rational", -1},
      {"x", -1},     {"{_Integer, x}", -1},
      {"PatternTest[Blank[], Function[IsObjectOf[#1, \"BaseClass\"]]]", 4},
  };
  for (const Case &c : cases) {
    ISP_Expression *type = Parse(c.type);
    uint32_t size = 0;
    const uint32_t known = ISP_TypeSize(type, &size);
    EXPECT_EQ(known ? (int32_t)size : -1, c.size) << c.type;
    ISP_FreeExpressionDefine(type);
  }
}

// A piece reaches up to the first piece above it in the module's order of exports; a name the
// module does not export ends the search.
std::map<std::string, uintptr_t> fakeExports;
const char *fakeOrder[8];
void *FakeGetSymbol(void *, const char *name) {
  if (std::strcmp(name, ISP_EXPORT_ORDER_NAME) == 0) return (void *)fakeOrder;
  const auto found = fakeExports.find(name);
  return found == fakeExports.end() ? nullptr : (void *)found->second;
}

TEST(IspExternalSymbolSize, FollowsTheOrderOfExports) {
  const uintptr_t A = 0x10000000;
  struct Case {
    std::vector<std::pair<const char *, uintptr_t>> order;  // name and address; address 0: not exported
    const char *symbol;
    uint32_t size;
  };
  const std::vector<Case> cases = {
      {{{"f", A}, {"g", A + 40}}, "f", 40},
      {{{"f", A}, {"g", A + 40}}, "g", 0},
      // The first above it in the order, not the nearest.
      {{{"c", A + 100}, {"a", A}, {"b", A + 40}}, "a", 100},
      {{{"c", A + 100}, {"a", A}, {"b", A + 40}}, "b", 60},
      {{{"a", A}, {"gap", 0}, {"b", A + 40}}, "a", 0},
      {{{"a", A}}, "a", 0},
  };
  const EXT_ModuleDriverRecord driver = {"fake", "dll", nullptr, FakeGetSymbol, nullptr};
  for (const Case &c : cases) {
    fakeExports.clear();
    size_t n = 0;
    for (const auto &[name, address] : c.order) {
      fakeOrder[n++] = name;
      if (address) fakeExports[name] = address;
    }
    fakeOrder[n] = nullptr;
    EXPECT_EQ(ISP_GetExternalSymbolSize(&driver, nullptr, (const void *)fakeExports.at(c.symbol)), c.size)
        << c.symbol;
  }
  // A module without an order has no sizes.
  const EXT_ModuleDriverRecord none = {"none", "dll", nullptr, [](void *, const char *) -> void * { return nullptr; },
                                       nullptr};
  EXPECT_EQ(ISP_GetExternalSymbolSize(&none, nullptr, (const void *)A), 0u);
}

class IspRuntime : public IspEvalTest {};

std::string Taken(char *text) {
  const std::string out = text ? text : "<null>";
  ISP_FreeMem(text);
  return out;
}

TEST_F(IspRuntime, NumbersAsTexts) {
  uint64_t bits = 0xFFF8000000000000ull;
  double indeterminate;
  std::memcpy(&indeterminate, &bits, sizeof bits);
  const std::pair<std::string, const char *> cases[] = {
      {Taken(ISP_IntegerToString(0)), "0"},
      {Taken(ISP_IntegerToString(-42)), "-42"},
      {Taken(ISP_IntegerToString(INT32_MIN)), "-2147483648"},
      {Taken(ISP_IntegerToStringPadded(5, -42)), "  -42"},
      {Taken(ISP_IntegerToStringPadded(5, 42)), "   42"},
      {Taken(ISP_IntegerToStringPadded(2, -42)), "-42"},
      {Taken(ISP_RealToString(2.5)), "2.500000"},
      {Taken(ISP_RealToString(indeterminate)), "Indeterminate"},
      {Taken(ISP_RealToString(HUGE_VAL)), "Infinity"},
      {Taken(ISP_RealToString(-HUGE_VAL)), "-Infinity"},
      {Taken(ISP_RealToStringPadded(10, 2.5)), "  2.500000"},
  };
  for (const auto &[got, expected] : cases) EXPECT_EQ(got, expected);
}

TEST_F(IspRuntime, Texts) {
  char *holder = nullptr;
  ASSERT_EQ(ISP_StringAdd(&holder, "ab"), 1u);
  ASSERT_EQ(ISP_StringAdd(&holder, "cd"), 1u);
  EXPECT_EQ(Taken(holder), "abcd");
  EXPECT_EQ(Taken(ISP_StringDup("text")), "text");
  EXPECT_EQ(ISP_StringLen("text"), 4u);
  EXPECT_EQ(ISP_StringCompare("abc", "ABC"), 0u);
  EXPECT_EQ(ISP_StringCompare("abc", "abc"), 1u);
  EXPECT_EQ(ISP_StringMatch("abc", "a*"), 1u);
  EXPECT_EQ(ISP_StringMatch("abc", "A*"), 0u);
  ISP_Print("printed");
  EXPECT_EQ(Take(), "printed\n");
}

TEST_F(IspRuntime, ByteCounts) {
  ISP_Expression *text = Str("abc");
  EXPECT_EQ(ISP_ByteCount(text), 36u);
  ISP_Expression *list = Call(ISP_IdList, {Int(1), Int(2)});
  EXPECT_EQ(ISP_ByteCount(list), 96u);
  // The siblings after a node count with it.
  EXPECT_EQ(ISP_ByteCount(list->Args), 64u);
  EXPECT_EQ(ISP_ByteCount(Record(ISP_IdTrue)), 0u);
  EXPECT_EQ(ISP_ByteCount(nullptr), 0u);
  EXPECT_EQ(ISP_CompByteCount(), 0u);
  ISP_FreeExpressionDefine(text);
  ISP_FreeExpressionDefine(list);
  // The definitions of a context: none, then one Integer.
  EXPECT_EQ(ISP_GetIspBytes(object.handle), 0u);
  Eval("x = 5", object);
  EXPECT_EQ(ISP_GetIspBytes(object.handle), 32u);
  EXPECT_EQ(ISP_GetIspBytes(0x12345), 0u);
  EXPECT_EQ(Take(), "");
}

TEST_F(IspRuntime, Objects) {
  const uint32_t rootHandle = root->handle;
  EXPECT_EQ(ISP_CompRetrieveObject(""), rootHandle);
  EXPECT_EQ(ISP_CompRetrieveObject("O"), object.handle);
  EXPECT_EQ(ISP_CompRetrieveObject("Nothing"), 0u);
  EXPECT_EQ(ISP_CompGlobal(), global.handle);
  EXPECT_EQ(Taken(ISP_ClassOf(object.handle)), "IspClass");
  EXPECT_EQ(Taken(ISP_ClassOf(0x12345)), "Unknown");
  EXPECT_EQ(Taken(ISP_GetObjectName(object.handle)), "O");
  EXPECT_EQ(Taken(ISP_GetObjectName(0x12345)), "Unknown");
  EXPECT_EQ(ISP_IsObjectOf("BaseClass", object.handle), 1u);
  EXPECT_EQ(ISP_CompDerivedFromQ("BaseClass", "IspClass"), 1u);
  EXPECT_EQ(ISP_CompDerivedFromQ("IspClass", "BaseClass"), 0u);
  EXPECT_EQ(ISP_GetRawBytes(0x12345), 0u);
  Take();
}

}  // namespace
}  // namespace isp_eval
