// The radiosity records of a static mesh's surfaces: per vertex its world position and normal, its radiosity, the energy it received and its colour; per face its area vector and centroid, in the mesh's space and in the world. The film exposures turn radiosity into vertex colours.
#pragma once
#include <cstdint>

struct BsdGeometry;
struct OBJSYS_ObjectRecord;

// One surface's record. The four per-vertex float arrays are the four quarters of one 16-byte
// aligned block of V x 64 bytes, the four per-face arrays those of one block of F x 64 bytes; each
// element is four floats. The radiosity update fills the world fields at the start of each cycle
// (zero until then).
struct RDSTATIC_SurfaceInfo {
  uint32_t VertexCount;
  uint32_t Reserved1;
  float *WorldPositions;  // the start of the per-vertex block
  float *WorldNormals;
  float *Radiosity;       // red, green, blue and a fourth; zero when built
  float *Energy;          // received energy; zero when built
  void *Reserved2;
  uint8_t *Colors;        // V x red, green, blue, alpha (16-byte aligned); zero when built
  uint32_t FaceCount;     // the index count / 3, rounded down
  uint32_t Reserved3;
  float *WorldAreas;      // the start of the per-face block
  float *WorldCentroids;
  float *Areas;           // half the cross product of the face's two edges from its first corner, w 0
  float *Centroids;       // the mean of its corners, w 1
};

// Builds the records of the static mesh's surfaces (none for a mesh without surfaces), writing w
// 1 into every vertex position and 0 into every normal of the surfaces' own vertex blocks. 1; or 0
// after the report, with no records left.
uint32_t RDSTATIC_BuildObject(OBJSYS_ObjectRecord *mesh);
// The same for geometry whose surfaces all have vertex blocks of their own; a pooled surface is
// refused (its vertices are addressed through the pool, not per surface).
uint32_t RDSTATIC_BuildRecords(BsdGeometry *geometry, uint32_t *count, RDSTATIC_SurfaceInfo **records);
// Frees the records and their blocks and leaves none. 1.
uint32_t RDSTATIC_FreeObject(uint32_t *count, RDSTATIC_SurfaceInfo **records);

// The film exposures: each vertex's colour bytes from its radiosity and the reference level of
// red, green and blue (alpha 255). Linear saturates at the level; logarithmic spreads the dynamic
// range FILM_DynamicRange above the level over the bytes 1 to 255, 0 below it. A value that is
// not a number gives 0, a positive value over a level of 0 gives 255. 1.
uint32_t FILM_LinearExposure(RDSTATIC_SurfaceInfo *record, const float *level);
uint32_t FILM_LogarithmicExposure(RDSTATIC_SurfaceInfo *record, const float *level);
