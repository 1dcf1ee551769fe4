// Autopilot ships: the steering geometry's tables, the obstacle avoidance's cases and the manoeuvres flown on 10 ms steps.
#include <cmath>
#include <random>
#include <thread>

#include "modules/math/mth.h"
#include "modules/ships/ship/homing/AutoPilot/autopilot.h"
#include "ships_test.h"

namespace ships_test {
namespace {

const double Degree = M_PI / 180.0;

class AutoPilot : public ShipsTest {
 protected:
  AutoPilotShipClass_Record *Pilot(const std::string &name, Vec at = {0, 0, 0}) {
    return reinterpret_cast<AutoPilotShipClass_Record *>(Ship(name, at, "AutoPilotShipClass"));
  }
  static PhysicsClass_Record &Body(AutoPilotShipClass_Record *ship) { return ship->Ship.Hydro.RigidBody.Physics; }
  // 10 ms steps.
  void TenMilliseconds() {
    ASSERT_EQ(At("~/Vr/Server", "SetUpdateRate[Rational[100, 1]]"), "Rational[100,1]");
  }
};

// A new ship's members read their declared defaults, the ship's own explosion members among them
// (a Real prints cut to six digits, so FlyByFactor's 1.2 is read as the double).
TEST_F(AutoPilot, EveryMemberStartsAtItsDefault) {
  EXPECT_EQ(Pilot("A")->FlyByFactor, 1.2);
  const std::pair<const char *, const char *> members[] = {
      {"GetFlightTarget[]", "InvalidObject"},
      {"GetAvoidedObject[]", "InvalidObject"},
      {"GetAvoidedClass[]", "\"PhysicsClass\""},
      {"GetTargetPosition[]", "List[0.000000,0.000000,0.000000]"},
      {"GetTargetVelocity[]", "List[0.000000,0.000000,0.000000]"},
      {"GetLookAt[]", "List[1.000000,0.000000,0.000000]"},
      {"GetUp[]", "List[0.000000,0.000000,1.000000]"},
      {"GetRelativeRadius[]", "True"},
      {"GetApproachRadius[]", "3.000000"},
      {"GetRelativeSafetyRadius[]", "True"},
      {"GetSafetyRadius[]", "1.500000"},
      {"GetFlyBySpeed[]", "2.000000"},
      {"GetTolerance[]", "0.500000"},
      {"GetSpeedTolerance[]", "0.500000"},
      {"GetAngularTolerance[]/Degree", "1.000000"},
      {"GetAngularSpeedTolerance[]/Degree", "0.500000"},
      {"GetAutoPilot[]", "\"Disengaged\""},
      {"GetSpareTime[]", "4.000000"},
      {"GetEstimatedTime[]", "0.000000"},
      {"GetThrust[]", "List[0.000000,0.000000,0.000000]"},
      {"GetRotate[]", "List[0.000000,0.000000,0.000000]"},
      {"GetHeadingAngle[]/Degree", "5.000000"},
      {"GetInHeading[]", "False"},
      {"GetShieldFactor[]", "0.500000"},
      {"GetExplosionImpact[]", "1.000000"},
      {"GetExplosionCore[]", "1.000000"},
      {"GetExplosionRadius[]", "1.000000"},
  };
  for (const auto &m : members) EXPECT_EQ(Do("A", m.first), m.second) << m.first;
}

TEST_F(AutoPilot, TheMinimumTimeAndTheAccelerationForATimeMatchTheirClosedForms) {
  EXPECT_DOUBLE_EQ(AUTOPILOT_MinimumTime(4.0, 0.0, 1.0), 4.0);
  EXPECT_DOUBLE_EQ(AUTOPILOT_MinimumTime(-4.0, 0.0, 1.0), 4.0);
  EXPECT_DOUBLE_EQ(AUTOPILOT_MinimumTime(9.0, 0.0, 4.0), 3.0);  // 2 sqrt(d / A)
  for (double p : {-3.0, 0.5, 4.0}) EXPECT_DOUBLE_EQ(AUTOPILOT_AccelerationForTime(p, 0.0, 4.0), -p / 4.0) << p;
  EXPECT_DOUBLE_EQ(AUTOPILOT_AccelerationForTime(4.0, 0.0, 4.0), -1.0);

  // +a for the first phase and -a for the rest of T brings every axis to rest at the goal.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> offset(-10.0, 10.0), rate(-3.0, 3.0);
  for (int trial = 0; trial < 50; trial++) {
    const MTH_Vector3d p{{offset(random), offset(random), offset(random)}};
    const MTH_Vector3d v{{rate(random), rate(random), rate(random)}};
    MTH_Vector3d a;
    const double t = AUTOPILOT_PlanManeuver(&p, &v, 1.5, 0.04, &a);
    ASSERT_GT(t, 0.0);
    for (int k = 0; k < 3; k++) {
      const double x = p.v[k], u = v.v[k], g = a.v[k];
      if (g == 0.0) continue;
      // Switch time s from x + u T + g s^2 / 2 + (g s)(T - s) - g (T - s)^2 / 2 = 0 with rate u + g s - g (T - s) = 0.
      const double s = (g * t - u) / (2.0 * g);
      ASSERT_GE(s, -1e-9) << trial << " " << k;
      ASSERT_LE(s, t + 1e-9) << trial << " " << k;
      const double x1 = x + u * s + 0.5 * g * s * s, u1 = u + g * s, r = t - s;
      const double xEnd = x1 + u1 * r - 0.5 * g * r * r, uEnd = u1 - g * r;
      const double scale = std::abs(x) + std::abs(u) * t + 1.0;
      EXPECT_NEAR(xEnd, 0.0, 1e-9 * scale) << trial << " " << k;
      EXPECT_NEAR(uEnd, 0.0, 1e-9 * scale) << trial << " " << k;
    }
  }
}

TEST_F(AutoPilot, TheOrientationErrorAndTheHeadingCone) {
  AutoPilotShipClass_Record *ship = Pilot("A");
  const MTH_Vector3d up{{0, 0, 1}};
  MTH_Vector3d e;
  const MTH_Vector3d ahead{{0, -1, 0}};
  AUTOPILOT_OrientationError(&ahead, &up, &e);
  ExpectNear(e, {0, 0, 0}, "aligned", 0.0);
  EXPECT_EQ(AUTOPILOT_TestHeading(ship, &ahead), 1u);
  EXPECT_EQ(ship->InHeading, 1);

  // Down: the first fallback axis; a turn of 2 pi / 3 about (1, 1, 1) / sqrt 3.
  const MTH_Vector3d down{{0, 0, -1}};
  AUTOPILOT_OrientationError(&down, &up, &e);
  const double k = 2.0 * M_PI / 3.0 / std::sqrt(3.0);
  ExpectNear(e, {k, k, k}, "down");

  // Straight behind: a half turn, angle pi (about +z, whose sign does not matter).
  const MTH_Vector3d behind{{0, 1, 0}};
  AUTOPILOT_OrientationError(&behind, &up, &e);
  EXPECT_NEAR(MTH_LengthVector3d(e), M_PI, 1e-12);
  EXPECT_NEAR(std::abs(e.v[2]), M_PI, 1e-12);
  // Rounding just past alignment gives no indeterminate value.
  const MTH_Matrix3d almost{{1.0 + 1e-16, 0, 0, 0, 1.0 + 1e-15, 0, 0, 0, 1.0}};
  AUTOPILOT_RotationVector(&almost, &e);
  ExpectNear(e, {0, 0, 0}, "past alignment", 0.0);

  // The heading cone of 5 degrees.
  const struct {
    double off;
    uint8_t in;
  } cone[] = {{4.0, 1}, {6.0, 0}, {180.0, 0}};
  for (const auto &c : cone) {
    const MTH_Vector3d d{{std::sin(c.off * Degree), -std::cos(c.off * Degree), 0.0}};
    EXPECT_EQ(AUTOPILOT_TestHeading(ship, &d), c.in) << c.off;
    EXPECT_EQ(ship->InHeading, c.in) << c.off;
  }
}

TEST_F(AutoPilot, TheControllersApplyOnlyUsablePlansAndTestTheirBounds) {
  AutoPilotShipClass_Record *ship = Pilot("A");
  RigidBodyClass_Record &body = ship->Ship.Hydro.RigidBody;
  Step();
  ASSERT_GT(Body(ship).TimeStep, 0.0);
  Body(ship).Stepped = 1;  // the frame's step taken

  // No drive force: Force, Thrust and EstimatedTime stay, Drive is cleared.
  ship->Ship.MaxDriveForce = 0.0;
  ship->Ship.Drive = 1.0;
  ship->EstimatedTime = 7.0;
  ship->Thrust = MTH_Vector3d{{0.25, 0, 0}};
  body.Force = MTH_Vector3d{{1, 2, 3}};
  const MTH_Vector3d p{{10, 0, 0}}, v{{0, 0, 0}};
  EXPECT_EQ(AUTOPILOT_ControlTranslation(ship, &p, &v), 0u);
  ExpectNear(body.Force, {1, 2, 3}, "force", 0.0);
  ExpectNear(ship->Thrust, {0.25, 0, 0}, "thrust", 0.0);
  EXPECT_EQ(ship->EstimatedTime, 7.0);
  EXPECT_EQ(ship->Ship.Drive, 0.0);

  // A time step of 0 plans 0 / 0: nothing reaches the body.
  ship->Ship.MaxDriveForce = 1.0;
  Body(ship).TimeStep = 0.0;
  const MTH_Vector3d zero{{0, 0, 0}};
  body.Torque = body.Force = zero;
  EXPECT_EQ(AUTOPILOT_ControlAttitude(ship, &zero, &zero), 1u);
  AUTOPILOT_ControlTranslation(ship, &zero, &zero);
  ExpectNear(body.Torque, {0, 0, 0}, "torque at dt 0", 0.0);
  ExpectNear(body.Force, {0, 0, 0}, "force at dt 0", 0.0);

  // Settled at its bounds.
  const double tol = ship->AngularTolerance, speed = ship->AngularSpeedTolerance;
  const MTH_Vector3d below{{tol * 0.999, 0, 0}}, above{{0, tol * 1.001, 0}}, slow{{0, 0, speed * 0.5}},
      fast{{0, 0, speed * 100}};
  EXPECT_EQ(AUTOPILOT_ControlAttitude(ship, &below, &slow), 1u);
  EXPECT_EQ(AUTOPILOT_ControlAttitude(ship, &above, &slow), 0u);
  EXPECT_EQ(AUTOPILOT_ControlAttitude(ship, &above, &zero), 0u);
  EXPECT_EQ(AUTOPILOT_ControlAttitude(ship, &below, &fast), 0u);

  // Two time-step updates in one frame compute once.
  Body(ship).Stepped = 0;
  physics_test::FakeNow += 30000;
  AUTOPILOT_UpdateTimeStep(ship);
  const double dt = Body(ship).TimeStep;
  physics_test::FakeNow += 50000;
  AUTOPILOT_UpdateTimeStep(ship);
  EXPECT_EQ(Body(ship).TimeStep, dt);
}

// The ship at the origin flying to a goal 20 ahead along +x; obstacles cross its path.
class Avoidance : public AutoPilot {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AutoPilot::SetUp());
    ship = Pilot("A");
    Body(ship).Group = 1;
    Body(ship).Radius = 1.0;
  }
  PhysicsClass_Record *Obstacle(const std::string &name, Vec at, Vec velocity, uint32_t group = 1) {
    PhysicsClass_Record *o = Make(name);
    o->Position = MTH_Vector3d{{at[0], at[1], at[2]}};
    o->Velocity = MTH_Vector3d{{velocity[0], velocity[1], velocity[2]}};
    o->Radius = 1.0;
    o->Group = group;
    return o;
  }
  // The scan with the goal 20 ahead at rest: whether something is avoided.
  bool Scan(MTH_Vector3d *p, MTH_Vector3d *v) {
    *p = MTH_Vector3d{{20, 0, 0}};
    *v = MTH_Vector3d{{0, 0, 0}};
    AUTOPILOT_AvoidObjects(ship, p, v);
    return ship->AvoidedObject.handle != 0;
  }
  AutoPilotShipClass_Record *ship = nullptr;
};

