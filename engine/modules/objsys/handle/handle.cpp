// The handle table: slots with generations behind one lock.
#include "modules/objsys/handle/handle.h"

#include <mutex>
#include <vector>

#include "modules/objsys/objectid/objectid.h"

namespace {
constexpr uint32_t kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kGenerationMax = 0xFFF;
// Slot numbers run from 1; the last one is left out so that no handle is 0xFFFFFFFF.
constexpr uint32_t kSlotMax = kIndexMask - 1;
constexpr uint32_t kNoSlot = 0;

struct Slot {
  void *pointer = nullptr;
  uint32_t generation = 1;
  uint32_t nextFree = kNoSlot;
  bool live = false;
};
}  // namespace

struct OBJSYS_HandleTable::Impl {
  mutable std::mutex lock;
  std::vector<Slot> slots{1};  // slot 0 is never handed out
  uint32_t firstFree = kNoSlot;
  uint32_t count = 0;

  // The slot of a live handle, or null.
  const Slot *Find(uint32_t handle) const {
    const uint32_t index = handle & kIndexMask;
    if (index == kNoSlot || index >= slots.size()) return nullptr;
    const Slot &slot = slots[index];
    if (!slot.live || slot.generation != handle >> kIndexBits) return nullptr;
    return &slot;
  }
};

OBJSYS_HandleTable::OBJSYS_HandleTable() : impl_(new Impl) {}
OBJSYS_HandleTable::~OBJSYS_HandleTable() { delete impl_; }

uint32_t OBJSYS_HandleTable::Register(void *pointer) {
  if (pointer == nullptr) return 0;
  std::lock_guard<std::mutex> guard(impl_->lock);
  uint32_t index = impl_->firstFree;
  if (index != kNoSlot) {
    impl_->firstFree = impl_->slots[index].nextFree;
  } else {
    if (impl_->slots.size() > kSlotMax) return 0;
    index = static_cast<uint32_t>(impl_->slots.size());
    impl_->slots.emplace_back();
  }
  Slot &slot = impl_->slots[index];
  slot.pointer = pointer;
  slot.live = true;
  slot.nextFree = kNoSlot;
  ++impl_->count;
  return slot.generation << kIndexBits | index;
}

void *OBJSYS_HandleTable::Lookup(uint32_t handle) const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  const Slot *slot = impl_->Find(handle);
  return slot ? slot->pointer : nullptr;
}

uint32_t OBJSYS_HandleTable::Release(uint32_t handle) {
  std::lock_guard<std::mutex> guard(impl_->lock);
  if (impl_->Find(handle) == nullptr) return 0;
  const uint32_t index = handle & kIndexMask;
  Slot &slot = impl_->slots[index];
  slot.pointer = nullptr;
  slot.live = false;
  --impl_->count;
  if (slot.generation == kGenerationMax) return 1;  // retired: never handed out again
  ++slot.generation;
  slot.nextFree = impl_->firstFree;
  impl_->firstFree = index;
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
