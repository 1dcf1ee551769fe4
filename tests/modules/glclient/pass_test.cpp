// The OpenGL state of a material's passes on SDL's offscreen driver: the passes of the stages, face culling, blending, depth and alpha test as drawn pixels, and the stage's bitmaps on the texture units with their environment modes, coordinate channels and texture matrices.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "modules/glclient/gl_scene_test.h"
#include "modules/glclient/levels.h"
#include "modules/opengl/extensions.h"
#include "modules/vr/classes/material/gl/gl.h"

namespace display_test {
namespace {

class GlClientPass : public GlClientRender {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlClientRender::SetUp());
    UseFourTextureUnits();
    ASSERT_NE(GFX_Extensions.glActiveTextureARB, nullptr);
    for (const char *line : {"~/Vr/Server/E/Graphics/AddObject Mat MaterialServerClass;",
                             "~/Vr/Server/E/Graphics/Mat/AddObject S1 MapStageServerClass;"})
      ASSERT_EQ(Shell(line), 1u) << line;
    material = Object("~/Vr/Client/E/Graphics/Mat");
    ASSERT_NE(material, nullptr);
    capture.clear();
  }
  // Sets the pass and draws a quad over the window at depth z (-1 near to 1 far) in the colour that
  // the stage's list leaves, lighting off. The pass's answer.
  uint32_t Draw(uint32_t pass, float z, uint32_t *passes = nullptr) {
    MATERIAL_TextureSetup setup{};
    uint32_t count = 99;
    float ior = 0.0f;
    const uint32_t set = MATERIAL_SetMaterial(material, pass, &count, &setup, &ior);
    if (passes) *passes = count;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glBegin(GL_QUADS);
    glVertex3f(-1.0f, -1.0f, z);
    glVertex3f(1.0f, -1.0f, z);
    glVertex3f(1.0f, 1.0f, z);
    glVertex3f(-1.0f, 1.0f, z);
    glEnd();
    return set;
  }
  // The window's colour and depth before a draw.
  void Clear(float r, float g, float b, double depth) {
    glViewport(0, 0, mode.width, mode.height);
    glDepthMask(GL_TRUE);
    glClearColor(r, g, b, 1.0f);
    glClearDepth(depth);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
  }
  static std::string Rgb(uint32_t colour) {
    char text[16];
    std::snprintf(text, sizeof text, "%06x", colour);
    return text;
  }
  // Each channel within two steps of the expected one.
  static bool Near(uint32_t colour, float r, float g, float b) {
    const float wanted[3] = {r, g, b};
    for (int i = 0; i < 3; i++) {
      const int got = (int)(colour >> (16 - 8 * i) & 0xFF), expected = (int)std::lround(wanted[i] * 255.0f);
      if (std::abs(got - expected) > 2) return false;
    }
    return true;
  }
  GLint EnvMode(uint32_t unit) {
    GFX_Extensions.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    return mode;
  }
  bool TextureOn(uint32_t unit) {
    GFX_Extensions.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    return glIsEnabled(GL_TEXTURE_2D);
  }

  OBJSYS_ObjectRecord *material = nullptr;
};

