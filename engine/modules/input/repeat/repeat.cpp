// Repeaters: stored method calls sent again at a fixed interval, one per target, run by the module's update on its own
// clock.
#include <atomic>
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/cputime/cputime.h"
#include "modules/input/input_internal.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/handle/handle.h"

namespace {

struct INP_Repeater {
  OBJSYS_ObjectIdClass Target;  // the key: at most one live repeater per target id
  OBJSYS_ObjectIdClass Source;
  OBJSYS_MethodBlock *Block;  // owned copy, header and payload
  uint64_t Last;              // the grid point the repeater was last due at
  uint64_t Interval;
  uint32_t Deleted;  // deleted while an update walked the list: freed when the walk ends
  uint32_t Focus;    // the focus change the repeater was added after
};
typedef MEM_DllClass<INP_Repeater> INP_RepeaterList;
typedef MEM_WriteAccessDllClass<INP_Repeater> INP_RepeaterGuard;

// The largest block a repeater copies: what a transfer driver carries.
constexpr uint32_t INP_MaxRepeaterPayload = 16u << 20;

INP_RepeaterList *INP_Repeaters = nullptr;
std::atomic<INP_Clock> INP_RepeaterClock{TIME_GetTimeStamp};
// Updates running on the main thread (a repeated call may run frames itself), under the lock.
uint32_t INP_Walking = 0;
// Counts the changes of the keyboard focus. A key's release goes to the window that has the focus,
// so a key held while the focus moved (its window replaced, closed or left) is never heard to go
// up: every repeater added before a focus change ends at the next update. The windows' thread
// only counts; the list itself is changed on the main thread, so that thread never waits for the
// list's lock while a repeated call waits for it.
std::atomic<uint32_t> INP_FocusChanges{0};

uint64_t INP_Now() {
  uint64_t now = 0;
  INP_RepeaterClock.load()(&now);
  return now;
}

bool INP_SameTarget(const OBJSYS_ObjectIdClass &a, const OBJSYS_ObjectIdClass &b) {
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

void INP_FreeRepeater(INP_Repeater *repeater) {
  if (repeater->Block) MEM_FreeMem(&repeater->Block);
  repeater->Block = nullptr;
}

// Frees the repeaters deleted during the walk; the caller holds the lock and no walk runs.
void INP_SweepDeleted(INP_RepeaterGuard *guard) {
  for (INP_Repeater *repeater = guard->First(); repeater;) {
    if (!repeater->Deleted) {
      repeater = guard->Next();
      continue;
    }
    INP_FreeRepeater(repeater);
    guard->DeleteCurrent();
    repeater = guard->Element();
  }
}

// Removes the repeater now, or marks it for the end of the walk that may be standing on it.
void INP_DropRepeater(INP_RepeaterGuard *guard, INP_Repeater *repeater) {
  if (INP_Walking) {
    repeater->Deleted = 1;
    return;
  }
  INP_FreeRepeater(repeater);
  guard->DeleteCurrent();
}

// One repeater at the time now: its call when it is due, the next grid point after now as its
// next due time. 1, or 0 when the call failed.
uint32_t INP_RunRepeater(INP_RepeaterGuard *guard, INP_Repeater *repeater, uint64_t now) {
  if (repeater->Deleted) return 1;
  if (repeater->Focus != INP_FocusChanges.load()) {
    INP_DropRepeater(guard, repeater);
    return 1;
  }
  if ((int64_t)(now - repeater->Last - repeater->Interval) < 0) return 1;
  if (repeater->Interval == 0) {
    repeater->Last = now;
  } else {
    const uint64_t steps = (now - repeater->Last) / repeater->Interval;
    repeater->Last += steps * repeater->Interval;
  }
  // A local target that is gone will never take the call again.
  if (OBJSYS_IsObjectIdLocal(repeater->Target) && !OBJSYS_LookupObjectHandle(repeater->Target.handle)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to call repeater method.\n");
    INP_DropRepeater(guard, repeater);
    return 0;
  }
  OBJSYS_ObjectIdClass target = repeater->Target, source = repeater->Source;
  if (OBJSYS_CallMethodAsyncId(&target, &source, repeater->Block)) return 1;
  ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to call repeater method.\n");
  return 0;
}

}  // namespace

void INP_SetRepeaterClock(INP_Clock clock) { INP_RepeaterClock.store(clock ? clock : TIME_GetTimeStamp); }

void INP_FocusChanged() { INP_FocusChanges.fetch_add(1); }

uint32_t INP_CreateRepeaterList() {
  if (!INP_Repeaters) INP_Repeaters = INP_NewRecord<INP_RepeaterList>("Failed to create repeater list.\n");
  return INP_Repeaters ? 1 : 0;
}

void INP_FreeRepeaters() {
  if (!INP_Repeaters) return;
  INP_RepeaterGuard guard(INP_Repeaters, "INP_Cleanup");
  for (INP_Repeater *repeater = guard.First(); repeater; repeater = guard.Next()) INP_FreeRepeater(repeater);
  guard.Clear();
}

void INP_DestroyRepeaterList() {
  INP_FreeRepeaters();
  INP_RepeaterList *list = INP_Repeaters;
  INP_Repeaters = nullptr;
  INP_DeleteRecord(list);
}

uint32_t INP_AddRepeater(const OBJSYS_ObjectIdClass *target, const OBJSYS_ObjectIdClass *source,
                         const OBJSYS_MethodBlock *block, uint32_t intervalMicroseconds) {
  if (!target || !source || !block || !INP_Repeaters) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Invalid parameter.\n");
    return 0;
  }
  INP_RepeaterGuard guard(INP_Repeaters, "INP_AddRepeater");
  // A repeater from before the last focus change is over already: a new one takes its place.
  const uint32_t focus = INP_FocusChanges.load();
  for (INP_Repeater *repeater = guard.First(); repeater; repeater = guard.Next())
    if (!repeater->Deleted && INP_SameTarget(repeater->Target, *target)) {
      if (repeater->Focus == focus) return 1;
      INP_DropRepeater(&guard, repeater);
      break;
    }
  const uint32_t size = block->length <= INP_MaxRepeaterPayload ? OBJSYS_BlockHeaderSize + block->length : 0;
  void *copy = size ? MEM_GetMem(size) : nullptr;
  if (!copy) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Insufficient memory for repeater block.\n");
    return 0;
  }
  std::memcpy(copy, block, size);
  const INP_Repeater repeater = {
      *target, *source, static_cast<OBJSYS_MethodBlock *>(copy), INP_Now(), intervalMicroseconds, 0, focus};
  if (!guard.Append(repeater)) {
    MEM_FreeMem(&copy);
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to add repeater entry.\n");
    return 0;
  }
  return 1;
}

uint32_t INP_DelRepeater(const OBJSYS_ObjectIdClass *target) {
  if (!target || !INP_Repeaters) return 0;
  INP_RepeaterGuard guard(INP_Repeaters, "INP_DelRepeater");
  for (INP_Repeater *repeater = guard.First(); repeater; repeater = guard.Next())
    if (!repeater->Deleted && INP_SameTarget(repeater->Target, *target)) {
      INP_DropRepeater(&guard, repeater);
      return 1;
    }
  return 0;
}

uint32_t INP_Update() {
  if (!INP_Repeaters) return 1;
  INP_RepeaterGuard guard(INP_Repeaters, "INP_Update");
  // The walk ends with the repeaters that were there when it began: one added by a call waits
  // for the next update. Entries are not unlinked while any walk runs.
  const INP_Repeater *last = guard.Last();
  if (!last) return 1;
  INP_Walking++;
  uint32_t result = 1;
  for (INP_Repeater *repeater = guard.First(); repeater; repeater = guard.Next()) {
    if (!INP_RunRepeater(&guard, repeater, INP_Now())) result = 0;
    if (repeater == last) break;
  }
  if (--INP_Walking == 0) INP_SweepDeleted(&guard);
  return result;
}
