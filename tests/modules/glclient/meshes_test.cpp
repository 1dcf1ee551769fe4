// The GL client's mesh resources, instances, Boolean instances and modifiers on SDL's offscreen driver: what a Resource
// path may name, the instance lists, the resource's file, and the modifier's copy and per-frame positions, with own
// blocks and with the pools.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "modules/glclient/gl_recorder.h"
#include "modules/glclient/gl_scene_test.h"
#include "modules/glclient/levels.h"
#include "modules/opengl/extensions.h"
#include "modules/objsys/update/update.h"
#include "modules/vr/classes/prs/object/Meshes/Instance/gl/gl.h"
#include "modules/vr/classes/prs/object/Meshes/Modifier/gl/gl.h"
#include "modules/vr/classes/prs/object/Meshes/Resource/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/bsd.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/nvbuffer.h"

namespace display_test {
namespace {

std::string Fixture(const char *name) { return std::string(ENGINE_TEST_FIXTURES) + "/mesh/bsd/" + name; }

// The scene of the fixture with a mesh resource R and the objects the test adds beside it, each
// mirrored by its GL client.
class GlClientMeshes : public GlClientRender {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlClientRender::SetUp());
    ASSERT_NO_FATAL_FAILURE(Add("R", "MeshResourceServerClass"));
  }
  void TearDown() override {
    Shell("~/Vr/Client/DelChildren;");
    Shell("~/Vr/Server/DelChildren;");
    for (NVBuffer *pool : {&NVBUFFER_StaticPool, &NVBUFFER_DynamicPool}) {
      NVBUFFER_Release(pool);
      pool->FallbackCapacity = 0;
    }
    GlClientRender::TearDown();
  }
  void Add(const char *name, const char *serverClass) {
    ASSERT_EQ(Shell(std::string("~/Vr/Server/E/Graphics/AddObject ") + name + " " + serverClass + ";"), 1u)
        << capture.text();
    ASSERT_NE(Object(name), nullptr) << name << capture.text();
  }
  static OBJSYS_ObjectRecord *Object(const char *name) {
    return GlClientRender::Object((std::string("~/Vr/Client/E/Graphics/") + name).c_str());
  }
  static std::string Client(const char *name, const std::string &text) {
    return Eval(text.c_str(), Id((std::string("~/Vr/Client/E/Graphics/") + name).c_str()));
  }
  static std::string SetResource(const char *name, const char *path) {
    return Server(name, (std::string("SetResource[\"") + path + "\"]").c_str());
  }
  // The object system's update of each frame, then the frame's upload of the modifiers' pool.
  static uint32_t Frames(uint32_t count) {
    uint32_t ok = 1;
    for (uint32_t i = 0; i < count; i++) ok &= OBJSYS_UpdateBase() & NVBUFFER_Refresh();
    return ok;
  }
  // Both pools with a capacity of 64 vertices on the heap, as without the vertex array range.
  static void Pools() {
    for (NVBuffer *pool : {&NVBUFFER_StaticPool, &NVBUFFER_DynamicPool}) {
      pool->FallbackCapacity = 64;
      ASSERT_EQ(NVBUFFER_Init(pool, -1.0f), 1u);
    }
  }
  static MeshResourceGlClientClass_Record *Resource(const char *name) {
    return (MeshResourceGlClientClass_Record *)Object(name);
  }
  static MeshInstanceGlClientClass_Record *Instance(const char *name) {
    return (MeshInstanceGlClientClass_Record *)Object(name);
  }
  static MeshModifierGlClientClass_Record *Modifier(const char *name) {
    return (MeshModifierGlClientClass_Record *)Object(name);
  }
  // Every vertex of every surface as drawn: a pooled one from its pool's draw memory.
  static std::vector<NVBufferVertex> Drawn(const BsdGeometry &geometry, const NVBuffer *pool) {
    std::vector<NVBufferVertex> vertices;
    for (uint32_t s = 0; s < geometry.SurfaceCount; s++) {
      const BsdSurface &surface = geometry.Surfaces[s];
      const NVBufferVertex *from =
          surface.InPool ? (const NVBufferVertex *)pool->DrawMemory + surface.FirstVertex : surface.OwnVertices;
      vertices.insert(vertices.end(), from, from + surface.VertexCount);
    }
    return vertices;
  }
  static std::vector<NVBufferVertex> Drawn(const char *name) {
    const MeshModifierGlClientClass_Record *modifier = Modifier(name);
    return Drawn(modifier->Geometry, modifier->VertexBuffer);
  }
  // The resource's vertices with the shift added to each coordinate in double precision, as the
  // functions compute it.
  static std::vector<NVBufferVertex> Shifted(const char *resource, double dx, double dy, double dz) {
    MESHRESOURCE_Source source{};
    EXPECT_EQ(MESHRESOURCE_Find(Object(resource)->handle, &source), 1u);
    std::vector<NVBufferVertex> vertices;
    for (uint32_t s = 0; s < source.Geometry->SurfaceCount; s++) {
      const NVBufferVertex *from = MESHRESOURCE_InputVertices(source, s);
      vertices.insert(vertices.end(), from, from + source.Geometry->Surfaces[s].VertexCount);
    }
    for (NVBufferVertex &v : vertices) {
      v.Position[0] = (float)(v.Position[0] + dx);
      v.Position[1] = (float)(v.Position[1] + dy);
      v.Position[2] = (float)(v.Position[2] + dz);
    }
    return vertices;
  }
  static bool Same(const std::vector<NVBufferVertex> &a, const std::vector<NVBufferVertex> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(NVBufferVertex)) == 0;
  }
  static std::vector<uint32_t> Indices(const BsdGeometry &geometry, uint32_t s) {
    const BsdSurface &surface = geometry.Surfaces[s];
    std::vector<uint32_t> indices;
    for (uint32_t j = 0; j < surface.IndexCount; j++) indices.push_back(surface.Indices[j] - surface.FirstVertex);
    return indices;
  }
  void LoadResource(const char *file) {
    Client("R", std::string("SetFile[\"") + Fixture(file) + "\"]");
    ASSERT_NE(Resource("R")->Geometry.SurfaceCount, 0u) << capture.text();
  }
};