TEST_F(Avoidance, OnlyThreatsOnTheWayToTheGoalAreAvoided) {
  MTH_Vector3d p, v;
  EXPECT_FALSE(Scan(&p, &v)) << "the ship alone";
  ExpectNear(p, {20, 0, 0}, "p alone", 0.0);
  ExpectNear(v, {0, 0, 0}, "v alone", 0.0);

  // An object coming straight down the ship's path, passing at the given side offset.
  struct Case {
    const char *what;
    Vec at, velocity;
    uint32_t group, spin;
    bool threat;
  } cases[] = {
      {"on the path", {10, 0, 0}, {-1, 0, 0}, 1, 0, true},
      {"another group", {10, 0, 0}, {-1, 0, 0}, 2, 0, false},
      {"spinning", {10, 0, 0}, {-1, 0, 0}, 1, 1, false},
      {"spinning in every group", {10, 0, 0}, {-1, 0, 0}, 0xFFFFFFFFu, 1, true},
      {"just outside Rs 3", {10, 3.001, 0}, {-1, 0, 0}, 1, 0, false},
      {"just inside Rs 3", {10, 2.999, 0}, {-1, 0, 0}, 1, 0, true},
      {"beyond the goal", {40, 0, 0}, {-1, 0, 0}, 1, 0, false},
      {"already passed", {-10, 0, 0}, {-1, 0, 0}, 1, 0, false},
      {"moving with the ship", {10, 0, 0}, {0, 0, 0}, 1, 0, false},
  };
  for (const Case &c : cases) {
    PhysicsClass_Record *o = Obstacle("O", c.at, c.velocity, c.group);
    o->Spin = c.spin;
    EXPECT_EQ(Scan(&p, &v), c.threat) << c.what;
    if (c.threat) {
      EXPECT_EQ(ship->AvoidedObject.handle, o->Interface.Isp.Object.handle) << c.what;
      EXPECT_EQ(ship->AvoidedObject.driver, 0xFFFF) << c.what;
    } else {
      ExpectNear(p, {20, 0, 0}, c.what, 0.0);
    }
    Shell("~/DelObject O;");
    objects.pop_back();
  }
}

