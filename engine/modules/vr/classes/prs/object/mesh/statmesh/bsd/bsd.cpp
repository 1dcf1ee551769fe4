// The BSD reader: the whole file read once, its header, surface table and arrays checked against the file's length,
// then each surface's vertices interleaved into the static pool or a block of their own and its indices shifted to the
// pool.
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/bsd.h"

#include <cstring>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/nvbuffer.h"

namespace {

// The header: the text with its zero byte, the number of surfaces and the table's offset.
constexpr char BSD_HeaderText[] = "Binary Surface Description file";
static_assert(sizeof(BSD_HeaderText) == 32, "the header text fills 32 bytes with its zero byte");
constexpr uint32_t BSD_HeaderBytes = 40;
constexpr uint64_t BSD_TableRecordBytes = 24;
constexpr uint64_t BSD_PositionBytes = 16, BSD_NormalBytes = 16, BSD_TexCoordBytes = 8, BSD_IndexBytes = 4;
constexpr const char *BSD_Source = "statmesh/bsd/bsd";

uint32_t BSD_Le32(const uint8_t *bytes) {
  return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
}

// One record of the surface table as the file stores it: counts and offsets from the file's start.
struct BsdFileSurface {
  uint32_t VertexCount, Positions, Normals, TexCoords, IndexCount, Indices;
};

// The file in memory: the bytes behind the header, which every array must lie in.
struct BsdFile {
  const uint8_t *Body;
  uint64_t Length;  // of the whole file

  const uint8_t *At(uint64_t offset) const { return Body + (offset - BSD_HeaderBytes); }
  // Whether count elements of size bytes at the offset lie inside the file, behind the header;
  // an array of no bytes needs no place.
  bool Holds(uint64_t offset, uint64_t count, uint64_t size) const {
    const uint64_t bytes = count * size;
    return bytes == 0 || (offset >= BSD_HeaderBytes && offset <= Length && bytes <= Length - offset);
  }
  BsdFileSurface Record(uint32_t table, uint32_t surface) const {
    const uint8_t *r = At(table + surface * BSD_TableRecordBytes);
    return {BSD_Le32(r), BSD_Le32(r + 4), BSD_Le32(r + 8), BSD_Le32(r + 12), BSD_Le32(r + 16), BSD_Le32(r + 20)};
  }
};

void BSD_Report(const char *before, const char *name) {
  GUI_StringClass text;
  text.AddString(before).AddString("\"").AddString(name).AddString("\".\n");
  ERR_PushMessageDefine(BSD_Source, (uint16_t)__LINE__, "RES_LoadBsd", ERR_Error, ERR_User,
                        text.GetData() ? text.GetData() : before);
}

// Every array of every surface inside the file and every index below its surface's vertex count.
bool BSD_Check(const BsdFile &file, uint32_t surfaces, uint32_t table) {
  if (!file.Holds(table, surfaces, BSD_TableRecordBytes)) return false;
  for (uint32_t s = 0; s < surfaces; s++) {
    const BsdFileSurface r = file.Record(table, s);
    if (!file.Holds(r.Positions, r.VertexCount, BSD_PositionBytes) ||
        !file.Holds(r.Normals, r.VertexCount, BSD_NormalBytes) ||
        !file.Holds(r.TexCoords, r.VertexCount, BSD_TexCoordBytes) ||
        !file.Holds(r.Indices, r.IndexCount, BSD_IndexBytes))
      return false;
    const uint8_t *indices = r.IndexCount ? file.At(r.Indices) : nullptr;
    for (uint32_t j = 0; j < r.IndexCount; j++)
      if (BSD_Le32(indices + BSD_IndexBytes * j) >= r.VertexCount) return false;
  }
  return true;
}

// The interleaved vertices: position, normal and texture coordinate as stored, the rest zero.
void BSD_FillVertices(NVBufferVertex *to, const BsdFile &file, const BsdFileSurface &r) {
  if (r.VertexCount == 0) return;
  const uint8_t *positions = file.At(r.Positions), *normals = file.At(r.Normals), *uv = file.At(r.TexCoords);
  for (uint32_t k = 0; k < r.VertexCount; k++) {
    NVBufferVertex &v = to[k];
    std::memcpy(v.Position, positions + BSD_PositionBytes * k, BSD_PositionBytes);
    std::memcpy(v.Normal, normals + BSD_NormalBytes * k, BSD_NormalBytes);
    std::memcpy(v.TexCoord, uv + BSD_TexCoordBytes * k, BSD_TexCoordBytes);
    v.Reserved[0] = v.Reserved[1] = 0.0f;
  }
}

// One surface of a checked file into its record: false when a block cannot be had.
bool BSD_BuildSurface(BsdSurface *surface, const BsdFile &file, const BsdFileSurface &r, uint32_t usePool) {
  surface->VertexCount = r.VertexCount;
  surface->IndexCount = r.IndexCount;
  NVBufferVertex *vertices = nullptr;
  uint32_t first = 0;
  if (usePool && NVBUFFER_ReserveVertices(&NVBUFFER_StaticPool, r.VertexCount, &first, &vertices)) {
    surface->InPool = 1;
    surface->FirstVertex = first;
    BSD_FillVertices(vertices, file, r);
    NVBUFFER_CommitVertices(&NVBUFFER_StaticPool, r.VertexCount);
  } else {
    const uint64_t bytes = (uint64_t)r.VertexCount * sizeof(NVBufferVertex);
    if (bytes > 0xFFFFFFFFu) return false;
    surface->OwnVertices = (NVBufferVertex *)MEM_GetAlignedMem((uint32_t)bytes, 32);
    if (!surface->OwnVertices) return false;
    BSD_FillVertices(surface->OwnVertices, file, r);
  }
  const uint64_t indexBytes = (uint64_t)r.IndexCount * BSD_IndexBytes;
  if (indexBytes > 0xFFFFFFFFu) return false;
  surface->Indices = (uint32_t *)MEM_GetAlignedMem((uint32_t)indexBytes, 4);
  if (!surface->Indices) return false;
  const uint8_t *indices = r.IndexCount ? file.At(r.Indices) : nullptr;
  for (uint32_t j = 0; j < r.IndexCount; j++) surface->Indices[j] = BSD_Le32(indices + BSD_IndexBytes * j) + first;
  return true;
}

// The surfaces of a checked file; on a failure what was built is freed and the geometry is empty.
bool BSD_Build(BsdGeometry *geometry, const BsdFile &file, uint32_t surfaces, uint32_t table, uint32_t usePool) {
  if (surfaces == 0) return true;
  const uint64_t bytes = (uint64_t)surfaces * sizeof(BsdSurface);
  if (bytes > 0xFFFFFFFFu) return false;
  BsdGeometry built{surfaces, (BsdSurface *)MEM_GetAlignedMem((uint32_t)bytes, 16)};
  if (!built.Surfaces) return false;
  std::memset(built.Surfaces, 0, bytes);
  for (uint32_t s = 0; s < surfaces; s++) {
    if (!BSD_BuildSurface(&built.Surfaces[s], file, file.Record(table, s), usePool)) {
      BSD_FreeGeometry(&built);
      return false;
    }
  }
  *geometry = built;
  return true;
}

// The file's header and body: 1 with the body (null when it is empty), or 0 after the report.
uint32_t BSD_ReadFile(FILE_Handle *handle, const char *name, uint8_t header[BSD_HeaderBytes], uint8_t **body,
                      uint32_t *length) {
  // The header is checked before anything is measured, so a short file is only an invalid one.
  if (!FILE_ReadBinary(header, BSD_HeaderBytes, handle) ||
      std::memcmp(header, BSD_HeaderText, sizeof(BSD_HeaderText)) != 0) {
    BSD_Report("Invalid binary surface description file ", name);
    return 0;
  }
  *length = FILE_GetFileLength(handle);
  if (*length < BSD_HeaderBytes) {
    BSD_Report("Invalid binary surface description file ", name);
    return 0;
  }
  const uint32_t size = *length - BSD_HeaderBytes;
  *body = nullptr;
  if (size == 0) return 1;
  *body = (uint8_t *)MEM_GetMemDefine(size, BSD_Source, (uint16_t)__LINE__);
  if (!*body) {
    BSD_Report("Failed to allocate data for file ", name);
    return 0;
  }
  if (FILE_ReadBinary(*body, size, handle)) return 1;
  MEM_FreeMemDefine(body, BSD_Source, (uint16_t)__LINE__);
  *body = nullptr;
  BSD_Report("Invalid binary surface description file ", name);
  return 0;
}

}  // namespace

