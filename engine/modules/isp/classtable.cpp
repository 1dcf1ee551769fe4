// The class table: the member table of each engine class, by class name, for the contexts of IspClass objects.
#include <atomic>
#include <cstring>
#include <new>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "kernel/memory/table/table.h"
#include "kernel/sync/sync.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"

namespace {

struct ISP_ClassMembers {
  MEM_HTableCore *Members;
  ISP_MemberTableRelease Release;
};
typedef MEM_HTableClass<ISP_ClassMembers> ISP_ClassTableClass;

enum : uint32_t { ISP_ClassTableBuckets = 32 };

ISP_ClassTableClass *ISP_ClassTable = nullptr;

// Raised under the lock whenever the table or one of its entries changes.
std::atomic<uint64_t> ISP_ClassTableGeneration{1};

// The last look-up of this thread: every object that starts looks up its class's members, and
// the objects of one class mostly come one after another. Names of up to 63 characters.
struct ISP_ClassMemo {
  uint64_t Generation;
  MEM_HTableCore *Members;
  uint32_t Length;
  char Name[64];
};
thread_local ISP_ClassMemo ISP_LastClass = {};

// Guards the table pointer and the table: entries are added while modules start and read while
// objects start, and the two may run on different threads.
SYNC_CriticalSectionClass &ISP_ClassTableLock() {
  static SYNC_CriticalSectionClass lock;
  return lock;
}

class ISP_ClassTableGuard {
 public:
  ISP_ClassTableGuard() { ISP_ClassTableLock().Enter(); }
  ~ISP_ClassTableGuard() { ISP_ClassTableLock().Leave(); }
  ISP_ClassTableGuard(const ISP_ClassTableGuard &) = delete;
  ISP_ClassTableGuard &operator=(const ISP_ClassTableGuard &) = delete;
};

uint32_t ISP_ClassNameHash(const void *key, uint32_t length) { return ISP_StringHash((const char *)key, length); }

// Releases every member table of the table and then the table itself.
void ISP_FreeClassTable(ISP_ClassTableClass *table) {
  for (uint32_t i = 0; i < table->BucketCount; i++)
    for (MEM_HTableEntry *entry = table->Buckets[i]; entry; entry = entry->Next) {
      const ISP_ClassMembers *members = ISP_ClassTableClass::Value(entry);
      if (members->Release && members->Members) members->Release(members->Members);
    }
  table->~ISP_ClassTableClass();
  MEM_OperatorDelete(table);
}

}  // namespace

uint32_t ISP_StartupClassTable() {
  ISP_CleanupClassTable();
  void *storage = MEM_OperatorNew(sizeof(ISP_ClassTableClass));
  if (!storage) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "ISP_Startup, Failed to create the class table.\n");
    return 0;
  }
  ISP_ClassTableClass *table =
      new (storage) ISP_ClassTableClass(ISP_ClassTableBuckets, 0.375f, 0.125f, ISP_ClassNameHash);
  if (!table->Buckets) {
    ISP_FreeClassTable(table);
    ERR_PushMessage(ERR_Error, ERR_Administrator, "ISP_Startup, Failed to create the class table.\n");
    return 0;
  }
  ISP_ClassTableGuard guard;
  ISP_ClassTable = table;
  ISP_ClassTableGeneration.fetch_add(1, std::memory_order_acq_rel);
  return 1;
}

uint32_t ISP_CleanupClassTable() {
  ISP_ClassTableClass *table = nullptr;
  {
    ISP_ClassTableGuard guard;
    table = ISP_ClassTable;
    ISP_ClassTable = nullptr;
    ISP_ClassTableGeneration.fetch_add(1, std::memory_order_acq_rel);
  }
  if (table) ISP_FreeClassTable(table);
  return 1;
}

uint32_t ISP_SetClassMembers(const char *className, MEM_HTableCore *memberTable, ISP_MemberTableRelease release) {
  ISP_ClassMembers previous = {nullptr, nullptr};
  {
    ISP_ClassTableGuard guard;
    if (!ISP_ClassTable || !className) {
      ERR_PushMessage(ERR_Error, ERR_Administrator, "ISP_SetClassMembers, The class table is not set up.\n");
      return 0;
    }
    const ISP_ClassMembers members = {memberTable, release};
    if (ISP_ClassMembers *entered = ISP_ClassTable->FindString(className)) {
      previous = *entered;
      *entered = members;
    } else if (!ISP_ClassTable->AddString(className, members)) {
      ERR_PushMessage(ERR_Error, ERR_Administrator, "ISP_SetClassMembers, Failed to add class.\n");
      return 0;
    }
    ISP_ClassTableGeneration.fetch_add(1, std::memory_order_acq_rel);
  }
  if (previous.Release && previous.Members && previous.Members != memberTable) previous.Release(previous.Members);
  return 1;
}

MEM_HTableCore *ISP_FindClassMembers(const char *className) {
  if (!className) return nullptr;
  ISP_ClassMemo &memo = ISP_LastClass;
  const size_t length = std::strlen(className);
  if (memo.Generation == ISP_ClassTableGeneration.load(std::memory_order_acquire) && memo.Length == length &&
      std::memcmp(memo.Name, className, length) == 0)
    return memo.Members;
  ISP_ClassTableGuard guard;
  if (!ISP_ClassTable) return nullptr;
  const ISP_ClassMembers *members = ISP_ClassTable->FindString(className);
  MEM_HTableCore *found = members ? members->Members : nullptr;
  if (length < sizeof(memo.Name)) {
    memo.Generation = ISP_ClassTableGeneration.load(std::memory_order_relaxed);
    memo.Members = found;
    memo.Length = (uint32_t)length;
    std::memcpy(memo.Name, className, length + 1);
  }
  return found;
}
