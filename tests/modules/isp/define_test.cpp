// Tests of the storage of script-defined members sized by SizeOf, the initialisation of external symbols, and InvalidObject.
#include <cstring>
#include <string>
#include <vector>

#include "eval_test.h"
#include "module_test.h"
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
  std::memset(ISP_DefineDataBytes(record), 0xAB, record->Size);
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
