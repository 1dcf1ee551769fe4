// The expression pool and the node functions: taking, growing, releasing, copying and replacing nodes.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"
#include "kernel/memory/poison.h"

// In the test build a node on the free list is poisoned, so that any use of a released node is
// caught where it happens.
#define ISP_PoisonNode(node) MEM_PoisonBytes((node), sizeof(ISP_Expression))
#define ISP_UnpoisonNode(node) MEM_UnpoisonBytes((node), sizeof(ISP_Expression))
#define ISP_UnpoisonBytes(at, bytes) MEM_UnpoisonBytes((at), (bytes))

namespace {

// One allocation of the pool: the block allocated before it, its record count, then the records.
struct ISP_PoolBlock {
  ISP_PoolBlock *Previous;
  uint32_t Count;
  uint32_t Reserved;
};
static_assert(sizeof(ISP_PoolBlock) % alignof(ISP_PoolRecord) == 0, "records follow the block header aligned");

inline ISP_PoolRecord *ISP_BlockRecords(ISP_PoolBlock *block) { return (ISP_PoolRecord *)(block + 1); }

// The process-wide pool. Free records are kept in batches of ISP_BatchSize, each a chain
// through Links.Next whose first record links the next batch through Links.Prev, and loose
// records (from a growth step or an ending thread that made no whole batch) in one chain
// through Links.Next. Records in use are on no list: they are counted, and found in their blocks
// at clean-up. Each thread keeps its own cache of free records (below), which it fills from and
// gives back to these lists a batch at a time, so the pool lock is taken once per batch.
struct ISP_ExpressionPool {
  ISP_PoolRecord *Batches;
  ISP_PoolRecord *Loose;
  uint32_t LooseCount;
  ISP_PoolBlock *Blocks;        // newest first
  std::atomic<uint32_t> Total;  // records in all blocks
  // Records in use = Adjust + the sum of every listed thread's count. A thread that ends adds
  // its count here; clean-up subtracts what it found, so that the next start counts from 0.
  std::atomic<int64_t> Adjust;
  // Raised by every clean-up: a thread cache filled before it holds records of freed blocks and
  // is dropped unused.
  std::atomic<uint32_t> Epoch;
};
alignas(64) constinit ISP_ExpressionPool ISP_Pool = {nullptr, nullptr, 0, nullptr, 0, 0, 1};

const uint32_t ISP_BatchSize = 128;

// Marks a record in use in both its links.
inline void ISP_MarkInUse(LIST_Link *links) { links->Next = links->Prev = &ISP_PoolInUseMark; }
// A free record's backward link is never null: the first record of a shared batch links the
// next batch there, every other free record holds the free mark (so does the last batch).
inline ISP_PoolRecord *ISP_NextBatch(const ISP_PoolRecord *first) {
  return first->Links.Prev == &ISP_PoolFreeMark ? nullptr : (ISP_PoolRecord *)first->Links.Prev;
}
inline ISP_PoolRecord *ISP_NextRecord(const ISP_PoolRecord *record) { return (ISP_PoolRecord *)record->Links.Next; }

const uint32_t ISP_InitialPoolSize = 512;
std::atomic<uint32_t> ISP_PoolGrowGranuality{1024};
std::atomic<uint32_t> ISP_PoolShrinkGranuality{1};
// Growths since the step was last set. The first two take the step itself; each later one
// doubles the one before, up to ISP_DoublingBound records (or the step, when it is larger) and
// never more than the pool already holds, so that a large value is made with a few blocks
// instead of hundreds while a pool that grows now and then keeps growing by the step.
std::atomic<uint32_t> ISP_GrowthsAtStep{0};
const uint32_t ISP_DoublingBound = 1u << 17;

uint32_t ISP_NextGrowth(uint32_t step) {
  const uint32_t k = ISP_GrowthsAtStep.fetch_add(1, std::memory_order_relaxed);
  if (k < 2) return step;
  const uint64_t doubled = (uint64_t)step << (k - 1 < 20 ? k - 1 : 20);
  uint64_t bound = ISP_DoublingBound;
  const uint64_t total = ISP_Pool.Total.load(std::memory_order_relaxed);
  if (total < bound) bound = total;
  if (bound < step) bound = step;
  return (uint32_t)(doubled < bound ? doubled : bound);
}
// The thread that started the pool (the main thread): only there is a memory context switched.
std::thread::id ISP_PoolThread;

// The pool lock. It guards the shared lists and nothing else, and is held only for a few pointer
// moves: never while memory is allocated, freed or a message printed, so it is never entered
// twice by one thread. A short spin, then the waiting thread yields. Constant-initialised, so it
// works before and after everything else of the program.
class ISP_PoolLockClass {
 public:
  void Enter() {
    for (uint32_t spins = 0; Held.exchange(1, std::memory_order_acquire);) {
      while (Held.load(std::memory_order_relaxed)) {
        if (++spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
          __builtin_ia32_pause();
#endif
        } else {
          std::this_thread::yield();
        }
      }
    }
  }
  void Leave() { Held.store(0, std::memory_order_release); }

