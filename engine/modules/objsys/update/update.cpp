// Per-object update calls: installing and removing Update registrations and the per-frame walk.
#include "modules/objsys/update/update.h"

#include <atomic>
#include <new>

#include "kernel/error/error.h"
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/handle/handle.h"
#include "modules/objsys/method/method.h"

namespace {

typedef MEM_ArrayClass<OBJSYS_UpdateCallbackEntry> UpdateList;
typedef MEM_WriteAccessArrayClass<OBJSYS_UpdateCallbackEntry> UpdateGuard;

// A running walk: the index of the next entry it calls. Walks nest when a handler runs the
// walk again; every removal during a walk moves the cursors of all of them.
struct WalkCursor {
  uint32_t next;
  WalkCursor *outer;
};

UpdateList *updateList = nullptr;
OBJSYS_MethodBlock *updateBlock = nullptr;
WalkCursor *walks = nullptr;  // innermost running walk; guarded by the list's lock

// The "Update" handler of the class this thread asked for last, kept while no method table
// changed: every object of a class registers and leaves with the same one.
struct UpdateHandlerAnswer {
  const OBJSYS_ClassRecord *classRecord;
  uint32_t changes;
  OBJSYS_MethodHandler handler;
};
constinit thread_local UpdateHandlerAnswer lastUpdateHandler{nullptr, 0, nullptr};

// The class's own "Update" handler, or null when it has none.
OBJSYS_MethodHandler UpdateHandlerOf(OBJSYS_ClassRecord *classRecord) {
  const uint32_t changes = OBJSYS_MethodTableChanges.load(std::memory_order_acquire);
  UpdateHandlerAnswer &last = lastUpdateHandler;
  if (last.classRecord == classRecord && last.changes == changes) return last.handler;
  OBJSYS_MethodPair *pair = nullptr;
  const OBJSYS_MethodHandler handler =
      OBJSYS_GetMethod(classRecord, "Update", &pair) && pair ? pair->handler : nullptr;
  last = UpdateHandlerAnswer{classRecord, changes, handler};
  return handler;
}

// Steps shared by installing and removing: the entry for the id and the class, or 0 with
// the message. Called with the list locked, or by a removal before it takes the lock.
uint32_t MakeEntry(const OBJSYS_ObjectIdClass *id, OBJSYS_ClassRecord *classRecord, OBJSYS_UpdateCallbackEntry *entry) {
  if (!id || !OBJSYS_IsObjectIdLocal(*id)) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Object is not local.\n");
    return 0;
  }
  const OBJSYS_MethodHandler handler = classRecord ? UpdateHandlerOf(classRecord) : nullptr;
  if (!handler) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Failed to get \"Update\" method.\n");
    return 0;
  }
  *entry = OBJSYS_UpdateCallbackEntry{handler, OBJSYS_ResolveRootHandle(id->handle), 0};
  return 1;
}

uint32_t NoList() {
  ERR_PushMessage(ERR_Error, ERR_Developer, "Update callback list not created.\n");
  return 0;
}

}  // namespace

uint32_t OBJSYS_CreateUpdateContext() {
  if (updateList) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Update callback list already created.\n");
    return 0;
  }
  updateBlock = static_cast<OBJSYS_MethodBlock *>(MEM_GetMem(OBJSYS_BlockHeaderSize));
  UpdateList *list = updateBlock ? new (std::nothrow) UpdateList() : nullptr;
  if (!list) {
    if (updateBlock) MEM_FreeMem(&updateBlock);
    updateBlock = nullptr;
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to create update callback list.\n");
    return 0;
  }
  OBJSYS_InitBlock(updateBlock, "Update", OBJSYS_BlockHeaderSize, 0, 0, 0);
  updateList = list;
  return 1;
}

uint32_t OBJSYS_DestroyUpdateContext() {
  if (!updateList) return NoList();
  delete updateList;
  updateList = nullptr;
  MEM_FreeMem(&updateBlock);
  updateBlock = nullptr;
  return 1;
}

uint32_t OBJSYS_InstallUpdateCallback(const OBJSYS_ObjectIdClass *id, OBJSYS_ClassRecord *classRecord) {
  if (!updateList) return NoList();
  UpdateGuard guard(updateList, "OBJSYS_InstallUpdateCallback");
  OBJSYS_UpdateCallbackEntry entry{};
  if (!MakeEntry(id, classRecord, &entry)) return 0;
  if (guard.Find(entry) != MEM_NotFound) return 0;
  if (!guard.Append(entry)) return 0;
  if (OBJSYS_ObjectRecord *object = OBJSYS_LookupObjectHandle(entry.object))
    std::atomic_ref<uint32_t>(object->updateEntries).fetch_add(1, std::memory_order_release);
  return 1;
}

uint32_t OBJSYS_RemoveUpdateCallback(const OBJSYS_ObjectIdClass *id, OBJSYS_ClassRecord *classRecord) {
  if (!updateList) return NoList();
  OBJSYS_UpdateCallbackEntry entry{};
  if (!MakeEntry(id, classRecord, &entry)) return 0;
  // A live object that no registration names has none to remove: the list is not searched.
  OBJSYS_ObjectRecord *named = OBJSYS_LookupObjectHandle(entry.object);
  if (named != nullptr && std::atomic_ref<uint32_t>(named->updateEntries).load(std::memory_order_acquire) == 0)
    return 0;
  UpdateGuard guard(updateList, "OBJSYS_RemoveUpdateCallback");
  const uint32_t index = guard.Find(entry);
  if (index == MEM_NotFound) return 0;
  if (!guard.Delete(index)) return 0;
  if (OBJSYS_ObjectRecord *object = OBJSYS_LookupObjectHandle(entry.object)) {
    std::atomic_ref<uint32_t> entries(object->updateEntries);
    if (entries.load(std::memory_order_relaxed) != 0) entries.fetch_sub(1, std::memory_order_release);
  }
  // The entries behind the freed place move up by one: a running walk that has already
  // passed the place steps back with them, so none of them is missed this frame.
  for (WalkCursor *walk = walks; walk; walk = walk->outer)
    if (index < walk->next) walk->next--;
  return 1;
}

uint32_t OBJSYS_UpdateBase() {
  if (!updateList) return NoList();
  UpdateGuard guard(updateList, "OBJSYS_UpdateBase");
  WalkCursor walk{0, walks};
  walks = &walk;
  uint32_t result = 1;
  // Storage and count are read again after every call: handlers may add and remove entries.
  while (walk.next < guard.GetCount()) {
    const OBJSYS_UpdateCallbackEntry entry = guard[walk.next++];
    OBJSYS_ObjectRecord *object = OBJSYS_LookupObjectHandle(entry.object);
    if (!object || object->started != 1) continue;
    OBJSYS_ObjectIdClass noCaller = OBJSYS_ClearObjectId();
    if (!entry.handler(object, &noCaller, object->classRecord, updateBlock)) {
      ERR_PushMessage(ERR_Warning, ERR_Administrator, "Failed to update object.\n");
      result = 0;
    }
  }
  walks = walk.outer;
  return result;
}

uint32_t OBJSYS_GetUpdateCallbackCount() {
  if (!updateList) return 0;
  UpdateGuard guard(updateList, "OBJSYS_GetUpdateCallbackCount");
  return guard.GetCount();
}
