// The class levels of client classes: where a level's block is read (the server's in place, or a private copy), the member message, the UpdateAllData chain through the levels, and each level's start-up, shared by every client module (the GL client, the sound client).
//
// A client class that mirrors a server level describes it with a CLN_ClientLevel: the level's
// server interface table (short name, block size, members: the server's own, never a copied
// layout), where the client record keeps the level's private block, and the level's hook slots,
// one per member row and one for UpdateAllData. A client module fills the slots it needs and
// registers each with the server's notify list of the member ("<Short>_<Member>"), so that one
// hook runs on both roads: for a server on this machine the server's notify pass calls it, for a
// server on another machine the member message handler does, after it stored the value.
//
// The handlers of a level are made from the server's member list (the X-list of the class's
// intrface.h) with CLN_DEFINE_LEVEL_MEMBERS; each begins with SRV_RUN_ON_FRAME_THREAD and takes
// blocks only from the client's own server.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "modules/objsys/block/block.h"
#include "modules/objsys/objectid/objectid.h"
#include "modules/vr/server/server.h"
#include "modules/vr/vr/member.h"

struct OBJSYS_ClassRecord;
struct OBJSYS_ObjectRecord;

struct CLN_ClientLevel {
  const char *ClassName;               // the client class of the level, "PrsGlClientClass"
  const CLN_ClientLevel *Parent;       // the level below it in the chain; null at the chain's base
  const VR_InterfaceTable *Interface;  // the server's level
  uint32_t CopyOffset;                 // where the client record keeps the private block (uint8_t *)
  SRV_NotifyCallback *Hooks;           // Interface->RowCount member slots, then the UpdateAllData slot
  // Fills a block of the client's own for a server on this machine that has no such level (a
  // mesh resource's server has no placement): null leaves it zero-filled.
  void (*Initialise)(uint8_t *block);
};

// The slot of a level's UpdateAllData hook.
inline uint32_t CLN_UpdateAllDataSlot(const CLN_ClientLevel *level) { return level->Interface->RowCount; }

// Registers every member slot of the level, empty or not, with the server's notify list of the
// member ("<Short>_<Member>"; an empty slot registers nothing there); the number of names. The
// first form takes a server level and its slots (one per row) without a client level. When
// given, registered sees each name in the order registered.
typedef void (*CLN_NotifyNameVisitor)(const char *name);
uint32_t CLN_RegisterNotifies(const VR_InterfaceTable *face, const SRV_NotifyCallback *hooks,
                              CLN_NotifyNameVisitor registered = nullptr);
inline uint32_t CLN_RegisterLevelNotifies(const CLN_ClientLevel *level, CLN_NotifyNameVisitor registered = nullptr) {
  return CLN_RegisterNotifies(level->Interface, level->Hooks, registered);
}
// Fills the slots of the rows and the UpdateAllData slot; the second form then registers the
// level's slots, giving the number of names.
struct CLN_RowHook {
  uint32_t Row;
  SRV_NotifyCallback Hook;
};
void CLN_FillLevelHooks(CLN_ClientLevel *level, std::initializer_list<CLN_RowHook> rows, SRV_NotifyCallback allData);
uint32_t CLN_RegisterLevelHooks(CLN_ClientLevel *level, std::initializer_list<CLN_RowHook> rows,
                                SRV_NotifyCallback allData);

// The level's block as the client reads it now: its private block where it has one (a server on
// another machine, or a local server without the level), else the server's block in place
// (CLN_ServerBlock). Null when there is none to read: a copy that could not be had, a server that
// is gone. Asked at every read, never kept.
uint8_t *CLN_LevelBlock(OBJSYS_ObjectRecord *client, const CLN_ClientLevel *level);