TEST_F(Avoidance, TheEarliestThreatWinsAndTheSafetyRadiusFollowsItsMode) {
  PhysicsClass_Record *late = Obstacle("L", {12, 0, 0}, {-1, 0, 0});
  PhysicsClass_Record *early = Obstacle("E", {6, 0, 0}, {-1, 0, 0});
  MTH_Vector3d p, v;
  ASSERT_TRUE(Scan(&p, &v));
  EXPECT_EQ(ship->AvoidedObject.handle, early->Interface.Isp.Object.handle);
  // A tie: the first in list order.
  late->Position = MTH_Vector3d{{6, 0, 1}};
  ASSERT_TRUE(Scan(&p, &v));
  EXPECT_EQ(ship->AvoidedObject.handle, late->Interface.Isp.Object.handle);

  const PhysicsClass_Record *best = nullptr;
  double time = INFINITY, rs = 0.0;
  const MTH_Vector3d goal{{20, 0, 0}};
  ship->RelativeSafetyRadius = 1;
  ASSERT_EQ(AUTOPILOT_TestThreat(early, ship, &goal, &best, &time, &rs), 1u);
  EXPECT_DOUBLE_EQ(rs, 3.0);
  ship->RelativeSafetyRadius = 0;
  best = nullptr, time = INFINITY;
  ASSERT_EQ(AUTOPILOT_TestThreat(early, ship, &goal, &best, &time, &rs), 1u);
  EXPECT_DOUBLE_EQ(rs, 3.5);
  EXPECT_DOUBLE_EQ(time, 6.0);
}

