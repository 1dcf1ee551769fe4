// The vertex animation of a multi-resolution mesh: the frames that an Ofl file names read from their vertex list
// files (each checked against the file's length before anything is allocated), the mesh's vertices matched to the
// nearest ones of the first frame, every frame reordered into the mesh's order, and the mesh's own positions put
// back whenever the animation fails.
#include <cmath>
#include <string>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/vr/classes/prs/object/mesh/mrmfile/mrmfile.h"

namespace {

// No frame or map is larger: sizes are checked against it in 64 bits before the allocator is asked.
constexpr uint64_t MaxArrayBytes = 0x7FFFFFFFu;
// An Ofl line is read in pieces of at most this many characters, and each piece counts as a line.
constexpr uint32_t OflPieceLength = 1023;
constexpr uint32_t CountSize = 4;

uint32_t Report(uint16_t line, const char *function, ERR_MessageType type, ERR_MessageLevel level,
                const std::string &text) {
  ERR_PushMessageDefine(__FILE__, line, function, type, level, text.c_str());
  return 0;
}

std::string Quoted(const char *name) { return std::string("\"") + name + "\""; }

// The count of vertices that every frame holds: the mesh's full count, which the level of detail never exceeds.
bool FrameLength(const MRM_Object *mesh, uint32_t *count) {
  if (mesh == nullptr || mesh->Mesh == nullptr || mesh->Update == nullptr) return false;
  *count = mesh->Update->VertexCount;
  return true;
}

void FreeFrames(MRM_VertexList *list) {
  for (uint32_t i = 0; i < list->Count; i++)
    if (list->Entries[i] != nullptr) MEM_FreeMem(&list->Entries[i]);
  if (list->Entries != nullptr) MEM_FreeMem(&list->Entries);
  list->Entries = nullptr;
  list->Count = 0;
  list->GrowthFailed = 0;
}

// A failed animation leaves the mesh as it was: the frames read so far go, and the mesh's own positions, which it
// still draws, become the array's one entry again. When the lock or the entry cannot be had, the positions belong
// to the mesh alone, and the free takes them with it.
void PutBack(MRM_Object *mesh, float *reference) {
  MRM_VertexList &list = mesh->VertexList;
  if (!MRM_LockVertexList(&list)) return;
  FreeFrames(&list);
  MRM_UnlockVertexList(&list);
  MRM_AppendVertexList(&list, reference);
}

// An Ofl piece as the name it holds: cut at its line feed, a carriage return before that dropped.
void CutLine(char *piece) {
  if (char *end = STR_CharInString(piece, '\n')) *end = 0;
  const uint32_t length = STR_StringLen(piece);
  if (length > 0 && piece[length - 1] == '\r') piece[length - 1] = 0;
}

// Appends each frame that a line names; a file that does not load is reported and skipped.
void LoadFrames(MRM_VertexList *list, uint32_t count, FILE_Handle *ofl) {
  char piece[OflPieceLength + 1];
  while (FILE_ReadText(piece, sizeof piece, ofl)) {
    CutLine(piece);
    if (piece[0] == 0) continue;
    float *frame = nullptr;
    if (!MRM_LoadVertexList(&frame, count, piece)) {
      Report((uint16_t)__LINE__, "MRM_LoadVertexAnimation", ERR_Error, ERR_User,
             "MRM_LoadVertexAnimation, Failed to load binary vertex list " + Quoted(piece) + "\n");
      continue;
    }
    // A frame that the array cannot take is not kept.
    if (!MRM_AppendVertexList(list, frame) && frame != nullptr) MEM_FreeMem(&frame);
  }
}

float SquaredDistance(const float *a, const float *b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

uint32_t MRM_LoadVertexList(float **positions, uint32_t count, const char *fileName) {
  if (fileName == nullptr || fileName[0] == 0)
    return Report((uint16_t)__LINE__, __func__, ERR_Error, ERR_Developer, "MRM_LoadMeshFile, Invalid filename.\n");
  if (positions == nullptr) return 0;
  FILE_Handle *file = FILE_OpenFile(fileName, FILE_ModeRead);
  if (file == nullptr)
    return Report((uint16_t)__LINE__, __func__, ERR_Error, ERR_User,
                  "MRM_LoadMeshFile, Failed to open file " + Quoted(fileName) + ".\n");
  const uint64_t length = FILE_GetFileLength(file);
  const uint64_t size = uint64_t{count} * IMESH_PositionSize;
  uint32_t stored = 0;
  if (!FILE_ReadBinary(&stored, CountSize, file) || (stored == count && CountSize + size > length)) {
    FILE_CloseFile(file);
    return Report((uint16_t)__LINE__, __func__, ERR_Error, ERR_User,
                  "MRM_LoadVertexList, The vertex list is shorter than its vertex count.\n");
  }
  if (stored != count) {
    FILE_CloseFile(file);
    return Report((uint16_t)__LINE__, __func__, ERR_Error, ERR_Administrator,
                  "MRM_LoadVertexList, The vertex list don't suit to the mesh.\n");
  }
  if (count == 0) {
    FILE_CloseFile(file);
    *positions = nullptr;
    return 1;
  }
  auto *frame = size <= MaxArrayBytes ? static_cast<float *>(MEM_GetMem(static_cast<uint32_t>(size))) : nullptr;
  if (frame == nullptr) {
    FILE_CloseFile(file);
    return Report((uint16_t)__LINE__, __func__, ERR_Error, ERR_Administrator,
                  "Failed to allocate memory for vertex list\n");
  }
  const uint32_t read = FILE_ReadBinary(frame, static_cast<uint32_t>(size), file);
  FILE_CloseFile(file);
  if (!read) {
    MEM_FreeMem(&frame);
    return Report((uint16_t)__LINE__, __func__, ERR_Error, ERR_User,
                  "MRM_LoadVertexList, The vertex list is shorter than its vertex count.\n");
  }
  // Hundredths of the engine's unit, as the mesh file stores them, so that matching compares in one unit.
  for (uint64_t i = 0; i < uint64_t{count} * 3; i++)
    frame[i] = static_cast<float>(static_cast<double>(frame[i]) * 0.01);
  *positions = frame;
  return 1;
}

uint32_t MRM_ReorderVertexList(float *frame, float *scratch, uint32_t count, const uint32_t *map) {
  for (uint32_t i = 0; i < count; i++)
    for (uint32_t k = 0; k < 3; k++) scratch[3ull * i + k] = frame[3ull * map[i] + k];
  for (uint64_t i = 0; i < uint64_t{count} * 3; i++) frame[i] = scratch[i];
  return 1;
}

uint32_t MRM_VertexComparison(MRM_Object *mesh, float *reference) {
  uint32_t n = 0;
  if (!FrameLength(mesh, &n) || mesh->VertexList.Count == 0) return 0;
  MRM_VertexList &list = mesh->VertexList;
  const float *first = list.Entries[0];
  const uint64_t mapSize = uint64_t{n} * sizeof(uint32_t);
  uint32_t *map = nullptr;
  if (n > 0 && (mapSize > MaxArrayBytes || (map = static_cast<uint32_t *>(MEM_GetMem((uint32_t)mapSize))) == nullptr))
    return Report((uint16_t)__LINE__, __func__, ERR_Error, ERR_User, "MRM_VertexComparison, Illegal Error.\n");
  // For each mesh vertex the nearest frame vertex: only a strictly smaller distance wins, so of equal ones the
  // lowest index does; where no distance is a number the previous vertex's choice is taken again.
  uint32_t choice = 0;
  for (uint32_t i = 0; i < n; i++) {
    float best = INFINITY;
    for (uint32_t j = 0; j < n; j++) {
      const float distance = SquaredDistance(reference + 3ull * i, first + 3ull * j);
      if (distance < best) {
        best = distance;
        choice = j;
      }
    }
    map[i] = choice;
  }
  for (uint32_t f = 0; f < list.Count; f++)
    if (list.Entries[f] != nullptr) MRM_ReorderVertexList(list.Entries[f], reference, n, map);
  if (map != nullptr) MEM_FreeMem(&map);
  // The mesh draws the first frame from now on; nothing keeps the reference once it goes.
  mesh->Mesh->Positions = list.Entries[0];
  if (reference != nullptr) MEM_FreeMem(&reference);
  return 1;
}

uint32_t MRM_LoadVertexAnimation(MRM_Object *mesh, const char *oflFileName) {
  uint32_t count = 0;
  if (!FrameLength(mesh, &count)) return 0;
  MRM_VertexList &list = mesh->VertexList;
  if (list.Count == 0) return 0;
  if (list.Count > 1)
    return Report((uint16_t)__LINE__, __func__, ERR_Error, ERR_User,
                  "MRM_LoadVertexAnimation, Vertex animation already loaded.\n");
  // The mesh's own positions: the reference that the first frame is matched against, drawn until the match.
  float *reference = list.Entries[0];
  if (!MRM_LockVertexList(&list)) return 0;
  MEM_FreeMem(&list.Entries);
  list.Entries = nullptr;
  list.Count = 0;
  list.GrowthFailed = 0;
  MRM_UnlockVertexList(&list);

  FILE_Handle *ofl = oflFileName != nullptr ? FILE_OpenFile(oflFileName, FILE_ModeRead | FILE_ModeText) : nullptr;
  if (ofl == nullptr) {
    PutBack(mesh, reference);
    return Report(
        (uint16_t)__LINE__, __func__, ERR_Error, ERR_User,
        "MRM_LoadVertexAnimation, Failed to open Ofl file " + Quoted(oflFileName != nullptr ? oflFileName : "") + "\n");
  }
  LoadFrames(&list, count, ofl);
  FILE_CloseFile(ofl);
  if (list.Count == 0 || !MRM_VertexComparison(mesh, reference)) {
    PutBack(mesh, reference);
    return 0;
  }
  return 1;
}
