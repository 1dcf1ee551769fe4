// The sound client started in-process on the recording double of the sound unit, over the scene with the client module: the set-up's settings, the module loaded by name as the kernel loads it, the unit's calls, and this machine's name.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/extern/extern.h"
#include "modules/dsclient/dsclient.h"
#include "modules/dsclient/levels.h"
#include "modules/objsys/remote/remote.h"
#include "modules/vr/mirror_test.h"
#include "platform/sound/recorder.h"

namespace scene_test {

class SoundScene : public MirrorTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MirrorTest::SetUp());
    if (recorded) PLAT_SoundRecorderInstall(devices);
    Global(("BasicSetup = {SoundDevice -> " + soundDevice + ", MixingFrequency -> " + mixingFrequency + "}").c_str());
    if (startModule) {
      ASSERT_EQ(StartSound(), 1u) << capture.text();
    }
    PLAT_SoundRecorderClear();
    capture.clear();
  }
  void TearDown() override {
    Shell("~/Vr/Client/DelChildren;");
    Shell("~/Vr/Server/DelChildren;");
    StopSound();
    PLAT_SoundRecorderRemove();
    MirrorTest::TearDown();
  }
  uint32_t StartSound() {
    if (soundUp) return 1;
    soundUp = EXT_AddModule("dsclient", EXT_ModeStrict) != 0;
    return soundUp ? 1 : 0;
  }
  uint32_t StopSound() {
    if (!soundUp) return 1;
    soundUp = !EXT_DelModule("dsclient", EXT_ModeStrict);
    return soundUp ? 0 : 1;
  }

  // The unit's calls since the last look, and whether one of them is the call.
  std::vector<std::string> Calls() {
    std::vector<std::string> calls = PLAT_SoundRecorderCalls();
    PLAT_SoundRecorderClear();
    return calls;
  }
  static std::string Joined(const std::vector<std::string> &calls) {
    std::string all;
    for (const std::string &c : calls) all += (all.empty() ? "" : "\n") + c;
    return all;
  }
  // The name of this machine, as a speaker compares it.
  static std::string MachineName() {
    OBJSYS_ObjectIdClass self = Id("~");
    char *name = nullptr;
    if (!OBJSYS_GetMachineName(&self, &name) || !name) return "";
    const std::string copy = name;
    MEM_FreeMem(&name);
    return copy;
  }

  // What the fixture starts with; a derived fixture changes them before SetUp.
  std::vector<std::string> devices{"Recorded Device"};
  std::string soundDevice = "\"\"", mixingFrequency = "44100";
  bool startModule = true;
  bool recorded = true;  // false: the module opens OpenAL's default device
  bool soundUp = false;
};

}  // namespace scene_test
