// Tests of the "objsys" module: its banners, the fixed objects it makes, its per-frame entry,
// and a start, stop and start again in one process.
#include <gtest/gtest.h>

#include <string>

#include "kernel/memory/memory.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "support/capture.h"
#include "support/module_system.h"

namespace {

class ObjsysModule : public ModuleSystem {};

uint32_t ClassCount() {
  OBJSYS_ClassList *list = *OBJSYS_ClassPtr;
  if (list == nullptr) return 0;
  OBJSYS_ClassGuard guard(list);
  return guard.GetCount();
}

TEST_F(ObjsysModule, StartsStopsAndStartsAgain) {
  for (int cycle = 0; cycle < 2; cycle++) {
    SCOPED_TRACE(cycle);
    ASSERT_EQ(EXT_AddModule("objsys", EXT_ModeStrict), 1u) << Take();
    EXPECT_EQ(Take(), "[objsys] startup ...\n");
    EXPECT_NE(OBJSYS_GetBaseClass(), nullptr);
    EXPECT_GE(ClassCount(), 1u);
    EXPECT_EQ(EXT_DelModule("objsys", EXT_ModeStrict), 1u);
    EXPECT_EQ(Take(), "[objsys] cleanup ...\n");
    EXPECT_EQ(*OBJSYS_ClassPtr, nullptr);
    EXPECT_EQ(OBJSYS_GetNumberOfObjects(), 0u);
  }
}

TEST_F(ObjsysModule, ReportsAClassAnotherModuleLeftBehind) {
  ASSERT_EQ(EXT_AddModule("objsys", EXT_ModeStrict), 1u) << Take();
  ASSERT_EQ(OBJSYS_AddClass("ForgottenClass", "BaseClass"), 1u);
  Take();
  EXPECT_EQ(EXT_DelModule("objsys", EXT_ModeStrict), 1u);
  const std::string printed = Take();
  EXPECT_EQ(countOf(printed, "Removing remaining class \"ForgottenClass\"\n."), 1) << printed;
  EXPECT_EQ(countOf(printed, "Removing remaining class"), 1) << printed;
  EXPECT_EQ(*OBJSYS_ClassPtr, nullptr);
}

}  // namespace
