// The GL client's stencil draws on SDL's offscreen driver, in a 128 x 128 view of a fixed camera: Boolean meshes and
// instances cutting holes into a cuttable box, cut-through static meshes and instances opening a cuttable wall onto
// what stands behind it, each picture against a mask computed here from the geometry; the GL state each routine leaves,
// their calls and faces, and a context without stencil bits.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "modules/glclient/gl_recorder.h"
#include "modules/glclient/gl_scene_test.h"
#include "modules/glclient/levels.h"
#include "modules/opengl/extensions.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/nvbuffer.h"
#include "platform/gl/gl.h"

namespace display_test {
namespace {

constexpr int ViewSize = 128;
constexpr float Near = 1.0f, Far = 10.0f;  // the camera's defaults, FOV 45 degrees

std::string Fixture(const char *file) { return std::string(ENGINE_TEST_FIXTURES) + "/mesh/" + file; }

// An axis-aligned box: a cube from -1 to 1 placed at the centre with the scaling as half sizes.
struct Box {
  float Centre[3], Half[3];
  bool Inside(const float *p) const {
    for (int i = 0; i < 3; i++)
      if (std::fabs(p[i] - Centre[i]) >= Half[i]) return false;
    return true;
  }
  // Where the ray from the eye along d enters and leaves the box; false when it misses.
  bool Hit(const float *d, float *enter, float *leave) const {
    float t0 = 0.0f, t1 = INFINITY;
    for (int i = 0; i < 3; i++) {
      const float a = (Centre[i] - Half[i]) / d[i], b = (Centre[i] + Half[i]) / d[i];
      t0 = std::fmax(t0, std::fmin(a, b));
      t1 = std::fmin(t1, std::fmax(a, b));
    }
    *enter = t0;
    *leave = t1;
    return t0 < t1;
  }
};

// The ray of the view through the point (x, y) of the viewport, with z = -1: the eye distance of
// a point along it is its parameter.
void Ray(float x, float y, float d[3]) {
  const float t = (float)std::tan(22.5 * 3.14159265358979323846 / 180.0);
  d[0] = (2.0f * x / ViewSize - 1.0f) * t;
  d[1] = (2.0f * y / ViewSize - 1.0f) * t;
  d[2] = -1.0f;
}

// The window depth of a point at the eye distance.
float WindowDepth(float distance) {
  const float ndc = (Far + Near) / (Far - Near) - 2.0f * Far * Near / ((Far - Near) * distance);
  return (ndc + 1.0f) / 2.0f;
}

// What a pixel shows by the geometry: a class of the scene and its depth. A pixel is sure when
// the class is the same at its centre and near its four corners; the tests judge sure pixels only.
struct Expected {
  int Seen;
  float Depth;
};
template <class Classify>
bool Sure(int x, int y, Classify classify, Expected *centre) {
  *centre = classify(x + 0.5f, y + 0.5f);
  for (float dx : {-0.25f, 1.25f})
    for (float dy : {-0.25f, 1.25f})
      if (classify(x + dx, y + dy).Seen != centre->Seen) return false;
  return true;
}

// The 128 x 128 picture of one render: colours (0xRRGGBB) and depths, bottom row first.
struct Picture {
  std::vector<uint32_t> Colours;
  std::vector<float> Depths;
  uint32_t At(int x, int y) const { return Colours[y * ViewSize + x]; }
  float DepthAt(int x, int y) const { return Depths[y * ViewSize + x]; }
};

// The GL state that the stencil draws set and restore, as text.
std::string StencilState() {
  auto name = [](GLint value) -> std::string {
    switch (value) {
      case GL_ALWAYS:
        return "ALWAYS";
      case GL_EQUAL:
        return "EQUAL";
      case GL_LEQUAL:
        return "LEQUAL";
      case GL_GREATER:
        return "GREATER";
      case GL_ZERO:
        return "ZERO";
      case GL_KEEP:
        return "KEEP";
      case GL_REPLACE:
        return "REPLACE";
      case GL_INCR:
        return "INCR";
      case GL_CW:
        return "CW";
      case GL_CCW:
        return "CCW";
      default:
        return std::to_string(value);
    }
  };
  GLint function = 0, reference = 0, fail = 0, depthFail = 0, pass = 0, depth = 0, front = 0;
  glGetIntegerv(GL_STENCIL_FUNC, &function);
  glGetIntegerv(GL_STENCIL_REF, &reference);
  glGetIntegerv(GL_STENCIL_FAIL, &fail);
  glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &depthFail);
  glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &pass);
  glGetIntegerv(GL_DEPTH_FUNC, &depth);
  glGetIntegerv(GL_FRONT_FACE, &front);
  const std::string stencil = glIsEnabled(GL_STENCIL_TEST)
                                  ? "stencil " + name(function) + " " + std::to_string(reference) + " " + name(fail) +
                                        " " + name(depthFail) + " " + name(pass)
                                  : "stencil off";
  return stencil + ", depth " + name(depth) + ", " + name(front);
}

