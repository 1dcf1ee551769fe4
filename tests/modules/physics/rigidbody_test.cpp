// Rigid bodies on fixed steps: the step, the members, the collision data, the contact response, Leading, hydrodynamic bodies.
#include <cmath>
#include <cstring>
#include <set>
#include <utility>

#include "modules/isp/intrface/intrface.h"
#include "modules/isp/isp.h"
#include "modules/objsys/update/update.h"
#include "modules/physics/payload.h"
#include "modules/physics/rigidbdy/rigidbdy.h"
#include "physics_test.h"

namespace physics_test {
namespace {

using Vec = std::array<double, 3>;
using Mat = std::array<double, 9>;

// The rotation by |w| about w, built here by Rodrigues' formula: c I + s [a]x + (1 - c) a a^T.
Mat Rotation(const Vec &w) {
  const double angle = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  if (angle == 0.0) return {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const Vec a = {w[0] / angle, w[1] / angle, w[2] / angle};
  const double c = std::cos(angle), s = std::sin(angle);
  Mat r;
  const double cross[9] = {0, -a[2], a[1], a[2], 0, -a[0], -a[1], a[0], 0};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) r[3 * i + j] = (i == j ? c : 0.0) + s * cross[3 * i + j] + (1 - c) * a[i] * a[j];
  return r;
}
Mat Product(const Mat &a, const Mat &b) {
  Mat r{};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      for (int k = 0; k < 3; k++) r[3 * i + j] += a[3 * i + k] * b[3 * k + j];
  return r;
}

std::string Script(const Vec &v) {
  char text[160];
  std::snprintf(text, sizeof text, "{%.17g, %.17g, %.17g}", v[0], v[1], v[2]);
  return text;
}
std::string Script(const Mat &m) {
  return "{" + Script(Vec{m[0], m[1], m[2]}) + ", " + Script(Vec{m[3], m[4], m[5]}) + ", " + Script(Vec{m[6], m[7], m[8]}) +
         "}";
}

// A vector as the printer shows it, six digits after the point.
std::string Shown(const Vec &v) {
  char text[160];
  std::snprintf(text, sizeof text, "List[%.6f,%.6f,%.6f]", v[0], v[1], v[2]);
  return text;
}

void ExpectNear(const double *got, const double *expected, int n, double tolerance, const std::string &what) {
  for (int i = 0; i < n; i++) EXPECT_NEAR(got[i], expected[i], tolerance) << what << " [" << i << "]";
}
void ExpectNear(const MTH_Vector3d &got, const Vec &expected, const std::string &what, double tolerance = 1e-12) {
  ExpectNear(got.v, expected.data(), 3, tolerance, what);
}
void ExpectNear(const MTH_Matrix3d &got, const Mat &expected, const std::string &what, double tolerance = 1e-12) {
  ExpectNear(got.m, expected.data(), 9, tolerance, what);
}

// The double whose bits are the indeterminate value.
double Indeterminate() {
  const uint64_t bits = 0xFFF8000000000000ull;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

class RigidBody : public PhysicsTest {
 protected:
  RigidBodyClass_Record *Rigid(const std::string &name, const std::string &className = "RigidBodyClass") {
    return reinterpret_cast<RigidBodyClass_Record *>(Make(name, className));
  }
  // Sends a "Collision" at the point with the impulse from the caller (the normal is not used).
  uint32_t Strike(const std::string &name, const OBJSYS_ObjectIdClass &caller, const Vec &point, const Vec &impulse) {
    const std::string payload = std::string(1, '\0') + Bytes<double>({point[0], point[1], point[2], 1, 0, 0,
                                                                      impulse[0], impulse[1], impulse[2]});
    return SceneTest::Send(IdOf(name), caller, "Collision", payload);
  }
  static OBJSYS_ObjectIdClass Root() { return OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot); }
  // The answer of "GetCollData" at the point along the normal: the mass, then the velocity.
  std::vector<double> CollData(const std::string &name, const Vec &point, const Vec &normal) {
    return Values<double>(Ask(IdOf(name), "GetCollData",
                              std::string(1, '\0') + Bytes<double>({point[0], point[1], point[2], normal[0],
                                                                    normal[1], normal[2]})));
  }
  // What the member's data method holds for compiled code, resolved in the object's context.
  ISP_DataMethodCall Compiled(const std::string &name, const char *member) {
    ISP_DataMethodCall call{};
    ISP_Expression *head = ISP_EvaluateString(member, &Ids().emplace_back(IdOf(name)));
    EXPECT_NE(head, nullptr) << member;
    if (head) {
      EXPECT_EQ(ISP_ResolveDataMethod(head, &call), 1u) << member;
      ISP_FreeExpressionDefine(head);
    }
    return call;
  }
  std::vector<OBJSYS_ObjectIdClass> &Ids() { return ids; }
  std::vector<OBJSYS_ObjectIdClass> ids;
};

// Mass 1 and no force: each half-second step moves the body by Velocity x dt and turns it by
// |w| dt about w, whatever attitude it starts from; the step keeps the pose it started from and
// marks the body moved.
TEST_F(RigidBody, StepsMoveByTheVelocityAndTurnAboutTheAngularVelocity) {
  struct Case {
    Vec velocity, angular;
    Mat attitude;
    int steps;
  } cases[] = {
      {{1, -2, 0.5}, {0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 3},
      {{0, 0, 0}, {0, 0, 1.5}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 2},
      {{0.25, 0, 0}, {0.3, -0.4, 1.2}, {0, -1, 0, 1, 0, 0, 0, 0, 1}, 4},
  };
  RigidBodyClass_Record *a = Rigid("A");
  for (const Case &c : cases) {
    const std::string what = Script(c.angular) + " x " + std::to_string(c.steps);
    Do("A", "{SetPosition[{1.0, 2.0, 3.0}], SetAttitude[" + Script(c.attitude) + "], SetVelocity[" + Script(c.velocity) +
                "], SetAngularVelocity[" + Script(c.angular) + "]}");
    Mat expected = c.attitude, before = c.attitude;
    for (int i = 0; i < c.steps; i++) {
      before = expected;
      expected = Product(Rotation({c.angular[0] * 0.5, c.angular[1] * 0.5, c.angular[2] * 0.5}), expected);
      Step();
    }
    const double t = 0.5 * c.steps;
    ExpectNear(a->Physics.Position, {1 + c.velocity[0] * t, 2 + c.velocity[1] * t, 3 + c.velocity[2] * t}, what);
    ExpectNear(a->Physics.Attitude, expected, what);
    ExpectNear(a->PreviousAttitude, before, what);
    ExpectNear(a->Physics.AngularVelocity, c.angular, what);
    ExpectNear(a->PreviousPosition,
               {a->Physics.Position.v[0] - c.velocity[0] * 0.5, a->Physics.Position.v[1] - c.velocity[1] * 0.5,
                a->Physics.Position.v[2] - c.velocity[2] * 0.5},
               what);
    EXPECT_EQ(a->Physics.TimeStep, 0.5);
  }
  // The step's flags, before the collision pass clears them.
  ASSERT_EQ(Frame(), 1u);
  EXPECT_EQ(a->Physics.Moved, 1u);
  EXPECT_EQ(a->Physics.Stepped, 1u);
  EXPECT_EQ(a->Physics.WorldDataValid, 0u);
  // A culled body is not stepped.
  PHYSICS_Update();
  Do("A", "SetCulling[True]");
  const MTH_Vector3d at = a->Physics.Position;
  Step();
  EXPECT_EQ(std::memcmp(&at, &a->Physics.Position, sizeof at), 0);
}

// A force set once, by the member or by "SetForce", acts in one step only: the momentum grows by
// F dt, Acceleration is F / m, and Force reads zero afterwards. A frame whose time did not
// advance changes nothing and keeps the force and torque gathered for a later step.
TEST_F(RigidBody, AForceActsInOneStepAndWaitsForTimeToPass) {
  RigidBodyClass_Record *a = Rigid("A");
  struct Case {
    const char *mass;
    bool method;
    Vec momentum, acceleration;
  } cases[] = {
      {"1.0", false, {2, 0, -1}, {4, 0, -2}},
      {"2.0", true, {2, 0, -1}, {2, 0, -1}},
  };
  for (const Case &c : cases) {
    Do("A", std::string("{SetMass[") + c.mass + "], SetLinearMomentum[{0.0, 0.0, 0.0}], SetPosition[{0.0, 0.0, 0.0}]}");
    if (c.method)
      ASSERT_EQ(Send("A", "SetForce", Bytes<float>({4, 0, -2})), 1u);
    else
      Do("A", "SetForce[{4.0, 0.0, -2.0}]");
    Step();
    ExpectNear(a->LinearMomentum, c.momentum, c.mass);
    ExpectNear(a->Acceleration, c.acceleration, c.mass);
    EXPECT_EQ(Do("A", "GetAcceleration[]"), Shown(c.acceleration)) << c.mass;
    EXPECT_EQ(Do("A", "GetForce[]"), "List[0.000000,0.000000,0.000000]") << c.mass;
    // The velocity follows the new momentum before the pose moves.
    ExpectNear(a->Physics.Position,
               {c.acceleration[0] * 0.25, c.acceleration[1] * 0.25, c.acceleration[2] * 0.25}, c.mass);
    // The next step has no force: the acceleration goes, the momentum stays.
    Step();
    ExpectNear(a->Acceleration, {0, 0, 0}, c.mass);
    ExpectNear(a->LinearMomentum, c.momentum, c.mass);
  }
  Do("A", "{SetForce[{1.0, 2.0, 3.0}], SetTorque[{0.5, 0.0, 0.0}]}");
  RigidBodyClass_Record before;
  std::memcpy(&before, a, sizeof before);
  ASSERT_EQ(Send("A", "Update", ""), 1u);
  EXPECT_EQ(a->Physics.TimeStep, 0.0);
  for (auto field : {&RigidBodyClass_Record::LinearMomentum, &RigidBodyClass_Record::Force,
                     &RigidBodyClass_Record::AngularMomentum, &RigidBodyClass_Record::Torque,
                     &RigidBodyClass_Record::PreviousPosition})
    EXPECT_EQ(std::memcmp(&(before.*field), &(a->*field), sizeof(MTH_Vector3d)), 0);
  EXPECT_EQ(std::memcmp(&before.Physics.Position, &a->Physics.Position, sizeof(MTH_Vector3d)), 0);
  EXPECT_EQ(std::memcmp(&before.Physics.Attitude, &a->Physics.Attitude, sizeof(MTH_Matrix3d)), 0);
  // Once time passes, the gathered force and torque act.
  PHYSICS_Update();
  Step();
  ExpectNear(a->LinearMomentum, {2.5, 1, 0.5}, "after");
  ExpectNear(a->AngularMomentum, {0.25, 0, 0}, "after");
}

// The mass is kept as its inverse and sets the momentum the velocity gives; a mass that is not
// above 0 is refused and the mass stays, an infinite one is accepted. The inertia keeps its
// inverse, and a singular one leaves both. Compiled code reads and writes the mass, not its
// inverse.
TEST_F(RigidBody, MembersKeepTheMassTheInertiaAndTheMomenta) {
  RigidBodyClass_Record *a = Rigid("A");
  EXPECT_EQ(Do("A", "{SetMass[2.0], SetVelocity[{1.0, 0.0, 0.0}]}"),
            "List[2.000000,List[1.000000,0.000000,0.000000]]");
  EXPECT_EQ(Do("A", "{GetLinearMomentum[], GetMass[]}"), "List[List[2.000000,0.000000,0.000000],2.000000]");
  EXPECT_EQ(a->InverseMass, 0.5);
  struct Refused {
    const char *text, *message;
  } refused[] = {
      {"SetMass[0.0]", "Error, User, SetMass, Positive Real expected.\n"},
      {"SetMass[-1.0]", "Error, User, SetMass, Positive Real expected.\n"},
      {"SetMass[0]", "Error, User, SetMass, Positive Real expected.\n"},
      {"SetMass[Indeterminate]", "Error, User, SetMass, Positive Real expected.\n"},
      {"SetMass[\"x\"]", "Error, User, SetDouble, Wrong expression type.\n"},
  };
  for (const Refused &r : refused) {
    capture.clear();
    Do("A", r.text);
    EXPECT_EQ(capture.text().find(r.message), 0u) << r.text << "\n" << capture.text();
    EXPECT_EQ(a->InverseMass, 0.5) << r.text;
  }
  EXPECT_EQ(Do("A", "GetMass[]"), "2.000000");
  ISP_DataMethodCall set = Compiled("A", "SetMass"), get = Compiled("A", "GetMass");
  ASSERT_TRUE(set.Compiled && get.Compiled);
  double slots[1] = {4.0};
  set.Compiled(set.Address, &slots[1]);
  EXPECT_EQ(a->InverseMass, 0.25);
  for (double refused : {0.0, -3.0, std::nan("")}) {
    slots[0] = refused;
    set.Compiled(set.Address, &slots[1]);
    EXPECT_EQ(a->InverseMass, 0.25) << refused;
  }
  get.Compiled(&slots[1], get.Address);
  EXPECT_EQ(slots[0], 4.0);
  EXPECT_EQ(Do("A", "{SetMass[Infinity], GetMass[]}"), "List[Infinity,Infinity]");
  EXPECT_EQ(a->InverseMass, 0.0);

  const Mat inertia = {2, 0, 0, 0, 4, 1, 0, 1, 4};
  EXPECT_EQ(Do("A", "SetInertia[" + Script(inertia) + "]").substr(0, 10), "List[List[");
  ExpectNear(a->Inertia, inertia, "inertia");
  ExpectNear(a->InverseInertia, {0.5, 0, 0, 0, 4.0 / 15, -1.0 / 15, 0, -1.0 / 15, 4.0 / 15}, "inverse");
  EXPECT_EQ(Do("A", "GetInertia[]"),
            "List[List[2.000000,0.000000,0.000000],List[0.000000,4.000000,1.000000],List[0.000000,1.000000,4.000000]]");
  const MTH_Matrix3d keptInverse = a->InverseInertia;
  capture.clear();
  Do("A", "SetInertia[{{1.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 1.0}}]");
  EXPECT_EQ(capture.text().find("Error, User, SetInertia, Inverse of a singular matrix is not defined\n"), 0u)
      << capture.text();
  ExpectNear(a->Inertia, inertia, "kept");
  EXPECT_EQ(std::memcmp(&keptInverse, &a->InverseInertia, sizeof keptInverse), 0);
  // Compiled code keeps the inverse with the inertia too.
  ISP_DataMethodCall setInertia = Compiled("A", "SetInertia");
  ASSERT_TRUE(setInertia.Compiled);
  double rows[9] = {4, 0, 0, 0, 2, 0, 0, 0, 1};  // the first element nearest the top
  double stack[9];
  for (int i = 0; i < 9; i++) stack[8 - i] = rows[i];
  setInertia.Compiled(setInertia.Address, &stack[9]);
  ExpectNear(a->InverseInertia, {0.25, 0, 0, 0, 0.5, 0, 0, 0, 1}, "compiled");
}

// With mass 2, a rotated attitude and an inertia that is not round, "AngularVel", SetAngularVelocity
// and "SetAngularVel" all set the angular momentum whose next step gives the angular velocity back.
TEST_F(RigidBody, AnAngularVelocitySetComesBackAfterTheNextStep) {
  RigidBodyClass_Record *a = Rigid("A");
  const Vec w = {0.2, -0.6, 0.9};
  const Mat quarter = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  struct Case {
    const char *how;
  } cases[] = {{"AngularVel"}, {"SetAngularVelocity"}, {"SetAngularVel"}, {"VelocityFrom"}};
  Make("Source");
  Do("Source", "SetAngularVelocity[" + Script(w) + "]");
  for (const Case &c : cases) {
    for (const Mat &inertia : {Mat{1, 0, 0, 0, 1, 0, 0, 0, 1}, Mat{1, 0, 0, 0, 2, 0, 0, 0, 3}}) {
      const std::string what = std::string(c.how) + " " + Script(inertia);
      Do("A", "{SetMass[2.0], SetAngularVelocity[{0.0, 0.0, 0.0}], SetAttitude[" + Script(quarter) + "], SetInertia[" +
                  Script(inertia) + "]}");
      const std::string how = c.how;
      if (how == "SetAngularVelocity")
        Do("A", "SetAngularVelocity[" + Script(w) + "]");
      else if (how == "VelocityFrom")
        ASSERT_EQ(Values<uint32_t>(Call(IdOf("A"), "VelocityFrom", "~/Source", 1).payload),
                  std::vector<uint32_t>{1});
      else
        ASSERT_EQ(Send("A", c.how, Bytes<float>({(float)w[0], (float)w[1], (float)w[2]})), 1u) << what;
      Step();
      ExpectNear(a->Physics.AngularVelocity, w, what, 1e-7);
    }
  }
}

// "GetCollData": at the body's own position the mass itself and the velocity; off centre the
// mass along the normal, m / (1 + n . ((J^-1 (r x n)) x r)), and the contact point's velocity
// v + w x r.
TEST_F(RigidBody, CollisionDataAreTheEffectiveMassAndThePointsVelocity) {
  Rigid("A");
  Do("A", "{SetPosition[{1.0, 0.0, 0.0}], SetMass[2.0], SetVelocity[{0.5, 0.0, 0.0}], "
          "SetAngularVelocity[{0.0, 0.0, 2.0}]}");
  struct Case {
    Mat inertia;
    Vec point, normal;
    std::vector<double> answer;
  } cases[] = {
      {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0}, {1, 0, 0}, {2, 0.5, 0, 0}},
      {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0}, {0, 0.6, 0.8}, {2, 0.5, 0, 0}},
      // r = (0, 1, 0) across the normal: k = 1 with the unit inertia, 1 / 4 when it is 4 about z.
      {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 1, 0}, {1, 0, 0}, {1, -1.5, 0, 0}},
      {{1, 0, 0, 0, 1, 0, 0, 0, 4}, {1, 1, 0}, {1, 0, 0}, {1.6, -1.5, 0, 0}},
      // Along r the rotation adds nothing.
      {{1, 0, 0, 0, 1, 0, 0, 0, 4}, {1, 1, 0}, {0, 1, 0}, {2, -1.5, 0, 0}},
  };
  for (const Case &c : cases) {
    Do("A", "SetInertia[" + Script(c.inertia) + "]");
    const std::vector<double> answer = CollData("A", c.point, c.normal);
    ASSERT_EQ(answer.size(), 4u);
    ExpectNear(answer.data(), c.answer.data(), 4, 1e-12, Script(c.point) + " " + Script(c.normal));
  }
  // An infinite mass stays infinite wherever it is struck.
  Do("A", "SetMass[Infinity]");
  EXPECT_TRUE(std::isinf(CollData("A", {1, 1, 0}, {1, 0, 0})[0]));
}

