// The IMESH section for collision: its header and block, counts checked against the file's length, positions, faces.
#include "modules/physics/mrmfile/imesh.h"

#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"

namespace physics {

namespace {

// Reads one IMESH section into a record and two heap arrays. IMESH_Load checks the header, reads
// the fixed block into the base part of the record and weighs its counts against the bytes left in
// the file. Only then does IMESH_AllocateMem get the arrays, which the last reads fill. A failed
// load leaves no arrays behind; after a 1 they belong to the caller.
constexpr uint32_t MagicLength = 5;

// A block of size bytes, or null after the message.
void *Allocate(uint64_t size, const char *failure) {
  // The limit is tested before the cast: 400,000,000 positions of three 4-byte floats need
  // 4,800,000,000 bytes, which 32 bits would cut to 505,032,704.
  void *block = size <= UINT32_MAX ? MEM_GetMem((uint32_t)size) : nullptr;
  if (!block)
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "IMESH_AllocateMem", ERR_Error, ERR_Administrator, failure);
  return block;
}

uint32_t Refuse(IMESH_Structure *mesh, ERR_MessageLevel level, const char *text) {
  IMESH_FreeMem(mesh);
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "IMESH_Load", ERR_Error, level, text);
  return 0;
}

}  // namespace

double IMESH_Version(const char text[MRM_HeaderTextSize], uint32_t magicLength) {
  // The extra zeroed byte ends the text even when the header fills its whole field. With a magic
  // length of 5, "IMESH1.5" leaves "1.5".
  char number[MRM_HeaderTextSize + 1] = {};
  if (magicLength < MRM_HeaderTextSize) std::memcpy(number, text + magicLength, MRM_HeaderTextSize - magicLength);
  return STR_AscToDouble(number);
}

uint32_t IMESH_Truncated(const char *function) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_User,
                        "Unexpected end of physical mesh file.\n");
  return 0;
}

// When the faces fail, the vertex array stays in the record; the caller must free it, as
// IMESH_Load does through Refuse.
uint32_t IMESH_AllocateMem(IMESH_Structure *mesh) {
  if (mesh->VertexCount != 0) {
    mesh->Vertices = (float *)Allocate(uint64_t{mesh->VertexCount} * IMESH_PositionSize,
                                       "Failed to allocate memory for vertex array\n");
    if (!mesh->Vertices) return 0;
  }
  if (mesh->FaceCount != 0) {
    mesh->Faces =
        (uint32_t *)Allocate(uint64_t{mesh->FaceCount} * IMESH_FaceSize, "Failed to allocate memory for face array\n");
    if (!mesh->Faces) return 0;
  }
  return 1;
}

uint32_t IMESH_FreeMem(IMESH_Structure *mesh) {
  if (mesh->Vertices) MEM_FreeMem(&mesh->Vertices);
  if (mesh->Faces) MEM_FreeMem(&mesh->Faces);
  mesh->Vertices = nullptr;
  mesh->Faces = nullptr;
  return 1;
}

uint32_t IMESH_Load(IMESH_Structure *mesh, FILE_Handle *file) {
  // Nulls both pointers, so that Refuse can free the record at any later step. Arrays still held
  // from an earlier load would be lost here.
  std::memset(mesh, 0, sizeof *mesh);
  IMESH_HeaderRecord header;
  if (!FILE_ReadBinary(&header, sizeof header, file)) return IMESH_Truncated("IMESH_Load");
  if (std::memcmp(header.Text, "IMESH", MagicLength) != 0) {
    // The header text need not end in a zero, so the scan stops at the field's size.
    size_t length = 0;
    while (length < MRM_HeaderTextSize && header.Text[length] != 0) length++;
    const std::string text = "No valid IMESH file format (\"" + std::string(header.Text, length) + "\")\n";
    return Refuse(mesh, ERR_User, text.c_str());
  }
  if (IMESH_Version(header.Text, MagicLength) > MRM_MaxVersion)
    return Refuse(mesh, ERR_User, "Incompatible IMESH version\n");

  IMESH_BlockRecord *block = mesh;
  if (!FILE_ReadBinary(block, sizeof *block, file)) return IMESH_Truncated("IMESH_Load");
  if (mesh->Flags & IMESH_FlagsGenericData) return Refuse(mesh, ERR_Administrator, "Generic data not supported yet\n");

  // The arrays must lie within the file before anything is allocated for them.
  const uint64_t positions = uint64_t{mesh->VertexCount} * IMESH_PositionSize;
  const uint64_t faces = uint64_t{mesh->FaceCount} * IMESH_FaceSize;
  const int32_t offset = FILE_GetFileOffset(file);
  const uint64_t length = FILE_GetFileLength(file);
  // The offset is compared first because the unsigned subtraction would wrap. With 1000 bytes,
  // offset 700, 20 vertices (240) and 5 faces (60) just fit; a sixth face is refused.
  if (offset < 0 || (uint64_t)offset > length || positions + faces > length - (uint64_t)offset)
    return IMESH_Truncated("IMESH_Load");
  if (!IMESH_AllocateMem(mesh))
    return Refuse(mesh, ERR_Administrator, "IMESH_Load, Failed to allocate memory for mesh.\n");
  if ((positions && !FILE_ReadBinary(mesh->Vertices, (uint32_t)positions, file)) ||
      (faces && !FILE_ReadBinary(mesh->Faces, (uint32_t)faces, file))) {
    // IMESH_Truncated only reports, unlike Refuse, so the arrays are freed here.
    IMESH_FreeMem(mesh);
    return IMESH_Truncated("IMESH_Load");
  }
  return 1;
}

}  // namespace physics
