// The GL client of a static mesh: Startup and Cleanup with its draw lists, the BSD file loaded on the frame thread, and the hooks of Cuttable, CutThru and Radiosity.
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/gl.h"

#include <string>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/glclient/framework.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/bsd.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/radiosty.h"

namespace {

// Keeps a static mesh's client record in step with its file name and flags. Startup leaves the
// record empty with its three list states at "not placed". After that a new file name replaces the
// geometry, and the flag hooks compare each flag with the stored state to decide whether the
// handle joins or leaves a draw list. Cleanup reads the same states to know which lists to leave.
// Geometry and radiosity records are tied together: a load drops both, and both are built through
// GLCLN_RunOnFrameThread.
StaticMeshGlClientClass_Record *STATICMESH_Record(OBJSYS_ObjectRecord *mesh) {
  return (StaticMeshGlClientClass_Record *)mesh;
}

// The client and its interface data, or null for a handle of no static mesh (a sky is one).
StaticMeshGlClientClass_Record *STATICMESH_Find(uint32_t handle, const StaticMeshInterfaceData **data) {
  return STATICMESH_Record(GLCLN_ObjectWithBlock(handle, "StaticMeshGlClientClass", StaticMeshGlLevel, data));
}

// The radiosity records are sized by the surfaces' vertex and face counts, so they must go
// whenever the geometry goes. A mesh without records is fine here: RDSTATIC_FreeObject skips a
// null array.
void STATICMESH_Release(StaticMeshGlClientClass_Record *record) {
  RDSTATIC_FreeObject(&record->RadiosityCount, &record->Radiosity);
  BSD_FreeGeometry(&record->Geometry);
}

// The old geometry is released before the new file is tried, so a failed load does not bring the
// previous mesh back. An empty name counts as success and just unloads.
uint32_t STATICMESH_Load(OBJSYS_ObjectRecord *mesh) {
  StaticMeshGlClientClass_Record *record = STATICMESH_Record(mesh);
  STATICMESH_Release(record);
  if (!record->File || !record->File[0]) return 1;
  const StaticMeshInterfaceData *data = GLCLN_Block<StaticMeshInterfaceData>(mesh, StaticMeshGlLevel);
  const bool radiosity = data && data->Radiosity;
  // The last argument asks for the static pool. With Radiosity on it is 0 whatever UseVertexBuffer
  // says, because the records are built from vertices the surfaces own; a pooled mesh would have
  // to be read a second time.
  if (!RES_LoadBsd(&record->Geometry, record->File, !radiosity && record->UseVertexBuffer)) {
    ERR_PushMessageDefine("statmesh/gl", (uint16_t)__LINE__, "STATICMESH_SetFile", ERR_Error, ERR_User,
                          (std::string("Failed to load Bsd file \"") + record->File + "\"\n").c_str());
    return 0;
  }
  // The result is ignored: without records the mesh still draws, lit by its normals.
  if (radiosity) RDSTATIC_BuildObject(mesh);
  return 1;
}

// The radiosity records are built where the geometry lives: on the frame thread.
uint32_t STATICMESH_BuildRadiosity(OBJSYS_ObjectRecord *mesh) { return RDSTATIC_BuildObject(mesh); }

}  // namespace

uint32_t STATICMESH_SetFile(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  if (!ISP_SetDynString(call, context, depth, value)) return 0;
  // Without a context or a client of this class only the name is stored, and that still answers 1.
  OBJSYS_ObjectRecord *mesh = context ? GLCLN_ObjectOfClass(context->handle, "StaticMeshGlClientClass") : nullptr;
  if (!mesh) return 1;
  return GLCLN_RunOnFrameThread(mesh, STATICMESH_Load, "STATICMESH_SetFile");
}

uint32_t STATICMESH_CuttableChanged(uint32_t handle) {
  const StaticMeshInterfaceData *data = nullptr;
  StaticMeshGlClientClass_Record *record = STATICMESH_Find(handle, &data);
  if (!record) return 1;
  record->CuttableState = (uint16_t)GLCLN_PlaceByFlag(handle, data->Cuttable, record->CuttableState,
                                                      STATICMESH_CuttableList, STATICMESH_NonCuttableList);
  return 1;
}

