// Object ids: the Root's handle and the step from an id to its local object.
#include "modules/objsys/objectid/objectid.h"

#include <atomic>

#include "modules/objsys/handle/handle.h"

namespace {
// Written only by the object tree's start-up and clean-up; read from any thread.
std::atomic<uint32_t> rootHandle{0};
}  // namespace

uint32_t OBJSYS_GetRootHandle() { return rootHandle.load(std::memory_order_acquire); }
void OBJSYS_SetRootHandle(uint32_t handle) { rootHandle.store(handle, std::memory_order_release); }

OBJSYS_ObjectRecord *OBJSYS_GetRootBaseObject() {
  const uint32_t handle = OBJSYS_GetRootHandle();
  return handle ? OBJSYS_LookupObjectHandle(handle) : nullptr;
}

OBJSYS_ObjectRecord *OBJSYS_GetObjectIdObject(const OBJSYS_ObjectIdClass &id) {
  return OBJSYS_LookupObjectHandle(id.handle);
}
