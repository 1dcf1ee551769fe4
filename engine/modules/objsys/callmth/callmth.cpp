// Method calls: the pending synchronous-call list, local dispatch along the class chain, answers and the time-out.
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/callmth/callmth_internal.h"
#include "modules/objsys/method/method.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <new>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/kernel.h"
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"
#include "modules/cputime/cputime.h"
#include "modules/objsys/handle/handle.h"
#include "modules/objsys/reply/reply.h"

namespace {

typedef MEM_DllClass<OBJSYS_SyncEntry *> SyncList;
typedef MEM_WriteAccessDllClass<OBJSYS_SyncEntry *> SyncGuard;

// The pending synchronous calls; its lock also guards the id source, every entry's answer
// and time stamp. No handler runs and no block goes to a driver while it is held.
std::atomic<SyncList *> pendingList{nullptr};
// Synchronous-call ids are drawn at random, so that another machine cannot guess the id of a
// call it was not asked to answer; the generator is seeded once from the system's entropy.
std::mt19937 &SyncIdSource() {
  static std::mt19937 source([] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937(seed);
  }());
  return source;
}

std::atomic<OBJSYS_CallClock> callClock{nullptr};
std::atomic<OBJSYS_RemoteSender> remoteSender{nullptr};
std::atomic<OBJSYS_TransferPump> transferPump{nullptr};

// Wakes waiting synchronous calls when an answer has been stored, so that a wait for a remote
// answer sleeps between two pumps of the drivers instead of spinning.
std::mutex wakeLock;
std::condition_variable wakeSignal;
uint64_t wakeCount = 0;
// Between two pumps a waiting call sleeps first briefly, then ever longer up to the longest
// interval: a quick answer is seen at once, a slow one costs little processor time.
constexpr auto FirstPollInterval = std::chrono::microseconds(5);
constexpr auto PollInterval = std::chrono::microseconds(500);

// Synchronous calls to other machines that wait on this thread, each inside the driver pump of
// the one before; a call beyond the limit fails at once.
thread_local uint32_t remoteWaits = 0;
// Blocks from other machines being dispatched on this thread: a call made now serves a peer.
thread_local uint32_t servingDepth = 0;
// While a call made for a peer waits: the latest time that it, and every call nested in its
// pump, may wait to; 0 while none waits.
thread_local uint64_t servingDeadline = 0;

// How a wait for an answer ended.
enum class WaitEnd { Answer, TimeOut, Stop };

// The methods that only this machine may call on its objects.
const char *const LocalOnlyMethods[] = {"Create", "Remove", "Startup", "Cleanup", "Update"};

uint64_t Now() { return OBJSYS_GetCallTime(); }

bool Reached(uint64_t now, uint64_t deadline) { return deadline != 0 && static_cast<int64_t>(now - deadline) >= 0; }

// The local object that a handle names (0xFFFFFFFF: the Root), through the handle table.
OBJSYS_ObjectRecord *LocalObject(uint32_t handle) { return OBJSYS_LookupObjectHandle(handle); }

// The source id of a local object pointer; the Root's stand-in gives the Root's id.
OBJSYS_ObjectIdClass SourceIdOf(OBJSYS_ObjectRecord *source) {
  if (source == OBJSYS_RootSourceObject) return OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  return OBJSYS_MakeLocalObjectId(source != nullptr ? source->handle : OBJSYS_HandleNone);
}

bool IsRootHandle(uint32_t handle) {
  const uint32_t root = OBJSYS_GetRootHandle();
  return root != OBJSYS_HandleNone && OBJSYS_ResolveRootHandle(handle) == root;
}

void WakeWaiters() {
  {
    std::lock_guard<std::mutex> guard(wakeLock);
    wakeCount++;
  }
  wakeSignal.notify_all();
}

// Sleeps until an answer has been stored somewhere or a short while has passed.
void SleepUntilWoken(uint64_t seen, std::chrono::microseconds interval) {
  std::unique_lock<std::mutex> guard(wakeLock);
  wakeSignal.wait_for(guard, interval, [seen] { return wakeCount != seen; });
}

