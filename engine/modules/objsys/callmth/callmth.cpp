// Method calls: the pending synchronous-call list, local dispatch along the class chain, answers and the time-out.
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/callmth/callmth_internal.h"
#include "modules/objsys/callmth/inplace.h"
#include "modules/objsys/method/method.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <random>
#include <thread>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/kernel.h"
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"
#include "kernel/sync/sync.h"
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

using OBJSYS_Dispatch::ChainSet;
using OBJSYS_Dispatch::ChainSetOf;
using OBJSYS_Dispatch::ChainSlot;
using OBJSYS_Dispatch::PendingCount;

// Local synchronous calls whose handler runs, or has returned without an answer and not yet put
// the call into the pending list, counted in a slot of the calling thread's own. A handler may
// hand its answer to another thread, which can answer before the call is in the list; such an
// answer is kept as an early one while any count is above 0, and the call takes it when it
// enters the list. The count is written before the handler hands anything over, so a thread
// that answers what it was handed sees it.
struct alignas(64) DispatchSlot {
  std::atomic<uint32_t> count{0};
};
constexpr uint32_t DispatchSlotCount = 64;
DispatchSlot dispatchSlots[DispatchSlotCount];
std::atomic<uint32_t> nextDispatchSlot{0};
thread_local DispatchSlot *ownDispatchSlot = nullptr;

DispatchSlot &OwnDispatchSlot() {
  if (ownDispatchSlot == nullptr)
    ownDispatchSlot = &dispatchSlots[nextDispatchSlot.fetch_add(1, std::memory_order_relaxed) % DispatchSlotCount];
  return *ownDispatchSlot;
}

bool AnyLocalCallInDispatch() {
  for (const DispatchSlot &slot : dispatchSlots)
    if (slot.count.load(std::memory_order_acquire) != 0) return true;
  return false;
}

// Answers that came for a call not yet in the pending list; guarded by the pending-list lock.
// Once no local call is in dispatch, those left are answers that no call waits for.
struct EarlyAnswer {
  OBJSYS_ObjectIdClass sender;
  uint32_t receiver;  // the handle of the object that the answer was sent to
  OBJSYS_MethodBlock *block;
};
constexpr uint32_t EarlyAnswerCount = 16;
EarlyAnswer earlyAnswers[EarlyAnswerCount];
std::atomic<uint32_t> earlyCount{0};

// A synchronous call to an object of this machine runs its handler on the calling thread, and
// the answer (the handler's own or the automatic acknowledge) comes back on that thread before
// the handler's dispatch returns. Such a call is kept in a list of the thread's own, in the
// caller's frame, and never enters the pending list unless its answer has not come by then.
struct LocalCall {
  uint32_t syncId;
  OBJSYS_ObjectIdClass target;
  OBJSYS_ObjectIdClass source;
  bool answered;
  OBJSYS_MethodBlock *answer;  // a copy on the heap when the answer did not fit inline
  uint32_t inlineSize;         // bytes of the answer in inlineAnswer, 0 when none
  alignas(8) uint8_t inlineAnswer[64];
  LocalCall *outer;  // the call this one is nested in, on this thread
};
thread_local LocalCall *localCalls = nullptr;

// Ids of local calls come from a counter of the thread's own, started at a random value; the
// answers they match never come from another machine (only the called object answers them).
thread_local uint32_t localSyncIds = 0;
thread_local bool localSyncIdsSeeded = false;
std::mutex syncIdSourceLock;

uint32_t NextLocalSyncId() {
  if (!localSyncIdsSeeded) {
    std::lock_guard<std::mutex> guard(syncIdSourceLock);
    localSyncIds = SyncIdSource()();
    localSyncIdsSeeded = true;
  }
  return localSyncIds++;
}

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

// Only the machine that was called can answer a call or keep it waiting: driver id and address
// of the sender must be those of the call's target, and so must its object (or the call was
// made to a Root).
bool FromCalledObject(const OBJSYS_ObjectIdClass &target, const OBJSYS_ObjectIdClass &sender) {
  if (!OBJSYS_IsSameMachine(target, sender)) return false;
  const uint32_t awaited = OBJSYS_ResolveRootHandle(target.handle);
  return awaited == OBJSYS_ResolveRootHandle(sender.handle) || IsRootHandle(awaited);
}

// An answer sent to the object of this handle reaches a call made from that object (or from
// a Root).
bool ReachesCaller(const OBJSYS_ObjectIdClass &callSource, uint32_t receiver) {
  return OBJSYS_ResolveRootHandle(callSource.handle) == receiver || IsRootHandle(callSource.handle);
}