// One pass a stage: each set once, the pass past the last refused with nothing written; a stage
// removed moves the next into its pass. A material without stages has pass 0 alone.
TEST_F(GlClientPass, EachStageIsOnePass) {
  // The stage's first full update compiles its list: the default "Diffuse" is the pass's colour.
  ASSERT_EQ(Shell("~/Vr/Client/RequestUpdate;"), 1u);
  uint32_t passes = 0;
  glColor4f(0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(Draw(0, 0.0f, &passes), 1u);
  EXPECT_EQ(passes, 1u);
  GLfloat colour[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_FLOAT_EQ(colour[0], 0.8f);
  EXPECT_FLOAT_EQ(colour[3], 1.0f);
  for (const char *line : {"~/Vr/Server/E/Graphics/Mat/AddObject S2 MapStageServerClass;",
                           "~/Vr/Server/E/Graphics/Mat/AddObject S3 MapStageServerClass;"})
    ASSERT_EQ(Shell(line), 1u);
  Server("Mat/S1", "SetOperation[0]");
  Server("Mat/S3", "SetOperation[3]");
  for (uint32_t pass = 0; pass < 3; pass++) {
    EXPECT_EQ(Draw(pass, 0.0f, &passes), 1u) << pass;
    EXPECT_EQ(passes, 3u);
  }
  capture.clear();
  EXPECT_EQ(Draw(3, 0.0f, &passes), 0u);
  EXPECT_EQ(passes, 99u);
  EXPECT_TRUE(capture.contains("MATERIAL_SetMaterial, Invalid pass number given for material \"Mat\" : 3.\n"))
      << capture.text();
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/Mat/DelObject S2;"), 1u);
  glDisable(GL_BLEND);
  EXPECT_EQ(Draw(1, 0.0f, &passes), 1u);
  EXPECT_EQ(passes, 2u);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));  // S3's addition
  EXPECT_EQ(Draw(2, 0.0f), 0u);
  // A child that is no map stage has a pass without stage state.
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/Mat/AddObject L LinkServerClass;"), 1u);
  glDisable(GL_BLEND);
  EXPECT_EQ(Draw(2, 0.0f, &passes), 1u);
  EXPECT_EQ(passes, 3u);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/Mat/DelObject L;"), 1u);
  for (const char *stage : {"S1", "S3"}) ASSERT_EQ(Shell(("~/Vr/Server/E/Graphics/Mat/DelObject " + std::string(stage) + ";").c_str()), 1u);
  EXPECT_EQ(Draw(0, 0.0f, &passes), 1u);
  EXPECT_EQ(passes, 0u);
  EXPECT_EQ(Draw(1, 0.0f), 0u);
}

// Pass 0 culls faces unless the material is double-sided; later passes leave culling as it is.
TEST_F(GlClientPass, PassZeroSetsFaceCulling) {
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/Mat/AddObject S2 MapStageServerClass;"), 1u);
  Draw(0, 0.0f);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  Server("Mat", "SetDoubleSided[True]");
  Draw(0, 0.0f);
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  glEnable(GL_CULL_FACE);
  Draw(1, 0.0f);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  Server("Mat", "SetDoubleSided[False]");
  glDisable(GL_CULL_FACE);
  Draw(1, 0.0f);
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

// What the stage's Operation makes of a quad in (0.5, 0.25, 0.125) over (0.25, 0.5, 0.5): replaced,
// multiplied doubled, blended by alpha, added, or kept only where alpha is 1; depth writes follow
// ZWrite where the pass blends, and ZRead False draws over what is nearer.
TEST_F(GlClientPass, TheOperationBlendsTheQuadIntoThePixels) {
  const struct {
    uint32_t operation;
    float alpha;
    const char *zWrite, *zRead;
    float nearer;  // the depth the window holds: 1 far, 0.25 nearer than the quad's 0.5
    float r, g, b;
    float depth;
  } cases[] = {
      {0, 1.0f, "False", "True", 1.0f, 0.5f, 0.25f, 0.125f, 0.5f},
      {1, 1.0f, "True", "True", 1.0f, 0.25f, 0.25f, 0.125f, 0.5f},
      {1, 1.0f, "False", "True", 1.0f, 0.25f, 0.25f, 0.125f, 1.0f},
      {2, 0.5f, "True", "True", 1.0f, 0.375f, 0.375f, 0.3125f, 0.5f},
      {3, 1.0f, "False", "True", 1.0f, 0.75f, 0.75f, 0.625f, 1.0f},
      {3, 1.0f, "True", "True", 0.25f, 0.25f, 0.5f, 0.5f, 0.25f},
      {3, 1.0f, "True", "False", 0.25f, 0.75f, 0.75f, 0.625f, 0.25f},  // no depth test writes no depth
      {4, 0.5f, "True", "True", 1.0f, 0.25f, 0.5f, 0.5f, 1.0f},
      {4, 1.0f, "False", "True", 1.0f, 0.5f, 0.25f, 0.125f, 0.5f},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "Operation " << c.operation << ", alpha " << c.alpha << ", ZWrite "
                                    << c.zWrite << ", ZRead " << c.zRead << ", depth " << c.nearer);
    Eval((std::string("SetZWrite[") + c.zWrite + "]; SetZRead[" + c.zRead + "]").c_str(),
         Id("~/Vr/Client/E/Graphics/Mat/S1"));
    Server("Mat/S1", ("SetDiffuse[{0.5, 0.25, 0.125, " + std::to_string(c.alpha) + "}]").c_str());
    Server("Mat/S1", ("SetOperation[" + std::to_string(c.operation) + "]").c_str());
    Clear(0.25f, 0.5f, 0.5f, c.nearer);
    glDepthFunc(GL_LESS);
    ASSERT_EQ(Draw(0, 0.0f), 1u);
    const uint32_t colour = Colour(400, 300);
    EXPECT_TRUE(Near(colour, c.r, c.g, c.b)) << Rgb(colour);
    EXPECT_NEAR(Depth(400, 300), c.depth, 0.001f);
  }
  // An operation of no table keeps the blending that was there: here the addition.
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  Server("Mat/S1", "SetOperation[7]");
  Clear(0.25f, 0.5f, 0.5f, 1.0f);
  glEnable(GL_BLEND);
  ASSERT_EQ(Draw(0, 0.0f), 1u);
  EXPECT_TRUE(Near(Colour(400, 300), 0.75f, 0.75f, 0.625f)) << Rgb(Colour(400, 300));
  EXPECT_FALSE(capture.contains("Error")) << capture.text();
}

