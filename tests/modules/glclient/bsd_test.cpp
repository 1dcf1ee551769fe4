// The BSD reader on the committed files and cuts of them, without OpenGL; the vertex pools with a small test capacity on memory of the test's own, on SDL's offscreen driver: reservations, commits, uploads, the rescue, dirty reallocation, the arrays that OpenGL is left with, the compiled vertex arrays, and the options class.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"
#include "modules/glclient/gl_scene_test.h"
#include "modules/glclient/glclient.h"
#include "modules/opengl/extensions.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/bsd.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/nvbuffer.h"
#include "support/capture.h"
#include "support/temp_dir.h"

namespace {

std::string Fixture(const std::string &name) { return std::string(ENGINE_TEST_FIXTURES) + "/mesh/bsd/" + name; }

std::string ReadBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string Invalid(const std::string &name) {
  return "Error, User, Invalid binary surface description file \"" + name + "\".\n";
}

// Vertex k of surface s of the committed files, as make_bsd.py makes it (its -0 is +0).
NVBufferVertex Expected(uint32_t s, uint32_t k) {
  const float minusK = k ? -(float)k : 0.0f;
  return {{s + k / 8.0f, (float)k, minusK, 1.0f + s}, {0, 0, 1, s / 2.0f}, {k / 4.0f, s / 2.0f}, {0, 0}};
}
::testing::AssertionResult SameVertex(const NVBufferVertex &got, const NVBufferVertex &want) {
  if (std::memcmp(&got, &want, sizeof got) == 0) return ::testing::AssertionSuccess();
  const float *g = &got.Position[0], *w = &want.Position[0];
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  for (int i = 0; i < 12; i++) failure << g[i] << (g[i] == w[i] && std::signbit(g[i]) == std::signbit(w[i]) ? " " : "(!) ");
  return failure;
}

std::vector<uint32_t> Indices(const BsdSurface &surface) {
  return std::vector<uint32_t>(surface.Indices, surface.Indices + surface.IndexCount);
}

bool Aligned(const void *p, uintptr_t alignment) { return p && (uintptr_t)p % alignment == 0; }

// The reader with the kernel's files and messages.
class BsdReader : public ::testing::Test {
 protected:
  void SetUp() override {
    FILE_Startup();
    ERR_Startup();
  }
  void TearDown() override {
    ERR_Cleanup();
    FILE_Cleanup();
  }
  // The kernel's bytes that a load of the file and the release of its geometry leave taken, with
  // the messages off (the text buffer keeps every line printed).
  static int64_t BytesLeft(const std::string &path, uint32_t usePool) {
    SetUserMessages(0);
    const int64_t before = MEM_GetCurrentBytes();
    BsdGeometry geometry{};
    RES_LoadBsd(&geometry, path.c_str(), usePool);
    BSD_FreeGeometry(&geometry);
    const int64_t left = (int64_t)MEM_GetCurrentBytes() - before;
    SetUserMessages(1);
    return left;
  }
  static void SetUserMessages(uint32_t on) {
    MEM_WriteAccessArrayClass<uint32_t> levels(ERR_LevelPtr, "bsd_test");
    levels[ERR_User] = on;
  }
  PrintCapture capture;
};

// Both surfaces of two.bsd, read from pieces in mixed order at odd offsets, in blocks of their own:
// without the pool, and with the pool asked for while it has no room (no vertex array range).
TEST_F(BsdReader, TwoSurfacesLoadAsTheFileDescribesThem) {
  for (uint32_t usePool : {0u, 1u}) {
    SCOPED_TRACE(usePool);
    BsdGeometry geometry{};
    ASSERT_EQ(RES_LoadBsd(&geometry, Fixture("two.bsd").c_str(), usePool), 1u) << capture.text();
    ASSERT_EQ(geometry.SurfaceCount, 2u);
    EXPECT_TRUE(Aligned(geometry.Surfaces, 16));
    const struct {
      uint32_t vertices;
      std::vector<uint32_t> indices;
    } want[] = {{4, {0, 1, 2, 2, 1, 3}}, {3, {2, 0, 1}}};
    for (uint32_t s = 0; s < 2; s++) {
      const BsdSurface &surface = geometry.Surfaces[s];
      EXPECT_EQ(surface.InPool, 0u);
      EXPECT_EQ(surface.FirstVertex, 0u);
      EXPECT_EQ(surface.VertexCount, want[s].vertices);
      EXPECT_EQ(Indices(surface), want[s].indices);
      EXPECT_TRUE(Aligned(surface.OwnVertices, 32));
      EXPECT_TRUE(Aligned(surface.Indices, 4));
      for (uint32_t k = 0; k < surface.VertexCount; k++)
        EXPECT_TRUE(SameVertex(surface.OwnVertices[k], Expected(s, k))) << s << " " << k;
      EXPECT_EQ(STATICMESH_CheckForBoundaries(&surface), 1u);
    }
    BSD_FreeGeometry(&geometry);
    EXPECT_EQ(geometry.SurfaceCount, 0u);
    EXPECT_EQ(geometry.Surfaces, nullptr);
    EXPECT_EQ(BytesLeft(Fixture("two.bsd"), usePool), 0);
  }
  EXPECT_EQ(capture.text(), "");
}

// No surfaces answer 1 with none; a surface of no vertices and no indices gets empty blocks.
TEST_F(BsdReader, FilesWithoutSurfacesOrWithAnEmptySurfaceLoad) {
  BsdGeometry none{};
  EXPECT_EQ(RES_LoadBsd(&none, Fixture("zero.bsd").c_str(), 1), 1u);
  EXPECT_EQ(none.SurfaceCount, 0u);
  EXPECT_EQ(none.Surfaces, nullptr);
  BsdGeometry empty{};
  ASSERT_EQ(RES_LoadBsd(&empty, Fixture("empty_surface.bsd").c_str(), 1), 1u);
  ASSERT_EQ(empty.SurfaceCount, 1u);
  EXPECT_EQ(empty.Surfaces[0].VertexCount, 0u);
  EXPECT_EQ(empty.Surfaces[0].IndexCount, 0u);
  EXPECT_NE(empty.Surfaces[0].OwnVertices, nullptr);
  EXPECT_NE(empty.Surfaces[0].Indices, nullptr);
  BSD_FreeGeometry(&empty);
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(BytesLeft(Fixture("empty_surface.bsd"), 0), 0);
}

// A damaged file is refused whole with the invalid-file message: nothing is read outside the file
// and the geometry stays empty.
TEST_F(BsdReader, DamagedFilesAreRefusedWhole) {
  for (const char *name : {"bad.bsd", "nozero.bsd", "table_outside.bsd", "table_cut.bsd", "table_in_header.bsd",
                           "positions_outside.bsd", "normals_outside.bsd", "texcoords_outside.bsd",
                           "indices_outside.bsd", "offset_wraps.bsd", "count_wraps.bsd", "index_equal_v.bsd"}) {
    SCOPED_TRACE(name);
    capture.clear();
    BsdGeometry geometry{};
    EXPECT_EQ(RES_LoadBsd(&geometry, Fixture(name).c_str(), 1), 0u);
    EXPECT_EQ(geometry.SurfaceCount, 0u);
    EXPECT_EQ(geometry.Surfaces, nullptr);
    EXPECT_EQ(capture.text(), Invalid(Fixture(name)));
    EXPECT_EQ(BytesLeft(Fixture(name), 1), 0);
  }
}

// Every cut of a valid file leaves part of it outside, a cut shorter than the header included.
TEST_F(BsdReader, EveryCutOfAValidFileIsRefused) {
  const std::string whole = ReadBytes(Fixture("two.bsd"));
  ASSERT_GT(whole.size(), 40u);
  TempDir dir("bsd_cuts");
  const std::string path = dir.Path("cut.bsd");
  for (size_t length = 0; length < whole.size(); length++) {
    SCOPED_TRACE(length);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << whole.substr(0, length);
    capture.clear();
    BsdGeometry geometry{};
    EXPECT_EQ(RES_LoadBsd(&geometry, path.c_str(), 0), 0u);
    EXPECT_EQ(geometry.Surfaces, nullptr);
    EXPECT_EQ(capture.text(), Invalid(path));
    EXPECT_EQ(BytesLeft(path, 0), 0);
  }
}

TEST_F(BsdReader, AFileThatCannotBeOpenedIsReported) {
  BsdGeometry geometry{};
  EXPECT_EQ(RES_LoadBsd(&geometry, "no/such.bsd", 0), 0u);
  EXPECT_EQ(capture.text(), "Error, User, Failed to open \"no/such.bsd\".\n");
}

// The check answers 0 at the first index outside [first, first + count), with its line in colour 0.
TEST_F(BsdReader, TheBoundaryCheckFindsAnIndexOutsideTheSurface) {
  const struct {
    std::vector<uint32_t> indices;
    uint32_t inside;
  } cases[] = {{{}, 1}, {{5, 6, 7}, 1}, {{5, 4}, 0}, {{8}, 0}, {{7, 0xFFFFFFFFu}, 0}};
  for (const auto &c : cases) {
    std::vector<uint32_t> indices = c.indices;
    const BsdSurface surface{1, 5, (uint32_t)indices.size(), indices.data(), 3, nullptr};
    capture.clear();
    EXPECT_EQ(STATICMESH_CheckForBoundaries(&surface), c.inside);
    EXPECT_EQ(capture.colouredText(), c.inside ? "" : "0:STATICMESH_CheckForBoundaries, Surface indices are out of range.\n");
  }
}

// The stored priority is clamped to [0, 1], and is -1.0 below 0 or without the vertex array range.
TEST(BsdPriority, TheVideoMemoryPriorityIsClamped) {
  const struct {
    float value;
    uint32_t range;
    float stored;
  } cases[] = {{-3.0f, 1, -1.0f}, {2.5f, 1, 1.0f}, {0.25f, 1, 0.25f}, {0.0f, 1, 0.0f}, {0.25f, 0, -1.0f},
               {1.0f, 0, -1.0f}};
  for (const auto &c : cases) EXPECT_EQ(NVBUFFER_ClampPriority(c.value, c.range), c.stored) << c.value << " " << c.range;
}

// Memory of the test's own for the draw memory of the pools: blocks that stay mapped until the test
// ends (a freed one filled with 0xDD, a fresh one with 0xCD), or, like video memory, the block just
// given up handed back at the same address with its contents; refusals from a size on; a system
// copy that cannot grow.
struct PoolMemory {
  static constexpr uint32_t Bytes = 64 * sizeof(NVBufferVertex);
  static inline std::vector<uint8_t *> blocks;
  static inline uint8_t *parked = nullptr;
  static inline bool sameAddress = false, failResize = false;
  static inline uint32_t refuseFrom = 0xFFFFFFFFu;

