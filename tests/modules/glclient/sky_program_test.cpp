// The whole program's sky and radiosity in the recorded frames of a screen: a dome of the daylight model around a camera looking up, its colour and mean colour after a script moves the sun, a sky without a mesh, and a quad lit by an emitting one facing it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "modules/glclient/recorded_scene.h"

namespace {

class GlClientSkyProgram : public glclient_program::RecordedScene {
 protected:
  GlClientSkyProgram() : RecordedScene("glclient_sky_test") {}
  void CopyFixture(const char *name) {
    std::filesystem::copy_file(std::filesystem::path(ENGINE_TEST_FIXTURES) / "mesh/bsd" / name, dir / name);
  }
  // The lines that evaluate each call in the server object at the path (a shell line ends at its
  // first ";").
  static std::string AtEach(const std::string &path, std::initializer_list<std::string> calls) {
    std::string lines;
    for (const std::string &call : calls) lines += At(path, call);
    return lines;
  }
  // A static mesh (of the class given) with Radiosity on, its material of one replacing pass with
  // the material's server lines, and its own server lines.
  static std::string Mesh(const std::string &name, const char *serverClass, const std::string &material,
                          const std::string &lines) {
    return Add("", name + "Mat", "MaterialServerClass") + Add(name + "Mat", "S1", "MapStageServerClass") +
           At(name + "Mat/S1", "SetOperation[0]") + material + Add("", name, serverClass) +
           At(name, "SetRadiosity[True]") + lines + Add(name, "L", "LinkServerClass") +
           At(name + "/L", "SetTarget[\"../../" + name + "Mat\"]");
  }
  // The client's line that loads the mesh's file.
  static std::string Load(const std::string &name, const std::string &file) {
    return std::string(client) + name + "/ConEvaluate SetFile[\"" + file + "\"];\n";
  }
  // The numbers of each logged answer that begins with List["<tag>", in the order logged.
  std::vector<std::vector<double>> Tagged(const std::string &tag) {
    const std::string log = Log(), start = "List[\"" + tag + "\",List[";
    std::vector<std::vector<double>> lists;
    for (size_t at = log.find(start); at != std::string::npos; at = log.find(start, at + 1)) {
      std::vector<double> numbers;
      const char *p = log.c_str() + at + start.size();
      while (true) {
        char *end = nullptr;
        numbers.push_back(std::strtod(p, &end));
        if (end == p) {
          numbers.pop_back();
          break;
        }
        p = end;
        if (*p != ',') break;
        p++;
      }
      lists.push_back(numbers);
    }
    return lists;
  }
};

// A dome of the daylight model around the camera, which looks up: every recorded frame shows at
// its centre a sky colour, neither the blue background nor black; a script that moves the sun
// after the third frame changes the recorded colour and the sky's GlobalEmission from the fourth
// on. A sky without a mesh reports black; every reported number is finite.
TEST_F(GlClientSkyProgram, TheSkyFollowsTheSunMovedByAScript) {
  CopyFixture("dome.bsd");
  const std::string objects =
      AtEach("Cam", {"SetRotation[{Pi, {1.0, 0.0, 0.0}}]", "SetFogging[False]", "SetAdaptation[{0.5, 0.5, 0.5}]",
                     "SetBgColor[{0.0, 0.0, 1.0, 1.0}]"}) +
      Mesh("Sky", "EarthSkyServerClass", At("SkyMat", "SetDiffuse[{0.0, 0.0, 0.0}]"), "") +
      Add("", "Bare", "EarthSkyServerClass");
  const std::string report = std::string(client) + "Sky/ConEvaluate {\"sky\", GetGlobalEmission[]};\n" + client +
                             "Bare/ConEvaluate {\"bare\", GetGlobalEmission[]};\n";
  const std::vector<std::string> frames =
      Record("sky", Scene("sky", objects, Load("Sky", "dome.bsd")), 5,
             {{2, report}, {3, At("Sky", "SetSolarPosition[{1.3, 0.5}]")}, {4, report}});
  EXPECT_EQ(Count("Error"), 0u) << Log();
  ASSERT_GE(frames.size(), 4u);
  std::vector<uint32_t> centre;
  for (const std::string &frame : frames) {
    ASSERT_EQ(frame.size(), 18u + 3u * 200u * 150u);
    centre.push_back(Pixel(frame, 100, 75));
    EXPECT_NE(centre.back(), 0x0000FFu);
    EXPECT_NE(centre.back(), 0u);
  }
  EXPECT_EQ(centre[1], centre[0]);
  EXPECT_EQ(centre[2], centre[0]);
  EXPECT_NE(centre[3], centre[2]) << std::hex << centre[3];
  const std::vector<std::vector<double>> sky = Tagged("sky"), bare = Tagged("bare");
  ASSERT_EQ(sky.size(), 2u) << Log();
  ASSERT_EQ(bare.size(), 2u) << Log();
  for (const auto &lists : {sky, bare})
    for (const std::vector<double> &numbers : lists) {
      ASSERT_EQ(numbers.size(), 3u);
      for (double n : numbers) EXPECT_TRUE(std::isfinite(n));
    }
  EXPECT_NE(sky[0], sky[1]);
  EXPECT_GT(sky[0][2], 0.0);
  EXPECT_EQ(bare[0], (std::vector<double>{0.0, 0.0, 0.0}));
  EXPECT_EQ(bare[1], (std::vector<double>{0.0, 0.0, 0.0}));
}

// A quad four units ahead facing the camera, lit only by an emitting quad one unit in front of
// it that faces it (and turns its back to the camera, which therefore does not draw it): from the
// second frame on the receiving quad shows the light it reflects; in another group than the
// emitter's it stays black over the blue background.
TEST_F(GlClientSkyProgram, AQuadIsLitByAnEmittingQuadOfItsGroup) {
  CopyFixture("quad.bsd");
  const struct {
    const char *name, *group;
    bool lit;
  } cases[] = {{"lit", "0", true}, {"apart", "1", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string objects =
        AtEach("Cam", {"SetFogging[False]", "SetAdaptation[{2.0, 2.0, 2.0}]", "SetBgColor[{0.0, 0.0, 1.0, 1.0}]"}) +
        Mesh("Em", "StaticMeshServerClass",
             AtEach("EmMat", {"SetDiffuse[{0.0, 0.0, 0.0}]", "SetEmission[{200.0, 200.0, 200.0}]"}),
             AtEach("Em", {"SetPosition[{0.0, 0.0, -3.0}]", "SetRotation[{Pi, {1.0, 0.0, 0.0}}]"})) +
        Mesh("Re", "StaticMeshServerClass", At("ReMat", "SetDiffuse[{0.8, 0.8, 0.8}]"),
             AtEach("Re", {"SetPosition[{0.0, 0.0, -4.0}]", std::string("SetRadiosityGroup[") + c.group + "]"}));
    const std::vector<std::string> frames = Record(c.name, Scene(c.name, objects, Load("Em", "quad.bsd") + Load("Re", "quad.bsd")), 4);
    EXPECT_EQ(Count("Error"), 0u) << Log();
    ASSERT_GE(frames.size(), 3u);
    for (size_t f = 1; f < frames.size(); f++) {
      const uint32_t centre = Pixel(frames[f], 100, 75);
      if (c.lit) {
        EXPECT_GT(centre & 0xFF, 0x20u) << std::hex << centre;
        EXPECT_EQ(centre >> 16, centre & 0xFF) << std::hex << centre;  // grey: a white emitter on a grey quad
      } else {
        EXPECT_EQ(centre, 0u) << std::hex << centre;
      }
      EXPECT_EQ(Pixel(frames[f], 1, 1), 0x0000FFu);
    }
  }
}

}  // namespace
