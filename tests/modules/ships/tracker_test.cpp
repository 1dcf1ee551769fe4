// Trackers on fixed half-second steps: the orbit around a target, its bounds and axes, the smoothing, the look-at frames their sources receive, refused source lists and targets that give no matrix.
#include <cmath>
#include <cstring>

#include "modules/isp/evaluate/access.h"
#include "modules/ships/ship/tracker/tracker.h"
#include "modules/ships/ships_internal.h"
#include "ships_test.h"

namespace ships_test {
namespace {

using scene_test::Messages;
using scene_test::Received;

const double Pi = std::acos(-1.0), Degree = Pi / 180.0;

// The 16 floats of a "TMatrix" payload behind its pad byte.
std::vector<float> FrameOf(const Received &r) {
  std::vector<float> m(16);
  EXPECT_EQ(r.payload.size(), 65u);
  if (r.payload.size() >= 65) std::memcpy(m.data(), r.payload.data() + 1, 64);
  return m;
}

// The ships module starts after the set-up's two orbit functions are defined in the global
// context, as the shipped set-up script defines them, since the tracker's defaults call them.
class Tracking : public physics_test::PhysicsTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(PhysicsTest::SetUp());
    Eval("Spherical = Function[{r, t, p}, {r, t, p}]; SetSpherical = Function[Null]", *ISP_GetGlobal());
    sceneModules.push_back("ships");
    ASSERT_EQ(EXT_AddModule("ships", EXT_ModeStrict), 1u) << capture.text();
    modules++;
    target = Make("T");  // at the origin with the identity attitude
    capture.clear();
  }
  // A tracker "~/<name>" of the target "~/T" whose sources are the objects named.
  TrackerClass_Record *Tracker(const std::string &sources, const std::string &name = "K") {
    auto *tracker = reinterpret_cast<TrackerClass_Record *>(Make(name, "TrackerClass"));
    Do(name, "{SetTargetObject[GetObject[\"~/T\"]], SetSourceObjects[{" + sources + "}]}");
    capture.clear();
    scene_test::ClearInbox();
    return tracker;
  }
  static std::string Source(const std::string &path) { return "GetObject[\"" + path + "\"]"; }
  static void ExpectPosition(const TrackerClass_Record *t, const Vec &want, const std::string &what,
                             double tolerance = 1e-6) {
    for (int k = 0; k < 3; k++) EXPECT_NEAR(t->Position[k], want[k], tolerance) << what << " [" << k << "]";
  }

  PhysicsClass_Record *target = nullptr;
};

// The defaults put the goal one unit along the front axis; with the inertia of 0.5 the position
// moves half way there each frame. Each source receives a 65-byte "TMatrix" at the system level
// whose frame stands at the position, its third axis pointing away from the target, its first
// to the right of the line of sight (-x, looking down -y with z up).
TEST_F(Tracking, TheDefaultsGlideTowardsTheGoalAndFrameTheSourcesOnTheTarget) {
  Client("C1");
  Client("C2");
  TrackerClass_Record *t = Tracker(Source("~/C1") + ", " + Source("~/C2"));
  EXPECT_EQ(Do("K", "GetSourceObjects[]"), "List[GetObject[\"Root/Machine/C1\"],GetObject[\"Root/Machine/C2\"]]");
  EXPECT_EQ(t->SourceCount, 2u);
  for (double y : {0.5, 0.75}) {
    scene_test::ClearInbox();
    Step();
    ExpectPosition(t, {0, y, 0}, "position");
    const std::vector<Received> sent = Messages("TMatrix");
    ASSERT_EQ(sent.size(), 2u) << scene_test::Log();
    EXPECT_EQ(sent[0].client, "C1");
    EXPECT_EQ(sent[1].client, "C2");
    for (const Received &r : sent) {
      EXPECT_EQ(r.flags, 0x60);
      const std::vector<float> m = FrameOf(r);
      const float want[16] = {-1, 0, 0, 0, 0, 0, 1, (float)y, 0, 1, 0, 0, 0, 0, 0, 1};
      for (int i = 0; i < 16; i++) EXPECT_NEAR(m[i], want[i], 1e-6) << "element " << i << " at y " << y;
    }
  }
  // Without inertia the position is the goal at once.
  Do("K", "SetInertia[0.0]");
  Step();
  ExpectPosition(t, {0, 1, 0}, "goal");
  EXPECT_EQ(capture.text().find("Error"), std::string::npos) << capture.text();
}