  static void *Allocate(uint32_t size) {
    if (size >= refuseFrom || size > Bytes) return nullptr;
    if (sameAddress && parked) return std::exchange(parked, nullptr);
    uint8_t *block = new uint8_t[Bytes];
    std::memset(block, 0xCD, Bytes);
    blocks.push_back(block);
    return block;
  }
  static void Free(void *block) {
    if (sameAddress) {
      parked = (uint8_t *)block;
    } else {
      std::memset(block, 0xDD, Bytes);
    }
  }
  static void *Resize(void *block, uint32_t size) {
    return failResize ? nullptr : MEM_ReGetMemDefine(&block, size, __FILE__, (uint16_t)__LINE__);
  }
  static void Reset() {
    for (uint8_t *block : blocks) delete[] block;
    blocks.clear();
    parked = nullptr;
    sameAddress = failResize = false;
    refuseFrom = 0xFFFFFFFFu;
  }
  static constexpr NVBUFFER_MemoryRoutines Routines = {Allocate, Free, Resize};
};

// The static pool with a capacity of 64 vertices on the test's memory, in an open output window
// with the extensions loaded and compiled vertex arrays in use.
class BsdPool : public display_test::GlClientRender {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlClientRender::SetUp());
    GFX_LoadExtensions();
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    NVBUFFER_TextureUnitCount = (uint32_t)units;
    UseCompiledVertexArray = 1;
    NVBUFFER_SetMemoryRoutines(&PoolMemory::Routines);
    Prepare(64);
  }
  void TearDown() override {
    NVBUFFER_Release(&NVBUFFER_StaticPool);
    NVBUFFER_StaticPool.FallbackCapacity = 0;
    NVBUFFER_StaticPool.DirtyReallocation = 0;
    NVBUFFER_SetMemoryRoutines(nullptr);
    PoolMemory::Reset();
    NVBUFFER_TextureUnitCount = 0;
    GlClientRender::TearDown();
  }
  static void Prepare(uint32_t capacity) {
    NVBUFFER_StaticPool.FallbackCapacity = capacity;
    ASSERT_EQ(NVBUFFER_Init(&NVBUFFER_StaticPool, -1.0f), 1u);
    ASSERT_EQ(NVBUFFER_StaticPool.Capacity, capacity);
  }
  // Appends n vertices of "surface" s to the pool.
  static void Append(uint32_t n, uint32_t s = 0) {
    uint32_t first = 0;
    NVBufferVertex *place = nullptr;
    ASSERT_EQ(NVBUFFER_ReserveVertices(&NVBUFFER_StaticPool, n, &first, &place), 1u);
    for (uint32_t k = 0; k < n; k++) place[k] = Expected(s, first + k);
    ASSERT_EQ(NVBUFFER_CommitVertices(&NVBUFFER_StaticPool, n), 1u);
  }
  static const NVBufferVertex *Draw() { return (const NVBufferVertex *)NVBUFFER_StaticPool.DrawMemory; }
  static bool DrawHoldsCopy(uint32_t from, uint32_t count) {
    return std::memcmp(Draw() + from, NVBUFFER_StaticPool.SystemCopy + from, count * sizeof(NVBufferVertex)) == 0;
  }
  static void *Pointer(GLenum name) {
    void *pointer = (void *)1;
    glGetPointerv(name, &pointer);
    return pointer;
  }
  // Where the arrays point: vertex, normal, and the texture coordinates of the first and last unit.
  static std::vector<const void *> Bound() {
    std::vector<const void *> bound{Pointer(GL_VERTEX_ARRAY_POINTER), Pointer(GL_NORMAL_ARRAY_POINTER)};
    for (GLenum unit : {0u, NVBUFFER_TextureUnitCount - 1}) {
      GFX_Extensions.glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
      bound.push_back(Pointer(GL_TEXTURE_COORD_ARRAY_POINTER));
    }
    return bound;
  }
  static std::vector<const void *> ArraysAt(const void *memory) {
    const uint8_t *m = (const uint8_t *)memory;
    return {m, m ? m + 16 : nullptr, m ? m + 32 : nullptr, m ? m + 32 : nullptr};
  }
  static bool ArraysOn() { return glIsEnabled(GL_VERTEX_ARRAY) && glIsEnabled(GL_NORMAL_ARRAY); }
};