// How a waiting call spends its time. For the first WaitSpinTime microseconds it looks at its
// answer and pumps every driver, offering the processor to other threads between two looks, as
// long as a driver without a thread of its own is among them: a thread that is awake takes a
// quick answer itself sooner than a sleeping driver thread could be woken to hand it over, and on
// a busy machine a round trip can take some milliseconds, which a sleep would only lengthen. When
// every driver hands its blocks in on a thread of its own, the call sleeps at once: its pumping
// would take nothing in, and a thread that only looks takes the processor from the threads that
// carry the call and its answer. Then, and after the first WaitSpinTime, it sleeps on its wake
// word between two looks, which the thread that stores the answer wakes, and pumps only the
// drivers without a thread of their own: it sleeps at most WaitParkPumped while there is one (what
// it reads is still found soon), at most WaitParkWatching while there is none (the time-out,
// signs of life and a stop are still seen).
constexpr uint64_t WaitSpinTime = 5000;
constexpr uint64_t WaitParkPumped = 500;
constexpr uint64_t WaitParkWatching = 10000;

// Sleeps on the entry's wake word for at most the microseconds, unless its answer is there. The
// word says "parked" before the answer is looked at a last time: a thread that stores the answer
// after that look finds it so and wakes the sleeper, and one that stored it before has changed
// the word, so the sleep does not begin. No answer is missed between the look and the sleep.
void Park(OBJSYS_SyncEntry *entry, uint64_t microseconds) {
  uint32_t state = OBJSYS_WakeIdle;
  if (!entry->wake.compare_exchange_strong(state, OBJSYS_WakeParked)) return;
  if (entry->answer.load(std::memory_order_acquire) == nullptr)
    SYNC_WaitOnWord(reinterpret_cast<uint32_t *>(&entry->wake), OBJSYS_WakeParked,
                    static_cast<uint32_t>(microseconds));
  state = OBJSYS_WakeParked;
  entry->wake.compare_exchange_strong(state, OBJSYS_WakeIdle);
}

// Hands the answer to a call that may sleep on its wake word; under the pending-list lock, right
// after the answer is stored, so that the entry is still there.
void WakeWaiter(OBJSYS_SyncEntry *entry) {
  if (entry->wake.exchange(OBJSYS_WakeSignalled) == OBJSYS_WakeParked)
    SYNC_WakeWord(reinterpret_cast<uint32_t *>(&entry->wake));
}

// Waits until the entry holds an answer, its time stamp is older than the time-out, the deadline
// (0: none) has passed or the kernel is asked to stop, pumping the transfer drivers between two
// looks. No fixed sleep stands between an answer and the call's return: an answer that a pump
// reads is stored by that pump, and one that another thread stores wakes the call.
WaitEnd WaitForAnswer(SyncList *list, OBJSYS_SyncEntry *entry, uint64_t deadline) {
  const uint64_t begin = Now();
  for (uint64_t now = begin;; now = Now()) {
    // The answer and the time stamp are read without the pending-list lock, so that a waiting
    // call never holds up the thread that stores its answer.
    if (entry->answer.load(std::memory_order_acquire) != nullptr) return WaitEnd::Answer;
    uint64_t stamp = entry->timeStamp.load(std::memory_order_acquire);
    const int64_t idle = static_cast<int64_t>(now - stamp);
    // A clock that went back (the time stamp started under a waiting call) counts from now.
    if (idle < 0) entry->timeStamp.compare_exchange_strong(stamp, now);
    if (idle >= static_cast<int64_t>(OBJSYS_SyncTimeOut)) {
      // The answer may have come after the first look.
      SyncGuard guard(list, "OBJSYS_CallMethodSyncId");
      return entry->answer != nullptr ? WaitEnd::Answer : WaitEnd::TimeOut;
    }
    if (Reached(now, deadline)) return WaitEnd::TimeOut;
    if (KRN_IsStopRequested()) return WaitEnd::Stop;
    const int64_t waited = static_cast<int64_t>(now - begin);
    const bool spinning = waited >= 0 && waited < static_cast<int64_t>(WaitSpinTime);
    const OBJSYS_TransferPump pump = transferPump.load();
    const uint32_t pumped = pump != nullptr ? pump(spinning ? 1 : 0) : 0;
    if (entry->answer.load(std::memory_order_acquire) != nullptr) return WaitEnd::Answer;
    if (spinning && pumped != 0) {
      std::this_thread::yield();
      continue;
    }
    // Never past the time-out or the deadline; the clock may be another than the sleep's.
    uint64_t park = pumped != 0 ? WaitParkPumped : WaitParkWatching;
    const uint64_t left = OBJSYS_SyncTimeOut - static_cast<uint64_t>(idle < 0 ? 0 : idle);
    if (left < park) park = left;
    if (deadline != 0 && deadline - now < park) park = deadline - now;
    Park(entry, park);
  }
}

