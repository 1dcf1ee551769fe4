// The GL client's static meshes and skies on SDL's offscreen driver: the draw lists of Cuttable, CutThru and Radiosity, the BSD file set by script, the radiosity records of a known triangle, the two film exposures and the colour conversion of the sky.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/memory/memory.h"
#include "modules/glclient/gl_scene_test.h"
#include "modules/glclient/gl_recorder.h"
#include "modules/opengl/extensions.h"
#include "modules/glclient/levels.h"
#include "modules/vr/classes/prs/object/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/EarthSky/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/bsd.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/nvbuffer.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/draw.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/radiosty.h"

namespace display_test {
namespace {

std::string Fixture(const std::string &name) { return std::string(ENGINE_TEST_FIXTURES) + "/mesh/bsd/" + name; }

// The scene with a static mesh "S" (and the sky "K" where a test adds it); the static pool holds
// up to 256 vertices of heap memory, as a context with a vertex array range would give it room.
class GlClientStaticMesh : public GlClientRender {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlClientRender::SetUp());
    NVBUFFER_StaticPool.FallbackCapacity = 256;
    ASSERT_EQ(NVBUFFER_Init(&NVBUFFER_StaticPool, -1.0f), 1u);
    ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/AddObject S StaticMeshServerClass;"), 1u) << capture.text();
    static_mesh = Object("~/Vr/Client/E/Graphics/S");
    ASSERT_NE(static_mesh, nullptr);
    ASSERT_STREQ(static_mesh->classRecord->name, "StaticMeshGlClientClass");
    capture.clear();
  }
  void TearDown() override {
    GlClientRender::TearDown();
    NVBUFFER_Release(&NVBUFFER_StaticPool);
    NVBUFFER_StaticPool.FallbackCapacity = 0;
  }
  static StaticMeshGlClientClass_Record *Record(OBJSYS_ObjectRecord *mesh) {
    return (StaticMeshGlClientClass_Record *)mesh;
  }
  std::string Client(const char *path, const std::string &text) {
    return Eval(text.c_str(), Id((std::string("~/Vr/Client/E/Graphics/") + path).c_str()));
  }
  // The lists the mesh stands in: cuttable, non-cuttable, cut-through, radiosity.
  std::vector<uint32_t> Lists(uint32_t handle) const {
    return {Entries(STATICMESH_CuttableList, handle), Entries(STATICMESH_NonCuttableList, handle),
            Entries(STATICMESH_CutThruList, handle), Entries(STATICMESH_RadiosityList, handle)};
  }
  std::vector<uint32_t> States() const {
    const StaticMeshGlClientClass_Record *r = Record(static_mesh);
    return {r->CuttableState, r->CutThruState, r->RadiosityState};
  }

  OBJSYS_ObjectRecord *static_mesh = nullptr;
};

