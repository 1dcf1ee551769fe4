// The GL client's parametric surface draw on SDL's offscreen driver through the recording GL table: the quad strips and
// the wire grid of the defaults, the samples in float steps, the tile counts that draw nothing or are capped, the cut
// at the indeterminate value or a refused call, the texture coordinates of one and two units, and the Bernstein texture
// evaluator.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <string>
#include <vector>

#include "modules/glclient/gl_recorder.h"
#include "modules/glclient/gl_scene_test.h"
#include "modules/glclient/levels.h"
#include "modules/opengl/extensions.h"
#include "modules/vr/classes/prs/object/brnstein/gl/gl.h"
#include "modules/vr/classes/prs/object/param/gl/gl.h"

namespace display_test {
namespace {

// The positions that the table's glVertex3fv received, in order.
std::vector<std::array<float, 3>> &Positions() {
  static std::vector<std::array<float, 3>> positions;
  return positions;
}
GLCLN_GlCalls Noted;

// The surface "P" of the scene with a link "L0" for its material; its texts are set on the server.
class GlClientParametricDraw : public GlClientRender {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlClientRender::SetUp());
    UseFourTextureUnits();
    for (const char *line : {"~/Vr/Server/E/Graphics/AddObject P ParametricServerClass;",
                             "~/Vr/Server/E/Graphics/P/AddObject L0 LinkServerClass;"})
      ASSERT_EQ(Shell(line), 1u) << line;
    parametric = Object("~/Vr/Client/E/Graphics/P");
    ASSERT_NE(parametric, nullptr);
    capture.clear();
  }
  void Texts(const char *x, const char *y, const char *z) {
    Server(
        "P",
        (std::string("SetxFunction[\"") + x + "\"]; SetyFunction[\"" + y + "\"]; SetzFunction[\"" + z + "\"]").c_str());
  }
  // The calls of one draw, strips named "bls" (line strip) and "bqs" (quad strip); the positions
  // sent in Positions(). The model-view stack is as deep after the draw as before and the
  // triangle counter as it was.
  std::string Draw(uint8_t depthOnly = 0) {
    GlRecording recording;
    Noted = GLCLN_Gl;
    GLCLN_Gl.Begin = [](uint32_t mode) {
      Calls() += mode == GL_LINE_STRIP ? "bls " : mode == GL_QUAD_STRIP ? "bqs " : "b? ";
      Forward.Begin(mode);
    };
    GLCLN_Gl.Vertex3fv = [](const float *v) {
      Positions().push_back({v[0], v[1], v[2]});
      Noted.Vertex3fv(v);
    };
    Positions().clear();
    GLCLN_RenderTarget target = Target(1, 1);
    target.DepthOnly = depthOnly;
    GLCLN_RenderView view{};
    view.Target = &target;
    GLint before = 0, after = 0;
    glMatrixMode(GL_MODELVIEW);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &before);
    GLCLN_FaceCount = 7;
    EXPECT_EQ(PARAMETRIC_Draw(parametric, &view), 1u);
    EXPECT_EQ(GLCLN_FaceCount, 7u);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
    EXPECT_EQ(after, before);
    return recording.Squeezed();
  }
  // The strip calls n times, separated by blanks.
  static std::string Times(const std::string &calls, uint32_t n) {
    std::string all;
    for (uint32_t i = 0; i < n; i++) all += (i ? " " : "") + calls;
    return all;
  }
  // The samples from 0 in steps of 1 / (count - 1), each sum rounded to a float.
  static std::vector<float> Samples(uint32_t count) {
    std::vector<float> samples;
    const float step = 1.0f / (float)(count - 1);
    for (float at = 0.0f; samples.size() < count; at = (float)(at + step)) samples.push_back(at);
    return samples;
  }
  // A material "Mat" for the link whose stage has three links to bitmaps, of which Bind targets
  // the first n.
  void Material() {
    const std::string picture = std::string(ENGINE_TEST_FIXTURES) + "/textures/tex_24.tga";
    ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/AddObject Mat MaterialServerClass;"), 1u);
    ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/Mat/AddObject S1 MapStageServerClass;"), 1u);
    for (const char *b : {"B1", "B2", "B3"}) {
      ASSERT_EQ(Shell(std::string("~/Vr/Server/E/Graphics/AddObject ") + b + " BitmapServerClass;"), 1u);
      Eval(("SetFile[\"" + picture + "\"]").c_str(), Id((std::string("~/Vr/Client/E/Graphics/") + b).c_str()));
      ASSERT_EQ(Shell(std::string("~/Vr/Server/E/Graphics/Mat/S1/AddObject L") + b + " LinkServerClass;"), 1u);
    }
    Server("P/L0", "SetTarget[\"../../Mat\"]");
  }
  void Bind(uint32_t n) {
    for (uint32_t i = 1; i <= 3; i++) {
      const std::string b = "B" + std::to_string(i);
      Server(("Mat/S1/L" + b).c_str(), ("SetTarget[\"" + (i <= n ? "../../../" + b : std::string()) + "\"]").c_str());
    }
  }

  OBJSYS_ObjectRecord *parametric = nullptr;
};

