// The GL client's particle draw on SDL's offscreen driver: points sized by their distance (or 5 pixels without the point parameters), black or in their own colours, the states the draw leaves, and mesh copies that face the eye under a turned camera with the faces of every pass counted.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>

#include "modules/glclient/gl_recorder.h"
#include "modules/glclient/gl_scene_test.h"
#include "modules/glclient/levels.h"
#include "modules/opengl/extensions.h"
#include "modules/vr/classes/prs/object/mesh/particle/gl/pool.h"

namespace display_test {
namespace {

// The scene's emitter "P" beside the camera at the origin, which sees up to 100 units, unfogged,
// on blue. Its particles are placed by the tests, never emitted: no update runs.
class GlClientParticlesDraw : public GlClientRender {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlClientRender::SetUp());
    ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/AddObject P ParticlesServerClass;"), 1u) << capture.text();
    particles = Object("~/Vr/Client/E/Graphics/P");
    ASSERT_NE(particles, nullptr);
    ASSERT_NE(Record()->Pool, nullptr);
    Server("C", "SetFar[100.0]; SetFogging[False]; SetBgColor[{0.0, 0.0, 1.0, 1.0}]");
    ASSERT_EQ(Shell("~/Vr/Client/RequestUpdate;"), 1u);
    GFX_LoadExtensions();
    supported = GLCLN_PointParametersSupported;
    units = NVBUFFER_TextureUnitCount;
    NVBUFFER_TextureUnitCount = 4;
    capture.clear();
  }
  void TearDown() override {
    GLCLN_PointParametersSupported = supported;
    NVBUFFER_TextureUnitCount = units;
    GlClientRender::TearDown();
  }
  ParticlesGlClientClass_Record *Record() const { return (ParticlesGlClientClass_Record *)particles; }
  static std::string Client(const char *path, const std::string &text) {
    return Eval(text.c_str(), Id((std::string("~/Vr/Client/E/Graphics/") + path).c_str()));
  }
  // A particle from the free list at the world (and eye) position, with its colour.
  ParticleRecord *Place(std::array<float, 3> at, uint32_t rgba = 0) {
    ParticleRecord *particle = PARTICLES_TakeFree(Record());
    EXPECT_NE(particle, nullptr);
    if (!particle) return nullptr;
    LIST_PushFront(&Record()->Live.Link, &particle->Link);
    for (uint32_t i = 0; i < 3; i++) particle->Position[i] = at[i];
    for (uint32_t i = 0; i < 4; i++) particle->Colour[i] = (uint8_t)(rgba >> (24 - 8 * i));
    return particle;
  }
  // The eye-space point at the depth that lands on the centre of the pixel (the camera's 45
  // degrees over 600 rows, 4 : 3).
  static std::array<float, 3> AtPixel(int x, int y, double depth) {
    const double t = std::tan(22.5 * 3.14159265358979323846 / 180.0);
    return {(float)((x + 0.5 - 400.0) / 400.0 * depth * t * 4.0 / 3.0), (float)((y + 0.5 - 300.0) / 300.0 * depth * t),
            (float)-depth};
  }
  void Render() {
    GLCLN_RenderTarget target = Target(1, 1);
    GLCLN_FaceCount = 0;
    Fill();
    EXPECT_EQ(CAMERA_RenderScene(camera, &target), 1u);
  }
  // The pixels around (x, y) of another colour than the background's, along the row and along the
  // column.
  static std::array<int, 2> Size(int x, int y) {
    std::array<int, 2> size{0, 0};
    for (int d = -10; d <= 10; d++) {
      size[0] += Colour(x + d, y) != 0x0000FFu;
      size[1] += Colour(x, y + d) != 0x0000FFu;
    }
    return size;
  }

  OBJSYS_ObjectRecord *particles = nullptr;
  uint8_t supported = 0;
  uint32_t units = 0;
};