// An entry of the draw table watched: the calls recorded and the faces counted inside it, and
// the state it left, summed over the frame.
struct Watch {
  GLCLN_DrawRoutine Routine;
  std::string Calls;
  uint32_t Faces, Objects;
  std::string After;
};
Watch Watched[4];
template <int N>
uint32_t Watching(OBJSYS_ObjectRecord *object, GLCLN_RenderView *view) {
  Watch &watch = Watched[N];
  const size_t from = Calls().size();
  const uint32_t faces = GLCLN_FaceCount;
  const uint32_t result = watch.Routine(object, view);
  watch.Calls += (watch.Calls.empty() ? "" : " ") + Squeeze(Calls().substr(from));
  watch.Faces += GLCLN_FaceCount - faces;
  watch.Objects++;
  watch.After = StencilState();
  return result;
}

// The scene of the fixture seen through a 128 x 128 viewport, unfogged, with the static pool on the
// heap, the ranged draw on, four texture units, and a material "Mat" of one stage that replaces
// what is drawn in green and culls back faces.
class GlClientStencil : public GlClientRender {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlClientRender::SetUp());
    ASSERT_GT(GLCLN_StencilBits, 0u) << "the output window has a stencil buffer on llvmpipe";
    NVBUFFER_StaticPool.FallbackCapacity = 1024;
    ASSERT_EQ(NVBUFFER_Init(&NVBUFFER_StaticPool, -1.0f), 1u);
    GFX_LoadExtensions();
    GLCLN_DrawRangeAvailable = (uint8_t)GLCLN_DrawRangeSupported();
    ASSERT_EQ(GLCLN_DrawRangeAvailable, 1u);
    units = NVBUFFER_TextureUnitCount;
    NVBUFFER_TextureUnitCount = 4;
    saved = GLCLN_DrawRoutines;
    Server("C", "SetFogging[False]");
    for (const char *line : {"~/Vr/Server/E/Graphics/AddObject Mat MaterialServerClass;",
                             "~/Vr/Server/E/Graphics/Mat/AddObject S1 MapStageServerClass;"})
      ASSERT_EQ(Shell(line), 1u) << line;
    Server("Mat/S1", "SetOperation[0]; SetDiffuse[{0.0, 1.0, 0.0, 1.0}]");
    capture.clear();
  }
  void TearDown() override {
    GLCLN_DrawRoutines = saved;
    NVBUFFER_TextureUnitCount = units;
    GLCLN_DrawRangeAvailable = 0;
    NVBUFFER_CurrentBuffer = nullptr;
    GlClientRender::TearDown();
    NVBUFFER_Release(&NVBUFFER_StaticPool);
    NVBUFFER_StaticPool.FallbackCapacity = 0;
  }
  static std::string Client(const char *path, const std::string &text) {
    return Eval(text.c_str(), Id((std::string("~/Vr/Client/E/Graphics/") + path).c_str()));
  }
  // An object of the class placed and scaled, with one material entry: Mat, or an unresolved link.
  void Add(const char *name, const char *serverClass, const std::string &position, const std::string &scaling,
           bool material) {
    const std::string path = std::string("~/Vr/Server/E/Graphics/") + name;
    ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/AddObject " + std::string(name) + " " + serverClass + ";"), 1u)
        << capture.text();
    ASSERT_EQ(Shell(path + "/AddObject L LinkServerClass;"), 1u);
    if (material) Server((std::string(name) + "/L").c_str(), "SetTarget[\"../../Mat\"]");
    Place(name, position, scaling);
  }
  static void Place(const char *name, const std::string &position, const std::string &scaling) {
    Server(name, ("SetPosition[" + position + "]; SetScaling[" + scaling + "]").c_str());
  }
  // A mesh resource of the BSD file, in the pool.
  void Resource(const char *name, const char *file) {
    ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/AddObject " + std::string(name) + " MeshResourceServerClass;"), 1u);
    Client(name, "SetFile[\"" + Fixture((std::string("bsd/") + file).c_str()) + "\"]");
  }
  void File(const char *name, const std::string &file) { Client(name, "SetFile[\"" + Fixture(file.c_str()) + "\"]"); }
  // One frame of the camera into the 128 x 128 viewport, the stencil cleared first.
  Picture Render() {
    EXPECT_EQ(Shell("~/Vr/Client/RequestUpdate;"), 1u);
    NVBUFFER_Upload(&NVBUFFER_StaticPool);
    // The text pass of the frame before leaves unit 0 textured, which an object of an unresolved
    // material entry would take.
    glDisable(GL_TEXTURE_2D);
    glViewport(0, 0, ViewSize, ViewSize);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    GLCLN_RenderTarget target = Target(1, 1);
    target.Width = target.Height = ViewSize;
    target.AspectNumerator = target.AspectDenominator = 1.0;
    GLCLN_FaceCount = 0;
    EXPECT_EQ(CAMERA_RenderScene(camera, &target), 1u);
    Picture picture{std::vector<uint32_t>(ViewSize * ViewSize), std::vector<float>(ViewSize * ViewSize)};
    std::vector<uint8_t> rgb(3 * ViewSize * ViewSize);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, ViewSize, ViewSize, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glReadPixels(0, 0, ViewSize, ViewSize, GL_DEPTH_COMPONENT, GL_FLOAT, picture.Depths.data());
    for (int i = 0; i < ViewSize * ViewSize; i++)
      picture.Colours[i] = (uint32_t)rgb[3 * i] << 16 | (uint32_t)rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
    return picture;
  }
  // The red box M six units ahead, an instance resource R of the inward cube, and one object of
  // each stencil draw: a Boolean B and a Boolean instance BI pushed into the box's front, a
  // cut-through static mesh X and instance XI of the square before it, turned away.
  void AddOneOfEach() {
    File("M", "cube.mrm");
    Place("M", "{0.0, 0.0, -6.0}", "{1.0, 1.0, 1.0}");
    ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/M/AddObject L LinkServerClass;"), 1u);
    ASSERT_NO_FATAL_FAILURE(Resource("R", "inward.bsd"));
    ASSERT_NO_FATAL_FAILURE(Add("B", "BooleanServerClass", "{0.0, 0.0, -5.0}", "{0.5, 0.5, 0.5}", true));
    File("B", "inward.mrm");
    ASSERT_NO_FATAL_FAILURE(Add("BI", "BooleanInstanceServerClass", "{0.5, 0.5, -5.0}", "{0.3, 0.3, 0.3}", true));
    ASSERT_NO_FATAL_FAILURE(Add("X", "StaticMeshServerClass", "{0.0, 0.0, -4.0}", "{0.5, 0.5, 1.0}", true));
    File("X", "bsd/square.bsd");
    ASSERT_NO_FATAL_FAILURE(Add("XI", "MeshInstanceServerClass", "{0.5, 0.0, -4.0}", "{0.2, 0.2, 1.0}", true));
    for (const char *name : {"BI", "XI"}) Server(name, "SetResource[\"../R\"]");
    for (const char *name : {"X", "XI"})
      Server(name, "SetRotation[{3.141592653589793, {0.0, 1.0, 0.0}}]; SetCutThru[True]");
  }
  // Watches the four stencil entries of the draw table from now on.
  void WatchStencilDraws() {
    GLCLN_DrawRoutine *entries[4] = {&GLCLN_DrawRoutines.BooleanDraw, &GLCLN_DrawRoutines.BooleanInstanceDraw,
                                     &GLCLN_DrawRoutines.StaticMeshDrawCut, &GLCLN_DrawRoutines.MeshInstanceDrawCut};
    const GLCLN_DrawRoutine watching[4] = {Watching<0>, Watching<1>, Watching<2>, Watching<3>};
    for (int i = 0; i < 4; i++) {
      Watched[i] = {*entries[i], "", 0, 0, ""};
      *entries[i] = watching[i];
    }
  }
  // A render whose stencil draws start their watch afresh.
  Picture WatchedRender() {
    for (Watch &watch : Watched) watch = {watch.Routine, "", 0, 0, ""};
    GlRecording recording;
    return Render();
  }

  GLCLN_DrawRoutineTable saved{};
  uint32_t units = 0;
};

