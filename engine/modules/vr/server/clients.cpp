// The client lists of server objects: connecting and disconnecting under the list's lock, copies for the walks that send, the sends to every client with the removal of clients that are gone, and the notify pass.
#include <atomic>
#include <cstring>
#include <new>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/isp/evaluate/access.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/callmth/inplace.h"
#include "modules/objsys/handle/handle.h"
#include "modules/objsys/remote/remote.h"
#include "modules/vr/server/member.h"
#include "modules/vr/server/server_internal.h"

namespace {

typedef MEM_WriteAccessArrayClass<OBJSYS_ObjectIdClass> SRV_ClientGuard;

// Called with the list's lock held.
void SRV_UpdateRemoteFlag(ServerClass_Record *record) {
  uint32_t remote = 0;
  const SRV_ClientList *list = record->Clients;
  for (uint32_t i = 0; i < list->Count && !remote; i++)
    if (!OBJSYS_IsObjectIdLocal(list->Data[i])) remote = 1;
  record->HasRemoteClient = remote;
}

// A client that no longer exists: a local id whose handle names nothing, or an id of a machine
// that the machine table no longer holds.
bool SRV_IsGone(const OBJSYS_ObjectIdClass &id) {
  if (OBJSYS_IsObjectIdLocal(id)) return OBJSYS_GetObjectIdObject(id) == nullptr;
  OBJSYS_ObjectIdClass machine = id;
  return !OBJSYS_GetMachineName(&machine, nullptr);
}

void SRV_Report(const char *function, const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_Administrator, text);
}

// The quick copy follows the list (null: no list); called by the one thread that changes the
// list, with its lock held while the list exists.
void SRV_PublishQuick(ServerClass_Record *record, const SRV_ClientList *list) {
  SRV_QuickClientList &quick = record->Quick;
  const uint32_t change = quick.Change.load(std::memory_order_relaxed);
  quick.Change.store(change + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  const uint32_t count = list ? list->Count : 0;
  quick.Count.store(count, std::memory_order_relaxed);
  if (count <= SRV_QuickClients) {
    uint32_t words[SRV_QuickClients * 3] = {};
    if (count) std::memcpy(words, (const void *)list->Data, count * sizeof(OBJSYS_ObjectIdClass));
    for (uint32_t i = 0; i < count * 3; i++) quick.Words[i].store(words[i], std::memory_order_relaxed);
  }
  quick.Change.store(change + 2, std::memory_order_release);
}

// The ids of a short list from its quick copy, and how many are of other machines, without the
// lock; false when the list is longer or was changed meanwhile, and the caller copies it under
// its lock.
// The ids are written word by word where they go, and taken only when no change was written
// meanwhile.
// *change is the count read first, also when the copy is not taken.
bool SRV_ReadQuick(const ServerClass_Record *record, OBJSYS_ObjectIdClass *ids, uint32_t *count, uint32_t *remote,
                   uint32_t *change) {
  const SRV_QuickClientList &quick = record->Quick;
  const uint32_t read = quick.Change.load(std::memory_order_acquire);
  *change = read;
  if (read & 1) return false;
  const uint32_t listed = quick.Count.load(std::memory_order_relaxed);
  if (listed > SRV_QuickClients) return false;
  // Each id is stored as the walks read it, its first eight bytes in one piece and then its
  // handle, so that the reads that follow take the stores' bytes directly.
  uint8_t *bytes = (uint8_t *)ids;
  uint32_t others = 0;
  for (uint32_t i = 0; i < listed; i++) {
    const uint64_t low = quick.Words[i * 3].load(std::memory_order_relaxed);
    const uint64_t high = quick.Words[i * 3 + 1].load(std::memory_order_relaxed);
    const uint32_t handle = quick.Words[i * 3 + 2].load(std::memory_order_relaxed);
    const uint64_t head = low | (high << 32);
    std::memcpy(bytes + i * sizeof(OBJSYS_ObjectIdClass), &head, sizeof(head));
    std::memcpy(bytes + i * sizeof(OBJSYS_ObjectIdClass) + sizeof(head), &handle, sizeof(handle));
    // The driver id is the first two bytes of the id.
    if ((uint16_t)head != OBJSYS_DriverLocal) others++;
  }
  std::atomic_thread_fence(std::memory_order_acquire);
  if (quick.Change.load(std::memory_order_relaxed) != read) return false;
  *count = listed;
  *remote = others;
  return true;
}

}  // namespace

