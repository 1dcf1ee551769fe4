// What only the method-call unit's files share: the record of a waiting synchronous call.
#pragma once
#include <atomic>
#include <cstdint>

#include "modules/objsys/block/block.h"
#include "modules/objsys/objectid/objectid.h"

// One waiting synchronous call; it lives in the frame of the waiting call, the list points to it.
struct OBJSYS_SyncEntry {
  // Start of the call, moved on by every sign of life of the called object; written under the
  // pending-list lock, read by the waiting call without it.
  std::atomic<uint64_t> timeStamp;
  uint32_t syncId;
  OBJSYS_ObjectIdClass target;
  OBJSYS_ObjectIdClass source;
  // Private copy of the answer, null until one arrived; stored under the pending-list lock, read
  // by the waiting call without it.
  std::atomic<OBJSYS_MethodBlock *> answer;
  // The wake word: OBJSYS_WakeIdle while the waiting call looks, OBJSYS_WakeParked while it
  // sleeps on the word, OBJSYS_WakeSignalled once the answer is stored (set under the
  // pending-list lock after the answer, so a call that finds it set finds its answer too).
  std::atomic<uint32_t> wake;
};

enum : uint32_t { OBJSYS_WakeIdle = 0, OBJSYS_WakeParked = 1, OBJSYS_WakeSignalled = 2 };
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the wake word is slept on as a plain word");
