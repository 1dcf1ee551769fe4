// Physics objects: defaults, the collidable list, Culling, the methods on fixed time steps, refusals, hook and switch.
#include <cmath>

#include "physics_test.h"

namespace physics_test {
namespace {

class PhysicsObject : public PhysicsTest {};

// Both classes stand under IspInterfaceClass with their methods at the levels of the table: the
// paths of TMFrom and VelocityFrom and the method list at the user level, everything else at the
// system level, where only the engine calls them.
TEST_F(PhysicsObject, TheClassesHoldTheirMethodsAtTheirLevels) {
  const struct {
    const char *className;
    std::vector<const char *> system, user;
  } classes[] = {
      {"PhysicsClass",
       {"Create", "Remove", "Startup", "Cleanup", "Position", "Force", "Attitude", "TMatrix", "GetTMatrix",
        "InheritTM", "Velocity", "AngularVel", "GetVelocity", "GetAngularVel", "GetCollData", "Collision"},
       {"MethodList", "TMFrom", "VelocityFrom"}},
      {"PhysicsControlClass", {"Create", "Remove", "Startup"}, {"MethodList"}},
  };
  for (const auto &c : classes) {
    OBJSYS_ClassRecord *record = ObjsysClass(c.className);
    ASSERT_NE(record, nullptr) << c.className;
    ASSERT_NE(record->parent, nullptr) << c.className;
    EXPECT_STREQ(record->parent->name, "IspInterfaceClass") << c.className;
    for (const auto &[names, level] : {std::pair{&c.system, OBJSYS_LevelSystem}, std::pair{&c.user, OBJSYS_LevelUser}})
      for (const char *name : *names) {
        OBJSYS_MethodPair *pair = nullptr;
        ASSERT_EQ(OBJSYS_GetMethod(record, name, &pair), 1u) << c.className << "::" << name;
        EXPECT_EQ(pair->level, (uint32_t)level) << c.className << "::" << name;
      }
  }
}

// A new object is in the list once and has every member's default; Volume is 0.0 until a mesh
// is loaded, and a setter that refuses its value leaves the field as it was.
TEST_F(PhysicsObject, ANewObjectIsListedOnceWithTheDefaults) {
  PhysicsClass_Record *a = Make("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(List(), std::vector<uint32_t>{HandleOf("A")});
  struct Case {
    const char *get, *value;
  } cases[] = {
      {"GetCulling[]", "False"},
      {"GetGroup[]", "List[1]"},
      {"GetSpin[]", "List[]"},
      {"GetRadius[]", "1.000000"},
      {"GetBounceCoefficient[]", "1.000000"},
      {"GetFrictionCoefficient[]", "0.000000"},
      {"GetSafetyFactor[]", "1.100000"},
      {"GetResponse[]", "True"},
      {"GetPosition[]", "List[0.000000,0.000000,0.000000]"},
      {"GetAttitude[]",
       "List[List[1.000000,0.000000,0.000000],List[0.000000,1.000000,0.000000],"
       "List[0.000000,0.000000,1.000000]]"},
      {"GetPhysicalMesh[]", "\"\""},
      {"GetTargetObject[]", "InvalidObject"},
      {"GetVolume[]", "0.000000"},
  };
  for (const Case &c : cases) EXPECT_EQ(Do("A", c.get), c.value) << c.get;
  // Start-up leaves the object moved, its world data valid and its time at the start.
  EXPECT_EQ(a->Moved, 1u);
  EXPECT_EQ(a->WorldDataValid, 1u);
  EXPECT_EQ(a->LastTime, Now());
  for (const char *refused : {"SetPosition[{1.0, \"x\", 2.0}]", "SetGroup[{1, 40}]"}) {
    capture.clear();
    Do("A", refused);
    EXPECT_NE(capture.text().find("Error, "), std::string::npos) << refused;
  }
  EXPECT_EQ(Do("A", "{GetPosition[], GetGroup[]}"), "List[List[0.000000,0.000000,0.000000],List[1]]");
  // SetAttitude stores the value and leaves the frame's flags as they are.
  a->Moved = 0;
  EXPECT_EQ(Do("A", "SetAttitude[{{0.0, -1.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 0.0, 1.0}}]").substr(0, 10), "List[List[");
  EXPECT_EQ(a->Moved, 0u);
  EXPECT_EQ(a->WorldDataValid, 1u);
  EXPECT_EQ(Do("A", "SetPosition[{1.0, 2.0, 3.0}]"), "List[1.000000,2.000000,3.000000]");
  EXPECT_EQ(a->Moved, 1u);
  EXPECT_EQ(a->WorldDataValid, 0u);
}

// SetCulling in every state: the list changes only when Culling does, objects join at its end,
// and un-culling starts the object's time afresh even when it was not culled.
TEST_F(PhysicsObject, CullingMovesTheObjectInAndOutOfTheList) {
  PhysicsClass_Record *a = Make("A");
  Make("B");
  const uint32_t ha = HandleOf("A"), hb = HandleOf("B");
  struct Case {
    const char *object, *text;
    std::vector<uint32_t> list;
    bool timeReset;
  } cases[] = {
      {"A", "SetCulling[False]", {ha, hb}, true},  // not culled: the list stays, the time restarts
      {"A", "SetCulling[True]", {hb}, false},      // leaves the list
      {"A", "SetCulling[True]", {hb}, false},      // already culled: nothing changes
      {"A", "SetCulling[False]", {hb, ha}, true},  // joins at the end
      {"B", "SetCulling[True]", {ha}, false},
  };
  for (const Case &c : cases) {
    FakeNow += 1000000;
    Step();
    a->LastTime = 7;
    EXPECT_EQ(Do(c.object, c.text), c.text[11] == 'F' ? "False" : "True") << c.text;
    EXPECT_EQ(List(), c.list) << c.object << " " << c.text;
    if (c.object[0] == 'A') {
      EXPECT_EQ(a->LastTime, c.timeReset ? Now() : 7u) << c.text;
    }
  }
  capture.clear();
  Do("A", "SetCulling[3]");
  EXPECT_NE(capture.text().find("Error, "), std::string::npos);
  EXPECT_EQ(List(), std::vector<uint32_t>{ha});
}

// When the list cannot grow, un-culling is refused with a message: the object stays culled and
// out of the list, and may join once the list can grow again.
TEST_F(PhysicsObject, UnCullingWhenTheListCannotGrowKeepsTheObjectCulled) {
  Make("A");
  ASSERT_EQ(Do("A", "SetCulling[True]"), "True");
  PHYSICS_RefuseListGrowth(1);
  capture.clear();
  Do("A", "SetCulling[False]");
  EXPECT_NE(capture.text().find("Error, Administrator, SetCulling, Failed to add the object to the collidable list.\n"),
            std::string::npos)
      << capture.text();
  EXPECT_EQ(Do("A", "GetCulling[]"), "True");
  EXPECT_TRUE(List().empty());
  PHYSICS_RefuseListGrowth(0);
  EXPECT_EQ(Do("A", "SetCulling[False]"), "False");
  EXPECT_EQ(List(), std::vector<uint32_t>{HandleOf("A")});
}

TEST_F(PhysicsObject, CleanupTakesTheObjectOutOfTheList) {
  Make("A");
  Make("B");
  const uint32_t hb = HandleOf("B");
  ASSERT_EQ(Shell("~/DelObject A;"), 1u);
  objects.erase(objects.begin());
  EXPECT_EQ(List(), std::vector<uint32_t>{hb});
}

// "Position" derives the velocity from the displacement over the simulation time since the last
// step: none at the same time, (2, 0, 0) for (1, 0, 0) after half a second.
TEST_F(PhysicsObject, PositionDerivesTheVelocityFromTheSimulationTime) {
  PhysicsClass_Record *a = Make("A");
  ASSERT_EQ(Do("A", "SetVelocity[{0.5, 0.0, 0.0}]"), "List[0.500000,0.000000,0.000000]");
  Step();
  ASSERT_EQ(a->Moved, 0u);
  ASSERT_EQ(Send("A", "Position", Bytes<float>({3.0f, 4.0f, 5.0f})), 1u);
  ASSERT_EQ(Send("A", "Position", Bytes<float>({0.0f, 0.0f, 0.0f})), 1u);
  // The first call took the half second since start-up; the second came at the same time.
  EXPECT_EQ(Do("A", "GetVelocity[]"), "List[6.000000,8.000000,10.000000]");
  EXPECT_EQ(a->TimeStep, 0.0);
  EXPECT_EQ(a->Moved, 1u);
  EXPECT_EQ(a->WorldDataValid, 0u);
  Step();
  ASSERT_EQ(Send("A", "Position", Bytes<float>({1.0f, 0.0f, 0.0f})), 1u);
  EXPECT_EQ(Do("A", "{GetPosition[], GetVelocity[]}"),
            "List[List[1.000000,0.000000,0.000000],List[2.000000,0.000000,0.000000]]");
  EXPECT_EQ(a->TimeStep, 0.5);
}

// The pose by matrices: TMatrix then GetTMatrix gives the three rows back and (0, 0, 0, 1);
// Attitude sets the rotation alone; InheritTM puts a parent transformation after the pose.
TEST_F(PhysicsObject, PoseMatricesGoInAndComeBack) {
  PhysicsClass_Record *a = Make("A");
  const std::vector<float> m = {0.0f, -1.0f, 0.0f, 1.5f,  1.0f, 0.0f, 0.0f, -2.0f,
                                0.0f, 0.0f,  1.0f, 0.25f, 9.0f, 9.0f, 9.0f, 9.0f};
  std::string bytes;
  for (float x : m) Put<float>(bytes, x);
  ASSERT_EQ(Send("A", "TMatrix", bytes), 1u);
  EXPECT_EQ(Do("A", "GetPosition[]"), "List[1.500000,-2.000000,0.250000]");
  std::vector<float> back = Values<float>(Ask(IdOf("A"), "GetTMatrix"));
  ASSERT_EQ(back.size(), 16u);
  for (int i = 0; i < 12; i++) EXPECT_EQ(back[i], m[i]) << i;
  EXPECT_EQ(std::vector<float>(back.begin() + 12, back.end()), (std::vector<float>{0, 0, 0, 1}));

  struct Case {
    const char *what;
    std::vector<float> parent;
    const char *position, *attitude;
  } cases[] = {
      {"identity",
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 5, 5, 5},
       "List[1.500000,-2.000000,0.250000]",
       "List[List[0.000000,-1.000000,0.000000],List[1.000000,0.000000,0.000000],List[0.000000,0.000000,1.000000]]"},
      {"translation",
       {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1},
       "List[11.500000,18.000000,30.250000]",
       "List[List[0.000000,-1.000000,0.000000],List[1.000000,0.000000,0.000000],List[0.000000,0.000000,1.000000]]"},
      {"quarter turn about z",
       {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
       "List[-18.000000,11.500000,30.250000]",
       "List[List[-1.000000,0.000000,0.000000],List[0.000000,-1.000000,0.000000],List[0.000000,0.000000,1.000000]]"},
  };
  for (const Case &c : cases) {
    bytes.clear();
    for (float x : c.parent) Put<float>(bytes, x);
    a->Moved = 0;
    ASSERT_EQ(Send("A", "InheritTM", bytes), 1u);
    EXPECT_EQ(Do("A", "GetPosition[]"), c.position) << c.what;
    EXPECT_EQ(Do("A", "GetAttitude[]"), c.attitude) << c.what;
    EXPECT_EQ(a->Moved, 1u);
  }
  ASSERT_EQ(Send("A", "Attitude", Bytes<float>({1, 0, 0, 0, 0, -1, 0, 1, 0})), 1u);
  EXPECT_EQ(Do("A", "{GetPosition[], GetAttitude[]}"),
            "List[List[-18.000000,11.500000,30.250000],List[List[1.000000,0.000000,0.000000],"
            "List[0.000000,0.000000,-1.000000],List[0.000000,1.000000,0.000000]]]");
}

// TMFrom and VelocityFrom take over another object's pose and velocities; a path that names no
// object, or an object without an answer that holds them, changes nothing and answers 0.
TEST_F(PhysicsObject, PosesAndVelocitiesComeFromOtherObjects) {
  PhysicsClass_Record *a = Make("A");
  Make("B");
  Do("B", "{SetPosition[{1.0, 2.0, 3.0}], SetVelocity[{4.0, 5.0, 6.0}], SetAngularVelocity[{7.0, 8.0, 9.0}]}");
  ASSERT_EQ(Do("A", "SetPosition[{0.5, 0.0, 0.0}]"), "List[0.500000,0.000000,0.000000]");
  Client("C");  // answers every method with the automatic acknowledge
  capture.clear();
  struct Case {
    const char *method, *path;
    uint32_t result;
    const char *message;
  } cases[] = {
      {"TMFrom", "~/Nowhere", 0, "Failed to get object by path.\n"},
      {"VelocityFrom", "~/Nowhere", 0, "Failed to get object by path.\n"},
      {"TMFrom", "~/C", 0, "Answer \"GetTMatrix\" refused: its payload of 5 bytes is shorter than 65.\n"},
      {"VelocityFrom", "~/C", 0, "Answer \"GetVelocity\" refused: its payload of 5 bytes is shorter than 13.\n"},
  };
  for (const Case &c : cases) {
    capture.clear();
    EXPECT_EQ(Values<uint32_t>(Call(IdOf("A"), c.method, c.path, 1).payload), std::vector<uint32_t>{c.result});
    EXPECT_NE(capture.text().find(c.message), std::string::npos) << c.method << " " << c.path << "\n" << capture.text();
    EXPECT_EQ(Do("A", "{GetPosition[], GetVelocity[]}"),
              "List[List[0.500000,0.000000,0.000000],List[0.000000,0.000000,0.000000]]");
  }
  capture.clear();
  EXPECT_EQ(Values<uint32_t>(Call(IdOf("A"), "TMFrom", "~/B", 1).payload), std::vector<uint32_t>{1});
  // The parent's pose after A's own: A's offset of 0.5 along x moves with it.
  EXPECT_EQ(Do("A", "GetPosition[]"), "List[1.500000,2.000000,3.000000]");
  EXPECT_EQ(Values<uint32_t>(Call(IdOf("A"), "VelocityFrom", "~/B", 1).payload), std::vector<uint32_t>{1});
  EXPECT_EQ(Do("A", "{GetVelocity[], GetAngularVelocity[]}"),
            "List[List[4.000000,5.000000,6.000000],List[7.000000,8.000000,9.000000]]");
  EXPECT_EQ(a->Moved, 1u);
  EXPECT_EQ(capture.text(), "");
}

// A plain physics object is immovable: its collision data are an infinite mass and its own
// velocity, whatever the request asks; GetVelocity and GetAngularVel answer as floats.
TEST_F(PhysicsObject, CollisionDataAreAnInfiniteMassAndTheVelocity) {
  Make("A");
  Do("A", "{SetVelocity[{1.0, -2.0, 0.5}], SetAngularVelocity[{0.0, 3.0, 0.0}]}");
  for (const std::string &request : {std::string(), std::string(1, '\0') + Bytes<double>({1, 2, 3, 0, 0, 1}),
                                     std::string(1, '\0') + Bytes<double>({-1e30, 0, 0, 0, 0, 0})}) {
    std::vector<double> data = Values<double>(Ask(IdOf("A"), "GetCollData", request));
    ASSERT_EQ(data.size(), 4u);
    EXPECT_TRUE(std::isinf(data[0]) && data[0] > 0);
    EXPECT_EQ(std::vector<double>(data.begin() + 1, data.end()), (std::vector<double>{1.0, -2.0, 0.5}));
  }
  EXPECT_EQ(Values<float>(Ask(IdOf("A"), "GetVelocity")), (std::vector<float>{1.0f, -2.0f, 0.5f}));
  EXPECT_EQ(Values<float>(Ask(IdOf("A"), "GetAngularVel")), (std::vector<float>{0.0f, 3.0f, 0.0f}));
}

// A block shorter than its payload is refused with the lengths and changes nothing.
TEST_F(PhysicsObject, ShortPayloadsAreRefused) {
  PhysicsClass_Record *a = Make("A");
  Step();
  const MTH_Vector3d before = a->Position;
  struct Case {
    const char *method;
    uint32_t given, expected;
  } cases[] = {
      {"Position", 12, 13}, {"Velocity", 1, 13},   {"AngularVel", 0, 13}, {"Attitude", 36, 37},
      {"TMatrix", 64, 65},  {"InheritTM", 13, 65}, {"Collision", 72, 73},
  };
  for (const Case &c : cases) {
    capture.clear();
    EXPECT_EQ(
        SceneTest::Send(IdOf("A"), OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), c.method, std::string(c.given, '\x40')),
        0u)
        << c.method;
    const std::string message = std::string("Error, Administrator, PhysicsClass_") + c.method + ", Method block \"" +
                                c.method + "\" refused: its payload of " + std::to_string(c.given) +
                                " bytes is shorter than " + std::to_string(c.expected) + ".\n";
    EXPECT_NE(capture.text().find(message), std::string::npos) << capture.text();
  }
  EXPECT_EQ(std::memcmp(&before, &a->Position, sizeof before), 0);
  EXPECT_EQ(a->Moved, 0u);
  EXPECT_EQ(Do("A", "{GetVelocity[], GetAngularVelocity[]}"),
            "List[List[0.000000,0.000000,0.000000],List[0.000000,0.000000,0.000000]]");
  // "Force" is accepted and ignored, with a payload or without.
  EXPECT_EQ(Send("A", "Force", ""), 1u);
}

// "Collision" applies the object's Collision function to the other object, the contact point and
// the impulse; a culled object warns and runs nothing.
TEST_F(PhysicsObject, CollisionRunsTheObjectsHook) {
  Make("A");
  Make("B");
  ASSERT_EQ(Do("A", "Collision = Function[{o, p, j}, Hits = {o, p, j}]").substr(0, 9), "Function[");
  const std::string payload = Bytes<double>({1, 2, 3, 0, 1, 0, -4, 0.5, 0});
  ASSERT_EQ(SceneTest::Send(IdOf("A"), IdOf("B"), "Collision", std::string(1, '\0') + payload), 1u);
  EXPECT_EQ(Do("A", "Hits"),
            "List[GetObject[\"Root/Machine/B\"],List[1.000000,2.000000,3.000000],List[-4.000000,0.500000,0.000000]]");
  // Without a function of its own, the call stays as it is.
  EXPECT_EQ(SceneTest::Send(IdOf("B"), IdOf("A"), "Collision", std::string(1, '\0') + payload), 1u);
  ASSERT_EQ(Do("A", "SetCulling[True]"), "True");
  ASSERT_EQ(Do("A", "Hits = 0"), "0");
  capture.clear();
  EXPECT_EQ(SceneTest::Send(IdOf("A"), IdOf("B"), "Collision", std::string(1, '\0') + payload), 1u);
  EXPECT_EQ(capture.text(), "Warning, Administrator, This warning should never occur.\n");
  EXPECT_EQ(Do("A", "Hits"), "0");
}

// Every control object binds the one switch; a new one switches it on again.
TEST_F(PhysicsObject, ControlObjectsShareTheCollisionSwitch) {
  EXPECT_EQ(PHYSICS_CollisionSwitch, 1u);
  Make("K1", "PhysicsControlClass");
  Make("K2", "PhysicsControlClass");
  EXPECT_EQ(Do("K1", "SetCollision[False]"), "False");
  EXPECT_EQ(PHYSICS_CollisionSwitch, 0u);
  EXPECT_EQ(Do("K2", "GetCollision[]"), "False");
  Make("K3", "PhysicsControlClass");
  EXPECT_EQ(PHYSICS_CollisionSwitch, 1u);
  EXPECT_EQ(Do("K1", "GetCollision[]"), "True");
}

// Objects left at the module's clean-up keep the list until the last of them is gone.
TEST_F(PhysicsObject, TheListOutlivesTheCleanupWhileObjectsAreLeft) {
  Make("A");
  Make("B");
  ASSERT_EQ(PHYSICS_Cleanup(), 1u);
  ASSERT_NE(*PHYSICS_ObjectPtr, nullptr);
  EXPECT_EQ(List(), (std::vector<uint32_t>{HandleOf("A"), HandleOf("B")}));
  ASSERT_EQ(Shell("~/DelObject A;"), 1u);
  EXPECT_EQ(List(), std::vector<uint32_t>{HandleOf("B")});
  ASSERT_EQ(Shell("~/DelObject B;"), 1u);
  objects.clear();
  EXPECT_EQ(*PHYSICS_ObjectPtr, nullptr);
  // The module's state again, as the test's stop expects it.
  capture.clear();
  ASSERT_EQ(PHYSICS_Startup(), 1u);
  EXPECT_NE(*PHYSICS_ObjectPtr, nullptr);
}

}  // namespace
}  // namespace physics_test
