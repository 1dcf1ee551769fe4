// The "glclient" module: its class tree and method records, its descriptor, the factory methods of its classes and the GL client's rewrite of the client objects it makes.
#include <string>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/isp/intrface/interfaceclass.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/listing/listing.h"
#include "modules/vr/classes/prs/object/Meshes/Modifier/gl/gl.h"
#include "modules/vr/classes/prs/object/map/bitmap/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/particle/gl/gl.h"
#include "modules/vr/classes/prs/object/text/Notebook/gl/gl.h"
#include "modules/vr/client/client.h"
#include "modules/vr/server/frame.h"

namespace {

uint32_t GLCLN_CreateRecord(OBJSYS_MethodBlock *block, uint32_t size, const char *function) {
  const std::string text = std::string(function) + ", Insufficient memory for object.\n";
  return OBJSYS_CreateRecordDefine(block, size, "glclient", (uint16_t)__LINE__, function, text.c_str());
}

}  // namespace

// Create, Remove and MethodList of a class whose objects are size bytes: Create allocates the
// whole zero-filled record, MethodList lists the chain from its base up.
#define GLCLN_OBJECT_PROTOCOL(C, size)                                                                        \
  namespace {                                                                                                 \
  uint32_t C##_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,                    \
                      OBJSYS_MethodBlock *block) {                                                            \
    return GLCLN_CreateRecord(block, (uint32_t)(size), #C "_Create");                                         \
  }                                                                                                           \
  uint32_t C##_Remove(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,                    \
                      OBJSYS_MethodBlock *block) {                                                            \
    return OBJSYS_RemoveRecordDefine(block, "glclient", (uint16_t)__LINE__);                                  \
  }                                                                                                           \
  uint32_t C##_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,                          \
                          OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {                       \
    return OBJSYS_ListClassMethods(object, source, classRecord, block);                                       \
  }                                                                                                           \
  }

// The client classes, each with its record of the whole chain (records.h); the option classes
// hold no data of their own.
#define GLCLN_CLIENT_CLASSES(X)     \
  X(GlClientClass)                  \
  X(GraphicsGlClientClass)          \
  X(MaterialGlClientClass)          \
  X(LinkGlClientClass)              \
  X(PrsGlClientClass)               \
  X(CameraGlClientClass)            \
  X(TargetScreenGlClientClass)      \
  X(TargetTextureGlClientClass)     \
  X(ObjectGlClientClass)            \
  X(MeshGlClientClass)              \
  X(BooleanGlClientClass)           \
  X(ParticlesGlClientClass)         \
  X(StaticMeshGlClientClass)        \
  X(EarthSkyGlClientClass)          \
  X(MeshResourceGlClientClass)      \
  X(MeshInstanceGlClientClass)      \
  X(MeshModifierGlClientClass)      \
  X(BooleanInstanceGlClientClass)   \
  X(ParametricGlClientClass)        \
  X(BernsteinGlClientClass)         \
  X(LightGlClientClass)             \
  X(TextGlClientClass)              \
  X(FontGlClientClass)              \
  X(NotebookGlClientClass)          \
  X(MapStageGlClientClass)          \
  X(BitmapGlClientClass)
#define GLCLN_OPTION_CLASSES(X)       \
  X(RadiosityOptionsClass)            \
  X(TexturesOptionsClass)             \
  X(MultiResolutionMeshOptionsClass)  \
  X(RadiosityOpionClass)              \
  X(StaticMeshOptionsClass)           \
  X(MeshResourceOptionsClass)         \
  X(MeshModifierOptionsClass)
#define GLCLN_CLIENT_PROTOCOL(C) GLCLN_OBJECT_PROTOCOL(C, sizeof(C##_Record))
#define GLCLN_OPTION_PROTOCOL(C) GLCLN_OBJECT_PROTOCOL(C, sizeof(IspInterfaceClass_Record))
GLCLN_CLIENT_CLASSES(GLCLN_CLIENT_PROTOCOL)
GLCLN_OPTION_CLASSES(GLCLN_OPTION_PROTOCOL)

// The children that a client object makes for the children of its server are GL clients: the
// class part of the request ("<name> <class>") names "...ClientClass", which becomes
// "...GlClientClass"; the name stays as it is, and whatever followed the class name goes. A
// request whose class part has no "ClientClass" goes to the parent class as it came.
uint32_t GlClientClass_AddObject(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  SRV_RUN_ON_FRAME_THREAD(GlClientClass_AddObject, object, source, classRecord, block);
  const char *text = OBJSYS_GetBlockString(block);
  if (!text) {
    ERR_PushMessageDefine("glclient", (uint16_t)__LINE__, __func__, ERR_Error, ERR_Administrator,
                          "GlClientClass_AddObject, Text argument does not end inside the method block.\n");
    return 0;
  }
  char *request = CLN_ClientClassName(text, "Gl");
  if (!request) {
    OBJSYS_CallParentClassMethod(object, source, classRecord, block);
    return 1;
  }
  CLN_AddChildObject(object, source, classRecord, request);
  MEM_FreeMemDefine(&request, "glclient", (uint16_t)__LINE__);
  return 1;
}