// A contact after a step: the step is undone, the impulse changes the momenta at the contact
// point and the step is taken again, and the hook gets the impulse. When the energy would rise,
// the angular momentum is scaled by sqrt(E0 / E1) of E = 0.5 InverseMass (w . Lb + p . p), the
// linear momentum left as the impulse made it.
TEST_F(RigidBody, AContactRewindsTakesTheImpulseAndStepsAgain) {
  RigidBodyClass_Record *a = Rigid("A");
  Do("A", "{SetMass[2.0], SetVelocity[{1.0, 0.0, 0.0}], Collision = Function[{o, p, j}, Hit = j]}");
  Step();
  ASSERT_EQ(a->Physics.TimeStep, 0.5);
  ExpectNear(a->Physics.Position, {0.5, 0, 0}, "stepped");
  const double before = RIGIDBODY_GetKineticEnergy(a);
  EXPECT_DOUBLE_EQ(before, 1.0);
  // An impulse (0, 0, 2) at r = (0, 1, 0) from the step's start gives p = (2, 0, 2) and L = (2, 0, 0),
  // E1 = 0.25 (4 + 8) = 3: L is scaled by sqrt(1 / 3).
  ASSERT_EQ(Strike("A", Root(), {0, 1, 0}, {0, 0, 2}), 1u);
  ExpectNear(a->LinearMomentum, {2, 0, 2}, "p");
  ExpectNear(a->AngularMomentum, {2 / std::sqrt(3.0), 0, 0}, "L");
  ExpectNear(a->Physics.Velocity, {1, 0, 1}, "v");
  ExpectNear(a->Physics.Position, {0.5, 0, 0.5}, "restepped");
  ExpectNear(a->Physics.Attitude, Rotation({0.5 / std::sqrt(3.0), 0, 0}), "turned");
  EXPECT_EQ(Do("A", "Hit"), "List[0.000000,0.000000,2.000000]");
  // An impulse that takes energy out is not limited.
  const MTH_Vector3d spin = a->AngularMomentum;
  ASSERT_EQ(Strike("A", Root(), {0.0, 0.0, 0.0}, {-1, 0, -1}), 1u);
  ExpectNear(a->LinearMomentum, {1, 0, 1}, "slower");
  EXPECT_EQ(std::memcmp(&spin, &a->AngularMomentum, sizeof spin), 0);
}