// The object whose lock this thread took last around a handler that still runs, with the
// handle the object had then (none while no such handler runs).
struct HeldObject {
  const OBJSYS_ObjectRecord *object;
  uint32_t handle;
};
constinit thread_local HeldObject heldObject{nullptr, OBJSYS_HandleNone};

// Runs the entry's handler as the method of classRecord where that is more than a call: the
// refusal (with its warning, result 0) of a block whose level is above the method's, or the run
// under the object's lock when it serialises.
[[gnu::noinline]] uint32_t RunGuardedMethod(const OBJSYS_MethodEntry *entry, OBJSYS_ObjectRecord *object,
                                            OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                                            OBJSYS_MethodBlock *block) {
  if (OBJSYS_GetBlockLevel(block) > entry->pair.level) {
    GUI_StringClass message;
    message.AddString("Access to method \"").AddString(entry->name).AddString("\" denied.\n");
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "OBJSYS_CallTreeMethod", ERR_Warning, ERR_User,
                          message.GetData());
    // A refused call fails: its handler does not run and its acknowledge carries 0.
    return 0;
  }
  if (object == nullptr || object->serialize == 0) return entry->pair.handler(object, source, classRecord, block);
  const uint32_t handle = object->handle;
  // A handler that the same object's handler on this thread calls in turn under the lock it
  // took (a class level that runs its parent class's) runs as it is: the lock is re-entrant, and
  // entering it once more would change nothing. A record that another object took over after
  // the first one went has another handle.
  if (heldObject.object == object && heldObject.handle == handle && handle != OBJSYS_HandleNone)
    return entry->pair.handler(object, source, classRecord, block);
  SYNC_EnterCriticalSection(&object->lock, "OBJSYS_CallTreeMethod");
  const HeldObject outer = heldObject;
  heldObject = HeldObject{object, handle};
  const uint32_t result = entry->pair.handler(object, source, classRecord, block);
  heldObject = outer;
  // A handler may delete its own object (a command line that removes the object it runs on):
  // the record is touched again only while its handle still names it.
  if (handle == OBJSYS_HandleNone || OBJSYS_LookupObjectHandle(handle) == object)
    SYNC_LeaveCriticalSection(&object->lock, "OBJSYS_CallTreeMethod");
  return result;
}

// The search of the chain for a look-up that its set did not answer; the answer goes into the
// set.
[[gnu::noinline]] const OBJSYS_MethodEntry *SearchChain(const OBJSYS_ClassRecord *classRecord, uint32_t hash,
                                                        OBJSYS_ClassRecord **definer) {
  const uint32_t changes = OBJSYS_MethodTableChanges.load(std::memory_order_acquire);
  for (OBJSYS_ClassRecord *record = const_cast<OBJSYS_ClassRecord *>(classRecord); record; record = record->parent) {
    if (const OBJSYS_MethodEntry *entry = OBJSYS_FindMethodByHash(record, hash)) {
      *definer = record;
      ChainSet &set = ChainSetOf(classRecord, hash);
      set.ways[1] = set.ways[0];
      set.ways[0] = ChainSlot{classRecord, hash, changes, record, entry};
      return entry;
    }
  }
  return nullptr;
}

// Runs the entry's handler as the method of definer: in place, or through RunGuardedMethod for
// a block whose level is above the method's or an object whose calls are serialised.
inline uint32_t RunEntry(const OBJSYS_MethodEntry *entry, OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                         OBJSYS_ClassRecord *definer, OBJSYS_MethodBlock *block) {
  if (OBJSYS_GetBlockLevel(block) > entry->pair.level || (object != nullptr && object->serialize != 0))
    [[unlikely]] return RunGuardedMethod(entry, object, source, definer, block);
  return entry->pair.handler(object, source, definer, block);
}

// DispatchToClass for a look-up that the thread's sets did not answer.
[[gnu::noinline]] uint32_t DispatchSearched(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                            OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  OBJSYS_ClassRecord *definer = nullptr;
  const OBJSYS_MethodEntry *entry = SearchChain(classRecord, block->nameHash, &definer);
  if (entry == nullptr) return 0;
  return RunEntry(entry, object, source, definer, block);
}

