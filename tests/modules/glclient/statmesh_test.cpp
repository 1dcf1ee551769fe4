// The GL client's static meshes and skies on SDL's offscreen driver: the draw lists of Cuttable, CutThru and Radiosity, the BSD file set by script, the radiosity records of a known triangle, the two film exposures and the colour conversion of the sky.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/memory/memory.h"
#include "modules/glclient/gl_scene_test.h"
#include "modules/glclient/levels.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/EarthSky/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/bsd.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/nvbuffer.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/radiosty.h"

namespace display_test {
namespace {

std::string Fixture(const std::string &name) { return std::string(ENGINE_TEST_FIXTURES) + "/mesh/bsd/" + name; }

uint32_t Entries(const GLCLN_ObjectList &list, uint32_t handle) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < list.Count; i++) n += list.Data[i] == handle;
  return n;
}

// The scene with a static mesh "S" (and the sky "K" where a test adds it); the static pool holds
// up to 64 vertices of heap memory, as a context with a vertex array range would give it room.
class GlClientStaticMesh : public GlClientRender {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlClientRender::SetUp());
    NVBUFFER_StaticPool.FallbackCapacity = 64;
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
}

}  // namespace
}  // namespace display_test
