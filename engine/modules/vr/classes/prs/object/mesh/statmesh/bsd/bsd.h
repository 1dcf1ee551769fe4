// The reader of BSD files (binary surface descriptions): indexed triangle lists of interleaved vertices, kept in the
// static pool or in blocks of their own, for static meshes and mesh resources.
#pragma once
#include <cstdint>

struct NVBufferVertex;

// One surface. Every index lies in [FirstVertex, FirstVertex + VertexCount): a pooled surface's
// indices address the whole pool, an own surface's its own vertices.
struct BsdSurface {
  uint32_t InPool;       // 1: the vertices live in the pool; 0: in OwnVertices
  uint32_t FirstVertex;  // the surface's first vertex in the pool; 0 for an own block
  uint32_t IndexCount;   // three per triangle
  uint32_t *Indices;     // 4-byte aligned block
  uint32_t VertexCount;
  NVBufferVertex *OwnVertices;  // 32-byte aligned block; null for a pooled surface
};

// The surfaces of one file; empty (0, null) when nothing is loaded.
struct BsdGeometry {
  uint32_t SurfaceCount;
  BsdSurface *Surfaces;  // 16-byte aligned block
};

// Reads the file into the empty geometry: its surfaces into NVBUFFER_StaticPool where usePool is
// set and the pool has room, else into blocks of their own. 1; or 0 after the report, the
// geometry left empty. A file whose table, arrays or indices leave it is refused whole.
uint32_t RES_LoadBsd(BsdGeometry *geometry, const char *name, uint32_t usePool);
// Frees what the geometry holds (pooled vertices stay in their pool) and leaves it empty.
void BSD_FreeGeometry(BsdGeometry *geometry);
// 1 when every index of the surface lies in its range; else 0 after printing why.
uint32_t STATICMESH_CheckForBoundaries(const BsdSurface *surface);