uint64_t WakeCount() {
  std::lock_guard<std::mutex> guard(wakeLock);
  return wakeCount;
}

// Waits until the entry holds an answer, its time stamp is older than the time-out, the deadline
// (0: none) has passed or the kernel is asked to stop, pumping the transfer drivers between two
// looks.
WaitEnd WaitForAnswer(SyncList *list, OBJSYS_SyncEntry *entry, uint64_t deadline) {
  std::chrono::microseconds interval = FirstPollInterval;
  for (;;) {
    const uint64_t seen = WakeCount();
    const uint64_t now = Now();
    {
      SyncGuard guard(list, "OBJSYS_CallMethodSyncId");
      if (entry->answer != nullptr) return WaitEnd::Answer;
      const int64_t idle = static_cast<int64_t>(now - entry->timeStamp);
      // A clock that went back (the time stamp started under a waiting call) counts from now.
      if (idle < 0) entry->timeStamp = now;
      if (idle >= static_cast<int64_t>(OBJSYS_SyncTimeOut)) return WaitEnd::TimeOut;
    }
    if (Reached(now, deadline)) return WaitEnd::TimeOut;
    if (KRN_IsStopRequested()) return WaitEnd::Stop;
    const OBJSYS_TransferPump pump = transferPump.load();
    if (pump != nullptr) pump();
    SleepUntilWoken(seen, interval);
    interval = std::min(interval * 2, std::chrono::microseconds(PollInterval));
  }
}

// Looks the method up in one class and runs it. 1 when the class has the method (the result
// goes to *result), 0 when it has not.
uint32_t OBJSYS_CallTreeMethod(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block, uint32_t *result) {
  const OBJSYS_MethodEntry *entry = OBJSYS_FindMethodByHash(classRecord, block->nameHash);
  if (entry == nullptr) return 0;
  if (OBJSYS_GetBlockLevel(block) > entry->pair.level) {
    GUI_StringClass message;
    message.AddString("Access to method \"").AddString(entry->name).AddString("\" denied.\n");
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "OBJSYS_CallTreeMethod", ERR_Warning, ERR_User,
                          message.GetData());
    // A refused call fails: its handler does not run and its acknowledge carries 0.
    *result = 0;
    return 1;
  }
  const bool locked = object != nullptr && object->serialize != 0;
  const uint32_t handle = object != nullptr ? object->handle : OBJSYS_HandleNone;
  if (locked) SYNC_EnterCriticalSection(&object->lock, "OBJSYS_CallTreeMethod");
  *result = entry->pair.handler(object, source, classRecord, block);
  // A handler may delete its own object (a command line that removes the object it runs on):
  // the record is touched again only while its handle still names it.
  if (locked && (handle == OBJSYS_HandleNone || OBJSYS_LookupObjectHandle(handle) == object))
    SYNC_LeaveCriticalSection(&object->lock, "OBJSYS_CallTreeMethod");
  return 1;
}

// Frees a string block that a call form built; its text may be a password (LogIn's CheckIn,
// SetPassword from a command line), so it is wiped first.
void FreeStringBlock(OBJSYS_MethodBlock *block, uint32_t size) {
  OBJSYS_WipeBytes(block, size);
  MEM_FreeMem(&block);
}

void ReportForMethod(const char *function, const char *head, const char *method) {
  GUI_StringClass message;
  message.AddString(head).AddString(method != nullptr ? method : "").AddString("\".\n");
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_Administrator, message.GetData());
}

}  // namespace

uint32_t OBJSYS_CreateCallMethod() {
  if (pendingList.load() == nullptr) {
    void *storage = MEM_OperatorNew(sizeof(SyncList));
    if (storage == nullptr) {
      ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to create method sync table.\n");
      return 0;
    }
    pendingList.store(new (storage) SyncList());
  }
  OBJSYS_SetReplySender(&OBJSYS_CallMethodAsync);
  return 1;
}

