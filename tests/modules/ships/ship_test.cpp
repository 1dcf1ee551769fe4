// Hydro ships on fixed steps: the commands smoothed into torque and force, the explosion, the shield and hull damage, short blocks.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/extern/extern.h"
#include "modules/math/mth.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/method/method.h"
#include "ships_test.h"

namespace ships_test {
namespace {

// Every number of a printed expression, in order.
std::vector<double> Numbers(const std::string &text) {
  std::vector<double> numbers;
  const char *at = text.c_str();
  while (*at) {
    if ((*at >= '0' && *at <= '9') || *at == '-' || *at == '.') {
      char *end = nullptr;
      const double value = std::strtod(at, &end);
      if (end != at) {
        numbers.push_back(value);
        at = end;
        continue;
      }
    }
    at++;
  }
  return numbers;
}

// A quarter turn about z: the ship's +x points along world +y, its +y along world -x.
const MTH_Matrix3d Quarter{{0, -1, 0, 1, 0, 0, 0, 0, 1}};

class HydroShip : public ShipsTest {};

// With the defaults each update moves a torque a tenth of the way to its command's maximum, once
// per update whatever the step; the rigid body's step then takes the torque and the force over
// the frame's time. An update whose time step is 0 changes nothing.
TEST_F(HydroShip, TheCommandsAreSmoothedOncePerUpdateIntoTorqueAndForce) {
  HydroShipClass_Record *pitching = Ship("P"), *driving = Ship("D");
  Physics(pitching).Attitude = Physics(driving).Attitude = Quarter;
  Do("P", "SetPitch[1.0]");
  Do("D", "{SetDrive[1.0], SetReverse[True]}");
  Step();
  const double dt = Physics(pitching).TimeStep;
  ASSERT_GT(dt, 0.0);
  EXPECT_NEAR(pitching->PitchTorque, 0.1, 1e-15);
  // Attitude x (-0.1, 0, 0), integrated over the step.
  ExpectNear(pitching->Hydro.RigidBody.AngularMomentum, {0, -0.1 * dt, 0}, "pitch torque");
  EXPECT_NEAR(driving->DriveForce, -0.08, 1e-15);
  // Attitude x (0, -1, 0) x -0.08: along the ship's own +y, world -x.
  ExpectNear(driving->Hydro.RigidBody.LinearMomentum, {-0.08 * dt, 0, 0}, "drive force");
  EXPECT_EQ(driving->Reverse, 1);

  const int checks[] = {2, 10, 50};
  int k = 1;
  for (int until : checks) {
    for (; k < until; k++) Step();
    EXPECT_NEAR(pitching->PitchTorque, 1.0 - std::pow(0.9, until), 1e-12) << until << " updates";
  }

  // The time did not advance: the step is 0 for this update.
  Physics(pitching).Stepped = 1;
  Physics(pitching).TimeStep = 0.0;
  const double torque = pitching->PitchTorque;
  EXPECT_EQ(Send("P", "Update", ""), 1u);
  EXPECT_EQ(pitching->PitchTorque, torque);
  ExpectNear(pitching->Hydro.RigidBody.Torque, {0, 0, 0}, "no torque");
  ExpectNear(pitching->Hydro.RigidBody.Force, {0, 0, 0}, "no force");
}

// Health below 0 through the value method: in the next update every physics object strictly
// nearer than ExplosionRadius gets one "Collision" pushing it away from the ship (full impact in
// the core, by the inverse square outside it), the ship's Explosion[] runs once and Health reads
// exactly 0; later frames and collisions change nothing. A second ship exploding in the same frame
// raises the event in its own context.
TEST_F(HydroShip, AShipWhoseHealthFallsBelowZeroExplodesOnce) {
  HydroShipClass_Record *ship = Ship("E");
  Do("E", "{SetExplosionCore[2.0], SetExplosionImpact[10.0], SetExplosionRadius[100.0], SetShieldStrength[1.0], "
          "SetStrength[1.0], Booms = 0, Explosion = Function[Booms = Booms + 1]}");
  Ship("F", {1000, 0, 0});
  Do("F", "{Booms = 0, Explosion = Function[Booms = Booms + 10]}");
  struct Case {
    const char *name;
    Vec at;
    int hits;
    Vec impulse;
  } cases[] = {
      {"T1", {1, 0, 0}, 1, {10, 0, 0}},        // inside the core
      {"T4", {0, -4, 0}, 1, {0, -2.5, 0}},     // 10 x 2^2 / 4^2
      {"T99", {0, 0, 99}, 1, {0, 0, 40.0 / 9801}},
      {"T100", {0, 100, 0}, 0, {}},            // exactly at the radius
      {"T0", {0, 0, 0}, 0, {}},                // at the ship's own position
  };
  for (const Case &c : cases) Target(c.name, c.at);
  EXPECT_EQ(Value("E", "Health", -0.5), 1u);
  EXPECT_EQ(Value("F", "Health", -1.0), 1u);
  EXPECT_EQ(ship->Health, -0.5);
  Step();
  for (const Case &c : cases) {
    EXPECT_EQ(Do(c.name, "Hits"), std::to_string(c.hits)) << c.name;
    if (!c.hits) continue;
    const std::vector<double> got = Numbers(Do(c.name, "Got"));
    ASSERT_EQ(got.size(), 3u) << c.name;
    for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], c.impulse[k], 1e-6) << c.name << " [" << k << "]";
  }
  EXPECT_EQ(Do("E", "Booms"), "1");
  EXPECT_EQ(Do("F", "Booms"), "10");
  EXPECT_EQ(ship->Health, 0.0);
  Step();
  EXPECT_EQ(Do("E", "Booms"), "1");
  EXPECT_EQ(Do("T1", "Hits"), "1");
  // Spent: a collision that would cost shield and hull changes neither.
  ship->Shield = 1.0;
  EXPECT_EQ(Strike("E", IdOf("T1"), {0, 0, 0}, {1, 0, 0}, {4, 0, 0}), 1u);
  EXPECT_EQ(ship->Health, 0.0);
  EXPECT_EQ(ship->Shield, 1.0);
}

