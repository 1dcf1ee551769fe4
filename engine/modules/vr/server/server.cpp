// The "server" module: the scene server classes and their method records, the installation of the scene classes' members, the server root "~/Vr/Server" and the module's exports.
#include "modules/vr/server/server.h"

#include <atomic>

#include "kernel/error/error.h"
#include "modules/isp/intrface/interfaceclass.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/objsys/classes/classes.h"
#include "modules/shell/shell.h"
#include "modules/vr/classes/Input/srv/srv.h"
#include "modules/vr/classes/material/link/srv/srv.h"
#include "modules/vr/classes/material/srv/srv.h"
#include "modules/vr/classes/prs/camera/screen/srv/srv.h"
#include "modules/vr/classes/prs/camera/srv/srv.h"
#include "modules/vr/classes/prs/camera/texture/srv/srv.h"
#include "modules/vr/classes/prs/micro/speaker/srv/srv.h"
#include "modules/vr/classes/prs/micro/srv/srv.h"
#include "modules/vr/classes/prs/object/Meshes/BooleanInst/srv/srv.h"
#include "modules/vr/classes/prs/object/Meshes/Instance/srv/srv.h"
#include "modules/vr/classes/prs/object/Meshes/Modifier/srv/srv.h"
#include "modules/vr/classes/prs/object/Meshes/Resource/srv/srv.h"
#include "modules/vr/classes/prs/object/brnstein/srv/srv.h"
#include "modules/vr/classes/prs/object/light/srv/srv.h"
#include "modules/vr/classes/prs/object/map/bitmap/srv/srv.h"
#include "modules/vr/classes/prs/object/map/srv/srv.h"
#include "modules/vr/classes/prs/object/mesh/boolean/srv/srv.h"
#include "modules/vr/classes/prs/object/mesh/particle/srv/srv.h"
#include "modules/vr/classes/prs/object/mesh/srv/srv.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/EarthSky/srv/srv.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/srv/srv.h"
#include "modules/vr/classes/prs/object/param/srv/srv.h"
#include "modules/vr/classes/prs/object/srv/srv.h"
#include "modules/vr/classes/prs/object/text/Notebook/srv/srv.h"
#include "modules/vr/classes/prs/object/text/font/srv/srv.h"
#include "modules/vr/classes/prs/object/text/srv/srv.h"
#include "modules/vr/classes/prs/source/srv/srv.h"
#include "modules/vr/classes/prs/srv/srv.h"
#include "modules/vr/server/notifynames.h"
#include "modules/vr/server/records.h"
#include "modules/vr/server/server_internal.h"
#include "modules/vr/server/serverclass.h"

namespace {

// The classes whose members the start-up installs, in this order: the scene classes, then the
// Bernstein surface and the two single values, so that no block of theirs starts undefined.
SRV_ServerClassTable *const SRV_InstallOrder[] = {
    &PrsServerClass_Table,           &CameraServerClass_Table,       &TargetScreenServerClass_Table,
    &TargetTextureServerClass_Table, &ObjectServerClass_Table,       &LightServerClass_Table,
    &MeshServerClass_Table,          &ParticlesServerClass_Table,    &StaticMeshServerClass_Table,
    &EarthSkyServerClass_Table,      &MeshResourceServerClass_Table, &MeshInstanceServerClass_Table,
    &MeshModifierServerClass_Table,  &TextServerClass_Table,         &FontServerClass_Table,
    &NotebookServerClass_Table,      &MapStageServerClass_Table,     &BitmapServerClass_Table,
    &ParametricServerClass_Table,    &MicroServerClass_Table,        &TargetSpeakerServerClass_Table,
    &SourceServerClass_Table,        &MaterialServerClass_Table,     &LinkServerClass_Table,
    &BernsteinServerClass_Table,     &FloatServerClass_Table,        &Vector4fServerClass_Table,
};

// Only ever counts up: SRV_Cleanup leaves it alone, and a start-up that fails after the increment
// still counts. Start, clean up and start again in one process gives 2, not 1. It is atomic, so a
// reader on another thread sees a whole value.
std::atomic<uint32_t> SRV_StartCount{0};

}  // namespace

// A client module can compare this with the count it last registered at. A move from 1 to 2 means
// the server was started again with empty notify lists, so its callbacks have to be added anew; an
// equal count means they are still listed and adding them again would make them run twice.
uint32_t SRV_GetStartCount() { return SRV_StartCount.load(); }