// Runs the block's method in the nearest class of the chain from classRecord up that has it, as
// that class's method; 0 when none has. A look-up that the thread made before is answered by its
// set, and the handler is then the only call made.
inline uint32_t DispatchToClass(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  if (classRecord == nullptr) return 0;
  const ChainSlot *slot = OBJSYS_Dispatch::RememberedLookUp(classRecord, block->nameHash);
  if (slot == nullptr) [[unlikely]]
    return DispatchSearched(object, source, classRecord, block);
  return RunEntry(slot->entry, object, source, slot->definer, block);
}

// The automatic acknowledge without its id and result: the hash of the empty name, payload
// length 5, answer, asynchronous and channel bits, level 0.
const OBJSYS_ValueBlock &AcknowledgeTemplate() {
  static const OBJSYS_ValueBlock acknowledge = [] {
    OBJSYS_ValueBlock block("", 0);
    block.target = 0;
    block.source = 0;
    block.reserved = 0;
    block.flags = OBJSYS_BlockAnswer | OBJSYS_BlockAsync | OBJSYS_BlockChannel;
    return block;
  }();
  return acknowledge;
}

// A heap copy of an answer block for the call that waits for it, or null after the report (made
// in the caller's name and line) when memory is short.
OBJSYS_MethodBlock *CopyAnswer(const OBJSYS_MethodBlock *block, const char *function, uint16_t line) {
  const uint32_t size = block->length + OBJSYS_BlockHeaderSize;
  void *copy = MEM_GetMem(size);
  if (copy == nullptr) {
    ERR_PushMessageDefine(__FILE__, line, function, ERR_FatalError, ERR_User,
                          "Insufficient memory for sync method block.\n");
    return nullptr;
  }
  memcpy(copy, block, size);
  return static_cast<OBJSYS_MethodBlock *>(copy);
}

// Offers an answer to the local calls that wait on this thread, innermost first, by the rule of
// the pending list: the call's id, its target as the sender (or a call to a Root) and its source
// as the receiver (or the Root). true when one of them takes it (*stored: 1, or 0 when out of
// memory); a second answer to the same call is dropped.
bool StoreLocalAnswer(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block,
                      bool *stored) {
  for (LocalCall *call = localCalls; call != nullptr; call = call->outer) {
    if (call->syncId != block->syncId || !FromCalledObject(call->target, *source) ||
        !ReachesCaller(call->source, object->handle))
      continue;
    *stored = true;
    if (call->answered) return true;
    const uint32_t size = block->length + OBJSYS_BlockHeaderSize;
    if (size <= sizeof(call->inlineAnswer)) {
      memcpy(call->inlineAnswer, block, size);
      call->inlineSize = size;
    } else if ((call->answer = CopyAnswer(block, __func__, (uint16_t)__LINE__)) == nullptr) {
      *stored = false;
      return true;
    }
    call->answered = true;
    return true;
  }
  return false;
}

// Sends the automatic acknowledge of a call with the handler's result to its caller, from the
// called object. A caller that waits on this thread takes it straight into its local call, as
// the asynchronous call to it would deliver it.
void SendAcknowledge(OBJSYS_ObjectIdClass *source, OBJSYS_ObjectIdClass self, uint32_t syncId, uint32_t result) {
  OBJSYS_ValueBlock acknowledge = AcknowledgeTemplate();
  acknowledge.value = result;
  acknowledge.syncId = syncId;
  if (localCalls != nullptr && source != nullptr && OBJSYS_IsObjectIdLocal(*source)) {
    OBJSYS_ObjectRecord *receiver = LocalObject(source->handle);
    bool stored = false;
    if (receiver != nullptr && StoreLocalAnswer(receiver, &self, &acknowledge, &stored)) {
      if (!stored) ERR_PushMessage(ERR_Warning, ERR_Administrator, "Failed to send automatic acknowledge.\n");
      return;
    }
  }
  if (!OBJSYS_CallMethodAsyncId(source, &self, &acknowledge))
    ERR_PushMessage(ERR_Warning, ERR_Administrator, "Failed to send automatic acknowledge.\n");
}