// Placed by its first full update, then moved by each flag: never twice in a list, CutThru off on
// a mesh that never had it leaves its state untouched, and a removed mesh stands in no list.
TEST_F(GlClientStaticMesh, EachFlagMovesTheMeshBetweenItsLists) {
  const uint32_t handle = static_mesh->handle;
  EXPECT_EQ(States(), (std::vector<uint32_t>{2, 2, 2}));
  EXPECT_EQ(Lists(handle), (std::vector<uint32_t>{0, 0, 0, 0}));
  ASSERT_EQ(Shell("~/Vr/Client/RequestUpdate;"), 1u);
  EXPECT_EQ(States(), (std::vector<uint32_t>{1, 2, 2}));
  EXPECT_EQ(Lists(handle), (std::vector<uint32_t>{1, 0, 0, 0}));
  const struct {
    const char *set;
    std::vector<uint32_t> states, lists;
  } steps[] = {
      {"SetCutThru[False]", {1, 2, 2}, {1, 0, 0, 0}},  {"SetCuttable[False]", {0, 2, 2}, {0, 1, 0, 0}},
      {"SetCuttable[False]", {0, 2, 2}, {0, 1, 0, 0}}, {"SetCuttable[True]", {1, 2, 2}, {1, 0, 0, 0}},
      {"SetCuttable[True]", {1, 2, 2}, {1, 0, 0, 0}},  {"SetCutThru[True]", {1, 1, 2}, {1, 0, 1, 0}},
      {"SetCutThru[True]", {1, 1, 2}, {1, 0, 1, 0}},   {"SetCutThru[False]", {1, 0, 2}, {1, 0, 0, 0}},
      {"SetRadiosity[False]", {1, 0, 2}, {1, 0, 0, 0}}, {"SetRadiosity[True]", {1, 0, 1}, {1, 0, 0, 1}},
      {"SetRadiosity[True]", {1, 0, 1}, {1, 0, 0, 1}}, {"SetRadiosity[False]", {1, 0, 0}, {1, 0, 0, 0}},
      {"SetCutThru[True]", {1, 1, 0}, {1, 0, 1, 0}},   {"SetRadiosity[True]", {1, 1, 1}, {1, 0, 1, 1}},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.set);
    Server("S", step.set);
    EXPECT_EQ(States(), step.states);
    EXPECT_EQ(Lists(handle), step.lists);
  }
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject S;"), 1u);
  static_mesh = nullptr;
  EXPECT_EQ(Lists(handle), (std::vector<uint32_t>{0, 0, 0, 0}));
  EXPECT_EQ(capture.text(), "");
}

// "File" loads into the static pool while Radiosity is off and "UseVertexBuffer" is set, else into
// blocks of its own; the empty name releases everything; a damaged file leaves no geometry, with
// the reader's report and the setter's. The client's own members read back their defaults.
TEST_F(GlClientStaticMesh, TheFileLoadsIntoThePoolOrOwnBlocks) {
  EXPECT_EQ(Client("S", "{GetFile[], GetUseVertexBuffer[], GetGlobalEmission[], GetGlobalEmissionColor[]}"),
            "List[\"\",True,List[0.000000,0.000000,0.000000],List[0.000000,0.000000,0.000000,1.000000]]");
  StaticMeshGlClientClass_Record *record = Record(static_mesh);
  const std::string two = Fixture("two.bsd"), bad = Fixture("bad.bsd");
  const struct {
    const char *useVertexBuffer;
    uint32_t inPool;
  } cases[] = {{"True", 1}, {"False", 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.useVertexBuffer);
    Client("S", std::string("SetUseVertexBuffer[") + c.useVertexBuffer + "]");
    EXPECT_EQ(Client("S", "SetFile[\"" + two + "\"]"), "\"" + two + "\"") << capture.text();
    ASSERT_EQ(record->Geometry.SurfaceCount, 2u);
    EXPECT_EQ(record->Geometry.Surfaces[0].InPool, c.inPool);
    EXPECT_EQ(record->Geometry.Surfaces[1].InPool, c.inPool);
    EXPECT_EQ(record->RadiosityCount, 0u);
  }
  EXPECT_EQ(capture.text(), "");
  Client("S", "SetFile[\"\"]");
  EXPECT_EQ(record->Geometry.SurfaceCount, 0u);
  EXPECT_EQ(record->Geometry.Surfaces, nullptr);
  Client("S", "SetFile[\"" + bad + "\"]");
  EXPECT_EQ(record->Geometry.SurfaceCount, 0u);
  EXPECT_TRUE(capture.contains("Invalid binary surface description file \"" + bad + "\".\n")) << capture.text();
  EXPECT_TRUE(capture.contains("Failed to load Bsd file \"" + bad + "\"\n")) << capture.text();
  EXPECT_EQ(Client("S", "GetFile[]"), "\"" + bad + "\"");
}