// Runs after the glue has registered the classes, on the thread that is to be the frame thread.
// The order goes from what others rely on to what relies on it: queue, time source, notify map,
// language methods and members, and the root object last, because from then on calls can arrive.
// Gives 1, or 0 when the root cannot be made.
uint32_t SRV_Startup() {
  // Counted before any step can fail, so each run of the start-up gets a number of its own,
  // whether or not it succeeds.
  SRV_StartCount++;
  // Comes before any server object exists, because handlers such as ServerClass_Connect and
  // ServerClass_AddObject go through SRV_RUN_ON_FRAME_THREAD, which needs to know the frame thread
  // and have a queue for calls made on other threads.
  SRV_StartDeferred();
  // From here the language takes its simulation time from the server root's frames. Until the
  // first frame publishes a time, that reads as 0.
  ISP_SetSimulationTimeFunction(SRV_GetTimeStamp);
  // Must stay ahead of whatever creates notify lists: the map holds only addresses of list heads,
  // and a list entered before this reset would be dropped from it, so that SRV_AddClientNotify
  // would report its name as unknown.
  SRV_ResetNotifyMap();
  // A script call reaches SERVER_ClientEvaluate, which prints the first argument to text, sends
  // that text to every client of the object and sets the call's result to Null. Without an
  // argument it reports an error and sends nothing. The text travels at the level of the
  // evaluation that made the call.
  ISP_DefStrDataMethod("ServerClass", "ClientEvaluate", 0, SERVER_ClientEvaluate, nullptr, nullptr, nullptr);
  // Its argument goes to the clients as it is written, to be evaluated there alone.
  ISP_HoldDataMethodArguments("ServerClass", "ClientEvaluate");
  // The table order puts a class after its base wherever both have a table: Prs before Camera and
  // Object, Object before Mesh, Mesh before Particles. Keep that when adding one. ServerClass,
  // ServerRootClass, the four grouping classes and the two Boolean classes have no table and are
  // not installed here.
  for (SRV_ServerClassTable *table : SRV_InstallOrder) SRV_InstallMembers(table);
  // A start-up that fails leaves nothing of itself behind: the glue removes the classes next.
  OBJSYS_ObjectIdClass root = OBJSYS_ClearObjectId();
  // Asks "~/Vr" to add a child named Server of class ServerRootClass, then looks the child up by
  // its path to fill root. Both "~/Vr" and the class must therefore exist already. The two texts
  // tell apart a failed add and a failed lookup.
  if (!MODULE_AddServiceObject("~/Vr/AddObject Server ServerRootClass;", "~/Vr/Server", SHL_CallMessageDefine,
                               SHL_GetObjectDefine, &root, "SRV_Startup, Failed to add server object.\n",
                               "SRV_Startup, Failed to get server object.\n")) {
    // The same clean-up as at a normal end serves here, since everything it undoes was set up
    // above. The root id has not been stored yet, so clearing it changes nothing for this start.
    SRV_Cleanup();
    return 0;
  }
  // Stored only once the lookup has succeeded, so SRV_GetRootId never hands out the id of a root
  // whose start-up failed. Code that runs while the root is being created cannot rely on it yet.
  SRV_SetRootId(root);
  return 1;
}

// The scene's objects go with the classes, which the glue removes next.
uint32_t SRV_Cleanup() {
  // Done while the classes are still registered, so that the language no longer treats the setters
  // as plain by the time the glue takes their classes away.
  SRV_ForgetPlainSetters();
  // Takes back the pointer to SRV_GetTimeStamp, so the language does not call into this module
  // after it has ended.
  ISP_SetSimulationTimeFunction(nullptr);
  // Calls still queued are dropped, not run: they are meant for server objects that are about to
  // go. A caller on another thread cannot count on its last calls taking effect.
  SRV_StopDeferred();
  // The callbacks belong to client modules and go with the lists; those modules register again
  // when they see a new start count.
  SRV_ReleaseNotifyMap();
  // Cleared before the object itself is removed, so that no later lookup finds the id of a root
  // that is gone.
  SRV_SetRootId(OBJSYS_ClearObjectId());
  // Without this a second start in the same process would show the last run's time until its first
  // frame: after a run that ended at 5000000, five seconds, instead of 0.
  SRV_PublishTime(0);
  return 1;
}