// Each tracker calls the global SetSpherical as it starts.
TEST_F(Tracking, StartingATrackerCallsTheGlobalSetSpherical) {
  Eval("started = 0; SetSpherical = Function[Context[Global, started = started + 1]]", *ISP_GetGlobal());
  Tracker("", "K1");
  Tracker("", "K2");
  EXPECT_EQ(Eval("started", *ISP_GetGlobal()), "2") << capture.text();
}

// The orbit moves by the velocity per second and keeps to its bounds: the azimuth as a remainder
// of 2 pi, the radius between the nearest and farthest radius, the polar angle within the
// altitude band, whose lower bound wins when the band is turned inside out.
TEST_F(Tracking, TheOrbitKeepsToItsBounds) {
  struct Case {
    const char *name, *settings;
    int frames;
    int component;
    double low, high;  // every frame
    double last;       // after the last frame
  } cases[] = {
      {"azimuth", "SetTrackVelocity[{0.0, 0.0, 1.0}]", 30, 2, -2 * Pi, 2 * Pi, std::fmod(15.0, 2 * Pi)},
      {"radius", "SetTrackVelocity[{5.0, 0.0, 0.0}]", 8, 0, 1.0, 10.0, 10.0},
      {"altitude up", "{SetMaxAltitude[30.0*Degree], SetTrackVelocity[{0.0, 1.0, 0.0}]}", 6, 1, 60 * Degree,
       120 * Degree, 120 * Degree},
      {"altitude down", "{SetMaxAltitude[30.0*Degree], SetTrackVelocity[{0.0, -1.0, 0.0}]}", 6, 1, 60 * Degree,
       120 * Degree, 60 * Degree},
      {"band inside out", "{SetMaxAltitude[-10.0*Degree], SetTrackVelocity[{0.0, -1.0, 0.0}]}", 3, 1, 100 * Degree,
       100 * Degree, 100 * Degree},
  };
  int n = 0;
  for (const Case &c : cases) {
    const std::string name = "K" + std::to_string(n++);
    TrackerClass_Record *t = Tracker("", name);
    Do(name, c.settings);
    for (int f = 0; f < c.frames; f++) {
      Step();
      const float v = t->TrackPosition[c.component];
      EXPECT_GT(v, c.low - 1e-5) << c.name << " frame " << f;
      EXPECT_LT(v, c.high + 1e-5) << c.name << " frame " << f;
    }
    EXPECT_NEAR(t->TrackPosition[c.component], c.last, 1e-4) << c.name;
  }
}

// With Relative set, the axes turn with the target: a target turned 90 degrees about the up axis
// turns the front axis from +y to -x. Without it they stay as stored. The tracking point is
// fixed in the target's frame and takes its translation.
TEST_F(Tracking, RelativeAxesTurnWithTheTarget) {
  target->Attitude = MTH_Matrix3d{{0, -1, 0, 1, 0, 0, 0, 0, 1}};
  target->Position = MTH_Vector3d{{3, 0, 0}};
  TrackerClass_Record *t = Tracker("");
  Do("K", "{SetInertia[0.0], SetTrackTarget[{0.0, 2.0, 0.0}]}");
  Step();
  ExpectPosition(t, {3 - 2 - 1, 0, 0}, "relative");
  Do("K", "SetRelative[False]");
  Step();
  ExpectPosition(t, {1, 1, 0}, "stored axes");
  // At an azimuth of 90 degrees the right axis places the orbit: turned from +x to +y.
  Do("K", "{SetRelative[True], SetTrackPosition[{1.0, 90.0*Degree, 90.0*Degree}]}");
  Step();
  ExpectPosition(t, {1, 1, 0}, "relative right axis", 1e-5);
  Do("K", "SetRelative[False]");
  Step();
  ExpectPosition(t, {2, 0, 0}, "stored right axis", 1e-5);
}

