// The whole program's parametric and Bernstein surfaces on the shipped default project, headless on SDL's offscreen
// driver: a plane in the recorded frames of a screen, the surfaces that draw nothing, and the reports of texts and
// control vertices that are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "modules/glclient/recorded_scene.h"

namespace {

class GlClientParametricProgram : public glclient_program::RecordedScene {
 protected:
  GlClientParametricProgram() : RecordedScene("glclient_parametric_test") {}

  // The surface "P" three units ahead of the camera (which draws without fog) with the three
  // texts, in a double-sided green material that replaces what is behind it.
  static std::string Surface(const std::string &x, const std::string &y, const std::string &z,
                             const std::string &more = "") {
    return At("Cam", "SetFogging[False]") + Add("", "Mat", "MaterialServerClass") + At("Mat", "SetDoubleSided[True]") +
           Add("Mat", "S1", "MapStageServerClass") + At("Mat/S1", "SetOperation[0]") +
           At("Mat/S1", "SetDiffuse[{0.0, 1.0, 0.0, 1.0}]") + Add("", "P", "ParametricServerClass") +
           At("P", "SetPosition[{0.0, 0.0, -3.0}]") + Add("P", "L0", "LinkServerClass") +
           At("P/L0", "SetTarget[\"../../Mat\"]") + At("P", "SetxFunction[\"" + x + "\"]") +
           At("P", "SetyFunction[\"" + y + "\"]") + At("P", "SetzFunction[\"" + z + "\"]") + more;
  }
};

// The plane x = u - 0.5, y = v - 0.5, z = 0 covers the centre of every frame in green and leaves
// the corners black, with its texts compiled at the full update without a report; an x function
// that is indeterminate everywhere, or tile counts of 1 and 0, draw nothing, and nothing fails.
TEST_F(GlClientParametricProgram, APlaneIsRecordedInFrontOfTheCamera) {
  const struct {
    const char *name, *x;
    std::string more;
    uint32_t centre;
  } cases[] = {
      {"plane", "Function[#1 - 0.5]", "", 0x00FF00u},
      {"indeterminate", "Function[Indeterminate]", "", 0u},
      {"tiles", "Function[#1 - 0.5]", At("P", "SetuTile[1]") + At("P", "SetvTile[0]"), 0u},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> frames =
        Record(c.name, Scene(c.name, Surface(c.x, "Function[#2 - 0.5]", "Function[0.0]", c.more)), 4);
    EXPECT_EQ(Count("Error"), 0u) << Log();
    ASSERT_GE(frames.size(), 2u);
    for (const std::string &frame : frames) {
      ASSERT_EQ(frame.size(), 18u + 3u * 200u * 150u);
      EXPECT_EQ(Pixel(frame, 100, 75), c.centre) << std::hex << Pixel(frame, 100, 75);
      for (const auto &corner : {std::pair{1, 1}, std::pair{198, 148}})
        EXPECT_EQ(Pixel(frame, corner.first, corner.second), 0u) << corner.first << "," << corner.second;
    }
  }
}

// Texts that compile give no report ("Function[-5.0]" among them); a normal text with a syntax
// error gives the language's report once and leaves the surface drawn; the Bernstein surface
// reports each refused matrix with its own text.
TEST_F(GlClientParametricProgram, RefusedTextsAndMatricesAreReported) {
  const std::string bernstein =
      std::string(client) + "B/ConEvaluate SetSurface[{{{{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {1, 1, 1}}}}];\n" + client +
      "B/ConEvaluate SetSurface[{{{{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}}}}];\n" + client +
      "B/ConEvaluate SetSurface[{{{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {1, 1, 1}}}];\n" + client +
      "B/ConEvaluate SetSurface[{{{{1, 2}}}}];\n";
  const std::vector<std::string> frames =
      Record("reports",
             Scene("reports",
                   Surface("Function[#1 - 0.5]", "Function[#2 - 0.5]", "Function[-5.0]",
                           At("P", "SetxNormal[\"Function[#1 + 1\"]") + Add("", "B", "BernsteinServerClass")),
                   bernstein),
             4);
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(Pixel(frames.back(), 100, 75), 0x00FF00u);
  const std::string log = Log();
  const std::string syntax = "ISP_EvaluateString, Syntax error at line ";
  EXPECT_EQ(Count(syntax), 1u) << log;
  EXPECT_EQ(Count("ISP_Compile"), 0u) << log;
  // The default "BernsteinSurface[]" is no list either: one report at the start, one for the matrix.
  EXPECT_EQ(Count("BernsteinSurface, A matrix of control vertices exected as argument.\n"), 1u) << log;
  EXPECT_EQ(Count("SetBernsteinSurface, List expected.\n"), 2u) << log;
  EXPECT_EQ(Count("SetBernsteinSurface, Expecting vector elements.\n"), 1u) << log;
}

}  // namespace