// Without the vertex array range (Mesa) a pool of video memory takes no vertex and nothing asks
// for video memory; both pools as the start-up prepares them refuse every reservation.
TEST_F(BsdPool, WithoutTheVertexArrayRangeThePoolsTakeNoVertex) {
  ASSERT_FALSE(GFX_IsExtensionSupported("GL_NV_vertex_array_range"));
  uint32_t first = 0;
  NVBufferVertex *place = nullptr;
  for (float priority : {0.5f, 1.0f, -1.0f}) {
    NVBUFFER_StaticPool.FallbackCapacity = 0;
    ASSERT_EQ(NVBUFFER_Init(&NVBUFFER_StaticPool, priority), 1u);
    EXPECT_EQ(NVBUFFER_StaticPool.Capacity, 0u) << priority;
    EXPECT_EQ(NVBUFFER_ReserveVertices(&NVBUFFER_StaticPool, 0, &first, &place), 0u) << priority;
    EXPECT_EQ(NVBUFFER_AllocateMemory(48, &NVBUFFER_StaticPool) == nullptr, priority >= 0) << priority;
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << priority;
  }
}

// A reservation needs count + n strictly below the capacity, in arithmetic that does not wrap; a
// second reservation waits for the first one's commit, and a commit needs its reservation.
TEST_F(BsdPool, AReservationIsRefusedExactlyWhenTheCountWouldReachTheCapacity) {
  Prepare(10);
  const struct {
    uint32_t n, accepted, first;
  } steps[] = {{4, 1, 0}, {6, 0, 0}, {5, 1, 4}, {0, 1, 9}, {1, 0, 0}, {0xFFFFFFFFu, 0, 0}};
  for (const auto &step : steps) {
    SCOPED_TRACE(step.n);
    const uint32_t count = NVBUFFER_StaticPool.VertexCount;
    const void *draw = Draw();
    uint32_t first = 77;
    NVBufferVertex *place = nullptr;
    ASSERT_EQ(NVBUFFER_ReserveVertices(&NVBUFFER_StaticPool, step.n, &first, &place), step.accepted);
    if (!step.accepted) {
      EXPECT_EQ(NVBUFFER_StaticPool.VertexCount, count);
      EXPECT_EQ(Draw(), draw);
      continue;
    }
    EXPECT_EQ(first, step.first);
    EXPECT_EQ(NVBUFFER_ReserveVertices(&NVBUFFER_StaticPool, 0, &first, &place), 0u);
    EXPECT_EQ(NVBUFFER_CommitVertices(&NVBUFFER_StaticPool, step.n + 1), 0u);
    EXPECT_EQ(NVBUFFER_CommitVertices(&NVBUFFER_StaticPool, step.n), 1u);
    EXPECT_EQ(NVBUFFER_StaticPool.VertexCount, count + step.n);
  }
  EXPECT_EQ(NVBUFFER_CommitVertices(&NVBUFFER_StaticPool, 0), 0u);
}