// Runs a local synchronous call on its object as OBJSYS_CallLocalMethod does, for the common
// case: the object is there, the block is a call and no call waits in the pending list. Its
// automatic acknowledge is this call's own answer while the caller's object is there (the
// innermost call on this thread, made from that object to this one), so it is stored at once.
uint32_t DispatchLocalCall(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block,
                           LocalCall *call) {
  // The acknowledge names the object by the id it had when the call began: the handler may
  // delete the object.
  OBJSYS_ObjectIdClass self = SourceIdOf(object);
  const uint32_t result = OBJSYS_CallLocalClassMethod(object, source, object->classRecord, block);
  if (block->flags & OBJSYS_BlockAsync) return result;
  block->flags |= OBJSYS_BlockAsync;
  if (localCalls == call && block->syncId == call->syncId && OBJSYS_IsObjectIdLocal(*source) &&
      source->handle == call->source.handle && LocalObject(source->handle) != nullptr) {
    if (!call->answered) {
      // Built in its place: a copy through the stack would read bytes just written in pieces.
      static_assert(sizeof(OBJSYS_ValueBlock) <= sizeof(call->inlineAnswer));
      OBJSYS_ValueBlock *acknowledge = new (call->inlineAnswer) OBJSYS_ValueBlock(AcknowledgeTemplate());
      acknowledge->value = result;
      acknowledge->syncId = call->syncId;
      call->inlineSize = sizeof(OBJSYS_ValueBlock);
      call->answered = true;
    }
    return result;
  }
  SendAcknowledge(source, self, block->syncId, result);
  return result;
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

// Drops the early answers (each one with the message for an answer that no call waits for),
// or only the oldest (all false); under the pending-list lock.
void DropEarlyAnswers(bool all) {
  uint32_t count = earlyCount.load(std::memory_order_relaxed);
  const uint32_t drop = all ? count : (count != 0 ? 1 : 0);
  for (uint32_t i = 0; i < drop; i++) {
    ERR_PushMessage(ERR_Warning, ERR_Administrator, "Sync entry not found.\n");
    OBJSYS_ReleaseBlock(earlyAnswers[i].block);
  }
  for (uint32_t i = drop; i < count; i++) earlyAnswers[i - drop] = earlyAnswers[i];
  earlyCount.store(count - drop, std::memory_order_relaxed);
}

// Keeps a copy of an answer that no pending call takes yet; under the pending-list lock. 1, or
// 0 when out of memory.
uint32_t KeepEarlyAnswer(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block) {
  const uint32_t size = block->length + OBJSYS_BlockHeaderSize;
  void *copy = MEM_GetMem(size);
  if (copy == nullptr) {
    ERR_PushMessage(ERR_FatalError, ERR_User, "Insufficient memory for sync method block.\n");
    return 0;
  }
  memcpy(copy, block, size);
  if (earlyCount.load(std::memory_order_relaxed) == EarlyAnswerCount) DropEarlyAnswers(false);
  const uint32_t at = earlyCount.load(std::memory_order_relaxed);
  earlyAnswers[at] = EarlyAnswer{*source, object->handle, static_cast<OBJSYS_MethodBlock *>(copy)};
  earlyCount.store(at + 1, std::memory_order_relaxed);
  return 1;
}

// Gives a local call that enters the pending list the early answer meant for it; under the
// pending-list lock.
void TakeEarlyAnswer(OBJSYS_SyncEntry *entry) {
  const uint32_t count = earlyCount.load(std::memory_order_relaxed);
  for (uint32_t i = 0; i < count; i++) {
    const EarlyAnswer &early = earlyAnswers[i];
    if (early.block->syncId != entry->syncId || !FromCalledObject(entry->target, early.sender) ||
        !ReachesCaller(entry->source, early.receiver))
      continue;
    entry->answer.store(early.block, std::memory_order_release);
    for (uint32_t j = i + 1; j < count; j++) earlyAnswers[j - 1] = earlyAnswers[j];
    earlyCount.store(count - 1, std::memory_order_relaxed);
    return;
  }
}

// The end of a local call's dispatch on this thread: early answers left once no call is in
// dispatch are dropped.
void EndDispatch(DispatchSlot &slot) {
  slot.count.fetch_sub(1, std::memory_order_release);
  if (earlyCount.load(std::memory_order_acquire) == 0 || AnyLocalCallInDispatch()) return;
  SyncList *list = pendingList.load();
  if (list == nullptr) return;
  SyncGuard guard(list, "OBJSYS_CallMethodSyncId");
  if (!AnyLocalCallInDispatch()) DropEarlyAnswers(true);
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
  {
    SyncGuard guard(list, "OBJSYS_CleanupCallMethod");
    DropEarlyAnswers(true);
  }
  PendingCount.store(0);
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

namespace {

// Puts the entry into the pending list with an id that no pending call holds, or with the id
// it has (keepId: a local call, which takes an answer that came early); 1, or 0 with a message.
uint32_t Publish(SyncList *list, OBJSYS_SyncEntry *entry, bool keepId) {
  SyncGuard guard(list, "OBJSYS_CallMethodSyncId");
  for (bool taken = !keepId; taken;) {
    entry->syncId = SyncIdSource()();
    taken = false;
    for (OBJSYS_SyncEntry **element = guard.First(); element != nullptr; element = guard.Next())
      if ((*element)->syncId == entry->syncId) taken = true;
  }
  if (keepId) TakeEarlyAnswer(entry);
  if (!guard.Append(entry)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to add element to method sync table.\n");
    return 0;
  }
  PendingCount.fetch_add(1);
  return 1;
}

// Waits for the published entry's answer (wait false: takes none), hands it out or frees it,
// and takes the entry out of the list again; the call's result.
uint32_t AwaitAnswer(SyncList *list, OBJSYS_SyncEntry *entry, bool wait, bool remote, uint64_t start,
                     OBJSYS_MethodBlock **answer, uint32_t result) {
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
    const WaitEnd end = WaitForAnswer(list, entry, deadline);
    if (remote) {
      remoteWaits--;
      servingDeadline = outerDeadline;
    }
    SyncGuard guard(list, "OBJSYS_CallMethodSyncId");
    OBJSYS_MethodBlock *arrived = entry->answer;
    if (arrived == nullptr) {
      ERR_PushMessage(ERR_Warning, ERR_Administrator,
                      end == WaitEnd::Stop ? "No answer before the kernel stopped.\n" : "No answer before time out.\n");
      result = 0;
    } else if (answer != nullptr) {
      *answer = arrived;
    } else {
      OBJSYS_ReleaseBlock(arrived);
    }
    entry->answer = nullptr;
  }

  SyncGuard guard(list, "OBJSYS_CallMethodSyncId");
  if (!guard.Delete(entry)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to remove method sync entry.\n");
    result = 0;
  } else {
    PendingCount.fetch_sub(1);
  }
  // An answer that came although no wait was made is not handed out.
  OBJSYS_MethodBlock *late = entry->answer;
  if (late != nullptr) OBJSYS_ReleaseBlock(late);
  return result;
}

// Hands the answer of a local call to the caller (a copy on the heap, which the caller frees)
// or frees it; 1, or 0 when out of memory.
uint32_t HandOutLocalAnswer(LocalCall *call, OBJSYS_MethodBlock **answer) {
  if (call->answer != nullptr) {
    if (answer != nullptr)
      *answer = call->answer;
    else
      OBJSYS_ReleaseBlock(call->answer);
    return 1;
  }
  if (answer == nullptr) return 1;
  void *copy = MEM_GetMem(call->inlineSize);
  if (copy == nullptr) {
    ERR_PushMessage(ERR_FatalError, ERR_User, "Insufficient memory for sync method block.\n");
    return 0;
  }
  memcpy(copy, call->inlineAnswer, call->inlineSize);
  *answer = static_cast<OBJSYS_MethodBlock *>(copy);
  return 1;
}

// A synchronous call to an object of this machine: the handler runs now, on this thread, and the
// answer comes back before its dispatch returns. Only when it has not come by then (the handler
// left the answer to another thread, or the acknowledge could not be delivered) does the call
// wait for it in the pending list, as a call to another machine does.
uint32_t CallLocalSync(SyncList *list, OBJSYS_ObjectIdClass *target, OBJSYS_ObjectIdClass *source,
                       OBJSYS_MethodBlock *block, OBJSYS_MethodBlock **answer) {
  LocalCall call;
  call.syncId = NextLocalSyncId();
  call.target = *target;
  call.source = *source;
  call.answered = false;
  call.answer = nullptr;
  call.inlineSize = 0;
  call.outer = localCalls;
  block->flags &= static_cast<uint8_t>(~OBJSYS_BlockAsync);
  block->syncId = call.syncId;
  localCalls = &call;
  DispatchSlot &slot = OwnDispatchSlot();
  slot.count.fetch_add(1, std::memory_order_relaxed);
  OBJSYS_ObjectRecord *object = LocalObject(target->handle);
  const bool common = object != nullptr && (block->flags & OBJSYS_BlockAnswer) == 0 &&
                      PendingCount.load() == 0;
  uint32_t result =
      common ? DispatchLocalCall(object, source, block, &call) : OBJSYS_CallLocalMethod(object, source, block);
  localCalls = call.outer;
  if (!result) ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to call local method.\n");
  // Nothing was delivered to a missing local object, so no answer can come.
  if (call.answered || object == nullptr) {
    EndDispatch(slot);
    return call.answered ? (HandOutLocalAnswer(&call, answer) ? result : 0) : result;
  }

  OBJSYS_SyncEntry entry{};
  entry.timeStamp = Now();
  entry.syncId = call.syncId;
  entry.target = call.target;
  entry.source = call.source;
  const uint32_t published = Publish(list, &entry, true);
  EndDispatch(slot);
  if (!published) return 0;
  return AwaitAnswer(list, &entry, true, false, entry.timeStamp.load(), answer, result);
}

}  // namespace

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
  if (OBJSYS_IsObjectIdLocal(*target)) return CallLocalSync(list, target, source, block, answer);

  // Each waiting call pumps the drivers, which may hand in a request that makes the next call:
  // the nesting is bounded, so a burst of requests cannot exhaust the stack.
  if (remoteWaits >= OBJSYS_MaxNestedRemoteWaits) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Too many nested synchronous calls.\n");
    return 0;
  }
  OBJSYS_SyncEntry entry{};
  entry.timeStamp = Now();
  entry.target = OBJSYS_CopyObjectId(*target);
  entry.source = OBJSYS_CopyObjectId(*source);
  if (!Publish(list, &entry, false)) return 0;
  block->flags &= static_cast<uint8_t>(~OBJSYS_BlockAsync);
  block->syncId = entry.syncId;
  uint32_t result = 1;
  bool wait = true;
  const OBJSYS_RemoteSender sender = remoteSender.load();
  if (sender == nullptr || !sender(target, source, block, 0)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to request remote method call.\n");
    result = 0;
    wait = false;
  }
  return AwaitAnswer(list, &entry, wait, true, entry.timeStamp.load(), answer, result);
}