uint32_t OBJSYS_CleanupCallMethod() {
  SyncList *list = pendingList.load();
  if (list == nullptr) return 1;
  {
    SyncGuard guard(list, "OBJSYS_CleanupCallMethod");
    for (OBJSYS_SyncEntry **element = guard.First(); element != nullptr; element = guard.Element()) {
      ERR_PushMessage(ERR_Error, ERR_Administrator, "Remaining sync method call entry.\n");
      if ((*element)->answer != nullptr) OBJSYS_ReleaseBlock((*element)->answer);
      (*element)->answer = nullptr;
      if (!guard.DeleteCurrent()) {
        ERR_PushMessage(ERR_Warning, ERR_Administrator, "Failed to remove remaining sync method job.\n");
        break;
      }
    }
  }
  pendingList.store(nullptr);
  list->~SyncList();
  MEM_OperatorDelete(list);
  OBJSYS_SetReplySender(nullptr);
  return 1;
}

uint32_t OBJSYS_CallMethodSync(OBJSYS_ObjectIdClass *target, OBJSYS_ObjectRecord *source, OBJSYS_MethodBlock *block,
                               OBJSYS_MethodBlock **answer) {
  if (target == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Invalid target id.\n");
    return 0;
  }
  OBJSYS_ObjectIdClass sourceId = SourceIdOf(source);
  return OBJSYS_CallMethodSyncId(target, &sourceId, block, answer);
}

uint32_t OBJSYS_CallMethodSyncId(OBJSYS_ObjectIdClass *target, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block,
                                 OBJSYS_MethodBlock **answer) {
  if (target == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Invalid target id.\n");
    return 0;
  }
  if (source == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Invalid source id.\n");
    return 0;
  }
  if (answer != nullptr) *answer = nullptr;
  SyncList *list = pendingList.load();
  if (block == nullptr || list == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to add element to method sync table.\n");
    return 0;
  }
  const bool remote = !OBJSYS_IsObjectIdLocal(*target);
  // Each waiting call pumps the drivers, which may hand in a request that makes the next call:
  // the nesting is bounded, so a burst of requests cannot exhaust the stack.
  if (remote && remoteWaits >= OBJSYS_MaxNestedRemoteWaits) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Too many nested synchronous calls.\n");
    return 0;
  }
  OBJSYS_SyncEntry entry{};
  uint64_t start = 0;
  {
    SyncGuard guard(list, "OBJSYS_CallMethodSyncId");
    entry.timeStamp = start = Now();
    // An id that no pending call holds.
    for (bool taken = true; taken;) {
      entry.syncId = SyncIdSource()();
      taken = false;
      for (OBJSYS_SyncEntry **element = guard.First(); element != nullptr; element = guard.Next())
        if ((*element)->syncId == entry.syncId) taken = true;
    }
    entry.target = OBJSYS_CopyObjectId(*target);
    entry.source = OBJSYS_CopyObjectId(*source);
    entry.answer = nullptr;
    block->flags &= static_cast<uint8_t>(~OBJSYS_BlockAsync);
    block->syncId = entry.syncId;
    if (!guard.Append(&entry)) {
      ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to add element to method sync table.\n");
      return 0;
    }
  }

  uint32_t result = 1;
  bool wait = true;
  if (!remote) {
    OBJSYS_ObjectRecord *object = LocalObject(target->handle);
    if (!OBJSYS_CallLocalMethod(object, source, block)) {
      ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to call local method.\n");
      result = 0;
      // Nothing was delivered to a missing local object, so no answer can come.
      if (object == nullptr) wait = false;
    }
  } else {
    const OBJSYS_RemoteSender sender = remoteSender.load();
    if (sender == nullptr || !sender(target, source, block, 0)) {
      ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to request remote method call.\n");
      result = 0;
      wait = false;
    }
  }

  if (wait) {
    // A call made for another machine waits no longer than the time-out from its start, however
    // often that machine shows signs of life, and no longer than a call for a peer that it is
    // nested in: a peer cannot hold this thread at will.
    uint64_t deadline = 0;
    if (remote && servingDepth > 0) {
      deadline = start + OBJSYS_SyncTimeOut;
      if (servingDeadline != 0 && static_cast<int64_t>(servingDeadline - deadline) < 0) deadline = servingDeadline;
    }
    const uint64_t outerDeadline = servingDeadline;
    if (remote) {
      remoteWaits++;
      if (deadline != 0) servingDeadline = deadline;
    }
    const WaitEnd end = WaitForAnswer(list, &entry, deadline);
    if (remote) {
      remoteWaits--;
      servingDeadline = outerDeadline;
    }
    SyncGuard guard(list, "OBJSYS_CallMethodSyncId");
    if (entry.answer == nullptr) {
      ERR_PushMessage(ERR_Warning, ERR_Administrator,
                      end == WaitEnd::Stop ? "No answer before the kernel stopped.\n" : "No answer before time out.\n");
      result = 0;
    } else if (answer != nullptr) {
      *answer = entry.answer;
    } else {
      OBJSYS_ReleaseBlock(entry.answer);
    }
    entry.answer = nullptr;
  }

  SyncGuard guard(list, "OBJSYS_CallMethodSyncId");
  if (!guard.Delete(&entry)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to remove method sync entry.\n");
    result = 0;
  }
  // An answer that came although no wait was made is not handed out.
  if (entry.answer != nullptr) OBJSYS_ReleaseBlock(entry.answer);
  return result;
}

