// The speaker's requests to its listener, seen by a recording stand-in for the listener, with both objects mirrored for a server on another machine: Play once this machine's name is set and the first frame ran, Stop when the name changes, Restart for every format change, Stop at the clean-up of a playing speaker, and failed requests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modules/objsys/class/class.h"
#include "modules/objsys/classes/classes.h"
#include "remote_scene.h"

namespace scene_test {
namespace {

// What reached the stand-in: "Play(2, 16, 44100)", "Restart(...)", "Stop", each with the
// asynchronous and channel bits and the system level, else marked "(flags)".
std::vector<std::string> &Requests() {
  static std::vector<std::string> requests;
  return requests;
}
uint32_t &Answer() {
  static uint32_t answer = 1;
  return answer;
}
std::string Flags(const OBJSYS_MethodBlock *block) {
  return (block->flags & 0x6F) == (OBJSYS_BlockAsync | OBJSYS_BlockChannel) ? "" : "(flags)";
}
uint32_t FormatRequest(const char *method, const OBJSYS_MethodBlock *block) {
  std::string request = method;
  if (block->length == 13) {
    uint32_t words[3];
    std::memcpy(words, OBJSYS_GetBlockPayload(block) + 1, sizeof(words));
    request += "(" + std::to_string(words[0]) + ", " + std::to_string(words[1]) + ", " + std::to_string(words[2]) + ")";
  } else {
    request += "(" + std::to_string(block->length) + " bytes)";
  }
  Requests().push_back(request + Flags(block));
  return Answer();
}
uint32_t StubPlay(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *block) {
  return FormatRequest("Play", block);
}
uint32_t StubRestart(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *block) {
  return FormatRequest("Restart", block);
}
uint32_t StubStop(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *block) {
  Requests().push_back(std::string("Stop") + (block->length == 1 && !*OBJSYS_GetBlockPayload(block) ? "" : "(text)") +
                       Flags(block));
  return Answer();
}

class SoundSpeaker : public SoundRemote {
 protected:
  static constexpr const char *Stub = "ListenerStubDsClientClass";
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SoundRemote::SetUp());
    ASSERT_EQ(OBJSYS_AddClass(Stub, "DsClientClass"), 1u);
    OBJSYS_ClassRecord *stub = ObjsysClass(Stub);
    ASSERT_EQ(OBJSYS_AddMethod(stub, "Play", StubPlay, OBJSYS_LevelSystem), 1u);
    ASSERT_EQ(OBJSYS_AddMethod(stub, "Restart", StubRestart, OBJSYS_LevelSystem), 1u);
    ASSERT_EQ(OBJSYS_AddMethod(stub, "Stop", StubStop, OBJSYS_LevelSystem), 1u);
    ASSERT_NE(Mirror("P", "ListenerStubClientClass", 70), nullptr) << capture.text();
    ASSERT_NE(Mirror("T", "TargetSpeakerClientClass", 71, "/P"), nullptr) << capture.text();
    Requests().clear();
    Answer() = 1;
    capture.clear();
  }
  void TearDown() override {
    Shell("~/Vr/Client/DelChildren;");
    OBJSYS_DelClass(Stub);
    SoundRemote::TearDown();
  }
  // The speaker's server names a machine, as a member message of its whole field.
  static uint32_t Name(const std::string &name, const char *speaker = "T", uint32_t server = 71) {
    std::string field = name;
    field.resize(256, '\0');
    return Send(Id(("~/Vr/Client/G/P/" + std::string(speaker)).c_str()), RemoteId(5, server), "MachineName", field);
  }
  static std::vector<std::string> Taken() {
    std::vector<std::string> requests = Requests();
    Requests().clear();
    return requests;
  }
  using Log = std::vector<std::string>;
};

