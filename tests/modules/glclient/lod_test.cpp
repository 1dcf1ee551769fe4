// The level of detail of a multi-resolution mesh: a generated mesh whose splits write every kind of field, collapsed to each count and split back, the detail ratio from the view and the object's settings, and the updates that are skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "modules/glclient/levels.h"
#include "modules/glclient/render.h"
#include "modules/vr/classes/prs/object/mesh/gl/lod.h"
#include "modules/vr/classes/prs/object/mesh/mrmfile/mrmfile.h"

namespace {

// What a mesh shows at one count: its active counts, and the corners and face attributes of its
// active faces (those beyond them are not part of the level).
struct Level {
  uint32_t vertices, faces, normals, coordinates;
  std::vector<uint32_t> corners;
  std::vector<IMESH_FaceAttribute> attributes;
  bool operator==(const Level &o) const {
    return vertices == o.vertices && faces == o.faces && normals == o.normals && coordinates == o.coordinates &&
           std::memcmp(corners.data(), o.corners.data(), 3ull * faces * sizeof(uint32_t)) == 0 &&
           std::memcmp(attributes.data(), o.attributes.data(), faces * sizeof(IMESH_FaceAttribute)) == 0;
  }
};

// A mesh of n vertex splits built by playing them forward from the coarsest mesh: split i adds one
// face, a normal and a texture coordinate, and rewrites fields of earlier faces of every kind (1 to
// 9) with values in range; a kind of no field (10) and values out of range for a corner, a normal
// and a texture coordinate ride along and must change nothing. levels[k] is the mesh with k splits
// applied; the arrays end at full detail.
struct GeneratedMesh {
  std::vector<uint32_t> corners;
  std::vector<IMESH_FaceAttribute> attributes;
  std::vector<MRM_FaceUpdate> faceUpdates;
  std::vector<MRM_VertexUpdate> vertexUpdates;
  std::vector<Level> levels;
  IMESH_Mesh mesh{};
  MRM_Update update{};
  MRM_Object object{};

