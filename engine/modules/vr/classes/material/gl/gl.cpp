// The GL client of a material: Startup, the children's changes, and its map stages.
#include "modules/vr/classes/material/gl/gl.h"

#include <cstddef>
#include <string>

#include "kernel/error/error.h"
#include "modules/glclient/levels.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/vr/server/frame.h"

namespace {

// The cast checks nothing, so the caller must already know that the object is a material of this
// client. MATERIAL_StageCount, which takes any object, tests the class before it comes here.
MaterialGlClientClass_Record *MATERIAL_Record(OBJSYS_ObjectRecord *material) {
  return (MaterialGlClientClass_Record *)material;
}

}  // namespace

// The array holds the children's handles; it is the object's own block, which its clean-up frees.
uint32_t MATERIAL_StagesChanged(OBJSYS_ObjectRecord *material) {
  MaterialGlClientClass_Record *record = MATERIAL_Record(material);
  // The old array goes first and the count drops to 0 with it, so each early return below leaves a
  // material without stages and not a count over freed memory.
  CLN_FreeOwnedBlock(material, offsetof(MaterialGlClientClass_Record, Stages));
  record->StageCount = 0;
  OBJSYS_ChildList children;
  if (!OBJSYS_CopyChildren(material, &children) || children.Count == 0) return 1;
  if (!CLN_AllocOwnedBlock(material, offsetof(MaterialGlClientClass_Record, Stages),
                           children.Count * (uint32_t)sizeof(uint32_t))) {
    ERR_PushMessageDefine(
        __FILE__, (uint16_t)__LINE__, __func__, ERR_Error, ERR_Administrator,
        (std::string("MATERIAL_StagesChanged, Failed to allocate map stage pointer array for material \"") +
         (material->name ? material->name : "") + "\".\n")
            .c_str());
    return 0;
  }
  // A child of another machine keeps its place with handle 0, so pass numbers still follow the
  // child list: local, remote, local gives three passes, the middle one without a stage.
  for (uint32_t i = 0; i < children.Count; i++)
    record->Stages[i] = OBJSYS_IsObjectIdLocal(children.Data[i]) ? children.Data[i].handle : 0;
  record->StageCount = children.Count;
  return 1;
}

// Null and objects of another class count 0 stages, which makes MATERIAL_GetStage refuse every
// pass before it touches the record.
uint32_t MATERIAL_StageCount(OBJSYS_ObjectRecord *material) {
  return material && CLN_IsOfClass(material, "MaterialGlClientClass") ? MATERIAL_Record(material)->StageCount : 0;
}

OBJSYS_ObjectRecord *MATERIAL_GetStage(OBJSYS_ObjectRecord *material, uint32_t pass) {
  if (pass >= MATERIAL_StageCount(material)) return nullptr;
  return GLCLN_ObjectOfClass(MATERIAL_Record(material)->Stages[pass], "MapStageGlClientClass");
}

CLN_LEVEL_HANDLER(MaterialGlClientClass_Startup) {
  MaterialGlClientClass_Record *record = MATERIAL_Record(object);
  // Both fields are emptied before the chain runs, so that whatever it calls finds no stages
  // instead of unset memory.
  record->StageCount = 0;
  record->Stages = nullptr;
  return GLCLN_StartupChain(&MaterialGlLevel, nullptr, nullptr, object, source, classRecord, block);
}

// A child added or removed changes the passes.
CLN_LEVEL_HANDLER(MaterialGlClientClass_AddObject) {
  SRV_RUN_ON_FRAME_THREAD(MaterialGlClientClass_AddObject, object, source, classRecord, block);
  // The parent class's method comes first: the rebuild copies the child list as that call leaves
  // it.
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  MATERIAL_StagesChanged(object);
  return 1;
}

CLN_LEVEL_HANDLER(MaterialGlClientClass_DelObject) {
  SRV_RUN_ON_FRAME_THREAD(MaterialGlClientClass_DelObject, object, source, classRecord, block);
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  MATERIAL_StagesChanged(object);
  return 1;
}