// A pooled surface starts at the pool's count and its indices are shifted by it, so the same file
// loaded twice is in the pool twice; a surface that does not fit takes its own block and keeps the
// file's indices.
TEST_F(BsdPool, PooledSurfacesStartAtThePoolsCountWithShiftedIndices) {
  const struct {
    uint32_t capacity;
    uint32_t inPool[4], first[4];
  } cases[] = {{64, {1, 1, 1, 1}, {0, 4, 7, 11}}, {8, {1, 1, 0, 0}, {0, 4, 0, 0}}};
  const std::vector<uint32_t> fileIndices[2] = {{0, 1, 2, 2, 1, 3}, {2, 0, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.capacity);
    Prepare(c.capacity);
    BsdGeometry geometry[2] = {};
    for (BsdGeometry &g : geometry) ASSERT_EQ(RES_LoadBsd(&g, Fixture("two.bsd").c_str(), 1), 1u) << capture.text();
    for (uint32_t i = 0; i < 4; i++) {
      const BsdSurface &surface = geometry[i / 2].Surfaces[i % 2];
      SCOPED_TRACE(i);
      EXPECT_EQ(surface.InPool, c.inPool[i]);
      EXPECT_EQ(surface.FirstVertex, c.first[i]);
      std::vector<uint32_t> shifted = fileIndices[i % 2];
      for (uint32_t &index : shifted) index += c.first[i];
      EXPECT_EQ(Indices(surface), shifted);
      EXPECT_EQ(STATICMESH_CheckForBoundaries(&surface), 1u);
      const NVBufferVertex *vertices = surface.InPool ? NVBUFFER_StaticPool.SystemCopy + surface.FirstVertex
                                                      : surface.OwnVertices;
      EXPECT_EQ(surface.OwnVertices == nullptr, surface.InPool == 1);
      for (uint32_t k = 0; k < surface.VertexCount; k++) EXPECT_TRUE(SameVertex(vertices[k], Expected(i % 2, k)));
    }
    EXPECT_EQ(NVBUFFER_StaticPool.VertexCount, c.capacity == 64 ? 14u : 7u);
    for (BsdGeometry &g : geometry) BSD_FreeGeometry(&g);
  }
}

