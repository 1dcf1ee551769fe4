// The whole program's lights on the shipped default project, headless on SDL's offscreen driver: a light volume, a glow and a lit cube in the recorded frames of a screen, and the report of a ninth OpenGL light.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace {

class GlClientLightProgram : public ProgramRun {
 protected:
  GlClientLightProgram() : ProgramRun("glclient_light_test", "MSGFILE_CYCLE") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    CopyDefaultProject();
    std::filesystem::create_directories(dir / "shots");
  }
  static constexpr const char *server = "~/Vr/Server/Scene/Graphics/", *client = "~/Vr/Client/Scene/Graphics/";
  // The lines of a scene on this machine whose camera "Cam", looking along -z from the origin
  // over a black background, is recorded by a screen of 200 x 150 pixels as "shots/<name>": the
  // scene's own lines come before the connection, then the client's lines and a full update.
  static std::string Scene(const std::string &name, const std::string &objects, const std::string &clients = "") {
    return "~/Output/Graphics/ConEvaluate SetResolution[{800, 600}];\n"
           "~/Vr/Server/AddObject Scene EntityServerClass;\n"
           "~/Vr/Server/Scene/AddObject Graphics GraphicsServerClass;\n" +
           Add("", "Cam", "CameraServerClass") + Add("Cam", "Screen", "TargetScreenServerClass") + objects +
           "~/Vr/Client/ClassUsage Graphics Gl;\n~/Vr/Client/Connect ~/Vr/Server;\n" + client +
           "Cam/Screen/ConEvaluate SetSize[{0.25, 0.25}];\n" + clients + "~/Vr/Client/RequestUpdate;\n" +
           At("Cam/Screen", "SetMachineName[GetObjectName[GetObject[\"~\"]]]") +
           At("Cam/Screen", "SetFileName[\"shots/" + name + "\"]") + At("Cam/Screen", "SetStreamToFile[True]");
  }
  // The recorded frames of "shots/<name>", in the order of the list.
  std::vector<std::string> Frames(const std::string &name) {
    const std::string list = Read("shots/" + name + ".ifl");
    std::vector<std::string> frames;
    for (size_t at = 0, end; (end = list.find('\n', at)) != std::string::npos; at = end + 1)
      frames.push_back(Read(list.substr(at, end - at)));
    return frames;
  }
  // A pixel of a recorded frame (x from the left, y from the bottom) as 0xRRGGBB.
  static uint32_t Pixel(const std::string &tga, int x, int y) {
    const size_t at = 18 + 3 * ((size_t)y * 200 + x);
    if (tga.size() < at + 3) return 0xFFFFFFFFu;
    const uint8_t *p = (const uint8_t *)tga.data() + at;
    return (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
  }
  // The line that evaluates the call in the server object at the path below the Graphics node.
  static std::string At(const std::string &path, const std::string &call) {
    return std::string(server) + path + "/ConEvaluate " + call + ";\n";
  }
  static std::string Add(const std::string &path, const std::string &name, const char *serverClass) {
    return std::string(server) + (path.empty() ? "" : path + "/") + "AddObject " + name + " " + serverClass + ";\n";
  }
  // Runs the program on the cycle's lines, which record "shots/<name>", with the frame files given
  // (the recording stops and the engine exits after frame last), and answers the recorded frames.
  std::vector<std::string> Record(const std::string &name, const std::string &cycle, int last,
                                  const std::vector<std::pair<int, std::string>> &frameFiles = {}) {
    Write("cycle1.msg", cycle);
    for (const auto &[frame, lines] : frameFiles) Write("frame" + std::to_string(frame) + ".msg", lines);
    Write("frame" + std::to_string(last) + ".msg", At("Cam/Screen", "SetStreamToFile[False]") + "~/Kernel/Exit;\n");
    EXPECT_EQ(Run(), 1) << Log();
    return Frames(name);
  }
};

