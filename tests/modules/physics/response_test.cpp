// Collision response: the bounce of both mass kinds with restitution 1, 0 and 0.5, the mended rows, and the messages.
#include <cmath>
#include <map>

#include "modules/physics/payload.h"
#include "physics_test.h"

namespace physics_test {
namespace {

constexpr double Inf = INFINITY;

// The bounce table: A's and B's normal speeds, A's on the normal pointing from A to B.
TEST(PhysicsBounce, RowsOfTheTableWithRestitutionOneNoughtAndAHalf) {
  struct Row {
    double mA, mB, uA, uB;
    double e, afterA, afterB, j;
  };
  const Row rows[] = {
      // Both finite: the common velocity is 0; the elastic bounce sends both back.
      {1, 3, 3, -1, 1.0, -3, 1, -6},
      {1, 3, 3, -1, 0.0, 0, 0, -3},
      {1, 3, 3, -1, 0.5, -1.5, 0.5, -4.5},
      // Equal masses exchange their speeds when elastic, share them when plastic.
      {2, 2, 1, -3, 1.0, -3, 1, -8},
      {2, 2, 1, -3, 0.0, -1, -1, -4},
      // A immovable: B leaves with A's speed (plastic) or reversed relative to A (elastic).
      {Inf, 2, 2, -1, 1.0, 2, 5, -12},
      {Inf, 2, 2, -1, 0.0, 2, 2, -6},
      {Inf, 2, 2, -1, 0.5, 2, 3.5, -9},
      // B immovable.
      {2, Inf, 2, 0, 1.0, -2, 0, -8},
      {2, Inf, 2, 0, 0.0, 0, 0, -4},
      {2, Inf, 2, 0, 0.5, -1, 0, -6},
      // Two immovable bodies, moving or not, exchange nothing.
      {Inf, Inf, 2, -1, 1.0, 2, -1, 0},
      {Inf, Inf, 0, 0, 0.5, 0, 0, 0},
      // Bodies that separate, or merely touch, exchange nothing whatever their masses.
      {1, 3, -1, 2, 1.0, -1, 2, 0},
      {1, 3, 1, 1, 1.0, 1, 1, 0},
      {Inf, 2, 0, 1, 0.5, 0, 1, 0},
      {2, Inf, -1, 0, 0.0, -1, 0, 0},
      // A zero normal: both speeds along it are 0.
      {1, 3, 0, 0, 1.0, 0, 0, 0},
  };
  for (const Row &r : rows) {
    double a[2] = {r.uA, 99.0}, b[2] = {r.uB, 99.0}, j = 99.0;
    EXPECT_EQ(PHYSICS_Bounce(r.e, r.mA, r.mB, a, b, &j), 1u);
    EXPECT_DOUBLE_EQ(a[1], r.afterA) << r.mA << " " << r.mB << " " << r.uA << " " << r.uB << " e " << r.e;
    EXPECT_DOUBLE_EQ(b[1], r.afterB) << r.mA << " " << r.mB << " " << r.uA << " " << r.uB << " e " << r.e;
    EXPECT_DOUBLE_EQ(j, r.j) << r.mA << " " << r.mB << " " << r.uA << " " << r.uB << " e " << r.e;
    EXPECT_EQ(a[0], r.uA);
    EXPECT_EQ(b[0], r.uB);
  }
}

// Bodies of the test class answer "GetCollData" with the mass and velocity set for them here (no
// answer at all for a mass of -1, an answer that holds the mass alone for -2) and note every
// "Collision" they are sent.
struct Noted {
  std::string target, caller;
  std::vector<double> values;
};
std::map<std::string, std::pair<double, std::array<double, 3>>> &Masses() {
  static std::map<std::string, std::pair<double, std::array<double, 3>>> masses;
  return masses;
}
std::vector<Noted> &Collisions() {
  static std::vector<Noted> collisions;
  return collisions;
}
std::string NameOf(const OBJSYS_ObjectIdClass *id) {
  OBJSYS_ObjectIdClass copy = id ? *id : OBJSYS_ClearObjectId();
  OBJSYS_ObjectRecord *record = OBJSYS_GetObjectIdObject(copy);
  return record && record->name ? record->name : "?";
}
uint32_t MassCollData(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                      OBJSYS_MethodBlock *block) {
  const auto &[mass, velocity] = Masses()[object->name];
  if (mass == -1) return 0;
  PHYSICS_CollDataAnswerPayload payload{};
  payload.Mass = mass;
  std::memcpy(payload.Velocity, velocity.data(), sizeof payload.Velocity);
  const uint32_t size = mass == -2 ? (uint32_t)offsetof(PHYSICS_CollDataAnswerPayload, Velocity) : sizeof payload;
  return PHYSICS_Answer(object, source, block, "GetCollData", &payload, size);
}
uint32_t MassCollision(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                       OBJSYS_MethodBlock *block) {
  std::vector<double> values(9);
  std::memcpy(values.data(), (const uint8_t *)OBJSYS_GetBlockPayload(block) + 1, 9 * sizeof(double));
  Collisions().push_back({object->name, NameOf(source), values});
  return 1;
}

class PhysicsResponse : public PhysicsTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(PhysicsTest::SetUp());
    ASSERT_EQ(OBJSYS_AddClass("MassTestClass", "PhysicsClass"), 1u);
    ASSERT_EQ(OBJSYS_AddMethod(ObjsysClass("MassTestClass"), "GetCollData", MassCollData, OBJSYS_LevelUser), 1u);
    ASSERT_EQ(OBJSYS_AddMethod(ObjsysClass("MassTestClass"), "Collision", MassCollision, OBJSYS_LevelUser), 1u);
    Masses().clear();
    Collisions().clear();
  }
  void TearDown() override {
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) Shell("~/DelObject " + *it + ";");
    objects.clear();
    OBJSYS_DelClass("MassTestClass");
    PhysicsTest::TearDown();
  }
  PhysicsClass_Record *Massive(const std::string &name, double mass, std::array<double, 3> velocity,
                               std::array<double, 3> at) {
    Masses()[name] = {mass, velocity};
    PhysicsClass_Record *body = Make(name, "MassTestClass");
    // A class without member tables of its own gets no script defaults.
    body->BounceCoefficient = 1.0;
    body->Position = MTH_Vector3d{{at[0], at[1], at[2]}};
    return body;
  }
};