// Response False on either body keeps the momenta but the hook runs; a culled body reports the
// contact and runs nothing; a component of the impulse or of its torque that holds the
// indeterminate value is reported and taken as 0, also in what the hook receives.
TEST_F(RigidBody, ContactsThatChangeNoMotionAndTrappedImpulses) {
  RigidBodyClass_Record *a = Rigid("A");
  PhysicsClass_Record *b = Make("B");
  Do("A", "Collision = Function[{o, p, j}, Hits = Hits + 1; Hit = j]");
  Do("A", "Hits = 0");
  struct Case {
    bool responseA, responseB;
    Vec momentum;
  } cases[] = {{false, true, {0, 0, 0}}, {true, false, {0, 0, 0}}, {true, true, {1, 0, 0}}};
  for (const Case &c : cases) {
    Do("A", std::string("{SetLinearMomentum[{0.0, 0.0, 0.0}], SetResponse[") + (c.responseA ? "True" : "False") + "]}");
    b->Response = c.responseB;
    ASSERT_EQ(Strike("A", IdOf("B"), {0, 0, 0}, {1, 0, 0}), 1u);
    ExpectNear(a->LinearMomentum, c.momentum, std::to_string(c.responseA) + std::to_string(c.responseB));
  }
  EXPECT_EQ(Do("A", "Hits"), "3");
  capture.clear();
  const double nan = Indeterminate(), other = std::nan("");
  ASSERT_EQ(Strike("A", IdOf("B"), {0, 0, 0}, {nan, 2, other}), 1u);
  EXPECT_EQ(capture.text(), "Error, Administrator, Indeterminant trapped.\n");
  EXPECT_EQ(a->LinearMomentum.v[0], 1.0);
  EXPECT_EQ(a->LinearMomentum.v[1], 2.0);
  EXPECT_TRUE(std::isnan(a->LinearMomentum.v[2]));  // no other not-a-number is trapped
  EXPECT_EQ(Do("A", "Hit"), "List[0.000000,2.000000,Indeterminate]");
  // An infinite impulse across r makes an indeterminate torque component: it is trapped too.
  Do("A", "{SetLinearMomentum[{0.0, 0.0, 0.0}], SetAngularMomentum[{0.0, 0.0, 0.0}]}");
  capture.clear();
  ASSERT_EQ(Strike("A", IdOf("B"), {0, 1, 0}, {INFINITY, 0, 0}), 1u);
  EXPECT_NE(capture.text().find("Error, Administrator, Indeterminant trapped.\n"), std::string::npos);
  EXPECT_FALSE(std::isnan(a->AngularMomentum.v[0]));
  ASSERT_EQ(Do("A", "{SetCulling[True], Hits = 0}"), "List[True,0]");
  capture.clear();
  ASSERT_EQ(Strike("A", IdOf("B"), {0, 0, 0}, {1, 0, 0}), 1u);
  EXPECT_EQ(capture.text(), "Information, Administrator, Culled objects collision!\n");
  EXPECT_EQ(Do("A", "Hits"), "0");
}

