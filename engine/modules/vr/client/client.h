// The "client" module's exports: the record of every client object, how a client class reaches the block of its server object, the calls to the server, the client root's time stamp, and the module's own start-up and clean-up.
//
// A client object mirrors one server object. The client root "~/Vr/Client" connects to a server
// object (Connect with its path); every server object below it then asks the client to make a
// child whose class is named from its own ("MaterialServerClass" becomes "MaterialClientClass",
// with an infix before "ClientClass" put in by the creating client: CLN_ClientClassName), and
// each new client object connects in turn to its server object, so that the whole tree is
// mirrored level by level.
//
// Client classes of other modules (the GL client, the sound client) derive from ClientClass.
// Their record begins with ClientClass_Record and puts its own fields behind it:
//
//   struct MaterialGlClientClass_Record {
//     ClientClass_Record Client;
//     MaterialInterfaceData *Material;  // the level's block: in place or the copy
//     ...                               // the level's own fields
//   };
//
// Their Startup passes Startup to the parent class first (ClientClass's, at the root of every
// chain, stores the caller, the server object that asked for the mirror, as ServerId and connects
// to it; it answers 0 when the Connect cannot be sent, and the object is then not made). Then each
// level binds its block, deciding from the server id:
//
//   - The server is on this machine (CLN_IsServerLocal): the level reads the server's block in
//     place, never a copy. CLN_ServerBlock gives its address, found through the server id's
//     handle in the handle table and the level's interface table (VR_BlockOffset), and checked
//     against the server object's class; it is null once the server object is gone. A client
//     asks for it where it reads (every frame, in each notify callback), not once at start-up,
//     since the server may be deleted before its client. Changes are heard through the member
//     notify lists (SRV_AddClientNotify): the server calls them with the client's handle.
//   - The server is on another machine: the level allocates a block of the level's size
//     (VR_InterfaceTable::BlockSize) at start-up, frees it at Cleanup, and keeps it filled: a
//     "UpdateAllData" block carries the 64-byte short name (VR_InterfaceTable::ShortName) and the
//     whole block, a member message the value where VR_MessageValueOffset says. A handler takes
//     these only from the server id, and checks the payload's length before it copies.
//
// Handlers that peers reach (AddObject, DelObject, ClientLoad, ClientEvaluate, member messages,
// UpdateAllData) run on the frame thread: their first line is SRV_RUN_ON_FRAME_THREAD (frame.h
// of the server module).
#pragma once
#include <cstdint>

#include "modules/isp/intrface/interfaceclass.h"
#include "modules/measure/measure.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/objectid/objectid.h"

struct MODULE_ClassGlueRecord;
struct OBJSYS_ObjectRecord;
struct VR_InterfaceTable;

// The leading part of every client object: the scriptable object's record, then the client's own.
struct ClientClass_Record {
  IspInterfaceClass_Record Interface;
  OBJSYS_ObjectIdClass ServerId;  // the server object mirrored; unset (all zero) while there is none
  uint8_t Closing;                // 1 from the start of the object's Cleanup
  void *Copies;                   // the private blocks of the class levels (level.h), freed at Cleanup
};

inline ClientClass_Record *CLN_ClientRecord(OBJSYS_ObjectRecord *object) { return (ClientClass_Record *)object; }

// 1 when the object is a client object (its class is ClientClass or derives from it).
uint32_t CLN_IsClientObject(const OBJSYS_ObjectRecord *object);
// 1 when the object's class is the named class or derives from it, read from the object's chain of
// class records without the class list's lock: for the frame's readers of objects that exist
// (their classes cannot go while they do), at every element of a list.
uint32_t CLN_IsOfClass(const OBJSYS_ObjectRecord *object, const char *className);
// 1 when the client's server id names an object on this machine.
uint32_t CLN_IsServerLocal(OBJSYS_ObjectRecord *client);
// The server object of a client whose server is on this machine, through the handle table; null
// when the server is on another machine, is unset or no longer exists.
OBJSYS_ObjectRecord *CLN_GetServerObject(OBJSYS_ObjectRecord *client);
// The server's block of the class level in place: null unless the server is on this machine,
// exists and is of the level's server class ("<ShortName>ServerClass") or derives from it.
uint8_t *CLN_ServerBlock(OBJSYS_ObjectRecord *client, const VR_InterfaceTable *level);

