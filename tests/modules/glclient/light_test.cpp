// The GL client's lights on SDL's offscreen driver: the OpenGL light slots with their colours, the per-object settings, the depth map's memory and lists, the depth render read back, the light volume's culling, fans and texture coordinates, and the glow's place, occlusion and passes.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "modules/glclient/gl_recorder.h"
#include "modules/glclient/gl_scene_test.h"
#include "modules/glclient/levels.h"
#include "modules/opengl/extensions.h"
#include "modules/vr/classes/prs/object/light/gl/gl.h"

namespace display_test {
namespace {

class GlClientLight : public GlClientRender {
 protected:
  static LightGlClientClass_Record *Record(OBJSYS_ObjectRecord *light) { return (LightGlClientClass_Record *)light; }
  // A light below the Graphics node: its server's lines run, then every client gets its full update.
  OBJSYS_ObjectRecord *AddLight(const std::string &name, const std::string &lines = "") {
    EXPECT_EQ(Shell(("~/Vr/Server/E/Graphics/AddObject " + name + " LightServerClass;").c_str()), 1u);
    if (!lines.empty()) Server(name.c_str(), lines.c_str());
    EXPECT_EQ(Shell("~/Vr/Client/RequestUpdate;"), 1u);
    return Object(("~/Vr/Client/E/Graphics/" + name).c_str());
  }
  static std::string Client(const std::string &path, const std::string &text) {
    return Eval(text.c_str(), Id(("~/Vr/Client/E/Graphics/" + path).c_str()));
  }
  static void Lines(std::initializer_list<const char *> lines) {
    for (const char *line : lines) ASSERT_EQ(Shell(line), 1u) << line;
  }
  static std::vector<float> LightValues(GLenum light, GLenum name, int count) {
    std::vector<float> values(4, -7.0f);
    glGetLightfv(light, name, values.data());
    values.resize(count);
    return values;
  }
  // The scene drawn by the camera into the whole window; the target says what it clears.
  void Render(GLCLN_RenderTarget target) {
    Fill();
    EXPECT_EQ(CAMERA_RenderScene(camera, &target), 1u);
  }
};

// llvmpipe has eight OpenGL lights, as the designed hardware had: eight lights started one after
// another take slots 0 to 7, the ninth reports that there are only 8 and holds none until its
// LightCasting goes off and on again, when it takes the slot that one of the eight gave back.
// Lighting and normalisation go off with the last light; a removed light gives its slot back.
TEST_F(GlClientLight, NineLightsShareTheEightOpenGLLights) {
  GLint lights = 0;
  glGetIntegerv(GL_MAX_LIGHTS, &lights);
  ASSERT_EQ(lights, 8);
  std::vector<OBJSYS_ObjectRecord *> all;
  for (int i = 0; i < 9; i++) {
    all.push_back(AddLight("L" + std::to_string(i)));
    ASSERT_NE(all.back(), nullptr);
  }
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(Record(all[i])->Slot, i);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0 + i)) << i;
  }
  EXPECT_EQ(Record(all[8])->Slot, -1);
  EXPECT_EQ(LIGHT_SlotTable.Count, 8u);
  const std::string full = "LightGlClientClass_Startup, GL implementation allowes only 8 lights.\n";
  EXPECT_EQ(countOf(capture.text(), full), 1) << capture.text();
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING) && glIsEnabled(GL_NORMALIZE));

  Server("L3", "SetLightCasting[False]");
  EXPECT_EQ(Record(all[3])->Slot, -1);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT3));
  Server("L8", "SetLightCasting[True]");  // already on: nothing changes
  EXPECT_EQ(Record(all[8])->Slot, -1);
  Server("L8", "SetLightCasting[False]");
  Server("L8", "SetLightCasting[True]");
  EXPECT_EQ(Record(all[8])->Slot, 3);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT3));
  EXPECT_EQ(countOf(capture.text(), full), 1) << capture.text();

  for (int i : {0, 1, 2, 4, 5, 6, 7}) {
    Server(("L" + std::to_string(i)).c_str(), "SetLightCasting[False]");
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING) && glIsEnabled(GL_NORMALIZE)) << i;
  }
  Server("L8", "SetLightCasting[False]");
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
  EXPECT_EQ(LIGHT_SlotTable.Count, 0u);

  Server("L5", "SetLightCasting[True]");
  EXPECT_EQ(Record(all[5])->Slot, 0);
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject L5;"), 1u);
  EXPECT_EQ(LIGHT_SlotTable.Count, 0u);
  EXPECT_EQ(LIGHT_SlotTable.Busy[0], 0u);
  EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

