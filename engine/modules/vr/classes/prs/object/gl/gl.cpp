// The GL client of a drawable scene object: Startup and Cleanup with its material list, MaterialChanged, and the readers of the list.
#include "modules/vr/classes/prs/object/gl/gl.h"

#include <new>

#include "kernel/memory/memory.h"
#include "modules/glclient/levels.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/class/class.h"
#include "modules/vr/server/frame.h"

namespace {

typedef MEM_SArrayClass<uint32_t> OBJECT_MaterialList;

ObjectGlClientClass_Record *OBJECT_Record(OBJSYS_ObjectRecord *object) { return (ObjectGlClientClass_Record *)object; }

void OBJECT_DeleteMaterials(OBJSYS_ObjectRecord *object) {
  ObjectGlClientClass_Record *record = OBJECT_Record(object);
  if (!record->Materials) return;
  record->Materials->~OBJECT_MaterialList();
  MEM_OperatorDelete(record->Materials);
  record->Materials = nullptr;
}

}  // namespace

// The material list is there before the parent levels start; it stays empty until a link child
// tells of its target.
CLN_LEVEL_HANDLER(ObjectGlClientClass_Startup) {
  ObjectGlClientClass_Record *record = OBJECT_Record(object);
  void *list = MEM_OperatorNew(sizeof(OBJECT_MaterialList));
  record->Materials = list ? new (list) OBJECT_MaterialList() : nullptr;
  const uint32_t started = GLCLN_StartupChain(&ObjectGlLevel, nullptr, nullptr, object, source, classRecord, block);
  if (!started) OBJECT_DeleteMaterials(object);
  return started;
}

CLN_LEVEL_HANDLER(ObjectGlClientClass_Cleanup) {
  return GLCLN_CleanupChain(OBJECT_DeleteMaterials, true, object, source, classRecord, block);
}

// The list again from the link children in the order of the children: each entry the handle of
// the link's target, 0 for a link without a local target. A link for which the list cannot grow
// is left out.
CLN_LEVEL_HANDLER(ObjectGlClientClass_MaterialChanged) {
  SRV_RUN_ON_FRAME_THREAD(ObjectGlClientClass_MaterialChanged, object, source, classRecord, block);
  OBJECT_MaterialList *list = OBJECT_Record(object)->Materials;
  if (!list) return 1;
  list->Release();
  OBJSYS_ChildList children;
  if (!OBJSYS_CopyChildren(object, &children)) return 1;
  for (uint32_t i = 0; i < children.Count; i++) {
    OBJSYS_ObjectRecord *child = OBJSYS_GetObjectIdObject(children.Data[i]);
    if (!child || !CLN_IsOfClass(child, "LinkGlClientClass")) continue;
    const OBJSYS_ObjectIdClass &target = ((LinkGlClientClass_Record *)child)->Target;
    const uint32_t handle = OBJSYS_IsObjectIdValid(target) && OBJSYS_IsObjectIdLocal(target) ? target.handle : 0;
    list->Append(handle);
  }
  return 1;
}

OBJSYS_ObjectRecord *OBJECT_GetMaterial(OBJSYS_ObjectRecord *object, uint32_t index, const char *className) {
  if (!object || !CLN_IsOfClass(object, "ObjectGlClientClass")) return nullptr;
  const OBJECT_MaterialList *list = OBJECT_Record(object)->Materials;
  if (!list || index >= list->Count) return nullptr;
  return GLCLN_ObjectOfClass(list->Data[index], className);
}

uint32_t OBJECT_MaterialCount(OBJSYS_ObjectRecord *object) {
  if (!object || !CLN_IsOfClass(object, "ObjectGlClientClass")) return 0;
  const OBJECT_MaterialList *list = OBJECT_Record(object)->Materials;
  return list ? list->Count : 0;
}
