// The scene with the GL client's classes installed as the module installs them, and a GL client object "~/Vr/Client/G" whose server is the entity "~/Vr/Server/S": what S's children ask of it makes GL clients.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "modules/glclient/glclient.h"
#include "modules/objsys/classes/classes.h"
#include "modules/vr/vr/member.h"
#include "modules/vr/mirror_test.h"

namespace scene_test {

// A level's short name in its 64-byte field, then the block: the payload of "UpdateAllData".
inline std::string Named(const char *shortName, const std::string &block) {
  std::string name(VR_ShortNameSize, '\0');
  name.replace(0, std::strlen(shortName), shortName);
  return name + block;
}

// A hook of the tests that counts its calls.
inline uint32_t &HookCalls() {
  static uint32_t calls = 0;
  return calls;
}
inline uint32_t CountingHook(uint32_t) {
  HookCalls()++;
  return 1;
}

class GlClientScene : public MirrorTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MirrorTest::SetUp());
    const MODULE_ClassGlueRecord *tables = GLCLN_GetModuleTables();
    ASSERT_EQ(MODULE_AddClassList(*tables->classList), 1u);
    ASSERT_EQ(MODULE_InstallMethodList(*tables->methodList), 1u);
    ASSERT_EQ(Add("S", "EntityServerClass"), 1u);
    ASSERT_EQ(Send(Id("~/Vr/Client"), Id("~/Vr/Server/S"), "AddObject", std::string("G GlClientClass") + '\0'), 1u);
    ASSERT_EQ(ClassAt("~/Vr/Client/G"), "GlClientClass");
    capture.clear();
  }
  void TearDown() override {
    Shell("~/Vr/Client/DelChildren;");
    Shell("~/Vr/Server/DelChildren;");
    EXPECT_EQ(MODULE_RemoveClassList(*GLCLN_GetModuleTables()->classList), 1u) << capture.text();
    MirrorTest::TearDown();
  }
};

}  // namespace scene_test
