// The "input" module loaded as the kernel loads it: its banners, exports and classes, "~/Input" with its methods,
// "Bind.script", and a second start after a clean-up.
#include "input_test.h"

namespace input_test {
namespace {

using InputModule = InputModuleTest;

TEST_F(InputModule, StartsWithItsBannerObjectAndExports) {
  ASSERT_EQ(StopInput(), 1u);
  capture.clear();
  ASSERT_EQ(StartInput(), 1u) << capture.text();
  EXPECT_TRUE(capture.contains("[input] startup ...\n")) << capture.text();
  const OBJSYS_ObjectIdClass input = Id("~/Input");
  ASSERT_TRUE(OBJSYS_IsObjectIdValid(input));
  EXPECT_EQ(OBJSYS_GetObjectIdObject(input)->classRecord->name, std::string("InputRootClass"));
  EXPECT_EQ(INP_GetCurrentContext(), INP_GetGlobalContext());
  EXPECT_EQ(In(input, "GetBindList[]"), "List[]");
  const MODULE_ClassGlueRecord *tables = INP_GetModuleTables();
  ASSERT_EQ(tables->exportCount, 11u);
  EXPECT_STREQ(tables->exports[0].name, "INP_ContextPtr");
  for (uint32_t i = 0; i < tables->exportCount; i++) {
    EXPECT_EQ(EXT_GetSymbol(tables->exports[i].name), tables->exports[i].address) << tables->exports[i].name;
    EXT_FreeSymbol(tables->exports[i].name);
  }
  EXPECT_EQ(EXT_GetSymbol("INP_InstallContext"), reinterpret_cast<void *>(&INP_InstallContext));
  EXT_FreeSymbol("INP_InstallContext");
  // MethodList of "~/Input": its class's methods after those of its parents.
  Seen().clear();
  const OBJSYS_ObjectIdClass a = Probe("A");
  OBJSYS_ObjectIdClass to = input, from = a;
  ASSERT_EQ(OBJSYS_CallStringMethodAsyncId(&to, &from, "MethodList", "", 0, OBJSYS_LevelUser), 1u);
  const std::string list = SeenText();
  for (const char *method : {"ConEvaluate", "BindList", "Event", "MethodList"})
    EXPECT_NE(list.find(method), std::string::npos) << method << "\n" << list;
  EXPECT_LT(list.find("ConEvaluate"), list.find("BindList")) << list;
  capture.clear();
  ASSERT_EQ(StopInput(), 1u);
  EXPECT_TRUE(capture.contains("[input] cleanup ...\n")) << capture.text();
  EXPECT_FALSE(OBJSYS_IsObjectIdValid(Id("~/Input")));
}

// "Bind.script" is read by Get in the global context at start-up; without it the module starts
// all the same, with no bindings.
TEST_F(InputModule, BindScriptRunsAtStartupAndIsNotNeeded) {
  ASSERT_EQ(StopInput(), 1u);
  Write("Bind.script",
        "CallMethod[GetObject[\"~/Isp\"], \"AddObject\", \"T IspClass\"];\n"
        "Context[GetObject[\"~/Input\"], SetBindList[{InputBind[GetObject[\"~/Isp/T\"], \"Global\", fromScript]}]]");
  capture.clear();
  ASSERT_EQ(StartInput(), 1u) << capture.text();
  const std::string bound = In(Id("~/Input"), "GetBindList[]");
  EXPECT_EQ(bound, "List[InputBind[" + Path("Isp/T") + ",\"Global\",fromScript]]") << capture.text();
  ASSERT_EQ(StopInput(), 1u);
  ASSERT_EQ(Shell("~/Isp/DelObject T;"), 1u);
  std::filesystem::remove(dir / "Bind.script");
  capture.clear();
  ASSERT_EQ(StartInput(), 1u) << capture.text();
  EXPECT_TRUE(capture.contains("Bind.script")) << capture.text();
  EXPECT_EQ(In(Id("~/Input"), "GetBindList[]"), "List[]");
}

// A restart makes fresh lists, a fresh Global context and a fresh "~/Input".
TEST_F(InputModule, ASecondStartMakesEverythingAfresh) {
  const INP_Context firstGlobal = INP_GetGlobalContext();
  const OBJSYS_ObjectIdClass firstInput = Id("~/Input");
  INP_Context standard = 0;
  ASSERT_EQ(INP_InstallContext("Standard", &standard), 1u);
  const OBJSYS_ObjectIdClass a = Probe("A");
  OBJSYS_EmptyBlock tick("Tick");
  ASSERT_EQ(INP_AddRepeater(&a, &a, &tick, 0), 1u);
  ASSERT_EQ(StopInput(), 1u);
  ASSERT_EQ(StartInput(), 1u) << capture.text();
  EXPECT_NE(INP_GetGlobalContext(), firstGlobal);
  EXPECT_EQ(INP_GetCurrentContext(), INP_GetGlobalContext());
  EXPECT_EQ(INP_GetContext("Standard"), INP_NoContext);
  EXPECT_NE(Id("~/Input").handle, firstInput.handle);
  Seen().clear();
  Now() += 1;
  EXPECT_EQ(INP_Update(), 1u);
  EXPECT_EQ(SeenText(), "");  // the repeater went with the first life
}

}  // namespace
}  // namespace input_test
