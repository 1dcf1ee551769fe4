// Memory contexts: the registry that charges ordinary blocks made on the main thread to the
// current context, so an object's memory report counts what was allocated for it.
//
// A context is identified by the address of its word. Starting a context gives it a slot; the
// slot's id (index and generation) goes into the header of every ordinary block allocated
// while the context is current, and the block's bytes are added to the slot and taken off again
// when the block is freed or resized. Ending a context retires the slot: blocks still charged
// to it are then freed without effect. The registry allocates with the C heap, never with the
// kernel's own functions, so charging cannot recurse.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "kernel/memory/memory.h"
#include "kernel/memory/memory_internal.h"

namespace {

constexpr uint32_t IndexBits = 24;
constexpr uint32_t IndexMask = (1u << IndexBits) - 1;
constexpr uint32_t ChunkSlots = 1u << 16;
constexpr uint32_t ChunkCount = (IndexMask + 1) / ChunkSlots;

struct Slot {
  std::atomic<int64_t> bytes;
  std::atomic<uint32_t> generation;  // the upper 8 bits of the ids handed out for this slot
  MEM_Context *owner;                // the word's address; null while the slot is free
  uint32_t nextFree;
};

std::atomic<Slot *> chunks[ChunkCount];
std::mutex registryLock;  // guards owners, the free list and the address map
uint32_t nextUnused = 1;  // slot 0 stands for "no context"
uint32_t freeList = 0;

// The address map: open addressing, linear probing; a key of 1 marks a deleted entry.
struct MapEntry {
  MEM_Context *key;
  uint32_t index;
};
MapEntry *map = nullptr;
uint32_t mapCapacity = 0, mapUsed = 0;  // mapUsed counts deleted entries too
uint32_t mapLive = 0;                   // the entries that are not deleted
MEM_Context *const Deleted = reinterpret_cast<MEM_Context *>(1);

std::atomic<uint32_t> currentSlot{0};  // the id charged by the main thread's allocations

Slot *SlotAt(uint32_t index) {
  Slot *chunk = chunks[index / ChunkSlots].load(std::memory_order_acquire);
  return chunk ? &chunk[index % ChunkSlots] : nullptr;
}

uint32_t Hash(MEM_Context *key, uint32_t capacity) {
  uint64_t x = reinterpret_cast<uintptr_t>(key);
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return (uint32_t)x & (capacity - 1);
}

// The entry that the last start, move or look-up found or made: an object's context is
// started, made current, moved into its record and made current again, each step finding the
// entry the one before it found. Rehash and Erase forget it.
MapEntry *lastFound = nullptr;

MapEntry *Find(MEM_Context *key) {
  if (mapCapacity == 0) return nullptr;
  if (lastFound && lastFound->key == key) return lastFound;
  for (uint32_t i = Hash(key, mapCapacity);; i = (i + 1) & (mapCapacity - 1)) {
    if (map[i].key == key) return lastFound = &map[i];
    if (map[i].key == nullptr) return nullptr;
  }
}

// Lays the live entries out afresh in a table of the capacity, without the deleted ones.
bool Rehash(uint32_t capacity) {
  MapEntry *grown = static_cast<MapEntry *>(std::calloc(capacity, sizeof(MapEntry)));
  if (!grown) return false;
  uint32_t used = 0;
  for (uint32_t i = 0; i < mapCapacity; i++) {
    if (map[i].key == nullptr || map[i].key == Deleted) continue;
    uint32_t j = Hash(map[i].key, capacity);
    while (grown[j].key != nullptr) j = (j + 1) & (capacity - 1);
    grown[j] = map[i];
    used++;
  }
  std::free(map);
  map = grown;
  lastFound = nullptr;
  mapCapacity = capacity;
  mapUsed = used;
  return true;
}

// Once half the table is used, the table is laid out again: at twice its size when a quarter of
// it or more is live, else at its size, so that contexts started and ended again and again leave
// deleted entries behind that the next rehash drops, never a table that keeps growing.
bool Insert(MEM_Context *key, uint32_t index) {
  if ((mapUsed + 1) * 2 > mapCapacity) {
    uint32_t capacity = mapCapacity;
    if (capacity == 0)
      capacity = 1024;
    else if ((mapLive + 1) * 4 > capacity)
      capacity *= 2;
    if (!Rehash(capacity)) return false;
  }
  uint32_t i = Hash(key, mapCapacity);
  while (map[i].key != nullptr && map[i].key != Deleted) i = (i + 1) & (mapCapacity - 1);
  if (map[i].key == nullptr) mapUsed++;
  map[i] = MapEntry{key, index};
  mapLive++;
  lastFound = &map[i];
  return true;
}

void Erase(MapEntry *entry) {
  entry->key = Deleted;
  mapLive--;
  if (lastFound == entry) lastFound = nullptr;
}

uint32_t NewSlot() {
  if (freeList != 0) {
    const uint32_t index = freeList;
    freeList = SlotAt(index)->nextFree;
    return index;
  }
  if (nextUnused > IndexMask) return 0;
  const uint32_t chunk = nextUnused / ChunkSlots;
  if (!chunks[chunk].load(std::memory_order_relaxed)) {
    Slot *fresh = static_cast<Slot *>(std::calloc(ChunkSlots, sizeof(Slot)));
    if (!fresh) return 0;
    chunks[chunk].store(fresh, std::memory_order_release);
  }
  return nextUnused++;
}

uint32_t IdOf(uint32_t index) {
  return (SlotAt(index)->generation.load(std::memory_order_relaxed) << IndexBits) | index;
}

// The live slot of an id, or null when the id is 0 or its context has ended.
Slot *LiveSlot(uint32_t id) {
  const uint32_t index = id & IndexMask;
  if (index == 0) return nullptr;
  Slot *slot = SlotAt(index);
  if (!slot || slot->generation.load(std::memory_order_relaxed) != (id >> IndexBits)) return nullptr;
  return slot;
}

void Retire(uint32_t index) {
  Slot *slot = SlotAt(index);
  slot->generation.store((slot->generation.load(std::memory_order_relaxed) + 1) & 0xFF, std::memory_order_relaxed);
  slot->bytes.store(0, std::memory_order_relaxed);
  slot->owner = nullptr;
  slot->nextFree = freeList;
  freeList = index;
}

bool OnMainThread();

}  // namespace