 private:
  std::atomic<uint32_t> Held{0};
};
// On a cache line of its own, so that threads waiting for it do not slow the holder down.
alignas(64) constinit ISP_PoolLockClass ISP_PoolLock;

// Holds the pool lock for a scope.
class ISP_PoolGuard {
 public:
  ISP_PoolGuard() { ISP_PoolLock.Enter(); }
  ~ISP_PoolGuard() { ISP_PoolLock.Leave(); }
  ISP_PoolGuard(const ISP_PoolGuard &) = delete;
  ISP_PoolGuard &operator=(const ISP_PoolGuard &) = delete;
};

// A thread's cache of free records, newest first (the record released last is the one taken
// next, while its memory is still warm), chained through Links.Next. Only its own thread touches
// it, but for InUse, which the thread writes alone and the pool's count reads from any thread.
struct ISP_ThreadCache {
  ISP_PoolRecord *Top;
  uint32_t Count;
  uint32_t Epoch;               // the pool's epoch when the cache was filled
  std::atomic<int64_t> InUse;   // records this thread took less those it released
  ISP_ThreadCache *NextListed;  // the list of caches whose counts make up the pool's count
  ISP_ThreadCache *PrevListed;
  uint8_t Listed;
  uint8_t Ended;  // the thread is ending: its records go straight to the shared lists
};
constinit thread_local ISP_ThreadCache ISP_Cache = {nullptr, 0, 0, 0, nullptr, nullptr, 0, 0};

// The listed caches, under their own lock (never held together with the pool lock but inside it).
std::mutex ISP_CacheListLock;
ISP_ThreadCache *ISP_CacheList = nullptr;

// Pushes a chain of records (first to last, count of them) onto the loose list; the caller holds
// the pool lock.
void ISP_PushLoose(ISP_PoolRecord *first, ISP_PoolRecord *last, uint32_t count) {
  last->Links.Next = (LIST_Link *)ISP_Pool.Loose;
  ISP_Pool.Loose = first;
  ISP_Pool.LooseCount += count;
}
// Pushes a whole batch; the caller holds the pool lock.
void ISP_PushBatch(ISP_PoolRecord *first) {
  first->Links.Prev = ISP_Pool.Batches ? (LIST_Link *)ISP_Pool.Batches : &ISP_PoolFreeMark;
  ISP_Pool.Batches = first;
}

// Gives every record of the cache back to the shared lists and empties it (a cache of an
// earlier epoch is dropped: its records went with their blocks).
void ISP_DrainCache(ISP_ThreadCache &cache) {
  if (cache.Top && cache.Epoch == ISP_Pool.Epoch.load(std::memory_order_relaxed)) {
    ISP_PoolRecord *last = cache.Top;
    while (ISP_NextRecord(last)) last = ISP_NextRecord(last);
    ISP_PoolGuard guard;
    ISP_PushLoose(cache.Top, last, cache.Count);
  }
  cache.Top = nullptr;
  cache.Count = 0;
}

// Ends a thread's use of its cache: its records go back, its count stays in the pool's count.
struct ISP_CacheOwner {
  ~ISP_CacheOwner() {
    ISP_ThreadCache &cache = ISP_Cache;
    if (!cache.Listed) return;
    {
      std::lock_guard<std::mutex> guard(ISP_CacheListLock);
      ISP_Pool.Adjust.fetch_add(cache.InUse.load(std::memory_order_relaxed), std::memory_order_relaxed);
      cache.InUse.store(0, std::memory_order_relaxed);
      if (cache.PrevListed) cache.PrevListed->NextListed = cache.NextListed;
      else ISP_CacheList = cache.NextListed;
      if (cache.NextListed) cache.NextListed->PrevListed = cache.PrevListed;
      cache.Listed = 0;
    }
    cache.Ended = 1;
    ISP_DrainCache(cache);
  }
};
thread_local ISP_CacheOwner ISP_CacheOwnerOfThread;

// Lists the thread's cache, so that its count is summed, and arranges for its ending.
__attribute__((noinline)) void ISP_ListCache(ISP_ThreadCache &cache) {
  // Made on first use: its destructor runs when the thread ends.
  ISP_CacheOwner *volatile owner = &ISP_CacheOwnerOfThread;
  (void)owner;
  std::lock_guard<std::mutex> guard(ISP_CacheListLock);
  cache.PrevListed = nullptr;
  cache.NextListed = ISP_CacheList;
  if (ISP_CacheList) ISP_CacheList->PrevListed = &cache;
  ISP_CacheList = &cache;
  cache.Listed = 1;
}

inline void ISP_CountInUse(ISP_ThreadCache &cache, int64_t change) {
  if (cache.Ended) {
    ISP_Pool.Adjust.fetch_add(change, std::memory_order_relaxed);
    return;
  }
  if (!cache.Listed) ISP_ListCache(cache);
  cache.InUse.store(cache.InUse.load(std::memory_order_relaxed) + change, std::memory_order_relaxed);
}

// Fills the empty cache with a batch (or what loose records there are, up to a batch) from the
// shared lists. 0 when they are empty.
__attribute__((noinline)) uint32_t ISP_FillCache(ISP_ThreadCache &cache) {
  cache.Top = nullptr;
  cache.Count = 0;
  cache.Epoch = ISP_Pool.Epoch.load(std::memory_order_relaxed);
  ISP_PoolGuard guard;
  if (ISP_PoolRecord *batch = ISP_Pool.Batches) {
    ISP_Pool.Batches = ISP_NextBatch(batch);
    cache.Top = batch;
    cache.Count = ISP_BatchSize;
    return 1;
  }
  if (!ISP_Pool.Loose) return 0;
  ISP_PoolRecord *first = ISP_Pool.Loose, *last = first;
  uint32_t count = 1;
  while (count < ISP_BatchSize && ISP_NextRecord(last)) {
    last = ISP_NextRecord(last);
    count++;
  }
  ISP_Pool.Loose = ISP_NextRecord(last);
  ISP_Pool.LooseCount -= count;
  last->Links.Next = nullptr;
  cache.Top = first;
  cache.Count = count;
  return 1;
}

// A cache that holds two batches gives its older one back to the shared batches.
__attribute__((noinline)) void ISP_SpillCache(ISP_ThreadCache &cache) {
  ISP_PoolRecord *keep = cache.Top;
  for (uint32_t i = 1; i < ISP_BatchSize; i++) keep = ISP_NextRecord(keep);
  ISP_PoolRecord *older = ISP_NextRecord(keep);
  keep->Links.Next = nullptr;
  cache.Count = ISP_BatchSize;
  ISP_PoolGuard guard;
  ISP_PushBatch(older);
}

// One record from the shared lists, for a thread that is ending; the caller holds the pool lock.
// A batch that is broken up for it leaves its other records loose.
ISP_PoolRecord *ISP_TakeShared() {
  if (ISP_PoolRecord *record = ISP_Pool.Loose) {
    ISP_Pool.Loose = ISP_NextRecord(record);
    ISP_Pool.LooseCount--;
    return record;
  }
  ISP_PoolRecord *batch = ISP_Pool.Batches;
  if (!batch) return nullptr;
  ISP_Pool.Batches = ISP_NextBatch(batch);
  if (ISP_PoolRecord *rest = ISP_NextRecord(batch)) {
    ISP_PoolRecord *last = rest;
    uint32_t count = 1;
    for (; ISP_NextRecord(last); count++) last = ISP_NextRecord(last);
    ISP_PushLoose(rest, last, count);
  }
  return batch;
}

// Takes a record from the thread's cache; null when the cache and the shared lists are empty.
inline ISP_PoolRecord *ISP_TakeRecord() {
  ISP_ThreadCache &cache = ISP_Cache;
  if (__builtin_expect(!cache.Top || cache.Epoch != ISP_Pool.Epoch.load(std::memory_order_relaxed), 0)) {
    if (cache.Ended) {
      ISP_PoolGuard guard;
      return ISP_TakeShared();
    }
    if (!ISP_FillCache(cache)) return nullptr;
  }
  ISP_PoolRecord *record = cache.Top;
  cache.Top = ISP_NextRecord(record);
  cache.Count--;
  return record;
}

// Gives a record back to the thread's cache (an ending thread's to the loose list).
inline void ISP_GiveRecord(ISP_PoolRecord *record) {
  ISP_ThreadCache &cache = ISP_Cache;
  record->Links.Prev = &ISP_PoolFreeMark;
  if (__builtin_expect(cache.Epoch != ISP_Pool.Epoch.load(std::memory_order_relaxed) || cache.Ended, 0)) {
    if (cache.Ended) {
      ISP_PoolGuard guard;
      ISP_PushLoose(record, record, 1);
      return;
    }
    // A cache of an earlier pool holds nothing that may be used.
    cache.Top = nullptr;
    cache.Count = 0;
    cache.Epoch = ISP_Pool.Epoch.load(std::memory_order_relaxed);
  }
  record->Links.Next = (LIST_Link *)cache.Top;
  cache.Top = record;
  if (++cache.Count >= 2 * ISP_BatchSize) ISP_SpillCache(cache);
}

// 1 when the node's record may go back to the free list: a built-in record, or any other node
// outside the pool, never may.
uint32_t ISP_CheckPoolNode(const ISP_Expression *node) {
  if (!ISP_IsBuiltInRecord(node) && ISP_IsPoolNode(node)) return 1;
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "ISP_RemoveExpressionDefine", ERR_Error, ERR_Administrator,
                        "ISP_RemoveExpression, Expression is not from the expression pool.\n");
  return 0;
}

