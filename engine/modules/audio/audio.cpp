// The "audio" module: AudioClass, a plain node of the tree, and the object "~/Output/Audio".
#include "modules/audio/audio.h"

#include "kernel/error/error.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/listing/listing.h"
#include "modules/shell/shell.h"

namespace {

uint32_t AudioClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                           OBJSYS_MethodBlock *block) {
  return OBJSYS_CreateRecord(block, sizeof(OBJSYS_ObjectRecord),
                             "AudioClass_Create, Insufficient memory for object.\n");
}

uint32_t AudioClass_Remove(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                           OBJSYS_MethodBlock *block) {
  return OBJSYS_RemoveRecord(block);
}

uint32_t AudioClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  return OBJSYS_ListClassMethods(object, source, classRecord, block);
}

}  // namespace

// An object of that name that is there already is taken.
uint32_t AUDIO_Startup() {
  OBJSYS_ObjectIdClass id = OBJSYS_ClearObjectId();
  return MODULE_AddServiceObject("~/Output/AddObject Audio AudioClass;", "~/Output/Audio", SHL_CallMessageDefine,
                                 SHL_GetObjectDefine, &id, "Failed to add audio object.\n",
                                 "Failed to get audio object.\n");
}

// The object is gone already when "~/Output" was deleted first.
uint32_t AUDIO_Cleanup() {
  if (!MODULE_DelServiceObject("~/Output/Audio", SHL_CallMessageDefine)) {
    ERR_PushMessage(ERR_CriticalError, ERR_Administrator, "Failed to del audio object.\n");
    return 0;
  }
  return 1;
}

MODULE_BEGIN_CLASSES
MODULE_CLASS(AudioClass, "BaseClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(AudioClass, "Create", AudioClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(AudioClass, "Remove", AudioClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(AudioClass, "MethodList", AudioClass_MethodList, OBJSYS_LevelUser)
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
MODULE_DEFINE_CLASSES("audio", AUDIO_Startup, nullptr, AUDIO_Cleanup)
MODULE_PUBLISH_TABLES(AUDIO_GetModuleTables)
