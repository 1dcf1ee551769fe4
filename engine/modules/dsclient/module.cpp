// The "dsclient" module: its class tree and method records, its descriptor, the factory methods of its classes and the sound client's rewrite of the client objects it makes.
#include "kernel/error/error.h"
#include "modules/dsclient/dsclient.h"
#include "modules/dsclient/levels.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/classes/classes.h"
#include "modules/vr/classes/prs/ds/ds.h"
#include "modules/vr/classes/prs/micro/ds/ds.h"
#include "modules/vr/classes/prs/micro/speaker/ds/ds.h"
#include "modules/vr/classes/prs/source/ds/ds.h"
#include "modules/vr/client/client.h"
#include "modules/vr/server/frame.h"

// The classes, each with its record of the whole chain (levels.h).
#define DSCLN_CLASSES(X)        \
  X(DsClientClass)              \
  X(SoundDsClientClass)         \
  X(PrsDsClientClass)           \
  X(MicroDsClientClass)         \
  X(TargetSpeakerDsClientClass) \
  X(SourceDsClientClass)
#define DSCLN_PROTOCOL(C) CLN_CLIENT_OBJECT_PROTOCOL(C, sizeof(C##_Record))
DSCLN_CLASSES(DSCLN_PROTOCOL)
#undef DSCLN_PROTOCOL

namespace {

// The children that a client object makes for the children of its server are sound clients:
// "...ClientClass" in the request becomes "...DsClientClass" (client.h); a request without it
// goes to the parent class as it came. 1 whatever became of it.
CLN_LEVEL_HANDLER(DsClientClass_AddObject) {
  SRV_RUN_ON_FRAME_THREAD(DsClientClass_AddObject, object, source, classRecord, block);
  CLN_AddMirrorObject(object, source, classRecord, block, "Ds");
  return 1;
}

// The parent class's handler with the same block, its answer dropped; 1.
CLN_LEVEL_HANDLER(DsClientClass_DelObject) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}

// A sound node has no level of its own: its Startup and Cleanup are the parent class's (a client
// whose server cannot be told is refused there).
CLN_LEVEL_HANDLER(SoundDsClientClass_Startup) {
  return CLN_StartupChain(nullptr, nullptr, nullptr, object, source, classRecord, block);
}
CLN_LEVEL_HANDLER(SoundDsClientClass_Cleanup) {
  return CLN_CleanupChain(nullptr, true, object, source, classRecord, block);
}

}  // namespace

// A level's member messages, UpdateAllData and Startup.
#define DSCLN_MEMBER_METHOD(S, M, F, D, N) CLN_LEVEL_MEMBER_METHOD_##N(S##DsClientClass, M)
#define DSCLN_LEVEL_METHODS(S, LIST)                                                                 \
  LIST(DSCLN_MEMBER_METHOD)                                                                          \
  MODULE_METHOD(S##DsClientClass, "UpdateAllData", S##DsClientClass_UpdateAllData, OBJSYS_LevelUser) \
  MODULE_METHOD(S##DsClientClass, "Startup", S##DsClientClass_Startup, OBJSYS_LevelSystem)
#define DSCLN_SYSTEM_METHOD(C, M) MODULE_METHOD(C, #M, C##_##M, OBJSYS_LevelSystem)

MODULE_BEGIN_CLASSES
MODULE_CLASS(DsClientClass, "ClientClass")
MODULE_CLASS(SoundDsClientClass, "DsClientClass")
MODULE_CLASS(PrsDsClientClass, "DsClientClass")
MODULE_CLASS(MicroDsClientClass, "PrsDsClientClass")
MODULE_CLASS(TargetSpeakerDsClientClass, "DsClientClass")
MODULE_CLASS(SourceDsClientClass, "PrsDsClientClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
DSCLN_CLASSES(CLN_CLIENT_OBJECT_METHODS)
MODULE_METHOD(DsClientClass, "AddObject", DsClientClass_AddObject, OBJSYS_LevelUser)
DSCLN_SYSTEM_METHOD(DsClientClass, DelObject)
DSCLN_SYSTEM_METHOD(SoundDsClientClass, Startup)
DSCLN_SYSTEM_METHOD(SoundDsClientClass, Cleanup)
DSCLN_LEVELS(DSCLN_LEVEL_METHODS)
DSCLN_SYSTEM_METHOD(MicroDsClientClass, Update)
DSCLN_SYSTEM_METHOD(MicroDsClientClass, Cleanup)
DSCLN_SYSTEM_METHOD(MicroDsClientClass, Play)
DSCLN_SYSTEM_METHOD(MicroDsClientClass, Stop)
DSCLN_SYSTEM_METHOD(MicroDsClientClass, Restart)
DSCLN_SYSTEM_METHOD(TargetSpeakerDsClientClass, Update)
DSCLN_SYSTEM_METHOD(TargetSpeakerDsClientClass, Cleanup)
DSCLN_SYSTEM_METHOD(SourceDsClientClass, Update)
DSCLN_SYSTEM_METHOD(SourceDsClientClass, Cleanup)
MODULE_METHOD(SourceDsClientClass, "Info", SourceDsClientClass_Info, OBJSYS_LevelUser)
MODULE_END_METHODS
MODULE_NO_EXPORTS
MODULE_NO_IMPORTS
MODULE_DEFINE_CLASSES("dsclient", DSCLN_Startup, nullptr, DSCLN_Cleanup)
MODULE_PUBLISH_TABLES(DSCLN_GetModuleTables)
