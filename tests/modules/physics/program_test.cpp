// The whole program with the physics module: a cube moved by "Position" into another runs both hooks and moves its
// target; rigid cubes bounce off each other and off a slab; water lifts a cube below it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "mesh_file.h"
#include "physics_program.h"

namespace {

class PhysicsProgram : public physics_test::SimulationProgram {
 protected:
  PhysicsProgram() : SimulationProgram("physics_program_test") {}
};

// The set-up script's driver object, at the system level where "Position" may be called, moves A
// into B in the second frame (the pass of that frame finds the pair) and, in the third, turns the
// collision switch off and moves A again, still into B; it prints the matrix of A's target, a
// PrsServerClass object, after each move and stops in the fourth frame. "Position" takes a pad
// byte and three floats; the raw call packs 4-byte cells, so x = 2.5 (bytes 00 00 20 40) and
// x = 2.75 (00 00 30 40) stand across the first two cells, after the pad byte.
TEST_F(PhysicsProgram, ACubeMovedIntoAnotherRunsBothHooksAndMovesItsTarget) {
  std::ofstream(dir / "cube.mrm", std::ios::binary) << physics_test::MeshBytes(physics_test::Cube(1.0f));
  Driver(
        "    If[frame == 2, CallMethodRaw[GetObject[\"~/A\"], \"Position\", 536870912, 64, 0, 0]];\n"
        "    If[frame == 3, {Print[{Context[GetObject[\"~/A\"], GetPosition[]], "
        "Context[GetObject[\"~/Vr/Server/Box\"], GetTMatrix[]]}],\n"
        "                    Context[GetObject[\"~/K\"], SetCollision[False]],\n"
        "                    CallMethodRaw[GetObject[\"~/A\"], \"Position\", 805306368, 64, 0, 0]}];\n"
        "    If[frame == 4, {Print[{Context[GetObject[\"~/A\"], GetPosition[]], "
        "Context[GetObject[\"~/Vr/Server/Box\"], GetTMatrix[]]}],\n"
        "                    CallMethod[GetObject[\"~/Kernel\"], \"Exit\"]}]];\n");
  Write("cycle1.msg",
        "~/Vr/Server/AddObject Box ObjectServerClass;\n"
        "~/AddObject K PhysicsControlClass;\n"
        "~/AddObject A PhysicsClass;\n"
        "~/AddObject B PhysicsClass;\n"
        "~/A/ConEvaluate {SetPhysicalMesh[\"cube.mrm\"], SetTargetObject[GetObject[\"~/Vr/Server/Box\"]], "
        "Collision = Function[{o, p, j}, Print[{\"A struck by\", GetObjectName[o]}]]};\n"
        "~/B/ConEvaluate {SetPhysicalMesh[\"cube.mrm\"], SetPosition[{3.0, 0.0, 0.0}], "
        "Collision = Function[{o, p, j}, Print[{\"B struck by\", GetObjectName[o]}]]};\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[physics] startup ...\n", "List[\"A struck by\",\"B\"]", "List[\"B struck by\",\"A\"]",
                       "List[List[2.500000,0.000000,0.000000],List[List[1.000000,0.000000,0.000000,2.500000]",
                       "List[List[2.750000,0.000000,0.000000],List[List[1.000000,0.000000,0.000000,2.750000]",
                       "[physics] cleanup ...\n"}));
  // Once each: the switch was off when A moved again.
  EXPECT_EQ(Count("struck by\",\""), 2u) << Log();
  EXPECT_EQ(Count("Error"), 0u) << Log();
}

