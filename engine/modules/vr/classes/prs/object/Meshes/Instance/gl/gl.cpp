// The GL client of a mesh instance: Startup and Cleanup with its lists, and the hooks of its Resource, Cuttable and
// CutThru members.
#include "modules/vr/classes/prs/object/Meshes/Instance/gl/gl.h"

#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/vr/classes/prs/object/Meshes/Resource/gl/gl.h"

namespace {

// A plain cast without a check: callers are this class's own level handlers or have tested the
// object's class first.
MeshInstanceGlClientClass_Record *MESHINSTANCE_Record(OBJSYS_ObjectRecord *instance) {
  return (MeshInstanceGlClientClass_Record *)instance;
}

// The instance of a hook's handle when it has its block to read, with the block; else null.
MeshInstanceGlClientClass_Record *MESHINSTANCE_Find(uint32_t handle, const MeshInstanceInterfaceData **data) {
  return MESHINSTANCE_Record(GLCLN_ObjectWithBlock(handle, "MeshInstanceGlClientClass", MeshInstanceGlLevel, data));
}

}  // namespace

uint32_t MESHINSTANCE_ResourceChanged(uint32_t handle) {
  const MeshInstanceInterfaceData *data = nullptr;
  MeshInstanceGlClientClass_Record *record = MESHINSTANCE_Find(handle, &data);
  if (!record) return 1;
  // Cleared before the path is read, so an empty path leaves the instance without a resource
  // instead of keeping the former one.
  record->Resource = 0;
  char path[256];
  MESHRESOURCE_Path(data->Resource, path);
  // The null argument stands where a modifier passes its test for circular chains; an instance
  // only ends such a chain.
  if (path[0])
    record->Resource =
        MESHRESOURCE_Resolve((OBJSYS_ObjectRecord *)record, path, "MESHINSTANCE_ResourceChanged", nullptr);
  return 1;
}

uint32_t MESHINSTANCE_CuttableChanged(uint32_t handle) {
  const MeshInstanceInterfaceData *data = nullptr;
  MeshInstanceGlClientClass_Record *record = MESHINSTANCE_Find(handle, &data);
  if (!record || record->CuttableState == MESHINSTANCE_NeverPlaced) return 1;
  // The returned state is stored because the next change and Cleanup tell from it which list holds
  // the handle.
  record->CuttableState = (uint16_t)GLCLN_PlaceByFlag(handle, data->Cuttable, record->CuttableState,
                                                      MESHINSTANCE_CuttableList, MESHINSTANCE_NonCuttableList);
  return 1;
}

// The state guards the list against doubles, since a full update repeats the hook with an
// unchanged flag. From state 2 with CutThru 1 the handle is appended and the state becomes 1; a
// second call appends nothing; CutThru 0 then deletes it and leaves 0.
uint32_t MESHINSTANCE_CutThruChanged(uint32_t handle) {
  const MeshInstanceInterfaceData *data = nullptr;
  MeshInstanceGlClientClass_Record *record = MESHINSTANCE_Find(handle, &data);
  if (!record || record->CutThruState == MESHINSTANCE_NeverPlaced) return 1;
  if (data->CutThru) {
    if (record->CutThruState != MESHINSTANCE_InCuttableList) MESHINSTANCE_CutThruList.Append(handle);
    record->CutThruState = MESHINSTANCE_InCuttableList;
  } else {
    if (record->CutThruState == MESHINSTANCE_InCuttableList) MESHINSTANCE_CutThruList.DeleteElement(handle);
    record->CutThruState = MESHINSTANCE_InNonCuttableList;
  }
  return 1;
}

uint32_t MESHINSTANCE_AllDataChanged(uint32_t handle) {
  MESHINSTANCE_CuttableChanged(handle);
  MESHINSTANCE_CutThruChanged(handle);
  return MESHINSTANCE_ResourceChanged(handle);
}

// A Boolean instance draws through this lookup too. The record keeps a handle, not a pointer, so a
// removed resource is noticed here at the next draw.
uint32_t MESHINSTANCE_Resource(OBJSYS_ObjectRecord *instance, MESHRESOURCE_Source *source) {
  if (!instance || !CLN_IsOfClass(instance, "MeshInstanceGlClientClass")) return 0;
  return MESHRESOURCE_Find(MESHINSTANCE_Record(instance)->Resource, source);
}

// Only objects of the class itself enter the cut lists: a Boolean instance is drawn by its own.
CLN_LEVEL_HANDLER(MeshInstanceGlClientClass_Startup) {
  MeshInstanceGlClientClass_Record *record = MESHINSTANCE_Record(object);
  record->Resource = 0;
  // classRecord is the class whose handler is running. For a Boolean instance this handler runs as
  // the parent's, the two records differ, and the state becomes 3, which makes both flag hooks
  // return early. It is set ahead of the startup chain so that a hook never reads an unset state.
  const uint16_t state = classRecord == object->classRecord ? MESHINSTANCE_NotPlaced : MESHINSTANCE_NeverPlaced;
  record->CuttableState = record->CutThruState = state;
  return GLCLN_StartupChain(&MeshInstanceGlLevel, nullptr, nullptr, object, source, classRecord, block);
}

CLN_LEVEL_HANDLER(MeshInstanceGlClientClass_Cleanup) {
  MeshInstanceGlClientClass_Record *record = MESHINSTANCE_Record(object);
  const uint32_t handle = object->handle;
  // States 2 and 3 match none of these tests, so an instance that was never placed deletes
  // nothing.
  if (record->CuttableState == MESHINSTANCE_InCuttableList) MESHINSTANCE_CuttableList.DeleteElement(handle);
  if (record->CuttableState == MESHINSTANCE_InNonCuttableList) MESHINSTANCE_NonCuttableList.DeleteElement(handle);
  if (record->CutThruState == MESHINSTANCE_InCuttableList) MESHINSTANCE_CutThruList.DeleteElement(handle);
  // After this a late flag hook returns early and can't put the handle of a dying object back into
  // a list.
  record->CuttableState = record->CutThruState = MESHINSTANCE_NeverPlaced;
  record->Resource = 0;
  return OBJSYS_CallParentClassMethod(object, source, classRecord, block);
}
