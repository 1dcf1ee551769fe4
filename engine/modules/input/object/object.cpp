// InputClass and InputRootClass: the records of input objects, their start-up and clean-up, the Event methods that
// dispatch and pass events on, and the BindList method.
#include "modules/input/object/object.h"

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "modules/input/input_internal.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/listing/listing.h"
#include "modules/objsys/path/path.h"

namespace {

INP_InputRecord *INP_Record(OBJSYS_ObjectRecord *object) { return reinterpret_cast<INP_InputRecord *>(object); }

// The event record of an "Event" block, or 0 after the report for a block too short to hold it
// (one from another machine included).
uint32_t INP_EventOf(const OBJSYS_MethodBlock *block, INP_EventData *event) {
  if (INP_ReadEventData(block, event)) return 1;
  ERR_PushMessage(ERR_Error, ERR_Administrator, "Invalid event block.\n");
  return 0;
}

}  // namespace

uint32_t InputClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                           OBJSYS_MethodBlock *block) {
  return OBJSYS_CreateRecord(block, sizeof(INP_InputRecord), "InputClass_Create, Insufficient memory for object.\n");
}

// Also for an object whose Cleanup never ran (its Startup failed): its bindings go with it.
uint32_t InputClass_Remove(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                           OBJSYS_MethodBlock *block) {
  void **slot = static_cast<void **>(static_cast<OBJSYS_PointerBlock *>(block)->pointer);
  if (slot && *slot) INP_ReleaseBindingSet(static_cast<INP_InputRecord *>(*slot));
  return OBJSYS_RemoveRecord(block);
}

uint32_t InputClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  return OBJSYS_ListClassMethods(object, source, classRecord, block);
}

// Without a binding list the object neither dispatches nor takes bindings; it still starts.
uint32_t InputClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                            OBJSYS_MethodBlock *block) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  INP_InputRecord *record = INP_Record(object);
  if (!record->Bindings) record->Bindings = INP_CreateBindingSet();
  if (!record->Bindings) return 1;
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  ISP_DefStrInterface(&self, "BindList", record, "{}", INP_GetBindList, INP_SetBindList, nullptr, nullptr, nullptr);
  return 1;
}

uint32_t InputClass_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                            OBJSYS_MethodBlock *block) {
  INP_ReleaseBindingSet(INP_Record(object));
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}

uint32_t InputClass_ParentCleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}

uint32_t InputClass_Event(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                          OBJSYS_MethodBlock *block) {
  INP_EventData event;
  if (!INP_EventOf(block, &event)) return 0;
  // Taken first: a binding may delete this object while the event is dispatched.
  OBJSYS_ObjectIdClass parent = object->parentId, self = OBJSYS_MakeLocalObjectId(object->handle);
  INP_DispatchEvent(INP_Record(object), event);
  // Passed on as the same block; a synchronous caller of this object still gets its acknowledge.
  const uint8_t async = block->flags & OBJSYS_BlockAsync;
  const uint32_t passed = OBJSYS_CallMethodAsyncId(&parent, &self, block);
  block->flags = (uint8_t)((block->flags & ~OBJSYS_BlockAsync) | async);
  if (!passed) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to call parent object.\n");
    return 0;
  }
  return 1;
}

uint32_t InputClass_BindList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                             OBJSYS_MethodBlock *block) {
  INP_BindingSet *set = INP_Record(object)->Bindings;
  if (!set) return 1;
  MEM_WriteAccessDllClass<INP_Binding> guard(&set->List, "InputClass_BindList");
  for (const INP_Binding *binding = guard.First(); binding; binding = guard.Next()) {
    OBJSYS_ObjectIdClass target = binding->Target;
    char *path = nullptr;
    const uint32_t made = OBJSYS_CreateObjectPath(&target, &path);
    if (made && path) {
      GUI_StringClass text;
      text.AddString("Binding \"").AddString(path).AddString("\"\n");
      if (text.GetData()) OBJSYS_PrintDefine(source, object, classRecord, block, text.GetData());
    }
    if (path) MEM_FreeMem(&path);
  }
  return 1;
}

uint32_t InputRootClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  ISP_DefFunctionInterface(&self, "CycleContext", INP_CycleContextFunction, nullptr, nullptr, nullptr, 0);
  return 1;
}

uint32_t InputRootClass_Event(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                              OBJSYS_MethodBlock *block) {
  INP_EventData event;
  if (!INP_EventOf(block, &event)) return 0;
  INP_DispatchEvent(INP_Record(object), event);
  return 1;
}
