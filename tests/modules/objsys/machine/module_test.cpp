// The Machine and Network objects as the "objsys" module makes them: a start, stop and start again keeps the switches
// and the password, and a renamed Machine object still goes at the stop.
#include <gtest/gtest.h>

#include <string>

#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/machine/machine.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/root/root.h"
#include "support/capture.h"
#include "support/module_system.h"

namespace {

class MachineModule : public ModuleSystem {
 protected:
  void TearDown() override {
    OBJSYS_SetAccess(1);
    OBJSYS_SetProtected(0);
    OBJSYS_SetPassword("");
    ModuleSystem::TearDown();
  }
  // Runs the method on the object at path as a system call without caller; the handler's result.
  static uint32_t Run(const char *path, const char *method, const char *text) {
    OBJSYS_ObjectIdClass root{}, target{};
    OBJSYS_GetRootObjectId(&root);
    if (!OBJSYS_GetObjectByPath(&root, path, &target)) return 0;
    return OBJSYS_CallStringMethodAsync(&target, nullptr, method, text, 0, OBJSYS_LevelSystem);
  }
  static std::string RowName() {
    OBJSYS_MachineTableAccess access("RowName");
    return access.Table != nullptr && access.Table->Count > 0 ? access.Table->Data[0].entry.name : "<none>";
  }
};

TEST_F(MachineModule, RestartKeepsSwitchesAndPasswordAndDeletesTheRenamedMachine) {
  for (int cycle = 0; cycle < 2; cycle++) {
    SCOPED_TRACE(cycle);
    ASSERT_EQ(EXT_AddModule("objsys", EXT_ModeStrict), 1u) << Take();
    ASSERT_NE(OBJSYS_GetMachineObject(), nullptr);
    EXPECT_STREQ(OBJSYS_GetMachineObject()->name, "Machine");
    EXPECT_EQ(RowName(), "Machine");
    if (cycle == 0) {
      EXPECT_EQ(OBJSYS_GetAccess(), 1u);
      EXPECT_EQ(OBJSYS_GetProtected(), 0u);
      ASSERT_EQ(Run("~/Network", "SetPassword", "secret"), 1u);
      ASSERT_EQ(Run("~/Network", "Access", "off"), 1u);
    } else {
      EXPECT_EQ(OBJSYS_GetAccess(), 0u);
      EXPECT_EQ(OBJSYS_GetProtected(), 1u);
      EXPECT_STREQ(OBJSYS_GetPassword(), "secret");
    }
    // As a transfer-driver module does at its start, with a name the splitter would cut apart.
    ASSERT_EQ(Run("~", "Name", "build host"), 1u);
    EXPECT_EQ(RowName(), "build host");
    Take();
    EXPECT_EQ(EXT_DelModule("objsys", EXT_ModeStrict), 1u);
    const std::string printed = Take();
    EXPECT_EQ(printed.find("Failed"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("secret"), std::string::npos) << printed;
    EXPECT_EQ(OBJSYS_GetMachineObject(), nullptr);
    EXPECT_EQ(OBJSYS_GetNumberOfObjects(), 0u);
  }
}

}  // namespace
