// The local Machine object and its Network object: echo, renaming with the machine entry, remote-access switches and
// the password store.
#pragma once
#include <cstdint>

#include "modules/objsys/base/object.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/objectid/objectid.h"

// The longest password the store keeps; longer texts are cut.
enum : uint32_t { OBJSYS_PasswordLength = 15 };

// Remote-access switch (on at program start), password protection (off at program start) and
// the password store (empty at program start). They keep their values across a restart of the
// object system in the same process. None of them takes a lock: each switch is one word.
uint32_t OBJSYS_GetAccess();
uint32_t OBJSYS_SetAccess(uint32_t access);
uint32_t OBJSYS_GetProtected();
uint32_t OBJSYS_SetProtected(uint32_t isProtected);
// Keeps at most the first 15 characters of the text; null empties the store. 1.
uint32_t OBJSYS_SetPassword(const char *password);
// The stored password, read only; the check-in of other machines compares with it.
const char *OBJSYS_GetPassword();
// 1 when other machines can reach this one: the remote-access switch is on and a password is
// set (until then every remote block is refused). What "Access status" and the machine list show.
uint32_t OBJSYS_IsRemoteAccessOpen();

// The "MachineClass" record, looked up through the caller's access to the class list; 0 after a
// fatal error.
OBJSYS_ClassRecord *OBJSYS_GetMachineClass(OBJSYS_ClassGuard *guard);
// The Machine object's record through the handle table; null before the object exists and
// after it was deleted.
OBJSYS_ObjectRecord *OBJSYS_GetMachineObject();
// Copies the Machine object's id (all zero before the object was made).
void OBJSYS_GetMachineObjectId(OBJSYS_ObjectIdClass *id);

// Start-up and clean-up steps of the object system, after the Root's start-up and before its
// clean-up. The start-up steps return 1 or 0 after their message; the clean-ups always 1.
uint32_t OBJSYS_StartupMachine();
uint32_t OBJSYS_StartupNetwork();
uint32_t OBJSYS_CleanupNetwork();
uint32_t OBJSYS_CleanupMachine();
uint32_t OBJSYS_AddMachineClass();
uint32_t OBJSYS_AddMachineObject();
uint32_t OBJSYS_DelMachineObject();
uint32_t OBJSYS_DelMachineClass();
uint32_t OBJSYS_AddNetworkClass();
uint32_t OBJSYS_AddNetworkObject();
uint32_t OBJSYS_DelNetworkObject();
uint32_t OBJSYS_DelNetworkClass();

// MachineClass handlers.
uint32_t MachineClass_Create(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                             OBJSYS_MethodBlock *block);
uint32_t MachineClass_Remove(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                             OBJSYS_MethodBlock *block);
uint32_t MachineClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t MachineClass_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
// Sends the received block back to its caller as the answer of the caller's synchronous call.
uint32_t MachineClass_Echo(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                           OBJSYS_MethodBlock *block);
// A new name (cut to 63 characters) goes to the Root's machine entry first, then to the object.
uint32_t MachineClass_Name(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                           OBJSYS_MethodBlock *block);
uint32_t MachineClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);

// NetworkClass handlers (the file-transfer ones live with the file transfer).
uint32_t NetworkClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t NetworkClass_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t NetworkClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t NetworkClass_DriverList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t NetworkClass_Access(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                             OBJSYS_MethodBlock *block);
uint32_t NetworkClass_SetPassword(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t NetworkClass_UnSetPassword(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                    OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