// Releases what the node owns, walking its tree with a list of pending nodes instead of
// recursion, and chains every released node onto *done through its Args field. Static nodes are
// skipped; nodes that are not from the pool are reported and left alone.
void ISP_CollectRelease(ISP_Expression *node, ISP_Expression **done) {
  ISP_Expression *pending = nullptr;  // linked through Next, which a released node no longer needs
  int64_t bytes = 0;
  for (ISP_Expression *n = node; n;) {
    if (ISP_OwnsData(n)) {
      bytes += n->Length;
      MEM_FreeMem(&n->Data);
    }
    ISP_Expression *head = n->Head;
    if (head && !ISP_IsStatic(head) && ISP_CheckPoolNode(head)) {
      head->Next = pending;
      pending = head;
    }
    for (ISP_Expression *arg = n->Args; arg;) {
      ISP_Expression *next = arg->Next;
      if (!ISP_IsStatic(arg) && ISP_CheckPoolNode(arg)) {
        arg->Next = pending;
        pending = arg;
      }
      arg = next;
    }
    n->Args = *done;
    *done = n;
    n = pending;
    if (n) pending = n->Next;
  }
  if (bytes) ISP_CountBudgetBytes(-bytes);
}

// A release of more records than this gives the rest of them back in address order.
const int64_t ISP_OrderedReleaseAfter = 4096;