const std::string Missing(const char *path) { return std::string("Failed to find mesh resource ") + path + ".\n"; }

// A Resource path names a resource or a modifier; anything else is refused with the warning and
// leaves no resource, and the empty path clears it quietly. The reference follows the object's
// handle: a removed resource leaves its instances with none.
TEST_F(GlClientMeshes, AnInstanceNamesAResourceOrAModifierAndNothingElse) {
  for (const auto &object : {std::pair{"I1", "MeshInstanceServerClass"},
                             {"I2", "MeshInstanceServerClass"},
                             {"Mo", "MeshModifierServerClass"}})
    ASSERT_NO_FATAL_FAILURE(Add(object.first, object.second));
  ASSERT_NO_FATAL_FAILURE(LoadResource("two.bsd"));
  const struct {
    const char *path;
    const char *names;  // the object found, or null
    bool warned;
  } cases[] = {
      {"../R", "R", false}, {"../Nowhere", nullptr, true}, {"../C", nullptr, true}, {"../M", nullptr, true},
      {".", nullptr, true}, {"../Mo", "Mo", false},        {"", nullptr, false},    {"/", nullptr, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    capture.clear();
    SetResource("I1", "../R");
    SetResource("I1", c.path);
    EXPECT_EQ(Instance("I1")->Resource, c.names ? Object(c.names)->handle : 0u);
    EXPECT_EQ(capture.contains(Missing(c.path)), c.warned) << capture.text();
    EXPECT_EQ((uint32_t)countOf(capture.text(), "Failed to find mesh resource"), c.warned ? 1u : 0u);
  }
  // Two instances of one resource read one geometry.
  SetResource("I1", "../R");
  SetResource("I2", "../R");
  MESHRESOURCE_Source one{}, two{};
  ASSERT_EQ(MESHINSTANCE_Resource(Object("I1"), &one), 1u);
  ASSERT_EQ(MESHINSTANCE_Resource(Object("I2"), &two), 1u);
  EXPECT_EQ(one.Geometry, &Resource("R")->Geometry);
  EXPECT_EQ(two.Geometry, one.Geometry);
  EXPECT_EQ(one.Buffer, &NVBUFFER_StaticPool);
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject R;"), 1u);
  EXPECT_EQ(MESHINSTANCE_Resource(Object("I1"), &one), 0u);
  EXPECT_EQ(MESHINSTANCE_Resource(Object("I2"), &two), 0u);
}

// Plain instances enter the lists of their flags at the first full update and follow every change
// at most once; a Boolean instance stands in its own list alone whatever its flags; removed, none
// of them stands anywhere.
TEST_F(GlClientMeshes, InstancesStandInTheListsOfTheirFlags) {
  ASSERT_NO_FATAL_FAILURE(Add("I", "MeshInstanceServerClass"));
  ASSERT_NO_FATAL_FAILURE(Add("B", "BooleanInstanceServerClass"));
  const uint32_t plain = Object("I")->handle, boolean = Object("B")->handle;
  SetResource("I", "../R");
  EXPECT_EQ(Instance("I")->CuttableState, (uint16_t)MESHINSTANCE_NotPlaced);
  EXPECT_EQ(Entries(MESHINSTANCE_CuttableList, plain) + Entries(MESHINSTANCE_NonCuttableList, plain), 0u);
  ASSERT_EQ(Shell("~/Vr/Client/RequestUpdate;"), 1u);
  EXPECT_EQ(Instance("I")->Resource, Object("R")->handle);
  EXPECT_EQ(Entries(MESHINSTANCE_CuttableList, plain), 1u);
  EXPECT_EQ(Entries(MESHINSTANCE_CutThruList, plain), 0u);
  const struct {
    const char *set;
    uint32_t cuttable, nonCuttable, cutThru;
  } steps[] = {{"SetCuttable[True]", 1, 0, 0}, {"SetCuttable[False]", 0, 1, 0}, {"SetCuttable[False]", 0, 1, 0},
               {"SetCutThru[True]", 0, 1, 1},  {"SetCutThru[True]", 0, 1, 1},   {"SetCuttable[True]", 1, 0, 1},
               {"SetCutThru[False]", 1, 0, 0}, {"SetCutThru[False]", 1, 0, 0},  {"SetCutThru[True]", 1, 0, 1}};
  for (const auto &step : steps) {
    SCOPED_TRACE(step.set);
    Server("I", step.set);
    Server("B", step.set);
    EXPECT_EQ(Entries(MESHINSTANCE_CuttableList, plain), step.cuttable);
    EXPECT_EQ(Entries(MESHINSTANCE_NonCuttableList, plain), step.nonCuttable);
    EXPECT_EQ(Entries(MESHINSTANCE_CutThruList, plain), step.cutThru);
    for (const GLCLN_ObjectList *list :
         {&MESHINSTANCE_CuttableList, &MESHINSTANCE_NonCuttableList, &MESHINSTANCE_CutThruList})
      EXPECT_EQ(Entries(*list, boolean), 0u);
    EXPECT_EQ(Entries(BOOLEANINSTANCE_List, boolean), 1u);
  }
  ASSERT_EQ(Shell("~/Vr/Client/RequestUpdate;"), 1u);
  EXPECT_EQ(Entries(MESHINSTANCE_CuttableList, plain) + Entries(MESHINSTANCE_CutThruList, plain), 2u);
  // A Boolean instance names its resource as an instance does.
  SetResource("B", "../R");
  EXPECT_EQ(Instance("B")->Resource, Object("R")->handle);
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject I;"), 1u);
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject B;"), 1u);
  for (const GLCLN_ObjectList *list :
       {&MESHINSTANCE_CuttableList, &MESHINSTANCE_NonCuttableList, &MESHINSTANCE_CutThruList, &BOOLEANINSTANCE_List})
    EXPECT_EQ(Entries(*list, plain) + Entries(*list, boolean), 0u);
}

// "File" loads into the static pool while UseVertexBuffer is set and into own blocks otherwise;
// the empty name frees the geometry and a file that cannot be loaded leaves none, with the
// reader's report and the setter's. Every one counts as a load.
TEST_F(GlClientMeshes, AResourceLoadsItsFileAndCountsItsLoads) {
  Pools();
  EXPECT_EQ(Client("R", "{GetFile[], GetUseVertexBuffer[]}"), "List[\"\",True]");
  MeshResourceGlClientClass_Record *resource = Resource("R");
  const uint32_t loads = resource->Loads;
  ASSERT_NO_FATAL_FAILURE(LoadResource("two.bsd"));
  EXPECT_EQ(resource->Geometry.SurfaceCount, 2u);
  EXPECT_EQ(resource->Geometry.Surfaces[0].InPool, 1u);
  EXPECT_EQ(resource->VertexBuffer, &NVBUFFER_StaticPool);
  Client("R", "SetUseVertexBuffer[False]");
  ASSERT_NO_FATAL_FAILURE(LoadResource("two.bsd"));
  EXPECT_EQ(resource->Geometry.Surfaces[1].InPool, 0u);
  EXPECT_EQ(resource->Loads, loads + 2);
  Client("R", "SetFile[\"\"]");
  EXPECT_EQ(resource->Geometry.SurfaceCount, 0u);
  capture.clear();
  Client("R", "SetFile[\"nowhere.bsd\"]");
  EXPECT_TRUE(capture.contains("Failed to open \"nowhere.bsd\".\n")) << capture.text();
  EXPECT_TRUE(capture.contains("Failed to load Bsd file \"nowhere.bsd\"\n")) << capture.text();
  EXPECT_EQ(resource->Geometry.Surfaces, nullptr);
  EXPECT_EQ(Client("R", "GetFile[]"), "\"nowhere.bsd\"");
  EXPECT_EQ(resource->Loads, loads + 4);
}

// A modifier of the resource R, with its copy made at the first full update, in own blocks or in
// the pools (the table of each test runs both).
// An instance draws the surfaces of its resource with its own material entries, one ranged draw
// each from the pool or corner by corner from the resource's own blocks; a resource removed, or a
// path that names none, leaves it drawing nothing. Two instances of one pooled resource bind the
// pool once: it stays the current buffer.
TEST_F(GlClientMeshes, AnInstanceDrawsItsResourcesSurfaces) {
  GFX_LoadExtensions();
  GLCLN_DrawRangeAvailable = (uint8_t)GLCLN_DrawRangeSupported();
  ASSERT_NO_FATAL_FAILURE(Pools());
  NVBUFFER_StaticPool.FallbackCapacity = 256;
  ASSERT_EQ(NVBUFFER_Init(&NVBUFFER_StaticPool, -1.0f), 1u);
  ASSERT_NO_FATAL_FAILURE(LoadResource("three.bsd"));
  NVBUFFER_Upload(&NVBUFFER_StaticPool);
  for (const char *name : {"I", "J"}) {
    ASSERT_NO_FATAL_FAILURE(Add(name, "MeshInstanceServerClass"));
    SetResource(name, "../R");
    Server(name, "SetPosition[{0.0, 0.0, -6.0}]");
    for (const char *link : {"L0", "L1"})
      ASSERT_EQ(Shell(std::string("~/Vr/Server/E/Graphics/") + name + "/AddObject " + link + " LinkServerClass;"),
                1u);
  }
  ASSERT_EQ(Shell("~/Vr/Client/RequestUpdate;"), 1u);
  GLCLN_RenderTarget target = Target(1, 1);
  auto render = [&] {
    GLCLN_FaceCount = 0;
    glDisable(GL_TEXTURE_2D);
    GlRecording recording;
    Fill();
    EXPECT_EQ(CAMERA_RenderScene(camera, &target), 1u);
    return recording.Squeezed();
  };
  EXPECT_EQ(render(), "-M r0-2/3 -M r3-6/6 -M r0-2/3 -M r3-6/6");
  EXPECT_EQ(GLCLN_FaceCount, 6u);
  EXPECT_EQ(NVBUFFER_CurrentBuffer, &NVBUFFER_StaticPool);
  SetResource("J", "");
  Client("R", "SetUseVertexBuffer[False]");
  ASSERT_NO_FATAL_FAILURE(LoadResource("three.bsd"));
  EXPECT_EQ(render(), "-M b nv*3 e -M b nv*6 e");
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject R;"), 1u);
  EXPECT_EQ(render(), "");
  EXPECT_EQ(GLCLN_FaceCount, 0u);
  GLCLN_DrawRangeAvailable = 0;
  NVBUFFER_CurrentBuffer = nullptr;
}

class GlClientModifier : public GlClientMeshes, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlClientMeshes::SetUp());
    if (GetParam()) Pools();
    ASSERT_NO_FATAL_FAILURE(LoadResource("two.bsd"));
    ASSERT_NO_FATAL_FAILURE(Add("Mo", "MeshModifierServerClass"));
    SetResource("Mo", "../R");
    ASSERT_EQ(Shell("~/Vr/Client/RequestUpdate;"), 1u);
    ASSERT_EQ(Modifier("Mo")->Geometry.SurfaceCount, 2u) << capture.text();
    ASSERT_EQ(Modifier("Mo")->Geometry.Surfaces[0].InPool, GetParam() ? 1u : 0u);
    capture.clear();
  }
};
INSTANTIATE_TEST_SUITE_P(OwnBlocksAndPools, GlClientModifier, ::testing::Bool());