enum Seen { Background, Surface, Hole, Behind };

// The red box of the mesh M, a cube of its own colours (no material) six units ahead, and a Boolean
// mesh or instance B, the cube turned inwards of half its size in the green material, at each
// placement: where the point of the box seen lies inside B, the hole shows B's far side in green at
// its depth; everywhere else colour and depth are those of the box drawn without B (culled).
TEST_F(GlClientStencil, ABooleanCutsWhereTheBoxsSurfaceLiesInsideIt) {
  File("M", "cube.mrm");
  Place("M", "{0.0, 0.0, -6.0}", "{1.0, 1.0, 1.0}");
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/M/AddObject L LinkServerClass;"), 1u);
  ASSERT_NO_FATAL_FAILURE(Resource("R", "inward.bsd"));
  const Box box{{0, 0, -6}, {1, 1, 1}};
  const struct {
    const char *name;
    Box boolean;
    bool holes;
  } placements[] = {
      {"pushed half into the front", {{0, 0, -5}, {0.5f, 0.5f, 0.5f}}, true},
      {"across the box's edge", {{1, 0.3f, -5}, {0.5f, 0.5f, 0.5f}}, true},
      {"in front of the box", {{0, 0, -3.5f}, {0.5f, 0.5f, 0.5f}}, false},
      {"inside the box", {{0, 0, -6}, {0.5f, 0.5f, 0.5f}}, false},
  };
  for (const char *kind : {"BooleanServerClass", "BooleanInstanceServerClass"}) {
    SCOPED_TRACE(kind);
    ASSERT_NO_FATAL_FAILURE(Add("B", kind, "{0.0, 0.0, -5.0}", "{0.5, 0.5, 0.5}", true));
    if (std::string(kind) == "BooleanServerClass")
      File("B", "inward.mrm");
    else
      Server("B", "SetResource[\"../R\"]");
    for (const auto &p : placements) {
      SCOPED_TRACE(p.name);
      const Box &b = p.boolean;
      char position[96], scaling[96];
      std::snprintf(position, sizeof position, "{%f, %f, %f}", b.Centre[0], b.Centre[1], b.Centre[2]);
      std::snprintf(scaling, sizeof scaling, "{%f, %f, %f}", b.Half[0], b.Half[1], b.Half[2]);
      Place("B", position, scaling);
      Server("B", "SetCulling[True]");
      const Picture before = Render();
      Server("B", "SetCulling[False]");
      const Picture after = Render();
      auto classify = [&](float x, float y) {
        float d[3], enter, leave;
        Ray(x, y, d);
        if (!box.Hit(d, &enter, &leave)) return Expected{Background, 1.0f};
        const float point[3] = {d[0] * enter, d[1] * enter, d[2] * enter};
        if (!b.Inside(point)) return Expected{Surface, WindowDepth(enter)};
        b.Hit(d, &enter, &leave);
        return Expected{Hole, WindowDepth(leave)};
      };
      uint32_t holes = 0, surface = 0, wrong = 0;
      for (int y = 0; y < ViewSize; y++)
        for (int x = 0; x < ViewSize; x++) {
          Expected e{};
          if (!Sure(x, y, classify, &e)) continue;
          if (e.Seen == Hole) {
            holes++;
            wrong += after.At(x, y) != 0x00FF00u || std::fabs(after.DepthAt(x, y) - e.Depth) > 2e-4f;
          } else {
            surface += e.Seen == Surface;
            wrong += after.At(x, y) != before.At(x, y) || after.DepthAt(x, y) != before.DepthAt(x, y);
            wrong += e.Seen == Surface ? before.At(x, y) != 0xCC3333u : before.At(x, y) != 0u;
          }
        }
      EXPECT_EQ(wrong, 0u);
      EXPECT_EQ(holes > 200, p.holes) << holes;
      EXPECT_GT(surface, 1000u);
      EXPECT_EQ(Stencil(64, 64), 0) << "the stencil is clear after the frame";
    }
    ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject B;"), 1u);
  }
  EXPECT_FALSE(capture.contains("Error")) << capture.text();
}