namespace {

// What OBJSYS_CallLocalMethod does with an answer, or with any block while a call waits in the
// pending list: the answer goes to the call that takes it (a sign of life for the calls before
// it on the same machine), a call is a sign of life for those that wait on its sender. true when
// that settled the block (its result in *result); false when it goes on to the object.
bool DeliverToWaitingCalls(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block,
                           uint32_t *result) {
  SyncList *list = pendingList.load();
  const bool isAnswer = (block->flags & OBJSYS_BlockAnswer) != 0;
  bool taken = false;
  if (isAnswer && source != nullptr && StoreLocalAnswer(object, source, block, &taken)) {
    *result = taken ? 1 : 0;
    return true;
  }
  // The pending list is looked at only while a call waits in it, and for an answer while a
  // local call that may be about to wait is in dispatch.
  if (source != nullptr && list != nullptr &&
      (PendingCount.load() != 0 || (isAnswer && AnyLocalCallInDispatch()))) {
    bool stored = false;
    {
      SyncGuard guard(list, "OBJSYS_CallLocalMethod");
      const uint64_t now = Now();
      for (OBJSYS_SyncEntry **element = guard.First(); element != nullptr; element = guard.Next()) {
        OBJSYS_SyncEntry *entry = *element;
        if (!FromCalledObject(entry->target, *source)) continue;
        const bool takes = isAnswer && block->syncId == entry->syncId && ReachesCaller(entry->source, object->handle);
        if (!takes) {
          entry->timeStamp = now;
          continue;
        }
        // One answer per call: a second one that matches is dropped.
        if (entry->answer == nullptr) {
          entry->answer = CopyAnswer(block, __func__, (uint16_t)__LINE__);
          if (entry->answer == nullptr) {
            *result = 0;
            return true;
          }
          WakeWaiter(entry);
        }
        stored = true;
        break;
      }
      // An answer from an object of this machine may be meant for a local call that has not
      // entered the list yet (its handler handed the answer to this thread).
      if (!stored && isAnswer && OBJSYS_IsObjectIdLocal(*source) && AnyLocalCallInDispatch()) {
        if (!KeepEarlyAnswer(object, source, block)) {
          *result = 0;
          return true;
        }
        stored = true;
      }
    }
    if (stored) {
      *result = 1;
      return true;
    }
  }
  if (isAnswer) {
    ERR_PushMessage(ERR_Warning, ERR_Administrator, "Sync entry not found.\n");
    *result = 0;
    return true;
  }
  return false;
}

}  // namespace

