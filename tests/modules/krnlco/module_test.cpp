// Tests of the "krnlco" module started with the object system and the shell: the object
// "~/Kernel", its id across start-ups, and the operating-system lines run at the caller's level.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

#include "kernel/extern/extern.h"
#include "kernel/kernel.h"
#include "kernel/memory/memory.h"
#include "modules/objsys/transfer/transfer.h"
#include "modules/krnlco/krnlco.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/machine/machine.h"
#include "modules/objsys/method/method.h"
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

// Blocks that arrive through transfer driver 1 reach the Kernel object as a remote caller's.
TEST_F(KernelModule, BlocksFromAnotherMachineCannotEndLoadOrRun) {
  std::ofstream(dir / "run.cmd") << "Rem nothing\n";
  // Remote access is open once a password is set; protection stays off, so every block passes
  // the security check and the Kernel object's own refusals are what is tested.
  ASSERT_EQ(OBJSYS_SetPassword("secret"), 1u);
  OBJSYS_ObjectIdClass kernel{};
  ASSERT_EQ(KCO_GetKernelObjectId(&kernel), 1u);
  const auto receive = [&](const char *method, const char *text) {
    OBJSYS_MethodBlock *block = nullptr;
    ASSERT_EQ(OBJSYS_InitStringBlock(&block, method, text, 0, 1), 1u);
    block->target = kernel.handle;
    block->source = 77;
    OBJSYS_ObjectIdClass from = OBJSYS_InitObjectIdParts(1, 0x0100007F, 4000, 0);
    OBJSYS_ReceiveMethodBlock(&from, block, OBJSYS_BlockHeaderSize + block->length);
    MEM_FreeMem(&block);
  };
  const struct {
    const char *method, *text;
  } refused[] = {
      {"Exit", ""},  {"Restart", ""},          {"AddModule", "math"},      {"Exec", "run.cmd"},
      {"Shell", ""}, {"Wnt", "~/Kernel/Exit"}, {"Win", "~/Kernel/Echo x"}, {"DelModule", "shell"},
  };
  for (const auto &c : refused) {
    receive(c.method, c.text);
    EXPECT_EQ(KRN_GetKernelExit(), 0u) << c.method;
  }
  const std::string printed = Take();
  EXPECT_EQ(printed.find("[math] startup"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("[shell] cleanup"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("x\n"), std::string::npos) << printed;
  receive("Echo", "from afar");  // what does not end, load or run still works
  EXPECT_NE(Take().find("from afar\n"), std::string::npos);
  OBJSYS_SetPassword(nullptr);
}

// Callers name the methods by these texts and reach them at these levels.
TEST_F(KernelModule, KernelClassCarriesEveryMethodAtItsLevel) {
  const char *systemLevel[] = {"Create", "Remove", "Startup", "Cleanup"};
  const char *userLevel[] = {"MethodList",    "FastExit",     "Exit",        "SetLogoText", "SetLogoBitmap", "PlayWave",
                             "StopWave",      "AddModule",    "DelModule",   "Exec",        "Echo",          "Restart",
                             "Shell",         "Rem",          "Dos",         "Win",         "W9x",           "Wnt",
                             "ModuleDrvList", "ModuleList",   "ObjectCount", "ClassList",   "Error",         "Type",
                             "MessageStack",  "MessageLevel", "MemoryInfo"};
  OBJSYS_ClassGuard guard(*OBJSYS_ClassPtr);
  OBJSYS_ClassRecord *record = nullptr;
  ASSERT_EQ(OBJSYS_GetClass(&guard, "KernelClass", &record), 1u);
  ASSERT_NE(record->parent, nullptr);
  EXPECT_STREQ(record->parent->name, "BaseClass");
  EXPECT_EQ(record->methodCount, 31u);
  for (const auto &[names, count, level] : {std::tuple{systemLevel, std::size(systemLevel), OBJSYS_LevelSystem},
                                            std::tuple{userLevel, std::size(userLevel), OBJSYS_LevelUser}})
    for (size_t i = 0; i < count; i++) {
      OBJSYS_MethodPair *pair = nullptr;
      ASSERT_EQ(OBJSYS_GetMethod(record, names[i], &pair), 1u) << names[i];
      EXPECT_EQ(pair->level, level) << names[i];
    }
}

}  // namespace
