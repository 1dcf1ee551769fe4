// The listener on the recording double, in a scene of this machine mirrored below a Sound node: nothing before a speaker's Play, the primary buffer's format, the placement and commit of each frame, the Doppler factor from the speed of sound, a second Play, the failures of its steps, its clean-up, and a second start of the module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "modules/vr/classes/prs/micro/ds/ds.h"
#include "sound_scene.h"

namespace scene_test {
namespace {

const std::vector<std::string> PlayCalls(const std::string &format) {
  return {"Device.CreateSoundBuffer(0x11, 0, none)", "Buffer.QueryListener()", "Buffer.SetFormat(" + format + ")",
          "Buffer.Play(0, 0, 1)"};
}
const std::vector<std::string> FrameCalls = {"Listener.SetPosition(0, 0, 0, 1)",
                                             "Listener.SetOrientation(0, 0, -1, 0, 1, 0, 1)", "Buffer.Play(0, 0, 1)",
                                             "Listener.CommitDeferredSettings()"};

class SoundListener : public SoundScene {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SoundScene::SetUp());
    ASSERT_NO_FATAL_FAILURE(Mirror());
  }
  void Mirror() {
    ASSERT_NO_FATAL_FAILURE(MirrorTree({"E EntityServerClass", "E/Sound SoundServerClass",
                                        "E/Sound/L MicroServerClass", "E/Sound/L/S TargetSpeakerServerClass"},
                                       {"Sound Ds"}));
    ASSERT_EQ(ClassAt("~/Vr/Client/E/Sound"), "SoundDsClientClass");
    ASSERT_EQ(ClassAt("~/Vr/Client/E/Sound/L"), "MicroDsClientClass");
    ASSERT_EQ(ClassAt("~/Vr/Client/E/Sound/L/S"), "TargetSpeakerDsClientClass");
    ASSERT_EQ(Frame(), 1u);
    Calls();
    capture.clear();
  }
  // The speaker S (or another) names this machine, or another.
  static void Name(const std::string &name, const char *speaker = "S") {
    At(("~/Vr/Server/E/Sound/L/" + std::string(speaker)).c_str(), ("SetMachineName[\"" + name + "\"]").c_str());
  }
  static std::string Micro(const char *text) { return At("~/Vr/Server/E/Sound/L", text); }
  static MicroDsClientClass_Record *Listener() { return (MicroDsClientClass_Record *)Object("~/Vr/Client/E/Sound/L"); }
};

// Until a speaker asks, nothing of the listener reaches the unit; its Play makes the primary
// buffer with the 3-D listener in the speaker's format and plays it looped; each frame then puts
// the listener where the identity matrix says, plays on and commits.
TEST_F(SoundListener, PlaysWhenItsSpeakerAsksAndIsPlacedEveryFrame) {
  for (int i = 0; i < 3; i++) EXPECT_EQ(Frame(), 1u);
  EXPECT_EQ(Micro("SetSoundSpeed[660.0]"), "660.000000");
  EXPECT_EQ(Calls(), std::vector<std::string>{});
  EXPECT_EQ(Listener()->Playing, 0u);

  Name(MachineName());
  EXPECT_EQ(Calls(), PlayCalls("{1, 2, 44100, 176400, 4, 16}"));
  EXPECT_EQ(Listener()->Playing, 1u);
  EXPECT_EQ(Frame(), 1u);
  EXPECT_EQ(Calls(), FrameCalls);

  // A moved and turned listener: the translation, then front and top from the matrix's columns.
  Micro("SetTMatrix[{{0.0, 0.0, 1.0, 1.0}, {0.0, 1.0, 0.0, 2.0}, {-1.0, 0.0, 0.0, 3.0}, {0.0, 0.0, 0.0, 1.0}}]");
  Calls();
  EXPECT_EQ(Frame(), 1u);
  const std::vector<std::string> moved = Calls();
  ASSERT_EQ(moved.size(), 4u);
  EXPECT_EQ(moved[0], "Listener.SetPosition(1, 2, 3, 1)");
  EXPECT_EQ(moved[1], "Listener.SetOrientation(-1, 0, 0, 0, 1, 0, 1)");
}

