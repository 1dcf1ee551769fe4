// The Root object at the top of the tree, its machine table and the process-wide shortcut list.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kernel/memory/contain/contain.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/objectid/objectid.h"

struct OBJSYS_ClassRecord;

// One machine known to this one. The layout is the 88-byte image that the SetMachine block
// carries after its pad byte.
struct OBJSYS_MachineEntry {
  char name[64];          // zero-terminated, at most 63 characters
  uint32_t remoteAccess;  // the machine is checked in here ("ra")
  uint32_t localAccess;   // this machine is logged in there ("la"); its name resolves only then
  uint32_t hops;          // hop count announced at registration
  uint32_t reserved;
  int64_t ping;  // last measured round trip in milliseconds, 0 until measured
};
static_assert(sizeof(OBJSYS_MachineEntry) == 88);

#pragma pack(push, 1)
// The block that asks the Root to update the calling machine's row (112 bytes): after the header
// a pad byte and the image of a machine entry. An empty name, hops 0 and ping 0 keep the row's
// values; the access words are not read by the receiver.
struct OBJSYS_SetMachineBlock {
  OBJSYS_MethodBlock header;
  uint8_t pad;
  OBJSYS_MachineEntry entry;
};
#pragma pack(pop)
static_assert(sizeof(OBJSYS_SetMachineBlock) == 112);
static_assert(offsetof(OBJSYS_SetMachineBlock, entry) == 24);
static_assert(offsetof(OBJSYS_SetMachineBlock, entry) + offsetof(OBJSYS_MachineEntry, hops) == 96);
static_assert(offsetof(OBJSYS_SetMachineBlock, entry) + offsetof(OBJSYS_MachineEntry, ping) == 104);

// One row of the machine table: the id that stands for the machine among the Root's children
// and its entry. Every lookup goes by the row, so the entry can never describe another child.
// A local machine object has a local child id; a remote machine's child id holds the driver
// id and machine address its transfer driver gave, and the handle of its own Machine object.
// A check-in belongs to the channel it came in on (OBJSYS_GetReceiveChannel): the machine's
// blocks run as checked in only when they arrive on that same channel.
struct OBJSYS_MachineSlot {
  OBJSYS_ObjectIdClass childId;
  OBJSYS_MachineEntry entry;
  uint64_t checkInChannel;  // the channel that checked the machine in, while entry.remoteAccess is set
};
typedef MEM_SArrayClass<OBJSYS_MachineSlot> OBJSYS_MachineTable;

// The Root's record: the object record and its machine table (made by Startup, freed by Cleanup).
struct OBJSYS_RootRecord : OBJSYS_ObjectRecord {
  OBJSYS_MachineTable *machines;
};

// The Root's record, null while no Root object of RootClass exists.
OBJSYS_RootRecord *OBJSYS_GetRootObject();
// The RootClass record once OBJSYS_AddRootClass has run, null before and after the clean-up.
OBJSYS_ClassRecord *OBJSYS_GetRootClass();
// Copies the Root's local id (handle 0 while there is no Root).
void OBJSYS_GetRootObjectId(OBJSYS_ObjectIdClass *id);

// The machine table is read and changed only under the Root's child-list lock, which also
// guards the Root's children; the lock is re-entrant, so a holder may call the functions below.
// It is never held across a synchronous call. Table is null (and nothing is locked) while there
// is no Root.
class OBJSYS_MachineTableAccess {
 public:
  explicit OBJSYS_MachineTableAccess(const char *who);
  ~OBJSYS_MachineTableAccess();
  OBJSYS_MachineTableAccess(const OBJSYS_MachineTableAccess &) = delete;
  OBJSYS_MachineTableAccess &operator=(const OBJSYS_MachineTableAccess &) = delete;

  OBJSYS_RootRecord *Root;
  OBJSYS_MachineTable *Table;
  const char *Who;
};