// A volume-casting light two units ahead of the camera with nothing else in the scene: every
// recorded frame shows the full pyramid brighter than the black background at its centre and the
// background at its corners. With a VolumeMap of {0, 16} there is no volume and nothing fails.
TEST_F(GlClientLightProgram, AVolumeIsRecordedInFrontOfTheCamera) {
  const struct {
    const char *name, *map;
    bool drawn;
  } cases[] = {{"full", "{16, 16}", true}, {"empty", "{0, 16}", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> frames = Record(
        c.name,
        Scene(c.name, Add("", "Lt", "LightServerClass") + At("Lt", "SetPosition[{0.0, 0.0, -2.0}]") +
                          At("Lt", std::string("SetVolumeMap[") + c.map + "]") + At("Lt", "SetVolumeCasting[True]")),
        4);
    EXPECT_EQ(Count("Error"), 0u) << Log();
    ASSERT_GE(frames.size(), 2u);
    for (const std::string &frame : frames) {
      ASSERT_EQ(frame.size(), 18u + 3u * 200u * 150u);
      const uint32_t centre = Pixel(frame, 100, 75);
      EXPECT_EQ(centre != 0u, c.drawn) << std::hex << centre;
      if (c.drawn) {
        EXPECT_GT(centre & 0xFF, 0x40u) << std::hex << centre;
      }
      for (const auto &corner : {std::pair{1, 1}, std::pair{198, 1}, std::pair{1, 148}, std::pair{198, 148}})
        EXPECT_EQ(Pixel(frame, corner.first, corner.second), 0u) << corner.first << "," << corner.second;
    }
  }
}

// A glowing light straight ahead whose material has one pass (replacing, blue): the main glow at
// the centre of every frame; the same light in a group that the camera does not see shows none.
TEST_F(GlClientLightProgram, AGlowIsRecordedWhereTheCameraSeesItsLight) {
  const struct {
    const char *name, *clients;
    uint32_t centre;
  } cases[] = {
      {"seen", "", 0x0000FFu},
      {"unseen",
       "~/Vr/Client/Scene/Graphics/Cam/ConEvaluate SetVisibleGroup[{1}];\n"
       "~/Vr/Client/Scene/Graphics/Lt/ConEvaluate SetVisibilityGroup[{2}];\n",
       0u},
  };
  const std::string scene = Add("", "Mat", "MaterialServerClass") + Add("Mat", "S1", "MapStageServerClass") +
                            At("Mat/S1", "SetOperation[0]") + At("Mat/S1", "SetDiffuse[{0.0, 0.0, 1.0, 1.0}]") +
                            Add("", "Lt", "LightServerClass") + At("Lt", "SetPosition[{0.0, 0.0, -5.0}]") +
                            At("Lt", "SetGlow[True]") + Add("Lt", "L0", "LinkServerClass") +
                            At("Lt/L0", "SetTarget[\"../../Mat\"]");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> frames = Record(c.name, Scene(c.name, scene, c.clients), 4);
    EXPECT_EQ(Count("Error"), 0u) << Log();
    ASSERT_GE(frames.size(), 2u);
    for (const std::string &frame : frames) {
      EXPECT_EQ(Pixel(frame, 100, 75), c.centre) << std::hex << Pixel(frame, 100, 75);
      EXPECT_EQ(Pixel(frame, 1, 1), 0u);
    }
  }
}

// The cube six units ahead, of a white diffuse material without emission, lit by a key light at
// the camera that has no ambient or specular part, and eight lights without any colour after it:
// the ninth light started reports once that there are only 8; the cube's face shows the key
// light's diffuse colour while it casts light and, once it has stopped, is as dark as the
// background while the others keep the scene lit.
TEST_F(GlClientLightProgram, ALitCubeShowsTheLightsDiffuseColour) {
  std::filesystem::copy_file(std::filesystem::path(ENGINE_TEST_FIXTURES) / "mesh/cube.mrm", dir / "cube.mrm");
  auto light = [](const std::string &name, const char *diffuse) {
    return Add("", name, "LightServerClass") + At(name, "SetAmbient[{0.0, 0.0, 0.0, 1.0}]") +
           At(name, "SetSpecular[{0.0, 0.0, 0.0, 1.0}]") + At(name, std::string("SetDiffuse[") + diffuse + "]");
  };
  const std::string objects = Add("", "Mat", "MaterialServerClass") + Add("Mat", "S1", "MapStageServerClass") +
                              At("Mat/S1", "SetOperation[0]") + At("Mat/S1", "SetDiffuse[{1.0, 1.0, 1.0, 1.0}]") +
                              Add("", "Box", "MeshServerClass") + At("Box", "SetPosition[{0.0, 0.0, -6.0}]") +
                              Add("Box", "L", "LinkServerClass") + At("Box/L", "SetTarget[\"../../Mat\"]") +
                              light("Key", "{0.0, 0.8, 0.4, 1.0}");
  std::string dark;
  for (int i = 0; i < 8; i++) dark += light("D" + std::to_string(i), "{0.0, 0.0, 0.0, 1.0}");
  const std::string box = std::string(client) + "Box/ConEvaluate ";
  const std::vector<std::string> frames =
      Record("cube",
             Scene("cube", objects, box + "SetFile[\"cube.mrm\"];\n" + box + "SetFogging[False];\n") + dark +
                 "~/Vr/Client/RequestUpdate;\n",
             6, {{3, At("Key", "SetLightCasting[False]")}});
  EXPECT_EQ(Count("LightGlClientClass_Startup, GL implementation allowes only 8 lights.\n"), 1u) << Log();
  EXPECT_EQ(Count("Error"), 1u) << Log();
  ASSERT_GE(frames.size(), 3u);
  // Lit at its corners, (+-1, +-1) on the face at z = -5, by 5 / sqrt(27) of the light's colour.
  const double corner = 5.0 / std::sqrt(27.0);
  const uint32_t lit = Pixel(frames.front(), 100, 75), unlit = Pixel(frames.back(), 100, 75);
  EXPECT_EQ(lit >> 16, 0u) << std::hex << lit;
  EXPECT_NEAR((int)(lit >> 8 & 0xFF), 0.8 * 255 * corner, 2) << std::hex << lit;
  EXPECT_NEAR((int)(lit & 0xFF), 0.4 * 255 * corner, 2) << std::hex << lit;
  EXPECT_EQ(unlit, Pixel(frames.back(), 1, 1)) << std::hex << unlit;
  EXPECT_EQ(unlit, 0u);
}

}  // namespace
