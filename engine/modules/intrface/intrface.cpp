// The module "intrface": its records, the class factory of InterfaceClass, the object's start-up
// and clean-up, and the module's own start-up and clean-up, which install the pipe's driver.
#include "modules/intrface/intrface.h"

#include "kernel/error/error.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/listing/listing.h"

namespace {

// The cast holds only while Interface stays the first member of INTERFACE_Record, with the
// object's own record at its very start.
INTERFACE_Record *RecordOf(OBJSYS_ObjectRecord *object) { return reinterpret_cast<INTERFACE_Record *>(object); }

// Both channels of the driver are installed or neither: when the second fails, the first is taken
// out again and the start-up returns 0.
uint32_t INTERFACE_Startup() { return INTERFACE_InstallDriver(); }
// The second channel is removed even when removing the first failed; the result is 1 only when
// both succeeded.
uint32_t INTERFACE_Cleanup() { return INTERFACE_RemoveDriver(); }

}  // namespace

// Makes the record only, in the full size of INTERFACE_Record; the pipe instance and the listener
// come with Startup.
uint32_t InterfaceClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                               OBJSYS_MethodBlock *block) {
  return OBJSYS_CreateRecord(block, sizeof(INTERFACE_Record), "InterfaceClass_Create, Insufficient memory for object.\n");
}

// The listener thread works on this record through a plain pointer, so Cleanup must have waited
// for its end before the record goes.
uint32_t InterfaceClass_Remove(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                               OBJSYS_MethodBlock *block) {
  return OBJSYS_RemoveRecord(block);
}

uint32_t InterfaceClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                   OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  return OBJSYS_ListClassMethods(object, source, classRecord, block);
}

// The parent makes the object a script context first; its result is not looked at.
uint32_t InterfaceClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  // This must come before INTERFACE_Create, whose listener may run a client's block on the object
  // as soon as it starts.
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  // When the pipe or the thread cannot be made, Pipe is left 0, and a later INTERFACE_Remove then
  // returns without waiting for a thread.
  return INTERFACE_Create(RecordOf(object));
}

uint32_t InterfaceClass_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  // Startup's order reversed: the listener may still be inside a call on this object, so it has to
  // end before the parent takes its part down.
  INTERFACE_Remove(RecordOf(object));
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}

MODULE_BEGIN_CLASSES
MODULE_CLASS(InterfaceClass, "IspInterfaceClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(InterfaceClass, "Create", InterfaceClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(InterfaceClass, "Remove", InterfaceClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(InterfaceClass, "MethodList", InterfaceClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(InterfaceClass, "Startup", InterfaceClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(InterfaceClass, "Cleanup", InterfaceClass_Cleanup, OBJSYS_LevelSystem)
MODULE_END_METHODS
MODULE_NO_EXPORTS
// What the module and its glue call of the object system.
MODULE_BEGIN_IMPORTS
MODULE_IMPORT(OBJSYS_ClassPtr)
MODULE_IMPORT(OBJSYS_GetClass)
MODULE_IMPORT(OBJSYS_AddClass)
MODULE_IMPORT(OBJSYS_AddMethod)
MODULE_IMPORT(OBJSYS_DelClass)
MODULE_IMPORT(OBJSYS_ShowMethodList)
MODULE_IMPORT(OBJSYS_CreateRecordDefine)
MODULE_IMPORT(OBJSYS_RemoveRecordDefine)
MODULE_IMPORT(OBJSYS_CallParentClassMethod)
MODULE_IMPORT(OBJSYS_CallReceivedMethod)
MODULE_IMPORT(OBJSYS_GetLocalOnlyMethod)
MODULE_IMPORT(OBJSYS_InstallTransferDriver)
MODULE_IMPORT(OBJSYS_RemoveTransferDriver)
MODULE_END_IMPORTS
MODULE_DEFINE_CLASSES("intrface", INTERFACE_Startup, nullptr, INTERFACE_Cleanup)
MODULE_PUBLISH_TABLES(INTERFACE_GetModuleTables)