// PointDistance 10: a point 10 units from the eye is 5 pixels wide, one 50 units away 1 pixel, the
// smallest; without the point parameters both are 5. Without a material the points are black,
// with EnableColor each shows its own colour, with a material the colour of its first pass.
TEST_F(GlClientParticlesDraw, PointsAreSizedByTheirDistanceAndColoured) {
  ASSERT_NE(GFX_Extensions.glPointParameterfvEXT, nullptr);
  Client("P", "SetDrawPoints[True]; SetPointDistance[10.0]");
  Place(AtPixel(400, 300, 10.0), 0xFF0000FFu);
  Place(AtPixel(600, 300, 50.0), 0x00FF00FFu);
  const struct {
    uint8_t supported;
    int nearWidth, farWidth;
  } cases[] = {{1, 5, 1}, {0, 5, 5}};
  for (const auto &c : cases) {
    SCOPED_TRACE((int)c.supported);
    // The attenuation of an earlier draw stays in the context: back to none.
    const float none[3] = {1.0f, 0.0f, 0.0f};
    GFX_Extensions.glPointParameterfvEXT(GL_DISTANCE_ATTENUATION_EXT, none);
    GFX_Extensions.glPointParameterfEXT(GL_POINT_SIZE_MIN_EXT, 0.0f);
    GLCLN_PointParametersSupported = c.supported;
    Client("P", "SetEnableColor[False]");
    Render();
    EXPECT_EQ(Size(400, 300), (std::array<int, 2>{c.nearWidth, c.nearWidth}));
    EXPECT_EQ(Size(600, 300), (std::array<int, 2>{c.farWidth, c.farWidth}));
    EXPECT_EQ(Colour(400, 300), 0x000000u);
    EXPECT_EQ(Colour(600, 300), 0x000000u);
    Client("P", "SetEnableColor[True]");
    Render();
    EXPECT_EQ(Colour(400, 300), 0xFF0000u);
    EXPECT_EQ(Colour(600, 300), 0x00FF00u);
  }
  // With a material the points take its first pass (green), not its second (red).
  for (const char *line : {"~/Vr/Server/E/Graphics/AddObject Mat MaterialServerClass;",
                           "~/Vr/Server/E/Graphics/Mat/AddObject S1 MapStageServerClass;",
                           "~/Vr/Server/E/Graphics/Mat/AddObject S2 MapStageServerClass;",
                           "~/Vr/Server/E/Graphics/P/AddObject L0 LinkServerClass;"})
    ASSERT_EQ(Shell(line), 1u) << line;
  Server("Mat/S1", "SetOperation[0]; SetDiffuse[{0.0, 1.0, 0.0, 1.0}]");
  Server("Mat/S2", "SetOperation[0]; SetDiffuse[{1.0, 0.0, 0.0, 1.0}]");
  Server("P/L0", "SetTarget[\"../../Mat\"]");
  Client("P", "SetEnableColor[False]");
  Render();
  EXPECT_EQ(Colour(400, 300), 0x00FF00u);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// An empty list issues the state calls and an empty batch; the states stay set after the draw:
// 5-pixel points, lighting off, texturing off on every unit with the last one active, the point
// parameters of PointDistance. With EnableColor each point gets its colour before its vertex.
TEST_F(GlClientParticlesDraw, ThePointStatesStaySetAfterTheDraw) {
  GLCLN_PointParametersSupported = 1;
  Client("P", "SetDrawPoints[True]; SetPointDistance[4.0]");
  GLCLN_RenderTarget target = Target(1, 1);
  glEnable(GL_LIGHTING);
  for (uint32_t unit = 0; unit < 4; unit++) {
    GFX_Extensions.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    glEnable(GL_TEXTURE_2D);
  }
  GFX_Extensions.glActiveTextureARB(GL_TEXTURE0_ARB);
  const auto draw = [&] {
    GlRecording recording;
    GLCLN_RenderView view{};
    view.FOV = 0.785398f;
    view.Far = 100.0f;
    view.Detail = 1.0f;
    view.VisibleGroup = 1;
    view.ViewDirection[2] = 1.0f;
    view.Target = &target;
    EXPECT_EQ(GLCLN_DrawRoutines.ParticlesDraw(particles, &view), 1u);
    return recording.Squeezed();
  };
  EXPECT_EQ(draw(), "-L col bp e");
  float size = 0.0f, minimum = 0.0f, attenuation[3] = {};
  glGetFloatv(GL_POINT_SIZE, &size);
  glGetFloatv(GL_POINT_SIZE_MIN_EXT, &minimum);
  glGetFloatv(GL_DISTANCE_ATTENUATION_EXT, attenuation);
  EXPECT_EQ(size, 5.0f);
  EXPECT_EQ(minimum, 1.0f);
  EXPECT_EQ(attenuation[0], 0.0f);
  EXPECT_EQ(attenuation[1], 0.0f);
  EXPECT_EQ(attenuation[2], 1.0f / 16.0f);
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
  EXPECT_EQ((uint32_t)active, GL_TEXTURE0_ARB + 3u);
  for (uint32_t unit = 0; unit < 4; unit++) {
    GFX_Extensions.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << unit;
  }
  GFX_Extensions.glActiveTextureARB(GL_TEXTURE0_ARB);
  Place({0.0f, 0.0f, -5.0f});
  Place({1.0f, 0.0f, -5.0f});
  EXPECT_EQ(draw(), "-L col bp v*2 e");
  Client("P", "SetEnableColor[True]");
  EXPECT_EQ(draw(), "-L col bp cv*2 e");
  // A culled emitter makes no call.
  Server("P", "SetCulling[True]");
  EXPECT_EQ(draw(), "");
}

// Mesh copies: the quad of the fixtures (faces of materials 0 and 2, red left of its diagonal,
// blue right of it) at each particle's eye-space position with the eye's axes: under a camera
// turned a quarter about y the copies show the same faces where the unturned camera showed them.
// Each copy takes the particle's colour as its emission with EnableColor; a material of two
// passes draws every copy twice and counts its faces twice.
TEST_F(GlClientParticlesDraw, MeshCopiesFaceTheEyeAndCountEveryPass) {
  const std::string quad = (std::filesystem::path(ENGINE_TEST_FIXTURES) / "mesh/quad.mrm").string();
  Client("P", "SetFile[\"" + quad + "\"]");
  ASSERT_NE(Record()->Mesh.Mrm, nullptr) << capture.text();
  for (const char *link : {"L0", "L1", "L2"})
    ASSERT_EQ(Shell(("~/Vr/Server/E/Graphics/P/AddObject " + std::string(link) + " LinkServerClass;").c_str()), 1u);
  // Eye-space places of the two copies: one centred five units ahead, one a unit (145 pixels) to
  // its right.
  const std::array<float, 3> eye[2] = {{-1.5f, 1.0f, -5.0f}, {-0.5f, 1.0f, -5.0f}};
  ParticleRecord *copies[2] = {Place(eye[0], 0x00FF00FFu), Place(eye[1], 0x00FF00FFu)};
  Render();
  EXPECT_EQ(GLCLN_FaceCount, 4u);
  const uint32_t seen[4] = {Colour(370, 300), Colour(430, 300), Colour(370 + 145, 300), Colour(430 + 145, 300)};
  EXPECT_EQ(seen[0], 0xCC3333u);
  EXPECT_EQ(seen[1], 0x3333CCu);
  EXPECT_EQ(seen[2], 0xCC3333u);
  EXPECT_EQ(seen[3], 0x3333CCu);

  // The camera turned a quarter about y: each particle where its copy's eye-space place lies now.
  Server("C", "SetRotation[{Pi/2, {0.0, 1.0, 0.0}}]");
  for (uint32_t i = 0; i < 2; i++) {
    const std::array<float, 3> &e = eye[i];
    copies[i]->Position[0] = e[2];
    copies[i]->Position[1] = e[1];
    copies[i]->Position[2] = -e[0];
  }
  Render();
  EXPECT_EQ(Colour(370, 300), seen[0]);
  EXPECT_EQ(Colour(430, 300), seen[1]);
  EXPECT_EQ(Colour(370 + 145, 300), seen[2]);
  EXPECT_EQ(Colour(430 + 145, 300), seen[3]);

  // The particle's colour as the emission of its copies.
  Client("P", "SetEnableColor[True]");
  Render();
  EXPECT_EQ(Colour(370, 300) & 0x00FF00u, 0x00FF00u);
  {
    GlRecording recording;
    Render();
    EXPECT_EQ(recording.Squeezed(), "col +M cm c b nv*3 e c b nv*3 e col +M cm c b nv*3 e c b nv*3 e");
  }
  Client("P", "SetEnableColor[False]");

  // A material of two passes for group 0: its face, three copies, twice; group 2 in its own
  // colours once.
  for (const char *line : {"~/Vr/Server/E/Graphics/AddObject Mat MaterialServerClass;",
                           "~/Vr/Server/E/Graphics/Mat/AddObject S1 MapStageServerClass;",
                           "~/Vr/Server/E/Graphics/Mat/AddObject S2 MapStageServerClass;"})
    ASSERT_EQ(Shell(line), 1u) << line;
  Server("P/L0", "SetTarget[\"../../Mat\"]");
  Place({0.0f, 0.0f, 0.0f});
  {
    GlRecording recording;
    Render();
    EXPECT_EQ(recording.Squeezed(),
              "-M b nv*3 e b nv*3 e b nv*3 e -M b nv*3 e b nv*3 e b nv*3 e -M col b nv*3 e b nv*3 e b nv*3 e");
  }
  EXPECT_EQ(GLCLN_FaceCount, 1u * 3u * 2u + 1u * 3u);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

}  // namespace
}  // namespace display_test
