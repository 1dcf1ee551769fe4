// Multi-resolution mesh files: the byte layout of the MRM section (header, vertex splits, face updates) and of the
// IMESH section that follows it (header, block of counts, materials, face attributes), shared by every reader.
#pragma once
#include <cstddef>
#include <cstdint>

// A file is little endian and packed: every record and array follows the previous one directly.
//   MRM section:   MRM_HeaderRecord, N MRM_VertexSplitRecord, uint32 U, U MRM_FaceUpdateRecord
//   IMESH section: IMESH_HeaderRecord, IMESH_BlockRecord, then V positions (3 float32), F faces (3 uint32 corner
//                  position indices), M IMESH_MaterialRecord, T texture coordinates (2 float32), Nn normals
//                  (3 float32), and F IMESH_FaceAttributeRecord when flag bit 0 is set.
// Positions are stored in hundredths of the engine's length unit.

enum : uint32_t {
  MRM_HeaderTextSize = 32,  // "MRM" or "IMESH", then the version as a decimal number
  IMESH_PositionSize = 12,  // the bytes of one element of the plain arrays
  IMESH_FaceSize = 12,
  IMESH_TexCoordSize = 8,
  IMESH_NormalSize = 12,
};
// Both sections are read up to this version.
constexpr double MRM_MaxVersion = 1.0;

// Flag bits of the IMESH block.
enum : uint32_t {
  IMESH_FlagFaceAttributes = 1u << 0,  // the face attribute array is present
  IMESH_FlagsGenericData = 0xFu << 2,  // bits 2 to 5: generic data, which no reader supports
};

// What a face update sets in its face; any other kind is ignored.
enum : uint32_t {
  MRM_UpdateCorner0 = 1,  // position index of corner 0, 1, 2
  MRM_UpdateCorner1 = 2,
  MRM_UpdateCorner2 = 3,
  MRM_UpdateNormal0 = 4,  // normal index of corner 0, 1, 2 (face attribute)
  MRM_UpdateNormal1 = 5,
  MRM_UpdateNormal2 = 6,
  MRM_UpdateTexCoord0 = 7,  // texture coordinate index of corner 0, 1, 2 (face attribute)
  MRM_UpdateTexCoord1 = 8,
  MRM_UpdateTexCoord2 = 9,
};

#pragma pack(push, 1)
struct MRM_HeaderRecord {
  char Text[MRM_HeaderTextSize];  // "MRM" and the version
  uint32_t VertexSplitCount;      // N; equals the IMESH vertex count
  uint32_t FaceCount;             // the full face count; equals the IMESH face count
};
// Split i introduces vertex i and owns the next FaceUpdateCount face updates, in split order.
struct MRM_VertexSplitRecord {
  uint32_t Reserved0;  // not interpreted
  uint32_t Reserved1;
  uint16_t FacesAdded;
  uint16_t NormalsAdded;
  uint16_t TexCoordsAdded;
  uint16_t FaceUpdateCount;
};
struct MRM_FaceUpdateRecord {
  uint32_t Face;       // index into the faces and the face attributes
  uint32_t Kind;       // MRM_Update*
  uint32_t Collapsed;  // the field's value while the split is undone
  uint32_t Applied;    // and while it is applied
};
struct IMESH_HeaderRecord {
  char Text[MRM_HeaderTextSize];  // "IMESH" and the version
};
struct IMESH_BlockRecord {
  uint8_t Block[256];  // not interpreted
  uint32_t VertexCount;
  uint32_t FaceCount;
  uint32_t MaterialCount;
  uint32_t TexCoordCount;
  uint32_t NormalCount;
  uint32_t StripCount;  // 0 in a multi-resolution mesh
  uint32_t Flags;       // IMESH_Flag*
};
struct IMESH_MaterialRecord {
  uint8_t Reserved0[256];  // not interpreted
  float Ambient[4];        // red, green, blue, alpha
  float Diffuse[4];
  float Specular[4];
  float Shininess;  // specular exponent
  uint8_t Reserved1[516];
};
// One per face, in the order of the faces.
struct IMESH_FaceAttributeRecord {
  uint32_t Material;
  uint32_t Reserved;  // not interpreted
  uint32_t TexCoord[3];
  uint32_t Normal[3];
};
#pragma pack(pop)

static_assert(sizeof(MRM_HeaderRecord) == 40);
static_assert(offsetof(MRM_HeaderRecord, VertexSplitCount) == 32);
static_assert(offsetof(MRM_HeaderRecord, FaceCount) == 36);
static_assert(sizeof(MRM_VertexSplitRecord) == 16);
static_assert(offsetof(MRM_VertexSplitRecord, Reserved1) == 4);
static_assert(offsetof(MRM_VertexSplitRecord, FacesAdded) == 8);
static_assert(offsetof(MRM_VertexSplitRecord, NormalsAdded) == 10);
static_assert(offsetof(MRM_VertexSplitRecord, TexCoordsAdded) == 12);
static_assert(offsetof(MRM_VertexSplitRecord, FaceUpdateCount) == 14);
static_assert(sizeof(MRM_FaceUpdateRecord) == 16);
static_assert(offsetof(MRM_FaceUpdateRecord, Kind) == 4);
static_assert(offsetof(MRM_FaceUpdateRecord, Collapsed) == 8);
static_assert(offsetof(MRM_FaceUpdateRecord, Applied) == 12);
static_assert(sizeof(IMESH_HeaderRecord) == 32);
static_assert(sizeof(IMESH_BlockRecord) == 284);
static_assert(offsetof(IMESH_BlockRecord, VertexCount) == 288 - 32);
static_assert(offsetof(IMESH_BlockRecord, FaceCount) == 292 - 32);
static_assert(offsetof(IMESH_BlockRecord, MaterialCount) == 296 - 32);
static_assert(offsetof(IMESH_BlockRecord, TexCoordCount) == 300 - 32);
static_assert(offsetof(IMESH_BlockRecord, NormalCount) == 304 - 32);
static_assert(offsetof(IMESH_BlockRecord, StripCount) == 308 - 32);
static_assert(offsetof(IMESH_BlockRecord, Flags) == 312 - 32);
static_assert(sizeof(IMESH_MaterialRecord) == 824);
static_assert(offsetof(IMESH_MaterialRecord, Ambient) == 256);
static_assert(offsetof(IMESH_MaterialRecord, Diffuse) == 272);
static_assert(offsetof(IMESH_MaterialRecord, Specular) == 288);
static_assert(offsetof(IMESH_MaterialRecord, Shininess) == 304);
static_assert(offsetof(IMESH_MaterialRecord, Reserved1) == 308);
static_assert(sizeof(IMESH_FaceAttributeRecord) == 32);
static_assert(offsetof(IMESH_FaceAttributeRecord, Reserved) == 4);
static_assert(offsetof(IMESH_FaceAttributeRecord, TexCoord) == 8);
static_assert(offsetof(IMESH_FaceAttributeRecord, Normal) == 20);
