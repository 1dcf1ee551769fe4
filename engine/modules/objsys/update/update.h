// Per-object update calls: the list of objects whose Update handler runs once per frame.
#pragma once
#include <cstdint>
#include "modules/objsys/block/block.h"
#include "modules/objsys/objectid/objectid.h"

struct OBJSYS_ClassRecord;

// One registration: the Update handler of the class that installed it and the handle of the
// object it runs for. The object is reached through the handle table on every call, so an
// entry whose object is gone is passed over instead of touching freed memory.
struct OBJSYS_UpdateCallbackEntry {
  OBJSYS_MethodHandler handler;
  uint32_t object;
  uint32_t reserved;  // always 0, so that entries compare byte for byte
};

// Makes the empty list and the shared Update block (object-system start-up), and frees them
// (object-system clean-up). Creating twice or destroying without a list returns 0.
uint32_t OBJSYS_CreateUpdateContext();
uint32_t OBJSYS_DestroyUpdateContext();

// Registers the Update method of classRecord's own method list for the local object id; 0
// for a remote id, a class without its own "Update", or a pair that is already registered.
uint32_t OBJSYS_InstallUpdateCallback(const OBJSYS_ObjectIdClass *id, OBJSYS_ClassRecord *classRecord);
// Removes that registration; 0 when it is not there.
uint32_t OBJSYS_RemoveUpdateCallback(const OBJSYS_ObjectIdClass *id, OBJSYS_ClassRecord *classRecord);

// Calls Update on every registered, started object, in registration order, holding the
// list's lock for the whole walk; 1 when every handler called succeeded. Main thread only.
uint32_t OBJSYS_UpdateBase();

// The number of entries in the list (0 without a list).
uint32_t OBJSYS_GetUpdateCallbackCount();
