// Tests of the "isputil" module loaded as the kernel loads it after the language: its banner, its exports, its class, and its start-up and clean-up refusals.
#include <cstring>
#include <string>

#include "kernel/extern/extern.h"
#include "modules/isp/module_test.h"
#include "modules/isputil/isputil.h"
#include "modules/objsys/classes/classes.h"

namespace isputil_test {
namespace {

class UtilModuleTest : public isp_module::IspModuleTest {
 protected:
  void TearDown() override {
    if (utilUp) {
      EXPECT_EQ(EXT_DelModule("isputil", EXT_ModeStrict), 1u) << capture.text();
    }
    isp_module::IspModuleTest::TearDown();
  }
  uint32_t StartUtil() {
    capture.clear();
    utilUp = EXT_AddModule("isputil", EXT_ModeStrict) != 0;
    return utilUp;
  }
  bool utilUp = false;
};

// The module imports what it calls of the language: without the language it is not started.
TEST_F(UtilModuleTest, IsNotStartedBeforeTheLanguage) {
  ASSERT_EQ(StopLanguage(), 1u) << capture.text();
  EXPECT_EQ(StartUtil(), 0u);
  EXPECT_EQ(capture.text().find("[isputil] startup ...\n"), std::string::npos) << capture.text();
  EXPECT_NE(capture.text().find("Failed to resolve all symbols for module \"isputil\".\n"), std::string::npos)
      << capture.text();
  ASSERT_EQ(StartLanguage(), 1u) << capture.text();
}

TEST_F(UtilModuleTest, StartsWithItsBannerAndResolvesEveryExport) {
  ASSERT_EQ(StartUtil(), 1u) << capture.text();
  EXPECT_NE(capture.text().find("[isputil] startup ...\n"), std::string::npos) << capture.text();
  const MODULE_ClassGlueRecord *tables = ISPUTIL_GetModuleTables();
  ASSERT_NE(tables, nullptr);
  ASSERT_EQ(tables->exportCount, 80u);
  EXPECT_STREQ(tables->exports[0].name, "ISP_GetFloat");
  EXPECT_STREQ(tables->exports[79].name, "ISP_CompRational");
  for (uint32_t i = 0; i < tables->exportCount; i++) {
    const MODULE_SymbolNode &row = tables->exports[i];
    const uint32_t before = row.timesUsed;
    EXPECT_EQ(EXT_GetSymbol(row.name), row.address) << row.name;
    EXPECT_EQ(row.timesUsed, before + 1) << row.name;
    EXT_FreeSymbol(row.name);
  }
  struct Named {
    const char *name;
    void *function;
  };
  for (const Named &n : {Named{"ISP_SetVector3f", reinterpret_cast<void *>(&ISP_SetVector3f)},
                         Named{"ISP_CompRational", reinterpret_cast<void *>(&ISP_CompRational)},
                         Named{"ISP_GetFloat", reinterpret_cast<void *>(&ISP_GetFloat)}}) {
    EXPECT_EQ(EXT_GetSymbol(n.name), n.function) << n.name;
    EXT_FreeSymbol(n.name);
  }
  // The vector built-ins are bound in the global context.
  EXPECT_EQ(Global("Distance[{0.0, 0.0}, {3.0, 4.0}]"), "5.000000");
  EXPECT_EQ(Global("Dot[{1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}]"), "32.000000");
  EXPECT_EQ(Global("VectorScale[VectorAdd[{1.0, 2.0}, {0.5, 0.5}], 2.0]"), "List[3.000000,5.000000]");
}

// Removing the class at clean-up takes the objects of the class with it, tables and all.
TEST_F(UtilModuleTest, CleanupTakesTheObjectsOfItsClassWithIt) {
  ASSERT_EQ(StartUtil(), 1u) << capture.text();
  ASSERT_EQ(Shell("~/AddObject H HashTestClass;"), 1u) << capture.text();
  EXPECT_EQ(Eval("AddElement[\"a\", {1, 2}]", Id("~/H")), "List[1,2]");
  EXPECT_EQ(Eval("GetElement[\"a\"]", Id("~/H")), "List[1,2]");
  capture.clear();
  EXPECT_EQ(EXT_DelModule("isputil", EXT_ModeStrict), 1u) << capture.text();
  utilUp = false;
  EXPECT_FALSE(OBJSYS_IsObjectIdValid(Id("~/H")));
}

}  // namespace
}  // namespace isputil_test