SRV_ClientSnapshot::SRV_ClientSnapshot(OBJSYS_ObjectRecord *object) { Take(object); }

void SRV_ClientSnapshot::Take(OBJSYS_ObjectRecord *object) {
  SRV_ClientList *list = object ? SRV_ServerRecord(object)->Clients : nullptr;
  if (!list) return;
  static_assert((uint32_t)SRV_QuickClients <= (uint32_t)SRV_InlineClients);
  // A copy taken under the lock keeps the count read before it: a change made meanwhile moves
  // the count past it, and Follow then copies the list again.
  if (SRV_ReadQuick(SRV_ServerRecord(object), inline_, &count_, &remote_, &change_)) return;
  SRV_ClientGuard guard(list, "SRV_ClientSnapshot");
  const uint32_t count = guard.GetCount();
  OBJSYS_ObjectIdClass *ids = inline_;
  if (count > SRV_InlineClients) {
    heap_ = (OBJSYS_ObjectIdClass *)MEM_GetMem(count * (uint32_t)sizeof(OBJSYS_ObjectIdClass));
    if (!heap_) {
      change_ = 1;  // an empty copy for want of memory is tried again
      return;
    }
    ids = heap_;
  }
  if (count) std::memcpy((void *)ids, (const void *)guard.GetData(), count * sizeof(OBJSYS_ObjectIdClass));
  for (uint32_t i = 0; i < count; i++)
    if (!OBJSYS_IsObjectIdLocal(ids[i])) remote_++;
  count_ = count;
}

void SRV_ClientSnapshot::Follow(OBJSYS_ObjectRecord *object) {
  // An object without a list keeps the count of 1 (odd), and is looked at again.
  const uint32_t change = object ? SRV_ServerRecord(object)->Quick.Change.load(std::memory_order_acquire) : 1;
  if (change == change_ && !(change & 1)) return;
  if (heap_) MEM_FreeMem(&heap_);
  count_ = remote_ = 0;
  change_ = 1;
  Take(object);
}

uint32_t SRV_HasNoClients(OBJSYS_ObjectRecord *object) {
  const ServerClass_Record *record = object ? SRV_ServerRecord(object) : nullptr;
  if (!record || !record->Clients) return 1;
  const SRV_QuickClientList &quick = record->Quick;
  const uint32_t change = quick.Change.load(std::memory_order_acquire);
  if (change & 1) return 0;
  if (quick.Count.load(std::memory_order_relaxed) != 0) return 0;
  std::atomic_thread_fence(std::memory_order_acquire);
  return quick.Change.load(std::memory_order_relaxed) == change ? 1 : 0;
}

SRV_ClientSnapshot::~SRV_ClientSnapshot() {
  if (heap_) MEM_FreeMem(&heap_);
}

uint32_t SRV_MakeClientList(OBJSYS_ObjectRecord *object) {
  ServerClass_Record *record = SRV_ServerRecord(object);
  SRV_DeleteClientList(object);
  record->Clients = new (record->ClientStorage) SRV_ClientList();
  record->HasRemoteClient = 0;
  SRV_PublishQuick(record, record->Clients);
  return 1;
}

void SRV_DeleteClientList(OBJSYS_ObjectRecord *object) {
  ServerClass_Record *record = SRV_ServerRecord(object);
  if (!record->Clients) return;
  SRV_PublishQuick(record, nullptr);
  record->Clients->~SRV_ClientList();
  record->Clients = nullptr;
  record->HasRemoteClient = 0;
}

