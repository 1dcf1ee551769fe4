// The "text" module: TextClass, whose objects are script contexts like every IspInterfaceClass
// object; its own start-up and clean-up have nothing to do.
#include "modules/text/text.h"

#include "modules/isp/intrface/interfaceclass.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/listing/listing.h"

namespace {

// The record is exactly the parent's, with no fields of its own. A field added to TextClass needs
// a new struct that begins with IspInterfaceClass_Record, so that code treating the object as its
// parent class still finds its fields at the same offsets, and the size passed here must then be
// that struct's.
uint32_t TextClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                          OBJSYS_MethodBlock *block) {
  return OBJSYS_CreateRecord(block, sizeof(IspInterfaceClass_Record),
                             "TextClass_Create, Insufficient memory for object.\n");
}

// Hands back the record that Create made through the same method block; anything a future record
// owns would have to be released before this call.
uint32_t TextClass_Remove(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                          OBJSYS_MethodBlock *block) {
  return OBJSYS_RemoveRecord(block);
}

uint32_t TextClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  return OBJSYS_ListClassMethods(object, source, classRecord, block);
}

// Both steps only report success as 1; the class and its methods come from the tables below.
uint32_t TEXT_Startup() { return 1; }
uint32_t TEXT_Cleanup() { return 1; }

}  // namespace

// The parent is named by a string, so the compiler cannot catch a misspelling.
MODULE_BEGIN_CLASSES
MODULE_CLASS(TextClass, "IspInterfaceClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(TextClass, "Create", TextClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(TextClass, "Remove", TextClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(TextClass, "MethodList", TextClass_MethodList, OBJSYS_LevelUser)
MODULE_END_METHODS
MODULE_NO_EXPORTS
// The exports of the object system that the module's glue calls.
MODULE_BEGIN_IMPORTS
MODULE_IMPORT(OBJSYS_ClassPtr)
MODULE_IMPORT(OBJSYS_GetClass)
MODULE_IMPORT(OBJSYS_AddClass)
MODULE_IMPORT(OBJSYS_AddMethod)
MODULE_IMPORT(OBJSYS_DelClass)
MODULE_IMPORT(OBJSYS_CreateRecordDefine)
MODULE_IMPORT(OBJSYS_RemoveRecordDefine)
MODULE_IMPORT(OBJSYS_ShowMethodList)
MODULE_END_IMPORTS
MODULE_DEFINE_CLASSES("text", TEXT_Startup, nullptr, TEXT_Cleanup)
MODULE_PUBLISH_TABLES(TEXT_GetModuleTables)