// Gives a released node's record back to this thread's cache, its node poisoned.
inline void ISP_GiveNode(ISP_Expression *node) {
  ISP_PoisonNode(node);
  ISP_GiveRecord(ISP_RecordOf(node));
}

// Gives at most limit records of a chain made by ISP_CollectRelease back to this thread's
// cache, in chain order (the last given is taken first), counting them; the rest of the chain.
ISP_Expression *ISP_ReturnInChainOrder(ISP_Expression *done, int64_t limit, int64_t *count) {
  for (; done && limit > 0; limit--) {
    ++*count;
    ISP_Expression *next = done->Args;
    ISP_GiveNode(done);
    done = next;
  }
  return done;
}

// Gives the records of the chain back so that the thread takes them again in address order:
// a large value built later lies in memory in the order it is walked, however scattered the
// released value's records were. Records that already lie in order, one way or the other (the
// usual case for a value built in one go), go back in chain order without a sort; so do all of
// them when there is no memory for the sort.
__attribute__((noinline)) void ISP_ReturnInAddressOrder(ISP_Expression *done, int64_t *count) {
  std::vector<ISP_Expression *> records;
  size_t descents = 0;
  try {
    for (ISP_Expression *n = done; n; n = n->Args) {
      descents += !records.empty() && std::greater<ISP_Expression *>()(records.back(), n);
      records.push_back(n);
    }
  } catch (const std::bad_alloc &) {
    ISP_ReturnInChainOrder(done, INT64_MAX, count);
    return;
  }
  // Out of order: more than one step in 64 against the chain's main direction.
  const size_t ascents = records.size() - 1 - descents;
  if (std::min(descents, ascents) * 64 > records.size())
    std::sort(records.begin(), records.end(), std::greater<ISP_Expression *>());
  for (ISP_Expression *n : records) ISP_GiveNode(n);
  *count += (int64_t)records.size();
}