// The explosion's "Collision" as the object hit receives it, byte for byte.
std::vector<std::string> &Received() {
  static std::vector<std::string> blocks;
  return blocks;
}
uint32_t RecordCollision(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *block) {
  Received().emplace_back((const char *)block, OBJSYS_BlockHeaderSize + block->length);
  return 1;
}

TEST_F(HydroShip, TheExplosionSendsOneCollisionBlockOfTheSystemsLayout) {
  ASSERT_EQ(OBJSYS_AddClass("RecordingBodyClass", "PhysicsClass"), 1u);
  ASSERT_EQ(OBJSYS_AddMethod(ObjsysClass("RecordingBodyClass"), "Collision", RecordCollision, OBJSYS_LevelSystem), 1u);
  Received().clear();
  Ship("E", {1, 2, 3});
  Do("E", "{SetExplosionImpact[10.0], SetExplosionRadius[10.0]}");
  ASSERT_EQ(Shell("~/AddObject R RecordingBodyClass;"), 1u) << capture.text();
  auto *recorder = (PhysicsClass_Record *)Object("~/R");
  recorder->Position = MTH_Vector3d{{1, 2, 5}};
  ASSERT_EQ(PHYSICS_AddToList(recorder), 1u);
  Value("E", "Health", -1.0);
  Step();
  ASSERT_EQ(Received().size(), 1u);
  const std::string &bytes = Received()[0];
  ASSERT_EQ(bytes.size(), 96u);
  uint32_t hash, length;
  std::memcpy(&hash, bytes.data(), 4);
  std::memcpy(&length, bytes.data() + 4, 4);
  EXPECT_EQ(hash, OBJSYS_GetHashCode("Collision", 9));
  EXPECT_EQ(length, 73u);
  EXPECT_EQ((uint8_t)bytes[22], 0x60);
  EXPECT_EQ(bytes[23], '\0');
  double values[9];
  std::memcpy(values, bytes.data() + 24, sizeof values);
  const double expected[9] = {1, 2, 3, 0, 0, 1, 0, 0, 2.5};  // point, normal, 10 x 1 / 2^2 along it
  for (int i = 0; i < 9; i++) EXPECT_EQ(values[i], expected[i]) << i;
  EXPECT_EQ(Shell("~/DelObject R;"), 1u);
  EXPECT_EQ(OBJSYS_DelClass("RecordingBodyClass"), 1u);
}