uint32_t OBJSYS_CallMethodAsync(OBJSYS_ObjectIdClass *target, OBJSYS_ObjectRecord *source, OBJSYS_MethodBlock *block) {
  if (target == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Invalid target id.\n");
    return 0;
  }
  OBJSYS_ObjectIdClass sourceId = SourceIdOf(source);
  return OBJSYS_CallMethodAsyncId(target, &sourceId, block);
}

uint32_t OBJSYS_CallMethodAsyncId(OBJSYS_ObjectIdClass *target, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_MethodBlock *block) {
  if (target == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Invalid target id.\n");
    return 0;
  }
  if (block == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Invalid block.\n");
    return 0;
  }
  block->flags |= OBJSYS_BlockAsync;
  if (OBJSYS_IsObjectIdLocal(*target)) return OBJSYS_CallLocalMethod(LocalObject(target->handle), source, block);
  const OBJSYS_RemoteSender sender = remoteSender.load();
  return sender != nullptr ? sender(target, source, block, 0) : 0;
}

uint32_t OBJSYS_CallStringMethodSync(OBJSYS_ObjectIdClass *target, OBJSYS_ObjectRecord *source, const char *method,
                                     const char *text, uint8_t level, OBJSYS_MethodBlock **answer) {
  if (target == nullptr) {
    ReportForMethod(__func__, "Invalid target id for method \"", method);
    return 0;
  }
  OBJSYS_ObjectIdClass sourceId = SourceIdOf(source);
  return OBJSYS_CallStringMethodSyncId(target, &sourceId, method, text, level, answer);
}

uint32_t OBJSYS_CallStringMethodSyncId(OBJSYS_ObjectIdClass *target, OBJSYS_ObjectIdClass *source, const char *method,
                                       const char *text, uint8_t level, OBJSYS_MethodBlock **answer) {
  if (target == nullptr) {
    ReportForMethod(__func__, "Invalid target id for method \"", method);
    return 0;
  }
  if (source == nullptr) {
    ReportForMethod(__func__, "Invalid source id for method \"", method);
    return 0;
  }
  OBJSYS_MethodBlock *block = nullptr;
  if (!OBJSYS_InitStringBlock(&block, method, text, 0, level)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to init string block.\n");
    return 0;
  }
  const uint32_t size = OBJSYS_BlockHeaderSize + block->length;
  const uint32_t result = OBJSYS_CallMethodSyncId(target, source, block, answer);
  FreeStringBlock(block, size);
  return result;
}

