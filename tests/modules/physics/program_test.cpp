// The whole program with the physics module: a cube moved by "Position" into another runs both hooks and moves its
// target.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "mesh_file.h"
#include "support/program_run.h"

namespace {

class PhysicsProgram : public ProgramRun {
 protected:
  PhysicsProgram() : ProgramRun("physics_program_test", "MSGFILE_CYCLE") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    CopyDefaultProject();
    DropModules({"glclient"});
  }
};

// The set-up script's driver object, at the system level where "Position" may be called, moves A
// into B in the second frame (the pass of that frame finds the pair) and, in the third, turns the
// collision switch off and moves A again, still into B; it prints the matrix of A's target, a
// PrsServerClass object, after each move and stops in the fourth frame. "Position" takes a pad
// byte and three floats; the raw call packs 4-byte cells, so x = 2.5 (bytes 00 00 20 40) and
// x = 2.75 (00 00 30 40) stand across the first two cells, after the pad byte.
TEST_F(PhysicsProgram, ACubeMovedIntoAnotherRunsBothHooksAndMovesItsTarget) {
  std::ofstream(dir / "cube.mrm", std::ios::binary) << physics_test::MeshBytes(physics_test::Cube(1.0f));
  Write("Setup.script",
        "CallMethod[GetObject[\"~\"], \"AddObject\", \"Driver IspInterfaceClass\"];\n"
        "Context[GetObject[\"~/Driver\"],\n"
        "  frame = 0;\n"
        "  UpdateFunction = Function[\n"
        "    frame = frame + 1;\n"
        "    If[frame == 2, CallMethodRaw[GetObject[\"~/A\"], \"Position\", 536870912, 64, 0, 0]];\n"
        "    If[frame == 3, {Print[{Context[GetObject[\"~/A\"], GetPosition[]], "
        "Context[GetObject[\"~/Vr/Server/Box\"], GetTMatrix[]]}],\n"
        "                    Context[GetObject[\"~/K\"], SetCollision[False]],\n"
        "                    CallMethodRaw[GetObject[\"~/A\"], \"Position\", 805306368, 64, 0, 0]}];\n"
        "    If[frame == 4, {Print[{Context[GetObject[\"~/A\"], GetPosition[]], "
        "Context[GetObject[\"~/Vr/Server/Box\"], GetTMatrix[]]}],\n"
        "                    CallMethod[GetObject[\"~/Kernel\"], \"Exit\"]}]];\n"
        "  SetDoUpdate[True]]\n");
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

}  // namespace