// E = |J|^2 / (2 Mass) against the shield and the hull, from a responding physics object; no
// damage when the other body does not respond or the caller is no physics object of this
// machine, although the rigid body's response and the collision hook still run.
TEST_F(HydroShip, CollisionsWearTheShieldAndTheHull) {
  HydroShipClass_Record *ship = Ship("S");
  Do("S", "{SetMass[2.0], Hits = 0, Collision = Function[{o, p, j}, Hits = Hits + 1]}");
  Make("O");
  const double inf = MTH_Infinity;
  struct Case {
    double shieldStrength, factor, strength, shield, impulse;
    double health, shieldAfter;
  } cases[] = {
      {inf, 0.5, 10, 0, 4, 1 - 0.2, 0},                                   // E = 4, no shield
      {1, 0.5, 10, 0, 2, 1 - 0.1, 0},                                     // empty shield: all to the hull
      {1, 0.5, 10, 1, 2, 1 - std::log2(1.5) / 10, std::log2(1.5)},       // E = 1 on a shield of 1
      {1, 1.0, 10, 1, 2, 1 - 0.1, 1},                                     // a factor of 1 passes everything
      {1, 2.0, 10, 1, 2, 1 - 0.1, 1},
  };
  for (const Case &c : cases) {
    ship->ShieldStrength = c.shieldStrength, ship->ShieldFactor = c.factor, ship->Strength = c.strength;
    ship->Shield = c.shield, ship->Health = 1.0;
    EXPECT_EQ(Strike("S", IdOf("O"), {0, 0, 0}, {1, 0, 0}, {c.impulse, 0, 0}), 1u);
    EXPECT_NEAR(ship->Health, c.health, 1e-12) << "factor " << c.factor << " shield " << c.shield;
    EXPECT_NEAR(ship->Shield, c.shieldAfter, 1e-12) << "factor " << c.factor << " shield " << c.shield;
  }
  ship->ShieldStrength = inf, ship->ShieldFactor = 0.5, ship->Strength = 10, ship->Health = 1.0;
  Do("O", "SetResponse[False]");
  EXPECT_EQ(Strike("S", IdOf("O"), {0, 0, 0}, {1, 0, 0}, {4, 0, 0}), 1u);
  EXPECT_EQ(ship->Health, 1.0);
  Do("O", "SetResponse[True]");
  // A caller that is no physics object: the body takes the impulse, the ship no damage.
  const MTH_Vector3d before = ship->Hydro.RigidBody.LinearMomentum;
  EXPECT_EQ(Strike("S", Id("~/Isp"), {0, 0, 0}, {1, 0, 0}, {4, 0, 0}), 1u);
  EXPECT_EQ(Strike("S", OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), {0, 0, 0}, {1, 0, 0}, {4, 0, 0}), 1u);
  EXPECT_EQ(ship->Health, 1.0);
  EXPECT_NEAR(ship->Hydro.RigidBody.LinearMomentum.v[0], before.v[0] + 8.0, 1e-12);
  EXPECT_EQ(Do("S", "Hits"), "8");
}