TEST_F(Avoidance, TheDetourPassesBesideOrBacksAway) {
  MTH_Vector3d p{{20, 0, 0}}, v{{0, 0, 0}};
  // Head on: c x w vanishes and a.z := 1 gives the side; along z that still leaves c x a zero, and
  // a.y := 1 as well gives it. The point lies FlyByFactor x Rs beside the closest point.
  const struct {
    Vec at, velocity, detour;
  } heads[] = {{{10, 0, 0}, {-1, 0, 0}, {10, -3.6, 0}}, {{0, 0, 10}, {0, 0, -1}, {-3.6, 0, 10}}};
  for (const auto &h : heads) {
    PhysicsClass_Record *head = Obstacle("H", h.at, h.velocity);
    p = MTH_Vector3d{{20, 0, 0}}, v = MTH_Vector3d{{0, 0, 0}};
    ASSERT_EQ(AUTOPILOT_SteerPast(head, 0.0, 3.0, ship, &p, &v), 1u);
    ExpectNear(p, h.detour, "head on");
    Shell("~/DelObject H;");
    objects.pop_back();
  }
  const PhysicsClass_Record *o = Obstacle("O", {10, 0, 0}, {-1, 0, 0});
  // Within the safety distance of the closest point: twice Rs from it, on the ship's side.
  p = MTH_Vector3d{{20, 0, 0}}, v = MTH_Vector3d{{0, 0, 0}};
  ASSERT_EQ(AUTOPILOT_SteerPast(o, 8.0, 3.0, ship, &p, &v), 1u);
  ExpectNear(p, {4, 0, 0}, "backing away");
  ExpectNear(v, {-1, 0, 0}, "moving with it");
  // The closest point at the ship, and a zero goal offset: p and v as they came.
  p = MTH_Vector3d{{20, 0, 0}}, v = MTH_Vector3d{{0.5, 0, 0}};
  ASSERT_EQ(AUTOPILOT_SteerPast(o, 10.0, 3.0, ship, &p, &v), 1u);
  ExpectNear(p, {20, 0, 0}, "c zero", 0.0);
  ExpectNear(v, {0.5, 0, 0}, "c zero", 0.0);
  p = MTH_Vector3d{{0, 0, 0}};
  ASSERT_EQ(AUTOPILOT_SteerPast(o, 0.0, 3.0, ship, &p, &v), 1u);
  ExpectNear(p, {0, 0, 0}, "p zero", 0.0);
}