// The step is undone and taken again only for a positive time step: a body whose time did not
// advance this frame, or went back, keeps its pose, and its velocity follows the new momentum.
TEST_F(RigidBody, OnlyAStepTakenIsTakenAgain) {
  RigidBodyClass_Record *a = Rigid("A");
  for (double timeStep : {0.0, -0.5}) {
    Do("A", "{SetPosition[{3.0, 0.0, 0.0}], SetVelocity[{0.0, 0.0, 0.0}]}");
    a->PreviousPosition = MTH_Vector3d{{-7, 0, 0}};
    a->Physics.TimeStep = timeStep;
    ASSERT_EQ(Strike("A", Root(), {3, 0, 0}, {0, 1, 0}), 1u);
    ExpectNear(a->Physics.Position, {3, 0, 0}, std::to_string(timeStep));
    ExpectNear(a->Physics.Velocity, {0, 1, 0}, std::to_string(timeStep));
  }
}

// A body of infinite mass moves and turns by the velocities it was given, through steps, forces
// and contacts alike, and its energy is 0.
TEST_F(RigidBody, AnInfiniteMassKeepsItsVelocities) {
  RigidBodyClass_Record *a = Rigid("A");
  Do("A", "{SetMass[Infinity], SetVelocity[{1.0, 0.0, 0.0}], SetAngularVelocity[{0.0, 0.0, 1.0}], "
          "SetForce[{5.0, 5.0, 5.0}]}");
  Step();
  ASSERT_EQ(Strike("A", Root(), {0, 1, 0}, {3, 0, 0}), 1u);
  Step();
  ExpectNear(a->Physics.Position, {1, 0, 0}, "position");
  ExpectNear(a->Physics.Velocity, {1, 0, 0}, "velocity");
  ExpectNear(a->Physics.Attitude, Rotation({0, 0, 1}), "attitude");
  EXPECT_EQ(RIGIDBODY_GetKineticEnergy(a), 0.0);
}