// Before the first frame the loads copy nothing into the draw memory; the frame's upload copies the
// pool once and sets the flag; after it a load copies into the draw memory at once. The clean-up
// leaves the pools without memory and the arrays off.
TEST_F(BsdPool, LoadsBeforeTheFirstFrameCopyNothingAndTheUploadCopiesOnce) {
  BsdGeometry geometry[3] = {};
  for (int i = 0; i < 2; i++) ASSERT_EQ(RES_LoadBsd(&geometry[i], Fixture("two.bsd").c_str(), 1), 1u);
  const uint32_t count = NVBUFFER_StaticPool.VertexCount;
  ASSERT_EQ(count, 14u);
  std::vector<uint8_t> untouched(count * sizeof(NVBufferVertex), 0xCD);
  EXPECT_EQ(std::memcmp(Draw(), untouched.data(), untouched.size()), 0);
  EXPECT_EQ(NVBUFFER_StaticPool.Uploaded, 0u);
  EXPECT_EQ(Bound(), ArraysAt(Draw()));
  ASSERT_EQ(GLCLN_FrameRoutines.UploadPool, NVBUFFER_Upload);
  EXPECT_EQ(GLCLN_FrameRoutines.UploadPool(&NVBUFFER_StaticPool), 1u);
  EXPECT_EQ(NVBUFFER_StaticPool.Uploaded, 1u);
  EXPECT_TRUE(DrawHoldsCopy(0, count));
  EXPECT_EQ(Bound(), ArraysAt(Draw()));
  // A second upload copies nothing.
  ((NVBufferVertex *)NVBUFFER_StaticPool.DrawMemory)[0].Position[0] = 99.0f;
  EXPECT_EQ(NVBUFFER_Upload(&NVBUFFER_StaticPool), 1u);
  EXPECT_EQ(Draw()[0].Position[0], 99.0f);
  ASSERT_EQ(RES_LoadBsd(&geometry[2], Fixture("two.bsd").c_str(), 1), 1u);
  EXPECT_TRUE(DrawHoldsCopy(0, 21));
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  for (BsdGeometry &g : geometry) BSD_FreeGeometry(&g);
  EXPECT_EQ(GLCLN_Cleanup(), 1u);
  EXPECT_EQ(NVBUFFER_StaticPool.DrawMemory, nullptr);
  EXPECT_EQ(NVBUFFER_StaticPool.SystemCopy, nullptr);
  EXPECT_EQ(NVBUFFER_StaticPool.VertexCount, 0u);
  EXPECT_EQ(NVBUFFER_StaticPool.ArraysLocked, 0u);
  EXPECT_EQ(NVBUFFER_CurrentBuffer, nullptr);
  EXPECT_FALSE(ArraysOn());
}

// With "DirtyReallocation" and the block handed back at the address of the one given up, a commit
// copies only the appended vertices; at another address, or without the option, the whole pool.
TEST_F(BsdPool, DirtyReallocationCopiesOnlyTheAppendedVerticesAtTheSameAddress) {
  const struct {
    uint8_t dirty;
    bool sameAddress, markKept;
  } cases[] = {{1, true, true}, {1, false, false}, {0, true, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.dirty) << " " << c.sameAddress);
    Prepare(64);
    NVBUFFER_StaticPool.DirtyReallocation = c.dirty;
    PoolMemory::sameAddress = c.sameAddress;
    ASSERT_NO_FATAL_FAILURE(Append(3));
    NVBUFFER_Upload(&NVBUFFER_StaticPool);
    const void *before = Draw();
    ((NVBufferVertex *)NVBUFFER_StaticPool.DrawMemory)[0].Position[0] = 99.0f;
    ASSERT_NO_FATAL_FAILURE(Append(2, 1));
    EXPECT_EQ(Draw() == before, c.sameAddress);
    EXPECT_TRUE(DrawHoldsCopy(1, 4));
    EXPECT_EQ(Draw()[0].Position[0] == 99.0f, c.markKept);
    EXPECT_EQ(Bound(), ArraysAt(Draw()));
  }
}

