// Key-framed controllers on fixed half-second steps: the curve through the keys, playing, looping and stopping, the value call's bytes, refused key lists, bad periods, unset targets and the level of the calls.
#include <cmath>
#include <cstring>

#include "modules/control/control.h"
#include "modules/objsys/machine/machine.h"
#include "modules/objsys/method/method.h"
#include "modules/physics/physics_test.h"
#include "support/testdriver.h"

namespace control_test {
namespace {

using scene_test::Messages;
using scene_test::Received;

const char *const Ramp = "{{0, {0, 0, 0, 0}}, {1, {1, 2, 3, 4}}}";

// The four floats of a value call behind its pad byte.
std::vector<float> ValueOf(const Received &r) {
  std::vector<float> v(4);
  EXPECT_EQ(r.payload.size(), 17u);
  EXPECT_EQ(r.payload[0], '\0');
  if (r.payload.size() >= 17) std::memcpy(v.data(), r.payload.data() + 1, 16);
  return v;
}
void ExpectValue(const std::vector<float> &got, const std::vector<float> &want, const std::string &what,
                 float tolerance = 1e-6f) {
  ASSERT_EQ(got.size(), 4u) << what;
  for (int k = 0; k < 4; k++) EXPECT_NEAR(got[k], want[k], tolerance) << what << " [" << k << "]";
}

class Controller : public physics_test::PhysicsTest {
 protected:
  void SetUp() override {
    physicsModules.push_back("control");
    ASSERT_NO_FATAL_FAILURE(PhysicsTest::SetUp());
  }
  // A controller "~/<name>" driving the "Value" of the recording client "~/C" along the keys.
  ControlVector4fClass_Record *Control(const std::string &keys = Ramp, const std::string &name = "Q") {
    if (!haveClient) Client("C");
    haveClient = true;
    auto *controller = reinterpret_cast<ControlVector4fClass_Record *>(Make(name, "ControlVector4fClass"));
    Do(name, "{SetTargetObject[GetObject[\"~/C\"]], SetProperty[\"Value\"], SetKeyList[" + keys + "]}");
    capture.clear();
    scene_test::ClearInbox();
    return controller;
  }
  // The values the client received since the last look.
  static std::vector<std::vector<float>> Sent(const char *method = "Value") {
    std::vector<std::vector<float>> values;
    for (const Received &r : Messages(method)) values.push_back(ValueOf(r));
    scene_test::ClearInbox();
    return values;
  }
  static std::vector<float> At(const ControlVector4fClass_Record *c, float phase) {
    std::vector<float> v(4);
    CONTROL_EvaluateVector4f(&c->Keys, v.data(), phase);
    return v;
  }
  bool haveClient = false;
};

// Two keys over a period of 2 s: each frame sends the value at its phase, one second after
// "Play" the half-way value; a phase of exactly 1 keeps playing, the first frame beyond it
// sends the end value and stops. The block: the property's hash, 17 bytes, flags 0x60.
TEST_F(Controller, PlayingSendsTheCurveAndStopsAtItsEnd) {
  ControlVector4fClass_Record *c = Control();
  Do("Q", "SetPeriod[2.0]");
  ASSERT_EQ(Send("Q", "Play", ""), 1u);
  EXPECT_EQ(Do("Q", "GetPlaying[]"), "True");
  const float want[][4] = {{0.25f, 0.5f, 0.75f, 1}, {0.5f, 1, 1.5f, 2}, {0.75f, 1.5f, 2.25f, 3}, {1, 2, 3, 4},
                           {1, 2, 3, 4}};
  for (int f = 0; f < 5; f++) {
    Step();
    const std::vector<Received> sent = Messages("Value");
    ASSERT_EQ(sent.size(), 1u) << "frame " << f << " " << scene_test::Log();
    EXPECT_EQ(sent[0].client, "C");
    EXPECT_EQ(sent[0].flags, 0x60);
    ExpectValue(ValueOf(sent[0]), {want[f][0], want[f][1], want[f][2], want[f][3]}, "frame " + std::to_string(f));
    EXPECT_EQ(c->Playing, f < 4 ? 1 : 0) << "frame " << f;
    scene_test::ClearInbox();
  }
  Step();
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(capture.text().find("Error"), std::string::npos) << capture.text();
}

// The polynomial of lowest degree through the keys, per component; the numbers of a key as Real,
// Integer or Rational, a fifth vector element ignored; the key list reads back as stored.
TEST_F(Controller, TheCurvePassesThroughTheKeys) {
  ControlVector4fClass_Record *c = Control("{{0, {0, 0, 0, 0}}, {0.5, {1, 0, 0, 0}}, {1, {0, 0, 0, 0}}}");
  for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.5f})
    ExpectValue(At(c, t), {4 * t - 4 * t * t, 0, 0, 0}, "three keys at " + std::to_string(t), 1e-5f);
  const struct {
    const char *keys;
    const char *readBack;
    float at, x;  // x of the value at that phase
  } cases[] = {
      {"{}", "List[]", 0.5f, 0},
      {"{{0.25, {7, 8, 9, 10}}}", "List[List[0.250000,List[7.000000,8.000000,9.000000,10.000000]]]", 3.0f, 7},
      {"{{Rational[1, 2], {1, 2, 3, 4, 5}}}", "List[List[0.500000,List[1.000000,2.000000,3.000000,4.000000]]]", 0, 1},
      {"{{1, {Rational[-3, 4], 0, 0, 0}, Extra}, {-1, {0.75, 0, 0, 0}}}",
       "List[List[1.000000,List[-0.750000,0.000000,0.000000,0.000000]],List[-1.000000,List[0.750000,0.000000,0.000000,"
       "0.000000]]]",
       0, 0},
      {"{{0, {0, 0, 0, 0}}, {1, {1, 0, 0, 0}}, {2, {8, 0, 0, 0}}, {3, {27, 0, 0, 0}}}", nullptr, 1.5f, 3.375f},
  };
  for (const auto &k : cases) {
    EXPECT_EQ(Do("Q", std::string("SetKeyList[") + k.keys + "]").find("KeyList"), std::string::npos) << k.keys;
    if (k.readBack) {
      EXPECT_EQ(Do("Q", "GetKeyList[]"), k.readBack) << k.keys;
    }
    EXPECT_NEAR(At(c, k.at)[0], k.x, 1e-5f) << k.keys;
  }
  EXPECT_EQ(capture.text().find("Error"), std::string::npos) << capture.text();
}