class Manoeuvres : public AutoPilot {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AutoPilot::SetUp());
    ASSERT_NO_FATAL_FAILURE(TenMilliseconds());
  }
  // Steps until the ship's state text reads the text, at most the frames; the frames taken.
  int Until(const std::string &name, const std::string &text, int frames) {
    for (int i = 0; i < frames; i++) {
      if (Do(name, "GetAutoPilot[]") == text) return i;
      Step();
    }
    return -1;
  }
};

TEST_F(Manoeuvres, OrientateSettlesReportsOnceAndClearsTheOutputs) {
  AutoPilotShipClass_Record *ship = Pilot("A");
  EXPECT_EQ(Do("A", "GetAutoPilot[]"), "\"Disengaged\"");
  EXPECT_EQ(Do("A", "GetInHeading[]"), "False");
  EXPECT_EQ(Do("A", "GetEstimatedTime[]"), "0.000000");
  Do("A", "{Done = {}, AutoPilotDone = Function[{s}, Done = Append[Done, s]]}");
  Do("A", "{SetTargetPosition[{10.0, 0.0, 0.0}], SetAutoPilot[\"Orientate\"]}");
  ASSERT_GE(Until("A", "\"Disengaged\"", 3000), 1) << capture.text();
  Step(3);
  EXPECT_EQ(Do("A", "Done"), "List[\"Orientate\"]");
  EXPECT_EQ(ship->InHeading, 1);
  for (double x : {ship->Ship.Pitch, ship->Ship.Roll, ship->Ship.Yaw, ship->Ship.Drive, ship->EstimatedTime})
    EXPECT_EQ(x, 0.0);
  ExpectNear(ship->Thrust, {0, 0, 0}, "thrust", 0.0);
  ExpectNear(ship->Rotate, {0, 0, 0}, "rotate", 0.0);
  EXPECT_EQ(ship->FlightTarget.handle, 0u);
  // The nose points at the target.
  const MTH_Vector3d forward = MTH_DotMV3d(Body(ship).Attitude, MTH_Vector3d{{0, -1, 0}});
  EXPECT_GT(forward.v[0], std::cos(2.0 * Degree));
}