// Appending only on the change to In keeps repeated calls from listing the handle twice. A mesh at
// 2 whose flag is off stays at 2; flag on gives 1, then off gives 0.
uint32_t STATICMESH_CutThruChanged(uint32_t handle) {
  const StaticMeshInterfaceData *data = nullptr;
  StaticMeshGlClientClass_Record *record = STATICMESH_Find(handle, &data);
  if (!record) return 1;
  if (data->CutThru) {
    if (record->CutThruState != STATICMESH_In) STATICMESH_CutThruList.Append(handle);
    record->CutThruState = STATICMESH_In;
  } else if (record->CutThruState == STATICMESH_In) {
    STATICMESH_CutThruList.DeleteElement(handle);
    record->CutThruState = STATICMESH_Out;
  }
  return 1;
}

uint32_t STATICMESH_RadiosityChanged(uint32_t handle) {
  const StaticMeshInterfaceData *data = nullptr;
  StaticMeshGlClientClass_Record *record = STATICMESH_Find(handle, &data);
  if (!record) return 1;
  if (data->Radiosity) {
    if (record->RadiosityState == STATICMESH_In) return 1;
    record->RadiosityState = STATICMESH_In;
    // The build's result is not checked, so the handle is listed even when no records exist yet,
    // as for a mesh without surfaces; a later load builds them.
    GLCLN_RunOnFrameThread((OBJSYS_ObjectRecord *)record, STATICMESH_BuildRadiosity, "STATICMESH_RadiosityChanged");
    STATICMESH_RadiosityList.Append(handle);
  } else if (record->RadiosityState == STATICMESH_In) {
    record->RadiosityState = STATICMESH_Out;
    STATICMESH_RadiosityList.DeleteElement(handle);
    // Only the records go. Geometry that was moved out of the pool stays in its own blocks until
    // the next load.
    RDSTATIC_FreeObject(&record->RadiosityCount, &record->Radiosity);
  }
  return 1;
}

uint32_t STATICMESH_AllDataChanged(uint32_t handle) {
  STATICMESH_CuttableChanged(handle);
  STATICMESH_CutThruChanged(handle);
  STATICMESH_RadiosityChanged(handle);
  return 1;
}

CLN_LEVEL_HANDLER(StaticMeshGlClientClass_Startup) {
  return GLCLN_StartupChain(
      &StaticMeshGlLevel,
      [](OBJSYS_ObjectRecord *mesh) {
        StaticMeshGlClientClass_Record *record = STATICMESH_Record(mesh);
        record->Geometry = BsdGeometry{};
        record->RadiosityCount = 0;
        record->Radiosity = nullptr;
        record->File = nullptr;
        record->CuttableState = STATICMESH_NotPlaced;
        record->CutThruState = STATICMESH_NotPlaced;
        record->RadiosityState = STATICMESH_NotPlaced;
      },
      nullptr, object, source, classRecord, block);
}

CLN_LEVEL_HANDLER(StaticMeshGlClientClass_Cleanup) {
  return GLCLN_CleanupChain(
      [](OBJSYS_ObjectRecord *mesh) {
        StaticMeshGlClientClass_Record *record = STATICMESH_Record(mesh);
        const uint32_t handle = mesh->handle;
        STATICMESH_Release(record);
        // State 2, before the first update, takes the else branch as well.
        if (record->CuttableState == STATICMESH_In)
          STATICMESH_CuttableList.DeleteElement(handle);
        else
          STATICMESH_NonCuttableList.DeleteElement(handle);
        if (record->CutThruState == STATICMESH_In) STATICMESH_CutThruList.DeleteElement(handle);
        if (record->RadiosityState == STATICMESH_In) STATICMESH_RadiosityList.DeleteElement(handle);
        record->CuttableState = record->CutThruState = STATICMESH_NotPlaced;
        record->RadiosityState = STATICMESH_NotPlaced;
        if (record->File) MEM_FreeMem(&record->File);
        record->File = nullptr;
      },
      false, object, source, classRecord, block);
}