// With the defaults (10 x 10) the filled surface is 9 quad strips of 20 vertices and the wire grid
// 10 + 10 line strips of 10; x = u, y = v, z = 0 puts the grid's vertices at the float samples
// of 1/9, along v first; on a depth-only target the same without the pass's state.
TEST_F(GlClientParametricDraw, TheDefaultsGiveNineQuadStripsOrTwentyLineStrips) {
  Texts("Function[#1]", "Function[#2]", "Function[0.0]");
  EXPECT_EQ(Draw(), "-M " + Times("bqs v*20 e", 9));
  EXPECT_EQ(Draw(1), Times("bqs v*20 e", 9));
  const std::vector<float> s = Samples(10);
  ASSERT_EQ(Positions().size(), 180u);
  EXPECT_EQ(Positions()[0], (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(Positions()[1], (std::array<float, 3>{s[1], 0, 0}));
  EXPECT_EQ(Positions()[179], (std::array<float, 3>{s[9], s[9], 0}));

  Server("P", "SetWireFrame[True]");
  EXPECT_EQ(Draw(), "-M " + Times("bls v*10 e", 20));
  ASSERT_EQ(Positions().size(), 200u);
  for (uint32_t i = 0; i < 10; i++)
    for (uint32_t j = 0; j < 10; j++) {
      EXPECT_EQ(Positions()[i * 10 + j], (std::array<float, 3>{s[i], s[j], 0})) << i << "," << j;
      EXPECT_EQ(Positions()[100 + j * 10 + i], (std::array<float, 3>{s[i], s[j], 0})) << i << "," << j;
    }
  EXPECT_EQ(capture.text(), "");
}

// Fewer than two samples on either side draw nothing, with no GL call; a count of 4,294,967,295
// is drawn with 1,024 samples; an object whose text does not compile draws nothing either.
TEST_F(GlClientParametricDraw, TileCountsBelowTwoDrawNothingAndHugeOnesAreCapped) {
  Texts("Function[#1]", "Function[#2]", "Function[0.0]");
  const struct {
    const char *tiles;
    std::string calls;
  } cases[] = {{"SetuTile[1]; SetvTile[0]", ""},
               {"SetuTile[0]; SetvTile[10]", ""},
               {"SetuTile[10]; SetvTile[1]", ""},
               {"SetuTile[4294967295]; SetvTile[2]", "-M " + Times("bqs v*4 e", 1023)}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.tiles);
    Server("P", c.tiles);
    EXPECT_EQ(Draw(), c.calls);
  }
  Server("P", "SetuTile[10]; SetvTile[10]");
  Server("P", "SetyFunction[\"Function[#2 + 1\"]");
  EXPECT_EQ(Draw(), "");
  EXPECT_TRUE(capture.contains("ISP_EvaluateString, Syntax error at line ")) << capture.text();
}

// An x function that is indeterminate past u = 0.5 ends the untextured surface at the first such
// vertex, filled or wire, with nothing after it, not even a further pass; a call that the language refuses ends it the same
// way, reported once, and the frames after it draw nothing until the function is callable again.
TEST_F(GlClientParametricDraw, TheIndeterminateValueOrARefusalEndsTheSurface) {
  Texts("Function[If[#1 > 0.5, Indeterminate, #1]]", "Function[#2]", "Function[0.0]");
  EXPECT_EQ(Draw(), "-M " + Times("bqs v*20 e", 4) + " bqs v e");
  Server("P", "SetWireFrame[True]");
  EXPECT_EQ(Draw(), "-M " + Times("bls v*10 e", 5) + " bls e");
  // A material of two passes: the cut in the first skips the second.
  for (const char *line : {"~/Vr/Server/E/Graphics/AddObject Two MaterialServerClass;",
                           "~/Vr/Server/E/Graphics/Two/AddObject S1 MapStageServerClass;",
                           "~/Vr/Server/E/Graphics/Two/AddObject S2 MapStageServerClass;"})
    ASSERT_EQ(Shell(line), 1u) << line;
  Server("P/L0", "SetTarget[\"../../Two\"]");
  EXPECT_EQ(Draw(), "-M " + Times("bls v*10 e", 5) + " bls e");
  Texts("Function[#1]", "Function[#2]", "Function[0.0]");
  EXPECT_EQ(Draw(), "-M " + Times("bls v*10 e", 20) + " -M " + Times("bls v*10 e", 20));
  Server("P/L0", "SetTarget[\"\"]");

  Eval("s = 1.0", Id("~/Vr/Client/E/Graphics/P"));
  Texts("Function[#1 * s]", "Function[#2]", "Function[0.0]");
  Server("P", "SetWireFrame[False]");
  EXPECT_EQ(Draw(), "-M " + Times("bqs v*20 e", 9));
  capture.clear();
  Eval("s = \"text\"", Id("~/Vr/Client/E/Graphics/P"));
  EXPECT_EQ(Draw(), "-M bqs e");
  EXPECT_EQ(Draw(), "");
  const std::string refused = "CompiledFunction, Variable \"s\" no longer holds the type the code was compiled for.\n";
  EXPECT_TRUE(capture.contains(refused)) << capture.text();
  EXPECT_EQ(capture.text().find(refused, capture.text().find(refused) + 1), std::string::npos) << capture.text();
  Eval("s = 2.0", Id("~/Vr/Client/E/Graphics/P"));
  EXPECT_EQ(Draw(), "-M " + Times("bqs v*20 e", 9));
}

// One bound unit sends glTexCoord (u, v) before each vertex, in either form, and its wire grid
// ends at the indeterminate value while its filled surface sends the vertex; two units send the
// coordinate to units 0 and 1 and are always filled; a pass of three units draws nothing.
TEST_F(GlClientParametricDraw, TheBoundUnitsReceiveTheSample) {
  Texts("Function[If[#1 > 0.0, Indeterminate, #1]]", "Function[#2]", "Function[0.0]");
  Server("P", "SetuTile[2]; SetvTile[2]");
  const struct {
    uint32_t bitmaps;
    const char *wireFrame;
    std::string calls;
  } cases[] = {
      {1, "False", "-M bqs tv*4 e"},
      {1, "True", "-M bls tv*2 e bls e"},
      {2, "True", "-M bqs u0 u1v u0 u1v u0 u1v u0 u1v e"},
      {3, "False", "-M"},
  };
  ASSERT_NO_FATAL_FAILURE(Material());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bitmaps);
    Bind(c.bitmaps);
    Server("P", (std::string("SetWireFrame[") + c.wireFrame + "]").c_str());
    EXPECT_EQ(Draw(), c.calls);
  }
  EXPECT_FALSE(capture.contains("Error")) << capture.text();
}