// The default functions reproduce the resource byte for byte; Function[#1 + 1.0] shifts x by one
// from the copied positions in every frame, so a hundred frames leave exactly x + 1; the pool's
// system copy holds what its draw memory holds, and the copied positions stay as copied.
TEST_P(GlClientModifier, TheFunctionsComputeEveryFrameFromTheCopiedPositions) {
  EXPECT_EQ(Client("Mo", "{GetxVertex[], GetyVertex[], GetzVertex[], GetUseVertexBuffer[]}"),
            "List[Compile[Function[Slot[1]]],Compile[Function[Slot[2]]],Compile[Function[Slot[3]]],True]");
  const MeshModifierGlClientClass_Record *modifier = Modifier("Mo");
  EXPECT_EQ(modifier->VertexBuffer, &NVBUFFER_DynamicPool);
  ASSERT_EQ(Frames(2), 1u);
  const std::vector<NVBufferVertex> resource = Shifted("R", 0, 0, 0);
  EXPECT_TRUE(Same(Drawn("Mo"), resource));
  for (uint32_t s = 0; s < 2; s++) EXPECT_EQ(Indices(modifier->Geometry, s), Indices(Resource("R")->Geometry, s));
  EXPECT_EQ(Client("Mo", "SetxVertex[Function[#1 + 1.0]]"), "Function[Plus[Slot[1],1.000000]]");
  ASSERT_EQ(Frames(100), 1u);
  EXPECT_TRUE(Same(Drawn("Mo"), Shifted("R", 1.0, 0, 0)));
  for (uint32_t s = 0; s < 2; s++) {
    const BsdSurface &surface = modifier->Geometry.Surfaces[s];
    const uint32_t bytes = surface.VertexCount * (uint32_t)sizeof(NVBufferVertex);
    if (surface.InPool) {
      EXPECT_EQ(std::memcmp(NVBUFFER_DynamicPool.SystemCopy + surface.FirstVertex,
                            (const NVBufferVertex *)NVBUFFER_DynamicPool.DrawMemory + surface.FirstVertex, bytes),
                0);
    }
    MESHRESOURCE_Source source{};
    ASSERT_EQ(MESHRESOURCE_Find(Object("R")->handle, &source), 1u);
    EXPECT_EQ(std::memcmp(modifier->Input[s], MESHRESOURCE_InputVertices(source, s), bytes), 0);
  }
  EXPECT_EQ(capture.text(), "");
}