TEST_F(Manoeuvres, ApproachStopsAtTheStandOffPointAndChainsFromOrientate) {
  for (const char *relative : {"True", "False"}) {
    AutoPilotShipClass_Record *ship = Pilot("A");
    Body(ship).Radius = 1.0;
    PhysicsClass_Record *target = Make("T");
    target->Position = MTH_Vector3d{{0, -20, 0}};
    target->Radius = 1.0;
    Do("A", std::string("{SetRelativeRadius[") + relative +
                "], Done = {}, SetFlightTarget[GetObject[\"~/T\"]], AutoPilotDone = Function[{s}, {Done = Append[Done, s], "
                "If[s == \"Orientate\", SetAutoPilot[\"Approach\"]]}], SetAutoPilot[\"Orientate\"]}");
    ASSERT_GE(Until("A", "\"Approach\"", 2000), 0) << relative;
    EXPECT_EQ(ship->State, 2u) << relative << ": chained in the update that ended the turn";
    EXPECT_EQ(ship->FlightTarget.handle, target->Interface.Isp.Object.handle) << relative;
    ASSERT_GE(Until("A", "\"Disengaged\"", 6000), 0) << relative << capture.text();
    EXPECT_EQ(Do("A", "Done"), "List[\"Orientate\",\"Approach\"]") << relative;
    const double distance = MTH_LengthVector3d(MTH_SubVector3d(target->Position, Body(ship).Position));
    EXPECT_NEAR(distance, std::string(relative) == "True" ? 6.0 : 5.0, ship->Tolerance) << relative;
    Shell("~/DelObject T;"), Shell("~/DelObject A;");
    objects.clear();
  }
}

// A target turning about z at 0.1 rad/s with the formation point 5 behind it: the ship follows
// the point round its circle for half a turn, to the far side of where it started, and the
// manoeuvre goes on without AutoPilotDone.
TEST_F(Manoeuvres, FormateBehindATurningTargetFollowsIt) {
  AutoPilotShipClass_Record *ship = Pilot("A", {0, -5, 0});
  Body(ship).Radius = 1.0;
  PhysicsClass_Record *target = Make("T");
  target->Position = MTH_Vector3d{{0, -10, 0}};
  target->Radius = 1.0;
  const double rate = 0.1;
  target->AngularVelocity = MTH_Vector3d{{0, 0, rate}};
  Do("A", "{Done = 0, AutoPilotDone = Function[{s}, Done = Done + 1], SetFlightTarget[GetObject[\"~/T\"]], "
          "SetTargetPosition[{0.0, 5.0, 0.0}], SetLookAt[{0.0, -1.0, 0.0}], SetAutoPilot[\"Formate\"]}");
  double worst = 0.0, angle = 0.0;
  MTH_Vector3d point{{0, -5, 0}};
  for (int frame = 1; frame <= 5000; frame++) {
    angle = rate * 0.01 * frame;
    const double c = std::cos(angle), s = std::sin(angle);
    target->Attitude = MTH_Matrix3d{{c, -s, 0, s, c, 0, 0, 0, 1}};
    point = MTH_Vector3d{{-5.0 * s, -10.0 + 5.0 * c, 0.0}};
    ASSERT_NO_FATAL_FAILURE(Step());
    // Once caught up (after 5 s), the ship keeps within Tolerance of the moving point.
    if (frame > 500) worst = std::max(worst, MTH_LengthVector3d(MTH_SubVector3d(Body(ship).Position, point)));
    if (angle >= M_PI) break;
  }
  ASSERT_GE(angle, M_PI);
  EXPECT_LT(worst, ship->Tolerance) << "the ship fell behind the formation point";
  EXPECT_GT(MTH_LengthVector3d(MTH_SubVector3d(Body(ship).Position, MTH_Vector3d{{0, -5, 0}})), 9.0);
  // Its nose points where the target's does, along the target's forward axis.
  const MTH_Vector3d forward = MTH_DotMV3d(Body(ship).Attitude, MTH_Vector3d{{0, -1, 0}});
  const MTH_Vector3d wanted = MTH_DotMV3d(target->Attitude, MTH_Vector3d{{0, -1, 0}});
  EXPECT_GT(MTH_DotVV3d(forward, wanted), std::cos(10.0 * Degree));
  EXPECT_EQ(ship->State, 3u);
  EXPECT_EQ(Do("A", "Done"), "0");
}