// The format of every request sets the block alignment and the byte rate; a second Play gives
// back the primary buffer and listener of the first before it takes new ones.
TEST_F(SoundListener, EachPlayTakesTheFormatOfItsRequest) {
  Name(MachineName());
  ASSERT_EQ(Calls().size(), 4u);
  const std::string speaker = "~/Vr/Client/E/Sound/L/S";
  At(speaker.c_str(), "SetChannels[1]");
  std::vector<std::string> restart = {"Buffer.Stop()", "Listener.Release()", "Buffer.Release()"};
  for (const std::string &call : PlayCalls("{1, 1, 44100, 88200, 2, 16}")) restart.push_back(call);
  EXPECT_EQ(Calls(), restart);
  At(speaker.c_str(), "SetBitsPerSample[12]");
  EXPECT_EQ(Calls().back(), "Buffer.Play(0, 0, 1)");
  At(speaker.c_str(), "SetSamplingRate[22050]");
  const std::vector<std::string> last = Calls();
  ASSERT_EQ(last.size(), 7u);
  EXPECT_EQ(last[5], "Buffer.SetFormat({1, 1, 22050, 22050, 1, 12})");
}

// The Doppler factor is 330 over the speed of sound, deferred; a speed that is not positive and
// finite is refused and the factor stays. The change reaches the hook once, through the
// notify pass; a full update runs it too.
TEST_F(SoundListener, TheSpeedOfSoundSetsTheDopplerFactor) {
  Name(MachineName());
  Calls();
  const struct {
    const char *speed;
    const char *call;
  } cases[] = {{"330.0", "Listener.SetDopplerFactor(1, 1)"}, {"660.0", "Listener.SetDopplerFactor(0.5, 1)"},
               {"165.0", "Listener.SetDopplerFactor(2, 1)"}, {"0.0", nullptr},
               {"-330.0", nullptr}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.speed);
    capture.clear();
    Micro((std::string("SetSoundSpeed[") + c.speed + "]").c_str());
    const std::vector<std::string> calls = Calls();
    if (c.call) {
      EXPECT_EQ(calls, std::vector<std::string>{c.call});
      EXPECT_EQ(capture.text(), "");
    } else {
      EXPECT_EQ(calls, std::vector<std::string>{});
      EXPECT_TRUE(capture.contains("Error, Administrator, Failed to set speed of sound.\n")) << capture.text();
    }
  }
  // A speed the script cannot write, put in the server's block: the full update refuses it too.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::memcpy(CLN_ServerBlock(Object("~/Vr/Client/E/Sound/L"), &MicroInterface), &nan, sizeof(nan));
  capture.clear();
  EXPECT_EQ(Shell("~/Vr/Server/E/Sound/L/UpdateAllData;"), 1u);
  EXPECT_TRUE(capture.contains("Failed to set speed of sound.\n")) << capture.text();
  const std::vector<std::string> full = Calls();
  EXPECT_EQ(full.size(), 2u);
  for (const std::string &call : full) EXPECT_EQ(call.find("Doppler"), std::string::npos) << call;

  // A member message of this machine's server leaves the server's block alone and runs the hook.
  Micro("SetSoundSpeed[330.0]");
  Calls();
  EXPECT_EQ(Send(Id("~/Vr/Client/E/Sound/L"), Id("~/Vr/Server/E/Sound/L"), "SoundSpeed", '\0' + Bytes(660.0f)), 1u);
  EXPECT_EQ(Calls(), std::vector<std::string>{"Listener.SetDopplerFactor(1, 1)"});
  EXPECT_EQ(Micro("GetSoundSpeed[]"), "330.000000");
}

// A step of Play that fails is reported, the listener does not play and its speaker reports the
// failed request and asks again at every frame; a failed commit fails the frame's update.
TEST_F(SoundListener, AFailedStepIsReportedAndPlayIsAskedForAgain) {
  PLAT_SoundRecorderFail("Buffer.SetFormat", DSERR_BADFORMAT);
  Name(MachineName());
  EXPECT_TRUE(capture.contains("MicroDsClientClass_Play, Failed to set format for primary buffer.\n"))
      << capture.text();
  EXPECT_TRUE(capture.contains("Warning, Administrator, Failed to call Play method.\n")) << capture.text();
  EXPECT_EQ(Listener()->Playing, 0u);
  Calls();
  capture.clear();
  Frame();
  EXPECT_EQ(countOf(capture.text(), "Failed to call Play method.\n"), 1) << capture.text();
  EXPECT_EQ(Calls().size(), 5u);  // the release of the last attempt's two, then three steps

  PLAT_SoundRecorderFail("Buffer.SetFormat", DS_OK);
  Frame();
  EXPECT_EQ(Listener()->Playing, 1u);
  Calls();
  PLAT_SoundRecorderFail("Listener.CommitDeferredSettings", DSERR_GENERIC);
  capture.clear();
  Frame();
  EXPECT_TRUE(capture.contains("MicroDsClientClass_Render, Failed to commit all deferred settings.\n"))
      << capture.text();
  EXPECT_TRUE(capture.contains("Failed to update object.\n")) << capture.text();
  PLAT_SoundRecorderFail("Listener.CommitDeferredSettings", DS_OK);
}