// An empty Resource releases the copy and stops the update; a path that names nothing (or the
// modifier itself, or a modifier that names it) keeps the copy, stops the update and warns; a
// resource that loads another file gets its copy renewed at the next update.
TEST_P(GlClientModifier, TheCopyFollowsTheResourceAndItsLoads) {
  Client("Mo", "SetxVertex[Function[#1 + 1.0]]");
  ASSERT_EQ(Frames(1), 1u);
  const std::vector<NVBufferVertex> once = Shifted("R", 1.0, 0, 0);
  ASSERT_TRUE(Same(Drawn("Mo"), once));
  ASSERT_NO_FATAL_FAILURE(Add("Mo2", "MeshModifierServerClass"));
  SetResource("Mo2", "../Mo");
  Client("Mo", "SetxVertex[Function[#1 + 2.0]]");
  for (const char *path : {"../Nowhere", ".", "../Mo2", "../C"}) {
    SCOPED_TRACE(path);
    capture.clear();
    SetResource("Mo", path);
    EXPECT_TRUE(capture.contains(Missing(path))) << capture.text();
    ASSERT_EQ(Frames(2), 1u);
    EXPECT_EQ(Modifier("Mo")->Resource, 0u);
    EXPECT_TRUE(Same(Drawn("Mo"), once));
  }
  capture.clear();
  SetResource("Mo", "../R");
  ASSERT_EQ(Frames(1), 1u);
  EXPECT_TRUE(Same(Drawn("Mo"), Shifted("R", 2.0, 0, 0)));

  // Another file: the next update copies it and computes from it.
  ASSERT_NO_FATAL_FAILURE(LoadResource("many.bsd"));
  ASSERT_EQ(Frames(1), 1u);
  EXPECT_EQ(Modifier("Mo")->Geometry.SurfaceCount, 9u);
  EXPECT_TRUE(Same(Drawn("Mo"), Shifted("R", 2.0, 0, 0)));
  for (uint32_t s = 0; s < 9; s++) EXPECT_EQ(Indices(Modifier("Mo")->Geometry, s), Indices(Resource("R")->Geometry, s));
  // A resource left without geometry leaves the copy without surfaces.
  Client("R", "SetFile[\"\"]");
  ASSERT_EQ(Frames(1), 1u);
  EXPECT_EQ(Modifier("Mo")->Geometry.SurfaceCount, 0u);
  ASSERT_NO_FATAL_FAILURE(LoadResource("two.bsd"));
  ASSERT_EQ(Frames(1), 1u);
  EXPECT_EQ(Modifier("Mo")->Geometry.SurfaceCount, 2u);

  SetResource("Mo", "");
  EXPECT_EQ(Modifier("Mo")->Geometry.SurfaceCount, 0u);
  EXPECT_EQ(Modifier("Mo")->Geometry.Surfaces, nullptr);
  EXPECT_EQ(Modifier("Mo")->Input, nullptr);
  ASSERT_EQ(Frames(1), 1u);
  EXPECT_EQ(Modifier("Mo")->Geometry.SurfaceCount, 0u);
  EXPECT_EQ((uint32_t)countOf(capture.text(), "Failed to find mesh resource"), 0u) << capture.text();
}