void SRV_ForgetClients(OBJSYS_ObjectRecord *object) {
  ServerClass_Record *record = SRV_ServerRecord(object);
  if (!record->Clients) return;
  SRV_ClientGuard guard(record->Clients, __func__);
  guard.Clear();
  record->HasRemoteClient = 0;
  SRV_PublishQuick(record, record->Clients);
}

namespace {

// Appends the id or removes its first entry, under the list's lock.
uint32_t SRV_ChangeClients(OBJSYS_ObjectRecord *object, const OBJSYS_ObjectIdClass &id, bool add, const char *who) {
  ServerClass_Record *record = SRV_ServerRecord(object);
  if (!record->Clients) return 0;
  SRV_ClientGuard guard(record->Clients, who);
  const uint32_t changed = add ? record->Clients->Append(id) : record->Clients->DeleteElement(id);
  SRV_UpdateRemoteFlag(record);
  SRV_PublishQuick(record, record->Clients);
  return changed;
}

}  // namespace

uint32_t SRV_ListClient(OBJSYS_ObjectRecord *object, const OBJSYS_ObjectIdClass &id) {
  return SRV_ChangeClients(object, id, true, __func__);
}

uint32_t SRV_UnlistClient(OBJSYS_ObjectRecord *object, const OBJSYS_ObjectIdClass &id) {
  return SRV_ChangeClients(object, id, false, __func__);
}

namespace {

// Whether a short list holds the id, read from its quick copy without the lock as SRV_ReadQuick
// reads it: 1 or 0 in *listed; false when the list is longer or was changed meanwhile, and the
// caller looks at a copy.
bool SRV_QuickListsClient(const ServerClass_Record *record, const OBJSYS_ObjectIdClass &id, uint32_t *listed) {
  const SRV_QuickClientList &quick = record->Quick;
  const uint32_t read = quick.Change.load(std::memory_order_acquire);
  if (read & 1) return false;
  const uint32_t count = quick.Count.load(std::memory_order_relaxed);
  if (count > SRV_QuickClients) return false;
  uint32_t words[3];
  std::memcpy(words, (const void *)&id, sizeof(words));
  uint32_t found = 0;
  for (uint32_t i = 0; i < count && !found; i++)
    found = quick.Words[i * 3].load(std::memory_order_relaxed) == words[0] &&
            quick.Words[i * 3 + 1].load(std::memory_order_relaxed) == words[1] &&
            quick.Words[i * 3 + 2].load(std::memory_order_relaxed) == words[2];
  std::atomic_thread_fence(std::memory_order_acquire);
  if (quick.Change.load(std::memory_order_relaxed) != read) return false;
  *listed = found;
  return true;
}

// The test on a copy of the list.
[[gnu::noinline, gnu::flatten]] uint32_t SRV_IsListedInCopy(OBJSYS_ObjectRecord *object,
                                                            const OBJSYS_ObjectIdClass &id) {
  const SRV_ClientSnapshot clients(object);
  for (uint32_t i = 0; i < clients.Count(); i++)
    if (std::memcmp((const void *)&clients.Ids()[i], (const void *)&id, sizeof(id)) == 0) return 1;
  return 0;
}

}  // namespace

uint32_t SRV_IsListedClient(OBJSYS_ObjectRecord *object, const OBJSYS_ObjectIdClass &id) {
  uint32_t listed = 0;
  if (object && SRV_ServerRecord(object)->Clients && SRV_QuickListsClient(SRV_ServerRecord(object), id, &listed))
    return listed;
  return SRV_IsListedInCopy(object, id);
}