namespace OBJSYS_Dispatch {

[[gnu::tls_model("initial-exec")]] constinit thread_local ChainSet ChainSets[1u << ChainSetBits] = {};
std::atomic<uint32_t> PendingCount{0};

[[gnu::noinline]] uint32_t CallLocalFully(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                          OBJSYS_MethodBlock *block) {
  if (object == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Invalid target object.\n");
    return 0;
  }
  if (block == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Invalid block.\n");
    return 0;
  }
  // A call while no call waits goes straight to the object.
  if ((block->flags & OBJSYS_BlockAnswer) != 0 || PendingCount.load() != 0) [[unlikely]] {
    uint32_t settled = 0;
    if (DeliverToWaitingCalls(object, source, block, &settled)) return settled;
  }

  // The acknowledge names the object by the id it had when the call began: the handler may
  // delete the object.
  const uint32_t handle = object->handle;
  const uint32_t result = DispatchToClass(object, source, object->classRecord, block);
  if (block->flags & OBJSYS_BlockAsync) return result;
  return AcknowledgeCall(source, handle, block, result);
}

[[gnu::noinline]] uint32_t AcknowledgeCall(OBJSYS_ObjectIdClass *source, uint32_t handle, OBJSYS_MethodBlock *block,
                                           uint32_t result) {
  block->flags |= OBJSYS_BlockAsync;
  SendAcknowledge(source, OBJSYS_MakeLocalObjectId(handle), block->syncId, result);
  return result;
}

}  // namespace OBJSYS_Dispatch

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
  if (OBJSYS_IsObjectIdLocal(*target)) return OBJSYS_CallLocalMethodInPlace(LocalObject(target->handle), source, block);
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
  return OBJSYS_CallLocalMethodInPlace(object, source, block);
}

