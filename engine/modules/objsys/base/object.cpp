// The object record: making and removing the base part's lock.
#include "modules/objsys/base/object.h"

#include "kernel/error/error.h"

uint32_t OBJSYS_InitObjectRecord(OBJSYS_ObjectRecord *object, OBJSYS_ClassRecord *classRecord) {
  if (object == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Invalid object.\n");
    return 0;
  }
  object->name = nullptr;
  object->classRecord = classRecord;
  object->parentId = OBJSYS_ClearObjectId();
  object->started = 0;
  object->handle = OBJSYS_HandleNone;
  object->serialize = 0;
  object->keepSerialize = 0;
  if (!SYNC_CreateCriticalSection(&object->lock)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to create object lock.\n");
    return 0;
  }
  return 1;
}

uint32_t OBJSYS_ExitObjectRecord(OBJSYS_ObjectRecord *object) {
  if (object == nullptr) return 0;
  return SYNC_RemoveCriticalSection(&object->lock);
}