// A refused key list leaves the keys, their count and the curve as they were: five keys, a
// part that is no list or no number, a short vector, a key without a vector, and two keys at
// one phase, which the inverse refuses as singular.
TEST_F(Controller, RefusedKeyListsKeepTheEarlierKeys) {
  ControlVector4fClass_Record *c = Control("{{0, {0, 0, 0, 0}}, {1, {1, 2, 3, 4}}, {2, {0, 0, 0, 0}}}");
  const CONTROL_Keys before = c->Keys;
  const std::string readBack = Do("Q", "GetKeyList[]");
  const struct {
    const char *keys;
    const char *message;
  } refusals[] = {
      {"{{0, {0, 0, 0, 0}}, {1, {1, 1, 1, 1}}, {2, {2, 2, 2, 2}}, {3, {3, 3, 3, 3}}, {4, {4, 4, 4, 4}}}",
       "CONTROL_SetKeys, Only 4 keys supported.\n"},
      {"{{0, {5, 5, 5, 5}}, {1, {1, 1, 1}}}", "CONTROL_SetKeys, Expecting vector elements.\n"},
      {"{{0, {5, 5, 5, 5}}, 1}", "CONTROL_SetKeys, List expected.\n"},
      {"{{0, {5, 5, 5, 5}}, {1, 2}}", "CONTROL_SetKeys, List expected.\n"},
      {"{{0, {5, 5, 5, 5}}, {1}}", "CONTROL_SetKeys, Key of a phase and a vector expected.\n"},
      {"{{\"a\", {5, 5, 5, 5}}}", "CONTROL_SetKeys, Real expected.\n"},
      {"{{0, {5, x, 5, 5}}}", "CONTROL_SetKeys, Real expected.\n"},
      {"{{0.5, {5, 5, 5, 5}}, {0.5, {1, 1, 1, 1}}}", "MTH_Inverse, Inverse of a singular matrix is not defined\n"},
      {"{{0, {5, 5, 5, 5}}, {1, {1, 1, 1, 1}}, {1, {2, 2, 2, 2}}, {3, {3, 3, 3, 3}}}",
       "MTH_Inverse, Inverse of a singular matrix is not defined\n"},
      {"5", "CONTROL_SetKeys, List expected.\n"},
      {"", "CONTROL_SetKeys, Wrong number of arguments. (1 expected)\n"},
  };
  for (const auto &r : refusals) {
    capture.clear();
    Do("Q", std::string("SetKeyList[") + r.keys + "]");
    EXPECT_NE(capture.text().find(r.message), std::string::npos) << r.keys << "\n" << capture.text();
    EXPECT_EQ(std::memcmp(&c->Keys, &before, sizeof before), 0) << r.keys;
    EXPECT_EQ(Do("Q", "GetKeyList[]"), readBack) << r.keys;
  }
}

