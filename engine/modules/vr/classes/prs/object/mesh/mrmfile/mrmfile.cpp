// The MRM section of a multi-resolution mesh file and the loaded record: the header and the update data checked
// against the file's length before anything is allocated for them, the IMESH section read behind them, every face
// update checked against the mesh, the positions scaled to engine units; the vertex list and its lock; the free.
#include "modules/vr/classes/prs/object/mesh/mrmfile/mrmfile.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/kernel.h"
#include "kernel/memory/memory.h"

uint8_t MRM_IntegrityCheck = 0;

namespace {

// No array of the update data is larger: sizes are checked against it in 64 bits before the allocator is asked.
constexpr uint64_t MaxArrayBytes = 0x7FFFFFFFu;
constexpr uint32_t MagicLength = 3;

uint32_t Report(uint16_t line, const char *function, ERR_MessageType type, ERR_MessageLevel level, const char *text) {
  ERR_PushMessageDefine(__FILE__, line, function, type, level, text);
  return 0;
}

// A file that is no MRM file or does not hold what its MRM section declares.
uint32_t Invalid(uint16_t line) {
  return Report(line, "MRM_Load", ERR_Error, ERR_User, "MRM_Load, No valid MRM file format\n");
}

// Frees what the record holds and the record; its lock is the caller's concern. The mesh's positions are freed
// through the vertex list when an entry holds them, else with the mesh.
void FreeObject(MRM_Object *object) {
  if (MRM_Update *update = object->Update) {
    if (update->VertexUpdates != nullptr) {
      if (update->VertexUpdates[0].FaceUpdates != nullptr) MEM_FreeMem(&update->VertexUpdates[0].FaceUpdates);
      MEM_FreeMem(&update->VertexUpdates);
    }
    MEM_FreeMem(&update);
  }
  MRM_VertexList &list = object->VertexList;
  if (IMESH_Mesh *mesh = object->Mesh) {
    for (uint32_t i = 0; i < list.Count && mesh->Positions != nullptr; i++)
      if (list.Entries[i] == mesh->Positions) mesh->Positions = nullptr;
    IMESH_Free(mesh);
  }
  for (uint32_t i = 0; i < list.Count; i++)
    if (list.Entries[i] != nullptr) MEM_FreeMem(&list.Entries[i]);
  if (list.Entries != nullptr) MEM_FreeMem(&list.Entries);
  MEM_FreeMem(&object);
}

// A load that fails frees what it has made.
uint32_t Fail(MRM_Object *object, uint16_t line, ERR_MessageLevel level, const char *text) {
  FreeObject(object);
  return Report(line, "MRM_Load", ERR_Error, level, text);
}
uint32_t Refuse(MRM_Object *object, uint16_t line) {
  FreeObject(object);
  return Invalid(line);
}

bool InRangeOrNone(uint32_t index, uint32_t count) { return index < count || index == IMESH_None; }

// True when every face update names a face of the mesh and sets its field to indices inside their arrays.
bool UpdatesFit(const MRM_FaceUpdate *updates, uint32_t count, const IMESH_Mesh &mesh) {
  for (uint32_t i = 0; i < count; i++) {
    const MRM_FaceUpdate &u = updates[i];
    if (u.Face >= mesh.FaceCount) return false;
    if (u.Kind >= MRM_UpdateCorner0 && u.Kind <= MRM_UpdateCorner2) {
      if (u.Collapsed >= mesh.VertexCount || u.Applied >= mesh.VertexCount) return false;
    } else if (u.Kind >= MRM_UpdateNormal0 && u.Kind <= MRM_UpdateNormal2) {
      if (!InRangeOrNone(u.Collapsed, mesh.NormalCount) || !InRangeOrNone(u.Applied, mesh.NormalCount)) return false;
    } else if (u.Kind >= MRM_UpdateTexCoord0 && u.Kind <= MRM_UpdateTexCoord2) {
      if (!InRangeOrNone(u.Collapsed, mesh.TexCoordCount) || !InRangeOrNone(u.Applied, mesh.TexCoordCount))
        return false;
    }
  }
  return true;
}

// The integrity rule: in the highest split above split 0 that has corner updates, each of them holds the corner's
// stored position index as its applied value.
bool PassesIntegrityCheck(const MRM_Update &update, const IMESH_Mesh &mesh) {
  for (uint32_t split = update.VertexCount; split-- > 1;) {
    const MRM_VertexUpdate &vertex = update.VertexUpdates[split];
    bool corners = false;
    for (uint32_t i = 0; i < vertex.FaceUpdateCount; i++) {
      const MRM_FaceUpdate &u = vertex.FaceUpdates[i];
      if (u.Kind < MRM_UpdateCorner0 || u.Kind > MRM_UpdateCorner2) continue;
      corners = true;
      if (mesh.Faces[uint64_t{u.Face} * 3 + (u.Kind - MRM_UpdateCorner0)] != u.Applied) return false;
    }
    if (corners) break;
  }
  return true;
}

}  // namespace

