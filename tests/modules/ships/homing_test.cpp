// Homing ships on fixed steps: the commands by the target's direction, the heading events, the angle members, homing objects.
#include <cmath>

#include "ships_test.h"

namespace ships_test {
namespace {

const double Degree = std::acos(-1.0) / 180.0;

class Homing : public ShipsTest {
 protected:
  // A homing ship "~/<name>" at the origin with the identity attitude (forward is world -y),
  // whose heading events append 1 (enter) or 2 (leave) to the digits of Events.
  HydroHomingClass_Record *Homer(const std::string &name = "H") {
    auto *homing = reinterpret_cast<HydroHomingClass_Record *>(Ship(name, {0, 0, 0}, "HydroHomingClass"));
    Do(name, "{Events = 0, EnterHeading = Function[Events = 10*Events + 1], "
             "LeaveHeading = Function[Events = 10*Events + 2]}");
    capture.clear();
    return homing;
  }
  // The ship's commands give it no torque and no force, so that it stays where it is.
  void Still(const std::string &name) {
    Do(name, "{SetMaxPitchTorque[0.0], SetMaxRollTorque[0.0], SetMaxYawTorque[0.0], SetMaxDriveForce[0.0]}");
  }
  static std::string Target(const Vec &p) {
    char text[160];
    std::snprintf(text, sizeof text, "SetTargetPosition[{%.17g, %.17g, %.17g}]", p[0], p[1], p[2]);
    return text;
  }
};

// Straight ahead no turn and forward; straight behind a full yaw and the drive by
// DriveCapability; abeam counts as outside the drive angle; 10 degrees off gives the linear
// part of the steering; the sides give the signs of yaw and pitch. Each case is one frame from
// the commands' defaults, with the events it raises.
TEST_F(Homing, TheTargetsDirectionGivesTheCommands) {
  const double g10 = (1 - std::cos(10 * Degree)) / (1 - std::cos(25 * Degree));
  struct Case {
    Vec target;
    unsigned capability;
    double pitch, yaw, drive;
    bool reverse;
    const char *events;
  } cases[] = {
      {{0, -10, 0}, 2, 0, 0, 1, false, "1"},
      {{0, 10, 0}, 2, 0, 1, 1, true, "0"},
      {{0, 10, 0}, 1, 0, 1, 0, false, "0"},
      {{0, 10, 0}, 0, 0, 1, 1, false, "0"},
      {{0, 10, 0}, 3, 0, 1, 1, false, "0"},
      {{10, 0, 0}, 2, 0, -1, 1, true, "0"},  // abeam: cos 90 degrees is a little above 0
      {{10 * std::sin(10 * Degree), -10 * std::cos(10 * Degree), 0}, 2, 0, -g10, 1, false, "0"},
      {{1, -1, 0}, 2, 0, -1, 1, false, "0"},    // towards the ship's +x
      {{0, -1, 1}, 2, 1, 0, 1, false, "0"},     // towards its +z
  };
  EXPECT_NEAR(g10, 0.162, 5e-4);
  int i = 0;
  for (const Case &c : cases) {
    const std::string name = "H" + std::to_string(i++);
    HydroHomingClass_Record *homing = Homer(name);
    Do(name, "{" + Target(c.target) + ", SetHoming[True], SetDriveCapability[" + std::to_string(c.capability) + "]}");
    Step();
    const HydroShipClass_Record &ship = homing->Ship;
    EXPECT_NEAR(ship.Pitch, c.pitch, 1e-12) << name;
    EXPECT_NEAR(ship.Yaw, c.yaw, 1e-12) << name;
    // The homing update runs before the ship's, which smooths this frame's commands.
    EXPECT_NEAR(ship.PitchTorque, 0.1 * c.pitch, 1e-12) << name;
    EXPECT_NEAR(ship.YawTorque, 0.1 * c.yaw, 1e-12) << name;
    EXPECT_EQ(ship.Drive, c.drive) << name;
    EXPECT_EQ(ship.Reverse, c.reverse ? 1 : 0) << name;
    EXPECT_EQ(Do(name, "Events"), c.events) << name;
  }
}

// The events fire once per crossing of the heading cone, homing or not; without homing the
// commands stay as the script set them. A target at the ship's own position changes nothing.
TEST_F(Homing, TheHeadingEventsFireOncePerCrossing) {
  HydroHomingClass_Record *homing = Homer();
  Still("H");
  Do("H", "{SetPitch[0.25], SetYaw[-0.5], SetDrive[0.75]}");
  // "TargetPosition" takes three floats.
  EXPECT_EQ(Send("H", "TargetPosition", Bytes<float>({0.0f, -10.0f, 0.25f})), 1u);
  ExpectNear(homing->TargetPosition, {0, -10, 0.25}, "target");
  Step();
  Step();
  EXPECT_EQ(Do("H", "Events"), "1");
  EXPECT_EQ(Do("H", "GetHeading[]"), "True");
  Do("H", Target({10, 0, 0}));
  Step();
  Do("H", Target({0, -10, 0}));
  Step();
  EXPECT_EQ(Do("H", "Events"), "121");
  EXPECT_EQ(homing->Ship.Pitch, 0.25);
  EXPECT_EQ(homing->Ship.Yaw, -0.5);
  EXPECT_EQ(homing->Ship.Drive, 0.75);
  EXPECT_EQ(homing->Ship.Reverse, 0);

  // The ship where its target is: no event, no command.
  Do("H", "{SetHoming[True], SetHeading[False]}");
  const MTH_Vector3d at = homing->Ship.Hydro.RigidBody.Physics.Position;
  homing->TargetPosition = at;
  homing->Ship.Hydro.RigidBody.Physics.Velocity = MTH_Vector3d{{0, 0, 0}};
  homing->Ship.Hydro.RigidBody.LinearMomentum = MTH_Vector3d{{0, 0, 0}};
  Step();
  EXPECT_EQ(Do("H", "Events"), "121");
  EXPECT_EQ(homing->Ship.Pitch, 0.25);
}

// The angle members read back as angles from 0 to pi; they hold cosines.
TEST_F(Homing, TheAnglesAreHeldAsCosines) {
  HydroHomingClass_Record *homing = Homer();
  EXPECT_NEAR(homing->MaxAngle, std::cos(25 * Degree), 1e-15);
  EXPECT_NEAR(homing->HeadingAngle, std::cos(5 * Degree), 1e-15);
  EXPECT_NEAR(homing->DriveAngle, std::cos(90 * Degree), 1e-15);
  EXPECT_GT(homing->DriveAngle, 0.0);
  EXPECT_EQ(homing->DriveCapability, 2u);
  const std::vector<std::pair<const char *, double>> cases = {{"25.0*Degree", 25}, {"-10.0*Degree", 10}};
  for (const auto &c : cases) {
    Do("H", std::string("SetMaxAngle[") + c.first + "]");
    EXPECT_NEAR(std::stod(Do("H", "GetMaxAngle[]/Degree")), c.second, 1e-9) << c.first;
  }
}

// A homing object's "GetTMatrix" gives the target: a physics object and a scene object are
// followed; once the object is gone the frame is skipped and the commands stay.
TEST_F(Homing, AHomingObjectIsFollowedThroughItsMatrix) {
  HydroHomingClass_Record *homing = Homer();
  Still("H");
  PhysicsClass_Record *body = Make("B");
  body->Position = MTH_Vector3d{{0, 10, 0}};  // behind
  homing->TargetPosition = MTH_Vector3d{{0, -10, 0}};
  Do("H", "{SetHomingObject[GetObject[\"~/B\"]], SetUseHomingObject[True], SetHoming[True]}");
  Step();
  EXPECT_EQ(homing->Ship.Yaw, 1.0);
  EXPECT_EQ(homing->Ship.Reverse, 1);

  ASSERT_EQ(Add("P", "ObjectServerClass"), 1u) << capture.text();
  std::string matrix(1, '\0');
  matrix += scene_test::Floats({1, 0, 0, 0, 0, 1, 0, -10, 0, 0, 1, 0, 0, 0, 0, 1});  // ahead, 10 along -y
  EXPECT_EQ(SceneTest::Send(Id("~/Vr/Server/P"), OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), "TMatrix", matrix), 1u);
  Do("H", "SetHomingObject[GetObject[\"~/Vr/Server/P\"]]");
  Step();
  EXPECT_EQ(homing->Ship.Yaw, 0.0);
  EXPECT_EQ(homing->Ship.Reverse, 0);
  EXPECT_EQ(Do("H", "Events"), "1");

  // Gone, or no matrix in the answer (an object without "GetTMatrix" gets the acknowledge).
  ASSERT_EQ(Shell("~/Vr/Server/DelObject P;"), 1u);
  homing->Ship.Yaw = 0.5;
  Step();
  EXPECT_EQ(homing->Ship.Yaw, 0.5);
  Do("H", "SetHomingObject[GetObject[\"~/Isp\"]]");
  Step();
  EXPECT_EQ(homing->Ship.Yaw, 0.5);
  EXPECT_EQ(Do("H", "Events"), "1");
}

}  // namespace
}  // namespace ships_test
