// IMESH: the mesh of a multi-resolution mesh file in memory (positions, faces, materials, texture coordinates,
// normals, face attributes and the chain of faces of each material), read from the file's IMESH section.
#pragma once
#include <cstdint>

#include "modules/vr/classes/prs/object/mesh/mrmlayout.h"

struct FILE_Handle;

// Materials and face attributes keep their file layout in memory.
typedef IMESH_MaterialRecord IMESH_Material;
typedef IMESH_FaceAttributeRecord IMESH_FaceAttribute;

// No face in a chain; in a face attribute, no normal or texture coordinate (or, in a mesh without materials, no
// material).
constexpr uint32_t IMESH_None = 0xFFFFFFFFu;

// The faces of each material as ascending chains, so that a draw walks a material's faces without searching.
struct IMESH_OptimizationData {
  uint32_t *FirstFace;  // per material: its lowest face, or IMESH_None
  uint32_t *NextFace;   // per face: the next higher face of the same material, or IMESH_None
};

// Every array is null when its count is 0; arrays keep their full size while the level of detail changes the
// current counts. Every corner index is below VertexCount; every face attribute names a material below
// MaterialCount (IMESH_None when the mesh has no material) and normals and texture coordinates below their counts
// or IMESH_None.
struct IMESH_Mesh {
  uint8_t Block[256];    // the section's block, as read
  uint32_t VertexCount;  // current counts: the full counts after loading
  uint32_t FaceCount;
  uint32_t MaterialCount;
  uint32_t TexCoordCount;
  uint32_t NormalCount;
  uint32_t StripCount;                  // always 0
  uint32_t Flags;                       // as in the file
  float *Positions;                     // VertexCount x 3, in engine units
  uint32_t *Faces;                      // FaceCount x 3 corner position indices
  float *TexCoords;                     // TexCoordCount x 2
  float *Normals;                       // NormalCount x 3
  IMESH_FaceAttribute *FaceAttributes;  // one per face; supplied by the loader when the file has none
  IMESH_Material *Materials;
  IMESH_OptimizationData *Optimization;
};

// Reads an IMESH section from the file's current position into a new mesh; 1, or 0 with nothing kept.
uint32_t IMESH_Load(IMESH_Mesh **mesh, FILE_Handle *file);
// Allocates the arrays of a mesh whose counts are filled in; 0 at the first that fails.
uint32_t IMESH_AllocateMem(IMESH_Mesh *mesh);
// Builds the material chains from the face attributes.
uint32_t IMESH_CreateOptimizationData(IMESH_Mesh *mesh);
// Frees the mesh and every array it holds; null is allowed. 1.
uint32_t IMESH_Free(IMESH_Mesh *mesh);

// The version in a header text after its magic letters: the longest decimal number there (white space before it
// allowed), or 0 when none follows.
double IMESH_HeaderVersion(const char text[MRM_HeaderTextSize], uint32_t magicLength);