// Radiosity on before a file enters the radiosity list without records; the file then builds one
// record per surface in blocks of the surfaces' own. Turned on for a mesh whose surfaces went into
// the pool, the file is read again into blocks of its own first. A new file rebuilds the records;
// Radiosity off frees them and keeps the geometry.
TEST_F(GlClientStaticMesh, RadiosityRecordsBelongToOwnVertexBlocks) {
  StaticMeshGlClientClass_Record *record = Record(static_mesh);
  const std::string two = Fixture("two.bsd");
  ASSERT_EQ(Shell("~/Vr/Client/RequestUpdate;"), 1u);
  Server("S", "SetRadiosity[True]");
  EXPECT_EQ(Entries(STATICMESH_RadiosityList, static_mesh->handle), 1u);
  EXPECT_EQ(record->RadiosityCount, 0u);
  EXPECT_EQ(record->Radiosity, nullptr);
  Client("S", "SetFile[\"" + two + "\"]");
  ASSERT_EQ(record->RadiosityCount, 2u);
  ASSERT_NE(record->Radiosity, nullptr);
  for (uint32_t s = 0; s < 2; s++) {
    const BsdSurface &surface = record->Geometry.Surfaces[s];
    EXPECT_EQ(surface.InPool, 0u);
    EXPECT_EQ(record->Radiosity[s].VertexCount, surface.VertexCount);
    EXPECT_EQ(record->Radiosity[s].FaceCount, surface.IndexCount / 3);
    // The file's w of 1 + s and s / 2 become 1 and 0.
    for (uint32_t k = 0; k < surface.VertexCount; k++) {
      EXPECT_EQ(surface.OwnVertices[k].Position[3], 1.0f);
      EXPECT_EQ(surface.OwnVertices[k].Normal[3], 0.0f);
    }
  }
  Server("S", "SetRadiosity[False]");
  EXPECT_EQ(record->RadiosityCount, 0u);
  EXPECT_EQ(record->Radiosity, nullptr);
  EXPECT_EQ(record->Geometry.SurfaceCount, 2u);
  // Loaded with Radiosity off into the pool, then on: the surfaces move to their own blocks.
  Client("S", "SetFile[\"" + two + "\"]");
  ASSERT_EQ(record->Geometry.Surfaces[0].InPool, 1u);
  Server("S", "SetRadiosity[True]");
  EXPECT_EQ(record->Geometry.Surfaces[0].InPool, 0u);
  EXPECT_EQ(record->Geometry.Surfaces[1].InPool, 0u);
  EXPECT_EQ(record->RadiosityCount, 2u);
  EXPECT_EQ(capture.text(), "");
  // The records go with the mesh.
  const uint64_t before = MEM_GetCurrentBytes();
  Client("S", "SetFile[\"\"]");
  EXPECT_EQ(record->RadiosityCount, 0u);
  EXPECT_LT(MEM_GetCurrentBytes(), before);
}

// A sky is a static mesh of the sky list: in it from its start-up to its removal, placed in the
// static mesh lists by its flags like any other; Radiosity off leaves it without records.
TEST_F(GlClientStaticMesh, ASkyStandsInTheSkyListAndTheStaticMeshLists) {
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/AddObject K EarthSkyServerClass;"), 1u) << capture.text();
  OBJSYS_ObjectRecord *sky = Object("~/Vr/Client/E/Graphics/K");
  ASSERT_NE(sky, nullptr);
  ASSERT_STREQ(sky->classRecord->name, "EarthSkyGlClientClass");
  const uint32_t handle = sky->handle;
  EXPECT_EQ(Entries(EARTHSKY_List, handle), 1u);
  ASSERT_EQ(Shell("~/Vr/Client/RequestUpdate;"), 1u);
  EXPECT_EQ(Entries(STATICMESH_CuttableList, handle), 1u);
  Client("K", "SetFile[\"" + Fixture("two.bsd") + "\"]");
  EXPECT_EQ(Record(sky)->Geometry.SurfaceCount, 2u);
  EXPECT_EQ(Record(sky)->RadiosityCount, 0u);
  const EarthSkyInterfaceData *data = GLCLN_Block<EarthSkyInterfaceData>(sky, EarthSkyGlLevel);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->Turbidity, 3.0f);
  EXPECT_FLOAT_EQ(data->SolarPosition[1], 3.14159265f);
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject K;"), 1u);
  EXPECT_EQ(Entries(EARTHSKY_List, handle), 0u);
  EXPECT_EQ(Entries(STATICMESH_CuttableList, handle), 0u);
  EXPECT_EQ(capture.text(), "");
}