uint32_t OBJSYS_CallStringMethodAsync(OBJSYS_ObjectIdClass *target, OBJSYS_ObjectRecord *source, const char *method,
                                      const char *text, uint8_t answerFlag, uint8_t level) {
  if (target == nullptr) {
    ReportForMethod(__func__, "Invalid target id for method \"", method);
    return 0;
  }
  OBJSYS_ObjectIdClass sourceId = SourceIdOf(source);
  return OBJSYS_CallStringMethodAsyncId(target, &sourceId, method, text, answerFlag, level);
}

uint32_t OBJSYS_CallStringMethodAsyncId(OBJSYS_ObjectIdClass *target, OBJSYS_ObjectIdClass *source, const char *method,
                                        const char *text, uint8_t answerFlag, uint8_t level) {
  if (target == nullptr) {
    ReportForMethod(__func__, "Invalid target id for method \"", method);
    return 0;
  }
  OBJSYS_MethodBlock *block = nullptr;
  if (!OBJSYS_InitStringBlock(&block, method, text, answerFlag & 1u, level)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to init string block.\n");
    return 0;
  }
  const uint32_t size = OBJSYS_BlockHeaderSize + block->length;
  const uint32_t result = OBJSYS_CallMethodAsyncId(target, source, block);
  FreeStringBlock(block, size);
  return result;
}

uint32_t OBJSYS_CallLocalMethod(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block) {
  SyncList *list = pendingList.load();
  if (object == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Invalid target object.\n");
    return 0;
  }
  if (block == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Invalid block.\n");
    return 0;
  }
  const bool isAnswer = (block->flags & OBJSYS_BlockAnswer) != 0;
  if (source != nullptr && list != nullptr) {
    bool stored = false;
    {
      SyncGuard guard(list, "OBJSYS_CallLocalMethod");
      const uint32_t from = OBJSYS_ResolveRootHandle(source->handle);
      const uint64_t now = Now();
      for (OBJSYS_SyncEntry **element = guard.First(); element != nullptr; element = guard.Next()) {
        OBJSYS_SyncEntry *entry = *element;
        // Only the machine that was called can answer or keep the call waiting: driver id and
        // address of the sender must be those of the call's target.
        if (!OBJSYS_IsSameMachine(entry->target, *source)) continue;
        const uint32_t awaited = OBJSYS_ResolveRootHandle(entry->target.handle);
        if (!(awaited == from || IsRootHandle(awaited))) continue;
        const bool takes =
            isAnswer && block->syncId == entry->syncId &&
            (OBJSYS_ResolveRootHandle(entry->source.handle) == object->handle || IsRootHandle(entry->source.handle));
        if (!takes) {
          entry->timeStamp = now;
          continue;
        }
        // One answer per call: a second one that matches is dropped.
        if (entry->answer == nullptr) {
          const uint32_t size = block->length + OBJSYS_BlockHeaderSize;
          void *copy = MEM_GetMem(size);
          if (copy == nullptr) {
            ERR_PushMessage(ERR_FatalError, ERR_User, "Insufficient memory for sync method block.\n");
            return 0;
          }
          memcpy(copy, block, size);
          entry->answer = static_cast<OBJSYS_MethodBlock *>(copy);
        }
        stored = true;
        break;
      }
    }
    if (stored) {
      WakeWaiters();
      return 1;
    }
  }
  if (isAnswer) {
    ERR_PushMessage(ERR_Warning, ERR_Administrator, "Sync entry not found.\n");
    return 0;
  }

  // The acknowledge names the object by the id it had when the call began: the handler may
  // delete the object.
  OBJSYS_ObjectIdClass self = SourceIdOf(object);
  const uint32_t result = OBJSYS_CallLocalClassMethod(object, source, object->classRecord, block);
  if (block->flags & OBJSYS_BlockAsync) return result;

  OBJSYS_ValueBlock acknowledge("", result);
  acknowledge.syncId = block->syncId;
  acknowledge.target = 0;
  acknowledge.source = 0;
  acknowledge.reserved = 0;
  acknowledge.flags = OBJSYS_BlockAnswer | OBJSYS_BlockAsync | OBJSYS_BlockChannel;
  block->flags |= OBJSYS_BlockAsync;
  if (!OBJSYS_CallMethodAsyncId(source, &self, &acknowledge))
    ERR_PushMessage(ERR_Warning, ERR_Administrator, "Failed to send automatic acknowledge.\n");
  return result;
}

