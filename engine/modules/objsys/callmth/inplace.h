// The local dispatch of a call to an object of this machine made in place: the common case (a call, no call waiting in the pending list, a method that the calling thread looked up before, no lock to take) runs the handler straight from the caller's code; every other case goes to the full dispatch of OBJSYS_CallLocalMethod.
#pragma once
#include <atomic>
#include <cstdint>

#include "modules/objsys/base/object.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/method/method.h"

namespace OBJSYS_Dispatch {

// The chain look-ups that a thread made last: sets of two slots, chosen by a mix of the class
// and the name hash, each slot holding the entry and the class of the chain that has it. A slot
// answers only for its class and hash, and only while no method table changed since it was
// filled (a slot never filled has no class). A new look-up goes into the first slot of its set
// and moves the one there to the second, so that two look-ups that meet in one set (a call and
// the call it makes in turn) both stay. Each thread keeps its own, so that no look-up waits for
// another's. Only the method-call unit fills them.
struct ChainSlot {
  const OBJSYS_ClassRecord *start;
  uint32_t hash;
  uint32_t changes;
  OBJSYS_ClassRecord *definer;
  const OBJSYS_MethodEntry *entry;
};
constexpr uint32_t ChainSetBits = 5;
struct ChainSet {
  ChainSlot ways[2];
};
// Hidden, as the count below: only the program's own units read them, directly and not through
// the table of exported symbols; in the program's own thread storage, which the dispatch reaches
// without a call to the run-time's look-up of a thread's storage.
[[gnu::visibility("hidden"), gnu::tls_model("initial-exec")]] extern constinit thread_local ChainSet
    ChainSets[1u << ChainSetBits];

// The number of entries in the pending list: a local call looks at the list only while some
// call waits in it.
[[gnu::visibility("hidden")]] extern std::atomic<uint32_t> PendingCount;

// Name hashes are products whose low bits are mostly 0, and class records lie at addresses
// whose low bits repeat: the product with an odd constant carries every bit of both into the
// top bits, which choose the set.
inline ChainSet &ChainSetOf(const OBJSYS_ClassRecord *start, uint32_t hash) {
  const uint64_t key = ((uint64_t)(uintptr_t)start ^ hash) * 0x9E3779B97F4A7C15ull;
  return ChainSets[key >> (64 - ChainSetBits)];
}

inline bool Answers(const ChainSlot &slot, const OBJSYS_ClassRecord *start, uint32_t hash, uint32_t changes) {
  return slot.start == start && slot.hash == hash && slot.changes == changes;
}

// The remembered look-up for the chain from start up and the hash, or null when the thread's
// sets do not hold one that is still good.
inline const ChainSlot *RememberedLookUp(const OBJSYS_ClassRecord *start, uint32_t hash) {
  const uint32_t changes = OBJSYS_MethodTableChanges.load(std::memory_order_acquire);
  const ChainSlot *slot = ChainSetOf(start, hash).ways;
  if (Answers(slot[0], start, hash, changes)) [[likely]]
    return slot;
  if (Answers(slot[1], start, hash, changes)) return slot + 1;
  return nullptr;
}

// The whole of OBJSYS_CallLocalMethod: its reports, the answers and the pending list, the
// search of the chain, the refusal of a block above the method's level, the object lock, the
// automatic acknowledge.
uint32_t CallLocalFully(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block);
// What follows a handler that left the block synchronous: the block is marked asynchronous and
// the automatic acknowledge with the result goes to the caller from the object of the handle
// (the one it had when the call began); the result.
uint32_t AcknowledgeCall(OBJSYS_ObjectIdClass *source, uint32_t handle, OBJSYS_MethodBlock *block, uint32_t result);

}  // namespace OBJSYS_Dispatch

// OBJSYS_CallLocalMethod made in the caller's code. Only a call that needs nothing beyond its
// handler is run here: a block that is no answer, while no call waits in the pending list, to an
// object whose calls are not serialised, of a method whose look-up the thread remembers and
// whose level the block does not exceed. Anything else goes to the full dispatch, which does
// all that OBJSYS_CallLocalMethod does.
[[gnu::always_inline]] inline uint32_t OBJSYS_CallLocalMethodInPlace(OBJSYS_ObjectRecord *object,
                                                                    OBJSYS_ObjectIdClass *source,
                                                                    OBJSYS_MethodBlock *block) {
  using namespace OBJSYS_Dispatch;
  if (object == nullptr || block == nullptr || (block->flags & OBJSYS_BlockAnswer) != 0 ||
      PendingCount.load() != 0 || object->classRecord == nullptr || object->serialize != 0) [[unlikely]]
    return CallLocalFully(object, source, block);
  const ChainSlot *slot = RememberedLookUp(object->classRecord, block->nameHash);
  if (slot == nullptr || OBJSYS_GetBlockLevel(block) > slot->entry->pair.level) [[unlikely]]
    return CallLocalFully(object, source, block);
  // The acknowledge names the object by the id it had when the call began: the handler may
  // delete the object.
  const uint32_t handle = object->handle;
  const uint32_t result = slot->entry->pair.handler(object, source, slot->definer, block);
  if (block->flags & OBJSYS_BlockAsync) [[likely]]
    return result;
  return AcknowledgeCall(source, handle, block, result);
}

// OBJSYS_CallLocalClassMethod made in the caller's code, as above: a method whose look-up the
// thread remembers, whose level the block does not exceed, for an object whose calls are not
// serialised, runs here; anything else goes to OBJSYS_CallLocalClassMethod.
[[gnu::always_inline]] inline uint32_t OBJSYS_CallLocalClassMethodInPlace(OBJSYS_ObjectRecord *object,
                                                                         OBJSYS_ObjectIdClass *source,
                                                                         OBJSYS_ClassRecord *classRecord,
                                                                         OBJSYS_MethodBlock *block) {
  using namespace OBJSYS_Dispatch;
  if (block == nullptr || classRecord == nullptr || (object != nullptr && object->serialize != 0)) [[unlikely]]
    return OBJSYS_CallLocalClassMethod(object, source, classRecord, block);
  const ChainSlot *slot = RememberedLookUp(classRecord, block->nameHash);
  if (slot == nullptr || OBJSYS_GetBlockLevel(block) > slot->entry->pair.level) [[unlikely]]
    return OBJSYS_CallLocalClassMethod(object, source, classRecord, block);
  return slot->entry->pair.handler(object, source, slot->definer, block);
}