// The phase wraps at each period while looping, keeping its sign behind the start; "Stop" ends
// the values and "Play" starts again at phase 0; Playing set without "Play" long after the
// start sends the end value once. PingPong and Reverse are kept and read back.
TEST_F(Controller, LoopingStoppingAndPlayingAgain) {
  ControlVector4fClass_Record *c = Control();
  Do("Q", "{SetLooping[True], SetPlaying[True]}");
  const struct {
    int64_t fromStart;  // microseconds at the next frame
    float x;
  } loops[] = {{2250000, 0.25f}, {-250000, -0.25f}, {3000000, 0.0f}};
  for (const auto &l : loops) {
    c->StartTime = Now() + 500000 - l.fromStart;
    Step();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NEAR(sent[0][0], l.x, 1e-6f) << l.fromStart;
  }
  Do("Q", "{SetLooping[False], SetPeriod[2.0]}");
  ASSERT_EQ(Send("Q", "Play", ""), 1u);
  Step(2);
  ASSERT_EQ(Send("Q", "Stop", ""), 1u);
  scene_test::ClearInbox();
  Step(2);
  EXPECT_TRUE(Sent().empty());
  ASSERT_EQ(Send("Q", "Play", ""), 1u);
  Step();
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NEAR(sent[0][0], 0.25f, 1e-6f);

  // Stopped, then set playing through the member: the start stays where "Play" put it.
  ASSERT_EQ(Send("Q", "Stop", ""), 1u);
  Step(6);
  Do("Q", "SetPlaying[True]");
  Step();
  sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  ExpectValue(sent[0], {1, 2, 3, 4}, "end value");
  EXPECT_EQ(Do("Q", "GetPlaying[]"), "False");
  Step();
  EXPECT_TRUE(Sent().empty());

  EXPECT_EQ(Do("Q", "{SetPingPong[True], SetReverse[True], GetPingPong[], GetReverse[], GetLooping[]}"),
            "List[True,True,True,True,False]");
}

// The property names the target's method: at most 15 characters are kept, and the call's name
// hash is theirs.
TEST_F(Controller, TheMethodNameIsCutToFifteenCharacters) {
  ASSERT_EQ(OBJSYS_AddMethod(ObjsysClass("SceneClientClass"), "ABCDEFGHIJKLMNO", scene_test::ClientRecord,
                             OBJSYS_LevelUser),
            1u);
  Control();
  Do("Q", "{SetProperty[\"ABCDEFGHIJKLMNOPQRST\"], SetPlaying[True]}");
  EXPECT_EQ(Do("Q", "GetProperty[]"), "\"ABCDEFGHIJKLMNO\"");
  Step();
  const std::string hashed = "?" + std::to_string(OBJSYS_GetHashCode("ABCDEFGHIJKLMNO", 15));
  EXPECT_EQ(Sent(hashed.c_str()).size(), 1u) << scene_test::Log() << capture.text();
  capture.clear();
  Do("Q", "SetProperty[5]");
  Do("Q", "SetProperty[]");
  EXPECT_NE(capture.text().find("CONTROL_SetProperty, String expected.\n"), std::string::npos);
  EXPECT_NE(capture.text().find("CONTROL_SetProperty, Wrong number of arguments. (1 expected)\n"), std::string::npos);
  EXPECT_EQ(Do("Q", "GetProperty[]"), "\"ABCDEFGHIJKLMNO\"");
}