  explicit GeneratedMesh(uint32_t n, bool rewrites = true) {
    std::mt19937 random(7);
    corners.assign(3ull * n, 0);
    attributes.assign(n, IMESH_FaceAttribute{});
    for (IMESH_FaceAttribute &a : attributes)
      for (int c = 0; c < 3; c++) a.Normal[c] = a.TexCoord[c] = IMESH_None;
    std::vector<uint32_t> perSplit(n, 0);
    mesh.Faces = corners.data();
    mesh.FaceAttributes = attributes.data();
    levels.push_back(Snapshot());
    for (uint32_t i = 0; i < n; i++) {
      // The new face i, written as the split makes it (its corners among the vertices so far).
      for (int c = 0; c < 3; c++) {
        corners[3ull * i + c] = random() % (i + 1);
        attributes[i].Normal[c] = random() % (i + 1);
        attributes[i].TexCoord[c] = random() % (i + 1);
      }
      const uint32_t kinds = rewrites && i > 0 ? 13 : 0;
      for (uint32_t kind = 1; kind <= kinds; kind++) {
        MRM_FaceUpdate f{};
        f.Face = random() % i;
        // 11 to 13: a corner, a normal and a texture coordinate beyond their arrays, either way.
        const bool outside = kind > 10;
        f.Kind = kind == 11   ? MRM_UpdateCorner0
                 : kind == 12 ? MRM_UpdateNormal0
                 : kind == 13 ? MRM_UpdateTexCoord0
                              : kind;
        uint32_t *field = Field(f.Face, f.Kind);
        f.Collapsed = outside ? n + 5 : field ? *field : 0;
        f.Applied = outside ? n + 5 : random() % (i + 1);
        if (field && kind <= 9) *field = f.Applied;
        faceUpdates.push_back(f);
        perSplit[i]++;
      }
      mesh.VertexCount = i + 1;
      mesh.FaceCount = mesh.NormalCount = mesh.TexCoordCount = i + 1;
      levels.push_back(Snapshot());
    }
    size_t at = 0;
    for (uint32_t i = 0; i < n; i++) {
      MRM_VertexUpdate v{};
      v.FacesAdded = v.NormalsAdded = v.TexCoordsAdded = 1;
      v.FaceUpdateCount = (uint16_t)perSplit[i];
      vertexUpdates.push_back(v);
    }
    for (uint32_t i = 0; i < n; i++) {
      vertexUpdates[i].FaceUpdates = perSplit[i] ? faceUpdates.data() + at : nullptr;
      at += perSplit[i];
    }
    update = {n, n, n, n, vertexUpdates.data()};
    object.Update = &update;
    object.Mesh = &mesh;
  }
  uint32_t *Field(uint32_t face, uint32_t kind) {
    if (kind >= 1 && kind <= 3) return &corners[3ull * face + kind - 1];
    if (kind >= 4 && kind <= 6) return &attributes[face].Normal[kind - 4];
    if (kind >= 7 && kind <= 9) return &attributes[face].TexCoord[kind - 7];
    return nullptr;
  }
  Level Snapshot() const {
    return {mesh.VertexCount, mesh.FaceCount, mesh.NormalCount, mesh.TexCoordCount, corners, attributes};
  }
};

// From full detail to every count and back: each count shows exactly the mesh of that many
// splits, and full detail comes back byte for byte.
TEST(MeshLevelOfDetail, EveryCountIsTheMeshOfThatManySplits) {
  GeneratedMesh g(40);
  const Level full = g.levels.back();
  const std::vector<uint32_t> fullCorners = g.corners;
  const std::vector<IMESH_FaceAttribute> fullAttributes = g.attributes;
  for (uint32_t k = 0; k <= 40; k++) {
    SCOPED_TRACE(k);
    MRM_SetVertexCount(&g.object, k);
    EXPECT_TRUE(g.Snapshot() == g.levels[k]);
    MRM_SetVertexCount(&g.object, 40);
    EXPECT_TRUE(g.Snapshot() == full);
  }
  // Between two lower levels in both directions, and requests beyond the range.
  MRM_SetVertexCount(&g.object, 7);
  MRM_SetVertexCount(&g.object, 23);
  EXPECT_TRUE(g.Snapshot() == g.levels[23]);
  MRM_CollapseVertices(&g.object, 100);
  EXPECT_TRUE(g.Snapshot() == g.levels[0]);
  MRM_SplitVertices(&g.object, 100);
  EXPECT_TRUE(g.Snapshot() == full);
  EXPECT_EQ(g.corners, fullCorners);
  EXPECT_EQ(std::memcmp(g.attributes.data(), fullAttributes.data(), fullAttributes.size() * sizeof(IMESH_FaceAttribute)),
            0);
  MRM_SetVertexCount(&g.object, 1000);
  EXPECT_TRUE(g.Snapshot() == full);
  // The same count again applies nothing.
  const uint64_t applied = MRM_AppliedUpdateCount();
  MRM_SetVertexCount(&g.object, 40);
  EXPECT_EQ(MRM_AppliedUpdateCount(), applied);
}

// The ratio from the view's Detail and the object's Factor, Begin, HalfDistance and Radius.
TEST(MeshLevelOfDetail, TheViewAndTheSettingsGiveTheRatio) {
  GeneratedMesh g(1000, false);
  MeshGlClientClass_Record record{};
  record.Mrm = &g.object;
  GLCLN_RenderView view{};
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float halfAt10 = (float)(0.693147180559945309417L / 100.0L);
  const struct {
    const char *what;
    float detail, factor, begin, radius, coefficient, distanceSquared;
    uint32_t low, high;
  } cases[] = {
      {"HalfDistance Infinity, near", 1, 1, 0, inf, 0, 1, 1000, 1000},
      {"HalfDistance Infinity, far", 1, 1, 0, inf, 0, 1e30f, 1000, 1000},
      {"at the half distance", 1, 1, 0, inf, halfAt10, 100, 499, 501},
      {"twice the half distance", 1, 1, 0, inf, halfAt10, 400, 62, 63},
      {"Factor 0", 1, 0, 0, inf, 0, 1, 0, 0},
      {"Detail below 0", -1, 1, 0, inf, 0, 1, 0, 0},
      {"Factor 0.25", 1, 0.25f, 0, inf, 0, 1, 250, 250},
      {"Begin with Radius Infinity", 1, 1, 4, inf, halfAt10, 1e6f, 1000, 1000},
      {"Begin 4, Radius 2, inside", 1, 1, 4, 2, halfAt10, 15.9f, 1000, 1000},
      {"Begin 4, Radius 2, beyond", 1, 1, 4, 2, halfAt10, 116, 499, 501},
      {"a Factor that is not a number", 1, nan, 0, inf, 0, 1, 0, 0},
      {"HalfDistance 0", 1, 1, 0, inf, inf, 1, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    view.Detail = c.detail;
    record.Factor = c.factor;
    record.Begin = c.begin;
    record.Object.Radius = c.radius;
    record.HalfDistance = c.coefficient;
    ASSERT_EQ(MRM_UpdateLevelOfDetail((OBJSYS_ObjectRecord *)&record, &view, c.distanceSquared), 1u);
    EXPECT_GE(g.mesh.VertexCount, c.low);
    EXPECT_LE(g.mesh.VertexCount, c.high);
    EXPECT_EQ(g.mesh.FaceCount, g.mesh.VertexCount);
  }
  EXPECT_EQ(MRM_SetDetailRatio(&g.object, 2.0f), 1u);
  EXPECT_EQ(g.mesh.VertexCount, 1000u);
  MRM_SetDetailRatio(&g.object, -inf);
  EXPECT_EQ(g.mesh.VertexCount, 0u);
  // An object without a mesh is left alone.
  record.Mrm = nullptr;
  EXPECT_EQ(MRM_UpdateLevelOfDetail((OBJSYS_ObjectRecord *)&record, &view, 1), 1u);
}

}  // namespace