// A modifier of a modifier reads its undeformed copy, never its computed positions, whichever it
// ran first; its own copy follows that modifier's copies.
TEST_P(GlClientModifier, AModifierOfAModifierReadsItsCopiedPositions) {
  ASSERT_NO_FATAL_FAILURE(Add("Mo2", "MeshModifierServerClass"));
  SetResource("Mo2", "../Mo");
  ASSERT_EQ(Modifier("Mo2")->Geometry.SurfaceCount, 2u);
  Client("Mo", "SetxVertex[Function[#1 + 1.0]]");
  Client("Mo2", "SetyVertex[Function[#2 + 1.0]]");
  ASSERT_EQ(Frames(3), 1u);
  EXPECT_TRUE(Same(Drawn("Mo"), Shifted("R", 1.0, 0, 0)));
  EXPECT_TRUE(Same(Drawn("Mo2"), Shifted("R", 0, 1.0, 0)));
  ASSERT_NO_FATAL_FAILURE(LoadResource("many.bsd"));
  ASSERT_EQ(Frames(2), 1u);
  EXPECT_EQ(Modifier("Mo2")->Geometry.SurfaceCount, 9u);
  EXPECT_TRUE(Same(Drawn("Mo2"), Shifted("R", 0, 1.0, 0)));
  // An instance of the modifier draws its computed copy from its buffer.
  ASSERT_NO_FATAL_FAILURE(Add("I", "MeshInstanceServerClass"));
  SetResource("I", "../Mo2");
  MESHRESOURCE_Source source{};
  ASSERT_EQ(MESHINSTANCE_Resource(Object("I"), &source), 1u);
  EXPECT_EQ(source.Geometry, &Modifier("Mo2")->Geometry);
  EXPECT_EQ(source.Buffer, &NVBUFFER_DynamicPool);
}