// The static mesh drawn by the scene render pass with the GL table recorded, two links of
// unresolved targets giving it two material entries: each case's calls and faces.
class GlClientStaticMeshDraw : public GlClientStaticMesh {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlClientStaticMesh::SetUp());
    GFX_LoadExtensions();
    GLCLN_DrawRangeAvailable = (uint8_t)GLCLN_DrawRangeSupported();
    ASSERT_EQ(GLCLN_DrawRangeAvailable, 1u);
    units = NVBUFFER_TextureUnitCount;
    NVBUFFER_TextureUnitCount = 4;
    GLCLN_FilmExposure = FILM_LinearExposure;
    Server("S", "SetPosition[{0.0, 0.0, -6.0}]");
    ASSERT_EQ(Shell("~/Vr/Client/RequestUpdate;"), 1u);
    Client("S", "SetFogging[False]");
    for (const char *link : {"L0", "L1"})
      ASSERT_EQ(Shell(("~/Vr/Server/E/Graphics/S/AddObject " + std::string(link) + " LinkServerClass;").c_str()), 1u);
    ASSERT_EQ(OBJECT_MaterialCount(static_mesh), 2u);
  }
  void TearDown() override {
    NVBUFFER_TextureUnitCount = units;
    GLCLN_DrawRangeAvailable = 0;
    GLCLN_FilmExposure = nullptr;
    NVBUFFER_CurrentBuffer = nullptr;
    GlClientStaticMesh::TearDown();
  }
  void Load(const std::string &file, bool pool) {
    Client("S", std::string("SetUseVertexBuffer[") + (pool ? "True" : "False") + "]");
    Client("S", "SetFile[\"" + Fixture(file) + "\"]");
    ASSERT_GT(Record(static_mesh)->Geometry.SurfaceCount, 0u) << capture.text();
    NVBUFFER_Upload(&NVBUFFER_StaticPool);
  }
  // The recorded calls of one render, squeezed, and the faces it counted. A surface of a null
  // material entry takes the state that the draws before it left: the text pass of the frame
  // before leaves texturing on for unit 0, which is switched off here.
  std::string Render(uint8_t depthOnly = 0) {
    glDisable(GL_TEXTURE_2D);
    GLCLN_RenderTarget target = Target(1, 1);
    target.DepthOnly = depthOnly;
    GLCLN_FaceCount = 0;
    GlRecording recording;
    Fill();
    EXPECT_EQ(CAMERA_RenderScene(camera, &target), 1u);
    return recording.Squeezed();
  }
  uint32_t units = 0;
};