// On fixed 10 ms steps of the server root: two equal rigid cubes approaching at 1 unit per second
// from either side (the second turned 45 degrees about x, so that no faces lie in one plane) swap
// their velocities at contact; a cube falling at 2 units per second onto a plain physics slab
// with BounceCoefficient 0.5 leaves it at 1 (its sides are fans of triangles, so that the contact
// found lies on its axis and the bounce turns nothing); SetMass[0.0] is refused and the mass
// stays. The driver prints the three velocities and the mass at frame 150.
TEST_F(PhysicsProgram, RigidCubesBounceOffEachOtherAndOffASlab) {
  std::ofstream(dir / "cube.mrm", std::ios::binary) << physics_test::MeshBytes(physics_test::Cube(1.0f));
  std::ofstream(dir / "fanned.mrm", std::ios::binary) << physics_test::MeshBytes(physics_test::FannedCube(1.0f));
  std::ofstream(dir / "slab.mrm", std::ios::binary) << physics_test::MeshBytes(physics_test::Box({2.0f, 2.0f, 0.25f}));
  Driver(
        "    If[frame == 150, {Print[{\"Bounced\", Context[GetObject[\"~/A\"], GetVelocity[]], "
        "Context[GetObject[\"~/B\"], GetVelocity[]], Context[GetObject[\"~/F\"], GetVelocity[]], "
        "Context[GetObject[\"~/F\"], GetMass[]]}],\n"
        "                      CallMethod[GetObject[\"~/Kernel\"], \"Exit\"]}]];\n");
  Write("cycle1.msg",
        "~/Vr/Server/ConEvaluate {SetRealTime[False], SetUpdateRate[Rational[100, 1]]};\n"
        "~/AddObject A RigidBodyClass;\n"
        "~/AddObject B RigidBodyClass;\n"
        "~/AddObject F RigidBodyClass;\n"
        "~/AddObject S PhysicsClass;\n"
        "~/A/ConEvaluate {SetPhysicalMesh[\"cube.mrm\"], SetPosition[{-1.0, 0.0, 0.0}], SetVelocity[{1.0, 0.0, 0.0}]};\n"
        "~/B/ConEvaluate {SetPhysicalMesh[\"cube.mrm\"], SetPosition[{1.0, 0.0, 0.0}], "
        "SetAttitude[{{1.0, 0.0, 0.0}, {0.0, 0.70710678, -0.70710678}, {0.0, 0.70710678, 0.70710678}}], "
        "SetVelocity[{-1.0, 0.0, 0.0}]};\n"
        "~/F/ConEvaluate {SetPhysicalMesh[\"fanned.mrm\"], SetGroup[{2}], SetPosition[{0.0, 10.0, 1.5}], SetMass[3.0], "
        "SetVelocity[{0.0, 0.0, -2.0}]};\n"
        "~/F/ConEvaluate SetMass[0.0];\n"
        "~/S/ConEvaluate {SetPhysicalMesh[\"slab.mrm\"], SetGroup[{2}], SetRadius[3.0], SetPosition[{0.0, 10.0, 0.0}], "
        "SetBounceCoefficient[0.5]};\n");
  EXPECT_EQ(Run(), 1) << Log();
  const std::string log = Log();
  const size_t at = log.find("List[\"Bounced\",");
  ASSERT_NE(at, std::string::npos) << log;
  std::vector<double> v(10);
  ASSERT_EQ(std::sscanf(log.c_str() + at,
                        "List[\"Bounced\",List[%lf,%lf,%lf],List[%lf,%lf,%lf],List[%lf,%lf,%lf],%lf]", &v[0], &v[1],
                        &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]),
            10)
      << log.substr(at, 200);
  const double expected[10] = {-1, 0, 0, 1, 0, 0, 0, 0, 1, 3};
  for (int i = 0; i < 10; i++) EXPECT_NEAR(v[i], expected[i], 0.01) << i << "\n" << log.substr(at, 200);
  EXPECT_EQ(Count("Error, User, SetMass, Positive Real expected.\n"), 1u) << Log();
  EXPECT_EQ(Count("Error, "), 2u) << Log();  // the refusal and the evaluator's note of the failed call
}

// On fixed 10 ms steps: below a vacuum medium, flat water at z = 0; a hydrodynamic cube below it
// rises, one above it keeps its velocity. The driver prints both velocities after 1 s.
TEST_F(PhysicsProgram, ACubeBelowTheWaterRisesAndOneAboveKeepsItsVelocity) {
  std::ofstream(dir / "cube.mrm", std::ios::binary) << physics_test::MeshBytes(physics_test::Cube(1.0f));
  Driver(
        "    If[frame == 100, {Print[{\"Water\", Context[GetObject[\"~/A\"], GetVelocity[]], "
        "Context[GetObject[\"~/B\"], GetVelocity[]]}],\n"
        "                      CallMethod[GetObject[\"~/Kernel\"], \"Exit\"]}]];\n");
  Write("cycle1.msg",
        "~/Vr/Server/ConEvaluate {SetRealTime[False], SetUpdateRate[Rational[100, 1]]};\n"
        "~/AddObject A HydroDynamicClass;\n"
        "~/AddObject B HydroDynamicClass;\n"
        "~/A/ConEvaluate {SetPhysicalMesh[\"cube.mrm\"], SetGroup[{2}], SetPosition[{0.0, 0.0, -3.0}]};\n"
        "~/B/ConEvaluate {SetPhysicalMesh[\"cube.mrm\"], SetGroup[{3}], SetPosition[{5.0, 0.0, 3.0}], "
        "SetVelocity[{0.5, 0.0, 0.0}]};\n"
        "~/AddObject V VacuumMediumClass;\n"
        "~/V/AddObject W HydroSurfaceClass;\n");
  EXPECT_EQ(Run(), 1) << Log();
  const std::string log = Log();
  const size_t at = log.find("List[\"Water\",");
  ASSERT_NE(at, std::string::npos) << log;
  std::vector<double> v(6);
  ASSERT_EQ(std::sscanf(log.c_str() + at, "List[\"Water\",List[%lf,%lf,%lf],List[%lf,%lf,%lf]]", &v[0], &v[1], &v[2],
                        &v[3], &v[4], &v[5]),
            6)
      << log.substr(at, 200);
  EXPECT_GT(v[2], 0.0) << log.substr(at, 200);
  EXPECT_EQ(v[3], 0.5);
  EXPECT_EQ(v[4], 0.0);
  EXPECT_EQ(v[5], 0.0);
  EXPECT_EQ(Count("Error"), 0u) << Log();
}

}  // namespace