namespace {

// The bytes of one level's UpdateAllData message that fit the buffer on the stack: every class's
// block does, with room to spare; a larger one would take a heap block of its own.
enum : uint32_t { SRV_UpdateBufferSize = 2048 };

// A level's block into its message: the short blocks of most levels in a few moves of 16 bytes.
inline void SRV_CopyBlock(uint8_t *to, const uint8_t *from, uint32_t size) {
  if (size >= 16 && size <= 64) {
    std::memcpy(to, from, 16);
    if (size > 32) {
      std::memcpy(to + 16, from + 16, 16);
      std::memcpy(to + size - 32, from + size - 32, 16);
    }
    std::memcpy(to + size - 16, from + size - 16, 16);
    return;
  }
  std::memcpy(to, from, size);
}

// The send to a client of another machine: it is called, and looked at when the call fails (one
// that the machine table no longer holds leaves the list). 1 when the call succeeded.
[[gnu::noinline]] uint32_t SRV_SendRemote(const char *function, const char *failure, OBJSYS_ObjectRecord *object,
                                          OBJSYS_MethodBlock *block, const OBJSYS_ObjectIdClass &id) {
  OBJSYS_ObjectIdClass target = id;
  if (OBJSYS_CallMethodAsync(&target, object, block)) return 1;
  SRV_Report(function, failure);
  if (SRV_IsGone(target)) SRV_UnlistClient(object, target);
  return 0;
}

// A local client that is gone is not called (the call could only fail with messages of its
// own): it is reported and leaves the list. 0.
[[gnu::noinline]] uint32_t SRV_DropGoneClient(const char *function, const char *failure, OBJSYS_ObjectRecord *object,
                                              const OBJSYS_ObjectIdClass &id) {
  SRV_Report(function, failure);
  SRV_UnlistClient(object, id);
  return 0;
}

// The asynchronous send to one id of a copy of the list, with from as the sender's id: a local
// client that is there gets the call straight from its record. 1 when the call succeeded.
inline uint32_t SRV_SendToId(const char *function, const char *failure, OBJSYS_ObjectRecord *object,
                             OBJSYS_MethodBlock *block, OBJSYS_ObjectIdClass *from, const OBJSYS_ObjectIdClass &id) {
  if (!OBJSYS_IsObjectIdLocal(id)) [[unlikely]]
    return SRV_SendRemote(function, failure, object, block, id);
  OBJSYS_ObjectRecord *client = OBJSYS_LookupObjectHandle(id.handle);
  if (!client) [[unlikely]]
    return SRV_DropGoneClient(function, failure, object, id);
  block->flags |= OBJSYS_BlockAsync;
  if (OBJSYS_CallLocalMethodInPlace(client, from, block)) [[likely]]
    return 1;
  SRV_Report(function, failure);
  return 0;
}

// The sends to the count ids of a copy of the list; the block's asynchronous bit is put back.
uint32_t SRV_SendToIds(const char *function, const char *failure, OBJSYS_ObjectRecord *object,
                       OBJSYS_MethodBlock *block, const OBJSYS_ObjectIdClass *ids, uint32_t count,
                       uint32_t recipients) {
  const uint8_t async = block->flags & OBJSYS_BlockAsync;
  OBJSYS_ObjectIdClass from = OBJSYS_MakeLocalObjectId(object->handle);
  uint32_t result = 1;
  for (uint32_t i = 0; i < count; i++) {
    if (recipients == SRV_RemoteClients && OBJSYS_IsObjectIdLocal(ids[i])) continue;
    if (!SRV_SendToId(function, failure, object, block, &from, ids[i])) result = 0;
  }
  block->flags = (uint8_t)((block->flags & ~OBJSYS_BlockAsync) | async);
  return result;
}

uint32_t SRV_SendToEach(const char *function, const char *failure, OBJSYS_ObjectRecord *object,
                        OBJSYS_MethodBlock *block, const SRV_ClientSnapshot &clients, uint32_t recipients) {
  return SRV_SendToIds(function, failure, object, block, clients.Ids(), clients.Count(), recipients);
}

// One level's message of the full update into buffer: its header and name field, then the
// level's block (of blockSize bytes) as the object holds it now.
void SRV_MakeUpdateLevel(const SRV_ServerClassTable *level, OBJSYS_ObjectRecord *object, uint8_t *buffer,
                         uint32_t blockSize) {
  std::memcpy(buffer, level->UpdatePrefix, sizeof(level->UpdatePrefix));
  SRV_CopyBlock(buffer + sizeof(level->UpdatePrefix), SRV_Block(object, level), blockSize);
}

uint32_t SRV_UpdateLevelSize(uint32_t blockSize) {
  return (uint32_t)sizeof(SRV_ServerClassTable::UpdatePrefix) + blockSize;
}

// The sends of one level's message, as SRV_CallAllClientMethod makes them, with from as the
// object's id; the message is the walk's own, made again for the next level, so its
// asynchronous bit is left as the sends leave it.
void SRV_SendUpdateLevel(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *from, uint8_t *buffer,
                         const OBJSYS_ObjectIdClass *ids, uint32_t count) {
  for (uint32_t i = 0; i < count; i++)
    SRV_SendToId("SRV_CallAllClientMethod", "Client call method failed.\n", object, (OBJSYS_MethodBlock *)buffer,
                 from, ids[i]);
}

// The full update from the level on, with a copy of the list that follows its changes between
// levels: for a list that the quick copy does not hold (or not at this moment), and for a level
// whose message takes a heap block.
[[gnu::noinline]] uint32_t SRV_SendLevelsFrom(const SRV_ServerClassTable *level, OBJSYS_ObjectRecord *object) {
  alignas(16) uint8_t stack[SRV_UpdateBufferSize];
  SRV_ClientSnapshot clients(object);
  OBJSYS_ObjectIdClass from = OBJSYS_MakeLocalObjectId(object->handle);
  for (const SRV_ServerClassTable *first = level; level; level = level->ParentTable) {
    if (level != first) clients.Follow(object);
    const uint32_t blockSize = level->Interface->BlockSize;
    const uint32_t size = SRV_UpdateLevelSize(blockSize);
    uint8_t *buffer = size <= sizeof(stack) ? stack : (uint8_t *)MEM_GetMem(size);
    if (!buffer) continue;
    SRV_MakeUpdateLevel(level, object, buffer, blockSize);
    SRV_SendUpdateLevel(object, &from, buffer, clients.Ids(), clients.Count());
    if (buffer != stack) MEM_FreeMem(&buffer);
  }
  return 1;
}

// The full update of an object that listed no client at the change count given: its levels are
// sent from the first one at which the list changed, if it does before the last level.
[[gnu::noinline]] uint32_t SRV_SendLevelsAfterChange(const SRV_ServerClassTable *level, OBJSYS_ObjectRecord *object,
                                                     uint32_t change) {
  const SRV_QuickClientList &quick = SRV_ServerRecord(object)->Quick;
  while ((level = level->ParentTable))
    if (quick.Change.load(std::memory_order_acquire) != change) return SRV_SendLevelsFrom(level, object);
  return 1;
}

}  // namespace

