// What the language module's own units share: pool records, the pool's life and settings, node release, object-id addresses.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kernel/memory/contain/link.h"
#include "modules/isp/isp.h"

// A record of the pool: its links, then the node. Callers see only the node; the links lie just
// before it. A free record is linked into a thread's cache or the pool's shared lists; a record
// in use is on no list, and both its links hold the in-use mark, which only the thread that takes
// or releases the node writes: so the owner of a node can tell, without the pool lock, that it
// came from the pool. Built-in records are laid out the same way, with both links null.
struct ISP_PoolRecord {
  LIST_Link Links;
  ISP_Expression Node;
};
extern LIST_Link ISP_PoolInUseMark;
extern LIST_Link ISP_PoolFreeMark;

inline ISP_PoolRecord *ISP_RecordOf(const ISP_Expression *node) {
  return (ISP_PoolRecord *)((char *)node - offsetof(ISP_PoolRecord, Node));
}
// 1 when the node is a record of the pool that is in use.
inline uint32_t ISP_IsPoolNode(const ISP_Expression *node) {
  const ISP_PoolRecord *record = ISP_RecordOf(node);
  return record->Links.Next == &ISP_PoolInUseMark && record->Links.Prev == &ISP_PoolInUseMark;
}
// 1 when the record is free: in a thread's cache or on the pool's shared lists, whose records
// never have a null backward link (built-in records have both links null).
inline uint32_t ISP_IsFreeRecord(const ISP_PoolRecord *record) {
  return record->Links.Prev != nullptr && record->Links.Prev != &ISP_PoolInUseMark;
}

// Pool life, run by the module's start-up and clean-up. Start-up makes both lists empty and
// grows the pool by the initial size; clean-up reports nodes still in use, frees their owned
// data and every block, and leaves the pool empty.
uint32_t ISP_StartupPool();
uint32_t ISP_CleanupPool();
// Adds one block of count records to the shared free lists, in address order. The block is
// allocated outside the pool lock, which is held only to link it in. 0 after a report when the
// block cannot be had (also when its size does not fit 32 bits).
uint32_t ISP_GrowPool(uint32_t count);
// Releases a node that is not static: its owned data, its non-static head and arguments, then
// the record goes back to the thread's cache of free records. Static nodes are left alone.
void ISP_ReleaseExpression(ISP_Expression *node);
// A copy of the node alone, as a deep copy makes each of its nodes: its fields and its own copy
// of owned data, with Next, Head and Args null. Null after a report when memory ran out.
ISP_Expression *ISP_CopyNodeAlone(const ISP_Expression *source);

// Pool figures and settings, shown and set through the options object.
uint32_t ISP_GetPoolSize();        // records in all blocks
uint32_t ISP_CountUsedPoolSize();  // records in use: every thread's count, summed when read
uint32_t ISP_GetInitialPoolSize();
uint32_t ISP_GetPoolGrowGranuality();
void ISP_SetPoolGrowGranuality(uint32_t count);  // applies to the next growth
// The largest growth step: the one whose block of records still takes no more than 64 MiB, which
// the process can be expected to get at any time.
uint32_t ISP_GetMaxPoolGrowGranuality();
uint32_t ISP_GetPoolShrinkGranuality();
void ISP_SetPoolShrinkGranuality(uint32_t count);  // stored only

// The id of the global evaluation context "~/Isp"; all zero until the module's start-up fills it.
extern OBJSYS_ObjectIdClass ISP_GlobalContextId;

// The common message of a built-in called with too few arguments: its name, ", Wrong number of
// arguments. (", the expected count as text, " expected)\n"; "Error" at level "User". 1.
uint32_t ISP_WrongNumberOfArgumentsDefine(const char *sourceUnit, uint16_t line, const char *function, const char *name,
                                          const char *expected);
#define ISP_WrongNumberOfArguments(name, expected) \
  ISP_WrongNumberOfArgumentsDefine(__FILE__, (uint16_t)__LINE__, __func__, (name), (expected))

// The class table: an engine class's name (the key counts its terminating zero) -> that class's
// member table. The object binding makes, fills and owns the member tables; the table keeps
// their addresses and the function that releases each. IspClass's Startup looks an object's
// classes up in it, the most derived first. It lives from the module's start-up to its
// clean-up, which runs only when no IspClass object is left that could point into it.
class MEM_HTableCore;
typedef void (*ISP_MemberTableRelease)(MEM_HTableCore *memberTable);
// A new, empty table of 32 buckets. 0 after a report when memory runs out.
uint32_t ISP_StartupClassTable();
// Frees the table and its entries, handing each member table to its release function. 1.
uint32_t ISP_CleanupClassTable();
// Enters the class's member table (release may be null), replacing and releasing one entered
// before. 0 after a report when the table is down or memory runs out.
uint32_t ISP_SetClassMembers(const char *className, MEM_HTableCore *memberTable, ISP_MemberTableRelease release);
// The member table of the class, or null.
MEM_HTableCore *ISP_FindClassMembers(const char *className);

// The language module's own start-up and clean-up (behind the module glue's banner and class
// registration). Start-up brings the language up step by step and takes back what it made when
// a step fails; clean-up refuses, and leaves the language up, while IspClass objects outside
// "~/Isp" are alive, and can be run again once they are gone.
uint32_t ISP_Startup();
uint32_t ISP_Cleanup();
// The parsed call UpdateFunction[], which the scriptable objects evaluate at their updates; null
// while the language is down.
extern ISP_Expression *ISP_UpdateFunction;
// A call f[] evaluated in the context with its value dropped, without a copy, when the context
// remembers it (f's stored Function has a body that is a step on a number of the context, as
// n = n + 1): 1 when so done, as evaluating a copy would have done it; 0 with nothing done.
uint32_t ISP_EvaluateRememberedCall(const ISP_Expression *call, OBJSYS_ObjectIdClass *context);

// Times the calls of native code that NCompile made: the laying out of arguments and results
// ("cKex calling overhead") apart from the code itself ("cKex execution"). A measurement that
// could not be made is skipped.
enum : uint32_t { ISP_CompiledCalling = 0, ISP_CompiledExecution = 1 };
void ISP_BeginCompiledMeasurement(uint32_t which);
void ISP_EndCompiledMeasurement(uint32_t which);

// Shared symbol names. ISP_ShareName gives the one shared copy of the name (length without the
// terminating zero), which lives for the whole run and is never written again; null when the name
// is not shared (too long, or no room left), and the caller keeps a text of its own. A node with
// a shared name keeps the flags of a node that owns its name (ByteCount and the printers see no
// difference), but its text is neither freed with it nor duplicated by copies: they share it.
const char *ISP_ShareName(const char *text, uint32_t length);
// The region that holds the shared names: its start (0 until the first name is shared) and size.
extern uintptr_t ISP_SharedNameRegion;
enum : uint64_t { ISP_SharedNameRegionBytes = uint64_t(64) << 20 };
inline uint32_t ISP_IsSharedName(const void *data) {
  const uintptr_t region = __atomic_load_n(&ISP_SharedNameRegion, __ATOMIC_ACQUIRE);
  return region && (uintptr_t)data - region < ISP_SharedNameRegionBytes;
}
// 1 when the node's Data is its own block: freed with the node, duplicated by copies.
inline uint32_t ISP_OwnsData(const ISP_Expression *e) {
  return e->Data && !(e->Flags & ISP_FlagNotOwned) && !ISP_IsSharedName(e->Data);
}