// A position on the tracking point, and an up vector along the line of sight, give the frame
// that only moves to the position.
TEST_F(Tracking, ADegenerateLineOfSightSendsTheTranslationOnly) {
  Client("C");
  struct Case {
    const char *name, *settings;
    Vec at;
  } cases[] = {
      {"on the point", "{SetInertia[0.0], SetNearestRadius[0.0], SetTrackPosition[{0.0, 1.5, 0.0}]}", {0, 0, 0}},
      {"up along the sight", "{SetInertia[0.0], SetUpVector[{0.0, 1.0, 0.0}]}", {0, 1, 0}},
  };
  int n = 0;
  for (const Case &c : cases) {
    const std::string name = "K" + std::to_string(n++);
    Tracker(Source("~/C"), name);
    Do(name, c.settings);
    Step();
    const std::vector<Received> sent = Messages("TMatrix");
    ASSERT_EQ(sent.size(), 1u) << c.name << scene_test::Log();
    const std::vector<float> m = FrameOf(sent[0]);
    const float want[16] = {1, 0, 0, (float)c.at[0], 0, 1, 0, (float)c.at[1], 0, 0, 1, (float)c.at[2], 0, 0, 0, 1};
    for (int i = 0; i < 16; i++) EXPECT_NEAR(m[i], want[i], 1e-6) << c.name << " element " << i;
    Shell("~/DelObject " + name + ";");
    objects.pop_back();
  }
  float frame[16];
  const float p[3] = {1, 2, 3}, up[3] = {0, 0, 1}, zero[3] = {0, 0, 0};
  EXPECT_EQ(SHIP_BuildLookAtMatrix(frame, p, p, up), 0u);
  EXPECT_EQ(SHIP_BuildLookAtMatrix(frame, p, zero, zero), 0u);
  EXPECT_EQ(SHIP_BuildLookAtMatrix(frame, p, zero, up), 1u);
}

// A refused source list leaves the earlier one whole; the empty list sends nothing while the
// orbit still moves.
TEST_F(Tracking, RefusedSourceListsKeepTheEarlierOne) {
  for (const char *name : {"C1", "C2", "C3", "C4", "C5"}) Client(name);
  TrackerClass_Record *t = Tracker(Source("~/C1") + ", " + Source("~/C2"));
  const std::string before = Do("K", "GetSourceObjects[]");
  const std::string five = Source("~/C1") + ", " + Source("~/C2") + ", " + Source("~/C3") + ", " + Source("~/C4") +
                           ", " + Source("~/C5");
  const struct {
    std::string list;
    const char *message;
  } refusals[] = {
      {"{" + five + "}", "ISP_SetObjectList, Only 4 objects supported.\n"},
      {"{" + Source("~/C3") + ", 1}", "SHIP_SetObjectList, Object identifier is expected as argument.\n"},
      {"{" + Source("~/C3") + ", Object[9, 2.0]}", "SHIP_SetObjectList, Invalid object identifier.\n"},
      {"{" + Source("~/C3") + ", Object[9, 2, 3]}", "SHIP_SetObjectList, Invalid object identifier.\n"},
      {"{" + Source("~/C3") + ", Object[9, 2.0, 3, 4]}", "SHIP_SetObjectList, Invalid object identifier.\n"},
      {"Object[9, 2.0, 3]", "SHIP_SetObjectList, Wrong expression.\n"},
      {"", "SHIP_SetObjectList, Wrong number of arguments. (1 expected)\n"},
  };
  for (const auto &r : refusals) {
    capture.clear();
    Do("K", "SetSourceObjects[" + r.list + "]");
    EXPECT_NE(capture.text().find(r.message), std::string::npos) << r.list << "\n" << capture.text();
    EXPECT_EQ(t->SourceCount, 2u) << r.list;
    EXPECT_EQ(Do("K", "GetSourceObjects[]"), before) << r.list;
  }
  Step();
  EXPECT_EQ(Messages("TMatrix").size(), 2u);

  Do("K", "{SetSourceObjects[{}], SetTrackVelocity[{0.0, 0.0, 1.0}]}");
  scene_test::ClearInbox();
  Step();
  EXPECT_EQ(Messages("TMatrix").size(), 0u);
  EXPECT_NEAR(t->TrackPosition[2], 0.5, 1e-6);
  EXPECT_EQ(Do("K", "GetSourceObjects[]"), "List[]");
}

