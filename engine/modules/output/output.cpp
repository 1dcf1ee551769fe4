// The "output" module: OutputClass, a plain node of the tree, and the object "~/Output".
#include "modules/output/output.h"

#include "kernel/error/error.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/listing/listing.h"
#include "modules/shell/shell.h"

namespace {

uint32_t OutputClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                            OBJSYS_MethodBlock *block) {
  return OBJSYS_CreateRecord(block, sizeof(OBJSYS_ObjectRecord),
                             "OutputClass_Create, Insufficient memory for object.\n");
}

uint32_t OutputClass_Remove(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                            OBJSYS_MethodBlock *block) {
  return OBJSYS_RemoveRecord(block);
}

uint32_t OutputClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  return OBJSYS_ListClassMethods(object, source, classRecord, block);
}

}  // namespace

// An object of that name that is there already is taken.
uint32_t OUTPUT_Startup() {
  OBJSYS_ObjectIdClass id = OBJSYS_ClearObjectId();
  return MODULE_AddServiceObject("~/AddObject Output OutputClass;", "~/Output", SHL_CallMessageDefine,
                                 SHL_GetObjectDefine, &id, "Failed to add output object.\n",
                                 "Failed to get output object.\n");
}

// Deleting "~/Output" deletes the children still under it; an object already gone is done.
uint32_t OUTPUT_Cleanup() {
  if (!MODULE_DelServiceObject("~/Output", SHL_CallMessageDefine)) {
    ERR_PushMessage(ERR_CriticalError, ERR_Administrator, "Failed to del output object.\n");
    return 0;
  }
  return 1;
}

MODULE_BEGIN_CLASSES
MODULE_CLASS(OutputClass, "BaseClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(OutputClass, "Create", OutputClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(OutputClass, "Remove", OutputClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(OutputClass, "MethodList", OutputClass_MethodList, OBJSYS_LevelUser)
MODULE_END_METHODS
MODULE_NO_EXPORTS
// The exports of the object system and of the shell that the module and its glue call.
MODULE_BEGIN_IMPORTS
MODULE_IMPORT(OBJSYS_ClassPtr)
MODULE_IMPORT(OBJSYS_GetClass)
MODULE_IMPORT(OBJSYS_AddClass)
MODULE_IMPORT(OBJSYS_AddMethod)
MODULE_IMPORT(OBJSYS_DelClass)
MODULE_IMPORT(OBJSYS_GetObjectByPath)
MODULE_IMPORT(OBJSYS_CreateRecordDefine)
MODULE_IMPORT(OBJSYS_RemoveRecordDefine)
MODULE_IMPORT(OBJSYS_ShowMethodList)
MODULE_IMPORT(SHL_CallMessageDefine)
MODULE_IMPORT(SHL_GetObjectDefine)
MODULE_END_IMPORTS
MODULE_DEFINE_CLASSES("output", OUTPUT_Startup, nullptr, OUTPUT_Cleanup)
MODULE_PUBLISH_TABLES(OUTPUT_GetModuleTables)
