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
};