uint32_t OBJSYS_CallLocalClassMethod(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                     OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  if (block == nullptr) return 0;
  return DispatchToClass(object, source, classRecord, block);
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

const OBJSYS_MethodEntry *OBJSYS_FindChainMethod(const OBJSYS_ClassRecord *classRecord, uint32_t hash) {
  if (classRecord == nullptr) return nullptr;
  if (const ChainSlot *slot = OBJSYS_Dispatch::RememberedLookUp(classRecord, hash)) return slot->entry;
  OBJSYS_ClassRecord *definer = nullptr;
  return SearchChain(classRecord, hash, &definer);
}

uint32_t OBJSYS_GetWaitingCallCount() { return PendingCount.load(); }

uint32_t OBJSYS_TakeAwaitedAnswer(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  const OBJSYS_MethodBlock *block) {
  SyncList *list = pendingList.load();
  if (object == nullptr || source == nullptr || block == nullptr || (block->flags & OBJSYS_BlockAnswer) == 0 ||
      list == nullptr || PendingCount.load() == 0)
    return 0;
  SyncGuard guard(list, "OBJSYS_TakeAwaitedAnswer");
  // The first entry that takes it, as OBJSYS_CallLocalMethod finds it.
  OBJSYS_SyncEntry *taker = nullptr;
  for (OBJSYS_SyncEntry **element = guard.First(); element != nullptr && taker == nullptr; element = guard.Next())
    if (FromCalledObject((*element)->target, *source) && block->syncId == (*element)->syncId &&
        ReachesCaller((*element)->source, object->handle))
      taker = *element;
  if (taker == nullptr || taker->answer != nullptr) return 0;
  const uint32_t size = block->length + OBJSYS_BlockHeaderSize;
  void *copy = MEM_GetMemQuiet(size);
  if (copy == nullptr) return 0;
  memcpy(copy, block, size);
  const uint64_t now = Now();
  for (OBJSYS_SyncEntry **element = guard.First(); element != nullptr && *element != taker; element = guard.Next())
    if (FromCalledObject((*element)->target, *source)) (*element)->timeStamp = now;
  taker->answer = static_cast<OBJSYS_MethodBlock *>(copy);
  WakeWaiter(taker);
  return 1;
}

uint32_t OBJSYS_ReleaseBlock(OBJSYS_MethodBlock *block) {
  if (block != nullptr) MEM_FreeMem(&block);
  return 1;
}

const char *OBJSYS_GetLocalOnlyMethod(uint32_t nameHash) {
  for (const char *name : LocalOnlyMethods)
    if (nameHash == OBJSYS_GetHashCode(name, static_cast<uint32_t>(strlen(name)))) return name;
  return nullptr;
}

uint32_t OBJSYS_CallReceivedMethod(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block,
                                   uint32_t received, uint32_t grantedLevel) {
  if (!OBJSYS_CheckBlockBytes(block, received)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Received method block has an invalid length.\n");
    return 0;
  }
  if (const char *name = OBJSYS_GetLocalOnlyMethod(block->nameHash)) {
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