// The level's part of its class's Startup, after the parent levels started: a client of a server
// on another machine (or of a local server without the level) gets its zero-filled private block,
// then StartupObject runs when the level's class is the object's own (ISP_StartupObject). A block
// that cannot be had is reported under "<Short>_StartupObject" and StartupObject is not run. 1.
uint32_t CLN_StartupLevel(OBJSYS_ObjectRecord *client, const CLN_ClientLevel *level);
// The Startup and Cleanup chains of a client class. Startup: prepare (what the parent levels
// need already), the parent class's Startup, the level's start-up (a class without a level runs
// its StartupObject), then started (the class's own work). A parent that refuses the object
// (ClientClass, when its server cannot be told) ends the chain with its 0. Cleanup: the class's
// own work and the parent class's Cleanup, in the order the class asks. 1 otherwise.
uint32_t CLN_StartupChain(const CLN_ClientLevel *level, void (*prepare)(OBJSYS_ObjectRecord *),
                          void (*started)(OBJSYS_ObjectRecord *), OBJSYS_ObjectRecord *object,
                          OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t CLN_CleanupChain(void (*own)(OBJSYS_ObjectRecord *), bool parentFirst, OBJSYS_ObjectRecord *object,
                          OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
// Frees every private block of the client, and every block it owns (ClientClass's Cleanup does,
// at the end of every chain).
void CLN_FreeLevelBlocks(OBJSYS_ObjectRecord *client);
// A zero-filled block of the client's own (a class's array) whose address the record keeps at the
// offset: a block there before is freed first, and ClientClass's Cleanup frees it with the
// private blocks. The address, or null when memory is short (the allocator reports).
uint8_t *CLN_AllocOwnedBlock(OBJSYS_ObjectRecord *client, uint32_t offset, uint32_t size);
// Frees the block at the offset, if the client owns one there, and clears the record's pointer.
void CLN_FreeOwnedBlock(OBJSYS_ObjectRecord *client, uint32_t offset);

// Runs the hook of the slot with the client's handle when the slot holds one and the level has a
// block to read. 1.
uint32_t CLN_RunLevelHook(OBJSYS_ObjectRecord *client, const CLN_ClientLevel *level, uint32_t slot);

// The member message of the level's row: taken only from the client's server and only with the
// family's length (VR_MessageLength); the value is stored in the private block (a local server
// stored it already and nothing is written into its block), then the member's hook runs. 1, or 0
// after the report.
uint32_t CLN_LevelMemberMessage(const CLN_ClientLevel *level, uint32_t row, OBJSYS_MethodHandler self,
                                OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
// UpdateAllData of the level: a block named for another level goes on to the parent level, whose
// answer it gives (a name no level claims is dropped at the chain's base without a message, 1);
// for this level the
// payload must be the 64-byte name and the whole block, which is stored as the member message
// stores, and the UpdateAllData hook runs. 1, or 0 after the report.
uint32_t CLN_LevelUpdateAllData(const CLN_ClientLevel *level, OBJSYS_MethodHandler self, OBJSYS_ObjectRecord *object,
                                OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                                OBJSYS_MethodBlock *block);

// The checks of a level's method that carries a value beside the members (a bitmap's
// "StartTime"): the caller is the client's server and the payload is exactly length bytes. 1, or
// 0 after "<Class>_<method>, Accepted only from the server object.\n" or "<Class>_<method>,
// Method "<method>" refused: its payload of N bytes is not L.\n".
uint32_t CLN_LevelMethodAccepted(const CLN_ClientLevel *level, const char *method, OBJSYS_ObjectRecord *object,
                                 const OBJSYS_ObjectIdClass *source, const OBJSYS_MethodBlock *block, uint32_t length);
// The length check alone, for a method that anyone may call: 1 when the payload is exactly length
// bytes, else 0 after "<Class>_<name>, <kind> "<name>" refused: its payload of N bytes is not L.\n".
uint32_t CLN_LevelLengthAccepted(const CLN_ClientLevel *level, const char *name, const char *kind,
                                 const OBJSYS_MethodBlock *block, uint32_t length);
// Where such a method stores its value: the level's private block; null for a local server, whose
// block holds the value already, and for a level without a block.
uint8_t *CLN_LevelStoreBlock(OBJSYS_ObjectRecord *object, const CLN_ClientLevel *level);

// The local client object of a handle (as notify callbacks and the client lists hold them),
// through the handle table; null when it is gone.
OBJSYS_ObjectRecord *CLN_ObjectOfHandle(uint32_t handle);

// ---------------------------------------------------------------------------------------------
// The handlers of a level from the server's member list: "<Class>_<Member>" for each replicated
// member (an Own row, a value of the server object alone, has none) and "<Class>_UpdateAllData",
// with the level's row indices <Short>_Row_<Member>. C is the client class, L its CLN_ClientLevel.
#define CLN_LEVEL_HANDLER(name)                                                                             \
  uint32_t name(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord, \
                OBJSYS_MethodBlock *block)
#define CLN_LEVEL_ROW_INDEX(S, M, F, D, N) S##_Row_##M,
#define CLN_LEVEL_ROWS(S, LIST) \
  enum : uint32_t { LIST(CLN_LEVEL_ROW_INDEX) S##_RowCount };

#define CLN_LEVEL_MEMBER_DECLARE_Notify(C, M) CLN_LEVEL_HANDLER(C##_##M);
#define CLN_LEVEL_MEMBER_DECLARE_NoNotify(C, M) CLN_LEVEL_HANDLER(C##_##M);
#define CLN_LEVEL_MEMBER_DECLARE_NotInstalled(C, M) CLN_LEVEL_HANDLER(C##_##M);
#define CLN_LEVEL_MEMBER_DECLARE_Own(C, M)

#define CLN_LEVEL_MEMBER_DEFINE_Notify(C, L, S, M)                                                         \
  CLN_LEVEL_HANDLER(C##_##M) {                                                                             \
    return CLN_LevelMemberMessage(&L, S##_Row_##M, C##_##M, object, source, classRecord, block);            \
  }
#define CLN_LEVEL_MEMBER_DEFINE_NoNotify(C, L, S, M) CLN_LEVEL_MEMBER_DEFINE_Notify(C, L, S, M)
#define CLN_LEVEL_MEMBER_DEFINE_NotInstalled(C, L, S, M) CLN_LEVEL_MEMBER_DEFINE_Notify(C, L, S, M)
#define CLN_LEVEL_MEMBER_DEFINE_Own(C, L, S, M)

// The method records of those handlers (MODULE_METHOD of the object system's classes.h): each
// member message at the system level (C the client class, M the member).
#define CLN_LEVEL_MEMBER_METHOD_Notify(C, M) MODULE_METHOD(C, #M, C##_##M, OBJSYS_LevelSystem)
#define CLN_LEVEL_MEMBER_METHOD_NoNotify(C, M) CLN_LEVEL_MEMBER_METHOD_Notify(C, M)
#define CLN_LEVEL_MEMBER_METHOD_NotInstalled(C, M) CLN_LEVEL_MEMBER_METHOD_Notify(C, M)
#define CLN_LEVEL_MEMBER_METHOD_Own(C, M)

#define CLN_DEFINE_LEVEL_UPDATE(C, L)                                                           \
  CLN_LEVEL_HANDLER(C##_UpdateAllData) {                                                        \
    return CLN_LevelUpdateAllData(&L, C##_UpdateAllData, object, source, classRecord, block);   \
  }
