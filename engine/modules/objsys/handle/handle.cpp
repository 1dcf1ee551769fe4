// The handle table: slots with generations; changes are made behind one lock, look-ups take none.
#include "modules/objsys/handle/handle.h"

#include <new>

namespace OBJSYS_Handles {
// Gives out 32-bit handles for pointers and takes them back, both for the process-wide table and
// for the tables an OBJSYS_HandleTable owns. Register and Release change a table under its lock,
// while the inline Lookup reads the same chunks and stamps without it, so the order of the atomic
// stores matters. Registering takes a freed slot first and adds a new one only when the free list
// is empty.
constinit ObjectTable Objects;
}  // namespace OBJSYS_Handles

namespace {
using namespace OBJSYS_Handles;

constexpr uint32_t GenerationMax = 0xFFF;
// Slot numbers run from 1; the last one is left out so that no handle is 0xFFFFFFFF.
constexpr uint32_t SlotMax = IndexMask - 1;

// Slot 4097 is place 1 of chunk 1; null when that chunk has not been made yet.
Slot *At(const Table &table, uint32_t index) {
  Slot *chunk = table.chunks[index >> ChunkBits].load(std::memory_order_acquire);
  return chunk != nullptr ? &chunk[index & (ChunkSlots - 1)] : nullptr;
}

// The slot of a live handle, or null; under the lock.
Slot *Find(const Table &table, uint32_t handle) {
  const uint32_t index = handle & IndexMask;
  if (index == NoSlot || index >= table.slotCount) return nullptr;
  Slot *slot = At(table, index);
  if (slot == nullptr || slot->stamp.load(std::memory_order_relaxed) != LiveStamp(handle >> IndexBits))
    return nullptr;
  return slot;
}

uint32_t Register(Table &table, void *pointer) {
  if (pointer == nullptr) return 0;
  std::lock_guard<std::mutex> guard(table.lock);
  uint32_t index = table.firstFree;
  if (index != NoSlot) {
    table.firstFree = At(table, index)->nextFree;
  } else {
    if (table.slotCount > SlotMax) return 0;
    index = table.slotCount;
    std::atomic<Slot *> &chunk = table.chunks[index >> ChunkBits];
    if (chunk.load(std::memory_order_relaxed) == nullptr) {
      Slot *slots = new (std::nothrow) Slot[ChunkSlots];
      if (slots == nullptr) return 0;
      // Release pairs with the acquire in At and Lookup: a thread that sees the chunk also sees
      // its slots constructed.
      chunk.store(slots, std::memory_order_release);
    }
    table.slotCount++;
  }
  Slot &slot = *At(table, index);
  slot.pointer.store(pointer, std::memory_order_relaxed);
  // The stamp goes live after the pointer is in, so a look-up that accepts the stamp finds the
  // pointer there. Slot 5 in generation 1 gets stamp 3 and handle 0x100005.
  slot.stamp.store(LiveStamp(slot.generation), std::memory_order_release);
  slot.nextFree = NoSlot;
  ++table.count;
  return slot.generation << IndexBits | index;
}

uint32_t Release(Table &table, uint32_t handle) {
  std::lock_guard<std::mutex> guard(table.lock);
  Slot *slot = Find(table, handle);
  if (slot == nullptr) return 0;
  // Bit 0 is cleared first, so that look-ups refuse the handle before its pointer goes. With the
  // generation bumped below, slot 5 is next handed out as 0x200005.
  slot->stamp.store(slot->generation << 1, std::memory_order_release);
  slot->pointer.store(nullptr, std::memory_order_release);
  --table.count;
  if (slot->generation == GenerationMax) return 1;  // retired: never handed out again
  ++slot->generation;
  slot->nextFree = table.firstFree;
  table.firstFree = handle & IndexMask;
  return 1;
}
}  // namespace

struct OBJSYS_HandleTable::Impl : Table {};

OBJSYS_HandleTable::OBJSYS_HandleTable() : impl_(new Impl) {}
OBJSYS_HandleTable::~OBJSYS_HandleTable() {
  for (std::atomic<Slot *> &chunk : impl_->chunks) delete[] chunk.load();
  delete impl_;
}

uint32_t OBJSYS_HandleTable::Register(void *pointer) { return ::Register(*impl_, pointer); }

void *OBJSYS_HandleTable::Lookup(uint32_t handle) const { return OBJSYS_Handles::Lookup(*impl_, handle); }

uint32_t OBJSYS_HandleTable::Release(uint32_t handle) { return ::Release(*impl_, handle); }

uint32_t OBJSYS_HandleTable::Count() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->count;
}

uint32_t OBJSYS_RegisterObjectHandle(OBJSYS_ObjectRecord *object) { return Register(Objects.table, object); }

uint32_t OBJSYS_ReleaseObjectHandle(uint32_t handle) { return Release(Objects.table, handle); }
