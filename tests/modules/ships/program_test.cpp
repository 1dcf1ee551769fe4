// The whole program with the ships module: a homing ship in a global fluid turns towards its target and settles on it; an autopilot ship approaches an object and turns round; a tracker brings its source into orbit above its target.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "modules/physics/mesh_file.h"
#include "modules/physics/physics_program.h"

namespace {

class ShipsProgram : public physics_test::SimulationProgram {
 protected:
  ShipsProgram() : SimulationProgram("ships_program_test") {}
};

// On fixed 10 ms steps, a homing ship that cannot drive, in a global fluid whose rotational drag
// damps its turn, with its target 10 units ahead and 5 to its side: its heading events print as
// they fire, and after 10 s the set-up script's driver prints whether the target is in its
// heading cone.
TEST_F(ShipsProgram, AHomingShipTurnsTowardsItsTargetAndSettlesOnIt) {
  std::ofstream(dir / "cube.mrm", std::ios::binary) << physics_test::MeshBytes(physics_test::Cube(1.0f));
  Driver(
      "    If[frame == 1000, {Print[{\"Settled\", Context[GetObject[\"~/S\"], GetHeading[]]}],\n"
      "                       CallMethod[GetObject[\"~/Kernel\"], \"Exit\"]}]];\n");
  Write("cycle1.msg",
        "~/Vr/Server/ConEvaluate {SetRealTime[False], SetUpdateRate[Rational[100, 1]]};\n"
        "~/AddObject V VacuumMediumClass;\n"
        "~/V/AddObject G GlobalHydroClass;\n"
        "~/AddObject S HydroHomingClass;\n"
        "~/S/ConEvaluate {SetPhysicalMesh[\"cube.mrm\"], SetMaxDriveForce[0.0], SetTargetPosition[{5.0, -10.0, 0.0}], "
        "EnterHeading = Function[Print[{\"Heading\", \"Enter\"}]], LeaveHeading = Function[Print[{\"Heading\", "
        "\"Leave\"}]], SetHoming[True]};\n");
  EXPECT_EQ(Run(), 1) << Log();
  const std::string log = Log();
  std::vector<std::string> events;
  for (size_t at = log.find("List[\"Heading\",\""); at != std::string::npos; at = log.find("List[\"Heading\",\"", at + 1))
    events.push_back(log.substr(at + 16, 5));
  ASSERT_FALSE(events.empty()) << log;
  for (size_t i = 0; i < events.size(); i++) EXPECT_EQ(events[i], i % 2 ? "Leave" : "Enter") << i;
  EXPECT_EQ(events.back(), "Enter");
  EXPECT_NE(log.find("List[\"Settled\",True]"), std::string::npos) << log;
  EXPECT_EQ(Count("Error"), 0u) << log;
}

// On fixed 10 ms steps, an autopilot ship 20 units from a physics object approaches it and stops
// at the stand-off point, 3 times the two radii from its centre; its AutoPilotDone prints where
// it stopped and chains an "Orientate" towards a point straight behind it, which turns it round
// and prints its heading flag.
TEST_F(ShipsProgram, AnAutoPilotShipApproachesAnObjectThenTurnsRound) {
  std::ofstream(dir / "cube.mrm", std::ios::binary) << physics_test::MeshBytes(physics_test::Cube(1.0f));
  Driver(
      "    If[frame == 20000, {Print[\"Timed out\"], CallMethod[GetObject[\"~/Kernel\"], \"Exit\"]}]];\n");
  Write("cycle1.msg",
        "~/Vr/Server/ConEvaluate {SetRealTime[False], SetUpdateRate[Rational[100, 1]]};\n"
        "~/AddObject T PhysicsClass;\n"
        "~/T/ConEvaluate {SetPosition[{0.0, -20.0, 0.0}], SetRadius[1.0]};\n"
        "~/AddObject S AutoPilotShipClass;\n"
        "~/S/ConEvaluate {SetPhysicalMesh[\"cube.mrm\"], SetRadius[1.0], SetFlightTarget[GetObject[\"~/T\"]], "
        "AutoPilotDone = Function[{s}, {Print[{\"Done\", s, GetPosition[]}], "
        "If[s == \"Approach\", {SetFlightTarget[InvalidObject], SetTargetPosition[{0.0, 10.0, 0.0}], "
        "SetAutoPilot[\"Orientate\"]}], "
        "If[s == \"Orientate\", {Print[{\"Turned\", GetInHeading[], GetAutoPilot[]}], "
        "CallMethod[GetObject[\"~/Kernel\"], \"Exit\"]}]}], SetAutoPilot[\"Approach\"]};\n");
  EXPECT_EQ(Run(), 1) << Log();
  const std::string log = Log();
  EXPECT_EQ(log.find("Timed out"), std::string::npos) << log;
  // The stop: on the line to the object, 6.0 from its centre within the tolerance of 0.5.
  const size_t approach = log.find("List[\"Done\",\"Approach\",List[");
  ASSERT_NE(approach, std::string::npos) << log;
  double x = 0, y = 0, z = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + approach + 28, "%lf,%lf,%lf", &x, &y, &z), 3) << log.substr(approach, 80);
  EXPECT_NEAR(std::sqrt(x * x + (y + 20.0) * (y + 20.0) + z * z), 6.0, 0.5) << log.substr(approach, 80);
  EXPECT_LT(y, -13.0) << "short of the object";
  const size_t orientate = log.find("List[\"Done\",\"Orientate\",", approach);
  ASSERT_NE(orientate, std::string::npos) << log;
  EXPECT_NE(log.find("List[\"Turned\",True,\"Disengaged\"]", orientate), std::string::npos) << log;
  EXPECT_EQ(Count("List[\"Done\",\"Approach\","), 1u) << log;
  EXPECT_EQ(Count("List[\"Done\",\"Orientate\","), 1u) << log;
  EXPECT_EQ(Count("Error"), 0u) << log;
}

// A tracker with the default orbit (the shipped set-up script's Spherical and SetSpherical, run
// ahead of the test's driver) about a physics target at the origin glides its physics source to
// (0, 1, 0).
TEST_F(ShipsProgram, ATrackerBringsItsSourceIntoOrbitAboveItsTarget) {
  const std::string shipped = Read("Setup.script");
  ASSERT_NE(shipped.find("Spherical = "), std::string::npos);
  Driver(
      "    If[frame == 100, {Print[{\"Tracked\", Context[GetObject[\"~/S\"], GetPosition[]]}],\n"
      "                      CallMethod[GetObject[\"~/Kernel\"], \"Exit\"]}]];\n");
  Write("Setup.script", shipped + ";\n" + Read("Setup.script"));
  Write("cycle1.msg",
        "~/Vr/Server/ConEvaluate {SetRealTime[False], SetUpdateRate[Rational[100, 1]]};\n"
        "~/AddObject T PhysicsClass;\n"
        "~/AddObject S PhysicsClass;\n"
        "~/AddObject K TrackerClass;\n"
        "~/K/ConEvaluate {SetTargetObject[GetObject[\"~/T\"]], SetSourceObjects[{GetObject[\"~/S\"]}]};\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_NE(Log().find("List[\"Tracked\",List[0.000000,1.000000,"), std::string::npos) << Log();
  EXPECT_EQ(Count("Error"), 0u) << Log();
}

}  // namespace