// The slot a light takes shows the light's own colours and attenuation at once, not what the
// slot held; a change while it holds the slot reaches it, a change without a slot waits for the
// next slot. A spot light stays a light in all directions. The light's start-up asks for the
// local viewer, the slot for no global ambient light.
TEST_F(GlClientLight, ALightShowsItsOwnColoursInTheSlotItTakes) {
  const float stale[4] = {0.9f, 0.9f, 0.9f, 0.9f};
  for (GLenum name : {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR}) glLightfv(GL_LIGHT0, name, stale);
  glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 0.9f);
  OBJSYS_ObjectRecord *light = AddLight("Lt",
                                        "SetAmbient[{0.1, 0.2, 0.3, 1.0}]; SetDiffuse[{0.4, 0.5, 0.6, 1.0}]; "
                                        "SetSpecular[{0.7, 0.8, 0.9, 1.0}]; SetAttenuation[{0.5, 0.25, 0.125}]; "
                                        "SetSpot[True]; SetSpotCutoff[20.0*Degree]");
  ASSERT_NE(light, nullptr);
  ASSERT_EQ(Record(light)->Slot, 0);
  EXPECT_EQ(LightValues(GL_LIGHT0, GL_AMBIENT, 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 1.0f}));
  EXPECT_EQ(LightValues(GL_LIGHT0, GL_DIFFUSE, 4), (std::vector<float>{0.4f, 0.5f, 0.6f, 1.0f}));
  EXPECT_EQ(LightValues(GL_LIGHT0, GL_SPECULAR, 4), (std::vector<float>{0.7f, 0.8f, 0.9f, 1.0f}));
  EXPECT_EQ(LightValues(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 1)[0], 0.5f);
  EXPECT_EQ(LightValues(GL_LIGHT0, GL_LINEAR_ATTENUATION, 1)[0], 0.25f);
  EXPECT_EQ(LightValues(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 1)[0], 0.125f);
  EXPECT_EQ(LightValues(GL_LIGHT0, GL_SPOT_CUTOFF, 1)[0], 180.0f);
  GLint localViewer = 0;
  glGetIntegerv(GL_LIGHT_MODEL_LOCAL_VIEWER, &localViewer);
  EXPECT_EQ(localViewer, 1);
  float ambient[4] = {};
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
  EXPECT_EQ(std::vector<float>(ambient, ambient + 4), (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f}));

  Server("Lt", "SetDiffuse[{0.0, 1.0, 0.0, 1.0}]");
  EXPECT_EQ(LightValues(GL_LIGHT0, GL_DIFFUSE, 4), (std::vector<float>{0.0f, 1.0f, 0.0f, 1.0f}));
  Server("Lt", "SetLightCasting[False]");
  Server("Lt", "SetDiffuse[{1.0, 0.0, 0.0, 1.0}]; SetAttenuation[{2.0, 0.0, 0.0}]");
  EXPECT_EQ(LightValues(GL_LIGHT0, GL_DIFFUSE, 4), (std::vector<float>{0.0f, 1.0f, 0.0f, 1.0f}));
  Server("Lt", "SetLightCasting[True]");
  EXPECT_EQ(LightValues(GL_LIGHT0, GL_DIFFUSE, 4), (std::vector<float>{1.0f, 0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(LightValues(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 1)[0], 2.0f);
}

// The per-object settings and their defaults; the Radius from the volume's members; the glow list
// holds a glowing light once; the light's removal takes it out of every list and frees its map.
TEST_F(GlClientLight, TheSettingsTheRadiusTheListsAndTheCleanup) {
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/AddObject Lt LightServerClass;"), 1u);
  OBJSYS_ObjectRecord *light = Object("~/Vr/Client/E/Graphics/Lt");
  ASSERT_NE(light, nullptr);
  const uint32_t handle = light->handle;
  LightGlClientClass_Record *record = Record(light);
  EXPECT_EQ(record->Slot, -1);
  EXPECT_EQ(record->LightCastingState, LIGHT_StateNotSetUp);
  EXPECT_EQ(Entries(LIGHT_List, handle), 1u);
  EXPECT_EQ(Client("Lt", "{GetDepthOnly[], GetGlowOcclusion[], GetRadius[]}"), "List[False,True,Infinity]");
  EXPECT_EQ(record->VisibleGroup, 0xFFFFFFFFu);
  Client("Lt", "SetVisibleGroup[{1, 3}]; SetDepthOnly[True]");
  EXPECT_EQ(record->VisibleGroup, 5u);
  EXPECT_EQ(record->DepthOnly, 1u);

  ASSERT_EQ(Shell("~/Vr/Client/RequestUpdate;"), 1u);
  EXPECT_NEAR(record->Object.Radius, 10.0f / std::cos(15.0f * 3.14159265f / 180.0f), 1e-4f);
  Server("Lt", "SetVolumeCutoff[45.0*Degree]; SetVolumeFar[10.0]");
  EXPECT_NEAR(record->Object.Radius, 14.142136f, 1e-4f);

  EXPECT_EQ(Entries(LIGHT_GlowList, handle), 0u);
  Server("Lt", "SetGlow[True]");
  Server("Lt", "SetGlow[True]");
  EXPECT_EQ(Entries(LIGHT_GlowList, handle), 1u);
  Server("Lt", "SetGlow[False]");
  EXPECT_EQ(Entries(LIGHT_GlowList, handle), 0u);
  Server("Lt", "SetGlow[True]; SetVolumeCasting[True]");
  EXPECT_EQ(Entries(LIGHT_GlowList, handle), 1u);
  EXPECT_EQ(Entries(LIGHT_DepthMapList, handle), 1u);
  EXPECT_EQ(Entries(LIGHT_VolumeList, handle), 1u);
  ASSERT_NE(record->DepthMap, nullptr);

  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject Lt;"), 1u);
  EXPECT_EQ(Object("~/Vr/Client/E/Graphics/Lt"), nullptr);
  for (const GLCLN_ObjectList *list : {&LIGHT_List, &LIGHT_GlowList, &LIGHT_DepthMapList, &LIGHT_VolumeList})
    EXPECT_EQ(Entries(*list, handle), 0u);
  EXPECT_EQ(LIGHT_SlotTable.Count, 0u);
}

// The depth map follows VolumeMap while VolumeCasting is on, and the light stands in both volume
// lists exactly while it has one. A size of 0 or below gives none and no report; a map larger
// than the output window (800 x 600), or one whose bytes would not fit 32 bits, is refused with
// the allocation report of the hook that asked for it; a good size afterwards brings the map back.
TEST_F(GlClientLight, TheDepthMapFollowsVolumeMap) {
  OBJSYS_ObjectRecord *light = AddLight("Lt", "SetVolumeCasting[True]");
  ASSERT_NE(light, nullptr);
  LightGlClientClass_Record *record = Record(light);
  const uint32_t handle = light->handle;
  ASSERT_NE(record->DepthMap, nullptr) << capture.text();
  EXPECT_EQ(record->MapWidth, 16);
  EXPECT_EQ(record->MapHeight, 16);
  const std::string refused = "LIGHT_VolumeMapUpdate, Failed to allocate memory for depth map for light \"Lt\".\n";
  const struct {
    const char *size;
    int32_t width, height;
    bool report;
  } cases[] = {
      {"{64, 32}", 64, 32, false},     {"{0, 16}", 0, 0, false},
      {"{16, 0}", 0, 0, false},        {"{-4, 16}", 0, 0, false},
      {"{800, 600}", 800, 600, false}, {"{801, 16}", 0, 0, true},
      {"{16, 601}", 0, 0, true},       {"{2147483647, 2147483647}", 0, 0, true},
      {"{65536, 65536}", 0, 0, true},  {"{64, 32}", 64, 32, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.size);
    capture.clear();
    Server("Lt", (std::string("SetVolumeMap[") + c.size + "]").c_str());
    const bool has = c.width > 0;
    EXPECT_EQ(record->DepthMap != nullptr, has);
    EXPECT_EQ(record->MapWidth, c.width);
    EXPECT_EQ(record->MapHeight, c.height);
    EXPECT_EQ(record->MapFilled, 0u);
    EXPECT_EQ(Entries(LIGHT_DepthMapList, handle), has ? 1u : 0u);
    EXPECT_EQ(Entries(LIGHT_VolumeList, handle), has ? 1u : 0u);
    EXPECT_EQ(capture.contains(refused), c.report) << capture.text();
  }
  // The render fills all 64 x 32 samples: nothing stands in front of the light.
  EXPECT_EQ(LIGHT_RenderDepthMap(handle), 1u);
  EXPECT_EQ(record->MapFilled, 1u);
  for (int32_t i = 0; i < 64 * 32; i++) ASSERT_EQ(record->DepthMap[i], 1.0f) << i;

  Server("Lt", "SetVolumeCasting[False]");
  EXPECT_EQ(record->DepthMap, nullptr);
  EXPECT_EQ(Entries(LIGHT_DepthMapList, handle) + Entries(LIGHT_VolumeList, handle), 0u);
  capture.clear();
  Server("Lt", "SetVolumeMap[{1000, 16}]");  // off: nothing to allocate
  EXPECT_EQ(capture.text().find("Failed"), std::string::npos) << capture.text();
  Server("Lt", "SetVolumeCasting[True]");
  EXPECT_TRUE(
      capture.contains("LIGHT_VolumeCastingUpdate, Failed to allocate memory for depth map for light \"Lt\".\n"))
      << capture.text();
  EXPECT_EQ(record->DepthMap, nullptr);
  EXPECT_EQ(Entries(LIGHT_DepthMapList, handle) + Entries(LIGHT_VolumeList, handle), 0u);
}

// A volume-casting light two units ahead of the camera with nothing else in the scene: the full
// pyramid adds light around the view's centre and leaves the corners as they were, once a depth
// render has filled the map (not before); a depth-only target and a culled light draw none.
TEST_F(GlClientLight, TheVolumeIsDrawnFromAFilledMap) {
  OBJSYS_ObjectRecord *light = AddLight("Lt", "SetPosition[{0.0, 0.0, -2.0}]; SetVolumeCasting[True]");
  ASSERT_NE(light, nullptr);
  GLCLN_RenderTarget target = Target(1, 1);
  Render(target);
  const uint32_t background = Colour(5, 5);
  EXPECT_EQ(Colour(400, 300), background);  // no depth render yet
  ASSERT_EQ(LIGHT_RenderDepthMap(light->handle), 1u);
  Render(target);
  const uint32_t centre = Colour(400, 300);
  EXPECT_GT(centre & 0xFF, background & 0xFF) << std::hex << centre;
  EXPECT_GT(centre >> 8 & 0xFF, background >> 8 & 0xFF) << std::hex << centre;
  for (const auto &corner : {std::pair{5, 5}, std::pair{794, 5}, std::pair{5, 594}, std::pair{794, 594}})
    EXPECT_EQ(Colour(corner.first, corner.second), background) << corner.first << "," << corner.second;

  GLCLN_RenderTarget depthOnly = target;
  depthOnly.DepthOnly = 1;
  Render(depthOnly);
  EXPECT_EQ(Colour(400, 300), background);
  Server("Lt", "SetCulling[True]");
  Render(target);
  EXPECT_EQ(Colour(400, 300), background);
}

// The fans of the volume counted through the recording table: a camera inside the volume's
// sphere draws the volume whatever way it looks; outside the sphere, looking away, it draws none.
TEST_F(GlClientLight, ACameraInsideTheSphereAlwaysDrawsTheVolume) {
  OBJSYS_ObjectRecord *light = AddLight("Lt", "SetPosition[{0.0, 0.0, -2.0}]; SetVolumeCasting[True]");
  ASSERT_NE(light, nullptr);
  ASSERT_EQ(LIGHT_RenderDepthMap(light->handle), 1u);
  Server("C", "SetRotation[{3.14159265, {0.0, 1.0, 0.0}}]");  // looking away from the light
  auto fans = [&] {
    GlRecording recording;
    Render(Target(1, 1));
    return countOf(Calls(), "b? ");
  };
  EXPECT_EQ(fans(), 32);  // 16 rows and 16 columns
  Client("Lt", "SetRadius[1.0]");
  EXPECT_EQ(fans(), 0);
  Server("C", "SetRotation[{0.0, {0.0, 1.0, 0.0}}]");
  EXPECT_EQ(fans(), 32);
}

// What the volume's fans and the glow's quads send, each corner noted with its values.
struct Sent {
  int Fan;
  std::vector<float> TexCoord, Position;
};
std::vector<Sent> &SentVertices() {
  static std::vector<Sent> sent;
  return sent;
}
int &FanCount() {
  static int fans = 0;
  return fans;
}
uint32_t &CurrentMode() {
  static uint32_t mode = 0;
  return mode;
}
std::vector<float> &PendingCoordinate() {
  static std::vector<float> coordinate;
  return coordinate;
}
struct VertexRecording {
  VertexRecording() {
    SentVertices().clear();
    FanCount() = 0;
    GLCLN_Gl.Begin = [](uint32_t mode) {
      FanCount() += mode == GL_TRIANGLE_FAN;
      CurrentMode() = mode;
      glBegin(mode);
    };
    GLCLN_Gl.TexCoord2fv = [](const float *c) {
      PendingCoordinate().assign(c, c + 2);
      glTexCoord2fv(c);
    };
    // The geometry's triangles are not noted.
    GLCLN_Gl.Vertex3fv = [](const float *v) {
      if (CurrentMode() != GL_TRIANGLES)
        SentVertices().push_back({FanCount() - 1, PendingCoordinate(), std::vector<float>(v, v + 3)});
      PendingCoordinate().clear();
      glVertex3fv(v);
    };
  }
  ~VertexRecording() { GLCLN_Gl = GLCLN_DefaultGlCalls(); }
};

// A 32 x 8 map with nothing in front of the light and a volume material of one bitmap: 8 row fans
// of 33 corners and 32 column fans of 9, each from the light's origin; every sample has the same
// texture coordinates and place in its row's fan and in its column's, its place on the far plane
// (t = 1), s its distance from the axis in map units. Without that material no coordinate is sent.
TEST_F(GlClientLight, RowAndColumnFansGiveEverySampleTheSameCoordinates) {
  GFX_LoadExtensions();
  const uint32_t units = NVBUFFER_TextureUnitCount;
  NVBUFFER_TextureUnitCount = 4;
  const std::string picture = (std::filesystem::path(ENGINE_TEST_FIXTURES) / "textures/tex_24.tga").string();
  Lines({"~/Vr/Server/E/Graphics/AddObject Vol MaterialServerClass;",
         "~/Vr/Server/E/Graphics/Vol/AddObject S1 MapStageServerClass;",
         "~/Vr/Server/E/Graphics/AddObject B BitmapServerClass;",
         "~/Vr/Server/E/Graphics/Vol/S1/AddObject L LinkServerClass;"});
  Eval(("SetFile[\"" + picture + "\"]").c_str(), Id("~/Vr/Client/E/Graphics/B"));
  Server("Vol/S1/L", "SetTarget[\"../../../B\"]");
  OBJSYS_ObjectRecord *light = AddLight("Lt",
                                        "SetPosition[{0.0, 0.0, -2.0}]; SetVolumeMap[{32, 8}]; "
                                        "SetVolumeCasting[True]");
  ASSERT_NE(light, nullptr);
  ASSERT_EQ(LIGHT_RenderDepthMap(light->handle), 1u);
  Lines({"~/Vr/Server/E/Graphics/Lt/AddObject L0 LinkServerClass;",
         "~/Vr/Server/E/Graphics/Lt/AddObject L1 LinkServerClass;"});
  auto draw = [&] {
    VertexRecording recording;
    Render(Target(1, 1));
    return SentVertices();
  };
  std::vector<Sent> sent = draw();
  EXPECT_EQ(FanCount(), 40);
  ASSERT_EQ(sent.size(), 8u * 33u + 32u * 9u);
  for (const Sent &s : sent) EXPECT_TRUE(s.TexCoord.empty());

  Server("Lt/L1", "SetTarget[\"../../Vol\"]");
  sent = draw();
  ASSERT_EQ(sent.size(), 8u * 33u + 32u * 9u);
  for (int fan = 0; fan < 40; fan++) {
    const Sent &origin = sent[fan < 8 ? fan * 33 : 8 * 33 + (fan - 8) * 9];
    EXPECT_EQ(origin.Fan, fan);
    EXPECT_EQ(origin.Position, (std::vector<float>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(origin.TexCoord, (std::vector<float>{0.0f, 0.0f}));
  }
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 32; x++) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      const Sent &row = sent[y * 33 + 1 + x], &column = sent[8 * 33 + x * 9 + 1 + y];
      ASSERT_EQ(row.TexCoord.size(), 2u);
      EXPECT_EQ(row.TexCoord, column.TexCoord);
      EXPECT_EQ(row.Position, column.Position);
      const float u = -1.0f + 2.0f * x / 32.0f, v = -1.0f + 2.0f * y / 8.0f;
      EXPECT_NEAR(row.TexCoord[0], std::sqrt(u * u + v * v), 1e-5f);
      EXPECT_NEAR(row.TexCoord[1], 1.0f, 1e-4f);
      EXPECT_NEAR(row.Position[2], -10.0f, 1e-3f);
    }
  }
  NVBUFFER_TextureUnitCount = units;
}

// The cube of the fixtures eight units ahead of a light that looks along -z: its depth map holds
// the cube's front face (z = -7, unprojected as gluUnProject does) in the middle and the far plane
// at the edges, and the volume's middle fan corners stop at the face; a cube outside the light's
// VisibleGroup is left out of the map. DepthOnly draws the cube without its material.
TEST_F(GlClientLight, ACubeInFrontOfTheLightShortensTheVolume) {
  const std::string cube = (std::filesystem::path(ENGINE_TEST_FIXTURES) / "mesh/cube.mrm").string();
  Client("M", "SetFile[\"" + cube + "\"]");
  Lines({"~/Vr/Server/E/Graphics/M/AddObject L LinkServerClass;"});
  Server("M", "SetPosition[{0.0, 0.0, -8.0}]");
  // At the default VolumeDetail of 0.1 the cube's eight vertices would collapse to none.
  OBJSYS_ObjectRecord *light = AddLight("Lt", "SetVolumeCasting[True]; SetVolumeDetail[1.0]");
  ASSERT_NE(light, nullptr);
  const LightGlClientClass_Record *record = Record(light);
  // The sample's window point through the map's projection and viewport, as the volume takes it.
  auto unproject = [&](int x, int y) {
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double q[3] = {};
    EXPECT_EQ(gluUnProject(x, y, record->DepthMap[y * 16 + x], identity, record->LightProjection, record->LightViewport,
                           &q[0], &q[1], &q[2]),
              GL_TRUE);
    return q[2];
  };
  // The calls of the geometry's draw in the depth render.
  auto depthRender = [&] {
    GlRecording recording;
    GLCLN_FaceCount = 0;
    EXPECT_EQ(LIGHT_RenderDepthMap(light->handle), 1u);
    return recording.Squeezed();
  };
  EXPECT_EQ(depthRender(), "-M ma md ms msh b nv*36 e");  // the mesh's own colours, lit by Lt
  EXPECT_EQ(GLCLN_FaceCount, 12u);
  EXPECT_NEAR(unproject(8, 8), -7.0, 0.02);
  EXPECT_NEAR(unproject(0, 0), -10.0, 0.02);
  EXPECT_EQ(record->DepthMap[0], 1.0f);
  EXPECT_LT(record->DepthMap[8 * 16 + 8], 1.0f);

  Server("C", "SetPosition[{3.0, 0.0, -4.0}]");  // to the side, the volume in view
  {
    VertexRecording recording;
    Fill();
    GLCLN_RenderTarget target = Target(1, 1);
    EXPECT_EQ(CAMERA_RenderScene(camera, &target), 1u);
    const std::vector<Sent> &sent = SentVertices();
    ASSERT_EQ(sent.size(), 2u * 16u * 17u);
    // Row 8's fan: its corners in the light's space.
    EXPECT_NEAR(sent[8 * 17 + 1 + 8].Position[2], -7.0f, 0.02f);
    EXPECT_NEAR(sent[8 * 17 + 1 + 0].Position[2], -10.0f, 0.02f);
  }

  Client("M", "SetVisibilityGroup[{2}]");
  Client("Lt", "SetVisibleGroup[{1}]");
  EXPECT_EQ(depthRender(), "");
  EXPECT_EQ(record->DepthMap[8 * 16 + 8], 1.0f);
  Client("Lt", "SetVisibleGroup[{1, 2}]; SetDepthOnly[True]");
  EXPECT_EQ(depthRender(), "b nv*36 e");
  EXPECT_NEAR(unproject(8, 8), -7.0, 0.02);
}

// A parametric surface is drawn into the depth map too: a 4 x 4 square eight units ahead of the
// light, one quad strip, holds the middle of the map at z = -8 and leaves its corner at the far
// plane.
TEST_F(GlClientLight, AParametricSurfaceIsDrawnIntoTheDepthMap) {
  Lines({"~/Vr/Server/E/Graphics/AddObject P ParametricServerClass;"});
  Server("P",
         "SetPosition[{0.0, 0.0, -8.0}]; SetuTile[2]; SetvTile[2]; SetxFunction[\"Function[#1 * 4.0 - 2.0]\"]; "
         "SetyFunction[\"Function[#2 * 4.0 - 2.0]\"]; SetzFunction[\"Function[0.0]\"]");
  OBJSYS_ObjectRecord *light = AddLight("Lt", "SetVolumeCasting[True]; SetVolumeDetail[1.0]");
  ASSERT_NE(light, nullptr);
  const LightGlClientClass_Record *record = Record(light);
  ASSERT_NE(record->DepthMap, nullptr) << capture.text();
  {
    GlRecording recording;
    EXPECT_EQ(LIGHT_RenderDepthMap(light->handle), 1u);
    EXPECT_EQ(recording.Squeezed(), "-M b? v*4 e");  // b?: a quad strip
  }
  const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  double q[3] = {};
  ASSERT_EQ(gluUnProject(8, 8, record->DepthMap[8 * 16 + 8], identity, record->LightProjection, record->LightViewport,
                         &q[0], &q[1], &q[2]),
            GL_TRUE);
  EXPECT_NEAR(q[2], -8.0, 0.02);
  EXPECT_EQ(record->DepthMap[0], 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Glows, drawn straight into the window over a depth buffer that the test fills.

class GlClientGlow : public GlClientLight {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlClientLight::SetUp());
    Lines({"~/Vr/Server/E/Graphics/AddObject Mat MaterialServerClass;",
           "~/Vr/Server/E/Graphics/Mat/AddObject S1 MapStageServerClass;"});
    Server("Mat/S1", "SetOperation[0]; SetDiffuse[{0.0, 0.0, 1.0, 1.0}]");
    light = AddLight("Lt", "SetGlow[True]; SetLightCasting[False]");
    ASSERT_NE(light, nullptr);
    Lines({"~/Vr/Server/E/Graphics/Lt/AddObject L0 LinkServerClass;"});
    Server("Lt/L0", "SetTarget[\"../../Mat\"]");
    glowTarget = GLCLN_RenderTarget{};
    capture.clear();
  }
  // The view of a camera at the origin looking along -z into the viewport: a perspective of 45
  // degrees (near 1, far 10), or the identity projection, in which window x is (x + 1) / 2 of the
  // viewport's width.
  GLCLN_RenderView View(bool perspective, int32_t x = 0, int32_t y = 0, int32_t width = 800, int32_t height = 600) {
    GLCLN_RenderView view{};
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(view.ViewMatrixd, identity, sizeof(identity));
    std::memcpy(view.ProjectionMatrix, identity, sizeof(identity));
    if (perspective) {
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      gluPerspective(45.0, (double)width / height, 1.0, 10.0);
      glGetDoublev(GL_PROJECTION_MATRIX, view.ProjectionMatrix);
    }
    const int32_t viewport[4] = {x, y, width, height};
    std::memcpy(view.Viewport, viewport, sizeof(viewport));
    view.VisibleGroup = 1;
    view.Target = &glowTarget;
    return view;
  }
  // Black colour and the depth over the window, then the glow in the glow layer of the view's
  // viewport, as the render pass sets it up.
  void DrawGlow(GLCLN_RenderView view, double depth) {
    glViewport(0, 0, mode.width, mode.height);
    glDepthMask(GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(depth);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    glViewport(view.Viewport[0], view.Viewport[1], view.Viewport[2], view.Viewport[3]);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-0.5, 0.5, -0.5, 0.5, 0.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    EXPECT_EQ(LIGHT_DrawGlow(light, &view), 1u);
  }
  static std::string Place(double x, double y, double z) {
    return "SetPosition[{" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + "}]";
  }

  OBJSYS_ObjectRecord *light = nullptr;
  GLCLN_RenderTarget glowTarget{};
};

// Whether the glow shows at its pixel, by the light's place, its occlusion setting and the depth
// that the scene left there: a light behind nearer depth is hidden only with GlowOcclusion; one
// behind the viewer never shows; one exactly on the right edge (window x = 800) shows nothing,
// one on the last pixel does; a viewport that starts at x = 200 puts the glow on the light's pixel.
TEST_F(GlClientGlow, TheGlowShowsWhereTheLightIsSeen) {
  const uint32_t blue = 0x0000FF;
  const struct {
    const char *what;
    bool perspective;
    double x, y, z;
    const char *occlusion;
    double depth;
    int pixelX, pixelY;
    bool shown;
  } cases[] = {
      {"behind a nearer surface", true, 0.0, 0.0, -5.0, "True", 0.5, 400, 300, false},
      {"behind a nearer surface, no occlusion", true, 0.0, 0.0, -5.0, "False", 0.5, 400, 300, true},
      {"before the surface", true, 0.0, 0.0, -1.5, "True", 0.5, 400, 300, true},
      {"behind the viewer", true, 0.0, 0.0, 5.0, "True", 1.0, 400, 300, false},
      {"behind the viewer, no occlusion", true, 0.0, 0.0, 5.0, "False", 1.0, 400, 300, false},
      {"on the right edge", false, 1.0, 0.0, -0.5, "True", 1.0, 799, 300, false},
      {"on the last pixel", false, 0.99875, 0.0, -0.5, "True", 1.0, 799, 300, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Server("Lt", Place(c.x, c.y, c.z).c_str());
    Client("Lt", std::string("SetGlowOcclusion[") + c.occlusion + "]");
    DrawGlow(View(c.perspective), c.depth);
    EXPECT_EQ(Colour(c.pixelX, c.pixelY), c.shown ? blue : 0u) << std::hex << Colour(c.pixelX, c.pixelY);
  }
  // A screen's viewport at x = 200, 400 x 300: the glow centred on the light's pixel (400, 150),
  // its main quad 80 pixels wide.
  Server("Lt", Place(0.0, 0.0, -5.0).c_str());
  DrawGlow(View(true, 200, 0, 400, 300), 1.0);
  EXPECT_EQ(Colour(400, 150), blue);
  EXPECT_EQ(Colour(362, 150), blue);
  EXPECT_EQ(Colour(357, 150), 0u);
  EXPECT_EQ(Colour(200, 150), 0u);
  EXPECT_EQ(capture.text(), "");
}

// The default GlowSize gives the main quad a fifth of the view's width and height; a light out of
// the view's groups, a depth-only target and a light without a material show nothing, silently.
TEST_F(GlClientGlow, TheMainGlowIsAFifthOfTheView) {
  Server("Lt", Place(0.0, 0.0, -0.5).c_str());
  DrawGlow(View(false), 1.0);
  int across = 0, down = 0;
  for (int x = 0; x < 800; x++) across += Colour(x, 300) == 0x0000FFu;
  for (int y = 0; y < 600; y++) down += Colour(400, y) == 0x0000FFu;
  EXPECT_NEAR(across, 160, 1);
  EXPECT_NEAR(down, 120, 1);
  Client("Lt", "SetVisibilityGroup[{2}]");
  DrawGlow(View(false), 1.0);
  EXPECT_EQ(Colour(400, 300), 0u);
  Client("Lt", "SetVisibilityGroup[{1}]");
  glowTarget.DepthOnly = 1;
  DrawGlow(View(false), 1.0);
  EXPECT_EQ(Colour(400, 300), 0u);
  glowTarget.DepthOnly = 0;
  Server("Lt/L0", "SetTarget[\"\"]");
  DrawGlow(View(false), 1.0);
  EXPECT_EQ(Colour(400, 300), 0u);
  EXPECT_EQ(capture.text(), "");
}

// One, two and three passes of the glow's material: the main quad on the light's place (0.2,
// -0.1) in the unit square, then the four secondaries at f (cx, cy) with half sizes g (sx, sy)
// for the default Secondaries and SecondarySizes, then the quad over the whole view; each corner
// with its texture coordinate.
TEST_F(GlClientGlow, EachPassOfTheMaterialAddsItsQuads) {
  Server("Lt", Place(0.4, -0.2, -0.5).c_str());
  const float cx = 0.2f, cy = -0.1f, f[4] = {0.3f, -0.8f, -0.8f, -1.2f}, g[4] = {0.1f, 0.5f, 0.5f, 0.3f};
  struct Quad {
    float x, y, sx, sy;
  };
  std::vector<Quad> expected = {{cx, cy, 0.1f, 0.1f}};
  for (uint32_t passes = 1; passes <= 3; passes++) {
    SCOPED_TRACE(passes);
    if (passes == 2)
      for (int i = 0; i < 4; i++) expected.push_back({f[i] * cx, f[i] * cy, g[i] * 0.1f, g[i] * 0.1f});
    if (passes == 3) expected.push_back({0.0f, 0.0f, 1.0f, 1.0f});
    if (passes > 1)
      Lines({("~/Vr/Server/E/Graphics/Mat/AddObject S" + std::to_string(passes) + " MapStageServerClass;").c_str()});
    std::vector<Sent> sent;
    {
      VertexRecording recording;
      DrawGlow(View(false), 1.0);
      sent = SentVertices();
    }
    ASSERT_EQ(sent.size(), 4 * expected.size());
    for (size_t q = 0; q < expected.size(); q++) {
      const Quad &e = expected[q];
      const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (int k = 0; k < 4; k++) {
        const Sent &s = sent[4 * q + k];
        EXPECT_NEAR(s.Position[0], e.x + corners[k][0] * e.sx, 1e-5f) << q << "/" << k;
        EXPECT_NEAR(s.Position[1], e.y + corners[k][1] * e.sy, 1e-5f) << q << "/" << k;
        EXPECT_EQ(s.TexCoord, (std::vector<float>{(corners[k][0] + 1) / 2, (corners[k][1] + 1) / 2}));
      }
    }
  }
  // The third pass's layer reaches every pixel of the view.
  EXPECT_NE(Colour(2, 2), 0u);
  EXPECT_NE(Colour(797, 597), 0u);
}

}  // namespace
}  // namespace display_test