// A target that gives no matrix, or one too short for it (a bare acknowledge), fails the frame:
// the orbit stands still and nothing is sent. An unset target only lets the time pass.
TEST_F(Tracking, ATargetWithoutAMatrixLeavesTheOrbitWhereItWas) {
  Client("C");
  ASSERT_EQ(Shell("~/AddObject I IspInterfaceClass;"), 1u);
  objects.push_back("I");
  Client("Short");  // answers "GetTMatrix" with the acknowledge alone
  for (const char *path : {"~/I", "~/Short"}) {
    SCOPED_TRACE(path);
    const std::string name = std::string("K") + (path + 2);
    TrackerClass_Record *t = Tracker(Source("~/C"), name);
    Do(name, std::string("{SetTrackVelocity[{0.0, 0.0, 1.0}], SetTargetObject[") + Source(path) + "]}");
    scene_test::ClearInbox();
    OBJSYS_MethodBlock update;
    OBJSYS_InitNamedBlock(&update, "Update");
    OBJSYS_ObjectRecord *object = &t->Interface.Isp.Object;
    OBJSYS_ObjectIdClass none = OBJSYS_ClearObjectId();
    ASSERT_EQ(Frame(), 0u);
    EXPECT_EQ(t->TrackPosition[2], 0.0f);
    EXPECT_EQ(t->LastUpdate, Now());
    EXPECT_EQ(TrackerClass_Update(object, &none, object->classRecord, &update), 0u);
    EXPECT_EQ(Messages("TMatrix").size(), 0u);
    // Unset, the target costs no call and the update succeeds; the time spent idle is not
    // made up later.
    Do(name, "SetTargetObject[InvalidObject]");
    EXPECT_EQ(TrackerClass_Update(object, &none, object->classRecord, &update), 1u);
    Step(3);
    EXPECT_EQ(t->TrackPosition[2], 0.0f);
    EXPECT_EQ(t->LastUpdate, Now());
    EXPECT_EQ(Messages("TMatrix").size(), 0u);
    Shell("~/DelObject " + name + ";");
    objects.pop_back();
  }
}

// Positioned scene objects as target and source: the target's matrix gives the tracking point,
// and the source takes the frame through its member message, which its clients hear (one on
// another machine as the forwarded message).
TEST_F(Tracking, ScenePositionedObjectsAsTargetAndSource) {
  ASSERT_EQ(Add("A", "PrsServerClass"), 1u);
  ASSERT_EQ(Add("B", "PrsServerClass"), 1u);
  At("~/Vr/Server/A", "SetPosition[{2.0, 0.0, 0.0}]");
  ASSERT_EQ(Connect(Id("~/Vr/Server/B"), scene_test::RemoteId(0x0200000A, 9)), 1u);
  TrackerClass_Record *t = Tracker(Source("~/Vr/Server/B"));
  Do("K", "{SetInertia[0.0], SetTargetObject[GetObject[\"~/Vr/Server/A\"]]}");
  scene_test::ClearInbox();
  Step();
  ExpectPosition(t, {2, 1, 0}, "position");
  const std::vector<Received> heard = Messages("TMatrix");
  ASSERT_EQ(heard.size(), 1u) << scene_test::Log() << capture.text() << At("~/Vr/Server/B", "GetPosition[]");
  EXPECT_EQ(heard[0].client, "remote33554442/9");
  const std::vector<float> m = FrameOf(heard[0]);
  EXPECT_NEAR(m[3], 2.0f, 1e-6);
  EXPECT_NEAR(m[7], 1.0f, 1e-6);
  EXPECT_NEAR(m[6], 1.0f, 1e-6);  // the third axis away from the target
  EXPECT_EQ(At("~/Vr/Server/B", "GetPosition[]"), "List[2.000000,1.000000,-0.000000]");
  Shell("~/Vr/Server/DelObject A;");
  Shell("~/Vr/Server/DelObject B;");
}

// The frames go out at the level of the evaluation that named the sources or the target: a
// tracker set up at the user level reaches a user-level method, never the physics object's
// system-level "TMatrix".
TEST_F(Tracking, AUserLevelTrackerCannotMoveASystemLevelSource) {
  Client("C");
  PhysicsClass_Record *body = Make("B");
  TrackerClass_Record *t = Tracker("");
  {
    OBJSYS_ObjectIdClass home = IdOf("K");
    ISP_EvaluationLevelScope user(OBJSYS_LevelUser, &home);
    Do("K", "{SetInertia[0.0], SetSourceObjects[{" + Source("~/C") + ", " + Source("~/B") + "}]}");
  }
  EXPECT_EQ(t->SourceCount, 2u) << capture.text();
  Step();
  const std::vector<Received> sent = Messages("TMatrix");
  ASSERT_EQ(sent.size(), 1u) << scene_test::Log();
  EXPECT_EQ(sent[0].flags, 0x61);
  ExpectNear(body->Position, {0, 0, 0}, "system-level source");
  // Named again at the system level, the frames reach it.
  Do("K", "SetTargetObject[GetObject[\"~/T\"]]");
  Step();
  ExpectNear(body->Position, {0, 1, 0}, "source", 1e-6);
}

}  // namespace
}  // namespace ships_test
