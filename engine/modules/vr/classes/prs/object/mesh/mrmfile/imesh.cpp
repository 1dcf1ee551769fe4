// The IMESH section of a multi-resolution mesh file: its header and counts checked against the file's length before
// anything is allocated, its arrays read in one piece each, every index checked against its array, and the material
// chains built in one pass over the faces.
#include "modules/vr/classes/prs/object/mesh/mrmfile/imesh.h"

#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"

namespace {

// No array of a mesh is larger: every size is checked against it in 64 bits before the allocator is asked.
constexpr uint64_t MaxArrayBytes = 0x7FFFFFFFu;
constexpr uint32_t MagicLength = 5;

uint32_t Report(uint16_t line, const char *function, ERR_MessageType type, ERR_MessageLevel level, const char *text) {
  ERR_PushMessageDefine(__FILE__, line, function, type, level, text);
  return 0;
}

// A section that does not hold what its counts declare, or whose indices leave their arrays.
uint32_t Invalid(uint16_t line, const char *reason) {
  const std::string text = std::string("No valid IMESH file format (") + reason + ")\n";
  return Report(line, "IMESH_Load", ERR_Error, ERR_User, text.c_str());
}

// The header as text for a message: up to its first zero byte, at most 31 characters.
std::string HeaderText(const IMESH_HeaderRecord &header) {
  size_t length = 0;
  while (length < MRM_HeaderTextSize - 1 && header.Text[length] != 0) length++;
  return std::string(header.Text, length);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The bytes of each array as the file stores them.
struct ArraySizes {
  uint64_t positions, faces, materials, texCoords, normals, attributes;
};
ArraySizes SizesOf(const IMESH_Mesh &mesh) {
  ArraySizes sizes;
  sizes.positions = uint64_t{mesh.VertexCount} * IMESH_PositionSize;
  sizes.faces = uint64_t{mesh.FaceCount} * IMESH_FaceSize;
  sizes.materials = uint64_t{mesh.MaterialCount} * sizeof(IMESH_Material);
  sizes.texCoords = uint64_t{mesh.TexCoordCount} * IMESH_TexCoordSize;
  sizes.normals = uint64_t{mesh.NormalCount} * IMESH_NormalSize;
  sizes.attributes = uint64_t{mesh.FaceCount} * sizeof(IMESH_FaceAttribute);
  return sizes;
}

// A block of the size, or null with the message when it is too large or cannot be had.
void *Allocate(uint64_t size, const char *failure) {
  void *block = size <= MaxArrayBytes ? MEM_GetMem(static_cast<uint32_t>(size)) : nullptr;
  if (block == nullptr) Report((uint16_t)__LINE__, "IMESH_AllocateMem", ERR_Error, ERR_Administrator, failure);
  return block;
}

// Reads size bytes into the array when it has any.
bool ReadArray(void *array, uint64_t size, FILE_Handle *file) {
  return size == 0 || FILE_ReadBinary(array, static_cast<uint32_t>(size), file) != 0;
}

bool InRangeOrNone(uint32_t index, uint32_t count) { return index < count || index == IMESH_None; }

// The reason a loaded mesh's indices are refused, or null when every one lies inside its array. Attributes that the
// loader supplied are right as they are.
const char *IndexFault(const IMESH_Mesh &mesh, bool attributesRead) {
  const uint64_t corners = uint64_t{mesh.FaceCount} * 3;
  for (uint64_t i = 0; i < corners; i++)
    if (mesh.Faces[i] >= mesh.VertexCount) return "corner index out of range";
  for (uint32_t f = 0; attributesRead && f < mesh.FaceCount; f++) {
    const IMESH_FaceAttribute &attribute = mesh.FaceAttributes[f];
    if (attribute.Material >= mesh.MaterialCount) return "material index out of range";
    for (uint32_t c = 0; c < 3; c++) {
      if (!InRangeOrNone(attribute.TexCoord[c], mesh.TexCoordCount)) return "texture coordinate index out of range";
      if (!InRangeOrNone(attribute.Normal[c], mesh.NormalCount)) return "normal index out of range";
    }
  }
  return nullptr;
}

// The attributes of a file without them: material 0 (none in a mesh without materials), no normal and no texture
// coordinate at any corner.
void SupplyAttributes(IMESH_Mesh *mesh) {
  for (uint32_t f = 0; f < mesh->FaceCount; f++) {
    IMESH_FaceAttribute &attribute = mesh->FaceAttributes[f];
    attribute.Material = mesh->MaterialCount > 0 ? 0 : IMESH_None;
    attribute.Reserved = 0;
    for (uint32_t c = 0; c < 3; c++) attribute.TexCoord[c] = attribute.Normal[c] = IMESH_None;
  }
}

}  // namespace

double IMESH_HeaderVersion(const char text[MRM_HeaderTextSize], uint32_t magicLength) {
  if (magicLength >= MRM_HeaderTextSize) return 0.0;
  // The number is cut out first, so that the conversion sees nothing but a plain decimal number.
  const char *p = text + magicLength;
  const char *const end = text + MRM_HeaderTextSize;
  while (p < end && IsSpace(*p)) p++;
  const char *const start = p;
  if (p < end && (*p == '+' || *p == '-')) p++;
  uint32_t digits = 0;
  while (p < end && IsDigit(*p)) p++, digits++;
  if (p < end && *p == '.') {
    p++;
    while (p < end && IsDigit(*p)) p++, digits++;
  }
  if (digits == 0) return 0.0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char *q = p + 1;
    if (q < end && (*q == '+' || *q == '-')) q++;
    if (q < end && IsDigit(*q)) {
      while (q < end && IsDigit(*q)) q++;
      p = q;
    }
  }
  char number[MRM_HeaderTextSize + 1];
  std::memcpy(number, start, static_cast<size_t>(p - start));
  number[p - start] = 0;
  return STR_StringToDouble(number, nullptr);
}

