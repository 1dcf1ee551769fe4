// ServerClass, the base of every scene server class, the four grouping classes and the server root: their handlers, as the module's records name them.
#pragma once
#include <cstdint>

#include "modules/vr/server/member.h"

// ServerClass: its client list and the replication messages.
SRV_DECLARE_OBJECT_PROTOCOL(ServerClass)
SRV_HANDLER(ServerClass_Startup);
SRV_HANDLER(ServerClass_Cleanup);
// Answers 1 and does nothing: ServerClass's UpdateAllData, the end of every class's chain, and
// the overrides of the grouping classes.
SRV_HANDLER(SRV_AnswerOne);
inline constexpr OBJSYS_MethodHandler ServerClass_UpdateAllData = SRV_AnswerOne;
SRV_HANDLER(ServerClass_RequestUpdate);
SRV_HANDLER(ServerClass_AddObject);
SRV_HANDLER(ServerClass_DelObject);
SRV_HANDLER(ServerClass_AddClient);
SRV_HANDLER(ServerClass_DelClient);
SRV_HANDLER(ServerClass_Connect);
SRV_HANDLER(ServerClass_Disconnect);
SRV_HANDLER(ServerClass_ClientList);
SRV_HANDLER(ServerClass_ClientLoad);
// ClientEvaluate[expression], the class-wide data method of every server object's context: the
// expression's full form goes to every client as "ClientEvaluate"; the call becomes Null.
uint32_t SERVER_ClientEvaluate(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *object);

// The grouping classes: no members and no data of their own.
SRV_DECLARE_OBJECT_PROTOCOL(GraphicsServerClass)
SRV_DECLARE_OBJECT_PROTOCOL(SoundServerClass)
SRV_DECLARE_OBJECT_PROTOCOL(EntityServerClass)
SRV_DECLARE_OBJECT_PROTOCOL(ControlServerClass)
// A graphics object answers its per-frame Update with 1; a control object asks no client for a
// mirror of itself, so that nothing below it is mirrored.
inline constexpr OBJSYS_MethodHandler GraphicsServerClass_Update = SRV_AnswerOne;
inline constexpr OBJSYS_MethodHandler ControlServerClass_AddClient = SRV_AnswerOne;
inline constexpr OBJSYS_MethodHandler ControlServerClass_DelClient = SRV_AnswerOne;

// ServerRootClass, "~/Vr/Server": the simulation time.
SRV_DECLARE_OBJECT_PROTOCOL(ServerRootClass)
SRV_HANDLER(ServerRootClass_Startup);
SRV_HANDLER(ServerRootClass_Cleanup);
SRV_HANDLER(ServerRootClass_Connect);
SRV_HANDLER(ServerRootClass_Disconnect);
SRV_HANDLER(ServerRootClass_Update);