// The evaluator of one texture map gives back (u, v); no map switches it off; two are refused with
// the report and leave it as it was.
TEST_F(GlClientParametricDraw, TheTextureEvaluatorTakesOneMapAtMost) {
  ASSERT_EQ(BERNSTEIN_SetTextureEval(1), 1u);
  EXPECT_TRUE(glIsEnabled(GL_MAP2_TEXTURE_COORD_2));
  GLfloat points[8] = {}, domain[4] = {};
  GLint order[2] = {};
  glGetMapfv(GL_MAP2_TEXTURE_COORD_2, GL_COEFF, points);
  glGetMapfv(GL_MAP2_TEXTURE_COORD_2, GL_DOMAIN, domain);
  glGetMapiv(GL_MAP2_TEXTURE_COORD_2, GL_ORDER, order);
  // GL answers the points with v running fastest: the point (i, j) of the grid is (i, j), so that
  // the evaluated coordinate is (u, v).
  EXPECT_EQ(std::vector<float>(points, points + 8), (std::vector<float>{0, 0, 0, 1, 1, 0, 1, 1}));
  EXPECT_EQ(std::vector<float>(domain, domain + 4), (std::vector<float>{0, 1, 0, 1}));
  EXPECT_EQ(order[0], 2);
  EXPECT_EQ(order[1], 2);

  // A refusal loads nothing: a map of the caller's stays as it is.
  const GLfloat own[8] = {5, 5, 5, 5, 5, 5, 5, 5};
  glMap2f(GL_MAP2_TEXTURE_COORD_2, 0.0f, 1.0f, 2, 2, 0.0f, 1.0f, 4, 2, own);
  EXPECT_EQ(BERNSTEIN_SetTextureEval(2), 0u);
  EXPECT_TRUE(
      capture.contains("BERNSTEIN_SetTextureEval, Only one texture map supported for bivariate bernstein "
                       "polynomial surfaces supported yet.\n"))
      << capture.text();
  EXPECT_TRUE(glIsEnabled(GL_MAP2_TEXTURE_COORD_2));
  glGetMapfv(GL_MAP2_TEXTURE_COORD_2, GL_COEFF, points);
  EXPECT_EQ(std::vector<float>(points, points + 8), std::vector<float>(own, own + 8));
  ASSERT_EQ(BERNSTEIN_SetTextureEval(0), 1u);
  EXPECT_FALSE(glIsEnabled(GL_MAP2_TEXTURE_COORD_2));
  EXPECT_EQ(BERNSTEIN_SetTextureEval(2), 0u);
  EXPECT_FALSE(glIsEnabled(GL_MAP2_TEXTURE_COORD_2));
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

}  // namespace
}  // namespace display_test
