// Remote machines: registering and removing machines in the Root's machine table, kicks, and the security check of
// incoming blocks.
#pragma once
#include <cstdint>

#include "modules/objsys/base/object.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/objectid/objectid.h"
#include "modules/objsys/reply/reply.h"

// The most machines the table holds, the local one included.
enum : uint32_t { OBJSYS_MachineTableCap = 64 };

// Installs OBJSYS_CheckSecurityLevel as the transfer table's check of incoming blocks; part of
// the object system's start-up, after the transfer table was emptied. 1.
uint32_t OBJSYS_StartupRemote();
// Puts the table's default check back and forgets failed log-ins; 1.
uint32_t OBJSYS_CleanupRemote();

// 1 when an incoming block from the source machine may be dispatched to the target handle.
// Remote access is off while the remote-access switch is off and until a password is set.
// With password protection off every block passes. With it on, a machine that has checked in
// here on the channel the block came in on passes; any other may only call the Root's AddMachine, DelMachine, SetMachine, CheckIn and
// CheckOut, and answer calls this machine made (to the Root, or to any object when this machine
// is logged in there). The block is not changed.
uint32_t OBJSYS_CheckSecurity(OBJSYS_MethodBlock *block, uint32_t targetHandle, OBJSYS_ObjectIdClass *source);
// The same check, also giving the most powerful level the block may run at: "system" for a
// machine checked in here and for the Root's registration and log-in methods, else "user".
uint32_t OBJSYS_CheckSecurityLevel(OBJSYS_MethodBlock *block, uint32_t targetHandle, OBJSYS_ObjectIdClass *source,
                                   uint32_t *grantedLevel);
// 1 for a local id, or for a remote machine whose entry has checked in here on the channel of
// the block being received (OBJSYS_GetReceiveChannel).
uint32_t OBJSYS_IsMachineCheckedIn(const OBJSYS_ObjectIdClass *id);

// 1 when a machine has the id's driver id and address; then, when name is given, *name is a new
// copy of its name (the caller frees it with MEM_FreeMemDefine). 0 leaves *name untouched.
uint32_t OBJSYS_GetMachineName(OBJSYS_ObjectIdClass *id, char **name);
// Kicks every machine with the id's driver id and address (or with the driver id) through the
// Root's Kick, telling it when notify is nonzero; 1 when at least one matched.
uint32_t OBJSYS_KickMachine(OBJSYS_ObjectIdClass *id, uint32_t notify);
uint32_t OBJSYS_KickMachineByDriver(uint16_t driverId, uint32_t notify);

// The Root's machine methods.
// AddMachine "name" true|other hops: remote callers only; registers the caller, answers when asked.
uint32_t RootClass_AddMachine(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
// DelMachine "name" true|other: removes a remote machine (a remote caller only itself), tells it when asked.
uint32_t RootClass_DelMachine(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
// Refresh: announces every local machine object to every machine the drivers reach.
uint32_t RootClass_Refresh(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                           OBJSYS_MethodBlock *block);
// Kick "name" true|other: local callers only; runs DelMachine at level "system".
uint32_t RootClass_Kick(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                        OBJSYS_MethodBlock *block);
