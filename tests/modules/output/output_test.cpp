// The modules "output" and "audio" started with the object system and the shell: "~/Output" and
// "~/Output/Audio", their start-up without a parent, their access levels and their clean-up in
// either order.
#include <gtest/gtest.h>

#include <string>

#include "kernel/extern/extern.h"
#include "kernel/kernel.h"
#include "modules/objsys/objectid/objectid.h"
#include "modules/objsys/path/path.h"
#include "modules/shell/shell.h"
#include "support/module_system.h"
#include "support/objsys_setup.h"

namespace {

class OutputModules : public ModuleSystem {
 protected:
  void SetUp() override {
    ModuleSystem::SetUp();
    for (const char *name : {"objsys", "shell"}) ASSERT_EQ(EXT_AddModule(name, EXT_ModeStrict), 1u) << Take();
    Take();
  }
  void TearDown() override {
    for (const char *name : {"shell", "objsys"}) EXPECT_EQ(EXT_DelModule(name, EXT_ModeStrict), 1u) << Take();
    ModuleSystem::TearDown();
    KRN_SetKernelExit(0);  // a critical error asks the kernel to stop
  }
  static bool Exists(const char *path) {
    OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), id = OBJSYS_ClearObjectId();
    return OBJSYS_GetObjectByPath(&root, path, &id) != 0;
  }
};

TEST_F(OutputModules, AudioWithoutTheOutputObjectDoesNotStartAndTakesItsClassBack) {
  EXPECT_EQ(EXT_AddModule("audio", EXT_ModeStrict), 0u);
  const std::string printed = Take();
  EXPECT_NE(printed.find("[audio] startup ...\n"), std::string::npos) << printed;
  // The shell's own failure of the add line, then the module's two messages.
  const size_t add = printed.find("Critical error, Administrator, Failed to add audio object.\n");
  EXPECT_NE(add, std::string::npos) << printed;
  EXPECT_NE(printed.find("Critical error, Administrator, Failed to get audio object.\n", add), std::string::npos)
      << printed;
  EXPECT_EQ(ObjsysClass("AudioClass"), nullptr);
  EXPECT_FALSE(Exists("~/Output/Audio"));
}

// The add line fails on the name taken; the module starts with the object it finds.
TEST_F(OutputModules, AnOutputObjectThatIsThereAlreadyIsTaken) {
  ASSERT_EQ(SHL_CallMessageDefine("~/AddObject Output BaseClass;"), 1u) << Take();
  EXPECT_EQ(EXT_AddModule("output", EXT_ModeStrict), 1u) << Take();
  EXPECT_EQ(EXT_AddModule("audio", EXT_ModeStrict), 1u) << Take();
  EXPECT_TRUE(Exists("~/Output/Audio"));
  EXPECT_EQ(EXT_DelModule("audio", EXT_ModeStrict), 1u) << Take();
  EXPECT_EQ(EXT_DelModule("output", EXT_ModeStrict), 1u) << Take();
  EXPECT_FALSE(Exists("~/Output"));
}

TEST_F(OutputModules, UserLevelListsTheClassChainButCannotCreate) {
  ASSERT_EQ(EXT_AddModule("output", EXT_ModeStrict), 1u) << Take();
  ASSERT_EQ(EXT_AddModule("audio", EXT_ModeStrict), 1u) << Take();
  EXPECT_TRUE(Exists("~/Output"));
  EXPECT_TRUE(Exists("~/Output/Audio"));
  // A caller whose "Print" method records the replies.
  ASSERT_EQ(ObjsysAddClass("CallerClass", "BaseClass", {{"Print", RecordingPrint, OBJSYS_LevelUser}}), 1u);
  ASSERT_EQ(SHL_CallMessageDefine("~/AddObject Caller CallerClass;"), 1u) << Take();
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), caller{}, output{}, audio{};
  ASSERT_EQ(OBJSYS_GetObjectByPath(&root, "~/Caller", &caller), 1u);
  ASSERT_EQ(OBJSYS_GetObjectByPath(&root, "~/Output", &output), 1u);
  ASSERT_EQ(OBJSYS_GetObjectByPath(&root, "~/Output/Audio", &audio), 1u);
  ClearRecorded();
  EXPECT_EQ(OBJSYS_CallStringMethodSyncId(&output, &caller, "MethodList", "", OBJSYS_LevelUser, nullptr), 1u);
  const std::string listing = RecordedText();
  const size_t base = listing.find("BaseClass::AddObject, user\n"), own = listing.find("OutputClass::Create, system\n");
  EXPECT_NE(base, std::string::npos) << listing;
  EXPECT_NE(own, std::string::npos) << listing;
  EXPECT_LT(base, own) << listing;
  EXPECT_NE(listing.find("OutputClass::MethodList, user\n"), std::string::npos) << listing;
  Take();
  for (const auto &[target, method] : {std::pair{output, "Create"}, std::pair{audio, "Remove"}}) {
    OBJSYS_ObjectIdClass to = target;
    EXPECT_EQ(OBJSYS_CallStringMethodSyncId(&to, &caller, method, "", OBJSYS_LevelUser, nullptr), 0u) << method;
    EXPECT_NE(Take().find(std::string("Access to method \"") + method + "\" denied.\n"), std::string::npos) << method;
  }
  EXPECT_TRUE(Exists("~/Output/Audio"));
  ASSERT_EQ(SHL_CallMessageDefine("~/DelObject Caller;"), 1u) << Take();
  EXPECT_EQ(OBJSYS_DelClass("CallerClass"), 1u);
  EXPECT_EQ(EXT_DelModule("audio", EXT_ModeStrict), 1u) << Take();
  EXPECT_EQ(EXT_DelModule("output", EXT_ModeStrict), 1u) << Take();
}

// Cleaned up before audio, "~/Output" takes "~/Output/Audio" with it; audio's clean-up then finds
// its object gone and still removes its class.
TEST_F(OutputModules, EitherCleanupOrderRemovesObjectsAndClasses) {
  const char *const orders[2][2] = {{"output", "audio"}, {"audio", "output"}};
  for (const auto &order : orders) {
    SCOPED_TRACE(order[0]);
    ASSERT_EQ(EXT_AddModule("output", EXT_ModeStrict), 1u) << Take();
    ASSERT_EQ(EXT_AddModule("audio", EXT_ModeStrict), 1u) << Take();
    Take();
    for (const char *name : order) EXPECT_EQ(EXT_DelModule(name, EXT_ModeStrict), 1u) << name << Take();
    const std::string printed = Take();
    EXPECT_EQ(printed.find("Failed"), std::string::npos) << printed;
    EXPECT_FALSE(Exists("~/Output"));
    EXPECT_EQ(ObjsysClass("OutputClass"), nullptr);
    EXPECT_EQ(ObjsysClass("AudioClass"), nullptr);
  }
}

}  // namespace
