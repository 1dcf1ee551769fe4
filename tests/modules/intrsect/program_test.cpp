// The whole program with the spatial query modules loaded after the ships: a ray object and a sphere query over a cube physics object, and a pipe client asking the ray while the main thread does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "modules/intrface/intrface.h"
#include "support/pipe_client.h"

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

// A pipe client's queries run on the interface's thread while the main thread's driver asks the
// same ray every frame: every answer is the front face's, and the shared measurement never nests.
TEST_F(QueriesProgram, QueriesFromAPipeClientAndTheMainThreadAtOnceAgree) {
  AddInterfaceModule();
  std::ofstream(dir / "cube.mrm", std::ios::binary) << physics_test::MeshBytes(physics_test::Cube(2.0f));
  Write("Setup.script",
        "CallMethod[GetObject[\"~\"], \"AddObject\", \"Driver IspInterfaceClass\"];\n"
        "Context[GetObject[\"~/Driver\"],\n"
        "  UpdateFunction = Function[\n"
        "    If[Length[FileNames[\"busy\"]] > 0, Print[{\"Main\", Context[GetObject[\"~/R\"], GetFirstIntersection[]]}]]];\n"
        "  SetDoUpdate[True]]\n");
  Write("cycle1.msg",
        "~/AddObject Pipe InterfaceClass;\n"
        "~/AddObject C PhysicsClass;\n"
        "~/C/ConEvaluate {SetPhysicalMesh[\"cube.mrm\"], SetPosition[{0.3, -0.2, -5.0}]};\n"
        "~/AddObject R IntersectRayClass;\n");
  const int queries = 200;
  bool served = false;
  std::thread client([&] {
    served = [&] {
      const int fd = pipe_client::Open(2400);
      if (fd < 0) return false;
      // The driver asks too while the file "busy" exists.
      std::ofstream(dir / "busy") << "";
      bool ok = true;
      const char *query = "CallMethod[GetObject[\"~/R\"], \"ConEvaluate\", \"Print[{\\\"Pipe\\\", GetFirstIntersection[]}]\"]";
      for (int i = 0; ok && i < queries; i++) ok = pipe_client::Call(fd, "ConEvaluate", query);
      std::filesystem::remove(dir / "busy");
      ok = ok && pipe_client::Call(fd, "ConEvaluate", "Print[\"pipe done\"]");
      close(fd);
      return ok;
    }();
  });
  EXPECT_EQ(RunAndStop("pipe done"), 1) << Log();
  client.join();
  EXPECT_TRUE(served) << Log();
  const std::string log = Log();
  // Every answer whole, whichever thread printed it (two threads' prints may share a line).
  const std::string answer =
      "List[GetObject[\"Root/Machine/C\"],4.000000,List[0.000000,0.000000,-4.000000],List[0.000000,0.000000,-1.000000]]]";
  EXPECT_EQ(Count("List[\"Pipe\","), (size_t)queries) << log;
  EXPECT_EQ(Count("List[\"Pipe\"," + answer), (size_t)queries) << log;
  const size_t main = Count("List[\"Main\",");
  EXPECT_GT(main, 0u) << log;
  EXPECT_EQ(Count("List[\"Main\"," + answer), main) << log;
  EXPECT_EQ(Count("nest"), 0u) << log;
  EXPECT_EQ(Count("Error"), 0u) << log;
}

}  // namespace
