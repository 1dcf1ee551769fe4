// The radiosity records of a static mesh: built from its surfaces' own vertex blocks (a mesh loaded into the static pool is loaded again into blocks of its own first), freed with them, and the two film exposures that fill their colours.
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/radiosty.h"

#include <cmath>
#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/records.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/bsd.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/nvbuffer.h"

namespace {

constexpr const char *RDSTATIC_Source = "statmesh/radiosty";
constexpr uint64_t RDSTATIC_ElementBytes = 16;   // four floats
constexpr uint64_t RDSTATIC_QuarterCount = 4;    // arrays in one block

uint32_t RDSTATIC_Fail(const char *text) {
  ERR_PushMessageDefine(RDSTATIC_Source, (uint16_t)__LINE__, "RDSTATIC_BuildObject", ERR_Error, ERR_Administrator,
                        text);
  return 0;
}

// One 16-byte aligned block of count elements in each of four arrays, whose starts it writes; a
// count of 0 needs none. False when it cannot be had.
bool RDSTATIC_Quarters(uint32_t count, float **arrays[4]) {
  for (uint32_t q = 0; q < RDSTATIC_QuarterCount; q++) *arrays[q] = nullptr;
  if (count == 0) return true;
  const uint64_t bytes = (uint64_t)count * RDSTATIC_ElementBytes * RDSTATIC_QuarterCount;
  if (bytes > 0xFFFFFFFFu) return false;
  float *block = (float *)MEM_GetAlignedMem((uint32_t)bytes, 16);
  if (!block) return false;
  for (uint32_t q = 0; q < RDSTATIC_QuarterCount; q++) *arrays[q] = block + (uint64_t)q * count * 4;
  return true;
}

// One surface's record from its own vertices; false with the report's text when a block fails.
const char *RDSTATIC_BuildSurface(RDSTATIC_SurfaceInfo *info, BsdSurface *surface) {
  const uint32_t v = surface->VertexCount;
  info->VertexCount = v;
  float **vertexArrays[4] = {&info->WorldPositions, &info->WorldNormals, &info->Radiosity, &info->Energy};
  if (!RDSTATIC_Quarters(v, vertexArrays))
    return "RDSTATIC_BuildObject, Failed to allocate memory for per vertex info array.\n";
  if (v) {
    info->Colors = (uint8_t *)MEM_GetAlignedMem(v * 4u, 16);
    if (!info->Colors) return "RDSTATIC_BuildObject, Failed to allocate memory color array.\n";
    std::memset(info->Colors, 0, (size_t)v * 4u);
  }
  const uint32_t f = surface->IndexCount / 3;
  info->FaceCount = f;
  float **faceArrays[4] = {&info->WorldAreas, &info->WorldCentroids, &info->Areas, &info->Centroids};
  if (!RDSTATIC_Quarters(f, faceArrays))
    return "RDSTATIC_BuildObject, Failed to allocate memory for per face info array.\n";
  NVBufferVertex *vertices = surface->OwnVertices;
  for (uint32_t k = 0; k < v; k++) {
    vertices[k].Position[3] = 1.0f;
    vertices[k].Normal[3] = 0.0f;
  }
  // Zero throughout, the world fields too: a record built during a radiosity cycle is placed at
  // the next cycle's start, and until then neither shoots nor receives (zero normals).
  if (v) std::memset(info->WorldPositions, 0, (size_t)v * RDSTATIC_ElementBytes * RDSTATIC_QuarterCount);
  if (f) std::memset(info->WorldAreas, 0, (size_t)f * RDSTATIC_ElementBytes * 2);
  const double third = 1.0 / 3.0;
  for (uint32_t face = 0; face < f; face++) {
    const float *a = vertices[surface->Indices[3 * face]].Position;
    const float *b = vertices[surface->Indices[3 * face + 1]].Position;
    const float *c = vertices[surface->Indices[3 * face + 2]].Position;
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    float *area = info->Areas + 4 * face, *centroid = info->Centroids + 4 * face;
    area[0] = 0.5f * (e1[1] * e2[2] - e2[1] * e1[2]);
    area[1] = 0.5f * (e1[2] * e2[0] - e1[0] * e2[2]);
    area[2] = 0.5f * (e1[0] * e2[1] - e2[0] * e1[1]);
    area[3] = 0.0f;
    for (uint32_t i = 0; i < 3; i++) centroid[i] = (float)((double)(a[i] + b[i] + c[i]) * third);
    centroid[3] = 1.0f;
  }
  return nullptr;
}

// A byte of a colour from an exposure's value: 0 for a value that is not a number or lies below
// 0, 255 above 255, else its integer part.
uint8_t FILM_Byte(double value) {
  if (!(value > 0.0)) return 0;
  if (value >= 255.0) return 255;
  return (uint8_t)value;
}

// Surfaces loaded into the static pool go into blocks of their own: the mesh's file is read again
// without the pool and takes the old geometry's place. False after the report when that fails; the
// old geometry then stays.
bool RDSTATIC_OwnGeometry(StaticMeshGlClientClass_Record *record) {
  BsdGeometry &geometry = record->Geometry;
  bool pooled = false;
  for (uint32_t s = 0; s < geometry.SurfaceCount; s++) pooled = pooled || geometry.Surfaces[s].InPool;
  if (!pooled) return true;
  BsdGeometry own{};
  if (!record->File || !RES_LoadBsd(&own, record->File, 0)) {
    ERR_PushMessageDefine(RDSTATIC_Source, (uint16_t)__LINE__, "RDSTATIC_BuildObject", ERR_Error, ERR_User,
                          (std::string("Failed to load Bsd file \"") + (record->File ? record->File : "") + "\"\n")
                              .c_str());
    return false;
  }
  BSD_FreeGeometry(&geometry);
  geometry = own;
  return true;
}

}  // namespace

