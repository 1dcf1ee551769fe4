// The server root's simulation time on a clock the test drives: fixed steps, the scaled clock, the rate's refusal, the time stamps its clients receive and the script time source.
#include <cstring>
#include <string>

#include "scene_test.h"

namespace scene_test {
namespace {

uint64_t clockNow = 0;
uint32_t FakeClock(uint64_t *stamp) {
  *stamp = clockNow;
  return 1;
}

class TimeTest : public SceneTest {
 protected:
  void SetUp() override {
    clockNow = 1000000;
    SRV_SetServerClock(FakeClock);
    ASSERT_NO_FATAL_FAILURE(SceneTest::SetUp());
  }
  void TearDown() override {
    Shell("~/DelObject T;");
    SceneTest::TearDown();
    SRV_SetServerClock(nullptr);
  }
  static uint64_t Now() {
    uint64_t time = 0;
    SRV_GetTimeStamp(&time);
    return time;
  }
  static std::string Root(const char *text) { return At("~/Vr/Server", text); }
  // Runs the frames, the clock moving on by step before each.
  static void Frames(uint32_t count, uint64_t step = 0) {
    for (uint32_t i = 0; i < count; i++) {
      clockNow += step;
      ASSERT_EQ(Frame(), 1u);
    }
  }
};

TEST_F(TimeTest, TheRootStartsWithItsDefaults) {
  EXPECT_EQ(Root("{GetRealTime[], GetUpdateRate[], GetTimeScale[], GetSimulationTime[]}"),
            "List[True,Rational[25,1],1.000000,0.000000]");
  EXPECT_EQ(Now(), 0u);
}

TEST_F(TimeTest, FixedStepsFollowTheUpdateRateTruncated) {
  ASSERT_EQ(Root("SetRealTime[False]"), "False");
  Frames(10, 12345);
  EXPECT_EQ(Now(), 400000u);
  EXPECT_EQ(Root("GetSimulationTime[]"), "0.400000");
  ASSERT_EQ(Root("SetUpdateRate[Rational[30, 1]]"), "Rational[30,1]");
  Frames(1);
  EXPECT_EQ(Now(), 433333u);
  Frames(2);
  EXPECT_EQ(Now(), 499999u);
}

TEST_F(TimeTest, RealTimeFramesScaleTheClock) {
  Frames(1, 1000);
  EXPECT_EQ(Now(), 1000u);
  ASSERT_EQ(Root("SetTimeScale[0.0]"), "0.000000");
  Frames(3, 1000);
  EXPECT_EQ(Now(), 1000u);
  ASSERT_EQ(Root("SetTimeScale[2.0]"), "2.000000");
  Frames(1, 500);
  EXPECT_EQ(Now(), 2000u);
  // Fixed frames leave the last clock reading alone: the next real-time frame adds all the time
  // since the last real-time frame, scaled.
  ASSERT_EQ(Root("SetRealTime[False]"), "False");
  Frames(2, 100000);
  EXPECT_EQ(Now(), 82000u);
  ASSERT_EQ(Root("SetRealTime[True]"), "True");
  Frames(1, 50000);
  EXPECT_EQ(Now(), 82000u + 2u * 250000u);
}

TEST_F(TimeTest, ARateOfNoFramesIsRefusedAndTheOldRateStays) {
  ASSERT_EQ(Root("SetRealTime[False]"), "False");
  struct Case {
    const char *call;
    const char *report;
  };
  const Case cases[] = {
      {"SetUpdateRate[Rational[0, 1]]", "SetUpdateRate, Numerator and denominator must be greater than 0.\n"},
      {"SetUpdateRate[0]", "SetUpdateRate, Numerator and denominator must be greater than 0.\n"},
      {"SetUpdateRate[-25]", "SetUpdateRate, Numerator and denominator must be greater than 0.\n"},
      {"SetUpdateRate[2.5]", "SetRational"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.call);
    capture.clear();
    Root(c.call);
    EXPECT_TRUE(capture.contains(c.report)) << capture.text();
    EXPECT_EQ(Root("GetUpdateRate[]"), "Rational[25,1]");
  }
  const uint64_t before = Now();
  Frames(1);
  EXPECT_EQ(Now(), before + 40000u);
}

TEST_F(TimeTest, EveryClientGetsOneTimeStampAFrameInTheOrderTheyConnected) {
  const OBJSYS_ObjectIdClass root = Id("~/Vr/Server");
  ASSERT_EQ(Connect(root, Client("C2")), 1u);
  ASSERT_EQ(Connect(root, Client("C1")), 1u);
  ClearInbox();
  Frames(2, 1000);
  EXPECT_EQ(Log(), "C2:TimeStamp C1:TimeStamp C2:TimeStamp C1:TimeStamp ");
  const std::vector<Received> stamps = Messages("TimeStamp");
  EXPECT_EQ(stamps[3].payload, std::string(1, '\0') + Bytes(uint64_t{2000}));
  EXPECT_EQ(stamps[3].flags & 0x7F, OBJSYS_BlockAsync | OBJSYS_BlockChannel);
  // A client that disconnects from the root gets no more time stamps.
  ASSERT_EQ(Disconnect(root, Id("~/C2")), 1u);
  ClearInbox();
  Frames(1, 1000);
  EXPECT_EQ(Log(), "C1:TimeStamp ");
}

// While the module runs, the per-frame updates of scriptable objects are timed by the simulation
// time: with frames of 40 ms of it, an object due every 0.1 s updates in frames 3, 5, 8 and 10,
// however little real time the frames take.
TEST_F(TimeTest, TheSimulationTimeTimesTheUpdatesOfScriptableObjects) {
  ASSERT_EQ(Root("SetRealTime[False]"), "False");
  ASSERT_EQ(Shell("~/AddObject T IspInterfaceClass;"), 1u);
  ASSERT_EQ(At("~/T", "n = 0; UpdateFunction = Function[n = n + 1]; n"), "0");
  ASSERT_EQ(At("~/T", "SetUpdateTime[0.1]"), "0.100000");
  ASSERT_EQ(At("~/T", "SetDoUpdate[True]"), "True");
  Frames(10);
  EXPECT_EQ(At("~/T", "n"), "4");
}

// The root's four fields are variables of its context: their names read as their values, the
// simulation time as the last frame's; an assignment to one goes to its setter (and is refused as
// the setter refuses), a delayed one is refused naming the setter.
TEST_F(TimeTest, TheFieldsReadAsTheirValuesAndAssignmentsGoToTheirSetters) {
  EXPECT_EQ(Root("{RealTime, UpdateRate, TimeScale, SimulationTime}"), "List[True,Rational[25,1],1.000000,0.000000]");
  struct Case {
    const char *text;
    const char *result;
    const char *report;  // "" for none
  };
  const Case cases[] = {
      {"RealTime = False", "False", ""},
      {"UpdateRate = Rational[0, 1]", "", "SetUpdateRate, Numerator and denominator must be greater than 0.\n"},
      {"TimeScale := 2.0", "",
       "Error, User, SetDelayed, TimeScale is a variable of the object; it is set with SetTimeScale[value].\n"},
      {"TimeScale = 3.0", "3.000000", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    capture.clear();
    const std::string result = Root(c.text);
    if (*c.result) {
      EXPECT_EQ(result, c.result);
    }
    if (*c.report) {
      EXPECT_TRUE(capture.contains(c.report)) << capture.text();
    } else {
      EXPECT_EQ(capture.text(), "");
    }
  }
  EXPECT_EQ(Root("{GetRealTime[], GetUpdateRate[], GetTimeScale[]}"), "List[False,Rational[25,1],3.000000]");
  Frames(10, 12345);
  EXPECT_EQ(Now(), 400000u);
  EXPECT_EQ(Root("{SimulationTime, RealTime, TimeScale}"), "List[0.400000,False,3.000000]");
}

}  // namespace
}  // namespace scene_test