// Leading: where the body will be after t seconds if the last step's acceleration lasts; the
// acceleration is zero before the first step. A call without its argument or with one that is
// no number fails with its message.
TEST_F(RigidBody, LeadingLooksAheadByTheVelocityAndTheAcceleration) {
  Rigid("A");
  Do("A", "{SetPosition[{1.0, 2.0, 3.0}], SetVelocity[{0.5, 0.0, -1.0}]}");
  EXPECT_EQ(Do("A", "{GetLeading[0], GetLeading[2], GetLeading[2.0]}"),
            "List[List[1.000000,2.000000,3.000000],List[2.000000,2.000000,1.000000],"
            "List[2.000000,2.000000,1.000000]]");
  Do("A", "{SetForce[{0.0, 4.0, 0.0}], SetPosition[{1.0, 2.0, 3.0}]}");
  Step();
  // v = (0.5, 2, -1) after the step's momentum, a = (0, 4, 0), from (1.25, 3, 2.5).
  EXPECT_EQ(Do("A", "{GetLeading[1 / 2], GetLeading[1, 99]}"),
            "List[List[1.500000,4.500000,2.000000],List[1.750000,7.000000,1.500000]]");
  struct Case {
    const char *text, *message;
  } cases[] = {
      {"GetLeading[]", "Error, User, GetLeading, Wrong number of arguments. (1 expected)\n"},
      {"GetLeading[\"x\"]", "Error, User, GetLeading, Real expected.\n"},
      {"GetLeading[{1.0}]", "Error, User, GetLeading, Real expected.\n"},
  };
  for (const Case &c : cases) {
    capture.clear();
    Do("A", c.text);
    EXPECT_EQ(capture.text().find(c.message), 0u) << c.text << "\n" << capture.text();
  }
}

