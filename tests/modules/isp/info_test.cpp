// Tests of Info and RuleInfo: the exact texts of definitions, objects and compiled functions, and the entries left out with their messages.
#include <string>

#include "library_test.h"
#include "modules/isp/compile/compile.h"
#include "modules/isp/evaluate/symbol/info.h"
#include "modules/objsys/handle/handle.h"
#include "modules/objsys/path/path.h"

namespace {

class IspInfo : public IspLibraryTest {
 protected:
  void TearDown() override {
    ISP_CompileCleanup();
    IspLibraryTest::TearDown();
  }

  // name = value (or name := value) in O's own store, as Local makes it in a script.
  void Own(const char *name, const char *valueText, bool delayed = false) {
    ISP_Expression *value = Parse(valueText);
    if (delayed) value->Flags |= ISP_FlagDelayed;
    ISP_ContextData *data = Data(object);
    ISP_EnterContext(data, "test");
    EXPECT_EQ(ISP_AddDefinition(data, name, (uint32_t)std::strlen(name) + 1, value), 1u);
    ISP_LeaveContext(data, "test");
  }
  // The text of the call evaluated in O's context; what it reported goes to *printed.
  std::string Describe(const char *text, std::string *printed = nullptr) {
    const IspOutcome outcome = Evaluate(text, object);
    EXPECT_EQ(outcome.ok, 1u) << text;
    if (printed) *printed = outcome.printed;
    return outcome.form;
  }
};

TEST_F(IspInfo, DefinitionsAreRestatedAsAssignmentsOrRules) {
  // A fresh context describes nothing; arguments are dropped.
  RunTable({{"Info[]", "CompoundExpression[]", CALL},
            {"Info[a, b]", "CompoundExpression[]", CALL},
            {"RuleInfo[]", "List[]", CALL}},
           &object);
  // The global context's definitions are not O's.
  EXPECT_EQ(Eval("g = 1").ok, 1u);
  Own("x", "5");
  Own("f", "Random[]", true);
  const std::string info = Describe("Info[]"), rules = Describe("RuleInfo[1]");
  // Entries follow the store's order, that of the names' hashes.
  const bool xFirst = info.find("Set[x,5]") < info.find("SetDelayed");
  EXPECT_EQ(info, xFirst ? "CompoundExpression[Set[x,5],SetDelayed[f,Random[]]]"
                         : "CompoundExpression[SetDelayed[f,Random[]],Set[x,5]]");
  EXPECT_EQ(rules, xFirst ? "List[Rule[HoldPattern[x],5],RuleDelayed[HoldPattern[f],Random[]]]"
                          : "List[RuleDelayed[HoldPattern[f],Random[]],Rule[HoldPattern[x],5]]");
  // The stored values are copied, never moved out of the store.
  EXPECT_EQ(Stored(object, "x"), "5");
  EXPECT_EQ(Take(), "");
  // Only local contexts are described.
  OBJSYS_ObjectIdClass remote = object;
  remote.driver = 1;
  const IspOutcome refused = Evaluate("Info[]", remote);
  EXPECT_EQ(refused.ok, 0u);
  EXPECT_EQ(refused.printed, Failed("Symbol, Only local contexts are supported yet.\n", "Info[]"));
}

TEST_F(IspInfo, ObjectsAreRestatedAsPathsAndCompiledFunctionsAsTheirSource) {
  OBJSYS_ObjectRecord *o = OBJSYS_LookupObjectHandle(object.handle);
  ASSERT_EQ(ObjsysCall(o, "AddObject", "C IspClass"), 1u);
  OBJSYS_ObjectIdClass child = OBJSYS_ClearObjectId(), from = object;
  ASSERT_EQ(OBJSYS_GetObject("C", &from, &child), 1u);
  Own("o", ("Object[65535, 0., " + std::to_string(child.handle) + "]").c_str());
  // An unset id keeps its Object expression (which prints as InvalidObject).
  Own("unset", "Object[0, 0., 0]");
  Own("bad", "Object[1, 2]");
  Own("none", "CompiledFunction[]");
  Own("text", "CompiledFunction[\"h\"]");
  Own("forged", "CompiledFunction[12345]");
  // A live compiled function, made in O's own store.
  ASSERT_EQ(ISP_CompileTemplateStartup(), 1u);
  ISP_Expression *compiled = Parse("Compile[Function[#1 * 2]]");
  const uint32_t made = ISP_EvaluateDef(compiled, &object, 0);
  const std::string handle = Text(compiled);
  ISP_FreeExpressionDefine(compiled);
  ASSERT_EQ(made, 1u) << Take();
  Own("live", handle.c_str());
  std::string printed;
  const std::string info = Describe("Info[]", &printed);
  for (const char *entry :
       {"Set[o,GetObject[\"C\"]]", "Set[unset,InvalidObject]", "Set[live,Compile[Function[Times[Slot[1],2]]]]"})
    EXPECT_NE(info.find(entry), std::string::npos) << entry << " in " << info;
  for (const char *left : {"bad", "none", "text", "forged"}) EXPECT_EQ(info.find(left), std::string::npos) << left;
  // Each left-out definition is reported once, in the order of the store; none stops the walk.
  for (const char *message :
       {"Error, User, Info, Invalid object identifier.\n",
        "Error, User, CompiledFunction, Wrong number of arguments. (1 expected)\n",
        "Error, User, CompiledFunction, Integer expected.\n", "Error, User, Info, Invalid compiled function handle.\n"})
    EXPECT_NE(printed.find(message), std::string::npos) << message;
  EXPECT_EQ(printed.find("Error at"), std::string::npos) << printed;
}

}  // namespace