uint32_t SRV_SendToClients(const char *function, const char *failure, OBJSYS_ObjectRecord *object,
                           OBJSYS_MethodBlock *block, const SRV_ClientSnapshot &clients, uint32_t recipients) {
  return SRV_SendToEach(function, failure, object, block, clients, recipients);
}

void SRV_NotifyClients(SRV_NotifyNode *head, const SRV_ClientSnapshot &clients) {
  if (!head) return;
  for (uint32_t i = 0; i < clients.Count(); i++) {
    const OBJSYS_ObjectIdClass &id = clients.Ids()[i];
    if (!OBJSYS_IsObjectIdLocal(id)) continue;
    const uint32_t handle = OBJSYS_ResolveRootHandle(id.handle);
    for (const SRV_NotifyNode *node = head; node; node = node->Next) node->Callback(handle);
  }
}

namespace {

uint32_t SRV_CallEveryClient(const char *function, OBJSYS_ObjectRecord *object, OBJSYS_MethodBlock *block) {
  if (!object || !block) {
    SRV_Report(function, "No object given.\n");
    return 0;
  }
  const SRV_ClientSnapshot clients(object);
  return SRV_SendToEach(function, "Client call method failed.\n", object, block, clients, SRV_AllClients);
}

}  // namespace

// A short list is read from its quick copy, and each level's message made in the buffer on the
// stack; when the list's change count moves during the walk, or a level's message does not fit
// the buffer, the rest of the walk takes a copy of the list as it is then. The copy and the sends
// are made in one piece of code, as in the sends below.
[[gnu::flatten]] uint32_t SRV_MemberUpdateAllData(const SRV_ServerClassTable *table, OBJSYS_MethodHandler self,
                                                  OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  SRV_RUN_ON_FRAME_THREAD(self, object, source, classRecord, block);
  const ServerClass_Record *record = SRV_ServerRecord(object);
  if (!record->Clients) return 1;
  OBJSYS_ObjectIdClass ids[SRV_QuickClients];
  uint32_t count = 0, remote = 0, change = 0;
  if (!SRV_ReadQuick(record, ids, &count, &remote, &change)) return SRV_SendLevelsFrom(table, object);
  if (!count) return SRV_SendLevelsAfterChange(table, object, change);
  alignas(16) uint8_t stack[SRV_UpdateBufferSize];
  OBJSYS_ObjectIdClass from = OBJSYS_MakeLocalObjectId(object->handle);
  for (const SRV_ServerClassTable *level = table;;) {
    const uint32_t blockSize = level->Interface->BlockSize;
    if (SRV_UpdateLevelSize(blockSize) > sizeof(stack)) return SRV_SendLevelsFrom(level, object);
    SRV_MakeUpdateLevel(level, object, stack, blockSize);
    SRV_SendUpdateLevel(object, &from, stack, ids, count);
    if (!(level = level->ParentTable)) return 1;
    if (record->Quick.Change.load(std::memory_order_acquire) != change) return SRV_SendLevelsFrom(level, object);
  }
}