// A blue cuttable wall W six units ahead, a red box O that is not cuttable behind it and a
// cut-through square X in the green material (a static mesh, or an instance of a resource of the
// square) that turns its front away from the camera, so that its own draw culls it: in front of the
// wall the square's pixels show O at O's depth, the rest of the wall stays; behind the wall, and
// outside the view (its Radius keeps it out of the view test, which then draws nothing of it), the
// wall is whole.
TEST_F(GlClientStencil, ACutThroughOpensTheWallWhereItStandsInFront) {
  ASSERT_NO_FATAL_FAILURE(Add("W", "StaticMeshServerClass", "{0.0, 0.0, -6.0}", "{2.0, 2.0, 0.1}", false));
  ASSERT_NO_FATAL_FAILURE(Add("O", "StaticMeshServerClass", "{0.0, 0.0, -8.0}", "{1.5, 1.5, 1.5}", false));
  for (const auto &[name, colour] : {std::pair{"W", "{0.0, 0.0, 1.0, 1.0}"}, {"O", "{1.0, 0.0, 0.0, 1.0}"}}) {
    File(name, "bsd/cube.bsd");
    Server(name, (std::string("SetUseColor[True]; SetColor[") + colour + "]").c_str());
  }
  Server("O", "SetCuttable[False]");
  ASSERT_NO_FATAL_FAILURE(Resource("R", "square.bsd"));
  WatchStencilDraws();
  const Box wall{{0, 0, -6}, {2, 2, 0.1f}}, behind{{0, 0, -8}, {1.5f, 1.5f, 1.5f}};
  const struct {
    const char *name, *position, *radius;
    bool cuts, drawn;
  } placements[] = {
      {"in front of the wall", "{0.0, 0.0, -4.0}", "Infinity", true, true},
      {"behind the wall", "{0.0, 0.0, -6.3}", "Infinity", false, true},
      {"outside the view", "{6.0, 0.0, -4.0}", "0.5", false, false},
  };
  const struct {
    const char *serverClass;
    int watch;
  } kinds[] = {{"StaticMeshServerClass", 2}, {"MeshInstanceServerClass", 3}};
  for (const auto &kind : kinds) {
    SCOPED_TRACE(kind.serverClass);
    ASSERT_NO_FATAL_FAILURE(Add("X", kind.serverClass, "{0.0, 0.0, -4.0}", "{0.5, 0.5, 1.0}", true));
    Server("X", "SetRotation[{3.141592653589793, {0.0, 1.0, 0.0}}]; SetCutThru[True]");
    if (kind.watch == 2)
      File("X", "bsd/square.bsd");
    else
      Server("X", "SetResource[\"../R\"]");
    for (const auto &p : placements) {
      SCOPED_TRACE(p.name);
      Place("X", p.position, "{0.5, 0.5, 1.0}");
      Client("X", std::string("SetRadius[") + p.radius + "]");
      const Picture picture = WatchedRender();
      const Watch &watch = Watched[kind.watch];
      EXPECT_EQ(watch.Objects, 1u);
      EXPECT_EQ(watch.Calls.empty(), !p.drawn) << watch.Calls;
      float z = 0.0f;
      std::sscanf(p.position, "{%*f, %*f, %f}", &z);
      auto classify = [&](float x, float y) {
        float d[3], enter, leave;
        Ray(x, y, d);
        const float at = -z;  // the square's eye distance, its half size 0.5
        const bool cut = p.cuts && std::fabs(d[0] * at) < 0.5f && std::fabs(d[1] * at) < 0.5f;
        if (cut && behind.Hit(d, &enter, &leave)) return Expected{Behind, WindowDepth(enter)};
        if (wall.Hit(d, &enter, &leave)) return Expected{Surface, WindowDepth(enter)};
        return Expected{Background, 1.0f};
      };
      uint32_t opened = 0, wrong = 0;
      for (int y = 0; y < ViewSize; y++)
        for (int x = 0; x < ViewSize; x++) {
          Expected e{};
          if (!Sure(x, y, classify, &e)) continue;
          const uint32_t colour = e.Seen == Behind ? 0xFF0000u : e.Seen == Surface ? 0x0000FFu : 0u;
          opened += e.Seen == Behind;
          wrong += picture.At(x, y) != colour || std::fabs(picture.DepthAt(x, y) - e.Depth) > 2e-4f;
        }
      EXPECT_EQ(wrong, 0u);
      EXPECT_EQ(opened > 400, p.cuts) << opened;
    }
    ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject X;"), 1u);
  }
  EXPECT_EQ(capture.text(), "");
}