// Gives the records of a chain made by ISP_CollectRelease back to this thread's cache: the
// first few thousand in chain order, the rest of a large release in address order.
void ISP_ReturnRecords(ISP_Expression *done) {
  if (!done) return;
  int64_t count = 0;
  done = ISP_ReturnInChainOrder(done, ISP_OrderedReleaseAfter, &count);
  if (done) ISP_ReturnInAddressOrder(done, &count);
  ISP_CountInUse(ISP_Cache, -count);
  ISP_CountBudgetNodes(-count);
}

// A new node with the fields of source and its own copy of owned data; Next, Head and Args null.
ISP_Expression *ISP_CopyNode(const ISP_Expression *source, const char *function) {
  // Text below the system level copies only what fits its budgets: a copy that would cross one
  // stops at the node that would, before anything more is taken.
  const uint32_t owned = source->Length > 0 && ISP_OwnsData(source);
  if (!ISP_CheckBudgetFor(1, owned ? source->Length : 0)) return nullptr;
  ISP_Expression *copy = ISP_NewExpressionDefine();
  if (!copy) return nullptr;
  copy->Next = nullptr;
  copy->SymbolId = source->SymbolId;
  copy->Spare = 0;
  copy->Flags = source->Flags;
  copy->Length = source->Length;
  copy->Data = source->Data;
  copy->Head = nullptr;
  copy->Args = nullptr;
  copy->Real = source->Real;
  if (owned) {
    copy->Data = (char *)MEM_GetMem(source->Length);
    if (!copy->Data) {
      ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_Administrator,
                            "ISP_DupExpression, Failed to allocate memory for expression data.\n");
      ISP_RemoveExpressionDefine(copy);
      return nullptr;
    }
    std::memcpy(copy->Data, source->Data, source->Length);
    ISP_CountBudgetBytes(source->Length);
  }
  return copy;
}

// Deep copy of one node (its siblings are not copied). Nodes still to fill are kept on a list
// through their own Head (the node they copy) and Args (the next on the list), so that nesting
// of any depth is copied without recursion. A copy that fails is released whole.
ISP_Expression *ISP_CopyTree(const ISP_Expression *source, const char *function) {
  if (ISP_IsStatic(source)) return const_cast<ISP_Expression *>(source);
  ISP_Expression *root = ISP_CopyNode(source, function);
  if (!root) return nullptr;
  root->Head = const_cast<ISP_Expression *>(source);
  ISP_Expression *pending = root;
  while (pending) {
    ISP_Expression *copy = pending;
    const ISP_Expression *from = copy->Head;
    pending = copy->Args;
    copy->Head = nullptr;
    copy->Args = nullptr;
    if (const ISP_Expression *head = from->Head) {
      if (ISP_IsStatic(head)) {
        copy->Head = const_cast<ISP_Expression *>(head);
      } else {
        ISP_Expression *child = ISP_CopyNode(head, function);
        if (!child) goto failed;
        child->Head = const_cast<ISP_Expression *>(head);
        child->Args = pending;
        pending = child;
        copy->Head = child;
      }
    }
    ISP_Expression **tail = &copy->Args;
    for (const ISP_Expression *arg = from->Args; arg; arg = arg->Next) {
      if (ISP_IsStatic(arg)) {
        // A static node has no siblings; it is shared together with whatever follows it.
        *tail = const_cast<ISP_Expression *>(arg);
        break;
      }
      ISP_Expression *child = ISP_CopyNode(arg, function);
      if (!child) goto failed;
      child->Head = const_cast<ISP_Expression *>(arg);
      child->Args = pending;
      pending = child;
      *tail = child;
      tail = &child->Next;
    }
  }
  return root;

failed:
  // Every node still pending is linked into the copy already: make it a bare node, then release.
  while (pending) {
    ISP_Expression *next = pending->Args;
    pending->Head = nullptr;
    pending->Args = nullptr;
    pending = next;
  }
  ISP_ReleaseExpression(root);
  return nullptr;
}

// Deep copy of a chain of siblings.
ISP_Expression *ISP_CopyChain(const ISP_Expression *first, const char *function) {
  ISP_Expression *chain = nullptr;
  ISP_Expression **tail = &chain;
  for (const ISP_Expression *node = first; node; node = node->Next) {
    ISP_Expression *copy = ISP_CopyTree(node, function);
    if (!copy) {
      ISP_FreeFullExpressionDefine(chain);
      return nullptr;
    }
    *tail = copy;
    if (ISP_IsStatic(node)) break;
    tail = &copy->Next;
  }
  return chain;
}

}  // namespace