namespace isputil_test {
namespace {

// A Function member: compiled when set, read back as the Compile call that made it.
TEST_F(UtilModuleTest, FunctionSetterCompilesAndReplacesOnlyOnSuccess) {
  ISP_CompiledFunctionRecord record{};
  OBJSYS_ObjectIdClass global = *ISP_GetGlobal();
  auto set = [&](const char *text) {
    ISP_Expression *call = nullptr;
    EXPECT_EQ(ISP_ToExpression(text, &call, nullptr, nullptr), 1u) << text;
    const uint32_t ok = ISP_SetFunction(call, &global, 0, &record);
    char *printed = nullptr;
    ISP_ToString(call, &printed);
    const std::string out = std::to_string(ok) + " " + (printed ? printed : "<null>");
    if (printed) MEM_FreeMem(&printed);
    ISP_FreeExpressionDefine(call);
    return out;
  };
  auto get = [&]() {
    ISP_Expression *target = nullptr;
    EXPECT_EQ(ISP_ToExpression("f[]", &target, nullptr, nullptr), 1u);
    const uint32_t ok = ISP_GetFunction(target, &global, 0, &record);
    char *printed = nullptr;
    ISP_ToString(target, &printed);
    const std::string out = std::to_string(ok) + " " + (printed ? printed : "<null>");
    if (printed) MEM_FreeMem(&printed);
    ISP_FreeExpressionDefine(target);
    return out;
  };
  // A record that never held a function reads as a refusal.
  EXPECT_EQ(get(), "0 f[]");
  EXPECT_NE(capture.text().find("GetFunction, Invalid compiled function handle.\n"), std::string::npos);
  capture.clear();

  EXPECT_EQ(set("f[Function[#1 + 1.0]]"), "1 Function[Plus[Slot[1],1.000000]]");
  void *first = record.Code;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(record.Tag, (uint32_t)ISP_CompiledFunctionTag);
  double result = 0, argument = 2.0;
  ASSERT_EQ(ISP_CallCompiledCode(record.Code, &argument, 1, &result), 1u);
  EXPECT_EQ(result, 3.0);
  EXPECT_EQ(get(), "1 Compile[Function[Plus[Slot[1],1.000000]]]");

  // The second function replaces the first, whose code and source are released: the bytes held
  // stay as they were with the first alone.
  const uint32_t bytes = MEM_GetCurrentBytes();
  EXPECT_EQ(set("f[Function[#1 + 2.0]]"), "1 Function[Plus[Slot[1],2.000000]]");
  EXPECT_EQ(MEM_GetCurrentBytes(), bytes);
  ASSERT_EQ(ISP_CallCompiledCode(record.Code, &argument, 1, &result), 1u);
  EXPECT_EQ(result, 4.0);

  // A function that does not compile leaves the record's function in force.
  void *kept = record.Code;
  capture.clear();
  EXPECT_EQ(set("f[Function[\"text\"]]").substr(0, 2), "0 ");
  EXPECT_EQ(record.Code, kept);
  EXPECT_EQ(get(), "1 Compile[Function[Plus[Slot[1],2.000000]]]");
  EXPECT_EQ(set("f[]"), "0 f[]");
  EXPECT_NE(capture.text().find("SetFunction, Wrong number of arguments. (1 expected)\n"), std::string::npos);
  EXPECT_EQ(record.Code, kept);

  ISP_ReleaseCode(record.Code);
  ISP_FreeExpressionDefine(record.Source);
}

}  // namespace
}  // namespace isputil_test