// Start-up registers the body's step once and gives it defined values before its first step;
// clean-up takes the step away with the body.
TEST_F(RigidBody, TheStepComesAndGoesWithTheBody) {
  const uint32_t before = OBJSYS_GetUpdateCallbackCount();
  RigidBodyClass_Record *a = Rigid("A");
  EXPECT_EQ(OBJSYS_GetUpdateCallbackCount(), before + 1);
  EXPECT_EQ(Do("A", "{GetMass[], GetCulling[], GetAcceleration[], GetForce[], GetTorque[]}"),
            "List[1.000000,False,List[0.000000,0.000000,0.000000],List[0.000000,0.000000,0.000000],"
            "List[0.000000,0.000000,0.000000]]");
  ExpectNear(a->PreviousPosition, {0, 0, 0}, "position");
  ExpectNear(a->PreviousAttitude, {1, 0, 0, 0, 1, 0, 0, 0, 1}, "attitude");
  ExpectNear(a->InverseInertia, {1, 0, 0, 0, 1, 0, 0, 0, 1}, "inertia");
  EXPECT_EQ(List(), std::vector<uint32_t>{HandleOf("A")});
  EXPECT_EQ(RIGIDBODY_Object(&a->Physics), a);
  EXPECT_EQ(HYDRO_Object(&a->Physics), nullptr);
  EXPECT_EQ(capture.text(), "");
  ASSERT_EQ(Shell("~/DelObject A;"), 1u);
  objects.clear();
  EXPECT_EQ(OBJSYS_GetUpdateCallbackCount(), before);
  EXPECT_TRUE(List().empty());
}

