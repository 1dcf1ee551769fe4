// The handle table: slots with generations; changes are made behind one lock, look-ups take none.
#include "modules/objsys/handle/handle.h"

#include <atomic>
#include <mutex>
#include <new>

#include "modules/objsys/objectid/objectid.h"

namespace {
constexpr uint32_t kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kGenerationMax = 0xFFF;
// Slot numbers run from 1; the last one is left out so that no handle is 0xFFFFFFFF.
constexpr uint32_t kSlotMax = kIndexMask - 1;
constexpr uint32_t kNoSlot = 0;
// Slots live in chunks that are made when first needed and never move, so that a look-up can
// read a slot while another thread registers a handle in a new chunk.
constexpr uint32_t kChunkBits = 12;
constexpr uint32_t kChunkSlots = 1u << kChunkBits;
constexpr uint32_t kChunks = (kIndexMask + 1) / kChunkSlots;

// A slot's stamp is its generation shifted left by one, with bit 0 set while the slot is live;
// a look-up accepts the pointer only when the stamp it read before and after it is the
// handle's. The other fields are read and written only under the table's lock.
struct Slot {
  std::atomic<void *> pointer{nullptr};
  std::atomic<uint32_t> stamp{1u << 1};
  uint32_t generation = 1;
  uint32_t nextFree = kNoSlot;
};

uint32_t LiveStamp(uint32_t generation) { return generation << 1 | 1u; }
}  // namespace

struct OBJSYS_HandleTable::Impl {
  mutable std::mutex lock;
  std::atomic<Slot *> chunks[kChunks] = {};
  uint32_t slotCount = 1;  // slot 0 is never handed out
  uint32_t firstFree = kNoSlot;
  uint32_t count = 0;

  Slot *At(uint32_t index) const {
    Slot *chunk = chunks[index >> kChunkBits].load(std::memory_order_acquire);
    return chunk != nullptr ? &chunk[index & (kChunkSlots - 1)] : nullptr;
  }

  // The slot of a live handle, or null; under the lock.
  Slot *Find(uint32_t handle) const {
    const uint32_t index = handle & kIndexMask;
    if (index == kNoSlot || index >= slotCount) return nullptr;
    Slot *slot = At(index);
    if (slot == nullptr || slot->stamp.load(std::memory_order_relaxed) != LiveStamp(handle >> kIndexBits))
      return nullptr;
    return slot;
  }
};

OBJSYS_HandleTable::OBJSYS_HandleTable() : impl_(new Impl) {}
OBJSYS_HandleTable::~OBJSYS_HandleTable() {
  for (std::atomic<Slot *> &chunk : impl_->chunks) delete[] chunk.load();
  delete impl_;
}

uint32_t OBJSYS_HandleTable::Register(void *pointer) {
  if (pointer == nullptr) return 0;
  std::lock_guard<std::mutex> guard(impl_->lock);
  uint32_t index = impl_->firstFree;
  if (index != kNoSlot) {
    impl_->firstFree = impl_->At(index)->nextFree;
  } else {
    if (impl_->slotCount > kSlotMax) return 0;
    index = impl_->slotCount;
    std::atomic<Slot *> &chunk = impl_->chunks[index >> kChunkBits];
    if (chunk.load(std::memory_order_relaxed) == nullptr) {
      Slot *slots = new (std::nothrow) Slot[kChunkSlots];
      if (slots == nullptr) return 0;
      chunk.store(slots, std::memory_order_release);
    }
    impl_->slotCount++;
  }
  Slot &slot = *impl_->At(index);
  slot.pointer.store(pointer, std::memory_order_relaxed);
  slot.stamp.store(LiveStamp(slot.generation), std::memory_order_release);
  slot.nextFree = kNoSlot;
  ++impl_->count;
  return slot.generation << kIndexBits | index;
}

void *OBJSYS_HandleTable::Lookup(uint32_t handle) const {
  const uint32_t index = handle & kIndexMask;
  if (index == kNoSlot) return nullptr;
  const Slot *slot = impl_->At(index);
  if (slot == nullptr) return nullptr;
  const uint32_t expected = LiveStamp(handle >> kIndexBits);
  if (slot->stamp.load(std::memory_order_acquire) != expected) return nullptr;
  void *pointer = slot->pointer.load(std::memory_order_acquire);
  // Released (and perhaps handed out again) while it was read: the handle names nothing now.
  if (slot->stamp.load(std::memory_order_acquire) != expected) return nullptr;
  return pointer;
}

uint32_t OBJSYS_HandleTable::Release(uint32_t handle) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  Slot *slot = impl_->Find(handle);
  if (slot == nullptr) return 0;
  slot->stamp.store(slot->generation << 1, std::memory_order_release);
  slot->pointer.store(nullptr, std::memory_order_release);
  --impl_->count;
  if (slot->generation == kGenerationMax) return 1;  // retired: never handed out again
  ++slot->generation;
  slot->nextFree = impl_->firstFree;
  impl_->firstFree = handle & kIndexMask;
  return 1;
}

uint32_t OBJSYS_HandleTable::Count() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->count;
}

namespace {
// Made on first use, so that objects made by static initialisers find it; never destroyed,
// so that handles released by late clean-up code still find it.
OBJSYS_HandleTable &ObjectTable() {
  static OBJSYS_HandleTable *table = new OBJSYS_HandleTable;
  return *table;
}
}  // namespace

uint32_t OBJSYS_RegisterObjectHandle(OBJSYS_ObjectRecord *object) { return ObjectTable().Register(object); }

OBJSYS_ObjectRecord *OBJSYS_LookupObjectHandle(uint32_t handle) {
  return static_cast<OBJSYS_ObjectRecord *>(ObjectTable().Lookup(OBJSYS_ResolveRootHandle(handle)));
}

uint32_t OBJSYS_ReleaseObjectHandle(uint32_t handle) { return ObjectTable().Release(handle); }
