// The GL client of a mesh resource: Startup and Cleanup, the BSD file loaded on the frame thread, and the lookup of the
// objects that instances and modifiers name as their resource.
#include "modules/vr/classes/prs/object/Meshes/Resource/gl/gl.h"

#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/glclient/framework.h"
#include "modules/glclient/levels.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/path/path.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/nvbuffer.h"

// Instances and modifiers read the geometry and its buffer of either class at one place.
static_assert(offsetof(MeshResourceGlClientClass_Record, Geometry) ==
                  offsetof(MeshModifierGlClientClass_Record, Geometry) &&
              offsetof(MeshResourceGlClientClass_Record, VertexBuffer) ==
                  offsetof(MeshModifierGlClientClass_Record, VertexBuffer));

namespace {

MeshResourceGlClientClass_Record *MESHRESOURCE_Record(OBJSYS_ObjectRecord *resource) {
  return (MeshResourceGlClientClass_Record *)resource;
}

// The geometry of "File", in place of the one held; every call counts as a load, so that the
// modifiers of the resource copy it again.
uint32_t MESHRESOURCE_Load(OBJSYS_ObjectRecord *resource) {
  MeshResourceGlClientClass_Record *record = MESHRESOURCE_Record(resource);
  BSD_FreeGeometry(&record->Geometry);
  record->Loads++;
  if (!record->File || !record->File[0]) return 1;
  if (RES_LoadBsd(&record->Geometry, record->File, record->UseVertexBuffer)) return 1;
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "MESHRESOURCE_SetFile", ERR_Error, ERR_User,
                        (std::string("Failed to load Bsd file \"") + record->File + "\"\n").c_str());
  return 0;
}

}  // namespace

uint32_t MESHRESOURCE_SetFile(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  if (!ISP_SetDynString(call, context, depth, value)) return 0;
  OBJSYS_ObjectRecord *resource = context ? GLCLN_ObjectOfClass(context->handle, "MeshResourceGlClientClass") : nullptr;
  if (!resource) return 1;
  return GLCLN_RunOnFrameThread(resource, MESHRESOURCE_Load, "MESHRESOURCE_SetFile");
}

uint32_t MESHRESOURCE_Find(uint32_t handle, MESHRESOURCE_Source *source) {
  OBJSYS_ObjectRecord *object = handle ? CLN_ObjectOfHandle(handle) : nullptr;
  if (!object || !CLN_IsClientObject(object) || CLN_ClientRecord(object)->Closing) return 0;
  if (CLN_IsOfClass(object, "MeshResourceGlClientClass")) {
    MeshResourceGlClientClass_Record *record = MESHRESOURCE_Record(object);
    *source = {object, &record->Geometry, record->VertexBuffer, record->Loads};
    return 1;
  }
  if (CLN_IsOfClass(object, "MeshModifierGlClientClass")) {
    MeshModifierGlClientClass_Record *record = (MeshModifierGlClientClass_Record *)object;
    *source = {object, &record->Geometry, record->VertexBuffer, record->Loads};
    return 1;
  }
  return 0;
}

const NVBufferVertex *MESHRESOURCE_InputVertices(const MESHRESOURCE_Source &source, uint32_t surface) {
  const BsdGeometry &geometry = *source.Geometry;
  if (!geometry.Surfaces || surface >= geometry.SurfaceCount) return nullptr;
  if (CLN_IsOfClass(source.Object, "MeshModifierGlClientClass")) {
    const MeshModifierGlClientClass_Record *modifier = (const MeshModifierGlClientClass_Record *)source.Object;
    return modifier->Input ? modifier->Input[surface] : nullptr;
  }
  const BsdSurface &s = geometry.Surfaces[surface];
  if (!s.InPool) return s.OwnVertices;
  const NVBuffer *pool = source.Buffer;
  const bool held = pool && pool->SystemCopy && (uint64_t)s.FirstVertex + s.VertexCount <= pool->VertexCount;
  return held ? pool->SystemCopy + s.FirstVertex : nullptr;
}

void MESHRESOURCE_Path(const char *field, char path[256]) {
  std::memcpy(path, field, 256);
  path[255] = '\0';
}

uint32_t MESHRESOURCE_Resolve(OBJSYS_ObjectRecord *from, const char *path, const char *function,
                              bool (*refuse)(OBJSYS_ObjectRecord *from, OBJSYS_ObjectRecord *found)) {
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(from->handle), found{};
  OBJSYS_ObjectRecord *object = nullptr;
  if (OBJSYS_GetObjectByPath(&self, path, &found) && OBJSYS_IsObjectIdLocal(found))
    object = OBJSYS_GetObjectIdObject(found);
  MESHRESOURCE_Source source;
  if (object && MESHRESOURCE_Find(object->handle, &source) && !(refuse && refuse(from, object))) return object->handle;
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Warning, ERR_Administrator,
                        (std::string("Failed to find mesh resource ") + path + ".\n").c_str());
  return 0;
}

// The geometry is loaded when "File" is set (its default, the empty name, loads none).
CLN_LEVEL_HANDLER(MeshResourceGlClientClass_Startup) {
  MeshResourceGlClientClass_Record *record = MESHRESOURCE_Record(object);
  record->VertexBuffer = &NVBUFFER_StaticPool;
  record->Geometry = BsdGeometry{};
  record->File = nullptr;
  record->Loads = 0;
  return GLCLN_StartupChain(&MeshResourceGlLevel, nullptr, nullptr, object, source, classRecord, block);
}

// Its pooled vertices stay in the static pool; its instances find it gone by its handle.
CLN_LEVEL_HANDLER(MeshResourceGlClientClass_Cleanup) {
  MeshResourceGlClientClass_Record *record = MESHRESOURCE_Record(object);
  BSD_FreeGeometry(&record->Geometry);
  if (record->File) MEM_FreeMem(&record->File);
  record->File = nullptr;
  return OBJSYS_CallParentClassMethod(object, source, classRecord, block);
}