// The stage's bitmaps take the texture units in the order of its links: the environment mode of
// each Operation, the channel counted from 0 and the mapping mode as given; the units above them
// are off. An unresolved link leaves its unit as it was; an Operation of no mode is reported and
// its bitmap is neither bound nor counted.
TEST_F(GlClientPass, TheStagesBitmapsTakeTheTextureUnits) {
  const std::string picture = (std::filesystem::path(ENGINE_TEST_FIXTURES) / "textures/tex_24.tga").string();
  for (const char *line :
       {"~/Vr/Server/E/Graphics/AddObject B1 BitmapServerClass;", "~/Vr/Server/E/Graphics/AddObject B2 BitmapServerClass;",
        "~/Vr/Server/E/Graphics/Mat/S1/AddObject L1 LinkServerClass;",
        "~/Vr/Server/E/Graphics/Mat/S1/AddObject L2 LinkServerClass;"})
    ASSERT_EQ(Shell(line), 1u) << line;
  for (const char *bitmap : {"B1", "B2"})
    Eval(("SetFile[\"" + picture + "\"]").c_str(), Id(("~/Vr/Client/E/Graphics/" + std::string(bitmap)).c_str()));
  Server("Mat/S1/L1", "SetTarget[\"../../../B1\"]");
  Server("Mat/S1/L2", "SetTarget[\"../../../B2\"]");
  Server("B1", "SetCoordChannel[2]");
  Server("B1", "SetMappingMode[3]");
  Server("B2", "SetCoordChannel[1]");
  Server("B2", "SetMappingMode[5]");
  for (uint32_t unit = 0; unit < 4; unit++) {
    GFX_Extensions.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    glEnable(GL_TEXTURE_2D);
  }
  MATERIAL_TextureSetup setup{};
  for (uint32_t &entry : setup.Channels) entry = 77;
  uint32_t passes = 0;
  float ior = 0.0f;
  ASSERT_EQ(MATERIAL_SetMaterial(material, 0, &passes, &setup, &ior), 1u) << capture.text();
  EXPECT_EQ(setup.BoundCount, 2u);
  EXPECT_EQ(setup.Channels[0], 1u);
  EXPECT_EQ(setup.Modes[0], 3u);
  EXPECT_EQ(setup.Channels[1], 0u);
  EXPECT_EQ(setup.Modes[1], 5u);
  EXPECT_EQ(setup.Channels[2], 77u);
  EXPECT_FLOAT_EQ(ior, 1.4f);
  EXPECT_TRUE(TextureOn(0));
  EXPECT_TRUE(TextureOn(1));
  EXPECT_FALSE(TextureOn(2));
  EXPECT_FALSE(TextureOn(3));

  const GLint modes[4] = {GL_REPLACE, GL_MODULATE, GL_DECAL, GL_ADD};
  for (uint32_t operation = 0; operation < 4; operation++) {
    Server("B1", ("SetOperation[" + std::to_string(operation) + "]").c_str());
    setup = {};
    ASSERT_EQ(MATERIAL_SetMaterial(material, 0, &passes, &setup, &ior), 1u);
    EXPECT_EQ(EnvMode(0), modes[operation]) << operation;
  }
  capture.clear();
  Server("B1", "SetOperation[5]");
  setup = {};
  setup.Channels[0] = 77;
  ASSERT_EQ(MATERIAL_SetMaterial(material, 0, &passes, &setup, &ior), 1u);
  EXPECT_TRUE(capture.contains("BITMAP_SetMaterial, Unsupported operation 5 for bitmap \"B1\".\n")) << capture.text();
  EXPECT_EQ(setup.BoundCount, 1u);
  EXPECT_EQ(setup.Channels[0], 77u);

  // A link without a target: its unit keeps its state, the next bitmap still takes unit 1.
  Server("B1", "SetOperation[1]");
  Server("Mat/S1/L1", "SetTarget[\"../Nowhere\"]");
  GFX_Extensions.glActiveTextureARB(GL_TEXTURE0_ARB);
  glDisable(GL_TEXTURE_2D);
  setup = {};
  ASSERT_EQ(MATERIAL_SetMaterial(material, 0, &passes, &setup, &ior), 1u);
  EXPECT_EQ(setup.BoundCount, 1u);
  EXPECT_FALSE(TextureOn(0));
  EXPECT_TRUE(TextureOn(1));

  // Only as many bitmaps as the driver has units.
  Server("Mat/S1/L1", "SetTarget[\"../../../B1\"]");
  NVBUFFER_TextureUnitCount = 1;
  setup = {};
  ASSERT_EQ(MATERIAL_SetMaterial(material, 0, &passes, &setup, &ior), 1u);
  EXPECT_EQ(setup.BoundCount, 1u);
  EXPECT_EQ(setup.Modes[1], 0u);
}