// Lookups: the index of the first row at or after from that matches, MEM_NotFound when none.
// An index stays valid only while the caller holds an OBJSYS_MachineTableAccess.
// By machine name, byte for byte.
uint32_t OBJSYS_FindMachineByName(const char *name, uint32_t from = 0);
// By the driver id and all six address bytes of the id; the handle is not compared, so a local
// id finds the local machine.
uint32_t OBJSYS_FindMachineByAddress(const OBJSYS_ObjectIdClass *id, uint32_t from = 0);
// By driver id alone.
uint32_t OBJSYS_FindMachineByDriver(uint16_t driver, uint32_t from = 0);
// By the whole child id.
uint32_t OBJSYS_FindMachineByChild(const OBJSYS_ObjectIdClass *childId);

// A copy of the rows, taken under the lock, for walks that make calls; 1, or 0 out of memory.
uint32_t OBJSYS_CopyMachineTable(OBJSYS_MachineTable *copy);

// A remote machine joins and leaves: its child id goes into the Root's children and its row
// into the table together, under the lock, or neither changes. Add returns 0 without a Root or
// out of memory (the caller reports); Del returns 0 when no row has that child id.
uint32_t OBJSYS_AddMachineChild(const OBJSYS_ObjectIdClass *childId, const OBJSYS_MachineEntry *entry);
uint32_t OBJSYS_DelMachineChild(const OBJSYS_ObjectIdClass *childId);

// The shortcut list: (name, id) pairs in insertion order, consulted by every name lookup after
// "." and "..". Created empty before the Root exists and destroyed after it is gone; creating
// it installs the path unit's shortcut resolver. Creating an existing list changes nothing;
// when no list exists at the Root's start-up, the Root makes one and its clean-up ends it.
uint32_t OBJSYS_CreateShortcutList();
uint32_t OBJSYS_DestroyShortcutList();
uint32_t OBJSYS_HasShortcutList();
// The id of the first shortcut of that name that this machine added; 1, or 0 when there is none.
uint32_t OBJSYS_FindShortcut(const char *name, OBJSYS_ObjectIdClass *id);
// The same among the shortcuts that other machines added, which every lookup consults only after
// the local names (children, machines), so that they never shadow one.
uint32_t OBJSYS_FindPeerShortcut(const char *name, OBJSYS_ObjectIdClass *id);
// The most entries the list holds, and the most of them that other machines may add.
enum : uint32_t { OBJSYS_ShortcutListCap = 1024, OBJSYS_PeerShortcutCap = 64 };
// The delete callback that drops the shortcuts of a deleted object; the Root's start-up
// registers it and its clean-up removes it.
uint32_t OBJSYS_RegisterShortcutDropper();
uint32_t OBJSYS_UnregisterShortcutDropper();

// Start-up and clean-up of the Root: its class record, then the object; and back. The
// clean-up leaves everything as before the start-up, so the Root can start again.
uint32_t OBJSYS_StartupRoot();
uint32_t OBJSYS_CleanupRoot();
uint32_t OBJSYS_AddRootClass();
uint32_t OBJSYS_AddRootObject();
uint32_t OBJSYS_DelRootObject();
uint32_t OBJSYS_DelRootClass();

uint32_t RootClass_Create(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block);
uint32_t RootClass_Remove(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block);
uint32_t RootClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                           OBJSYS_MethodBlock *block);
uint32_t RootClass_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                           OBJSYS_MethodBlock *block);
uint32_t RootClass_GetObjectId(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t RootClass_AddObject(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                             OBJSYS_MethodBlock *block);
uint32_t RootClass_DelObject(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                             OBJSYS_MethodBlock *block);
uint32_t RootClass_Name(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                        OBJSYS_MethodBlock *block);
uint32_t RootClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t RootClass_AddShortCut(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t RootClass_DelShortCut(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t RootClass_ShortCutList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
// Updates the calling machine's own row from the 112-byte SetMachine block: a non-empty name,
// a nonzero hop count and a nonzero ping replace the entry's; the access words are never read.
uint32_t RootClass_SetMachine(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
