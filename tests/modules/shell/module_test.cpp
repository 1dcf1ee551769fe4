// Tests of the "shell" module: the Shell object it adds under "~" and removes again, and module lines run through it.
#include <gtest/gtest.h>

#include <string>

#include "modules/objsys/base/object.h"
#include "modules/objsys/path/path.h"
#include "modules/shell/shell.h"
#include "modules/shell/shell_internal.h"
#include "support/capture.h"
#include "support/module_system.h"

namespace {

class ShellModule : public ModuleSystem {};

TEST_F(ShellModule, AddsTheShellObjectAndRemovesItAgain) {
  for (int cycle = 0; cycle < 2; cycle++) {
    SCOPED_TRACE(cycle);
    ASSERT_EQ(EXT_AddModule("objsys", EXT_ModeStrict), 1u) << Take();
    if (OBJSYS_GetRootBaseObject() == nullptr) {
      EXPECT_EQ(EXT_DelModule("objsys", EXT_ModeStrict), 1u);
      GTEST_SKIP() << "the object system makes no Root object yet";
    }
    Take();
    const uint32_t objects = OBJSYS_GetNumberOfObjects();
    ASSERT_EQ(EXT_AddModule("shell", EXT_ModeStrict), 1u) << Take();
    EXPECT_EQ(Take(), "[shell] startup ...\n");
    OBJSYS_ObjectIdClass shell{};
    ASSERT_EQ(SHL_GetObjectDefine(&shell, "~/Shell"), 1u);
    EXPECT_EQ(shell.handle, SHL_ShellObjectId.handle);
    EXPECT_EQ(OBJSYS_GetNumberOfObjects(), objects + 1);
    // Module lines run as the Shell object at level 0 and pass failures up.
    EXPECT_EQ(SHL_CallMessageDefine("~/Shell/Set v 1;~/Shell/Alias a \"Set w $v\";~/Shell/a;"), 1u) << Take();
    SHL_VarEntry *w = nullptr;
    ASSERT_EQ(SHL_FindVar("w", 0, &w), 1u);
    EXPECT_STREQ(w->value, "1");
    EXPECT_EQ(SHL_CallMessageDefine("~/AddObject X NoSuchClass;"), 0u);
    EXPECT_NE(Take().find("Failed to exec message line"), std::string::npos);
    EXPECT_EQ(EXT_DelModule("shell", EXT_ModeStrict), 1u) << Take();
    EXPECT_EQ(OBJSYS_GetNumberOfObjects(), objects);
    EXPECT_EQ(EXT_DelModule("objsys", EXT_ModeStrict), 1u) << Take();
    Take();
  }
}

}  // namespace
