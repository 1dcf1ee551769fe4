// The whole program with the spatial query modules loaded after the ships: a ray object and a sphere query over a cube physics object.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "modules/physics/mesh_file.h"
#include "modules/physics/physics_program.h"

namespace {

class QueriesProgram : public physics_test::SimulationProgram {
 protected:
  QueriesProgram() : SimulationProgram("queries_program_test") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SimulationProgram::SetUp());
    std::string startup = Read("startup.cmd");
    startup.replace(startup.find("AddModule ships\n"), 16, "AddModule ships\nAddModule intrsect\nAddModule proxy\n");
    Write("startup.cmd", startup);
    std::string cleanup = Read("cleanup.cmd");
    cleanup.replace(cleanup.find("DelModule ships\n"), 0, "DelModule proxy\nDelModule intrsect\n");
    Write("cleanup.cmd", cleanup);
  }
};

// A cube of edge 2 about (0.3, -0.2, -5) and a ray from the origin down -z: on the second frame
// the driver prints the ray's answer, the sphere's list while it waits for movement and its list
// with SpeedThreshold 0.
TEST_F(QueriesProgram, ARayFindsTheCubesFrontFaceAndASphereListsTheCube) {
  std::ofstream(dir / "cube.mrm", std::ios::binary) << physics_test::MeshBytes(physics_test::Cube(2.0f));
  Driver(
      "    If[frame == 2, {Print[{\"Ray\", Context[GetObject[\"~/R\"], GetFirstIntersection[]]}],\n"
      "                    Print[{\"Resting\", Context[GetObject[\"~/P\"], GetObjectList[]]}],\n"
      "                    Context[GetObject[\"~/P\"], SetSpeedThreshold[0.0]],\n"
      "                    Print[{\"Listed\", Context[GetObject[\"~/P\"], GetObjectList[]]}],\n"
      "                    CallMethod[GetObject[\"~/Kernel\"], \"Exit\"]}]];\n");
  Write("cycle1.msg",
        "~/AddObject C PhysicsClass;\n"
        "~/C/ConEvaluate {SetPhysicalMesh[\"cube.mrm\"], SetPosition[{0.3, -0.2, -5.0}]};\n"
        "~/AddObject R IntersectRayClass;\n"
        "~/AddObject P ProximityBrickClass;\n"
        "~/P/ConEvaluate {SetPosition[{0.3, -0.2, -4.5}]};\n");
  EXPECT_EQ(Run(), 1) << Log();
  const std::string log = Log();
  const std::string cube = "GetObject[\"Root/Machine/C\"]";
  // The front face at z = -4, 4 along the ray, its normal pointing on along the ray.
  const std::string ray = "List[\"Ray\",List[" + cube + ",";
  const size_t at = log.find(ray);
  ASSERT_NE(at, std::string::npos) << log;
  double t = 0, point[3] = {}, normal[3] = {};
  ASSERT_EQ(std::sscanf(log.c_str() + at + ray.size(), "%lf,List[%lf,%lf,%lf],List[%lf,%lf,%lf]", &t, &point[0],
                        &point[1], &point[2], &normal[0], &normal[1], &normal[2]),
            7)
      << log.substr(at, 120);
  EXPECT_NEAR(t, 4.0, 1e-5);
  const double wantPoint[3] = {0, 0, -4}, wantNormal[3] = {0, 0, -1};
  for (int k = 0; k < 3; k++) {
    EXPECT_NEAR(point[k], wantPoint[k], 1e-5) << k;
    EXPECT_NEAR(normal[k], wantNormal[k], 1e-6) << k;
  }
  EXPECT_NE(log.find("List[\"Resting\",List[]]"), std::string::npos) << log;
  EXPECT_NE(log.find("List[\"Listed\",List[" + cube + "]]"), std::string::npos) << log;
  EXPECT_EQ(Count("Error"), 0u) << log;
}

}  // namespace