// The name of this machine, set before the first frame, plays at that frame and only then; another
// name stops the listener once, and this machine's name again plays at once.
TEST_F(SoundSpeaker, ThisMachinesNamePlaysFromTheFirstFrame) {
  EXPECT_EQ(Name(MachineName()), 1u);
  EXPECT_EQ(Taken(), Log{});
  Frame();
  EXPECT_EQ(Taken(), Log{"Play(2, 16, 44100)"});
  Frame();
  EXPECT_EQ(Taken(), Log{});
  Name("Elsewhere");
  Name("Nowhere");
  Frame();
  EXPECT_EQ(Taken(), Log{"Stop"});
  Name(MachineName());
  EXPECT_EQ(Taken(), Log{"Play(2, 16, 44100)"});
  // A longer text that begins with the name, or the name cut short, is another machine.
  Name(MachineName() + "2");
  Name(MachineName().substr(0, MachineName().size() - 1));
  EXPECT_EQ(Taken(), Log{"Stop"});
  // Through a full update of the level as well.
  std::string field = MachineName();
  field.resize(256, '\0');
  EXPECT_EQ(Send(Id("~/Vr/Client/G/P/T"), RemoteId(5, 71), "UpdateAllData", Named("TargetSpeaker", field)), 1u);
  EXPECT_EQ(Taken(), Log{"Play(2, 16, 44100)"});
  EXPECT_EQ(capture.text(), "");
}

// The empty name that a speaker starts with selects no machine: the listener never plays.
TEST_F(SoundSpeaker, TheEmptyNameSelectsNoMachine) {
  Name("");
  for (int i = 0; i < 3; i++) Frame();
  EXPECT_EQ(Taken(), Log{});
}

// Every format member set on the speaker sends Restart with the whole format, selected or not; a
// value the setter refuses sends nothing.
TEST_F(SoundSpeaker, EachFormatChangeSendsRestart) {
  const char *speaker = "~/Vr/Client/G/P/T";
  EXPECT_EQ(At(speaker, "{GetChannels[], GetBitsPerSample[], GetSamplingRate[]}"), "List[2,16,44100]");
  At(speaker, "SetSamplingRate[22050]");
  At(speaker, "SetChannels[1]");
  At(speaker, "SetBitsPerSample[8]");
  EXPECT_EQ(Taken(), (Log{"Restart(2, 16, 22050)", "Restart(1, 16, 22050)", "Restart(1, 8, 22050)"}));
  At(speaker, "SetChannels[\"two\"]");
  EXPECT_EQ(Taken(), Log{});
  Name(MachineName());
  Frame();
  EXPECT_EQ(Taken(), Log{"Play(1, 8, 22050)"});
}

// The start-up of a speaker sends nothing (its defaults are no change of format); the clean-up
// of a playing speaker stops its listener, of one that never played, nothing.
TEST_F(SoundSpeaker, TheCleanupOfAPlayingSpeakerStopsItsListener) {
  ASSERT_NE(Mirror("U", "TargetSpeakerClientClass", 72, "/P"), nullptr);
  EXPECT_EQ(Taken(), Log{});
  Name(MachineName());
  Frame();
  EXPECT_EQ(Taken(), Log{"Play(2, 16, 44100)"});
  EXPECT_EQ(Shell("~/Vr/Client/G/P/DelObject U;"), 1u);
  EXPECT_EQ(Taken(), Log{});
  EXPECT_EQ(Shell("~/Vr/Client/G/P/DelObject T;"), 1u);
  EXPECT_EQ(Taken(), Log{"Stop"});
}

// A refused Play is a warning and is asked again at every frame while the speaker stays
// selected; a refused Stop or Restart is not asked again.
TEST_F(SoundSpeaker, RefusedRequestsAreWarnings) {
  Answer() = 0;
  Name(MachineName());
  Frame();
  Frame();
  EXPECT_EQ(Taken(), (Log{"Play(2, 16, 44100)", "Play(2, 16, 44100)"}));
  EXPECT_EQ(countOf(capture.text(), "Warning, Administrator, Failed to call Play method.\n"), 2) << capture.text();
  Answer() = 1;
  Frame();
  Answer() = 0;
  capture.clear();
  Name("Elsewhere");
  At("~/Vr/Client/G/P/T", "SetSamplingRate[48000]");
  Frame();
  EXPECT_EQ(Taken(), (Log{"Play(2, 16, 44100)", "Stop", "Restart(2, 16, 48000)"}));
  // (The setter answers the refusal, which the language reports after the warning.)
  EXPECT_EQ(countOf(capture.text(), "Warning, Administrator, Failed to call Stop method.\n"), 1) << capture.text();
  EXPECT_EQ(countOf(capture.text(), "Warning, Administrator, Failed to call Restart method.\n"), 1);
}

}  // namespace
}  // namespace scene_test
