// Method calls: synchronous and asynchronous calls, class-chain dispatch, the pending-call list and answers.
#pragma once
#include <cstdint>

#include "modules/objsys/base/object.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/class/class.h"

// The time a synchronous call waits for its answer, in microseconds of the time stamp, counted
// from the call's start or from the last sign of life of the called object.
enum : uint64_t { OBJSYS_SyncTimeOut = 5000000 };
// Synchronous calls to other machines that may wait on one thread at one time, each nested in
// the transfer-driver pump of the one before.
enum : uint32_t { OBJSYS_MaxNestedRemoteWaits = 16 };

// In place of a source object pointer: the Root object.
#define OBJSYS_RootSourceObject (reinterpret_cast<OBJSYS_ObjectRecord *>(static_cast<uintptr_t>(0xFFFFFFFFu)))

// Makes the pending-call list and installs the asynchronous call as the sender of replies;
// part of making the object system's context. 1, or 0 with a message.
uint32_t OBJSYS_CreateCallMethod();
// Empties and destroys the pending list, reporting entries left in it; 1.
uint32_t OBJSYS_CleanupCallMethod();

uint32_t OBJSYS_CallMethodSync(OBJSYS_ObjectIdClass *target, OBJSYS_ObjectRecord *source, OBJSYS_MethodBlock *block,
                               OBJSYS_MethodBlock **answer);
uint32_t OBJSYS_CallMethodSyncId(OBJSYS_ObjectIdClass *target, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block,
                                 OBJSYS_MethodBlock **answer);
uint32_t OBJSYS_CallMethodAsync(OBJSYS_ObjectIdClass *target, OBJSYS_ObjectRecord *source, OBJSYS_MethodBlock *block);
uint32_t OBJSYS_CallMethodAsyncId(OBJSYS_ObjectIdClass *target, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_MethodBlock *block);
uint32_t OBJSYS_CallStringMethodSync(OBJSYS_ObjectIdClass *target, OBJSYS_ObjectRecord *source, const char *method,
                                     const char *text, uint8_t level, OBJSYS_MethodBlock **answer);
uint32_t OBJSYS_CallStringMethodSyncId(OBJSYS_ObjectIdClass *target, OBJSYS_ObjectIdClass *source, const char *method,
                                       const char *text, uint8_t level, OBJSYS_MethodBlock **answer);
uint32_t OBJSYS_CallStringMethodAsync(OBJSYS_ObjectIdClass *target, OBJSYS_ObjectRecord *source, const char *method,
                                      const char *text, uint8_t answerFlag, uint8_t level);
uint32_t OBJSYS_CallStringMethodAsyncId(OBJSYS_ObjectIdClass *target, OBJSYS_ObjectIdClass *source, const char *method,
                                        const char *text, uint8_t answerFlag, uint8_t level);

// Local dispatch of a call or an answer to an object of this machine.
uint32_t OBJSYS_CallLocalMethod(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block);
// Runs the method in the nearest class of the chain, from classRecord up, that defines it; 0
// when none does.
// Runs the block on the chain of the handler's parent class, as a handler that extends its
// parent's behaviour does; 0 when the class has no parent.
uint32_t OBJSYS_CallParentClassMethod(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                      OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t OBJSYS_CallLocalClassMethod(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                     OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t OBJSYS_CallLocalClassStringMethod(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                           OBJSYS_ClassRecord *classRecord, const char *method, const char *text,
                                           uint8_t answerFlag, uint8_t level);
// The method of the name hash that a call on the chain from classRecord up runs, or null when no
// class of the chain has one; found as the dispatch finds it, from the look-ups it remembers.
const OBJSYS_MethodEntry *OBJSYS_FindChainMethod(const OBJSYS_ClassRecord *classRecord, uint32_t hash);

// Frees an answer handed out by a synchronous call; 1.
uint32_t OBJSYS_ReleaseBlock(OBJSYS_MethodBlock *block);
// How many synchronous calls of this machine wait in the pending list now.
uint32_t OBJSYS_GetWaitingCallCount();
// Stores a copy of the answer for the call in the pending list that takes it by the list's rule
// (its id, from the called object's machine, to the object that made the call) and wakes that
// call; the calls before it that wait on the same machine see a sign of life, as when the answer
// is dispatched. 1 then; 0, with nothing changed and nothing reported, when no waiting call takes
// it (none has that id, or the one that has already holds an answer) or no memory is left.
uint32_t OBJSYS_TakeAwaitedAnswer(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  const OBJSYS_MethodBlock *block);

// The name of the local-only method ("Create", "Remove", "Startup", "Cleanup", "Update") whose
// name hash this is, or null: blocks of those methods carry pointers or drive an object's life
// cycle, and only the object system itself sends them.
const char *OBJSYS_GetLocalOnlyMethod(uint32_t nameHash);

// The entry for blocks that arrive from outside (transfer drivers, the pipe): the received
// bytes are checked against the stated payload length, the local-only methods ("Create",
// "Remove", "Startup", "Cleanup", "Update") are refused, and the caller level is raised to
// no less than the level the peer was granted; then the block goes to OBJSYS_CallLocalMethod.
uint32_t OBJSYS_CallReceivedMethod(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block,
                                   uint32_t received, uint32_t grantedLevel);

// Where calls leave this machine and how waiting pumps the transfer drivers; installed by the
// transfer-driver table. The pump lets every driver read (everyDriver 1) or only those that hand
// nothing in on a thread of their own, and gives the number of the latter that it pumped (0:
// only another thread can bring an answer). Without a sender a remote call fails; without a
// pump, or while it pumps none of those, the wait sleeps until another thread stores its answer.
typedef uint32_t (*OBJSYS_RemoteSender)(OBJSYS_ObjectIdClass *target, OBJSYS_ObjectIdClass *source,
                                        OBJSYS_MethodBlock *block, uint32_t mode);
typedef uint32_t (*OBJSYS_TransferPump)(uint32_t everyDriver);
void OBJSYS_SetRemoteCallHooks(OBJSYS_RemoteSender sender, OBJSYS_TransferPump pump);

// The clock of the time-out and of the entries' stamps, TIME_GetTimeStamp unless replaced (the
// tests drive it); null puts the time stamp back. While the time stamp is not running (its rate
// not measured) the kernel's monotonic clock stands in, so the time-out holds whatever modules
// are loaded.
typedef uint32_t (*OBJSYS_CallClock)(uint64_t *stamp);
void OBJSYS_SetCallClock(OBJSYS_CallClock clock);
// The current time of that clock, in microseconds.
uint64_t OBJSYS_GetCallTime();
