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
#include "modules/vr/client/level.h"
#include "modules/vr/server/frame.h"

// Create, Remove and MethodList of a class whose objects are size bytes (client.h).
#define GLCLN_OBJECT_PROTOCOL(C, size) CLN_CLIENT_OBJECT_PROTOCOL(C, size)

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
// These classes derive from IspInterfaceClass in the class table, outside the GlClientClass tree.
// The list only generates their object protocol; a new option class also needs its MODULE_CLASS
// and CLN_CLIENT_OBJECT_METHODS rows, which are written out by hand below. The spelling
// RadiosityOpionClass is repeated in those rows, so a rename has to touch all three places. Four
// of the seven also have a Startup row of their own.
#define GLCLN_OPTION_CLASSES(X)       \
  X(RadiosityOptionsClass)            \
  X(TexturesOptionsClass)             \
  X(MultiResolutionMeshOptionsClass)  \
  X(RadiosityOpionClass)              \
  X(StaticMeshOptionsClass)           \
  X(MeshResourceOptionsClass)         \
  X(MeshModifierOptionsClass)
// The record's name is pasted from the class name, so MeshGlClientClass takes
// sizeof(MeshGlClientClass_Record). As that record spans the whole chain, the size already
// includes the data of the parents, and a class listed without a record does not compile.
#define GLCLN_CLIENT_PROTOCOL(C) GLCLN_OBJECT_PROTOCOL(C, sizeof(C##_Record))
// An option class is as large as its parent's record because it adds no fields. One that gains a
// field needs a record and a size of its own, or its objects would be too small to hold it.
#define GLCLN_OPTION_PROTOCOL(C) GLCLN_OBJECT_PROTOCOL(C, sizeof(IspInterfaceClass_Record))
// The two expansions cover 26 client classes and 7 option classes, the same 33 that the class
// table holds. They stand before the tables because the method records below refer to what they
// define.
GLCLN_CLIENT_CLASSES(GLCLN_CLIENT_PROTOCOL)
GLCLN_OPTION_CLASSES(GLCLN_OPTION_PROTOCOL)

// The children that a client object makes for the children of its server are GL clients: the
// class part of the request ("<name> <class>") names "...ClientClass", which becomes
// "...GlClientClass"; the name stays as it is, and whatever followed the class name goes. A
// request whose class part has no "ClientClass" goes to the parent class as it came.
uint32_t GlClientClass_AddObject(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  // The macro receives this handler with all four of its arguments, which is what it takes to make
  // the same call again on the frame thread. It comes first so that the request is neither read
  // nor acted on before the thread is settled.
  SRV_RUN_ON_FRAME_THREAD(GlClientClass_AddObject, object, source, classRecord, block);
  // Only the test matters here: the string is not kept, because CLN_AddMirrorObject gets the whole
  // block. The check has to come before that call, which works on the text of the request.
  if (!OBJSYS_GetBlockString(block)) {
    ERR_PushMessageDefine("glclient", (uint16_t)__LINE__, __func__, ERR_Error, ERR_Administrator,
                          "GlClientClass_AddObject, Text argument does not end inside the method block.\n");
    // A request with unterminated text ends here: no child is made and the parent class does not
    // see the call.
    return 0;
  }
  // The last argument is what goes in front of "ClientClass": "Wall MeshClientClass" becomes "Wall
  // MeshGlClientClass", and a plain "ClientClass" becomes "GlClientClass". The resulting name has
  // to be one of the class table's, so a new server class with a client needs a matching Gl class
  // there.
  CLN_AddMirrorObject(object, source, classRecord, block, "Gl");
  // One says that the request was readable and was handed on; the outcome of CLN_AddMirrorObject
  // is not part of the answer.
  return 1;
}