// A reservation that gives up the draw memory leaves no array on it: the arrays are off and no
// buffer counts as bound until the commit binds the new block.
TEST_F(BsdPool, AReservationThatMovesTheDrawMemoryLeavesNoArrayOnTheFreedBlock) {
  ASSERT_NO_FATAL_FAILURE(Append(3));
  NVBUFFER_Upload(&NVBUFFER_StaticPool);
  const void *old = Draw();
  EXPECT_EQ(Bound(), ArraysAt(old));
  EXPECT_EQ(NVBUFFER_StaticPool.ArraysLocked, 1u);
  uint32_t first = 0;
  NVBufferVertex *place = nullptr;
  ASSERT_EQ(NVBUFFER_ReserveVertices(&NVBUFFER_StaticPool, 2, &first, &place), 1u);
  EXPECT_EQ(Bound(), ArraysAt(nullptr));
  EXPECT_FALSE(ArraysOn());
  EXPECT_EQ(NVBUFFER_CurrentBuffer, nullptr);
  EXPECT_EQ(NVBUFFER_StaticPool.ArraysLocked, 0u);
  place[0] = place[1] = Expected(1, 0);
  ASSERT_EQ(NVBUFFER_CommitVertices(&NVBUFFER_StaticPool, 2), 1u);
  EXPECT_NE(Draw(), old);
  EXPECT_EQ(Bound(), ArraysAt(Draw()));
  EXPECT_TRUE(ArraysOn());
  EXPECT_EQ(NVBUFFER_CurrentBuffer, &NVBUFFER_StaticPool);
  EXPECT_TRUE(DrawHoldsCopy(0, 5));
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// Draw memory that cannot grow is taken again at the old size, filled and bound, and the surface
// takes its own block; when not even that can be had, the critical error is pushed, the pool keeps
// no draw memory and no array points anywhere.
TEST_F(BsdPool, AFailedGrowthIsRescuedAtTheOldSizeAndAFailedRescueLeavesNothingBound) {
  ASSERT_NO_FATAL_FAILURE(Append(4));
  NVBUFFER_Upload(&NVBUFFER_StaticPool);
  PoolMemory::refuseFrom = 5 * sizeof(NVBufferVertex);
  BsdGeometry geometry{};
  capture.clear();
  ASSERT_EQ(RES_LoadBsd(&geometry, Fixture("two.bsd").c_str(), 1), 1u) << capture.text();
  EXPECT_EQ(geometry.Surfaces[0].InPool, 0u);
  EXPECT_EQ(geometry.Surfaces[1].InPool, 0u);
  EXPECT_EQ(NVBUFFER_StaticPool.VertexCount, 4u);
  EXPECT_TRUE(DrawHoldsCopy(0, 4));
  EXPECT_EQ(Bound(), ArraysAt(Draw()));
  EXPECT_TRUE(ArraysOn());
  EXPECT_EQ(capture.text(), "");
  BSD_FreeGeometry(&geometry);
  // The pool is still usable once memory can be had again.
  PoolMemory::refuseFrom = 0xFFFFFFFFu;
  ASSERT_NO_FATAL_FAILURE(Append(1));
  EXPECT_TRUE(DrawHoldsCopy(0, 5));

  PoolMemory::refuseFrom = 1;
  uint32_t first = 0;
  NVBufferVertex *place = nullptr;
  EXPECT_EQ(NVBUFFER_ReserveVertices(&NVBUFFER_StaticPool, 1, &first, &place), 0u);
  // The critical error asks the kernel to stop.
  EXPECT_EQ(capture.text(),
            "Critical error, Administrator, Failed to rescue the old vertex buffer.\nShutting down kernel...\n");
  EXPECT_EQ(NVBUFFER_StaticPool.DrawMemory, nullptr);
  EXPECT_EQ(Bound(), ArraysAt(nullptr));
  EXPECT_FALSE(ArraysOn());
  NVBUFFER_StaticPool.Uploaded = 0;
  EXPECT_EQ(NVBUFFER_Upload(&NVBUFFER_StaticPool), 1u);
  EXPECT_EQ(Bound(), ArraysAt(nullptr));
  EXPECT_FALSE(ArraysOn());
}

// A system copy that cannot grow refuses the reservation and leaves the pool as it was, bound.
TEST_F(BsdPool, AFailedGrowthOfTheSystemCopyRefusesAndKeepsThePool) {
  ASSERT_NO_FATAL_FAILURE(Append(3));
  const NVBuffer before = NVBUFFER_StaticPool;
  PoolMemory::failResize = true;
  uint32_t first = 0;
  NVBufferVertex *place = nullptr;
  EXPECT_EQ(NVBUFFER_ReserveVertices(&NVBUFFER_StaticPool, 2, &first, &place), 0u);
  EXPECT_EQ(NVBUFFER_StaticPool.SystemCopy, before.SystemCopy);
  EXPECT_EQ(NVBUFFER_StaticPool.DrawMemory, before.DrawMemory);
  EXPECT_EQ(NVBUFFER_StaticPool.VertexCount, 3u);
  EXPECT_EQ(Bound(), ArraysAt(Draw()));
  for (uint32_t k = 0; k < 3; k++) EXPECT_TRUE(SameVertex(NVBUFFER_StaticPool.SystemCopy[k], Expected(0, k)));
  PoolMemory::failResize = false;
  ASSERT_NO_FATAL_FAILURE(Append(2));
  EXPECT_EQ(NVBUFFER_StaticPool.VertexCount, 5u);
}

// The entry points of the compiled vertex arrays, counted on their way to OpenGL.
struct LockCounter {
  static inline PFNGLLOCKARRAYSEXTPROC lock = nullptr;
  static inline PFNGLUNLOCKARRAYSEXTPROC unlock = nullptr;
  static inline std::vector<std::string> calls;
  static void APIENTRY Lock(GLint first, GLsizei count) {
    calls.push_back("lock " + std::to_string(first) + " " + std::to_string(count));
    lock(first, count);
  }
  static void APIENTRY Unlock() {
    calls.push_back("unlock");
    unlock();
  }
  static void Install() {
    calls.clear();
    lock = GFX_Extensions.glLockArraysEXT;
    unlock = GFX_Extensions.glUnlockArraysEXT;
    if (lock) GFX_Extensions.glLockArraysEXT = Lock;
    if (unlock) GFX_Extensions.glUnlockArraysEXT = Unlock;
  }
};

// A pool of a priority of 0 or above, on a context that does not list the vertex array range
// (Mesa, which still answers an address for its entry point), binds its ordinary arrays: no range
// is asked for, nothing is reported and OpenGL sees no error.
TEST_F(BsdPool, APriorityAsksForNoRangeThatTheContextDoesNotList) {
  ASSERT_FALSE(GFX_IsExtensionSupported("GL_NV_vertex_array_range"));
  ASSERT_NO_FATAL_FAILURE(Append(3));
  while (glGetError() != GL_NO_ERROR) {
  }
  capture.clear();
  NVBUFFER_StaticPool.Priority = 0.5f;
  NVUpdateVertexBuffer(&NVBUFFER_StaticPool);
  NVBUFFER_StaticPool.Priority = -1.0f;
  EXPECT_EQ(NVBUFFER_StaticPool.RangeValid, 0u);
  EXPECT_EQ(Bound(), ArraysAt(Draw()));
  EXPECT_TRUE(ArraysOn());
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  EXPECT_EQ(capture.text(), "");
}

// Each bind locks the pool's vertices while the option is set, after the lock before it ended; an
// empty pool and the option switched off lock nothing; no call gives an OpenGL error.
TEST_F(BsdPool, EachBindLocksThePoolsVerticesWhileTheOptionIsSet) {
  ASSERT_TRUE(GFX_IsExtensionSupported("GL_EXT_compiled_vertex_array"));
  LockCounter::Install();
  NVBUFFER_Upload(&NVBUFFER_StaticPool);
  EXPECT_EQ(NVBUFFER_StaticPool.ArraysLocked, 0u);
  ASSERT_NO_FATAL_FAILURE(Append(3));
  ASSERT_NO_FATAL_FAILURE(Append(2));
  GLint locked = 0;
  glGetIntegerv(GL_ARRAY_ELEMENT_LOCK_COUNT_EXT, &locked);
  EXPECT_EQ(locked, 5);
  UseCompiledVertexArray = 0;
  NVUpdateVertexBuffer(&NVBUFFER_StaticPool);
  EXPECT_EQ(NVBUFFER_StaticPool.ArraysLocked, 0u);
  EXPECT_EQ(LockCounter::calls, (std::vector<std::string>{"lock 0 3", "unlock", "lock 0 5", "unlock"}));
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// A context that does not list the compiled vertex arrays never sees their entry points, whatever
// the option says (Mesa leaves the extension out when told so before its first context).
class BsdPoolWithoutCompiledArrays : public BsdPool {
 protected:
  void SetUp() override {
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_EXT_compiled_vertex_array", 1);
    BsdPool::SetUp();
  }
  void TearDown() override {
    BsdPool::TearDown();
    unsetenv("MESA_EXTENSION_OVERRIDE");
  }
};

TEST_F(BsdPoolWithoutCompiledArrays, TheOptionCallsNoMissingEntryPoint) {
  if (GFX_IsExtensionSupported("GL_EXT_compiled_vertex_array"))
    GTEST_SKIP() << "the extension is still listed: an earlier context of this process was made before the override";
  LockCounter::Install();
  UseCompiledVertexArray = 1;
  ASSERT_NO_FATAL_FAILURE(Append(3));
  NVBUFFER_Upload(&NVBUFFER_StaticPool);
  EXPECT_EQ(NVBUFFER_StaticPool.ArraysLocked, 0u);
  EXPECT_TRUE(LockCounter::calls.empty());
  EXPECT_EQ(Bound(), ArraysAt(Draw()));
}

// The module's start-up on a context that does not list the vertex array range: both pools take
// a priority below 0 and no room, so a load that asks for the pool keeps every surface in a block
// of its own; the compiled vertex arrays are used where the context lists them.
TEST_F(BsdPool, TheStartUpWithoutTheVertexArrayRangeLeavesThePoolsWithoutRoom) {
  ASSERT_FALSE(GFX_IsExtensionSupported("GL_NV_vertex_array_range"));
  ASSERT_EQ(GLCLN_Cleanup(), 1u);
  GFX_RestoreGfxMode();
  NVBUFFER_StaticPool.FallbackCapacity = 0;  // as the pools are built
  UseCompiledVertexArray = 0;
  VideoMemoryPriority = 0.5f;
  NVBUFFER_TextureUnitCount = 0;
  ASSERT_EQ(GLCLN_Startup(), 1u) << capture.text();
  EXPECT_EQ(VideoMemoryPriority, -1.0f);
  EXPECT_EQ(UseCompiledVertexArray, GFX_IsExtensionSupported("GL_EXT_compiled_vertex_array") ? 1u : 0u);
  GLint units = 0;
  glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
  EXPECT_EQ(NVBUFFER_TextureUnitCount, (uint32_t)units);
  for (const NVBuffer *pool : {&NVBUFFER_StaticPool, &NVBUFFER_DynamicPool}) {
    EXPECT_EQ(pool->Priority, -1.0f);
    EXPECT_EQ(pool->Capacity, 0u);
  }
  BsdGeometry geometry{};
  ASSERT_EQ(RES_LoadBsd(&geometry, Fixture("two.bsd").c_str(), 1), 1u) << capture.text();
  EXPECT_EQ(geometry.Surfaces[0].InPool + geometry.Surfaces[1].InPool, 0u);
  EXPECT_EQ(NVBUFFER_StaticPool.VertexCount, 0u);
  BSD_FreeGeometry(&geometry);
}

// Every options object that starts sets the three values to their defaults, whatever was set
// before; the priority is stored clamped, and is -1.0 without the vertex array range.
TEST_F(BsdPool, AStartedOptionsObjectResetsTheThreeValues) {
  UseCompiledVertexArray = 0;
  NVBUFFER_StaticPool.DirtyReallocation = 1;
  VideoMemoryPriority = 0.5f;
  ASSERT_EQ(Shell("~/AddObject O StaticMeshOptionsClass;"), 1u) << capture.text();
  EXPECT_EQ(UseCompiledVertexArray, 1u);
  EXPECT_EQ(NVBUFFER_StaticPool.DirtyReallocation, 0u);
  EXPECT_EQ(VideoMemoryPriority, -1.0f);
  const OBJSYS_ObjectIdClass o = Id("~/O");
  EXPECT_EQ(Eval("{SetDirtyReallocation[True], SetUseCompiledVertexArray[False], SetVideoMemoryPriority[0.25]}", o),
            "List[True,False,0.250000]");
  EXPECT_EQ(NVBUFFER_StaticPool.DirtyReallocation, 1u);
  EXPECT_EQ(UseCompiledVertexArray, 0u);
  EXPECT_EQ(VideoMemoryPriority, -1.0f);
  EXPECT_EQ(Eval("{GetDirtyReallocation[], GetUseCompiledVertexArray[], GetVideoMemoryPriority[]}", o),
            "List[True,False,-1.000000]");
  ASSERT_EQ(Shell("~/AddObject P StaticMeshOptionsClass;"), 1u);
  EXPECT_EQ(NVBUFFER_StaticPool.DirtyReallocation, 0u);
  EXPECT_EQ(UseCompiledVertexArray, 1u);
  EXPECT_EQ(Shell("~/DelObject O;"), 1u);
  EXPECT_EQ(Shell("~/DelObject P;"), 1u);
}

}  // namespace