constinit LIST_Link ISP_PoolInUseMark = {nullptr, nullptr};
constinit LIST_Link ISP_PoolFreeMark = {nullptr, nullptr};

ISP_Expression *ISP_NewExpressionDefine() {
  for (;;) {
    if (ISP_PoolRecord *record = ISP_TakeRecord()) {
      ISP_MarkInUse(&record->Links);
      ISP_CountInUse(ISP_Cache, 1);
      ISP_Expression *node = &record->Node;
      ISP_UnpoisonNode(node);
      ISP_CountBudgetNodes(1);
      return node;
    }
    // No free record is left: grow by the current step (a step of 0 could never satisfy the
    // take, so it counts as 1). The block is made outside the lock; another thread may take from
    // it first, and then this one looks again.
    const uint32_t step = ISP_PoolGrowGranuality.load(std::memory_order_relaxed);
    if (!ISP_GrowPool(ISP_NextGrowth(step ? step : 1))) {
      ERR_PushMessage(ERR_FatalError, ERR_Administrator, "ISP_NewExpression, Failed to grow expression pool.\n");
      return nullptr;
    }
  }
}

uint32_t ISP_GrowPool(uint32_t count) {
  if (count == 0) return 1;
  // The block's size must fit the allocator's 32-bit size; a count whose size would wrap is
  // refused as an exhausted heap is.
  const uint64_t bytes = (uint64_t)sizeof(ISP_PoolBlock) + (uint64_t)count * sizeof(ISP_PoolRecord);
  ISP_PoolBlock *block = nullptr;
  if (bytes > 0xFFFFFFFFull) {
    ERR_PushMessage(ERR_FatalError, ERR_User, "Insufficient memory.\n");
  } else {
    // Pool memory is never charged to an object's memory context.
    const bool switchContext = std::this_thread::get_id() == ISP_PoolThread;
    MEM_Context *context = switchContext ? MEM_GetCurrentContext() : nullptr;
    if (switchContext) MEM_SetCurrentContext(nullptr);
    block = (ISP_PoolBlock *)MEM_GetMem((uint32_t)bytes);
    if (switchContext) MEM_SetCurrentContext(context);
  }
  if (!block) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "ISP_GrowPool, Failed to allocate new expression pool.\n");
    return 0;
  }
  // A block of several large pages is backed by large pages where the system can: filling it
  // then takes a few page faults instead of one for every 4 KiB.
  if (bytes >= (8u << 20)) MEM_AdviseLargePages(block, (size_t)bytes);
  block->Count = count;
  block->Reserved = 0;
  ISP_PoolRecord *records = ISP_BlockRecords(block);
  // The records are chained in address order before the lock is taken, cut into batches (the
  // first batch on top, so that a fresh block hands its records out in address order) and a
  // loose rest, then linked in at once.
  for (uint32_t i = 0; i < count; i++) {
    const bool endsBatch = (i + 1) % ISP_BatchSize == 0 || i + 1 == count;
    records[i].Links.Next = endsBatch ? nullptr : &records[i + 1].Links;
    records[i].Links.Prev = &ISP_PoolFreeMark;
    ISP_PoisonNode(&records[i].Node);
  }
  const uint32_t whole = count / ISP_BatchSize, rest = count % ISP_BatchSize;
  ISP_PoolGuard guard;
  if (rest) ISP_PushLoose(&records[whole * ISP_BatchSize], &records[count - 1], rest);
  for (uint32_t b = whole; b-- > 0;) ISP_PushBatch(&records[b * ISP_BatchSize]);
  block->Previous = ISP_Pool.Blocks;
  ISP_Pool.Blocks = block;
  ISP_Pool.Total.fetch_add(count, std::memory_order_relaxed);
  return 1;
}

// A pool node that is a leaf owning nothing (a number, a symbol with a shared name) goes straight
// back: 1. 0 for any other node, untouched.
inline uint32_t ISP_ReleaseLeaf(ISP_Expression *node) {
  if (node->Args || ISP_OwnsData(node) || (node->Head && !ISP_IsStatic(node->Head))) return 0;
  ISP_GiveNode(node);
  ISP_CountInUse(ISP_Cache, -1);
  ISP_CountBudgetNodes(-1);
  return 1;
}