#define GLCLN_FACTORY_METHODS(C)                                  \
  MODULE_METHOD(C, "Create", C##_Create, OBJSYS_LevelSystem)      \
  MODULE_METHOD(C, "Remove", C##_Remove, OBJSYS_LevelSystem)      \
  MODULE_METHOD(C, "MethodList", C##_MethodList, OBJSYS_LevelUser)

// A level's member messages (an Own member, a value of the server object alone, has none),
// UpdateAllData and Startup.
#define GLCLN_MEMBER_METHOD_Notify(S, M) MODULE_METHOD(S##GlClientClass, #M, S##GlClientClass_##M, OBJSYS_LevelSystem)
#define GLCLN_MEMBER_METHOD_NoNotify(S, M) GLCLN_MEMBER_METHOD_Notify(S, M)
#define GLCLN_MEMBER_METHOD_NotInstalled(S, M) GLCLN_MEMBER_METHOD_Notify(S, M)
#define GLCLN_MEMBER_METHOD_Own(S, M)
#define GLCLN_MEMBER_METHOD(S, M, F, D, N) GLCLN_MEMBER_METHOD_##N(S, M)
#define GLCLN_LEVEL_METHODS(S, LIST)                                                                     \
  LIST(GLCLN_MEMBER_METHOD)                                                                              \
  MODULE_METHOD(S##GlClientClass, "UpdateAllData", S##GlClientClass_UpdateAllData, OBJSYS_LevelUser)     \
  MODULE_METHOD(S##GlClientClass, "Startup", S##GlClientClass_Startup, OBJSYS_LevelSystem)
#define GLCLN_CLEANUP_METHOD(C) MODULE_METHOD(C, "Cleanup", C##_Cleanup, OBJSYS_LevelSystem)

MODULE_BEGIN_CLASSES
MODULE_CLASS(GlClientClass, "ClientClass")
MODULE_CLASS(GraphicsGlClientClass, "GlClientClass")
MODULE_CLASS(RadiosityOptionsClass, "IspInterfaceClass")
MODULE_CLASS(TexturesOptionsClass, "IspInterfaceClass")
MODULE_CLASS(MaterialGlClientClass, "GlClientClass")
MODULE_CLASS(LinkGlClientClass, "GlClientClass")
MODULE_CLASS(PrsGlClientClass, "GlClientClass")
MODULE_CLASS(CameraGlClientClass, "PrsGlClientClass")
MODULE_CLASS(TargetScreenGlClientClass, "GlClientClass")
MODULE_CLASS(TargetTextureGlClientClass, "GlClientClass")
MODULE_CLASS(ObjectGlClientClass, "PrsGlClientClass")
MODULE_CLASS(MeshGlClientClass, "ObjectGlClientClass")
MODULE_CLASS(MultiResolutionMeshOptionsClass, "IspInterfaceClass")
MODULE_CLASS(RadiosityOpionClass, "IspInterfaceClass")
MODULE_CLASS(BooleanGlClientClass, "MeshGlClientClass")
MODULE_CLASS(ParticlesGlClientClass, "MeshGlClientClass")
MODULE_CLASS(StaticMeshGlClientClass, "ObjectGlClientClass")
MODULE_CLASS(StaticMeshOptionsClass, "IspInterfaceClass")
MODULE_CLASS(EarthSkyGlClientClass, "StaticMeshGlClientClass")
MODULE_CLASS(MeshResourceGlClientClass, "ObjectGlClientClass")
MODULE_CLASS(MeshResourceOptionsClass, "IspInterfaceClass")
MODULE_CLASS(MeshInstanceGlClientClass, "ObjectGlClientClass")
MODULE_CLASS(MeshModifierGlClientClass, "ObjectGlClientClass")
MODULE_CLASS(MeshModifierOptionsClass, "IspInterfaceClass")
MODULE_CLASS(BooleanInstanceGlClientClass, "MeshInstanceGlClientClass")
MODULE_CLASS(ParametricGlClientClass, "ObjectGlClientClass")
MODULE_CLASS(BernsteinGlClientClass, "ObjectGlClientClass")
MODULE_CLASS(LightGlClientClass, "ObjectGlClientClass")
MODULE_CLASS(TextGlClientClass, "ObjectGlClientClass")
MODULE_CLASS(FontGlClientClass, "GlClientClass")
MODULE_CLASS(NotebookGlClientClass, "ObjectGlClientClass")
MODULE_CLASS(MapStageGlClientClass, "ObjectGlClientClass")
MODULE_CLASS(BitmapGlClientClass, "PrsGlClientClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
GLCLN_FACTORY_METHODS(GlClientClass)
GLCLN_FACTORY_METHODS(GraphicsGlClientClass)
GLCLN_FACTORY_METHODS(RadiosityOptionsClass)
GLCLN_FACTORY_METHODS(TexturesOptionsClass)
GLCLN_FACTORY_METHODS(MaterialGlClientClass)
GLCLN_FACTORY_METHODS(LinkGlClientClass)
GLCLN_FACTORY_METHODS(PrsGlClientClass)
GLCLN_FACTORY_METHODS(CameraGlClientClass)
GLCLN_FACTORY_METHODS(TargetScreenGlClientClass)
GLCLN_FACTORY_METHODS(TargetTextureGlClientClass)
GLCLN_FACTORY_METHODS(ObjectGlClientClass)
GLCLN_FACTORY_METHODS(MeshGlClientClass)
GLCLN_FACTORY_METHODS(MultiResolutionMeshOptionsClass)
GLCLN_FACTORY_METHODS(RadiosityOpionClass)
GLCLN_FACTORY_METHODS(BooleanGlClientClass)
GLCLN_FACTORY_METHODS(ParticlesGlClientClass)
GLCLN_FACTORY_METHODS(StaticMeshGlClientClass)
GLCLN_FACTORY_METHODS(StaticMeshOptionsClass)
GLCLN_FACTORY_METHODS(EarthSkyGlClientClass)
GLCLN_FACTORY_METHODS(MeshResourceGlClientClass)
GLCLN_FACTORY_METHODS(MeshResourceOptionsClass)
GLCLN_FACTORY_METHODS(MeshInstanceGlClientClass)
GLCLN_FACTORY_METHODS(MeshModifierGlClientClass)
GLCLN_FACTORY_METHODS(MeshModifierOptionsClass)
GLCLN_FACTORY_METHODS(BooleanInstanceGlClientClass)
GLCLN_FACTORY_METHODS(ParametricGlClientClass)
GLCLN_FACTORY_METHODS(BernsteinGlClientClass)
GLCLN_FACTORY_METHODS(LightGlClientClass)
GLCLN_FACTORY_METHODS(TextGlClientClass)
GLCLN_FACTORY_METHODS(FontGlClientClass)
GLCLN_FACTORY_METHODS(NotebookGlClientClass)
GLCLN_FACTORY_METHODS(MapStageGlClientClass)
GLCLN_FACTORY_METHODS(BitmapGlClientClass)
MODULE_METHOD(GlClientClass, "AddObject", GlClientClass_AddObject, OBJSYS_LevelUser)
MODULE_METHOD(StaticMeshOptionsClass, "Startup", StaticMeshOptionsClass_Startup, OBJSYS_LevelSystem)
GLCLN_LEVELS(GLCLN_LEVEL_METHODS)
MODULE_METHOD(BooleanGlClientClass, "Startup", BooleanGlClientClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(BooleanInstanceGlClientClass, "Startup", BooleanInstanceGlClientClass_Startup, OBJSYS_LevelSystem)
GLCLN_CLEANUP_CLASSES(GLCLN_CLEANUP_METHOD)
MODULE_METHOD(ObjectGlClientClass, "MaterialChanged", ObjectGlClientClass_MaterialChanged, OBJSYS_LevelSystem)
MODULE_METHOD(TargetTextureGlClientClass, "SetResolution", TargetTextureGlClientClass_SetResolution, OBJSYS_LevelSystem)
MODULE_METHOD(MeshGlClientClass, "AddObject", MeshGlClientClass_AddObject, OBJSYS_LevelSystem)
MODULE_METHOD(MeshGlClientClass, "DelObject", MeshGlClientClass_DelObject, OBJSYS_LevelSystem)
MODULE_METHOD(MaterialGlClientClass, "AddObject", MaterialGlClientClass_AddObject, OBJSYS_LevelSystem)
MODULE_METHOD(MaterialGlClientClass, "DelObject", MaterialGlClientClass_DelObject, OBJSYS_LevelSystem)
MODULE_METHOD(MapStageGlClientClass, "AddObject", MapStageGlClientClass_AddObject, OBJSYS_LevelSystem)
MODULE_METHOD(MapStageGlClientClass, "DelObject", MapStageGlClientClass_DelObject, OBJSYS_LevelSystem)
MODULE_METHOD(BitmapGlClientClass, "StartTime", BitmapGlClientClass_StartTime, OBJSYS_LevelSystem)
MODULE_METHOD(MeshModifierGlClientClass, "Update", MeshModifierGlClientClass_Update, OBJSYS_LevelSystem)
MODULE_METHOD(ParticlesGlClientClass, "Update", ParticlesGlClientClass_Update, OBJSYS_LevelSystem)
MODULE_METHOD(NotebookGlClientClass, "Update", NotebookGlClientClass_Update, OBJSYS_LevelSystem)
MODULE_METHOD(RadiosityOptionsClass, "Startup", RadiosityOptionsClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(TexturesOptionsClass, "Startup", TexturesOptionsClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(MultiResolutionMeshOptionsClass, "Startup", MultiResolutionMeshOptionsClass_Startup, OBJSYS_LevelSystem)
MODULE_END_METHODS
MODULE_NO_EXPORTS
MODULE_NO_IMPORTS
MODULE_DEFINE_CLASSES("glclient", GLCLN_Startup, GLCLN_Update, GLCLN_Cleanup)
MODULE_PUBLISH_TABLES(GLCLN_GetModuleTables)