uint32_t RDSTATIC_BuildRecords(BsdGeometry *geometry, uint32_t *count, RDSTATIC_SurfaceInfo **records) {
  if (geometry->SurfaceCount == 0) return 1;
  for (uint32_t s = 0; s < geometry->SurfaceCount; s++)
    if (geometry->Surfaces[s].InPool) return 0;
  RDSTATIC_FreeObject(count, records);
  const uint64_t bytes = (uint64_t)geometry->SurfaceCount * sizeof(RDSTATIC_SurfaceInfo);
  RDSTATIC_SurfaceInfo *built =
      bytes > 0xFFFFFFFFu ? nullptr
                          : (RDSTATIC_SurfaceInfo *)MEM_GetMemDefine((uint32_t)bytes, RDSTATIC_Source, (uint16_t)__LINE__);
  if (!built) return RDSTATIC_Fail("RD_BuildObject, Failed to allocate memory for array.\n");
  std::memset(built, 0, (size_t)bytes);
  *records = built;
  *count = geometry->SurfaceCount;
  for (uint32_t s = 0; s < geometry->SurfaceCount; s++) {
    if (const char *failure = RDSTATIC_BuildSurface(&built[s], &geometry->Surfaces[s])) {
      RDSTATIC_FreeObject(count, records);
      return RDSTATIC_Fail(failure);
    }
  }
  return 1;
}

uint32_t RDSTATIC_BuildObject(OBJSYS_ObjectRecord *mesh) {
  StaticMeshGlClientClass_Record *record = (StaticMeshGlClientClass_Record *)mesh;
  if (record->Geometry.SurfaceCount == 0) return 1;
  if (!RDSTATIC_OwnGeometry(record)) {
    RDSTATIC_FreeObject(&record->RadiosityCount, &record->Radiosity);
    return 0;
  }
  return RDSTATIC_BuildRecords(&record->Geometry, &record->RadiosityCount, &record->Radiosity);
}

uint32_t RDSTATIC_FreeObject(uint32_t *count, RDSTATIC_SurfaceInfo **records) {
  if (*records) {
    for (uint32_t s = 0; s < *count; s++) {
      RDSTATIC_SurfaceInfo &info = (*records)[s];
      if (info.WorldPositions) MEM_FreeAlignedMem(info.WorldPositions);
      if (info.Colors) MEM_FreeAlignedMem(info.Colors);
      if (info.WorldAreas) MEM_FreeAlignedMem(info.WorldAreas);
    }
    MEM_FreeMemDefine(records, RDSTATIC_Source, (uint16_t)__LINE__);
  }
  *records = nullptr;
  *count = 0;
  return 1;
}

uint32_t FILM_LinearExposure(RDSTATIC_SurfaceInfo *record, const float *level) {
  for (uint32_t k = 0; k < record->VertexCount; k++) {
    const float *radiosity = record->Radiosity + 4 * k;
    uint8_t *colour = record->Colors + 4 * k;
    for (uint32_t c = 0; c < 3; c++) {
      double share = (double)radiosity[c] / (double)level[c];
      if (share > 1.0) share = 1.0;  // one that is not a number stays so and gives 0
      colour[c] = FILM_Byte(255.0 * share);
    }
    colour[3] = 255;
  }
  return 1;
}

// y = 1 + 254 ln(c / level) / ln D: the level gives 1, level x D^((n - 1) / 254) gives n.
uint32_t FILM_LogarithmicExposure(RDSTATIC_SurfaceInfo *record, const float *level) {
  const double range = std::log(FILM_DynamicRange);
  for (uint32_t k = 0; k < record->VertexCount; k++) {
    const float *radiosity = record->Radiosity + 4 * k;
    uint8_t *colour = record->Colors + 4 * k;
    for (uint32_t c = 0; c < 3; c++)
      colour[c] = FILM_Byte(1.0 + 254.0 * std::log((double)radiosity[c] / (double)level[c]) / range);
    colour[3] = 255;
  }
  return 1;
}
