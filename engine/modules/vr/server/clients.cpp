// The client lists of server objects: connecting and disconnecting under the list's lock, copies for the walks that send, the sends to every client with the removal of clients that are gone, and the notify pass.
#include <atomic>
#include <cstring>
#include <new>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/isp/evaluate/access.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/handle/handle.h"
#include "modules/objsys/remote/remote.h"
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
bool SRV_ReadQuick(const ServerClass_Record *record, OBJSYS_ObjectIdClass *ids, uint32_t *count, uint32_t *remote) {
  const SRV_QuickClientList &quick = record->Quick;
  const uint32_t change = quick.Change.load(std::memory_order_acquire);
  if (change & 1) return false;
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
  if (quick.Change.load(std::memory_order_relaxed) != change) return false;
  *count = listed;
  *remote = others;
  return true;
}

}  // namespace

SRV_ClientSnapshot::SRV_ClientSnapshot(OBJSYS_ObjectRecord *object) {
  SRV_ClientList *list = object ? SRV_ServerRecord(object)->Clients : nullptr;
  if (!list) return;
  static_assert((uint32_t)SRV_QuickClients <= (uint32_t)SRV_InlineClients);
  if (SRV_ReadQuick(SRV_ServerRecord(object), inline_, &count_, &remote_)) return;
  SRV_ClientGuard guard(list, "SRV_ClientSnapshot");
  const uint32_t count = guard.GetCount();
  OBJSYS_ObjectIdClass *ids = inline_;
  if (count > SRV_InlineClients) {
    heap_ = (OBJSYS_ObjectIdClass *)MEM_GetMem(count * (uint32_t)sizeof(OBJSYS_ObjectIdClass));
    if (!heap_) return;
    ids = heap_;
  }
  if (count) std::memcpy((void *)ids, (const void *)guard.GetData(), count * sizeof(OBJSYS_ObjectIdClass));
  for (uint32_t i = 0; i < count; i++)
    if (!OBJSYS_IsObjectIdLocal(ids[i])) remote_++;
  count_ = count;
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

uint32_t SRV_IsListedClient(OBJSYS_ObjectRecord *object, const OBJSYS_ObjectIdClass &id) {
  const SRV_ClientSnapshot clients(object);
  for (uint32_t i = 0; i < clients.Count(); i++)
    if (std::memcmp((const void *)&clients.Ids()[i], (const void *)&id, sizeof(id)) == 0) return 1;
  return 0;
}

namespace {

uint32_t SRV_SendToEach(const char *function, const char *failure, OBJSYS_ObjectRecord *object,
                        OBJSYS_MethodBlock *block, const SRV_ClientSnapshot &clients, uint32_t recipients) {
  const uint8_t async = block->flags & OBJSYS_BlockAsync;
  OBJSYS_ObjectIdClass from = OBJSYS_MakeLocalObjectId(object->handle);
  uint32_t result = 1;
  for (uint32_t i = 0; i < clients.Count(); i++) {
    OBJSYS_ObjectIdClass id = clients.Ids()[i];
    const uint32_t local = OBJSYS_IsObjectIdLocal(id);
    if (recipients == SRV_RemoteClients && local) continue;
    // A local client that is gone is not called (the call could only fail with messages of
    // its own); one that is there gets the asynchronous call straight from its record. A remote
    // one is called, and looked at when the call fails.
    if (local) {
      OBJSYS_ObjectRecord *client = OBJSYS_LookupObjectHandle(id.handle);
      if (!client) {
        SRV_Report(function, failure);
        SRV_UnlistClient(object, id);
        result = 0;
        continue;
      }
      block->flags |= OBJSYS_BlockAsync;
      if (OBJSYS_CallLocalMethod(client, &from, block)) continue;
      SRV_Report(function, failure);
      result = 0;
      continue;
    }
    if (OBJSYS_CallMethodAsync(&id, object, block)) continue;
    SRV_Report(function, failure);
    result = 0;
    if (SRV_IsGone(id)) SRV_UnlistClient(object, id);
  }
  block->flags = (uint8_t)((block->flags & ~OBJSYS_BlockAsync) | async);
  return result;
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

// The copy of the list and the sends are made in one piece of code: these run for every member
// message and every level of a full update.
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
