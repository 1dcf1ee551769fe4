// The whole program's lights on the shipped default project, headless on SDL's offscreen driver: a light volume, a glow and a lit cube in the recorded frames of a screen, and the report of a ninth OpenGL light.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "modules/glclient/recorded_scene.h"

namespace {

class GlClientLightProgram : public glclient_program::RecordedScene {
 protected:
  GlClientLightProgram() : RecordedScene("glclient_light_test") {}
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