// A block shorter than its payload is refused with the lengths and changes nothing.
TEST_F(RigidBody, ShortPayloadsAreRefused) {
  RigidBodyClass_Record *a = Rigid("A");
  Step();
  RigidBodyClass_Record before;
  std::memcpy(&before, a, sizeof before);
  struct Case {
    const char *method, *handler;
    uint32_t given, expected;
  } cases[] = {
      {"Position", "RigidBodyClass_Position", 12, 13},       {"Velocity", "PhysicsClass_Velocity", 12, 13},
      {"AngularVel", "PhysicsClass_AngularVel", 1, 13},      {"SetAngularVel", "RigidBodyClass_SetAngularVel", 0, 13},
      {"SetForce", "RigidBodyClass_SetForce", 12, 13},       {"Collision", "RigidBodyClass_Collision", 72, 73},
      {"GetCollData", "RigidBodyClass_GetCollData", 48, 49},
  };
  for (const Case &c : cases) {
    capture.clear();
    EXPECT_EQ(SceneTest::Send(IdOf("A"), Root(), c.method, std::string(c.given, '\x40')), 0u) << c.method;
    const std::string message = std::string("Error, Administrator, ") + c.handler + ", Method block \"" + c.method +
                                "\" refused: its payload of " + std::to_string(c.given) + " bytes is shorter than " +
                                std::to_string(c.expected) + ".\n";
    EXPECT_NE(capture.text().find(message), std::string::npos) << capture.text();
  }
  EXPECT_EQ(std::memcmp(&before, a, sizeof before), 0);
}