// A Boolean instance drawn before the cut-through square in the same frame, cutting a hole of its
// own into the wall's corner, leaves the square's opening as it is without the instance: it hands
// the cut-through marks the depth function GL_LEQUAL that they expect.
TEST_F(GlClientStencil, ACutThroughAfterABooleanInstanceCutsTheSamePixels) {
  ASSERT_NO_FATAL_FAILURE(Add("W", "StaticMeshServerClass", "{0.0, 0.0, -6.0}", "{2.0, 2.0, 0.1}", false));
  ASSERT_NO_FATAL_FAILURE(Add("O", "StaticMeshServerClass", "{0.0, 0.0, -8.0}", "{1.5, 1.5, 1.5}", false));
  ASSERT_NO_FATAL_FAILURE(Add("X", "StaticMeshServerClass", "{0.0, 0.0, -4.0}", "{0.5, 0.5, 1.0}", true));
  for (const auto &[name, file] : {std::pair{"W", "bsd/cube.bsd"}, {"O", "bsd/cube.bsd"}, {"X", "bsd/square.bsd"}})
    File(name, file);
  Server("W", "SetUseColor[True]; SetColor[{0.0, 0.0, 1.0, 1.0}]");
  Server("O", "SetUseColor[True]; SetColor[{1.0, 0.0, 0.0, 1.0}]; SetCuttable[False]");
  Server("X", "SetRotation[{3.141592653589793, {0.0, 1.0, 0.0}}]; SetCutThru[True]");
  ASSERT_NO_FATAL_FAILURE(Resource("R", "inward.bsd"));
  ASSERT_NO_FATAL_FAILURE(Add("B", "BooleanInstanceServerClass", "{1.3, 1.3, -5.9}", "{0.3, 0.3, 0.3}", true));
  Server("B", "SetResource[\"../R\"]");
  WatchStencilDraws();
  auto count = [](const Picture &picture, uint32_t colour) {
    uint32_t n = 0;
    for (uint32_t c : picture.Colours) n += c == colour;
    return n;
  };
  Server("B", "SetCulling[True]");
  const Picture alone = WatchedRender();
  EXPECT_EQ(Watched[1].Calls, "");
  Server("B", "SetCulling[False]");
  const Picture after = WatchedRender();
  EXPECT_NE(Watched[1].Calls, "");
  EXPECT_EQ(Watched[1].After, "stencil off, depth LEQUAL, CCW");
  EXPECT_GT(count(alone, 0xFF0000u), 400u);
  EXPECT_GT(count(after, 0x00FF00u), 20u) << "the instance's own hole";
  uint32_t differ = 0;
  for (size_t i = 0; i < alone.Colours.size(); i++)
    differ += (alone.Colours[i] == 0xFF0000u) != (after.Colours[i] == 0xFF0000u);
  EXPECT_EQ(differ, 0u);
}

