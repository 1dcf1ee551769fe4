// The registry of users' buffers: ids of slots with generations, leases held while a Read writes, and releases that wait for them.
#include <condition_variable>
#include <mutex>
#include <vector>

#include "kernel/error/error.h"
#include "modules/resource/resource.h"
#include "modules/resource/resource_internal.h"

namespace {

constexpr uint32_t IndexBits = 20;
constexpr uint32_t IndexMask = (1u << IndexBits) - 1;
constexpr uint32_t GenerationMax = 0xFFF;
constexpr uint32_t NoSlot = 0;

// One registration. A slot that is being released takes no new lease; its Reads that hold one
// finish first.
struct Slot {
  uint8_t *address = nullptr;
  uint32_t size = 0;
  uint32_t generation = 1;
  uint32_t leases = 0;  // Reads writing into the buffer now
  bool live = false;
  bool releasing = false;
  uint32_t nextFree = NoSlot;
};

struct Registry {
  std::mutex lock;
  std::condition_variable leaseEnded;
  std::vector<Slot> slots = std::vector<Slot>(1);  // slot 0 is never handed out
  uint32_t firstFree = NoSlot;
};

// Made on first use and never destroyed, so that a user that releases late still finds it.
Registry &Buffers() {
  static Registry *registry = new Registry;
  return *registry;
}

// The live slot of the id, or null; under the registry's lock.
Slot *Find(Registry &registry, uint32_t id) {
  const uint32_t index = id & IndexMask;
  if (index == NoSlot || index >= registry.slots.size()) return nullptr;
  Slot &slot = registry.slots[index];
  if (!slot.live || slot.generation != id >> IndexBits) return nullptr;
  return &slot;
}

// Empties a slot whose leases have ended and puts it on the free list; a slot whose generation
// would wrap round is retired, so that a stale id can never name a later buffer.
void Free(Registry &registry, uint32_t index) {
  Slot &slot = registry.slots[index];
  slot.live = false;
  slot.releasing = false;
  slot.address = nullptr;
  slot.size = 0;
  if (slot.generation == GenerationMax) return;
  slot.generation++;
  slot.nextFree = registry.firstFree;
  registry.firstFree = index;
}

void Report(const char *function, const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_Administrator, text);
}

}  // namespace

uint32_t RESOURCE_RegisterBuffer(void *address, uint32_t size, uint32_t *id) {
  if (id != nullptr) *id = 0;
  if (address == nullptr || size == 0 || id == nullptr) {
    Report(__func__, "Invalid sound buffer.\n");
    return 0;
  }
  Registry &registry = Buffers();
  std::lock_guard<std::mutex> guard(registry.lock);
  uint32_t index = registry.firstFree;
  if (index != NoSlot) {
    registry.firstFree = registry.slots[index].nextFree;
  } else {
    if (registry.slots.size() > IndexMask) {
      Report(__func__, "Too many sound buffers.\n");
      return 0;
    }
    index = static_cast<uint32_t>(registry.slots.size());
    registry.slots.emplace_back();
  }
  Slot &slot = registry.slots[index];
  slot.address = static_cast<uint8_t *>(address);
  slot.size = size;
  slot.leases = 0;
  slot.live = true;
  slot.releasing = false;
  slot.nextFree = NoSlot;
  *id = slot.generation << IndexBits | index;
  return 1;
}

uint32_t RESOURCE_ReleaseBuffer(uint32_t id) {
  Registry &registry = Buffers();
  std::unique_lock<std::mutex> guard(registry.lock);
  Slot *slot = Find(registry, id);
  if (slot == nullptr || slot->releasing) {
    Report(__func__, "Invalid sound buffer id.\n");
    return 0;
  }
  slot->releasing = true;
  const uint32_t index = id & IndexMask;
  // The slot vector may grow while the lock is let go: the slot is found again by its index.
  registry.leaseEnded.wait(guard, [&registry, index] { return registry.slots[index].leases == 0; });
  Free(registry, index);
  return 1;
}

uint32_t RESOURCE_DropBuffers() {
  Registry &registry = Buffers();
  std::unique_lock<std::mutex> guard(registry.lock);
  uint32_t dropped = 0;
  for (uint32_t index = 1; index < registry.slots.size(); index++) {
    if (!registry.slots[index].live || registry.slots[index].releasing) continue;
    registry.slots[index].releasing = true;
    registry.leaseEnded.wait(guard, [&registry, index] { return registry.slots[index].leases == 0; });
    Free(registry, index);
    dropped++;
  }
  return dropped;
}

uint32_t RESOURCE_LeaseBuffer(uint32_t id, uint32_t count, uint8_t **address) {
  *address = nullptr;
  Registry &registry = Buffers();
  std::lock_guard<std::mutex> guard(registry.lock);
  Slot *slot = Find(registry, id);
  if (slot == nullptr || slot->releasing) {
    Report("RESOURCE_BeginRead", "Invalid sound buffer id.\n");
    return 0;
  }
  if (count > slot->size) {
    Report("RESOURCE_BeginRead", "Read count above the size of the sound buffer.\n");
    return 0;
  }
  slot->leases++;
  *address = slot->address;
  return 1;
}

void RESOURCE_EndLease(uint32_t id) {
  Registry &registry = Buffers();
  std::lock_guard<std::mutex> guard(registry.lock);
  const uint32_t index = id & IndexMask;
  if (index == NoSlot || index >= registry.slots.size()) return;
  Slot &slot = registry.slots[index];
  if (!slot.live || slot.generation != id >> IndexBits || slot.leases == 0) return;
  if (--slot.leases == 0 && slot.releasing) registry.leaseEnded.notify_all();
}