// The copy of the list and the sends are made in one piece of code: these run for the blocks that
// the classes send to every client.
[[gnu::flatten]] uint32_t SRV_CallAllClientMethod(OBJSYS_ObjectRecord *object, OBJSYS_MethodBlock *block) {
  return SRV_CallEveryClient(__func__, object, block);
}

[[gnu::flatten]] uint32_t SRV_CallClientMethod(OBJSYS_ObjectRecord *object, OBJSYS_MethodBlock *block) {
  return SRV_CallEveryClient(__func__, object, block);
}

uint32_t SRV_CallClientStringMethodAt(OBJSYS_ObjectRecord *object, const char *method, const char *text,
                                      uint32_t level) {
  if (!object || !method) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "SRV_CallClientStringMethod, No object given.\n");
    return 0;
  }
  const SRV_ClientSnapshot clients(object);
  if (clients.Count() == 0) return 1;
  OBJSYS_MethodBlock *block = nullptr;
  const uint32_t capped = level > OBJSYS_BlockLevelMask ? (uint32_t)OBJSYS_BlockLevelMask : level;
  if (!OBJSYS_InitStringBlock(&block, method, text, 0, capped)) return 0;
  const uint32_t result = SRV_SendToClients("SRV_CallClientStringMethod",
                                            "SRV_CallClientStringMethod, Client call method failed.\n",
                                            object, block, clients, SRV_AllClients);
  MEM_FreeMem(&block);
  return result;
}

uint32_t SRV_CallClientStringMethod(OBJSYS_ObjectRecord *object, const char *method, const char *text) {
  return SRV_CallClientStringMethodAt(object, method, text, ISP_GetEvaluationLevel());
}

uint32_t SRV_RequesterLevel(const OBJSYS_ObjectIdClass *source, const OBJSYS_MethodBlock *block) {
  const uint32_t evaluation = ISP_GetEvaluationLevel();
  if (!source || OBJSYS_IsObjectIdLocal(*source)) return evaluation;
  const uint32_t carried = OBJSYS_GetBlockLevel(block);
  return carried > evaluation ? carried : evaluation;
}

void SRV_SetBlockLevel(OBJSYS_MethodBlock *block, uint32_t level) {
  const uint32_t capped = level > OBJSYS_BlockLevelMask ? (uint32_t)OBJSYS_BlockLevelMask : level;
  block->flags = (uint8_t)((block->flags & ~OBJSYS_BlockLevelMask) | capped);
}
