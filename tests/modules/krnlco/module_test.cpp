// Tests of the "krnlco" module started with the object system and the shell: the object
// "~/Kernel", its id across start-ups, and the operating-system lines run at the caller's level.
#include <gtest/gtest.h>

#include <string>

#include "kernel/extern/extern.h"
#include "modules/krnlco/krnlco.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/path/path.h"
#include "modules/shell/shell.h"
#include "support/module_system.h"

namespace {

class KernelModule : public ModuleSystem {
 protected:
  void SetUp() override {
    ModuleSystem::SetUp();
    for (const char *name : {"objsys", "shell", "krnlco"}) ASSERT_EQ(EXT_AddModule(name, EXT_ModeStrict), 1u) << Take();
    Take();
  }
  void TearDown() override {
    for (const char *name : {"krnlco", "shell", "objsys"}) EXPECT_EQ(EXT_DelModule(name, EXT_ModeStrict), 1u) << Take();
    ModuleSystem::TearDown();
  }
  // Runs the text as command lines from the Root at the given level, as a console or a message
  // file does; everything printed meanwhile.
  std::string Run(const char *text, uint32_t level) {
    Take();
    SHL_ExecBuffer buffer = nullptr;
    EXPECT_EQ(SHL_CreateExecBuffer(&buffer), 1u);
    SHL_AddExecBufferSimulate(&buffer, nullptr, nullptr, text, 0, 0, level);
    SHL_RemoveExecBuffer(&buffer);
    return Take();
  }
};

TEST_F(KernelModule, KernelObjectIdIsKeptAfterCleanupAndRenewedByStartup) {
  OBJSYS_ObjectIdClass first{}, found{};
  ASSERT_EQ(KCO_GetKernelObjectId(&first), 1u);
  ASSERT_EQ(SHL_GetObjectDefine(&found, "~/Kernel"), 1u);
  EXPECT_EQ(OBJSYS_IsObjectIdEqual(first, found), 1u);
  OBJSYS_ObjectRecord *kernel = OBJSYS_GetObjectIdObject(first);
  ASSERT_NE(kernel, nullptr);
  EXPECT_EQ(OBJSYS_IsObjectOf(kernel, "KernelClass"), 1u);

  ASSERT_EQ(EXT_DelModule("krnlco", EXT_ModeStrict), 1u);
  EXPECT_EQ(Take(), "[krnlco] cleanup ...\n");
  OBJSYS_ObjectIdClass kept{};
  ASSERT_EQ(KCO_GetKernelObjectId(&kept), 1u);
  EXPECT_EQ(OBJSYS_IsObjectIdEqual(kept, first), 1u);
  EXPECT_EQ(OBJSYS_GetObjectIdObject(kept), nullptr);  // the object itself is gone

  ASSERT_EQ(EXT_AddModule("krnlco", EXT_ModeStrict), 1u);
  EXPECT_EQ(Take(), "[krnlco] startup ...\n");
  OBJSYS_ObjectIdClass second{};
  ASSERT_EQ(KCO_GetKernelObjectId(&second), 1u);
  EXPECT_EQ(OBJSYS_IsObjectIdEqual(second, first), 0u);
  ASSERT_EQ(SHL_GetObjectDefine(&found, "~/Kernel"), 1u);
  EXPECT_EQ(OBJSYS_IsObjectIdEqual(second, found), 1u);
}

TEST_F(KernelModule, OperatingSystemLinesRunOnlyOnTheirSystemAndAtTheCallersLevel) {
  EXPECT_EQ(Run("~/Kernel/Wnt ~/Kernel/Echo nt;"
                "~/Kernel/Win ~/Kernel/Echo windows;"
                "~/Kernel/Dos ~/Kernel/Echo dos;"
                "~/Kernel/W9x ~/Kernel/Echo nine;",
                1),
            "nt\nwindows\n");
  // A user-level line cannot reach a system-level method by wrapping it.
  const std::string refused = Run("~/Kernel/Wnt ~/Kernel/Cleanup;", 1);
  EXPECT_EQ(refused.find("Failed to execute method \"Wnt\""), std::string::npos) << refused;
  EXPECT_NE(refused.find("Access to method \"Cleanup\" denied.\n"), std::string::npos) << refused;
  EXPECT_EQ(Run("~/Kernel/Wnt ~/Kernel/Cleanup;", 0), "");  // at system level the same line runs
  // The wrapper answers 1 also when its line fails.
  EXPECT_EQ(Run("~/Kernel/Wnt ~/Nowhere/Echo x;", 1), "Invalid object path \"~/Nowhere\".\n");
}

}  // namespace