uint32_t MRM_LockVertexList(MRM_VertexList *list) {
  if (list == nullptr) return 0;
  std::atomic_ref<uint32_t> locked(list->Locked);
  uint32_t expected = 0;
  if (locked.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return 1;
  ERR_MessageDefine(__FILE__, (uint16_t)__LINE__, __func__, ERR_Warning, "Array is locked.\n");
  // Frames run only on the main thread; elsewhere the wait only looks whether the kernel stops. Either way at most
  // one try a millisecond, as the kernel's own loop runs, so that the wait does not spin a core.
  const bool frames = KRN_IsMainThread() != 0;
  const auto minimumPass = std::chrono::milliseconds(1);
  auto passStart = std::chrono::steady_clock::now();
  for (;;) {
    if (frames ? !KRN_Update() : KRN_IsStopRequested() != 0) return 0;
    expected = 0;
    if (locked.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return 1;
    const auto passEnd = std::chrono::steady_clock::now();
    if (passEnd - passStart < minimumPass) {
      std::this_thread::sleep_until(passStart + minimumPass);
      passStart += minimumPass;
    } else {
      passStart = passEnd;
    }
  }
}

void MRM_UnlockVertexList(MRM_VertexList *list) {
  if (list != nullptr) std::atomic_ref<uint32_t>(list->Locked).store(0, std::memory_order_release);
}

uint32_t MRM_AppendVertexList(MRM_VertexList *list, float *positions) {
  if (!MRM_LockVertexList(list)) return 0;
  uint32_t appended = 0;
  const uint64_t size = (uint64_t{list->Count} + 1) * sizeof(float *);
  if (size <= MaxArrayBytes) {
    auto *grown = static_cast<float **>(
        MEM_ReGetMem(list->Entries != nullptr ? &list->Entries : nullptr, static_cast<uint32_t>(size)));
    if (grown != nullptr) {
      list->Entries = grown;
      list->Entries[list->Count++] = positions;
      appended = 1;
    }
  }
  if (!appended) list->GrowthFailed = 1;
  MRM_UnlockVertexList(list);
  return appended;
}

uint32_t MRM_Load(MRM_Object **mesh, FILE_Handle *file) {
  if (mesh == nullptr || file == nullptr) return 0;
  const uint64_t length = FILE_GetFileLength(file);
  MRM_HeaderRecord header;
  if (FILE_SetFileOffset(file, 0) != 0 || !FILE_ReadBinary(header.Text, sizeof header.Text, file))
    return Invalid((uint16_t)__LINE__);
  if (std::memcmp(header.Text, "MRM", MagicLength) != 0) return Invalid((uint16_t)__LINE__);
  if (IMESH_HeaderVersion(header.Text, MagicLength) > MRM_MaxVersion)
    return Report((uint16_t)__LINE__, __func__, ERR_Error, ERR_User, "MRM_Load, Incompatible MRM version.\n");
  if (!FILE_ReadBinary(&header.VertexSplitCount, 8, file)) return Invalid((uint16_t)__LINE__);

  // The splits and the word behind them lie inside the file before anything is allocated for them.
  const uint32_t splits = header.VertexSplitCount;
  const uint64_t updateCountAt = sizeof header + uint64_t{splits} * sizeof(MRM_VertexSplitRecord);
  if (updateCountAt + 4 > length || uint64_t{splits} * sizeof(MRM_VertexUpdate) > MaxArrayBytes)
    return Invalid((uint16_t)__LINE__);

  auto *object = static_cast<MRM_Object *>(MEM_GetMem(sizeof(MRM_Object)));
  if (object == nullptr)
    return Report((uint16_t)__LINE__, __func__, ERR_Error, ERR_Administrator,
                  "MRM_Load, Failed to allocate memory for mrm object structure.\n");
  std::memset(object, 0, sizeof(MRM_Object));
  auto *update = static_cast<MRM_Update *>(MEM_GetMem(sizeof(MRM_Update)));
  if (update == nullptr)
    return Fail(object, (uint16_t)__LINE__, ERR_Administrator,
                "MRM_Load, Failed to allocate memory for MRM update structure.\n");
  std::memset(update, 0, sizeof(MRM_Update));
  object->Update = update;
  update->VertexCount = splits;
  update->FaceCount = header.FaceCount;
  if (splits > 0) {
    update->VertexUpdates = static_cast<MRM_VertexUpdate *>(MEM_GetMem(splits * (uint32_t)sizeof(MRM_VertexUpdate)));
    if (update->VertexUpdates == nullptr)
      return Fail(object, (uint16_t)__LINE__, ERR_Administrator,
                  "MRM_Load, Failed to allocate memory for vertex update array.\n");
    std::memset(update->VertexUpdates, 0, splits * sizeof(MRM_VertexUpdate));
  }
  uint64_t counted = 0;
  for (uint32_t i = 0; i < splits; i++) {
    MRM_VertexSplitRecord record;
    if (!FILE_ReadBinary(&record, sizeof record, file)) return Refuse(object, (uint16_t)__LINE__);
    MRM_VertexUpdate &vertex = update->VertexUpdates[i];
    vertex.Reserved0 = record.Reserved0;
    vertex.Reserved1 = record.Reserved1;
    vertex.FacesAdded = record.FacesAdded;
    vertex.NormalsAdded = record.NormalsAdded;
    vertex.TexCoordsAdded = record.TexCoordsAdded;
    vertex.FaceUpdateCount = record.FaceUpdateCount;
    counted += record.FaceUpdateCount;
  }

  // The splits' own counts add up to the total, and the updates lie inside the file.
  uint32_t total = 0;
  if (!FILE_ReadBinary(&total, sizeof total, file) || total != counted ||
      updateCountAt + 4 + uint64_t{total} * sizeof(MRM_FaceUpdate) > length)
    return Refuse(object, (uint16_t)__LINE__);
  if (total > 0) {
    auto *updates = static_cast<MRM_FaceUpdate *>(MEM_GetMem(total * (uint32_t)sizeof(MRM_FaceUpdate)));
    if (updates == nullptr)
      return Fail(object, (uint16_t)__LINE__, ERR_Administrator,
                  "MRM_Load, Failed to allocate memory for face update array.\n");
    update->VertexUpdates[0].FaceUpdates = updates;
    if (!FILE_ReadBinary(updates, total * (uint32_t)sizeof(MRM_FaceUpdate), file))
      return Refuse(object, (uint16_t)__LINE__);
    uint32_t first = 0;
    for (uint32_t i = 0; i < splits; i++) {
      update->VertexUpdates[i].FaceUpdates = updates + first;
      first += update->VertexUpdates[i].FaceUpdateCount;
    }
  }

  // The mesh's loader reports its own failures.
  if (!IMESH_Load(&object->Mesh, file)) {
    FreeObject(object);
    return 0;
  }
  IMESH_Mesh &loaded = *object->Mesh;
  if (splits != loaded.VertexCount || header.FaceCount != loaded.FaceCount)
    return Fail(object, (uint16_t)__LINE__, ERR_Administrator, "MRM_Load, The update data don't suit to the mesh.\n");
  if (total > 0 && !UpdatesFit(update->VertexUpdates[0].FaceUpdates, total, loaded))
    return Refuse(object, (uint16_t)__LINE__);
  update->NormalCount = loaded.NormalCount;
  update->TexCoordCount = loaded.TexCoordCount;
  // The file holds hundredths of the engine's length unit.
  const uint64_t coordinates = uint64_t{loaded.VertexCount} * 3;
  for (uint64_t i = 0; i < coordinates; i++)
    loaded.Positions[i] = static_cast<float>(static_cast<double>(loaded.Positions[i]) * 0.01);

  if (MRM_IntegrityCheck) {
    if (!PassesIntegrityCheck(*update, loaded))
      return Fail(object, (uint16_t)__LINE__, ERR_User, "MRM_Load, MRM data integrity check failure\n");
    Report((uint16_t)__LINE__, __func__, ERR_Information, ERR_Administrator, "MRM data integrity check: passed\n");
  }
  *mesh = object;
  return 1;
}

uint32_t MRM_LoadFile(MRM_Object **mesh, const char *fileName) {
  if (mesh == nullptr) return 0;
  const std::string name = fileName != nullptr ? fileName : "";
  FILE_Handle *file = fileName != nullptr ? FILE_OpenFile(fileName, FILE_ModeRead) : nullptr;
  if (file == nullptr)
    return Report((uint16_t)__LINE__, __func__, ERR_Error, ERR_User,
                  ("Failed to open file \"" + name + "\"\n").c_str());
  Report((uint16_t)__LINE__, __func__, ERR_Information, ERR_Administrator,
         ("Multi Resolution Mesh  \"" + name + "\":\n").c_str());
  MRM_Object *loaded = nullptr;
  const uint32_t read = MRM_Load(&loaded, file);
  FILE_CloseFile(file);
  if (!read) return 0;
  // The fresh record's list is empty and free; an array that cannot grow leaves the positions with the mesh.
  MRM_VertexList &list = loaded->VertexList;
  std::memset(&list, 0, sizeof list);
  if (!MRM_AppendVertexList(&list, loaded->Mesh->Positions) && !list.GrowthFailed) {
    FreeObject(loaded);
    return 0;
  }
  *mesh = loaded;
  return 1;
}

uint32_t MRM_Free(MRM_Object *mesh) {
  if (mesh == nullptr) return 1;
  // The lock first, so that no holder still reads an entry when it goes.
  if (!MRM_LockVertexList(&mesh->VertexList)) return 0;
  FreeObject(mesh);
  return 1;
}