// Script writes from another thread (a pipe client's) beside the update: the state text, which
// the update reads and replaces under the ship's lock, is set and read under it too; the flight
// target is switched while it is flown.
TEST_F(Manoeuvres, WritesFromAnotherThreadAreSerialisedWithTheUpdate) {
  AutoPilotShipClass_Record *ship = Pilot("A");
  Make("T")->Position = MTH_Vector3d{{0, -10, 0}};
  const OBJSYS_ObjectIdClass id = IdOf("A");
  std::thread writer([&] {
    const char *const writes[] = {"{SetFlightTarget[GetObject[\"~/T\"]], SetAutoPilot[\"Approach\"]}",
                                  "{SetAutoPilot[\"Formate\"], GetAutoPilot[]}",
                                  "{SetFlightTarget[InvalidObject], SetAutoPilot[\"Orientate\"], GetAutoPilot[]}",
                                  "SetTargetPosition[{3.0, 1.0, 0.0}]", "SetAutoPilot[\"Disengaged\"]"};
    for (int i = 0; i < 400; i++) Eval(writes[i % 5], id);
  });
  for (int i = 0; i < 400; i++) ASSERT_NO_FATAL_FAILURE(Step());
  writer.join();
  Step();
  EXPECT_LE(ship->State, 3u);
  const RigidBodyClass_Record &body = ship->Ship.Hydro.RigidBody;
  for (int k = 0; k < 3; k++) EXPECT_TRUE(std::isfinite(body.Force.v[k]) && std::isfinite(body.Torque.v[k])) << k;
  EXPECT_EQ(Do("A", "GetAutoPilot[]"), "\"Disengaged\"") << "the last write stands";
}

TEST_F(Manoeuvres, TheStateFollowsOnlyExactTextsAndEndsOnAGoneTarget) {
  AutoPilotShipClass_Record *ship = Pilot("A");
  PhysicsClass_Record *target = Make("T");
  target->Position = MTH_Vector3d{{0, -10, 0}};
  target->AngularVelocity = MTH_Vector3d{{0, 0, 0.2}};
  Do("A", "{Done = 0, AutoPilotDone = Function[{s}, Done = Done + 1], SetFlightTarget[GetObject[\"~/T\"]], "
          "SetTargetPosition[{0.0, 5.0, 0.0}], SetAutoPilot[\"Formate\"]}");
  Step(200);
  EXPECT_EQ(ship->State, 3u);
  Do("A", "SetAutoPilot[\"approach\"]");
  Step();
  EXPECT_EQ(ship->State, 3u) << "other letter case";
  // A culled ship keeps its state and is not flown.
  Body(ship).Culling = 1;
  Step(5);
  EXPECT_EQ(ship->State, 3u);
  Body(ship).Culling = 0;
  EXPECT_GT(ship->EstimatedTime, 0.0);
  Do("A", "SetAutoPilot[\"Disengaged\"]");
  Step();
  EXPECT_EQ(ship->State, 0u);
  EXPECT_EQ(Do("A", "Done"), "0");
  EXPECT_EQ(ship->FlightTarget.handle, 0u);
  EXPECT_EQ(ship->EstimatedTime, 0.0);
  ExpectNear(ship->Thrust, {0, 0, 0}, "thrust cleared", 0.0);

  // A flight target that is culled, deleted or the Root ends the manoeuvre at the next update.
  // So does one that is no physics object, or one on another machine.
  for (const char *how : {"culled", "deleted", "root", "no physics object", "remote"}) {
    const std::string kind = how;
    if (kind == "culled") {
      Do("A", "SetFlightTarget[GetObject[\"~/T\"]]");
      target->Culling = 1;
    } else if (kind == "deleted") {
      Do("A", "SetFlightTarget[GetObject[\"~/T\"]]");
      Shell("~/DelObject T;");
    } else if (kind == "root") {
      Do("A", "SetFlightTarget[GetObject[\"~\"]]");
    } else if (kind == "no physics object") {
      Do("A", "SetFlightTarget[GetObject[\"~/Isp\"]]");
    }
    Do("A", "{Done = 0, SetAutoPilot[\"Approach\"]}");
    if (kind == "remote") ship->FlightTarget = OBJSYS_ObjectIdClass{1, 0x0100007Fu, 0, HandleOf("A")};
    Step();
    EXPECT_EQ(Do("A", "Done"), "1") << how;
    EXPECT_EQ(ship->State, 0u) << how;
    ExpectNear(ship->Ship.Hydro.RigidBody.Force, {0, 0, 0}, how, 0.0);
  }
}

}  // namespace
}  // namespace ships_test
