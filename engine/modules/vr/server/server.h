// The "server" module's exports: sending to a server object's clients, the simulation time, the member notify lists, and the module's own start-up and clean-up.
#pragma once
#include <cstdint>

struct MODULE_ClassGlueRecord;
struct OBJSYS_MethodBlock;
struct OBJSYS_ObjectIdClass;
struct OBJSYS_ObjectRecord;

// A member notify callback: called with the handle of a client object on this machine (the
// client itself, reached through the handle table) after the member changed; its result is not
// read.
typedef uint32_t (*SRV_NotifyCallback)(uint32_t clientHandle);
// One element of a member's notify list; the list's head is a variable of the member's class.
struct SRV_NotifyNode {
  SRV_NotifyNode *Next;
  SRV_NotifyCallback Callback;
};

// Sends the block asynchronously to every client of the server object, in the order they
// connected, with the object as sender; the block's asynchronous bit is put back afterwards. 1
// when every send succeeded; 0 after "No object given.\n" or after "Client call method
// failed.\n" for a client (the others are still sent to). A client that is gone (a local object
// that no longer exists, or a machine no longer in the machine table) leaves the list with that
// one report. The two differ only in the function their messages name.
uint32_t SRV_CallAllClientMethod(OBJSYS_ObjectRecord *object, OBJSYS_MethodBlock *block);
uint32_t SRV_CallClientMethod(OBJSYS_ObjectRecord *object, OBJSYS_MethodBlock *block);
// The string method (answer flag 0) to every client, the same way; its messages begin with
// "SRV_CallClientStringMethod, ". It carries the level of the evaluation that sends it (the
// system level outside any), so that no client runs the text above the rights of whoever asked.
uint32_t SRV_CallClientStringMethod(OBJSYS_ObjectRecord *object, const char *method, const char *text);
// The same at the level given.
uint32_t SRV_CallClientStringMethodAt(OBJSYS_ObjectRecord *object, const char *method, const char *text,
                                      uint32_t level);

// The level of whoever sent a block that asks for text to be run on clients (ClientLoad,
// RequestUpdate): a caller on this machine asks at the level its thread evaluates at (local
// scripts and command lines at the system level, a peer's text below it); one on another machine
// at the level its block carries, which the object system has capped at what that machine was
// granted, and never above the thread's.
uint32_t SRV_RequesterLevel(const OBJSYS_ObjectIdClass *source, const OBJSYS_MethodBlock *block);
// Puts the level into the block's caller-level bits, so that the hops the block makes (and the
// copy that a call from another thread queues for the frame thread) carry it.
void SRV_SetBlockLevel(OBJSYS_MethodBlock *block, uint32_t level);

// The server root's simulation time in microseconds (0 before the first frame). 1.
uint32_t SRV_GetTimeStamp(uint64_t *time);

// Creates the notify list of a member under its name "<Short>_<M>": the map keeps the address of
// the list head. 1, or 0 when memory is short (without a message of its own).
uint32_t SRV_CreateClientNotify(const char *name, SRV_NotifyNode **head);
// Puts the callback in front of the list of that name, so that callbacks run newest first; a
// null callback does nothing and gives 1. 0 after "No server notification data was created for
// <name> .\n" when no list has that name (the comparison is exact).
uint32_t SRV_AddClientNotify(const char *name, SRV_NotifyCallback callback);

// The module's own start-up and clean-up (the glue registers and removes the classes around
// them). Clean-up empties every notify list, so that a second start-up in the same process
// (a kernel restart) starts with none.
uint32_t SRV_Startup();
uint32_t SRV_Cleanup();
// How many start-ups of the module this process has seen: a client module registers its notify
// callbacks once per start of the server (a second start of the client module alone finds them
// registered still).
uint32_t SRV_GetStartCount();

// The clock of the server root's real-time frames, TIME_GetTimeStamp unless replaced; null puts
// it back. Tests drive it.
typedef uint32_t (*SRV_ClockFunction)(uint64_t *stamp);
void SRV_SetServerClock(SRV_ClockFunction clock);

// The module's class, method and export tables, for tests that install what ships.
const MODULE_ClassGlueRecord *SRV_GetModuleTables();