// The state that each stencil draw leaves in the frame, read back after it: the Boolean draws the
// scene pass's (stencil off, GL_LEQUAL, GL_CCW), the cut-through marks theirs for the depth reset.
TEST_F(GlClientStencil, EachStencilDrawLeavesItsState) {
  ASSERT_NO_FATAL_FAILURE(AddOneOfEach());
  WatchStencilDraws();
  WatchedRender();
  const std::string cut = "stencil ALWAYS 1 ZERO ZERO REPLACE, depth LEQUAL, CCW";
  const std::string after[4] = {"stencil off, depth LEQUAL, CCW", "stencil off, depth LEQUAL, CCW", cut, cut};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Watched[i].Objects, 1u);
    EXPECT_NE(Watched[i].Calls, "");
    EXPECT_EQ(Watched[i].After, after[i]);
  }
  EXPECT_EQ(StencilState(), "stencil off, depth LEQUAL, CCW") << "after the pass";
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// The calls and faces of the stencil draws through the recording table: a cut-through surface of
// 300 indices from the pool costs one ranged draw and no face, corner by corner 100; a surface
// without indices costs a cut-through an empty draw and a Boolean instance nothing; the marks of a
// Boolean instance count their faces as its passes do; a Boolean mesh of two groups, one of a
// material of three stages, counts each group's faces by its own passes; an instance whose resource
// is missing binds no buffer.
TEST_F(GlClientStencil, TheCallsAndFacesOfTheStencilDraws) {
  for (const char *line : {"~/Vr/Server/E/Graphics/AddObject Mat3 MaterialServerClass;",
                           "~/Vr/Server/E/Graphics/Mat3/AddObject S1 MapStageServerClass;",
                           "~/Vr/Server/E/Graphics/Mat3/AddObject S2 MapStageServerClass;",
                           "~/Vr/Server/E/Graphics/Mat3/AddObject S3 MapStageServerClass;"})
    ASSERT_EQ(Shell(line), 1u) << line;
  WatchStencilDraws();
  const struct {
    const char *name, *serverClass, *file, *useVertexBuffer;
    int watch;
    std::string calls;
    uint32_t faces;
  } cases[] = {
      {"cut-through, pooled", "StaticMeshServerClass", "fan100.bsd", "True", 2, "r", 0},
      {"cut-through, own block", "StaticMeshServerClass", "fan100.bsd", "False", 2, "b nv*300 e", 100},
      {"cut-through, no indices", "StaticMeshServerClass", "empty_surface.bsd", "False", 2, "b e", 0},
      {"Boolean instance, pooled", "BooleanInstanceServerClass", "fan100.bsd", "True", 1, "r -M r", 200},
      {"Boolean instance, no indices", "BooleanInstanceServerClass", "empty_surface.bsd", "False", 1, "", 0},
      {"Boolean instance, no resource", "BooleanInstanceServerClass", nullptr, "True", 1, "", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Add("X", c.serverClass, "{0.0, 0.0, -6.0}", "{1.0, 1.0, 1.0}", true));
    const bool instance = std::string(c.serverClass) != "StaticMeshServerClass";
    if (c.file) {
      const char *holder = instance ? "R" : "X";
      if (instance) {
        ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/AddObject R MeshResourceServerClass;"), 1u);
      }
      Client(holder, std::string("SetUseVertexBuffer[") + c.useVertexBuffer + "]");
      File(holder, std::string("bsd/") + c.file);
      if (instance) Server("X", "SetResource[\"../R\"]");
    }
    Server("X", "SetCuttable[False]; SetCutThru[True]");
    // The cut-through's own draw stays out of the count.
    GLCLN_DrawRoutines.StaticMeshDraw = nullptr;
    NVBUFFER_CurrentBuffer = nullptr;
    WatchedRender();
    EXPECT_EQ(Watched[c.watch].Objects, 1u);
    // "r": the ranged draw of the fan's 102 vertices where the pool holds them.
    std::string calls = c.calls;
    if (c.file) {
      const BsdGeometry &geometry =
          instance ? ((MeshResourceGlClientClass_Record *)Object("~/Vr/Client/E/Graphics/R"))->Geometry
                   : ((StaticMeshGlClientClass_Record *)Object("~/Vr/Client/E/Graphics/X"))->Geometry;
      const uint32_t first = geometry.Surfaces[0].FirstVertex;
      const std::string range = "r" + std::to_string(first) + "-" + std::to_string(first + 101) + "/300";
      std::string tokens;
      for (size_t at = 0, end; at <= calls.size(); at = end + 1) {
        end = std::min(calls.find(' ', at), calls.size());
        const std::string token = calls.substr(at, end - at);
        tokens += (tokens.empty() ? "" : " ") + (token == "r" ? range : token);
      }
      calls = tokens;
    }
    EXPECT_EQ(Watched[c.watch].Calls, calls);
    EXPECT_EQ(Watched[c.watch].Faces, c.faces);
    if (!c.file) {
      EXPECT_EQ(NVBUFFER_CurrentBuffer, nullptr);
    }
    ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject X;"), 1u);
    if (instance && c.file) {
      ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject R;"), 1u);
    }
  }
  EXPECT_FALSE(capture.contains("Error")) << capture.text();

  ASSERT_NO_FATAL_FAILURE(Add("B", "BooleanServerClass", "{0.0, 0.0, -6.0}", "{1.0, 1.0, 1.0}", false));
  File("B", "quad.mrm");
  for (const char *link : {"L1", "L2"})
    ASSERT_EQ(Shell(std::string("~/Vr/Server/E/Graphics/B/AddObject ") + link + " LinkServerClass;"), 1u);
  Server("B/L", "SetTarget[\"../../Mat3\"]");
  WatchedRender();
  EXPECT_EQ(Watched[0].Calls, "b nv*6 e -M b nv*3 e -M b nv*3 e -M b nv*3 e -M b nv*3 e");
  EXPECT_EQ(Watched[0].Faces, 4u);
}

