// The GL client's class levels: one per client class that mirrors a server level, made from the server's member lists, with their handlers (member messages, UpdateAllData, the Startup and Cleanup chains) and hook slots.
//
// Each level is a CLN_ClientLevel (level.h of the client module) named <Short>GlLevel; its hook
// slots are <Short>GlLevel.Hooks[<Short>_Row_<Member>] and, for UpdateAllData,
// Hooks[CLN_UpdateAllDataSlot(&<Short>GlLevel)]. The registration (GLCLN_InitClientClasses) fills
// them before it registers them with the server's notify lists.
#pragma once
#include <cstdint>

#include "modules/glclient/records.h"
#include "modules/vr/classes/material/intrface.h"
#include "modules/vr/classes/material/link/intrface.h"
#include "modules/vr/classes/prs/camera/intrface.h"
#include "modules/vr/classes/prs/camera/screen/intrface.h"
#include "modules/vr/classes/prs/camera/texture/intrface.h"
#include "modules/vr/classes/prs/intrface.h"
#include "modules/vr/classes/prs/object/Meshes/Instance/intrface.h"
#include "modules/vr/classes/prs/object/Meshes/Modifier/intrface.h"
#include "modules/vr/classes/prs/object/Meshes/Resource/intrface.h"
#include "modules/vr/classes/prs/object/brnstein/intrface.h"
#include "modules/vr/classes/prs/object/intrface.h"
#include "modules/vr/classes/prs/object/light/intrface.h"
#include "modules/vr/classes/prs/object/map/bitmap/intrface.h"
#include "modules/vr/classes/prs/object/map/intrface.h"
#include "modules/vr/classes/prs/object/mesh/intrface.h"
#include "modules/vr/classes/prs/object/mesh/particle/intrface.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/EarthSky/intrface.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/intrface.h"
#include "modules/vr/classes/prs/object/param/intrface.h"
#include "modules/vr/classes/prs/object/text/Notebook/intrface.h"
#include "modules/vr/classes/prs/object/text/font/intrface.h"
#include "modules/vr/classes/prs/object/text/intrface.h"
#include "modules/vr/client/level.h"

// The levels in the order of the module's records, each with its server member list.
#define GLCLN_LEVELS(X)                       \
  X(Material, MATERIAL_MEMBERS)               \
  X(Link, LINK_MEMBERS)                       \
  X(Prs, PRS_MEMBERS)                         \
  X(Camera, CAMERA_MEMBERS)                   \
  X(TargetScreen, TARGETSCREEN_MEMBERS)       \
  X(TargetTexture, TARGETTEXTURE_MEMBERS)     \
  X(Object, OBJECT_MEMBERS)                   \
  X(Mesh, MESH_MEMBERS)                       \
  X(Particles, PARTICLES_MEMBERS)             \
  X(StaticMesh, STATICMESH_MEMBERS)           \
  X(EarthSky, EARTHSKY_MEMBERS)               \
  X(MeshResource, MESHRESOURCE_MEMBERS)       \
  X(MeshInstance, MESHINSTANCE_MEMBERS)       \
  X(MeshModifier, MESHMODIFIER_MEMBERS)       \
  X(Parametric, PARAMETRIC_MEMBERS)           \
  X(Bernstein, BERNSTEIN_MEMBERS)             \
  X(Light, LIGHT_MEMBERS)                     \
  X(Text, TEXT_MEMBERS)                       \
  X(Font, FONT_MEMBERS)                       \
  X(Notebook, NOTEBOOK_MEMBERS)               \
  X(MapStage, MAPSTAGE_MEMBERS)               \
  X(Bitmap, BITMAP_MEMBERS)

