// The handle table: opaque 32-bit handles for records that a 32-bit field must name.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "modules/objsys/objectid/objectid.h"

struct OBJSYS_ObjectRecord;

// The table's layout, in the open so that the look-up in the object table is made in place; only
// handle.cpp changes a table.
namespace OBJSYS_Handles {
constexpr uint32_t IndexBits = 20;
constexpr uint32_t IndexMask = (1u << IndexBits) - 1;
constexpr uint32_t NoSlot = 0;
// Slots live in chunks that are made when first needed and never move, so that a look-up can
// read a slot while another thread registers a handle in a new chunk.
constexpr uint32_t ChunkBits = 12;
constexpr uint32_t ChunkSlots = 1u << ChunkBits;
constexpr uint32_t Chunks = (IndexMask + 1) / ChunkSlots;

// A slot's stamp is its generation shifted left by one, with bit 0 set while the slot is live;
// a look-up accepts the pointer only when the stamp it read before and after it is the
// handle's. The other fields are read and written only under the table's lock.
struct Slot {
  std::atomic<void *> pointer{nullptr};
  std::atomic<uint32_t> stamp{1u << 1};
  uint32_t generation = 1;
  uint32_t nextFree = NoSlot;
};

inline constexpr uint32_t LiveStamp(uint32_t generation) { return generation << 1 | 1u; }

struct Table {
  mutable std::mutex lock;
  std::atomic<Slot *> chunks[Chunks] = {};
  uint32_t slotCount = 1;  // slot 0 is never handed out
  uint32_t firstFree = NoSlot;
  uint32_t count = 0;
};

// The pointer registered under the handle; null for 0, 0xFFFFFFFF, stale or forged handles.
// Takes no lock.
inline void *Lookup(const Table &table, uint32_t handle) {
  const uint32_t index = handle & IndexMask;
  if (index == NoSlot) return nullptr;
  const Slot *chunk = table.chunks[index >> ChunkBits].load(std::memory_order_acquire);
  if (chunk == nullptr) return nullptr;
  const Slot &slot = chunk[index & (ChunkSlots - 1)];
  const uint32_t expected = LiveStamp(handle >> IndexBits);
  if (slot.stamp.load(std::memory_order_acquire) != expected) return nullptr;
  void *pointer = slot.pointer.load(std::memory_order_acquire);
  // Released (and perhaps handed out again) while it was read: the handle names nothing now.
  if (slot.stamp.load(std::memory_order_acquire) != expected) return nullptr;
  return pointer;
}

// The process-wide table of object records: made before any code runs, so that objects made by
// static initialisers find it, and never destroyed, so that handles released by late clean-up
// code still find it.
union ObjectTable {
  Table table;
  constexpr ObjectTable() : table() {}
  ~ObjectTable() {}
};
extern ObjectTable Objects;
}  // namespace OBJSYS_Handles

// A handle holds a slot number (low 20 bits, never 0) and the slot's generation (high 12
// bits). It is never 0 and never 0xFFFFFFFF. Releasing a handle bumps its slot's generation,
// so the old handle, and any value that was never handed out, looks up to null. A slot whose
// generation would wrap round is retired, so a stale handle can never name a later record.
// Every function is safe to call from any thread.
class OBJSYS_HandleTable {
 public:
  OBJSYS_HandleTable();
  ~OBJSYS_HandleTable();
  OBJSYS_HandleTable(const OBJSYS_HandleTable &) = delete;
  OBJSYS_HandleTable &operator=(const OBJSYS_HandleTable &) = delete;

  // A new handle for the pointer (not null); 0 when the pointer is null or the table is full.
  uint32_t Register(void *pointer);
  // The pointer registered under the handle; null for 0, 0xFFFFFFFF, stale or forged handles.
  void *Lookup(uint32_t handle) const;
  // Frees the handle; 1 when it was live, else 0 and nothing changes.
  uint32_t Release(uint32_t handle);
  // The number of live handles.
  uint32_t Count() const;

 private:
  struct Impl;
  Impl *impl_;
};

// The process-wide table of object records. Every step from an object handle to an object
// goes through OBJSYS_LookupObjectHandle.
uint32_t OBJSYS_RegisterObjectHandle(OBJSYS_ObjectRecord *object);
// The object of the handle; 0xFFFFFFFF gives the Root; null when the handle names no object.
inline OBJSYS_ObjectRecord *OBJSYS_LookupObjectHandle(uint32_t handle) {
  return static_cast<OBJSYS_ObjectRecord *>(
      OBJSYS_Handles::Lookup(OBJSYS_Handles::Objects.table, OBJSYS_ResolveRootHandle(handle)));
}
uint32_t OBJSYS_ReleaseObjectHandle(uint32_t handle);
