// What the Kernel object's handlers share: the call in hand, its argument text, replies
// and the test for callers that come through a transfer driver.
#pragma once
#include <cstdint>
#include <string>

#include "modules/objsys/block/block.h"
#include "modules/objsys/objectid/objectid.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/reply/reply.h"

// One call of a KernelClass handler, as the dispatcher passed it.
struct KCO_Call {
  OBJSYS_ObjectRecord *object;
  OBJSYS_ObjectIdClass *source;
  OBJSYS_ClassRecord *classRecord;
  OBJSYS_MethodBlock *block;

  // The argument text; "" when the block carries no text.
  const char *Text() const;
  // Sends the text to the caller; nothing goes out when the call has no caller.
  uint32_t Reply(const std::string &text) const;
  // 1 when the caller's id is not a local one: the call came in through a transfer driver.
  uint32_t IsRemote() const;
  // Replies method + " can not be called remote.\n" to a remote caller; 0 after that, else 1.
  uint32_t RefuseRemote(const char *method) const;
};