// Each class stands after its base. A new scene class needs a record here, its method records
// below and, if it has members, its table in SRV_InstallOrder. Its name matters too:
// ServerClass_AddClient derives the client's class by turning "ServerClass" into "ClientClass", so
// CameraServerClass is mirrored as CameraClientClass, and a name without that syllable is refused.
// In the method records OBJSYS_LevelUser opens a method to user-level callers, while
// OBJSYS_LevelSystem keeps it to the system level.
MODULE_BEGIN_CLASSES
MODULE_CLASS(ServerClass, "IspInterfaceClass")
MODULE_CLASS(ServerRootClass, "ServerClass")
MODULE_CLASS(GraphicsServerClass, "ServerClass")
MODULE_CLASS(SoundServerClass, "ServerClass")
MODULE_CLASS(EntityServerClass, "ServerClass")
MODULE_CLASS(ControlServerClass, "ServerClass")
MODULE_CLASS(MaterialServerClass, "ServerClass")
MODULE_CLASS(LinkServerClass, "ServerClass")
MODULE_CLASS(PrsServerClass, "ServerClass")
MODULE_CLASS(CameraServerClass, "PrsServerClass")
MODULE_CLASS(TargetScreenServerClass, "ServerClass")
MODULE_CLASS(TargetTextureServerClass, "ServerClass")
MODULE_CLASS(ObjectServerClass, "PrsServerClass")
MODULE_CLASS(MeshServerClass, "ObjectServerClass")
MODULE_CLASS(BooleanServerClass, "MeshServerClass")
MODULE_CLASS(ParticlesServerClass, "MeshServerClass")
MODULE_CLASS(StaticMeshServerClass, "ObjectServerClass")
MODULE_CLASS(EarthSkyServerClass, "StaticMeshServerClass")
MODULE_CLASS(MeshResourceServerClass, "ServerClass")
MODULE_CLASS(MeshInstanceServerClass, "ObjectServerClass")
MODULE_CLASS(MeshModifierServerClass, "ObjectServerClass")
MODULE_CLASS(BooleanInstanceServerClass, "MeshInstanceServerClass")
MODULE_CLASS(ParametricServerClass, "ObjectServerClass")
MODULE_CLASS(BernsteinServerClass, "ObjectServerClass")
MODULE_CLASS(LightServerClass, "ObjectServerClass")
MODULE_CLASS(TextServerClass, "ObjectServerClass")
MODULE_CLASS(FontServerClass, "ServerClass")
MODULE_CLASS(NotebookServerClass, "ObjectServerClass")
MODULE_CLASS(MapStageServerClass, "ObjectServerClass")
MODULE_CLASS(BitmapServerClass, "PrsServerClass")
MODULE_CLASS(MicroServerClass, "PrsServerClass")
MODULE_CLASS(TargetSpeakerServerClass, "PrsServerClass")
MODULE_CLASS(SourceServerClass, "PrsServerClass")
MODULE_CLASS(FloatServerClass, "ServerClass")
MODULE_CLASS(Vector4fServerClass, "ServerClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
SRV_OBJECT_PROTOCOL_METHODS(ServerClass)
MODULE_METHOD(ServerClass, "Startup", ServerClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(ServerClass, "Cleanup", ServerClass_Cleanup, OBJSYS_LevelSystem)
MODULE_METHOD(ServerClass, "UpdateAllData", ServerClass_UpdateAllData, OBJSYS_LevelSystem)
// A request keeps the level of whoever asked for it, which may be a user's: the ClientLoad text
// goes back at that level.
MODULE_METHOD(ServerClass, "RequestUpdate", ServerClass_RequestUpdate, OBJSYS_LevelUser)
MODULE_METHOD(ServerClass, "AddObject", ServerClass_AddObject, OBJSYS_LevelUser)
MODULE_METHOD(ServerClass, "DelObject", ServerClass_DelObject, OBJSYS_LevelUser)
MODULE_METHOD(ServerClass, "AddClient", ServerClass_AddClient, OBJSYS_LevelSystem)
MODULE_METHOD(ServerClass, "DelClient", ServerClass_DelClient, OBJSYS_LevelSystem)
MODULE_METHOD(ServerClass, "Connect", ServerClass_Connect, OBJSYS_LevelSystem)
MODULE_METHOD(ServerClass, "Disconnect", ServerClass_Disconnect, OBJSYS_LevelSystem)
MODULE_METHOD(ServerClass, "ClientList", ServerClass_ClientList, OBJSYS_LevelUser)
MODULE_METHOD(ServerClass, "ClientLoad", ServerClass_ClientLoad, OBJSYS_LevelUser)
SRV_OBJECT_PROTOCOL_METHODS(ServerRootClass)
MODULE_METHOD(ServerRootClass, "Startup", ServerRootClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(ServerRootClass, "Cleanup", ServerRootClass_Cleanup, OBJSYS_LevelSystem)
MODULE_METHOD(ServerRootClass, "Connect", ServerRootClass_Connect, OBJSYS_LevelSystem)
MODULE_METHOD(ServerRootClass, "Disconnect", ServerRootClass_Disconnect, OBJSYS_LevelSystem)
MODULE_METHOD(ServerRootClass, "Update", ServerRootClass_Update, OBJSYS_LevelSystem)
SRV_OBJECT_PROTOCOL_METHODS(GraphicsServerClass)
MODULE_METHOD(GraphicsServerClass, "Update", GraphicsServerClass_Update, OBJSYS_LevelSystem)
SRV_OBJECT_PROTOCOL_METHODS(SoundServerClass)
SRV_OBJECT_PROTOCOL_METHODS(EntityServerClass)
SRV_OBJECT_PROTOCOL_METHODS(ControlServerClass)
MODULE_METHOD(ControlServerClass, "AddClient", ControlServerClass_AddClient, OBJSYS_LevelSystem)
MODULE_METHOD(ControlServerClass, "DelClient", ControlServerClass_DelClient, OBJSYS_LevelSystem)
SRV_MEMBER_CLASS_METHODS(Material, MATERIAL_MEMBERS)
SRV_MEMBER_CLASS_METHODS(Link, LINK_MEMBERS)
SRV_MEMBER_CLASS_METHODS(Prs, PRS_MEMBERS)
SRV_ANSWER_METHOD(Prs, TMatrix)
SRV_MEMBER_CLASS_METHODS(Camera, CAMERA_MEMBERS)
SRV_MEMBER_CLASS_METHODS(TargetScreen, TARGETSCREEN_MEMBERS)
SRV_MEMBER_CLASS_METHODS(TargetTexture, TARGETTEXTURE_MEMBERS)
SRV_MEMBER_CLASS_METHODS(Object, OBJECT_MEMBERS)
SRV_MEMBER_CLASS_METHODS(Mesh, MESH_MEMBERS)
SRV_OBJECT_PROTOCOL_METHODS(BooleanServerClass)
MODULE_METHOD(BooleanServerClass, "Startup", BooleanServerClass_Startup, OBJSYS_LevelSystem)
SRV_MEMBER_CLASS_METHODS(Particles, PARTICLES_MEMBERS)
SRV_MEMBER_CLASS_METHODS(StaticMesh, STATICMESH_MEMBERS)
SRV_MEMBER_CLASS_METHODS(EarthSky, EARTHSKY_MEMBERS)
SRV_MEMBER_CLASS_METHODS(MeshResource, MESHRESOURCE_MEMBERS)
SRV_MEMBER_CLASS_METHODS(MeshInstance, MESHINSTANCE_MEMBERS)
SRV_MEMBER_CLASS_METHODS(MeshModifier, MESHMODIFIER_MEMBERS)
SRV_OBJECT_PROTOCOL_METHODS(BooleanInstanceServerClass)
MODULE_METHOD(BooleanInstanceServerClass, "Startup", BooleanInstanceServerClass_Startup, OBJSYS_LevelSystem)
SRV_MEMBER_CLASS_METHODS(Parametric, PARAMETRIC_MEMBERS)
SRV_MEMBER_CLASS_METHODS(Bernstein, BERNSTEIN_MEMBERS)
SRV_MEMBER_CLASS_METHODS(Light, LIGHT_MEMBERS)
SRV_MEMBER_CLASS_METHODS(Text, TEXT_MEMBERS)
SRV_MEMBER_CLASS_METHODS(Font, FONT_MEMBERS)
SRV_MEMBER_CLASS_METHODS(Notebook, NOTEBOOK_MEMBERS)
SRV_MEMBER_CLASS_METHODS(MapStage, MAPSTAGE_MEMBERS)
SRV_MEMBER_CLASS_METHODS(Bitmap, BITMAP_MEMBERS)
MODULE_METHOD(BitmapServerClass, "Play", BitmapServerClass_Play, OBJSYS_LevelUser)
SRV_MEMBER_CLASS_METHODS(Micro, MICRO_MEMBERS)
SRV_MEMBER_CLASS_METHODS(TargetSpeaker, TARGETSPEAKER_MEMBERS)
SRV_MEMBER_CLASS_METHODS(Source, SOURCE_MEMBERS)
SRV_MEMBER_CLASS_METHODS(Float, FLOAT_MEMBERS)
MODULE_METHOD(FloatServerClass, "ValueSet", FloatServerClass_ValueSet, OBJSYS_LevelSystem)
SRV_MEMBER_CLASS_METHODS(Vector4f, VECTOR4F_MEMBERS)
MODULE_METHOD(Vector4fServerClass, "ValueSet", Vector4fServerClass_ValueSet, OBJSYS_LevelSystem)
MODULE_END_METHODS
MODULE_BEGIN_EXPORTS
MODULE_EXPORT(SRV_CallClientMethod)
MODULE_EXPORT(SRV_CallAllClientMethod)
MODULE_EXPORT(SRV_CallClientStringMethod)
MODULE_EXPORT(SRV_GetTimeStamp)
MODULE_EXPORT(SRV_CreateClientNotify)
MODULE_EXPORT(SRV_AddClientNotify)
MODULE_EXPORT(SRV_GetStartCount)
MODULE_END_EXPORTS
// What the module calls of the scene module, the language, the shell, the object system, the
// clocks and the maths.
MODULE_BEGIN_IMPORTS
MODULE_IMPORT(ISP_SetString)
MODULE_IMPORT(ISP_GetString)
MODULE_IMPORT(ISP_CompGetString)
MODULE_IMPORT(ISP_CompSetString)
MODULE_IMPORT(ISP_CompString)
MODULE_IMPORT(ISP_SetFloat)
MODULE_IMPORT(ISP_GetFloat)
MODULE_IMPORT(ISP_SetRational)
MODULE_IMPORT(ISP_GetRational)
MODULE_IMPORT(ISP_SetVector2l)
MODULE_IMPORT(ISP_GetVector2l)
MODULE_IMPORT(ISP_SetVector2f)
MODULE_IMPORT(ISP_GetVector2f)
MODULE_IMPORT(ISP_SetVector3f)
MODULE_IMPORT(ISP_GetVector3f)
MODULE_IMPORT(ISP_SetVector4f)
MODULE_IMPORT(ISP_GetVector4f)
MODULE_IMPORT(ISP_SetQuatf)
MODULE_IMPORT(ISP_GetQuatf)
MODULE_IMPORT(ISP_SetMatrix4f)
MODULE_IMPORT(ISP_GetMatrix4f)
MODULE_IMPORT(ISP_SetULong)
MODULE_IMPORT(ISP_GetULong)
MODULE_IMPORT(ISP_SetBoolean)
MODULE_IMPORT(ISP_GetBoolean)
MODULE_IMPORT(ISP_SetDouble)
MODULE_IMPORT(ISP_GetDouble)
MODULE_IMPORT(ISP_DefStrDataMethod)
MODULE_IMPORT(ISP_SetPlainSetter)
MODULE_IMPORT(ISP_DefStrInterface)
MODULE_IMPORT(ISP_StartupObject)
MODULE_IMPORT(ISP_SetSimulationTimeFunction)
MODULE_IMPORT(ISP_EvaluateString)
MODULE_IMPORT(ISP_EvaluateStringVoid)
MODULE_IMPORT(ISP_ToString)
MODULE_IMPORT(ISP_DupExpressionDefine)
MODULE_IMPORT(ISP_FreeExpressionDefine)
MODULE_IMPORT(ISP_StaticExpression)
MODULE_IMPORT(SHL_CallMessageDefine)
MODULE_IMPORT(SHL_GetObjectDefine)
MODULE_IMPORT(OBJSYS_CallMethodAsync)
MODULE_IMPORT(OBJSYS_CallMethodSyncId)
MODULE_IMPORT(OBJSYS_CallStringMethodAsync)
MODULE_IMPORT(OBJSYS_CallStringMethodSyncId)
MODULE_IMPORT(OBJSYS_CallLocalClassMethod)
MODULE_IMPORT(OBJSYS_GetHashCode)
MODULE_IMPORT(OBJSYS_GetMachineName)
MODULE_IMPORT(OBJSYS_InstallUpdateCallback)
MODULE_IMPORT(OBJSYS_RemoveUpdateCallback)
MODULE_IMPORT(MSR_NewMeasurement)
MODULE_IMPORT(MSR_MeasurementName)
MODULE_IMPORT(MSR_DelMeasurement)
MODULE_IMPORT(TIME_GetTimeStamp)
MODULE_IMPORT(MTH_Identity4f)
MODULE_IMPORT(MTH_Translate4f)
MODULE_IMPORT(MTH_Rotate4fAngle)
MODULE_IMPORT(MTH_Scale4f)
MODULE_END_IMPORTS
MODULE_DEFINE_CLASSES("server", SRV_Startup, nullptr, SRV_Cleanup)
MODULE_PUBLISH_TABLES(SRV_GetModuleTables)
