// The GL client's class levels: their records, hook slots and handlers, made from the server's member lists, and the Startup and Cleanup chains of the classes that add nothing of their own yet.
#include "modules/glclient/levels.h"

#include <cstddef>
#include <cstring>

#include "modules/isp/intrface/intrface.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"

namespace {

// The placement of a level that never receives data (a mesh resource's, whose server has no
// placement) is the identity, so that the object stands where its parents put it.
void GLCLN_IdentityPlacement(uint8_t *block) {
  PrsInterfaceData *prs = (PrsInterfaceData *)block;
  for (uint32_t i = 0; i < 16; i++) prs->TMatrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
}

}  // namespace

// The levels: class, parent level, server level, the record's pointer to the private block, the
// hook slots (all empty until the registration fills them).
#define GLCLN_DEFINE_LEVEL(S, parent, initialise)                                                  \
  namespace {                                                                                      \
  SRV_NotifyCallback S##_Hooks[S##_RowCount + 1];                                                  \
  }                                                                                                \
  CLN_ClientLevel S##GlLevel = {#S "GlClientClass", parent,   &S##Interface,                       \
                                (uint32_t)offsetof(S##GlClientClass_Record, S), S##_Hooks, initialise};
GLCLN_DEFINE_LEVEL(Material, nullptr, nullptr)
GLCLN_DEFINE_LEVEL(Link, nullptr, nullptr)
GLCLN_DEFINE_LEVEL(Prs, nullptr, GLCLN_IdentityPlacement)
GLCLN_DEFINE_LEVEL(Camera, &PrsGlLevel, nullptr)
GLCLN_DEFINE_LEVEL(TargetScreen, nullptr, nullptr)
GLCLN_DEFINE_LEVEL(TargetTexture, nullptr, nullptr)
GLCLN_DEFINE_LEVEL(Object, &PrsGlLevel, nullptr)
GLCLN_DEFINE_LEVEL(Mesh, &ObjectGlLevel, nullptr)
GLCLN_DEFINE_LEVEL(Particles, &MeshGlLevel, nullptr)
GLCLN_DEFINE_LEVEL(StaticMesh, &ObjectGlLevel, nullptr)
GLCLN_DEFINE_LEVEL(EarthSky, &StaticMeshGlLevel, nullptr)
GLCLN_DEFINE_LEVEL(MeshResource, &ObjectGlLevel, nullptr)
GLCLN_DEFINE_LEVEL(MeshInstance, &ObjectGlLevel, nullptr)
GLCLN_DEFINE_LEVEL(MeshModifier, &ObjectGlLevel, nullptr)
GLCLN_DEFINE_LEVEL(Parametric, &ObjectGlLevel, nullptr)
GLCLN_DEFINE_LEVEL(Bernstein, &ObjectGlLevel, nullptr)
GLCLN_DEFINE_LEVEL(Light, &ObjectGlLevel, nullptr)
GLCLN_DEFINE_LEVEL(Text, &ObjectGlLevel, nullptr)
GLCLN_DEFINE_LEVEL(Font, nullptr, nullptr)
GLCLN_DEFINE_LEVEL(Notebook, &ObjectGlLevel, nullptr)
GLCLN_DEFINE_LEVEL(MapStage, &ObjectGlLevel, nullptr)
GLCLN_DEFINE_LEVEL(Bitmap, &PrsGlLevel, nullptr)
#undef GLCLN_DEFINE_LEVEL

// The fields that the handlers and the frame read, where the server's layout puts them.
static_assert(offsetof(PrsInterfaceData, TMatrix) == 0 && offsetof(PrsInterfaceData, ParentSpace) == 64);
static_assert(offsetof(ObjectInterfaceData, Sprite) == 0 && offsetof(ObjectInterfaceData, Culling) == 1 &&
              offsetof(ObjectInterfaceData, UseColor) == 3 && offsetof(ObjectInterfaceData, Color) == 4);
static_assert(offsetof(CameraInterfaceData, FOV) == 256 && offsetof(CameraInterfaceData, FogMode) == 300 &&
              offsetof(CameraInterfaceData, FogNear) == 304 && offsetof(CameraInterfaceData, Fogging) == 316 &&
              offsetof(CameraInterfaceData, Adaptation) == 320);

#define GLCLN_DEFINE_MEMBER(S, M, F, D, N) CLN_LEVEL_MEMBER_DEFINE_##N(S##GlClientClass, S##GlLevel, S, M)
#define GLCLN_DEFINE_HANDLERS(S, LIST)                                                                  \
  LIST(GLCLN_DEFINE_MEMBER)                                                                            \
  CLN_DEFINE_LEVEL_UPDATE(S##GlClientClass, S##GlLevel)                                                \
  uint32_t S##_StartupObject(OBJSYS_ObjectRecord *object) { return CLN_StartupLevel(object, &S##GlLevel); }
GLCLN_LEVELS(GLCLN_DEFINE_HANDLERS)
#undef GLCLN_DEFINE_HANDLERS

uint32_t GLCLN_StartupChain(const CLN_ClientLevel *level, void (*prepare)(OBJSYS_ObjectRecord *),
                            void (*started)(OBJSYS_ObjectRecord *), OBJSYS_ObjectRecord *object,
                            OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  if (prepare) prepare(object);
  if (classRecord && classRecord->parent && !OBJSYS_CallLocalClassMethod(object, source, classRecord->parent, block))
    return 0;
  if (level)
    CLN_StartupLevel(object, level);
  else if (classRecord)
    ISP_StartupObject(object, classRecord->name);
  if (started) started(object);
  return 1;
}

uint32_t GLCLN_CleanupChain(void (*own)(OBJSYS_ObjectRecord *), bool parentFirst, OBJSYS_ObjectRecord *object,
                            OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  if (parentFirst) OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  if (own) own(object);
  if (!parentFirst) OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}

OBJSYS_ObjectRecord *GLCLN_ObjectOfClass(uint32_t handle, const char *className) {
  OBJSYS_ObjectRecord *object = handle ? CLN_ObjectOfHandle(handle) : nullptr;
  return object && CLN_IsOfClass(object, className) ? object : nullptr;
}

// The classes whose Startup binds their level and does nothing else yet.
#define GLCLN_PLAIN_STARTUP(S)                                                           \
  CLN_LEVEL_HANDLER(S##GlClientClass_Startup) {                                          \
    return GLCLN_StartupChain(&S##GlLevel, nullptr, nullptr, object, source, classRecord, block); \
  }
GLCLN_PLAIN_STARTUP(Parametric)
GLCLN_PLAIN_STARTUP(Bernstein)
#undef GLCLN_PLAIN_STARTUP

// The classes whose Cleanup only passes the call on yet.
#define GLCLN_PLAIN_CLEANUP(C) \
  CLN_LEVEL_HANDLER(C##_Cleanup) { return GLCLN_CleanupChain(nullptr, true, object, source, classRecord, block); }
GLCLN_PLAIN_CLEANUP(ParametricGlClientClass)
GLCLN_PLAIN_CLEANUP(BernsteinGlClientClass)
#undef GLCLN_PLAIN_CLEANUP
