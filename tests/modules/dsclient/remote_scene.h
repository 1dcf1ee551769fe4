// The sound client's objects for a server on another machine (machine 5 of the scene's recording transfer driver): a DsClientClass object "~/Vr/Client/G" whose server is the entity "~/Vr/Server/S", below which the other machine's objects ask for their mirrors.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sound_scene.h"

namespace scene_test {

class SoundRemote : public SoundScene {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SoundScene::SetUp());
    ASSERT_EQ(Add("S", "EntityServerClass"), 1u);
    ASSERT_EQ(Send(Id("~/Vr/Client"), Id("~/Vr/Server/S"), "AddObject", std::string("G DsClientClass") + '\0'), 1u);
    ASSERT_EQ(ClassAt("~/Vr/Client/G"), "DsClientClass");
    capture.clear();
  }
  // The mirror "<below>/<name>" below ~/Vr/Client/G of the object h of machine 5, asked for as
  // "<name> <class>" by its server.
  static OBJSYS_ObjectRecord *Mirror(const std::string &name, const char *serverClientClass, uint32_t h,
                                     const std::string &below = "") {
    const std::string parent = "~/Vr/Client/G" + below;
    EXPECT_EQ(Send(Id(parent.c_str()), RemoteId(5, h), "AddObject", name + " " + serverClientClass + '\0'), 1u);
    return Object((parent + "/" + name).c_str());
  }
  // A level's short name in its 64-byte field, then the block.
  static std::string Named(const char *shortName, const std::string &block) {
    std::string name(VR_ShortNameSize, '\0');
    name.replace(0, std::strlen(shortName), shortName);
    return name + block;
  }
  static std::string BlockBytes(OBJSYS_ObjectRecord *object, const CLN_ClientLevel &level) {
    const uint8_t *block = CLN_LevelBlock(object, &level);
    return block ? std::string((const char *)block, level.Interface->BlockSize) : "-";
  }
};

}  // namespace scene_test