// A Boolean instance's surface outside the pool, its material's stage binding one bitmap and then
// three: the marks send each corner's normal alone, the cut pass each corner's texture coordinate
// before its normal, on every unit bound.
TEST_F(GlClientStencil, ABooleanInstanceSendsEachCornersCoordinateBeforeItsNormal) {
  const std::string picture = std::string(ENGINE_TEST_FIXTURES) + "/textures/tex_24.tga";
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/AddObject R MeshResourceServerClass;"), 1u);
  Client("R", "SetUseVertexBuffer[False]");
  File("R", "bsd/three.bsd");
  ASSERT_NO_FATAL_FAILURE(Add("X", "BooleanInstanceServerClass", "{0.0, 0.0, -6.0}", "{1.0, 1.0, 1.0}", true));
  Server("X", "SetResource[\"../R\"]");
  WatchStencilDraws();
  const struct {
    uint32_t bitmaps;
    std::string calls;
  } cases[] = {
      {1, "b nv*3 e -M b t nv t nv t nv e"},
      {3, "b nv*3 e -M b u0 u1 u2 nv u0 u1 u2 nv u0 u1 u2 nv e"},
  };
  uint32_t bitmaps = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.bitmaps);
    while (bitmaps < c.bitmaps) {
      const std::string b = "B" + std::to_string(++bitmaps);
      ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/AddObject " + b + " BitmapServerClass;"), 1u);
      Client(b.c_str(), "SetFile[\"" + picture + "\"]");
      ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/Mat/S1/AddObject L" + b + " LinkServerClass;"), 1u);
      Server(("Mat/S1/L" + b).c_str(), ("SetTarget[\"../../../" + b + "\"]").c_str());
    }
    WatchedRender();
    EXPECT_EQ(Watched[1].Calls, c.calls);
    EXPECT_EQ(Watched[1].Faces, 2u);
  }
  EXPECT_FALSE(capture.contains("Error")) << capture.text();
}