// The pure forms are the blend at 1 and at 0, and complain of two immovable bodies only when one
// of them moves.
TEST_F(PhysicsResponse, PureBounceFormsAndTheirComplaint) {
  const std::string bang =
      "Error, User, PHYSICS_Startup, Both colliding objects have infinte mass, BIG BANG and the world is destroyed.\n";
  struct Row {
    double mA, mB, uA, uB;
    bool complains;
  };
  for (const Row &r : {Row{1, 3, 3, -1, false}, Row{Inf, 2, 2, -1, false}, Row{Inf, Inf, 2, 0, true},
                       Row{Inf, Inf, 0, -1, true}, Row{Inf, Inf, 0, 0, false}}) {
    for (double e : {1.0, 0.0}) {
      double a[2] = {r.uA, 0}, b[2] = {r.uB, 0}, j = 0;
      double pa[2] = {r.uA, 0}, pb[2] = {r.uB, 0}, pj = 0;
      PHYSICS_Bounce(e, r.mA, r.mB, a, b, &j);
      capture.clear();
      EXPECT_EQ((e == 1.0 ? PHYSICS_BounceEllastic : PHYSICS_BouncePlastic)(r.mA, r.mB, pa, pb, &pj), 1u);
      EXPECT_EQ(capture.text(), r.complains ? bang : "") << r.mA << " " << r.mB << " " << r.uA << " " << r.uB;
      EXPECT_EQ(pa[1], a[1]);
      EXPECT_EQ(pb[1], b[1]);
      EXPECT_EQ(pj, j);
    }
  }
}

