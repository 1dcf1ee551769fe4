// What only the method-call unit's files share: the record of a waiting synchronous call.
#pragma once
#include <cstdint>

#include "modules/objsys/block/block.h"
#include "modules/objsys/objectid/objectid.h"

// One waiting synchronous call; it lives in the frame of the waiting call, the list points to it.
struct OBJSYS_SyncEntry {
  uint64_t timeStamp;
  uint32_t syncId;
  OBJSYS_ObjectIdClass target;
  OBJSYS_ObjectIdClass source;
  OBJSYS_MethodBlock *answer;  // private copy of the answer, null until one arrived
};