uint32_t IMESH_AllocateMem(IMESH_Mesh *mesh) {
  if (mesh == nullptr) return 0;
  const ArraySizes sizes = SizesOf(*mesh);
  struct Array {
    void **array;
    uint64_t size;
    const char *failure;
  } const arrays[] = {
      {reinterpret_cast<void **>(&mesh->Positions), sizes.positions, "Failed to allocate memory for vertex array\n"},
      {reinterpret_cast<void **>(&mesh->Faces), sizes.faces, "Failed to allocate memory for face array\n"},
      {reinterpret_cast<void **>(&mesh->Materials), sizes.materials, "Failed to allocate memory for material array\n"},
      {reinterpret_cast<void **>(&mesh->TexCoords), sizes.texCoords,
       "Failed to allocate memory for texture coordinate array\n"},
      {reinterpret_cast<void **>(&mesh->Normals), sizes.normals, "Failed to allocate memory for normal array\n"},
      // Every face has an attribute: the loader supplies them when the file has none.
      {reinterpret_cast<void **>(&mesh->FaceAttributes), sizes.attributes,
       "Failed to allocate memory for face attribute array\n"},
  };
  for (const Array &a : arrays) {
    if (a.size == 0) continue;
    if ((*a.array = Allocate(a.size, a.failure)) == nullptr) return 0;
  }
  return 1;
}

uint32_t IMESH_CreateOptimizationData(IMESH_Mesh *mesh) {
  if (mesh == nullptr) return 0;
  auto *data = static_cast<IMESH_OptimizationData *>(MEM_GetMem(sizeof(IMESH_OptimizationData)));
  if (data == nullptr)
    return Report((uint16_t)__LINE__, __func__, ERR_Error, ERR_Administrator,
                  "Failed to allocate optimization structure for IMESH\n");
  const uint32_t materials = mesh->MaterialCount, faces = mesh->FaceCount;
  data->FirstFace = materials > 0 ? static_cast<uint32_t *>(MEM_GetMem(materials * 4u)) : nullptr;
  data->NextFace = faces > 0 ? static_cast<uint32_t *>(MEM_GetMem(faces * 4u)) : nullptr;
  if ((materials > 0 && data->FirstFace == nullptr) || (faces > 0 && data->NextFace == nullptr)) {
    if (data->FirstFace != nullptr) MEM_FreeMem(&data->FirstFace);
    if (data->NextFace != nullptr) MEM_FreeMem(&data->NextFace);
    MEM_FreeMem(&data);
    return Report((uint16_t)__LINE__, __func__, ERR_Error, ERR_Administrator,
                  "Failed to allocate optimization data for IMESH\n");
  }
  // Walking the faces from the last, the face seen last of each material is the next one above the current face of
  // that material, and at the end the lowest: the chains ascend, each ends in IMESH_None.
  for (uint32_t m = 0; m < materials; m++) data->FirstFace[m] = IMESH_None;
  for (uint32_t f = faces; f-- > 0;) {
    const uint32_t m = mesh->FaceAttributes != nullptr ? mesh->FaceAttributes[f].Material : IMESH_None;
    if (m < materials) {
      data->NextFace[f] = data->FirstFace[m];
      data->FirstFace[m] = f;
    } else {
      data->NextFace[f] = IMESH_None;
    }
  }
  if (IMESH_OptimizationData *old = mesh->Optimization) {
    if (old->FirstFace != nullptr) MEM_FreeMem(&old->FirstFace);
    if (old->NextFace != nullptr) MEM_FreeMem(&old->NextFace);
    MEM_FreeMem(&old);
  }
  mesh->Optimization = data;
  return 1;
}