// The value methods need a double behind the pad byte, "Collision" 73 bytes, "TargetPosition"
// 13: a shorter block (a command line's text among them) is refused with its lengths, and
// nothing changes. Only the method lists answer a caller at the user level.
TEST_F(HydroShip, ShortBlocksAreRefusedAndOnlyTheMethodListsAnswerUsers) {
  HydroShipClass_Record *ship = Ship("S", {0, 0, 0}, "HydroHomingClass");
  struct Case {
    const char *method;
    size_t needed;
  } cases[] = {{"Strength", 9}, {"Health", 9}, {"Shield", 9}, {"ExplosionImpact", 9}, {"ExplosionCore", 9},
               {"ExplosionRadius", 9}, {"Collision", 73}, {"TargetPosition", 13}};
  for (const Case &c : cases) {
    capture.clear();
    EXPECT_EQ(Send("S", c.method, std::string(c.needed - 2, '\x40')), 0u) << c.method;
    EXPECT_NE(capture.text().find(std::string("\"") + c.method + "\" refused: its payload of " +
                                  std::to_string(c.needed - 1) + " bytes is shorter than " + std::to_string(c.needed)),
              std::string::npos)
        << capture.text();
  }
  EXPECT_EQ(Shell("~/S/Health -0.5;"), 0u);
  EXPECT_EQ(ship->Health, 1.0);
  EXPECT_EQ(ship->Strength, MTH_Infinity);
  ExpectNear(reinterpret_cast<HydroHomingClass_Record *>(ship)->TargetPosition, {0, 0, 0}, "target");
  ExpectNear(ship->Hydro.RigidBody.LinearMomentum, {0, 0, 0}, "momentum");

  const OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  EXPECT_EQ(SceneTest::Send(IdOf("S"), root, "MethodList", "", OBJSYS_LevelUser), 1u);
  EXPECT_EQ(SceneTest::Send(IdOf("S"), root, "Health", std::string(1, '\0') + Bytes<double>({-1.0}), OBJSYS_LevelUser), 0u);
  EXPECT_EQ(ship->Health, 1.0);
  EXPECT_TRUE(OBJSYS_IsObjectOf(&Physics(ship).Interface.Isp.Object, "HydroDynamicClass"));
}

// A refused removal of the module's classes (here an object whose deletion is vetoed) leaves the
// ship that stopped it with events that still evaluate. The ship is of the class removed first,
// so that the refusal comes before any class is gone.
uint32_t VetoedHandle = 0;
uint32_t Veto(OBJSYS_ObjectIdClass *id, uint32_t) { return id->handle != VetoedHandle; }

TEST_F(HydroShip, TheEventsOutliveARefusedRemovalOfTheClasses) {
  Ship("E", {0, 0, 0}, "AutoPilotShipClass");
  Do("E", "{Booms = 0, Explosion = Function[Booms = Booms + 1]}");
  VetoedHandle = HandleOf("E");
  ASSERT_EQ(OBJSYS_AddDelObjectCallback(Veto, 0), 1u);
  EXPECT_EQ(EXT_DelModule("ships", EXT_ModeStrict), 0u);
  EXPECT_NE(capture.text().find("Failed to remove classes.\n"), std::string::npos) << capture.text();
  OBJSYS_DelDelObjectCallback(Veto);
  Value("E", "Health", -1.0);
  Step();
  EXPECT_EQ(Do("E", "Booms"), "1");
}

// A ship that deletes itself in its Explosion[] is gone, and the frame goes on without it.
TEST_F(HydroShip, AShipThatDeletesItselfInItsExplosionIsGone) {
  Ship("E");
  Target("T", {0.5, 0, 0});
  Do("E", "Explosion = Function[CallMethod[GetObject[\"~\"], \"DelObject\", \"E\"]]");
  Value("E", "Health", -1.0);
  Step(2);
  EXPECT_EQ(Object("~/E"), nullptr);
  EXPECT_EQ(Do("T", "Hits"), "1");
}

}  // namespace
}  // namespace ships_test