// A function whose definitions change leaves every vertex at its copied position, with one report
// for each function and change, until it is callable again; a function that stays callable is
// still reported at its own change while another is refused.
TEST_P(GlClientModifier, ARefusedFunctionLeavesTheVerticesAndIsReportedOnce) {
  Client("Mo", "s = 2.0; t = 1.0; SetxVertex[Function[#1 + s]]; SetzVertex[Function[#3 - t]]");
  ASSERT_EQ(Frames(1), 1u);
  ASSERT_TRUE(Same(Drawn("Mo"), Shifted("R", 2.0, 0, -1.0)));
  auto refused = [](const char *name) {
    return std::string("CompiledFunction, Variable \"") + name + "\" no longer holds the type the code was compiled for.\n";
  };
  const struct {
    const char *set;
    bool computed;  // else every vertex as copied
    double dx;
    uint32_t sReports, tReports;
  } steps[] = {{"s = \"text\"", false, 0, 1, 0}, {"s = 3.0", true, 3.0, 1, 0},    {"t = \"text\"", false, 0, 1, 1},
               {"s = \"again\"", false, 0, 2, 1}, {"t = 1.0", false, 0, 2, 1},     {"s = 4.0", true, 4.0, 2, 1}};
  capture.clear();
  for (const auto &step : steps) {
    SCOPED_TRACE(step.set);
    Client("Mo", step.set);
    ASSERT_EQ(Frames(3), 1u);
    EXPECT_TRUE(Same(Drawn("Mo"), step.computed ? Shifted("R", step.dx, 0, -1.0) : Shifted("R", 0, 0, 0)));
    EXPECT_EQ((uint32_t)countOf(capture.text(), refused("s")), step.sReports) << capture.text();
    EXPECT_EQ((uint32_t)countOf(capture.text(), refused("t")), step.tReports) << capture.text();
  }
  // A new function is called at once.
  Client("Mo", "s = \"text\"");
  ASSERT_EQ(Frames(1), 1u);
  Client("Mo", "SetxVertex[Function[#1 + 0.5]]");
  ASSERT_EQ(Frames(1), 1u);
  EXPECT_TRUE(Same(Drawn("Mo"), Shifted("R", 0.5, 0, -1.0)));
}

