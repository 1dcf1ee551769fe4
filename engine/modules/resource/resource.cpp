// The "resource" module: SoundResourceClass, the base of every sound resource class, with its refusals; the module's records and exports.
#include "modules/resource/resource.h"

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/listing/listing.h"

namespace {

// The base class serves none of the three requests: the text names the class of the object
// that received the request.
uint32_t NotImplemented(const char *function, OBJSYS_ObjectRecord *object) {
  // The name comes from the object's own class record, not from the class that owns this handler,
  // so a derived class that leaves out a request is named itself. The fixed name serves only a
  // null object or a null class record.
  const char *className =
      object != nullptr && object->classRecord != nullptr ? object->classRecord->name : "SoundResourceClass";
  GUI_StringClass text;
  text.AddString("Method not implemented in class \"").AddString(className).AddString("\".\n");
  // The handler passes its own __func__, so the message tells which request was refused, though
  // file and line are those of this helper. The fixed text stands in when the built string has no
  // data.
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_Administrator,
                        text.GetData() ? text.GetData() : "Method not implemented.\n");
  // No answer has been sent and the request is not marked asynchronous, so the automatic
  // acknowledge goes back. CallResource turns it down by its name for GetSize and GetFormat; Read
  // also expects an empty name, so there the length decides: 5 bytes against 13.
  return 0;
}

// Nothing to set up: the buffer registry is made by the first call that needs it.
uint32_t RESOURCE_Startup() { return 1; }

// Registrations that users left behind go with the module, so that no id outlives it.
uint32_t RESOURCE_Cleanup() {
  // This blocks until each Read still holding a lease has called RESOURCE_EndRead. A slot that
  // another thread is already releasing is skipped and left to that thread.
  RESOURCE_DropBuffers();
  return 1;
}

}  // namespace

// A derived class with a longer record needs its own Create, because the size here covers the base
// record alone.
uint32_t SoundResourceClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                                   OBJSYS_MethodBlock *block) {
  return OBJSYS_CreateRecord(block, sizeof(SoundResourceClass_Record),
                             "SoundResourceClass_Create, Insufficient memory for object.\n");
}

uint32_t SoundResourceClass_Remove(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                                   OBJSYS_MethodBlock *block) {
  return OBJSYS_RemoveRecord(block);
}

uint32_t SoundResourceClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                       OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  return OBJSYS_ListClassMethods(object, source, classRecord, block);
}

// An overriding handler delivers the size through RESOURCE_AnswerSize, as a block named "SetSize";
// its return value tells only success or failure.
uint32_t SoundResourceClass_GetSize(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                                    OBJSYS_MethodBlock *) {
  return NotImplemented(__func__, object);
}

uint32_t SoundResourceClass_GetFormat(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                                      OBJSYS_MethodBlock *) {
  return NotImplemented(__func__, object);
}

// Refuses before RESOURCE_BeginRead, so no lease is left to end. An override that begins a read
// must end it on every path, or RESOURCE_ReleaseBuffer waits forever.
uint32_t SoundResourceClass_Read(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                                 OBJSYS_MethodBlock *) {
  return NotImplemented(__func__, object);
}

// Startup and Cleanup are not listed for the class; the two functions of those names above belong
// to the module.
MODULE_BEGIN_CLASSES
MODULE_CLASS(SoundResourceClass, "IspInterfaceClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(SoundResourceClass, "Create", SoundResourceClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(SoundResourceClass, "Remove", SoundResourceClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(SoundResourceClass, "MethodList", SoundResourceClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(SoundResourceClass, "GetSize", SoundResourceClass_GetSize, OBJSYS_LevelSystem)
MODULE_METHOD(SoundResourceClass, "GetFormat", SoundResourceClass_GetFormat, OBJSYS_LevelSystem)
MODULE_METHOD(SoundResourceClass, "Read", SoundResourceClass_Read, OBJSYS_LevelSystem)
MODULE_END_METHODS
// The buffer registry for the users of sound resources (the sound client), and the protocol's
// steps that every resource class and every user share.
MODULE_BEGIN_EXPORTS
MODULE_EXPORT(RESOURCE_RegisterBuffer)
MODULE_EXPORT(RESOURCE_ReleaseBuffer)
MODULE_EXPORT(RESOURCE_CallGetSize)
MODULE_EXPORT(RESOURCE_CallGetFormat)
MODULE_EXPORT(RESOURCE_CallRead)
MODULE_EXPORT(RESOURCE_BeginRead)
MODULE_EXPORT(RESOURCE_EndRead)
MODULE_EXPORT(RESOURCE_AnswerSize)
MODULE_EXPORT(RESOURCE_AnswerFormat)
MODULE_EXPORT(RESOURCE_AnswerRead)
MODULE_EXPORT(RESOURCE_UndoStartup)
MODULE_END_EXPORTS
MODULE_BEGIN_IMPORTS
MODULE_IMPORT(OBJSYS_ClassPtr)
MODULE_IMPORT(OBJSYS_GetClass)
MODULE_IMPORT(OBJSYS_AddClass)
MODULE_IMPORT(OBJSYS_AddMethod)
MODULE_IMPORT(OBJSYS_DelClass)
MODULE_IMPORT(OBJSYS_ShowMethodList)
MODULE_IMPORT(OBJSYS_CreateRecordDefine)
MODULE_IMPORT(OBJSYS_RemoveRecordDefine)
MODULE_IMPORT(OBJSYS_GetHashCode)
MODULE_IMPORT(OBJSYS_CallParentClassMethod)
MODULE_IMPORT(OBJSYS_CallMethodSyncId)
MODULE_IMPORT(OBJSYS_CallMethodAsync)
MODULE_IMPORT(OBJSYS_CallMethodAsyncId)
MODULE_IMPORT(OBJSYS_ReleaseBlock)
MODULE_END_IMPORTS
MODULE_DEFINE_CLASSES("resource", RESOURCE_Startup, nullptr, RESOURCE_Cleanup)
MODULE_PUBLISH_TABLES(RESOURCE_GetModuleTables)
