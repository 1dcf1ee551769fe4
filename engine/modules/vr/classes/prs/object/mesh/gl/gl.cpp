// The GL client of a multi-resolution mesh: Startup and Cleanup with its draw list, the mesh file loaded on the frame thread, the HalfDistance accessors, the Cuttable hook, the Boolean meshes and the options object of the loader's check.
#include "modules/vr/classes/prs/object/mesh/gl/gl.h"

#include <cmath>
#include <string>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/glclient/framework.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/vr/classes/prs/object/mesh/mrmfile/mrmfile.h"

namespace {

MeshGlClientClass_Record *MESH_Record(OBJSYS_ObjectRecord *mesh) { return (MeshGlClientClass_Record *)mesh; }

// Frees the mesh held; 0 when the loader could not let it go (its vertex list held elsewhere while
// the kernel stops), and the reference stays.
uint32_t MESH_FreeMesh(MeshGlClientClass_Record *record) {
  if (!record->Mrm) return 1;
  if (!MRM_Free(record->Mrm)) return 0;
  record->Mrm = nullptr;
  return 1;
}

uint32_t MESH_Load(OBJSYS_ObjectRecord *mesh) {
  MeshGlClientClass_Record *record = MESH_Record(mesh);
  if (!MESH_FreeMesh(record)) return 0;
  if (!record->File || !record->File[0]) return 1;
  MRM_Object *loaded = nullptr;
  if (!MRM_LoadFile(&loaded, record->File)) {
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "MESH_SetFile", ERR_Error, ERR_User,
                          (std::string("Failed to load MRM file \"") + record->File + "\"\n").c_str());
    return 0;
  }
  record->Mrm = loaded;
  return 1;
}

// Out of the mesh list that the state names (a list without the object is left as it is).
void MESH_LeaveList(MeshGlClientClass_Record *record, uint32_t handle) {
  if (record->ListState == MESH_InCuttableList)
    MESH_CuttableList.DeleteElement(handle);
  else
    MESH_NonCuttableList.DeleteElement(handle);
}

constexpr long double MESH_Ln2 = 0.693147180559945309417232121458176568L;

}  // namespace

uint32_t MESH_SetFile(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  if (!ISP_SetDynString(call, context, depth, value)) return 0;
  OBJSYS_ObjectRecord *mesh = context ? GLCLN_ObjectOfClass(context->handle, "MeshGlClientClass") : nullptr;
  if (!mesh) return 1;
  return GLCLN_RunOnFrameThread(mesh, MESH_Load, "MESH_SetFile");
}

uint32_t MeshGlClientClass_SetHalfDistance(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                           void *value) {
  double distance = 0.0;
  if (!ISP_SetDouble(call, context, depth, &distance)) return 0;
  const long double square = (long double)distance * (long double)distance;
  *(float *)value = square == 0.0L ? INFINITY : (float)(MESH_Ln2 / square);
  return 1;
}

uint32_t MeshGlClientClass_GetHalfDistance(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                           void *value) {
  const float coefficient = *(const float *)value;
  double distance = coefficient == 0.0f ? INFINITY : (double)std::sqrt(MESH_Ln2 / (long double)coefficient);
  return ISP_GetDouble(call, context, depth, &distance);
}

uint32_t MESH_CuttableChanged(uint32_t handle) {
  OBJSYS_ObjectRecord *mesh = GLCLN_ObjectOfClass(handle, "MeshGlClientClass");
  const MeshInterfaceData *data = mesh ? GLCLN_Block<MeshInterfaceData>(mesh, MeshGlLevel) : nullptr;
  if (!data) return 1;
  MeshGlClientClass_Record *record = MESH_Record(mesh);
  if (record->ListState == MESH_NeverPlaced) return 1;
  record->ListState =
      GLCLN_PlaceByFlag(handle, data->Cuttable, record->ListState, MESH_CuttableList, MESH_NonCuttableList);
  return 1;
}

// Only objects of the class itself enter the mesh lists: a derived class draws its own.
CLN_LEVEL_HANDLER(MeshGlClientClass_Startup) {
  MeshGlClientClass_Record *record = MESH_Record(object);
  record->Mrm = nullptr;
  record->File = nullptr;
  record->ListState = classRecord == object->classRecord ? MESH_NotPlaced : MESH_NeverPlaced;
  return GLCLN_StartupChain(&MeshGlLevel, nullptr, nullptr, object, source, classRecord, block);
}

CLN_LEVEL_HANDLER(MeshGlClientClass_Cleanup) {
  MeshGlClientClass_Record *record = MESH_Record(object);
  if (classRecord == object->classRecord) MESH_LeaveList(record, object->handle);
  record->ListState = MESH_NeverPlaced;
  MESH_FreeMesh(record);
  if (record->File) MEM_FreeMem(&record->File);
  record->File = nullptr;
  return OBJSYS_CallParentClassMethod(object, source, classRecord, block);
}

// A mesh's children are its links: adding or removing one only passes the call on.

// A Boolean mesh has no level of its own: after the mesh's Startup its StartupObject runs in the
// level's place, and it joins the Boolean list.
CLN_LEVEL_HANDLER(BooleanGlClientClass_Startup) {
  return GLCLN_StartupChain(
      nullptr, nullptr, [](OBJSYS_ObjectRecord *boolean) { BOOLEAN_List.Append(boolean->handle); }, object, source,
      classRecord, block);
}

CLN_LEVEL_HANDLER(BooleanGlClientClass_Cleanup) {
  return GLCLN_CleanupChain([](OBJSYS_ObjectRecord *boolean) { BOOLEAN_List.DeleteElement(boolean->handle); }, false,
                            object, source, classRecord, block);
}

uint32_t MultiResolutionMeshOptionsClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  if (classRecord && classRecord->parent) OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  ISP_DefStrInterface(&self, "PerformIntegrityCheck", &MRM_IntegrityCheck, "False", ISP_GetBoolean, ISP_SetBoolean,
                      ISP_CompGetBoolean, ISP_CompSetBoolean, ISP_CompBoolean());
  return 1;
}