// The classes with a Cleanup of their own in the records (Material and Prs have none: their
// private blocks go with ClientClass's Cleanup, at the end of every chain).
#define GLCLN_CLEANUP_CLASSES(X)                                                                            \
  X(LinkGlClientClass) X(CameraGlClientClass) X(TargetScreenGlClientClass) X(TargetTextureGlClientClass)    \
  X(ObjectGlClientClass) X(MeshGlClientClass) X(BooleanGlClientClass) X(ParticlesGlClientClass)             \
  X(StaticMeshGlClientClass) X(EarthSkyGlClientClass) X(MeshResourceGlClientClass)                          \
  X(MeshInstanceGlClientClass) X(MeshModifierGlClientClass) X(BooleanInstanceGlClientClass)                 \
  X(ParametricGlClientClass) X(BernsteinGlClientClass) X(LightGlClientClass) X(TextGlClientClass)           \
  X(FontGlClientClass) X(NotebookGlClientClass) X(MapStageGlClientClass) X(BitmapGlClientClass)

#define GLCLN_DECLARE_MEMBER(S, M, F, D, N) CLN_LEVEL_MEMBER_DECLARE_##N(S##GlClientClass, M)
#define GLCLN_DECLARE_LEVEL(S, LIST)                  \
  CLN_LEVEL_ROWS(S, LIST)                             \
  extern CLN_ClientLevel S##GlLevel;                  \
  LIST(GLCLN_DECLARE_MEMBER)                          \
  CLN_LEVEL_HANDLER(S##GlClientClass_UpdateAllData);  \
  CLN_LEVEL_HANDLER(S##GlClientClass_Startup);        \
  uint32_t S##_StartupObject(OBJSYS_ObjectRecord *object);
GLCLN_LEVELS(GLCLN_DECLARE_LEVEL)
#undef GLCLN_DECLARE_LEVEL

CLN_LEVEL_HANDLER(BooleanGlClientClass_Startup);
CLN_LEVEL_HANDLER(BooleanInstanceGlClientClass_Startup);
#define GLCLN_DECLARE_CLEANUP(C) CLN_LEVEL_HANDLER(C##_Cleanup);
GLCLN_CLEANUP_CLASSES(GLCLN_DECLARE_CLEANUP)
#undef GLCLN_DECLARE_CLEANUP
CLN_LEVEL_HANDLER(ObjectGlClientClass_MaterialChanged);
CLN_LEVEL_HANDLER(TargetTextureGlClientClass_SetResolution);
CLN_LEVEL_HANDLER(MaterialGlClientClass_AddObject);
CLN_LEVEL_HANDLER(MaterialGlClientClass_DelObject);
CLN_LEVEL_HANDLER(MapStageGlClientClass_AddObject);
CLN_LEVEL_HANDLER(MapStageGlClientClass_DelObject);

// The level's block of a client object, typed: the private block or the server's in place; null
// when there is none to read (level.h).
template <class T>
T *GLCLN_Block(OBJSYS_ObjectRecord *object, const CLN_ClientLevel &level) {
  return (T *)CLN_LevelBlock(object, &level);
}

// The Startup and Cleanup chains of a class (level.h of the client module).
inline uint32_t GLCLN_StartupChain(const CLN_ClientLevel *level, void (*prepare)(OBJSYS_ObjectRecord *),
                                   void (*started)(OBJSYS_ObjectRecord *), OBJSYS_ObjectRecord *object,
                                   OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                                   OBJSYS_MethodBlock *block) {
  return CLN_StartupChain(level, prepare, started, object, source, classRecord, block);
}
inline uint32_t GLCLN_CleanupChain(void (*own)(OBJSYS_ObjectRecord *), bool parentFirst, OBJSYS_ObjectRecord *object,
                                   OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                                   OBJSYS_MethodBlock *block) {
  return CLN_CleanupChain(own, parentFirst, object, source, classRecord, block);
}

// The client object of a list's or a hook's handle when it is of the class (or derives from it),
// through the handle table; null otherwise.
OBJSYS_ObjectRecord *GLCLN_ObjectOfClass(uint32_t handle, const char *className);
// The same when the object also has the level's block to read, with the block; else null.
template <class T>
OBJSYS_ObjectRecord *GLCLN_ObjectWithBlock(uint32_t handle, const char *className, const CLN_ClientLevel &level,
                                           const T **data) {
  OBJSYS_ObjectRecord *object = GLCLN_ObjectOfClass(handle, className);
  *data = object ? GLCLN_Block<T>(object, level) : nullptr;
  return *data ? object : nullptr;
}
