// The object record: the part at the start of every object's record that dispatch and the class tests read.
#pragma once
#include <cstdint>

#include "kernel/sync/sync.h"
#include "modules/objsys/objectid/objectid.h"

struct OBJSYS_ClassRecord;

// The leading fields of every object's record; a class's own fields follow. name and
// classRecord stay first (the class tests and casts read them through their head record).
struct OBJSYS_ObjectRecord {
  char *name;                       // the object's own copy of its name
  OBJSYS_ClassRecord *classRecord;  // the object's most derived class
  OBJSYS_ObjectIdClass parentId;    // local id of the parent; handle 0 for the Root
  uint32_t started;                 // 1 once the object's Startup call succeeded
  SYNC_CriticalSection lock;        // the object lock, held around handlers while serialize is set
  uint32_t handle;                  // the object's own handle in the handle table, 0 while it has none
  uint8_t serialize;                // nonzero: the dispatcher holds lock while a handler runs
  uint8_t keepSerialize;            // set by a Startup handler to keep serialize on after start-up
};

// Clears the record's base part, sets its class and makes its lock; 1, or 0 with a message
// when the lock cannot be made.
uint32_t OBJSYS_InitObjectRecord(OBJSYS_ObjectRecord *object, OBJSYS_ClassRecord *classRecord);
// Removes the record's lock; the name, the handle and the memory stay the caller's.
uint32_t OBJSYS_ExitObjectRecord(OBJSYS_ObjectRecord *object);
