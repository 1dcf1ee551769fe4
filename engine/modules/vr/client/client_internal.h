// What the client module's own units share: the handlers of its four classes as the module's records name them, the client root's record with its class usage map, and the module state.
#pragma once
#include <cstdint>

#include "kernel/memory/contain/contain.h"
#include "kernel/memory/tree/tree.h"
#include "modules/vr/client/client.h"

struct OBJSYS_ClassRecord;

#define CLN_HANDLER(name)                                                                                   \
  uint32_t name(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord, \
                OBJSYS_MethodBlock *block)

// Create and Remove of the module's own client classes (CLN_CreateRecord of client.h).
#define CLN_DEFINE_OBJECT_PROTOCOL(C, size)                                \
  CLN_HANDLER(C##_Create) {                                                \
    (void)object, (void)source, (void)classRecord;                         \
    return CLN_CreateRecord(block, (uint32_t)(size), #C "_Create");        \
  }                                                                        \
  CLN_HANDLER(C##_Remove) {                                                \
    (void)object, (void)source, (void)classRecord;                         \
    return OBJSYS_RemoveRecordDefine(block, __FILE__, (uint16_t)__LINE__); \
  }

// The class usage map: server object names to infixes. The tree tells letters of both cases
// apart and nothing else; its value is the 1-based place of the infix in Values, a heap copy
// that the map owns.
struct CLN_ClassUsageMap {
  MEM_StringTree Tree;
  MEM_SArrayClass<char *> Values;
};

// ClientRootClass, "~/Vr/Client": the client part (its server id the server object given to
// Connect), the class usage map and the last time stamp, written and read whole.
struct ClientRootClass_Record {
  ClientClass_Record Client;
  CLN_ClassUsageMap Usage;
  alignas(8) uint64_t TimeStamp;
};

// The infix that the map holds for the server object's name, or null.
const char *CLN_FindClassUsage(ClientRootClass_Record *root, const char *name);
// The client root that the object stands below (its parent, or a parent of that), or null when
// none does.
ClientRootClass_Record *CLN_FindClientRoot(OBJSYS_ObjectRecord *object);

// The module state: the id of ~/Vr/Client (set by CLN_Startup) and the ClientRootClass record
// (set by the root's Startup), both cleared by CLN_Cleanup.
const OBJSYS_ObjectIdClass &CLN_GetRootId();
OBJSYS_ClassRecord *CLN_GetRootClass();
void CLN_SetRootClass(OBJSYS_ClassRecord *record);

// CLN_ServerBlock of an object known to be a client object (the level machinery's readers).
uint8_t *CLN_ServerBlockOf(OBJSYS_ObjectRecord *client, const VR_InterfaceTable *level);

// 1 while the client has a server to send to: an id is set and, for a server on this machine, the
// object still exists. A client whose server has gone (deleted before it) sends it nothing.
uint32_t CLN_HasServer(OBJSYS_ObjectRecord *client);
// Sends the empty block of the method ("Connect", "Disconnect": asynchronous, level 0, the
// channel bit set) from the client to the server id. 1 or 0, without a report of its own.
uint32_t CLN_SendToServer(OBJSYS_ObjectRecord *client, const char *method);

// ClientClass.
CLN_HANDLER(ClientClass_Create);
CLN_HANDLER(ClientClass_Remove);
CLN_HANDLER(ClientClass_MethodList);
CLN_HANDLER(ClientClass_Startup);
CLN_HANDLER(ClientClass_Cleanup);
CLN_HANDLER(ClientClass_AddObject);
CLN_HANDLER(ClientClass_DelObject);
CLN_HANDLER(ClientClass_RequestUpdate);
CLN_HANDLER(ClientClass_ClientLoad);
CLN_HANDLER(ClientClass_ClientEvaluate);

// ClientRootClass.
CLN_HANDLER(ClientRootClass_Create);
CLN_HANDLER(ClientRootClass_Remove);
CLN_HANDLER(ClientRootClass_Startup);
CLN_HANDLER(ClientRootClass_Cleanup);
CLN_HANDLER(ClientRootClass_TimeStamp);
CLN_HANDLER(ClientRootClass_Connect);
CLN_HANDLER(ClientRootClass_Disconnect);
CLN_HANDLER(ClientRootClass_ClassUsage);
CLN_HANDLER(ClientRootClass_RequestUpdate);

// EntityClientClass and ControlClientClass.
CLN_HANDLER(EntityClientClass_Create);
CLN_HANDLER(EntityClientClass_Remove);
CLN_HANDLER(EntityClientClass_AddObject);
CLN_HANDLER(ControlClientClass_Create);
CLN_HANDLER(ControlClientClass_Remove);
CLN_HANDLER(ControlClientClass_AddObject);