// A period that is no positive finite number stops playing at the next frame with its message,
// sending nothing; an unset target sends nothing and the update succeeds, playing or not.
TEST_F(Controller, ABadPeriodStopsAndAnUnsetTargetIsQuiet) {
  ControlVector4fClass_Record *c = Control();
  for (const char *period : {"0.0", "-1.0", "Infinity"}) {
    Do("Q", std::string("{SetPeriod[") + period + "], SetPlaying[True]}");
    capture.clear();
    Step();
    EXPECT_TRUE(Sent().empty()) << period;
    EXPECT_EQ(c->Playing, 0) << period;
    EXPECT_EQ(capture.text(), "Error, Administrator, ControlVector4fClass_Update, Invalid period.\n") << period;
  }
  Do("Q", "{SetPeriod[1.0], SetTargetObject[InvalidObject]}");
  for (const char *playing : {"False", "True"}) {
    Do("Q", std::string("SetPlaying[") + playing + "]");
    capture.clear();
    ASSERT_EQ(Frame(), 1u);
    EXPECT_EQ(capture.text(), "") << playing;
  }
  EXPECT_EQ(Do("Q", "GetTargetObject[]"), "InvalidObject");
  // A refused target keeps the earlier one.
  Do("Q", "SetTargetObject[GetObject[\"~/C\"]]");
  const std::string before = Do("Q", "GetTargetObject[]");
  Do("Q", "SetTargetObject[Object[9, 1.0]]");
  EXPECT_EQ(Do("Q", "GetTargetObject[]"), before);
}

// A controller set up by a peer that has not logged in (through the tests' transfer driver) calls
// at the user level: it drives a user-level method, never a scene object's system-level
// member message. Set up again locally, it reaches that member.
TEST_F(Controller, APeerSetsUpAControllerThatCannotDriveASystemLevelMethod) {
  ASSERT_EQ(testdriver::Install(2), 1u);
  int fds[2];
  ASSERT_TRUE(testdriver::LinkTwoMachines(fds));
  OBJSYS_SetAccess(1);
  OBJSYS_SetPassword("pw");
  OBJSYS_SetProtected(0);
  ASSERT_EQ(Add("V", "Vector4fServerClass"), 1u);
  Control();
  const OBJSYS_ObjectIdClass remote = OBJSYS_InitObjectIdParts(2, testdriver::Address(2), 0, HandleOf("Q"));
  auto peer = [&](const std::string &text) {
    EXPECT_TRUE(Call(remote, "ConEvaluate", text.c_str(), OBJSYS_LevelUser).present) << text;
  };
  peer("{SetTargetObject[GetObject[\"~/Vr/Server/V\"]], SetPlaying[True]}");
  EXPECT_EQ(Do("Q", "GetPlaying[]"), "True") << capture.text();
  Step(2);
  EXPECT_EQ(scene_test::SceneTest::At("~/Vr/Server/V", "GetValue[]"), "List[0.000000,0.000000,0.000000,0.000000]");
  peer("{SetTargetObject[GetObject[\"~/C\"]], SetPlaying[True]}");
  Step();
  const std::vector<Received> sent = Messages("Value");
  ASSERT_EQ(sent.size(), 1u) << scene_test::Log() << capture.text();
  EXPECT_EQ(sent[0].flags, 0x61);
  Do("Q", "{SetTargetObject[GetObject[\"~/Vr/Server/V\"]], SetPlaying[True]}");
  Step();
  EXPECT_EQ(scene_test::SceneTest::At("~/Vr/Server/V", "GetValue[]"), "List[1.000000,2.000000,3.000000,4.000000]");
  testdriver::CloseLinks();
  testdriver::Remove();
  OBJSYS_SetPassword(nullptr);
  Shell("~/Vr/Server/DelObject V;");
}

}  // namespace
}  // namespace control_test