uint32_t IMESH_Load(IMESH_Mesh **mesh, FILE_Handle *file) {
  if (mesh == nullptr || file == nullptr) return 0;
  const int32_t start = FILE_GetFileOffset(file);
  const uint64_t length = FILE_GetFileLength(file);

  IMESH_HeaderRecord header;
  if (!FILE_ReadBinary(&header, sizeof header, file)) return Invalid((uint16_t)__LINE__, "file too short");
  if (std::memcmp(header.Text, "IMESH", MagicLength) != 0) {
    const std::string text = "No valid IMESH file format (\"" + HeaderText(header) + "\")\n";
    return Report((uint16_t)__LINE__, __func__, ERR_Error, ERR_User, text.c_str());
  }
  if (IMESH_HeaderVersion(header.Text, MagicLength) > MRM_MaxVersion)
    return Report((uint16_t)__LINE__, __func__, ERR_Error, ERR_User, "Incompatible IMESH version\n");

  IMESH_BlockRecord block;
  if (!FILE_ReadBinary(&block, sizeof block, file)) return Invalid((uint16_t)__LINE__, "file too short");
  if (block.Flags & IMESH_FlagsGenericData)
    return Report((uint16_t)__LINE__, __func__, ERR_Error, ERR_Administrator, "Generic data not supported jet.\n");
  if (block.StripCount != 0)
    return Report((uint16_t)__LINE__, __func__, ERR_Error, ERR_Administrator,
                  "Triangle strips are not allowed in a MRM.\n");

  // The counts against the bytes that follow, before anything is allocated for them.
  IMESH_Mesh counts{};
  counts.VertexCount = block.VertexCount;
  counts.FaceCount = block.FaceCount;
  counts.MaterialCount = block.MaterialCount;
  counts.TexCoordCount = block.TexCoordCount;
  counts.NormalCount = block.NormalCount;
  const ArraySizes sizes = SizesOf(counts);
  const bool hasAttributes = (block.Flags & IMESH_FlagFaceAttributes) != 0;
  const uint64_t stored = sizes.positions + sizes.faces + sizes.materials + sizes.texCoords + sizes.normals +
                          (hasAttributes ? sizes.attributes : 0);
  const uint64_t arraysStart = static_cast<uint64_t>(start) + sizeof header + sizeof block;
  if (start < 0 || arraysStart > length || stored > length - arraysStart)
    return Invalid((uint16_t)__LINE__, "file too short");
  if (sizes.attributes > MaxArrayBytes) return Invalid((uint16_t)__LINE__, "too many faces");

  auto *loaded = static_cast<IMESH_Mesh *>(MEM_GetMem(sizeof(IMESH_Mesh)));
  if (loaded == nullptr)
    return Report((uint16_t)__LINE__, __func__, ERR_Error, ERR_Administrator,
                  "IMESH_Load, Failed to allocate memory for IMESH structure.\n");
  std::memset(loaded, 0, sizeof(IMESH_Mesh));
  std::memcpy(loaded->Block, block.Block, sizeof loaded->Block);
  loaded->VertexCount = block.VertexCount;
  loaded->FaceCount = block.FaceCount;
  loaded->MaterialCount = block.MaterialCount;
  loaded->TexCoordCount = block.TexCoordCount;
  loaded->NormalCount = block.NormalCount;
  loaded->StripCount = block.StripCount;
  loaded->Flags = block.Flags;
  if (!IMESH_AllocateMem(loaded)) {
    IMESH_Free(loaded);
    return Report((uint16_t)__LINE__, __func__, ERR_Error, ERR_Administrator,
                  "IMESH_Load, Failed to allocate memory for mesh.\n");
  }

  const bool read =
      ReadArray(loaded->Positions, sizes.positions, file) && ReadArray(loaded->Faces, sizes.faces, file) &&
      ReadArray(loaded->Materials, sizes.materials, file) && ReadArray(loaded->TexCoords, sizes.texCoords, file) &&
      ReadArray(loaded->Normals, sizes.normals, file) &&
      (!hasAttributes || ReadArray(loaded->FaceAttributes, sizes.attributes, file));
  if (!read) {
    IMESH_Free(loaded);
    return Invalid((uint16_t)__LINE__, "file too short");
  }
  if (!hasAttributes) SupplyAttributes(loaded);
  if (const char *fault = IndexFault(*loaded, hasAttributes)) {
    IMESH_Free(loaded);
    return Invalid((uint16_t)__LINE__, fault);
  }
  if (!IMESH_CreateOptimizationData(loaded)) {
    IMESH_Free(loaded);
    return 0;
  }
  *mesh = loaded;
  return 1;
}

uint32_t IMESH_Free(IMESH_Mesh *mesh) {
  if (mesh == nullptr) return 1;
  if (mesh->Positions != nullptr) MEM_FreeMem(&mesh->Positions);
  if (mesh->Faces != nullptr) MEM_FreeMem(&mesh->Faces);
  if (mesh->TexCoords != nullptr) MEM_FreeMem(&mesh->TexCoords);
  if (mesh->Normals != nullptr) MEM_FreeMem(&mesh->Normals);
  if (mesh->FaceAttributes != nullptr) MEM_FreeMem(&mesh->FaceAttributes);
  if (mesh->Materials != nullptr) MEM_FreeMem(&mesh->Materials);
  if (IMESH_OptimizationData *data = mesh->Optimization) {
    if (data->FirstFace != nullptr) MEM_FreeMem(&data->FirstFace);
    if (data->NextFace != nullptr) MEM_FreeMem(&data->NextFace);
    MEM_FreeMem(&data);
  }
  MEM_FreeMem(&mesh);
  return 1;
}