void ISP_ReleaseExpression(ISP_Expression *node) {
  if (!node || ISP_IsStatic(node) || !ISP_CheckPoolNode(node)) return;
  if (ISP_ReleaseLeaf(node)) return;
  ISP_Expression *done = nullptr;
  ISP_CollectRelease(node, &done);
  ISP_ReturnRecords(done);
}

void ISP_FreeExpressionDefine(ISP_Expression *node) { ISP_ReleaseExpression(node); }

void ISP_FreeFullExpressionDefine(ISP_Expression *first) {
  ISP_Expression *done = nullptr;
  while (first) {
    ISP_Expression *next = first->Next;
    if (!ISP_IsStatic(first) && ISP_CheckPoolNode(first) && !ISP_ReleaseLeaf(first)) ISP_CollectRelease(first, &done);
    first = next;
  }
  ISP_ReturnRecords(done);
}

uint32_t ISP_RemoveExpressionDefine(ISP_Expression *node) {
  if (!node || !ISP_CheckPoolNode(node)) return 0;
  node->Args = nullptr;
  ISP_ReturnRecords(node);
  return 1;
}

ISP_Expression *ISP_CopyNodeAlone(const ISP_Expression *source) { return ISP_CopyNode(source, "ISP_DupExpressionDefine"); }

ISP_Expression *ISP_DupExpressionDefine(const ISP_Expression *node) {
  return node ? ISP_CopyTree(node, "ISP_DupExpressionDefine") : nullptr;
}

ISP_Expression *ISP_DupFullExpressionDefine(const ISP_Expression *node) {
  return ISP_CopyChain(node, "ISP_DupFullExpressionDefine");
}

ISP_Expression *ISP_DynamicExpressionDefine(ISP_Expression *node) {
  // A built-in record that is not static (its evaluator overwrites the bare symbol) must not be
  // changed or linked either: it gets a copy too.
  if (!node || (!ISP_IsStatic(node) && !ISP_IsBuiltInRecord(node))) return node;
  ISP_Expression *copy = ISP_NewExpressionDefine();
  if (!copy) return nullptr;
  *copy = *node;
  copy->Next = nullptr;
  copy->Flags &= (uint16_t)~ISP_FlagStatic;
  return copy;
}

uint32_t ISP_ReplaceExpressionDefine(ISP_Expression *target, const ISP_Expression *source) {
  if (ISP_IsStatic(target) || ISP_IsBuiltInRecord(target)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "ISP_ReplaceExpression, Connot replace static expressions.\n");
    return 0;
  }
  // Everything new is made before anything old goes, so that a failure leaves the target as it
  // was, and a source inside the target is copied before it is released.
  const uint16_t flags = (uint16_t)(source->Flags & ~ISP_FlagStatic);
  const uint8_t symbolId = source->SymbolId;
  const uint32_t length = source->Length;
  const double real = source->Real;
  char *data = source->Data;
  if (source->Length > 0 && !(flags & ISP_FlagNotOwned) && source->Data && !ISP_IsSharedName(source->Data)) {
    if (!ISP_CheckBudgetFor(0, source->Length)) return 0;
    data = (char *)MEM_GetMem(source->Length);
    if (!data) return 0;
    std::memcpy(data, source->Data, source->Length);
    ISP_CountBudgetBytes(source->Length);
  }
  ISP_Expression *head = source->Head ? ISP_CopyTree(source->Head, "ISP_DupExpressionDefine") : nullptr;
  ISP_Expression *args = nullptr;
  if ((source->Head && !head) ||
      (source->Args && !(args = ISP_CopyChain(source->Args, "ISP_DupFullExpressionDefine")))) {
    ISP_FreeExpressionDefine(head);
    if (data != source->Data) MEM_FreeMem(&data);
    return 0;
  }
  ISP_Expression *done = nullptr;
  if (ISP_OwnsData(target)) {
    ISP_CountBudgetBytes(-(int64_t)target->Length);
    MEM_FreeMem(&target->Data);
  }
  if (target->Head && !ISP_IsStatic(target->Head) && ISP_CheckPoolNode(target->Head))
    ISP_CollectRelease(target->Head, &done);
  for (ISP_Expression *arg = target->Args; arg;) {
    ISP_Expression *next = arg->Next;
    if (!ISP_IsStatic(arg) && ISP_CheckPoolNode(arg)) ISP_CollectRelease(arg, &done);
    arg = next;
  }
  ISP_ReturnRecords(done);
  // The source may have gone with the target's old children: only what was taken from it counts.
  target->Flags = flags;
  target->SymbolId = symbolId;
  target->Length = length;
  target->Data = data;
  target->Real = real;
  target->Head = head;
  target->Args = args;
  return 1;
}