// A hydrodynamic body is a rigid body of the list with its coefficients' defaults, stepped like
// one; a constant current holds its vector and nothing else.
TEST_F(RigidBody, HydrodynamicBodiesAndCurrentsStartWithTheirDefaults) {
  RigidBodyClass_Record *h = Rigid("H", "HydroDynamicClass");
  EXPECT_EQ(Do("H", "{GetResistance[], GetRotResistance[], GetResistanceCenter[], GetMass[], GetCulling[], "
                    "GetBounceCoefficient[]}"),
            "List[List[1.000000,1.000000,1.000000],List[1.000000,1.000000,1.000000],"
            "List[List[0.000000,0.000000,0.000000],List[0.000000,0.000000,0.000000],List[0.000000,0.000000,0.000000]],"
            "1.000000,False,1.000000]");
  EXPECT_EQ(List(), std::vector<uint32_t>{HandleOf("H")});
  EXPECT_EQ((void *)HYDRO_Object(&h->Physics), (void *)h);
  ExpectNear(h->PreviousAttitude, {1, 0, 0, 0, 1, 0, 0, 0, 1}, "start pose");
  EXPECT_EQ(Do("H", "{SetResistance[{2.0, 3.0, 4.0}], GetResistance[]}"),
            "List[List[2.000000,3.000000,4.000000],List[2.000000,3.000000,4.000000]]");
  Do("H", "{SetMass[2.0], SetVelocity[{1.0, 0.0, 0.0}], SetForce[{0.0, 2.0, 0.0}]}");
  Step();
  ExpectNear(h->Physics.Position, {0.5, 0.25, 0}, "stepped");
  Make("C", "HydroConstantCurrentClass");
  EXPECT_EQ(Do("C", "GetCurrent[]"), "List[0.000000,0.000000,0.000000]");
  EXPECT_EQ(Do("C", "{SetCurrent[{0.5, 0.0, -1.0}], GetCurrent[]}"),
            "List[List[0.500000,0.000000,-1.000000],List[0.500000,0.000000,-1.000000]]");
  EXPECT_EQ(List(), std::vector<uint32_t>{HandleOf("H")});
  EXPECT_EQ(capture.text(), "");
}

// The module registers five classes, each with its parent.
TEST(PhysicsModule, TheModuleRegistersItsFiveClasses) {
  const std::set<std::pair<std::string, std::string>> expected = {{"PhysicsClass", "IspInterfaceClass"},
                                                                  {"PhysicsControlClass", "IspInterfaceClass"},
                                                                  {"RigidBodyClass", "PhysicsClass"},
                                                                  {"HydroConstantCurrentClass", "IspInterfaceClass"},
                                                                  {"HydroDynamicClass", "RigidBodyClass"}};
  std::set<std::pair<std::string, std::string>> classes;
  size_t count = 0;
  for (const MODULE_ClassRecord *record = *PHYSICS_GetModuleTables()->classList; record; record = record->next, count++)
    classes.insert({record->name, record->parent});
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(classes, expected);
}

}  // namespace
}  // namespace physics_test
