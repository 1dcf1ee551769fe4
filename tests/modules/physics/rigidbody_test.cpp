// Rigid bodies on fixed steps: the step, the members, the collision data, the contact response, Leading, hydrodynamic bodies.
#include <cmath>
#include <cstring>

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

}  // namespace
}  // namespace physics_test