uint32_t OBJSYS_CallLocalClassMethod(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                     OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  if (block == nullptr) return 0;
  for (OBJSYS_ClassRecord *record = classRecord; record != nullptr; record = record->parent) {
    uint32_t result = 1;
    if (OBJSYS_CallTreeMethod(object, source, record, block, &result)) return result;
  }
  return 0;
}

uint32_t OBJSYS_CallParentClassMethod(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                      OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  if (classRecord == nullptr || classRecord->parent == nullptr) return 0;
  return OBJSYS_CallLocalClassMethod(object, source, classRecord->parent, block);
}

uint32_t OBJSYS_CallLocalClassStringMethod(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                           OBJSYS_ClassRecord *classRecord, const char *method, const char *text,
                                           uint8_t answerFlag, uint8_t level) {
  OBJSYS_MethodBlock *block = nullptr;
  if (!OBJSYS_InitStringBlock(&block, method, text, answerFlag & 1u, level)) {
    ReportForMethod(__func__, "Failed to init string block for meothd \"", method);
    return 0;
  }
  const uint32_t size = OBJSYS_BlockHeaderSize + block->length;
  const uint32_t result = OBJSYS_CallLocalClassMethod(object, source, classRecord, block);
  FreeStringBlock(block, size);
  return result;
}

uint32_t OBJSYS_ReleaseBlock(OBJSYS_MethodBlock *block) {
  if (block != nullptr) MEM_FreeMem(&block);
  return 1;
}

uint32_t OBJSYS_CallReceivedMethod(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block,
                                   uint32_t received, uint32_t grantedLevel) {
  if (!OBJSYS_CheckBlockBytes(block, received)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Received method block has an invalid length.\n");
    return 0;
  }
  for (const char *name : LocalOnlyMethods)
    if (block->nameHash == OBJSYS_GetHashCode(name, static_cast<uint32_t>(strlen(name)))) {
      GUI_StringClass message;
      message.AddString("Method \"").AddString(name).AddString("\" may not be called from another machine.\n");
      ERR_PushMessage(ERR_Warning, ERR_Administrator, message.GetData());
      return 0;
    }
  const uint32_t floor = grantedLevel & OBJSYS_BlockLevelMask;
  if (OBJSYS_GetBlockLevel(block) < floor)
    block->flags = static_cast<uint8_t>((block->flags & ~OBJSYS_BlockLevelMask) | floor);
  servingDepth++;
  const uint32_t result = OBJSYS_CallLocalMethod(object, source, block);
  servingDepth--;
  return result;
}

void OBJSYS_SetRemoteCallHooks(OBJSYS_RemoteSender sender, OBJSYS_TransferPump pump) {
  remoteSender.store(sender);
  transferPump.store(pump);
}

void OBJSYS_SetCallClock(OBJSYS_CallClock clock) { callClock.store(clock); }

uint64_t OBJSYS_GetCallTime() {
  uint64_t stamp = 0;
  const OBJSYS_CallClock clock = callClock.load();
  if (clock != nullptr)
    clock(&stamp);
  else if (TIME_GetCpuSpeed() > 0)
    TIME_GetTimeStamp(&stamp);
  else
    KRN_GetMonotonicTime(&stamp);
  return stamp;
}
