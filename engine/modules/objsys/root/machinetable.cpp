// The Root's machine table: rows of child id and machine entry, their lookups and SetMachine.
#include <cstddef>
#include <cstring>

#include "kernel/error/error.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/root/root.h"

namespace {

// Walks the rows from the index on under the lock; the first row the test accepts.
template <class Test>
uint32_t FindRow(uint32_t from, Test test) {
  // Table is null without a Root, and also while the Root has no table yet or no longer has one.
  // Each search then ends as not found, so a caller that has tested the index needs no null test
  // of its own.
  OBJSYS_MachineTableAccess access("OBJSYS_FindMachine");
  if (access.Table == nullptr) return MEM_NotFound;
  // To go on after a hit, pass its index plus one. With 3 rows, a hit at 1 leads to from 2, while
  // from 3 makes no pass and gives MEM_NotFound.
  for (uint32_t i = from; i < access.Table->Count; i++)
    if (test(access.Table->Data[i])) return i;
  return MEM_NotFound;
}

}  // namespace

OBJSYS_MachineTableAccess::OBJSYS_MachineTableAccess(const char *who)
    : Root(OBJSYS_GetRootObject()), Table(nullptr), Who(who) {
  // Root stays null here, which tells the destructor that there is no lock to leave.
  if (Root == nullptr) return;
  SYNC_EnterCriticalSection(&Root->childrenLock, who);
  // Read only once the lock is held, since RootClass_Startup and RootClass_Cleanup change this
  // pointer under the same lock. It can still be null although Root is not.
  Table = Root->machines;
}

OBJSYS_MachineTableAccess::~OBJSYS_MachineTableAccess() {
  // Uses the Root saved by the constructor instead of asking for it again, so the lock left is the
  // one that was entered.
  if (Root != nullptr) SYNC_LeaveCriticalSection(&Root->childrenLock, Who);
}

uint32_t OBJSYS_FindMachineByName(const char *name, uint32_t from) {
  if (name == nullptr) return MEM_NotFound;
  return FindRow(from, [name](const OBJSYS_MachineSlot &row) { return std::strcmp(row.entry.name, name) == 0; });
}

uint32_t OBJSYS_FindMachineByAddress(const OBJSYS_ObjectIdClass *id, uint32_t from) {
  if (id == nullptr) return MEM_NotFound;
  const OBJSYS_ObjectIdClass key = *id;
  return FindRow(from, [&key](const OBJSYS_MachineSlot &row) { return OBJSYS_IsSameMachine(row.childId, key); });
}

uint32_t OBJSYS_FindMachineByDriver(uint16_t driver, uint32_t from) {
  return FindRow(from, [driver](const OBJSYS_MachineSlot &row) { return row.childId.driver == driver; });
}

uint32_t OBJSYS_FindMachineByChild(const OBJSYS_ObjectIdClass *childId) {
  if (childId == nullptr) return MEM_NotFound;
  const OBJSYS_ObjectIdClass key = *childId;
  return FindRow(0, [&key](const OBJSYS_MachineSlot &row) { return OBJSYS_IsObjectIdEqual(row.childId, key) != 0; });
}

// Rows go behind whatever copy already holds. A missing table counts as an empty one and gives 1;
// after a failed Append, copy keeps the rows added so far.
uint32_t OBJSYS_CopyMachineTable(OBJSYS_MachineTable *copy) {
  OBJSYS_MachineTableAccess access("OBJSYS_CopyMachineTable");
  if (access.Table == nullptr) return 1;
  for (uint32_t i = 0; i < access.Table->Count; i++)
    if (!copy->Append(access.Table->Data[i])) return 0;
  return 1;
}

uint32_t OBJSYS_AddMachineChild(const OBJSYS_ObjectIdClass *childId, const OBJSYS_MachineEntry *entry) {
  if (childId == nullptr || entry == nullptr) return 0;
  OBJSYS_MachineTableAccess access("OBJSYS_AddMachineChild");
  if (access.Table == nullptr) return 0;
  OBJSYS_MachineSlot row;
  // The entry carries no channel, so zeroing the row is what gives checkInChannel a defined value.
  std::memset(&row, 0, sizeof(row));
  row.childId = *childId;
  row.entry = *entry;
  // OBJSYS_FindMachineByName runs strcmp over this array, so it must end in a zero whatever the
  // caller passed.
  row.entry.name[sizeof(row.entry.name) - 1] = '\0';
  if (!access.Root->children->Append(row.childId)) return 0;
  if (!access.Table->Append(row)) {
    // Takes back the child appended just above; the lock has been held since, so it is still the
    // last one.
    access.Root->children->Delete(access.Root->children->Count - 1);
    return 0;
  }
  return 1;
}

uint32_t OBJSYS_DelMachineChild(const OBJSYS_ObjectIdClass *childId) {
  if (childId == nullptr) return 0;
  OBJSYS_MachineTableAccess access("OBJSYS_DelMachineChild");
  // A missing Root or table also comes back as MEM_NotFound, so access.Root is not touched when
  // null. The access above keeps the index good until the final Delete.
  const uint32_t row = OBJSYS_FindMachineByChild(childId);
  if (row == MEM_NotFound) return 0;
  OBJSYS_ChildList *children = access.Root->children;
  for (uint32_t i = 0; i < children->Count; i++) {
    if (OBJSYS_IsObjectIdEqual(children->Data[i], *childId)) {
      children->Delete(i);
      break;
    }
  }
  return access.Table->Delete(row);
}

uint32_t RootClass_SetMachine(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                              OBJSYS_MethodBlock *block) {
  // The block may come from another machine: its stated payload must hold the whole entry.
  if (block->length < sizeof(OBJSYS_SetMachineBlock) - OBJSYS_BlockHeaderSize) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Invalid machine entry block.\n");
    return 0;
  }
  OBJSYS_SetMachineBlock request;
  std::memcpy(static_cast<void *>(&request), block, sizeof(request));
  OBJSYS_MachineTableAccess access("RootClass_SetMachine");
  // The row is chosen by the sender's id and by nothing in the block: the first row with the same
  // driver and address is the one updated.
  const uint32_t row = source != nullptr ? OBJSYS_FindMachineByAddress(source) : MEM_NotFound;
  if (row == MEM_NotFound) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Entry of machine not found.\n");
    return 0;
  }
  OBJSYS_MachineEntry &entry = access.Table->Data[row].entry;
  if (request.entry.name[0] != '\0') {
    // A name filling all 64 bytes without a zero is cut to 63, leaving room for the terminator; a
    // 5-character name gets its zero at index 5.
    const size_t length = strnlen(request.entry.name, sizeof(entry.name) - 1);
    std::memcpy(entry.name, request.entry.name, length);
    entry.name[length] = '\0';
  }
  if (request.entry.hops != 0) entry.hops = request.entry.hops;
  if (request.entry.ping != 0) entry.ping = request.entry.ping;
  return 1;
}