// Three surfaces and two material entries draw two: from the pool one ranged draw each (indices
// counted from the pool's start), or corner by corner from the pool's copy where the context has
// no glDrawRangeElements; else corner by corner lit; in radiosity colours with lighting off and no
// faces counted; on a depth-only target without the colour-material switch.
TEST_F(GlClientStaticMeshDraw, TheSurfacesTakeThePathOfTheirVertices) {
  const struct {
    const char *name;
    bool pool, ranged, radiosity;
    uint8_t depthOnly;
    std::string calls;
    uint32_t faces;
  } cases[] = {
      {"pooled", true, true, false, 0, "-M r0-2/3 -M r3-6/6", 3},
      {"pooled without the ranged draw", true, false, false, 0, "-M b nv*3 e -M b nv*6 e", 3},
      {"own", false, true, false, 0, "-M b nv*3 e -M b nv*6 e", 3},
      {"radiosity", false, true, true, 0, "-M -L b cv*3 e -M -L b cv*6 e", 0},
      {"depth only", false, true, false, 1, "b nv*3 e b nv*6 e", 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Server("S", c.radiosity ? "SetRadiosity[True]" : "SetRadiosity[False]");
    Load("three.bsd", c.pool);
    ASSERT_EQ(Record(static_mesh)->Geometry.SurfaceCount, 3u);
    EXPECT_EQ(Record(static_mesh)->Geometry.Surfaces[0].InPool, c.pool ? 1u : 0u);
    GLCLN_DrawRangeAvailable = c.ranged;
    EXPECT_EQ(Render(c.depthOnly), c.calls);
    GLCLN_DrawRangeAvailable = 1;
    EXPECT_EQ(GLCLN_FaceCount, c.faces);
  }
  EXPECT_EQ(capture.text(), "");
}

// A pass whose stage binds one, two or three bitmaps sends the vertex's one texture coordinate to
// each bound unit, corner by corner (glTexCoord2fv for a single unit); from the pool the ranged
// draw alone. The surface of the null entry after it binds nothing of its own.
TEST_F(GlClientStaticMeshDraw, EachBoundUnitReceivesTheTextureCoordinate) {
  const std::string picture = std::string(ENGINE_TEST_FIXTURES) + "/textures/tex_24.tga";
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/AddObject Mat MaterialServerClass;"), 1u);
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/Mat/AddObject S1 MapStageServerClass;"), 1u);
  Server("S/L0", "SetTarget[\"../../Mat\"]");
  const struct {
    bool pool;
    std::string calls;
  } cases[] = {
      {false, "-M b t nv t nv t nv e -M b nv*6 e"},
      {false, "-M b u0 u1 nv u0 u1 nv u0 u1 nv e -M b nv*6 e"},
      {false, "-M b u0 u1 u2 nv u0 u1 u2 nv u0 u1 u2 nv e -M b nv*6 e"},
      {true, "-M r0-2/3 -M r3-6/6"},
  };
  uint32_t bitmaps = 0;
  for (const auto &c : cases) {
    if (bitmaps < 3) {
      const std::string b = "B" + std::to_string(++bitmaps);
      ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/AddObject " + b + " BitmapServerClass;"), 1u);
      Client(b.c_str(), "SetFile[\"" + picture + "\"]");
      ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/Mat/S1/AddObject L" + b + " LinkServerClass;"), 1u);
      Server(("Mat/S1/L" + b).c_str(), ("SetTarget[\"../../../" + b + "\"]").c_str());
    }
    SCOPED_TRACE(c.calls);
    Load("three.bsd", c.pool);
    EXPECT_EQ(Render(), c.calls);
    EXPECT_EQ(GLCLN_FaceCount, 3u);
  }
  EXPECT_FALSE(capture.contains("Error")) << capture.text();
}

// Two static meshes of the pool in one frame: the first binds the pool, which is not the current
// buffer, the second draws from that binding (the arrays that the test switches off after each
// draw stay off); in the next frame the pool is still current and neither binds.
TEST_F(GlClientStaticMeshDraw, ConsecutiveMeshesOfThePoolBindItOnce) {
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/AddObject T StaticMeshServerClass;"), 1u);
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/T/AddObject L0 LinkServerClass;"), 1u);
  Server("T", "SetPosition[{0.0, 0.0, -8.0}]");
  ASSERT_EQ(Shell("~/Vr/Client/RequestUpdate;"), 1u);
  Load("fan100.bsd", true);
  Client("T", "SetFile[\"" + Fixture("fan100.bsd") + "\"]");
  NVBUFFER_Upload(&NVBUFFER_StaticPool);
  static std::string seen;
  seen.clear();
  GLCLN_Gl.DrawRangeElements = [](uint32_t mode, uint32_t start, uint32_t end, int32_t count, uint32_t type,
                                  const void *indices) {
    seen += glIsEnabled(GL_VERTEX_ARRAY) ? "bound " : "as left ";
    GLCLN_DefaultGlCalls().DrawRangeElements(mode, start, end, count, type, indices);
    glDisableClientState(GL_VERTEX_ARRAY);
  };
  NVBUFFER_CurrentBuffer = nullptr;
  GLCLN_RenderTarget target = Target(1, 1);
  for (int frame = 0; frame < 2; frame++) {
    GLCLN_FaceCount = 0;
    EXPECT_EQ(CAMERA_RenderScene(camera, &target), 1u);
    EXPECT_EQ(GLCLN_FaceCount, 200u);
  }
  GLCLN_Gl = GLCLN_DefaultGlCalls();
  EXPECT_EQ(seen, "bound as left as left as left ");
  EXPECT_EQ(NVBUFFER_CurrentBuffer, &NVBUFFER_StaticPool);
}

// UseColor makes Color the emission of each pass; a culled mesh makes no call; a material of three
// stages draws each surface three times, its faces counted per pass (a fan of 300 indices: 300).
TEST_F(GlClientStaticMeshDraw, ColourCullingAndPasses) {
  Load("fan100.bsd", true);
  Server("S", "SetUseColor[True]");
  EXPECT_EQ(Render(), "+M cm col r0-101/300");
  EXPECT_EQ(GLCLN_FaceCount, 100u);
  Server("S", "SetUseColor[False]");
  Server("S", "SetCulling[True]");
  EXPECT_EQ(Render(), "");
  EXPECT_EQ(GLCLN_FaceCount, 0u);
  Server("S", "SetCulling[False]");
  for (const char *line : {"~/Vr/Server/E/Graphics/AddObject Mat MaterialServerClass;",
                           "~/Vr/Server/E/Graphics/Mat/AddObject S1 MapStageServerClass;",
                           "~/Vr/Server/E/Graphics/Mat/AddObject S2 MapStageServerClass;",
                           "~/Vr/Server/E/Graphics/Mat/AddObject S3 MapStageServerClass;"})
    ASSERT_EQ(Shell(line), 1u) << line;
  Server("S/L0", "SetTarget[\"../../Mat\"]");
  ASSERT_NE(OBJECT_GetMaterial(static_mesh, 0, "MaterialGlClientClass"), nullptr);
  EXPECT_EQ(Render(), "-M r0-101/300 -M r0-101/300 -M r0-101/300");
  EXPECT_EQ(GLCLN_FaceCount, 300u);
}

// The cube six units ahead, turned so that three sides face the camera, its colour the emission:
// drawn from the pool and drawn corner by corner it covers the same pixels in the same colours.
TEST_F(GlClientStaticMeshDraw, TheCubeLooksTheSameFromThePoolAndCornerByCorner) {
  Server("S", "SetRotation[{0.8, {0.6, 0.8, 0.0}}]");
  Server("S", "SetColor[{1.0, 0.5, 0.0, 1.0}]; SetUseColor[True]");
  std::vector<uint32_t> images[2];
  for (bool pool : {true, false}) {
    Load("cube.bsd", pool);
    ASSERT_EQ(Record(static_mesh)->Geometry.Surfaces[0].InPool, pool ? 1u : 0u);
    Render();
    EXPECT_EQ(GLCLN_FaceCount, 12u);
    std::vector<uint32_t> &image = images[pool ? 0 : 1];
    for (int y = 0; y < 600; y += 8)
      for (int x = 0; x < 800; x += 8) image.push_back(Colour(x, y));
  }
  EXPECT_TRUE(images[0] == images[1]);
  EXPECT_EQ(Colour(400, 300), 0xFF8000u);
  EXPECT_EQ(Colour(10, 10), 0u);
  // Every eighth pixel of the window: the cube covers some of them, not all.
  uint32_t covered = 0;
  for (uint32_t colour : images[0]) covered += colour == 0xFF8000u;
  EXPECT_GT(covered, 500u);
  EXPECT_LT(covered, 7500u / 2);
}

// One surface of a triangle and a fourth index: one face, its area vector half the cross product
// of its edges, its centroid the mean of its corners; radiosity, energy and colours zero.
TEST(RadiosityRecords, AKnownTriangleGivesItsAreaAndCentroid) {
  BsdGeometry geometry{1, (BsdSurface *)MEM_GetAlignedMem(sizeof(BsdSurface), 16)};
  ASSERT_NE(geometry.Surfaces, nullptr);
  BsdSurface &surface = geometry.Surfaces[0];
  surface = BsdSurface{0, 0, 4, (uint32_t *)MEM_GetAlignedMem(16, 4), 3,
                       (NVBufferVertex *)MEM_GetAlignedMem(3 * sizeof(NVBufferVertex), 32)};
  const float corners[3][3] = {{1, 1, 0}, {3, 1, 0}, {1, 4, 0}};
  for (uint32_t k = 0; k < 3; k++)
    surface.OwnVertices[k] = {{corners[k][0], corners[k][1], corners[k][2], 7}, {0, 0, 1, 7}, {0, 0}, {0, 0}};
  const uint32_t indices[4] = {0, 1, 2, 0};
  std::memcpy(surface.Indices, indices, sizeof indices);

  uint32_t count = 0;
  RDSTATIC_SurfaceInfo *records = nullptr;
  ASSERT_EQ(RDSTATIC_BuildRecords(&geometry, &count, &records), 1u);
  ASSERT_EQ(count, 1u);
  const RDSTATIC_SurfaceInfo &info = records[0];
  EXPECT_EQ(info.VertexCount, 3u);
  EXPECT_EQ(info.FaceCount, 1u);
  EXPECT_EQ((uintptr_t)info.WorldPositions % 16, 0u);
  EXPECT_EQ((uintptr_t)info.Colors % 16, 0u);
  EXPECT_EQ((uintptr_t)info.WorldAreas % 16, 0u);
  // The four per-vertex and per-face arrays are the quarters of one block each.
  EXPECT_EQ(info.Energy - info.WorldPositions, 3 * 3 * 4);
  EXPECT_EQ(info.Centroids - info.WorldAreas, 3 * 1 * 4);
  EXPECT_EQ(std::vector<float>(info.Areas, info.Areas + 4), (std::vector<float>{0, 0, 3, 0}));
  EXPECT_FLOAT_EQ(info.Centroids[0], 5.0f / 3.0f);
  EXPECT_FLOAT_EQ(info.Centroids[1], 2.0f);
  EXPECT_EQ(info.Centroids[2], 0.0f);
  EXPECT_EQ(info.Centroids[3], 1.0f);
  for (uint32_t k = 0; k < 3; k++) {
    EXPECT_EQ(surface.OwnVertices[k].Position[3], 1.0f);
    EXPECT_EQ(surface.OwnVertices[k].Normal[3], 0.0f);
    for (uint32_t c = 0; c < 4; c++) {
      EXPECT_EQ(info.Radiosity[4 * k + c], 0.0f);
      EXPECT_EQ(info.Energy[4 * k + c], 0.0f);
      EXPECT_EQ(info.Colors[4 * k + c], 0u);
    }
  }
  // A pooled surface has no block of its own to write into: refused, nothing built.
  RDSTATIC_FreeObject(&count, &records);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(records, nullptr);
  surface.InPool = 1;
  EXPECT_EQ(RDSTATIC_BuildRecords(&geometry, &count, &records), 0u);
  EXPECT_EQ(records, nullptr);
  surface.InPool = 0;
  BSD_FreeGeometry(&geometry);
}

// The exposures of one channel (red) against a reference level of 2.
class FilmExposure : public ::testing::Test {
 protected:
  void TearDown() override { FILM_DynamicRange = 1000.0; }
  static std::vector<uint32_t> Expose(GLCLN_ExposureFunction exposure, const std::vector<float> &values,
                                      float level = 2.0f) {
    std::vector<float> radiosity(4 * values.size(), 0.0f);
    std::vector<uint8_t> colours(4 * values.size(), 0x55);
    for (size_t i = 0; i < values.size(); i++) radiosity[4 * i] = values[i];
    RDSTATIC_SurfaceInfo info{};
    info.VertexCount = (uint32_t)values.size();
    info.Radiosity = radiosity.data();
    info.Colors = colours.data();
    const float levels[3] = {level, level, level};
    EXPECT_EQ(exposure(&info, levels), 1u);
    std::vector<uint32_t> red;
    for (size_t i = 0; i < values.size(); i++) {
      red.push_back(colours[4 * i]);
      EXPECT_EQ(colours[4 * i + 1], 0u);  // green and blue of 0 radiosity
      EXPECT_EQ(colours[4 * i + 3], 255u);
    }
    return red;
  }
};

TEST_F(FilmExposure, LinearSaturatesAtTheReferenceLevel) {
  EXPECT_EQ(Expose(FILM_LinearExposure, {4.0f, 2.0f, 1.0f, 0.0f, -1.0f, NAN, INFINITY}),
            (std::vector<uint32_t>{255, 255, 127, 0, 0, 0, 255}));
  // Over a level of 0 a positive value saturates, 0 and a value that is not a number give 0.
  EXPECT_EQ(Expose(FILM_LinearExposure, {1.0f, 0.0f, NAN}, 0.0f), (std::vector<uint32_t>{255, 0, 0}));
}

TEST_F(FilmExposure, LogarithmicSpreadsTheDynamicRangeOverTheBytes) {
  FILM_DynamicRange = 1000.0;
  EXPECT_EQ(Expose(FILM_LogarithmicExposure, {2.0f, 2000.0f, 1e6f, 1.999f, 0.0f, -1.0f, NAN}),
            (std::vector<uint32_t>{1, 255, 255, 0, 0, 0, 0}));
  EXPECT_EQ(Expose(FILM_LogarithmicExposure, {1.0f, 0.0f}, 0.0f), (std::vector<uint32_t>{255, 0}));
  // level x D^((n - 1) / 254) is the lowest value of byte n: a millionth above it gives n, a
  // millionth below it n - 1.
  for (uint32_t n : {2u, 3u, 100u, 128u, 254u}) {
    const double step = 2.0 * std::pow(1000.0, (n - 1) / 254.0);
    EXPECT_EQ(Expose(FILM_LogarithmicExposure, {(float)(step * (1 + 1e-6)), (float)(step * (1 - 1e-6))}),
              (std::vector<uint32_t>{n, n - 1}))
        << n;
  }
}

TEST(EarthSkyColour, TheWhitePointIsWhiteAndNoComponentIsNegative) {
  float rgb[3] = {-1, -1, -1};
  const float white[3] = {1.0f, 0.3127f, 0.3290f};
  ASSERT_EQ(EARTHSKY_XyYToRGB(white, rgb), 1u);
  for (float c : rgb) EXPECT_NEAR(c, 1.0f, 0.01f);
  // A saturated green beyond the primaries: red and blue would be negative.
  const float green[3] = {1.0f, 0.1f, 0.8f};
  EARTHSKY_XyYToRGB(green, rgb);
  EXPECT_EQ(rgb[0], 0.0f);
  EXPECT_GT(rgb[1], 1.0f);  // no upper limit
  EXPECT_EQ(rgb[2], 0.0f);
  // A chromaticity y of 0 or less, or not a number, is black.
  for (float y : {0.0f, -0.1f, NAN}) {
    const float in[3] = {1.0f, 0.3f, y};
    EARTHSKY_XyYToRGB(in, rgb);
    EXPECT_EQ(std::vector<float>(rgb, rgb + 3), (std::vector<float>{0, 0, 0})) << y;
  }
  // A luminance that is infinite, or so large that a component leaves the float range, is black too.
  const float beyond[][3] = {{INFINITY, 0.3f, 0.3f}, {INFINITY, 0.0f, 0.3f}, {3e38f, 0.3f, 0.01f}};
  for (const float *in : beyond) {
    rgb[0] = rgb[1] = rgb[2] = -1.0f;
    EARTHSKY_XyYToRGB(in, rgb);
    EXPECT_EQ(std::vector<float>(rgb, rgb + 3), (std::vector<float>{0, 0, 0})) << in[0] << " " << in[2];
  }
}

}  // namespace
}  // namespace display_test
