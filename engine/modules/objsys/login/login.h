// Log-in between machines: check-in with the password, log-out, the round-trip ping and the Root's machine list.
#pragma once
#include <cstdint>

#include "modules/objsys/base/object.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/objectid/objectid.h"

// Consecutive failed check-ins after which a machine's check-ins are refused unread for a while.
enum : uint32_t { OBJSYS_CheckInFailureLimit = 5 };
enum : uint64_t { OBJSYS_CheckInLockTime = 30000000 };  // microseconds of the time stamp

// Forgets the failed check-ins of every machine; part of the object system's clean-up. 1.
uint32_t OBJSYS_CleanupLogin();

// CheckIn [password] (level "system"): checks the calling machine in; the answer carries 1 or 0.
uint32_t RootClass_CheckIn(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                           OBJSYS_MethodBlock *block);
// CheckOut (level "system"): checks the calling machine out; the answer is 1 when it was known.
uint32_t RootClass_CheckOut(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                            OBJSYS_MethodBlock *block);
// Ping MachineName: measures the round trip of an Echo to the machine's Machine object.
uint32_t RootClass_Ping(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                        OBJSYS_MethodBlock *block);
// LogIn Machine [Password]: logs this machine in on the other one.
uint32_t RootClass_LogIn(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                         OBJSYS_MethodBlock *block);
// LogOut Machine: logs this machine out of the other one.
uint32_t RootClass_LogOut(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block);
// ObjectList: one line per machine of the table.
uint32_t RootClass_ObjectList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
