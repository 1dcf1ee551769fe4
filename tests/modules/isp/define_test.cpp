// Tests of the storage of script-defined members sized by SizeOf, the initialisation of external symbols, and
// InvalidObject.
#include <cstring>
#include <string>
#include <vector>

#include "eval_test.h"
#include "module_test.h"
#include "kernel/extern/extern.h"
#include "modules/isp/evaluate/comp/define.h"

namespace isp_eval {
namespace {

std::string User(const std::string &text) { return "Error, User, " + text; }

class DefineTest : public IspEvalTest {};

TEST_F(DefineTest, DefineDataIsSizedBySizeOfInTheContext) {
  ASSERT_EQ(Run("SizeOf = Function[8]"), 1u);
  ISP_Expression *type = Parse("{_Real}");
  ISP_DefineDataRecord *record = ISP_InitDefineDataIn(type, &global);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->Size, 8u);
  EXPECT_EQ(Text(record->TypeList), "List[List[Blank[Real]]]");
  // The eight data bytes are the caller's to fill.
  std::memset(record->Data, 0xAB, record->Size);
  ISP_FreeDefineData(record);
  ISP_FreeExpressionDefine(type);
  EXPECT_EQ(Take(), "");
}

TEST_F(DefineTest, DefineDataRefusesSizesThatAreNoNonNegativeInteger) {
  // No SizeOf at all first, then one giving a Real, then one giving a negative Integer.
  for (const char *sizeOf : {"", "SizeOf = Function[2.5]", "SizeOf = Function[-8]"}) {
    if (*sizeOf) {
      ASSERT_EQ(Run(sizeOf), 1u);
    }
    ISP_Expression *type = Parse("_Real");
    EXPECT_EQ(ISP_InitDefineDataIn(type, &object), nullptr) << sizeOf;
    const std::string expected = std::string(sizeOf).find("-8") != std::string::npos
                                     ? "Define, SizeOf gave a negative size.\n"
                                     : "Define, Integer expected.\n";
    EXPECT_EQ(Take(), User(expected)) << sizeOf;
    ISP_FreeExpressionDefine(type);
  }
}

// What the test module's initialisation function received.
std::vector<uint8_t> Received;
uint32_t Calls = 0;
void TableInit(const uint8_t *arguments, uint32_t count) {
  Received.assign(arguments, arguments + count);
  Calls++;
}
void *TestSymbol(void *, const char *name) {
  return std::strcmp(name, "TableInit") == 0 ? reinterpret_cast<void *>(&TableInit) : nullptr;
}

TEST_F(DefineTest, ExternalSymbolInitialisationGetsTheArgumentsInReverseOrder) {
  EXT_ModuleDriverRecord driver{};
  driver.GetSymbol = TestSymbol;
  Calls = 0;
  // Without arguments nothing is looked up: a module without an initialisation function serves.
  EXPECT_EQ(ISP_InitExternalSymbol(&driver, nullptr, "Missing", 0x1000, nullptr), 1u);
  EXPECT_EQ(Calls, 0u);

  ISP_Expression *args = Parse("f[3, 2.5, g[x]]");
  ASSERT_EQ(ISP_InitExternalSymbol(&driver, nullptr, "Table", 0x12345678u, args->Args), 1u);
  ASSERT_EQ(Calls, 1u);
  ASSERT_EQ(Received.size(), 16u);
  double real;
  int32_t integer;
  uint32_t address;
  std::memcpy(&real, &Received[0], 8);
  std::memcpy(&integer, &Received[8], 4);
  std::memcpy(&address, &Received[12], 4);
  EXPECT_EQ(real, 2.5);
  EXPECT_EQ(integer, 3);
  EXPECT_EQ(address, 0x12345678u);
  ISP_FreeExpressionDefine(args);

  // A String is refused without a message, and nothing is called.
  args = Parse("f[1, \"s\"]");
  EXPECT_EQ(ISP_InitExternalSymbol(&driver, nullptr, "Table", 0, args->Args), 0u);
  EXPECT_EQ(Calls, 1u);
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(ISP_InitExternalSymbol(&driver, nullptr, "Missing", 0, args->Args), 0u);
  EXPECT_EQ(Take(), User("ExternalSymbol, Initialisation function \"MissingInit\" not found.\n"));
  ISP_FreeExpressionDefine(args);
}

TEST_F(DefineTest, ExternalSymbolArgumentsNeverRunPastTheArea) {
  EXT_ModuleDriverRecord driver{};
  driver.GetSymbol = TestSymbol;
  Calls = 0;
  // 7679 Reals and the address fit; one more does not.
  std::string text = "f[";
  for (int i = 0; i < 7680; i++) text += i ? ", 1.5" : "1.5";
  text += "]";
  ISP_Expression *args = Parse(text.c_str());
  ISP_Expression *last = args->Args;
  while (last->Next->Next) last = last->Next;
  ISP_Expression *extra = last->Next;
  last->Next = nullptr;
  EXPECT_EQ(ISP_InitExternalSymbol(&driver, nullptr, "Table", 0, args->Args), 1u);
  EXPECT_EQ(Received.size(), 7679u * 8 + 4);
  last->Next = extra;
  EXPECT_EQ(ISP_InitExternalSymbol(&driver, nullptr, "Table", 0, args->Args), 0u);
  EXPECT_EQ(Calls, 1u);
  EXPECT_EQ(Take(), User("ExternalSymbol, Arguments do not fit the initialisation function's area.\n"));
  ISP_FreeExpressionDefine(args);
}

TEST_F(DefineTest, InvalidObjectIsTheAllZeroObjectValue) {
  EXPECT_EQ(Eval("InvalidObject"), (Outcome{1, "InvalidObject"}));
  ISP_Expression *e = Parse("InvalidObject");
  ASSERT_EQ(ISP_EvaluateDef(e, &global, 0), 1u);
  EXPECT_TRUE(ISP_HasHeadId(e, ISP_IdObject));
  EXPECT_EQ(e->Flags, 0);
  ASSERT_NE(e->Args, nullptr);
  EXPECT_EQ(ISP_GetInteger(e->Args), 0);
  EXPECT_TRUE(ISP_HasHeadId(e->Args->Next, ISP_IdReal));
  EXPECT_EQ(ISP_GetReal(e->Args->Next), 0.0);
  EXPECT_EQ(ISP_GetInteger(e->Args->Next->Next), 0);
  ISP_FreeExpressionDefine(e);
}

}  // namespace
}  // namespace isp_eval

namespace isp_module {
namespace {

// With the language up, Define's storage is sized by the SizeOf of "~/Isp/Compiler".
TEST_F(IspModuleTest, DefineDataAsksSizeOfInTheCompilerContext) {
  const OBJSYS_ObjectIdClass compiler = Id("~/Isp/Compiler");
  ASSERT_EQ(Eval("SizeOf = Function[8]", compiler), "Function[8]");
  ISP_Expression *type = nullptr;
  ASSERT_EQ(ISP_ToExpression("{_Real}", &type, nullptr, nullptr), 1u);
  ISP_DefineDataRecord *record = ISP_InitDefineData(type);
  ASSERT_NE(record, nullptr) << capture.text();
  EXPECT_EQ(record->Size, 8u);
  ISP_FreeDefineData(record);
  // The global context does not see the compiler's definition.
  EXPECT_EQ(Global("SizeOf[1]"), "SizeOf[1]");
  ISP_FreeExpressionDefine(type);
}

}  // namespace
}  // namespace isp_module