uint32_t ISP_StartupPool() {
  ISP_PoolThread = std::this_thread::get_id();
  // A pool that grew before its start-up keeps what it has.
  if (!ISP_Pool.Blocks) ISP_GrowPool(ISP_InitialPoolSize);
  return 1;
}

uint32_t ISP_CleanupPool() {
  if (ISP_CountUsedPoolSize()) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "ISP_CleanupPool, Allocated expression pool is not empty.\n");
    uint32_t left = 0;
    for (ISP_PoolBlock *block = ISP_Pool.Blocks; block; block = block->Previous)
      for (uint32_t i = 0; i < block->Count; i++) {
        ISP_PoolRecord &record = ISP_BlockRecords(block)[i];
        if (record.Links.Next != &ISP_PoolInUseMark) continue;
        ISP_Expression *node = &record.Node;
        if (ISP_OwnsData(node)) MEM_FreeMem(&node->Data);
        left++;
      }
    GUI_StringClass text;
    text.AddString("\nExpressions left allocated: ").AddUnsigned(left).AddString("\n\n");
    ERR_PushMessage(ERR_Information, ERR_Administrator, text.GetData());
  }
  while (ISP_PoolBlock *block = ISP_Pool.Blocks) {
    ISP_Pool.Blocks = block->Previous;
    ISP_UnpoisonBytes(block, sizeof(ISP_PoolBlock) + (size_t)block->Count * sizeof(ISP_PoolRecord));
    MEM_FreeMem(&block);
  }
  GUI_StringClass text;
  text.AddString("\nTotal expression pool size: ").AddUnsigned(ISP_Pool.Total.load()).AddString("\n\n");
  ERR_PushMessage(ERR_Information, ERR_Administrator, text.GetData());
  // What was in use went with the blocks: the count starts again from 0, and every thread's
  // cache of the old blocks is dropped.
  {
    std::lock_guard<std::mutex> guard(ISP_CacheListLock);
    int64_t listed = 0;
    for (ISP_ThreadCache *cache = ISP_CacheList; cache; cache = cache->NextListed)
      listed += cache->InUse.load(std::memory_order_relaxed);
    ISP_Pool.Adjust.store(-listed, std::memory_order_relaxed);
  }
  {
    ISP_PoolGuard guard;
    ISP_Pool.Batches = nullptr;
    ISP_Pool.Loose = nullptr;
    ISP_Pool.LooseCount = 0;
    ISP_Pool.Epoch.fetch_add(1, std::memory_order_relaxed);
  }
  ISP_Cache.Top = nullptr;
  ISP_Cache.Count = 0;
  ISP_Pool.Total.store(0);
  ISP_GrowthsAtStep.store(0, std::memory_order_relaxed);
  return 1;
}

uint32_t ISP_GetPoolSize() { return ISP_Pool.Total.load(std::memory_order_relaxed); }

uint32_t ISP_CountUsedPoolSize() {
  std::lock_guard<std::mutex> guard(ISP_CacheListLock);
  int64_t count = ISP_Pool.Adjust.load(std::memory_order_relaxed);
  for (ISP_ThreadCache *cache = ISP_CacheList; cache; cache = cache->NextListed)
    count += cache->InUse.load(std::memory_order_relaxed);
  return count > 0 ? (uint32_t)count : 0;
}

uint32_t ISP_GetInitialPoolSize() { return ISP_InitialPoolSize; }
uint32_t ISP_GetPoolGrowGranuality() { return ISP_PoolGrowGranuality.load(std::memory_order_relaxed); }
void ISP_SetPoolGrowGranuality(uint32_t count) {
  ISP_PoolGrowGranuality.store(count, std::memory_order_relaxed);
  ISP_GrowthsAtStep.store(0, std::memory_order_relaxed);
}
uint32_t ISP_GetMaxPoolGrowGranuality() {
  return (uint32_t)(((64u << 20) - sizeof(ISP_PoolBlock)) / sizeof(ISP_PoolRecord));
}
uint32_t ISP_GetPoolShrinkGranuality() { return ISP_PoolShrinkGranuality.load(std::memory_order_relaxed); }
void ISP_SetPoolShrinkGranuality(uint32_t count) { ISP_PoolShrinkGranuality.store(count, std::memory_order_relaxed); }
