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

// Define[name, type, default]: a typed variable of the evaluating context, stored in native form
// and read and written through Get<name> and Set<name>.
TEST_F(IspModuleTest, DefineMakesATypedVariableOfTheContext) {
  const OBJSYS_ObjectIdClass compiler = Id("~/Isp/Compiler");
  ASSERT_EQ(Eval("SizeOf = Function[{t}, 24]", compiler), "Function[List[t],24]");
  capture.clear();
  struct Case {
    const char *text;
    const char *result;   // null: a failed call, whose form is the language core's
    const char *message;  // a part of the captured text; "": nothing captured
  };
  const Case cases[] = {
      {"Define[speed, _Real, 1.5]", "1.500000", ""},
      {"Getspeed[]", "1.500000", ""},
      {"Setspeed[2.]", "2.000000", ""},
      {"Getspeed[]", "2.000000", ""},
      {"Setspeed[]", nullptr, "SetDefineData, Wrong number of arguments. (1 expected)\n"},
      {"Setspeed[2]", nullptr, "SetDefineData, Parameters do not match the defined type."},
      {"Getspeed[]", "2.000000", ""},
      {"Define[other, _Real]", "Define[other,Blank[Real]]", "Define, Wrong number of arguments. (3 expected)\n"},
      {"Getother[]", "Getother[]", ""},
      {"Define[\"s\", _Real, 1.]", "Define[\"s\",Blank[Real],1.000000]",
       "Define, Symbol expected as first argument.\n"},
      {"Define[v, {_Real, _Real, _Real}, {1., 2., 3.}]", "List[1.000000,2.000000,3.000000]", ""},
      {"Setv[{7., 8.}]", "List[7.000000,8.000000]", ""},
      {"Getv[]", "List[7.000000,8.000000,3.000000]", ""},
      {"Define[flag, True|False, True]", "True", ""},
      {"Setflag[False]", "False", ""},
      {"Getflag[]", "False", ""},
  };
  for (const Case &c : cases) {
    const std::string result = Global(c.text);
    if (c.result) {
      EXPECT_EQ(result, c.result) << c.text;
    }
    if (*c.message) {
      EXPECT_NE(capture.text().find(c.message), std::string::npos) << c.text << ": " << capture.text();
    } else {
      EXPECT_EQ(capture.text(), "") << c.text;
    }
    capture.clear();
  }
  // A type whose SizeOf gives fewer bytes than its values is refused and defines nothing.
  ASSERT_EQ(Eval("SizeOf = Function[{t}, 4]", compiler), "Function[List[t],4]");
  capture.clear();
  EXPECT_EQ(Global("Define[small, _Real, 1.]"), "Define[small,Blank[Real],1.000000]");
  EXPECT_NE(capture.text().find("Define, SizeOf gives fewer bytes than a value of the type occupies.\n"),
            std::string::npos)
      << capture.text();
  EXPECT_EQ(Global("Getsmall[]"), "Getsmall[]");
}

}  // namespace
}  // namespace isp_module