// The full update handed over from another thread does the copy, with its reservation, on the
// frame thread.
TEST_P(GlClientModifier, AChangeFromAnotherThreadIsCopiedOnTheFrameThread) {
  const uint32_t handle = Object("Mo")->handle;
  const uint32_t loads = Modifier("Mo")->Loads, reserved = NVBUFFER_DynamicPool.VertexCount;
  std::thread peer([handle] { MESHMODIFIER_ResourceChanged(handle); });
  // The peer waits for the frame thread, which has not run a frame yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Modifier("Mo")->Loads, loads);
  EXPECT_EQ(NVBUFFER_DynamicPool.VertexCount, reserved);
  ASSERT_TRUE(WaitFor([&] {
    Frames(1);
    return Modifier("Mo")->Loads != loads;
  }));
  peer.join();
  EXPECT_EQ(Modifier("Mo")->Geometry.SurfaceCount, 2u);
  EXPECT_EQ(NVBUFFER_DynamicPool.VertexCount, reserved + (GetParam() ? 7u : 0u));
  ASSERT_EQ(Frames(1), 1u);
  EXPECT_TRUE(Same(Drawn("Mo"), Shifted("R", 0, 0, 0)));
}

// The update runs while the modifier lives; its removal takes it out of the frame, and the
// instances and modifiers that named it find it gone.
TEST_P(GlClientModifier, ARemovedModifierLeavesTheUpdate) {
  const uint32_t updates = OBJSYS_GetUpdateCallbackCount();
  ASSERT_NO_FATAL_FAILURE(Add("Mo2", "MeshModifierServerClass"));
  ASSERT_NO_FATAL_FAILURE(Add("I", "MeshInstanceServerClass"));
  EXPECT_EQ(OBJSYS_GetUpdateCallbackCount(), updates + 1);
  SetResource("Mo2", "../Mo");
  SetResource("I", "../Mo");
  Client("Mo", "SetxVertex[Function[#1 * 2.0]]");
  ASSERT_EQ(Frames(1), 1u);
  ASSERT_EQ(Shell("~/Vr/Server/E/Graphics/DelObject Mo;"), 1u);
  EXPECT_EQ(OBJSYS_GetUpdateCallbackCount(), updates);
  MESHRESOURCE_Source source{};
  EXPECT_EQ(MESHINSTANCE_Resource(Object("I"), &source), 0u);
  // The modifier of the removed one keeps its copy and stops computing.
  Client("Mo2", "SetxVertex[Function[#1 + 5.0]]");
  ASSERT_EQ(Frames(2), 1u);
  EXPECT_TRUE(Same(Drawn("Mo2"), Shifted("R", 0, 0, 0)));
  EXPECT_EQ(capture.text(), "");
}

}  // namespace
}  // namespace display_test