// The normal found by detection has no side: the response turns it from A towards B, asks both
// (A being the caller of both questions) and sends A the impulse and B its opposite.
TEST_F(PhysicsResponse, OppositeImpulsesAlongTheNormalFromAToB) {
  PhysicsClass_Record *a = Massive("A", 1.0, {3, 5, 0}, {0, 0, 0});
  PhysicsClass_Record *b = Massive("B", 3.0, {-1, 0, 7}, {2, 0, 0});
  b->BounceCoefficient = 0.5;
  const float contact[3] = {1.0f, 0.5f, 0.0f};
  for (float side : {1.0f, -1.0f}) {
    Collisions().clear();
    const float normal[3] = {side, 0.0f, 0.0f};
    ASSERT_EQ(PHYSICS_CollisionResponse(a, b, contact, normal), 1u) << capture.text();
    ASSERT_EQ(Collisions().size(), 2u);
    EXPECT_EQ(Collisions()[0].target + Collisions()[0].caller + Collisions()[1].target + Collisions()[1].caller,
              "ABBA");
    EXPECT_EQ(Collisions()[0].values, (std::vector<double>{1, 0.5, 0, 1, 0, 0, -4.5, 0, 0}));
    EXPECT_EQ(Collisions()[1].values, (std::vector<double>{1, 0.5, 0, 1, 0, 0, 4.5, 0, 0}));
  }
  // Moving apart: no impulse, the messages still go.
  Masses()["A"].second = {-1, 0, 0};
  Collisions().clear();
  const float normal[3] = {1.0f, 0.0f, 0.0f};
  ASSERT_EQ(PHYSICS_CollisionResponse(a, b, contact, normal), 1u);
  ASSERT_EQ(Collisions().size(), 2u);
  EXPECT_EQ(Collisions()[0].values[6], 0.0);
  // A restitution of 0 on one body makes the contact plastic: both move on at the common 0.
  Masses()["A"].second = {3, 0, 0};
  a->BounceCoefficient = 0.0;
  Collisions().clear();
  ASSERT_EQ(PHYSICS_CollisionResponse(a, b, contact, normal), 1u);
  ASSERT_EQ(Collisions().size(), 2u);
  EXPECT_EQ(Collisions()[0].values[6], -3.0);
}

// Two plain objects are both immovable: zero impulse, and both hooks run with the other body.
TEST_F(PhysicsResponse, PlainObjectsRunBothHooksWithoutImpulse) {
  PhysicsClass_Record *a = Make("A");
  PhysicsClass_Record *b = Make("B");
  a->Velocity = MTH_Vector3d{{4, 0, 0}};
  b->Position = MTH_Vector3d{{0, 2, 0}};
  for (const char *name : {"A", "B"})
    ASSERT_EQ(Do(name, "Collision = Function[{o, p, j}, Got = {GetObjectName[o], p, j}]").substr(0, 9), "Function[");
  const float contact[3] = {0.0f, 1.0f, 0.0f}, normal[3] = {0.0f, -1.0f, 0.0f};
  ASSERT_EQ(PHYSICS_CollisionResponse(a, b, contact, normal), 1u);
  EXPECT_EQ(Do("A", "Got"), "List[\"B\",List[0.000000,1.000000,0.000000],List[0.000000,0.000000,0.000000]]");
  EXPECT_EQ(Do("B", "Got").substr(0, 35), "List[\"A\",List[0.000000,1.000000,0.0");
  EXPECT_EQ(capture.text(), "");
}

// A body that gives no collision data, or an answer too short to hold them, first or second: one
// error, nothing sent to either.
TEST_F(PhysicsResponse, ABodyWithoutCollisionDataStopsThePair) {
  PhysicsClass_Record *a = Massive("A", 1.0, {1, 0, 0}, {0, 0, 0});
  PhysicsClass_Record *mute = Massive("M", -1.0, {0, 0, 0}, {1, 0, 0});
  PhysicsClass_Record *terse = Massive("T", -2.0, {0, 0, 0}, {1, 0, 0});
  const float contact[3] = {0.5f, 0.0f, 0.0f}, normal[3] = {1.0f, 0.0f, 0.0f};
  for (auto [first, second] :
       {std::pair{a, mute}, std::pair{mute, a}, std::pair{a, terse}, std::pair{terse, a}}) {
    capture.clear();
    EXPECT_EQ(PHYSICS_CollisionResponse(first, second, contact, normal), 0u);
    EXPECT_NE(capture.text().find("Error, Administrator, Failed to query colliding objects data.\n"), std::string::npos)
        << capture.text();
    EXPECT_TRUE(Collisions().empty());
  }
}

}  // namespace
}  // namespace physics_test
