// The physics module's reader of a mesh file's IMESH section: its counts, positions and triangles, all collision needs.
#pragma once
#include <cstdint>

#include "modules/vr/classes/prs/object/mesh/mrmlayout.h"

struct FILE_Handle;

// The reader's names are the physics module's own: the GL client reads the same files with
// functions of the same names.
namespace physics {

// The section as this reader keeps it: the block as read (its 256 bytes, the seven counts and the
// flags), and the two arrays that it reads (null while their count is 0). Everything else of the
// section is skipped.
struct IMESH_Structure : IMESH_BlockRecord {
  float *Vertices;  // VertexCount x 3, as stored (hundredths of a unit)
  uint32_t *Faces;  // FaceCount x 3 vertex indices
};

// Reads the section from the file's current position into the record (cleared first): 1, or 0
// after its message with the record's arrays freed. The counts are checked against the bytes the
// file still holds before anything is allocated, and every read against the bytes it delivered.
uint32_t IMESH_Load(IMESH_Structure *mesh, FILE_Handle *file);
// Allocates the vertex and face index arrays of a record whose counts are set: 1, or 0 after
// "Failed to allocate memory for vertex array\n" or "... face array\n".
uint32_t IMESH_AllocateMem(IMESH_Structure *mesh);
// Frees the record's arrays. 1.
uint32_t IMESH_FreeMem(IMESH_Structure *mesh);

// The version written after a header's magic letters, as the number at the start of that text
// (0.0 when none).
double IMESH_Version(const char text[MRM_HeaderTextSize], uint32_t magicLength);
// The refusal of a file that ends before what its counts declare: "Unexpected end of physical
// mesh file.\n". 0.
uint32_t IMESH_Truncated(const char *function);

}  // namespace physics
