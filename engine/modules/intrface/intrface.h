// The "intrface" module: InterfaceClass objects, each serving one outside program at a time on
// its own instance of the named pipe, and the pipe's transfer driver through which the answers
// of the calls go back to the program.
#pragma once
#include <cstdint>

#include "kernel/os/pipe.h"
#include "kernel/sync/sync.h"
#include "modules/isp/intrface/interfaceclass.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/objectid/objectid.h"

struct MODULE_ClassGlueRecord;
struct OBJSYS_ClassRecord;

enum : uint32_t {
  // The largest payload a block from the pipe may state; a larger one ends the connection.
  INTERFACE_MaxPayload = 16u << 20,
  // The driver id of the ids that the pipe's clients get (the network drivers carry 1).
  INTERFACE_DriverId = 2
};

// The pipe's name, the same for every interface object.
extern const char *const INTERFACE_PipeName;

// The record of an interface object. Connected and Running are written by the listener and the
// clean-up on their two threads (atomically); Serial names the current connection in the id of
// its client.
struct INTERFACE_Record {
  IspInterfaceClass_Record Interface;
  PLAT_Pipe Pipe;  // 0 when making the pipe instance failed
  SYNC_ThreadRecord Listener;
  uint16_t Connected;  // 1 while a client is connected
  uint16_t Running;    // 1 while the listener is to go on
  uint32_t Serial;
};

const MODULE_ClassGlueRecord *INTERFACE_GetModuleTables();

// Makes the object's pipe instance and starts its listener. 1, also when another engine of
// this user serves the pipe (the object then serves none, and says so); 0 after
// "INTERFACE_Create, Failed to create named pipe.\n".
uint32_t INTERFACE_Create(INTERFACE_Record *record);
// Stops the listener (waking its wait, or disconnecting its client with a warning), waits for
// its end and closes the pipe instance. 1.
uint32_t INTERFACE_Remove(INTERFACE_Record *record);
// The listener thread: serves one client after the other until the clean-up stops it. 1.
uint32_t INTERFACE_ListeningThread(void *parameter);
// Reads one whole block from the connected client into a new kernel block (freed with
// MEM_FreeMem). 1, or 0 with *block null: a read failed, or the block was refused (a stated
// payload above INTERFACE_MaxPayload or a block that cannot be held ends the connection).
uint32_t INTERFACE_ReceiveBlock(INTERFACE_Record *record, OBJSYS_MethodBlock **block);
// Writes the whole block to the client. 1, or 0 after the error check.
uint32_t INTERFACE_SendBlock(INTERFACE_Record *record, const OBJSYS_MethodBlock *block);
// Looks at the pipe's last error: 1 when it ended the connection (the connection is then over,
// "\nInterface connection terminated.\n"), 0 for any other error after reporting it.
uint32_t INTERFACE_ErrorCheck(INTERFACE_Record *record, const char *function);
// Runs one block from the client on the interface object, as a peer that has not logged in
// calls: at no higher level than the user level. The client gets exactly one block back: the
// call's first answer, or after the synchronous-call time-out the acknowledge carrying 0; a
// block marked as an answer comes back as it was written, with the engine's call id. 1 or 0,
// the call's result.
uint32_t INTERFACE_CallBlock(INTERFACE_Record *record, OBJSYS_MethodBlock *block);

// Installs and removes the pipe's transfer driver (driver id INTERFACE_DriverId, both channels).
uint32_t INTERFACE_InstallDriver();
uint32_t INTERFACE_RemoveDriver();

// Handlers of InterfaceClass.
uint32_t InterfaceClass_Create(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t InterfaceClass_Remove(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t InterfaceClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                   OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t InterfaceClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t InterfaceClass_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