// Two speakers that name this machine both ask; the later request's format plays, and a Stop of
// either stops the listener. The clean-up of a playing listener gives its interfaces back.
TEST_F(SoundListener, TwoSpeakersTheLaterFormatPlays) {
  ASSERT_EQ(Add("T", "TargetSpeakerServerClass", "~/Vr/Server/E/Sound/L"), 1u);
  ASSERT_EQ(ClassAt("~/Vr/Client/E/Sound/L/T"), "TargetSpeakerDsClientClass");
  At("~/Vr/Client/E/Sound/L/T", "SetChannels[1]");
  Name(MachineName(), "S");
  Name(MachineName(), "T");
  Frame();  // T's first frame
  std::vector<std::string> formats;
  for (const std::string &call : Calls())
    if (call.rfind("Buffer.SetFormat", 0) == 0) formats.push_back(call);
  EXPECT_EQ(formats, (std::vector<std::string>{"Buffer.SetFormat({1, 2, 44100, 176400, 4, 16})",
                                               "Buffer.SetFormat({1, 1, 44100, 88200, 2, 16})"}));
  Name("Elsewhere", "S");
  EXPECT_EQ(Calls(), std::vector<std::string>{"Buffer.Stop()"});
  EXPECT_EQ(Listener()->Playing, 0u);
  // T asks again at once, for its format: the earlier interfaces go first.
  Name("Elsewhere", "T");
  Name(MachineName(), "T");
  std::vector<std::string> again = {"Listener.Release()", "Buffer.Release()"};
  for (const std::string &call : PlayCalls("{1, 1, 44100, 88200, 2, 16}")) again.push_back(call);
  EXPECT_EQ(Calls(), again);
  Shell("~/Vr/Server/E/Sound/DelObject L;");
  Frame();
  const std::vector<std::string> gone = Calls();
  EXPECT_NE(std::find(gone.begin(), gone.end(), "Listener.Release()"), gone.end()) << Joined(gone);
  EXPECT_NE(std::find(gone.begin(), gone.end(), "Buffer.Release()"), gone.end()) << Joined(gone);
}

// A second start of the module while the server runs registers nothing again: each change still
// runs its hook once. The hooks that the lists keep do nothing while the module is down.
TEST_F(SoundListener, ASecondStartRunsEachHookOnce) {
  const uint32_t handle = Object("~/Vr/Client/E/Sound/L")->handle;
  Shell("~/Vr/Client/DelChildren;");
  Shell("~/Vr/Client/Disconnect;");
  Shell("~/Vr/Server/DelChildren;");
  ASSERT_EQ(StopSound(), 1u) << capture.text();
  EXPECT_EQ(DSCLN_IsStarted(), 0u);
  EXPECT_EQ(MICRO_SoundSpeedUpdate(handle), 1u);
  ASSERT_EQ(StartSound(), 1u) << capture.text();
  EXPECT_FALSE(capture.contains("Overriding member")) << capture.text();
  ASSERT_NO_FATAL_FAILURE(Mirror());
  Name(MachineName());
  Calls();
  Micro("SetSoundSpeed[660.0]");
  EXPECT_EQ(Calls(), std::vector<std::string>{"Listener.SetDopplerFactor(0.5, 1)"});
  EXPECT_EQ(At("~/Vr/Client/E/Sound/L/S", "{GetChannels[], GetBitsPerSample[], GetSamplingRate[]}"),
            "List[2,16,44100]");
}

// The module's clean-up takes its objects along with its classes, after the device went: a
// playing listener and its speaker go quietly.
TEST_F(SoundListener, TheModulesCleanupTakesAPlayingListenerAlongQuietly) {
  Name(MachineName());
  ASSERT_EQ(Listener()->Playing, 1u);
  capture.clear();
  ASSERT_EQ(StopSound(), 1u) << capture.text();
  EXPECT_EQ(ClassAt("~/Vr/Client/E/Sound/L"), "-");
  EXPECT_EQ(countOf(capture.text(), "Error"), 0) << capture.text();
  EXPECT_EQ(countOf(capture.text(), "Warning"), 0) << capture.text();
}

}  // namespace
}  // namespace scene_test