// A context made without stencil bits: the check reports it once; then none of the four stencil
// draws makes a call and the frames show the cuttable box whole, with no further report.
TEST_F(GlClientStencil, WithoutStencilBitsTheStencilDrawsDrawNothing) {
  GFX_RestoreGfxMode();
  GFX_SetPixelFormatFilter([](uint32_t, const PLAT_PixelFormat *format) { return format->StencilBits == 0 ? 1u : 0u; });
  ASSERT_TRUE(Open());
  capture.clear();
  EXPECT_EQ(GLCLN_ReadStencilBits(), 0u);
  const std::string warning =
      "GLCLN_Startup, The output window has no stencil buffer: Boolean and cut-through "
      "objects are not drawn.\n";
  EXPECT_EQ(countOf(capture.text(), warning), 1) << capture.text();
  EXPECT_TRUE(capture.contains("Warning")) << capture.text();
  NVBUFFER_Release(&NVBUFFER_StaticPool);
  ASSERT_EQ(NVBUFFER_Init(&NVBUFFER_StaticPool, -1.0f), 1u);
  GFX_LoadExtensions();
  for (const char *line :
       {"~/Vr/Server/E/Graphics/DelObject Mat;", "~/Vr/Server/E/Graphics/AddObject Mat MaterialServerClass;",
        "~/Vr/Server/E/Graphics/Mat/AddObject S1 MapStageServerClass;"})
    ASSERT_EQ(Shell(line), 1u) << line;
  ASSERT_NO_FATAL_FAILURE(AddOneOfEach());
  WatchStencilDraws();
  for (int frame = 0; frame < 2; frame++) {
    const Picture picture = WatchedRender();
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(Watched[i].Objects, 1u) << i;
      EXPECT_EQ(Watched[i].Calls, "") << i;
    }
    EXPECT_EQ(picture.At(64, 64), 0xCC3333u) << "the box whole, neither holed nor wiped by the depth reset";
    EXPECT_EQ(picture.At(2, 2), 0u);
  }
  EXPECT_EQ(countOf(capture.text(), "Warning"), 1) << capture.text();
  GFX_SetPixelFormatFilter(nullptr);
}

}  // namespace
}  // namespace display_test