namespace {

// The registry's id of the context's word, 0 for none; under the registry lock.
uint32_t IdOfWord(MEM_Context *context) {
  MapEntry *entry = context ? Find(context) : nullptr;
  return entry ? IdOf(entry->index) : 0;
}

void StartupLocked(MEM_Context *context) {
  if (MapEntry *entry = Find(context)) {  // a word reused at the same address starts afresh
    Retire(entry->index);
    Erase(entry);
  }
  const uint32_t index = NewSlot();
  if (index == 0) return;  // the registry is full: the context works, it just counts nothing
  if (!Insert(context, index)) {
    Retire(index);
    return;
  }
  Slot *slot = SlotAt(index);
  slot->owner = context;
  slot->bytes.store(0, std::memory_order_relaxed);
}

void MoveLocked(MEM_Context *from, MEM_Context *to) {
  if (MapEntry *old = Find(to)) {
    Retire(old->index);
    Erase(old);
  }
  MapEntry *entry = Find(from);
  if (!entry) return;
  const uint32_t index = entry->index;
  Erase(entry);
  if (!Insert(to, index)) {
    Retire(index);
    return;
  }
  SlotAt(index)->owner = to;
}

}  // namespace

uint32_t MEM_StartupContext(MEM_Context *context) {
  if (!context) return 0;
  *context = 0;
  std::lock_guard<std::mutex> hold(registryLock);
  StartupLocked(context);
  return 1;
}

void MEM_StartupAndSelectContext(MEM_Context *context) {
  *context = 0;
  std::lock_guard<std::mutex> hold(registryLock);
  StartupLocked(context);
  currentSlot.store(IdOfWord(context), std::memory_order_relaxed);
}

void MEM_MoveAndSelectContext(MEM_Context *from, MEM_Context *to) {
  *to = *from;
  std::lock_guard<std::mutex> hold(registryLock);
  if (from != to) MoveLocked(from, to);
  currentSlot.store(IdOfWord(to), std::memory_order_relaxed);
}

uint32_t MEM_CleanupContext(MEM_Context *context) {
  if (!context) return 1;
  std::lock_guard<std::mutex> hold(registryLock);
  MapEntry *entry = Find(context);
  if (!entry) return 1;
  if ((currentSlot.load(std::memory_order_relaxed) & IndexMask) == entry->index) currentSlot.store(0);
  Retire(entry->index);
  Erase(entry);
  return 1;
}

uint32_t MEM_MoveContext(MEM_Context *from, MEM_Context *to) {
  if (!from || !to) return 0;
  *to = *from;
  if (from == to) return 1;
  std::lock_guard<std::mutex> hold(registryLock);
  MoveLocked(from, to);
  return 1;
}

void MEM_SelectContextSlot(MEM_Context *context) {
  uint32_t id = 0;
  if (context) {
    std::lock_guard<std::mutex> hold(registryLock);
    id = IdOfWord(context);
  }
  currentSlot.store(id, std::memory_order_relaxed);
}

uint32_t MEM_ChargeNewBlock(uint64_t bytes) {
  const uint32_t id = currentSlot.load(std::memory_order_relaxed);
  if (id == 0 || !OnMainThread()) return 0;
  Slot *slot = LiveSlot(id);
  if (!slot) return 0;
  slot->bytes.fetch_add((int64_t)bytes, std::memory_order_relaxed);
  return id;
}

void MEM_ChargeBlock(uint32_t id, int64_t delta) {
  if (Slot *slot = LiveSlot(id)) slot->bytes.fetch_add(delta, std::memory_order_relaxed);
}

uint64_t MEM_GetContextOrdinaryBytes(MEM_Context *context) {
  if (!context) return 0;
  std::lock_guard<std::mutex> hold(registryLock);
  MapEntry *entry = Find(context);
  if (!entry) return 0;
  const int64_t bytes = SlotAt(entry->index)->bytes.load(std::memory_order_relaxed);
  return bytes > 0 ? (uint64_t)bytes : 0;
}

MEM_Context *MEM_GetContextOfId(uint32_t id) {
  std::lock_guard<std::mutex> hold(registryLock);
  Slot *slot = LiveSlot(id);
  return slot ? slot->owner : nullptr;
}

namespace {
bool OnMainThread() { return MEM_IsMainThread(); }
}  // namespace