// A level's member messages (an Own member, a value of the server object alone, has none),
// UpdateAllData and Startup.
#define GLCLN_MEMBER_METHOD(S, M, F, D, N) CLN_LEVEL_MEMBER_METHOD_##N(S##GlClientClass, M)
// S is the short name, so Mesh yields rows for MeshGlClientClass. The list that drives this also
// declares and defines the member and UpdateAllData handlers, but Startup is only declared by it:
// a new level needs a Startup body written elsewhere, or this row leaves an unresolved symbol.
// BooleanGlClientClass and BooleanInstanceGlClientClass have no level, hence their separate
// Startup rows below.
#define GLCLN_LEVEL_METHODS(S, LIST)                                                                     \
  LIST(GLCLN_MEMBER_METHOD)                                                                              \
  MODULE_METHOD(S##GlClientClass, "UpdateAllData", S##GlClientClass_UpdateAllData, OBJSYS_LevelUser)     \
  MODULE_METHOD(S##GlClientClass, "Startup", S##GlClientClass_Startup, OBJSYS_LevelSystem)
// C is the full class name here, unlike the short S of the level macros, since classes without a
// level, such as BooleanGlClientClass, have a Cleanup too.
#define GLCLN_CLEANUP_METHOD(C) MODULE_METHOD(C, "Cleanup", C##_Cleanup, OBJSYS_LevelSystem)

// The classes whose AddObject and DelObject only pass the call to the parent class.
#define GLCLN_PASSING_CLASSES(X)                                                                        \
  X(MeshGlClientClass) X(StaticMeshGlClientClass) X(MeshResourceGlClientClass)                          \
  X(MeshInstanceGlClientClass) X(MeshModifierGlClientClass) X(ParametricGlClientClass)                  \
  X(LightGlClientClass) X(TextGlClientClass)
// The arguments go on exactly as received, and the parent's result is returned unchanged. The
// class record marks the place in the chain from which the parent is sought, so it must not be
// swapped for the object's own class. MaterialGlClientClass and MapStageGlClientClass have
// handlers of their own for both methods and must stay out of this list.
#define GLCLN_PASSING_HANDLERS(C)                                                                       \
  CLN_LEVEL_HANDLER(C##_AddObject) { return OBJSYS_CallParentClassMethod(object, source, classRecord, block); } \
  CLN_LEVEL_HANDLER(C##_DelObject) { return OBJSYS_CallParentClassMethod(object, source, classRecord, block); }
// These rows are at system level, while the AddObject row of GlClientClass is at user level.
#define GLCLN_PASSING_METHODS(C)                                          \
  MODULE_METHOD(C, "AddObject", C##_AddObject, OBJSYS_LevelSystem) \
  MODULE_METHOD(C, "DelObject", C##_DelObject, OBJSYS_LevelSystem)
namespace {
// Eight classes with two handlers each give sixteen functions, local to this file because only the
// method table below uses them.
GLCLN_PASSING_CLASSES(GLCLN_PASSING_HANDLERS)
}  // namespace

// Parents are given as strings, so the compiler does not catch a misspelt one. Each parent from
// this module stands above its children; ClientClass and IspInterfaceClass come from elsewhere.
// For classes with a level, the tree must agree with the parent levels in levels.cpp:
// ParticlesGlClientClass derives from MeshGlClientClass here, and its level has MeshGlLevel as
// parent there. Moving a class therefore means changing its row, its level and its record, which
// holds the data of the whole chain.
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
CLN_CLIENT_OBJECT_METHODS(GlClientClass)
CLN_CLIENT_OBJECT_METHODS(GraphicsGlClientClass)
CLN_CLIENT_OBJECT_METHODS(RadiosityOptionsClass)
CLN_CLIENT_OBJECT_METHODS(TexturesOptionsClass)
CLN_CLIENT_OBJECT_METHODS(MaterialGlClientClass)
CLN_CLIENT_OBJECT_METHODS(LinkGlClientClass)
CLN_CLIENT_OBJECT_METHODS(PrsGlClientClass)
CLN_CLIENT_OBJECT_METHODS(CameraGlClientClass)
CLN_CLIENT_OBJECT_METHODS(TargetScreenGlClientClass)
CLN_CLIENT_OBJECT_METHODS(TargetTextureGlClientClass)
CLN_CLIENT_OBJECT_METHODS(ObjectGlClientClass)
CLN_CLIENT_OBJECT_METHODS(MeshGlClientClass)
CLN_CLIENT_OBJECT_METHODS(MultiResolutionMeshOptionsClass)
CLN_CLIENT_OBJECT_METHODS(RadiosityOpionClass)
CLN_CLIENT_OBJECT_METHODS(BooleanGlClientClass)
CLN_CLIENT_OBJECT_METHODS(ParticlesGlClientClass)
CLN_CLIENT_OBJECT_METHODS(StaticMeshGlClientClass)
CLN_CLIENT_OBJECT_METHODS(StaticMeshOptionsClass)
CLN_CLIENT_OBJECT_METHODS(EarthSkyGlClientClass)
CLN_CLIENT_OBJECT_METHODS(MeshResourceGlClientClass)
CLN_CLIENT_OBJECT_METHODS(MeshResourceOptionsClass)
CLN_CLIENT_OBJECT_METHODS(MeshInstanceGlClientClass)
CLN_CLIENT_OBJECT_METHODS(MeshModifierGlClientClass)
CLN_CLIENT_OBJECT_METHODS(MeshModifierOptionsClass)
CLN_CLIENT_OBJECT_METHODS(BooleanInstanceGlClientClass)
CLN_CLIENT_OBJECT_METHODS(ParametricGlClientClass)
CLN_CLIENT_OBJECT_METHODS(BernsteinGlClientClass)
CLN_CLIENT_OBJECT_METHODS(LightGlClientClass)
CLN_CLIENT_OBJECT_METHODS(TextGlClientClass)
CLN_CLIENT_OBJECT_METHODS(FontGlClientClass)
CLN_CLIENT_OBJECT_METHODS(NotebookGlClientClass)
CLN_CLIENT_OBJECT_METHODS(MapStageGlClientClass)
CLN_CLIENT_OBJECT_METHODS(BitmapGlClientClass)
MODULE_METHOD(GlClientClass, "AddObject", GlClientClass_AddObject, OBJSYS_LevelUser)
MODULE_METHOD(StaticMeshOptionsClass, "Startup", StaticMeshOptionsClass_Startup, OBJSYS_LevelSystem)
GLCLN_LEVELS(GLCLN_LEVEL_METHODS)
MODULE_METHOD(BooleanGlClientClass, "Startup", BooleanGlClientClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(BooleanInstanceGlClientClass, "Startup", BooleanInstanceGlClientClass_Startup, OBJSYS_LevelSystem)
GLCLN_CLEANUP_CLASSES(GLCLN_CLEANUP_METHOD)
MODULE_METHOD(ObjectGlClientClass, "MaterialChanged", ObjectGlClientClass_MaterialChanged, OBJSYS_LevelSystem)
MODULE_METHOD(TargetTextureGlClientClass, "SetResolution", TargetTextureGlClientClass_SetResolution, OBJSYS_LevelSystem)
GLCLN_PASSING_CLASSES(GLCLN_PASSING_METHODS)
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