// The texture matrix is the bitmap's world matrix: moved by (1, 0, 0) in the space of a parent
// turned a quarter about z, the origin goes to (0, 1, 0).
TEST_F(GlClientPass, TheTextureMatrixPlacesTheBitmapInItsParentsSpace) {
  for (const char *line : {"~/Vr/Server/E/Graphics/AddObject B1 BitmapServerClass;",
                           "~/Vr/Server/E/Graphics/Mat/S1/AddObject L1 LinkServerClass;"})
    ASSERT_EQ(Shell(line), 1u) << line;
  Server("Mat/S1/L1", "SetTarget[\"../../../B1\"]");
  Server("M", "SetRotation[{Pi/2, {0.0, 0.0, 1.0}}]");
  Server("B1", "SetParentSpace[\"../M\"]");
  Server("B1", "SetPosition[{1.0, 0.0, 0.0}]");
  MATERIAL_TextureSetup setup{};
  uint32_t passes = 0;
  float ior = 0.0f;
  ASSERT_EQ(MATERIAL_SetMaterial(material, 0, &passes, &setup, &ior), 1u) << capture.text();
  GFX_Extensions.glActiveTextureARB(GL_TEXTURE0_ARB);
  GLint matrixMode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
  EXPECT_EQ(matrixMode, GL_TEXTURE);
  float m[16];
  glGetFloatv(GL_TEXTURE_MATRIX, m);
  // Columns: x turned to y, y to -x, z kept, the origin moved to (0, 1, 0).
  const float expected[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
  for (int i = 0; i < 16; i++) EXPECT_NEAR(m[i], expected[i], 1e-6f) << i;
}

}  // namespace
}  // namespace display_test