uint32_t RES_LoadBsd(BsdGeometry *geometry, const char *name, uint32_t usePool) {
  if (!name) name = "";
  FILE_Handle *handle = FILE_OpenFileDefine(name, FILE_ModeRead, BSD_Source, (uint16_t)__LINE__);
  if (!handle) {
    BSD_Report("Failed to open ", name);
    return 0;
  }
  uint8_t header[BSD_HeaderBytes];
  uint8_t *body = nullptr;
  uint32_t length = 0;
  const uint32_t read = BSD_ReadFile(handle, name, header, &body, &length);
  FILE_CloseFile(handle);
  if (!read) return 0;
  const BsdFile file{body, length};
  const uint32_t surfaces = BSD_Le32(header + 32), table = BSD_Le32(header + 36);
  uint32_t result = 1;
  if (!BSD_Check(file, surfaces, table)) {
    BSD_Report("Invalid binary surface description file ", name);
    result = 0;
  } else if (!BSD_Build(geometry, file, surfaces, table, usePool)) {
    BSD_Report("Failed to allocate data for file ", name);
    result = 0;
  }
  if (body) MEM_FreeMemDefine(&body, BSD_Source, (uint16_t)__LINE__);
  return result;
}

void BSD_FreeGeometry(BsdGeometry *geometry) {
  for (uint32_t s = 0; geometry->Surfaces && s < geometry->SurfaceCount; s++) {
    BsdSurface &surface = geometry->Surfaces[s];
    if (!surface.InPool) MEM_FreeAlignedMem(surface.OwnVertices);
    MEM_FreeAlignedMem(surface.Indices);
  }
  MEM_FreeAlignedMem(geometry->Surfaces);
  geometry->SurfaceCount = 0;
  geometry->Surfaces = nullptr;
}

uint32_t STATICMESH_CheckForBoundaries(const BsdSurface *surface) {
  const uint64_t first = surface->FirstVertex, end = first + surface->VertexCount;
  for (uint32_t j = 0; j < surface->IndexCount; j++) {
    if (surface->Indices[j] < first || surface->Indices[j] >= end) {
      GUI_PrintColorDefine(0, "STATICMESH_CheckForBoundaries, Surface indices are out of range.\n");
      return 0;
    }
  }
  return 1;
}