// The client class name rule: request is an AddObject text "<name> <class>" as a server object
// sends it; the result is a new text (freed with MEM_FreeMemDefine) "<name> <class up to its first
// "ClientClass"><infix>ClientClass", whatever followed the first "ClientClass" dropped. Null when
// the class part holds no "ClientClass" or the request no blank (no report of its own), and after
// the allocator's report.
char *CLN_ClientClassName(const char *request, const char *infix);
// Passes the AddObject text to the parent class's AddObject (BaseClass's, which makes the child
// with the caller as the child's server), as a string block of the client's own; its result.
uint32_t CLN_AddChildObject(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                            const char *text);
// AddObject of a client class whose children mirror with an infix: the block's text with the
// class renamed (CLN_ClientClassName) goes to CLN_AddChildObject; a text without "ClientClass"
// (or not ended inside the block) goes to the parent class's AddObject as it came. The parent's
// answer.
uint32_t CLN_AddMirrorObject(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                             OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block, const char *infix);

// 1 when the caller of a block is the client's server object; otherwise function's report
// "<function>, Accepted only from the server object.\n" and 0.
uint32_t CLN_IsFromServer(OBJSYS_ObjectRecord *client, const OBJSYS_ObjectIdClass *source, const char *function);

// Create, Remove and MethodList of a client class whose objects are size bytes: Create allocates
// the whole zero-filled record ("<Class>_Create, Insufficient memory for object.\n" when memory
// is short), MethodList lists the chain from its base up. CLN_CLIENT_OBJECT_PROTOCOL(C, size)
// defines the three handlers C_Create, C_Remove and C_MethodList for a module's records.
uint32_t CLN_CreateRecord(OBJSYS_MethodBlock *block, uint32_t size, const char *function);
uint32_t CLN_RemoveRecord(OBJSYS_MethodBlock *block);
uint32_t CLN_ListMethods(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                         OBJSYS_MethodBlock *block);
#define CLN_CLIENT_OBJECT_PROTOCOL(C, size)                                                             \
  namespace {                                                                                           \
  uint32_t C##_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,              \
                      OBJSYS_MethodBlock *block) {                                                      \
    return CLN_CreateRecord(block, (uint32_t)(size), #C "_Create");                                     \
  }                                                                                                     \
  uint32_t C##_Remove(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,              \
                      OBJSYS_MethodBlock *block) {                                                      \
    return CLN_RemoveRecord(block);                                                                     \
  }                                                                                                     \
  uint32_t C##_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,                    \
                          OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {                 \
    return CLN_ListMethods(object, source, classRecord, block);                                         \
  }                                                                                                     \
  }
// Their method records (MODULE_METHOD of the object system's classes.h): Create and Remove at
// the system level, MethodList at the user level.
#define CLN_CLIENT_OBJECT_METHODS(C)                         \
  MODULE_METHOD(C, "Create", C##_Create, OBJSYS_LevelSystem) \
  MODULE_METHOD(C, "Remove", C##_Remove, OBJSYS_LevelSystem) \
  MODULE_METHOD(C, "MethodList", C##_MethodList, OBJSYS_LevelUser)

// Sends the block asynchronously from the client object to its server and puts the block's
// asynchronous bit back, so that the caller may send it again. 1, or 0 after
// "CLN_CallServerMethod, No object given.\n" (no client object or no block) or
// "CLN_CallServerMethod, Server call method failed.\n".
uint32_t CLN_CallServerMethod(OBJSYS_ObjectRecord *object, OBJSYS_MethodBlock *block);
// Sends the string method (no answer wanted, level 0) from the client object to its server; the
// same reports under "CLN_CallServerStringMethod, ".
uint32_t CLN_CallServerStringMethod(OBJSYS_ObjectRecord *object, const char *method, const char *text);
// The simulation time in microseconds that the client root ~/Vr/Client last received with
// "TimeStamp": 0 before the first and while there is no client root (the root is looked up
// through the handle table, so a root that a user deleted is never read). 1.
uint32_t CLN_GetTimeStamp(uint64_t *time);
// The module's measurement, under which client classes may put theirs: the module makes none,
// so this is 0 (no parent for MSR_NewMeasurement).
MSR_Measurement CLN_GetMeasurement();

// The module's own start-up (adds ~/Vr/Client of class ClientRootClass) and clean-up (leaves the
// object to the removal of the classes or to the deletion of ~/Vr). 1, or 0 after a critical
// error.
uint32_t CLN_Startup();
uint32_t CLN_Cleanup();

// The module's class, method and export tables, for tests that install what ships.
const MODULE_ClassGlueRecord *CLN_GetModuleTables();
