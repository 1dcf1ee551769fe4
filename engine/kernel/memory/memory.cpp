// The kernel allocator: ordinary blocks with their header, the byte counters, memory contexts,
// aligned blocks, byte functions and the machine's memory status.
#include "kernel/memory/memory.h"
#include "kernel/memory/memory_internal.h"
#include "kernel/error/error.h"
#include "kernel/memory/poison.h"
#include "platform/system/memory.h"
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

// The header in front of every ordinary block's data.
struct MEM_BlockHeader {
  uint32_t capacity;  // bytes of the heap block that may be used, header included
  uint32_t used;      // header plus the requested data
  // Extra bytes a moving resize asks for (low 24 bits), and how many bytes the heap's usable
  // size of the block lies above capacity (high 8 bits; MEM_SlackUnknown when it did not fit),
  // so that a free needs no second query of the heap.
  uint32_t reserveAndSlack;
  uint32_t context;  // the id of the memory context charged with the block, 0 for none
};
static_assert(sizeof(MEM_BlockHeader) == 16, "the data follows a 16-byte header");

static constexpr uint64_t MEM_HeaderBytes = sizeof(MEM_BlockHeader);
static constexpr uint64_t MEM_BlockOverhead = 32;  // header plus the slack of a new block
static constexpr uint32_t MEM_DefaultReserve = 16;
static constexpr uint32_t MEM_LargestReserve = 0xFFFFFFu;
static constexpr uint32_t MEM_SlackUnknown = 0xFFu;
static constexpr uint64_t MEM_LargestBlock = 0xFFFFFFFFu;

// A function-local record, so that static initialisers of other units may ask in any order.
static std::thread::id &MEM_MainThread() {
  static std::thread::id id;
  return id;
}

static const bool MEM_MainThreadRecorded = (MEM_RecordMainThread(), true);

// The engine frees and builds large structures again and again (lists of a million nodes
// cleared every frame, scene data loaded again): the heap keeps up to 64 MiB of freed memory
// for them instead of handing it back to the system and faulting it in again, and blocks up
// to 32 MiB come from the heap, so that blocks freed and taken again are not fresh mappings.
static const bool MEM_HeapRetentionSet = (PLAT_SetHeapRetention(64u << 20, 32u << 20), true);

static MEM_BlockHeader *MEM_HeaderOf(void *data) { return (MEM_BlockHeader *)((uint8_t *)data - MEM_HeaderBytes); }

static uint32_t MEM_ReserveOf(const MEM_BlockHeader *header) { return header->reserveAndSlack & MEM_LargestReserve; }

// Stores the heap's usable size of the block beside its capacity and returns it.
static size_t MEM_NoteUsable(MEM_BlockHeader *header) {
  const size_t usable = PLAT_HeapUsableSize(header);
  const uint64_t slack = usable >= header->capacity ? usable - header->capacity : MEM_SlackUnknown;
  header->reserveAndSlack = MEM_ReserveOf(header) | (uint32_t)(slack < MEM_SlackUnknown ? slack : MEM_SlackUnknown)
                                                        << 24;
  return usable;
}

// The usable size counted for the block; the heap is asked only when it did not fit the header.
static size_t MEM_CountedSize(MEM_BlockHeader *header) {
  const uint32_t slack = header->reserveAndSlack >> 24;
  if (slack == MEM_SlackUnknown) return PLAT_HeapUsableSize(header);
  return (size_t)header->capacity + slack;
}

// The same for a block kept in a thread's cache, whose bytes may be poisoned: the poison is lifted
// from its header first.
static size_t MEM_CountedSizeUnpoisoned(MEM_BlockHeader *header) {
  MEM_UnpoisonBytes(header, sizeof(MEM_BlockHeader));
  const uint32_t slack = header->reserveAndSlack >> 24;
  return slack == MEM_SlackUnknown ? PLAT_HeapUsableSize(header) : (size_t)header->capacity + slack;
}

// Byte counters. Each thread counts its own changes in a record of its own cache line, so the
// allocation path writes no line that other threads write; a read sums the records (and what
// threads that have ended left behind), so current bytes are exact when read.
//
// Peak bytes: the total is known exactly on a thread that alone has changed the counters since
// it last summed the records (its "others" still hold), and that thread raises its own peak at
// every increase. A thread that begins to change the counters while another holds this
// exclusive claim sums the records once and takes the claim over, so as long as threads change
// the counters one after another the peak is exact. Two threads that take the claim from each
// other before either has made MEM_HandOverRun changes with it are changing the counters at the
// same moment: then no thread holds the claim, each sums the records every MEM_SampleEvery
// changes, and the peak is the highest of those sums and of every total read, so a rise and
// fall quicker than that may be missed. The claim is taken again when a thread ends, or by a
// thread whose sample finds that no other thread has changed the counters since its last one.
namespace {

struct alignas(64) MEM_ThreadCount {
  std::atomic<int64_t> bytes;       // the thread's net change of current bytes; written by its thread
  std::atomic<int64_t> peak;        // the highest total the thread has known exactly
  std::atomic<uint64_t> changes;    // how many changes the thread has made; written by its thread
  std::atomic<uint64_t> claimedAt;  // the number of changes when it last took the claim
  // Read by its own thread only: the sum of all other records at its last sample, the others'
  // number of changes then, the changes made since without the claim, and whether it took the
  // claim and has not yet found it gone.
  int64_t others;
  uint64_t othersChanges;
  uint32_t skipped;
  bool holding;
  MEM_ThreadCount *next;  // the live list or the free list, under MEM_CountLock
  MEM_ThreadCount *prev;
};

constexpr uint32_t MEM_SampleEvery = 1024;
constexpr uint64_t MEM_HandOverRun = 64;

// Two stand-ins for the claim's holder: nobody, and the next thread takes the claim at once;
// or threads that are changing the counters together.
MEM_ThreadCount MEM_HandedOver{};
MEM_ThreadCount MEM_Together{};
// The words every allocation reads, on a line that only rare events write.
struct alignas(64) MEM_HotWords {
  std::atomic<MEM_ThreadCount *> exclusive{&MEM_HandedOver};  // the claim's holder or a stand-in
  std::atomic<MEM_Context *> currentContext{nullptr};
};
MEM_HotWords MEM_Hot;

std::mutex MEM_CountLock;  // the lists and the settled figures below
MEM_ThreadCount *MEM_LiveCounts = nullptr;
MEM_ThreadCount *MEM_FreeCounts = nullptr;  // records are reused, never freed: others may read them
int64_t MEM_SettledBytes = 0;               // bytes counted by threads that have ended or had no record
uint64_t MEM_SettledChanges = 0;            // and the number of their changes
int64_t MEM_SettledPeak = 0;                // the highest total not held in a live record
int64_t MEM_ClearedAt = 0;                  // the total at the last clear; both counters answer above it

enum : uint8_t { MEM_NoRecord, MEM_HasRecord, MEM_RecordRetired };
thread_local MEM_ThreadCount *MEM_OwnCount __attribute__((tls_model("initial-exec"))) = nullptr;
thread_local uint8_t MEM_OwnState __attribute__((tls_model("initial-exec"))) = MEM_NoRecord;

uint64_t MEM_Relaxed(const std::atomic<uint64_t> &word) { return word.load(std::memory_order_relaxed); }
int64_t MEM_Relaxed(const std::atomic<int64_t> &word) { return word.load(std::memory_order_relaxed); }

// Under MEM_CountLock: the exact total of the moment, and everybody's number of changes.
int64_t MEM_SumUnlocked(uint64_t *changes = nullptr) {
  int64_t total = MEM_SettledBytes;
  uint64_t count = MEM_SettledChanges;
  for (MEM_ThreadCount *r = MEM_LiveCounts; r; r = r->next) {
    total += MEM_Relaxed(r->bytes);
    count += MEM_Relaxed(r->changes);
  }
  if (changes) *changes = count;
  return total;
}

void MEM_RaiseSettledPeak(int64_t total) {
  if (total > MEM_SettledPeak) MEM_SettledPeak = total;
}

// The thread's record goes back to the free list when the thread ends; what it counted stays.
struct MEM_CountRetirer {
  bool armed = false;
  ~MEM_CountRetirer() {
    MEM_ThreadCount *r = MEM_OwnCount;
    if (!r) return;
    std::lock_guard<std::mutex> hold(MEM_CountLock);
    MEM_SettledBytes += MEM_Relaxed(r->bytes);
    MEM_SettledChanges += MEM_Relaxed(r->changes);
    MEM_RaiseSettledPeak(MEM_Relaxed(r->peak));
    if (r->prev)
      r->prev->next = r->next;
    else
      MEM_LiveCounts = r->next;
    if (r->next) r->next->prev = r->prev;
    r->prev = nullptr;
    r->next = MEM_FreeCounts;
    MEM_FreeCounts = r;
    // Whoever changes the counters next takes the claim at once: after the holder, or after
    // threads that changed them together, have ended, one thread is usually left.
    MEM_ThreadCount *holder = MEM_Hot.exclusive.load(std::memory_order_relaxed);
    if (holder == r || holder == &MEM_Together) MEM_Hot.exclusive.store(&MEM_HandedOver, std::memory_order_relaxed);
    MEM_OwnCount = nullptr;
    MEM_OwnState = MEM_RecordRetired;
  }
};
thread_local MEM_CountRetirer MEM_OwnRetirer;

// Sums the records and raises the peak to the sum. The thread takes the claim on a hand-over,
// and after changes made together with others once no other thread has made a change since
// its last sample (if one still does, its next change withdraws the claim again).
[[gnu::noinline, gnu::cold]] void MEM_Sample(MEM_ThreadCount *r, bool handOver) {
  std::lock_guard<std::mutex> hold(MEM_CountLock);
  uint64_t changes;
  const int64_t total = MEM_SumUnlocked(&changes);
  const uint64_t mine = MEM_Relaxed(r->changes);
  if (total > MEM_Relaxed(r->peak)) r->peak.store(total, std::memory_order_relaxed);
  const bool claim = handOver || changes - mine == r->othersChanges;
  r->others = total - MEM_Relaxed(r->bytes);
  r->othersChanges = changes - mine;
  r->skipped = 0;
  if (!claim) return;
  r->claimedAt.store(mine, std::memory_order_relaxed);
  r->holding = true;
  MEM_Hot.exclusive.store(r, std::memory_order_relaxed);
}

// A thread whose record is gone (its thread-local objects are being destroyed) or could not be
// made counts under the lock; the claim is handed over, since every holder's sum is now stale.
[[gnu::noinline, gnu::cold]] void MEM_CountSettled(int64_t delta) {
  std::lock_guard<std::mutex> hold(MEM_CountLock);
  MEM_SettledBytes += delta;
  MEM_SettledChanges++;
  if (delta > 0) MEM_RaiseSettledPeak(MEM_SumUnlocked());
  MEM_Hot.exclusive.store(&MEM_HandedOver, std::memory_order_relaxed);
}

[[gnu::noinline, gnu::cold]] MEM_ThreadCount *MEM_MakeOwnCount() {
  if (MEM_OwnState == MEM_RecordRetired) return nullptr;
  MEM_ThreadCount *r;
  {
    std::lock_guard<std::mutex> hold(MEM_CountLock);
    r = MEM_FreeCounts;
    if (r)
      MEM_FreeCounts = r->next;
    else
      r = static_cast<MEM_ThreadCount *>(std::aligned_alloc(alignof(MEM_ThreadCount), sizeof(MEM_ThreadCount)));
    if (!r) return nullptr;
    new (r) MEM_ThreadCount{};
    r->next = MEM_LiveCounts;
    if (MEM_LiveCounts) MEM_LiveCounts->prev = r;
    MEM_LiveCounts = r;
  }
  MEM_OwnCount = r;
  MEM_OwnState = MEM_HasRecord;
  MEM_OwnRetirer.armed = true;  // the first use makes the thread's retirer, to run when it ends
  return r;
}

// Whether a holder has made MEM_HandOverRun changes with the claim.
bool MEM_LongRun(const MEM_ThreadCount *holder) {
  return MEM_Relaxed(holder->changes) - MEM_Relaxed(holder->claimedAt) >= MEM_HandOverRun;
}

[[gnu::noinline]] void MEM_CountShared(MEM_ThreadCount *r, MEM_ThreadCount *holder, int64_t delta) {
  if (!r && !(r = MEM_MakeOwnCount())) {
    MEM_CountSettled(delta);
    return;
  }
  // The claim is taken over unless two threads are passing it to and fro.
  const bool together =
      holder == &MEM_Together || (holder != &MEM_HandedOver && r->holding && !MEM_LongRun(r) && !MEM_LongRun(holder));
  r->holding = false;
  // The claim is withdrawn before the count changes, so its holder never sums over a change it
  // has not seen for longer than the change takes.
  if (together && holder != &MEM_Together) MEM_Hot.exclusive.store(&MEM_Together, std::memory_order_relaxed);
  r->bytes.store(MEM_Relaxed(r->bytes) + delta, std::memory_order_relaxed);
  r->changes.store(MEM_Relaxed(r->changes) + 1, std::memory_order_relaxed);
  if (!together || ++r->skipped >= MEM_SampleEvery) MEM_Sample(r, !together);
}

}  // namespace

// The counting step of every allocation, resize and free: on the thread that holds the claim
// it touches the thread's own record only.
[[gnu::always_inline]] static inline void MEM_Count(int64_t delta) {
  MEM_ThreadCount *holder = MEM_Hot.exclusive.load(std::memory_order_relaxed);
  MEM_ThreadCount *r = MEM_OwnCount;
  if (holder != r) {
    // Changes made together with other threads, between two samples.
    if (holder == &MEM_Together && r && r->skipped + 1 < MEM_SampleEvery) {
      r->holding = false;
      r->bytes.store(MEM_Relaxed(r->bytes) + delta, std::memory_order_relaxed);
      r->changes.store(MEM_Relaxed(r->changes) + 1, std::memory_order_relaxed);
      r->skipped++;
      return;
    }
    MEM_CountShared(r, holder, delta);
    return;
  }
  const int64_t bytes = MEM_Relaxed(r->bytes) + delta;
  r->bytes.store(bytes, std::memory_order_relaxed);
  r->changes.store(MEM_Relaxed(r->changes) + 1, std::memory_order_relaxed);
  if (delta > 0 && r->others + bytes > MEM_Relaxed(r->peak))
    r->peak.store(r->others + bytes, std::memory_order_relaxed);
}

void MEM_CountBytes(int64_t delta) { MEM_Count(delta); }

// Both counters of the moment, above the last clear; a read also counts as a sample of the peak.
static void MEM_ReadCounters(int64_t *current, int64_t *peak) {
  std::lock_guard<std::mutex> hold(MEM_CountLock);
  const int64_t total = MEM_SumUnlocked();
  MEM_RaiseSettledPeak(total);
  int64_t highest = MEM_SettledPeak;
  for (MEM_ThreadCount *r = MEM_LiveCounts; r; r = r->next) {
    const int64_t p = r->peak.load(std::memory_order_relaxed);
    if (p > highest) highest = p;
  }
  *current = total - MEM_ClearedAt;
  *peak = highest - MEM_ClearedAt;
}

static uint32_t MEM_Saturate(int64_t value) {
  if (value < 0) return 0;
  return value > (int64_t)MEM_LargestBlock ? 0xFFFFFFFFu : (uint32_t)value;
}

// The out-of-memory report. Building and printing it may allocate again; a report made while
// this thread is already reporting is dropped, so the chain stays bounded.
void MEM_ReportNoMemory(uint16_t line, const char *function) {
  static thread_local bool reporting = false;
  if (reporting) return;
  reporting = true;
  ERR_PushMessageDefine(__FILE__, line, function, ERR_FatalError, ERR_User, "Insufficient memory.\n");
  reporting = false;
}

// Small blocks freed on a thread are kept in a cache of that thread, one list per size class,
// and handed out again by the thread's next allocations of that class, so that the common
// allocate-and-free pair touches only the thread's own storage. A block of class c has at
// least 16 c usable bytes: small blocks are taken from the heap rounded up to their class, and
// a freed block joins the class its usable size reaches. A block taken from the cache has the
// capacity and reserve of a new block; it counts its own usable size. A cached block is free
// for the counters and the contexts, and in the test build its bytes are poisoned. A thread's
// cache goes back to the heap when the thread ends.
namespace {

constexpr uint32_t MEM_ClassGrain = 16;
constexpr uint32_t MEM_CachedLargest = 544;  // the heap block of 512 data bytes
constexpr uint32_t MEM_ClassCount = MEM_CachedLargest / MEM_ClassGrain + 1;
constexpr uint32_t MEM_CacheBytesPerClass = 4096;
constexpr uint32_t MEM_CacheMostBlocks = 64;
// Blocks of a few KiB that a thread frees and asks for again and again (the argument words of
// every command line take 9 KiB) are kept as well, the last few freed, each handed out again only
// for a request of exactly its size, as the heap would hand out a block of that request: asked for
// such a block, the heap first sorts everything freed before it into its bins.
constexpr uint64_t MEM_MidLargest = 16384;
constexpr uint32_t MEM_MidSlots = 2;

enum : uint8_t { MEM_CacheUnused, MEM_CacheActive, MEM_CacheRetired };

struct MEM_ThreadCache {
  void *head[MEM_ClassCount];  // the first cached block of each class; it holds the next in its data
  uint8_t count[MEM_ClassCount];
  uint8_t state;
  MEM_BlockHeader *mid[MEM_MidSlots];  // kept blocks of more than MEM_CachedLargest bytes, or null
};
thread_local MEM_ThreadCache MEM_Cache __attribute__((tls_model("initial-exec"))) = {};

// How many blocks each class's list keeps: about MEM_CacheBytesPerClass bytes, 4 to 64 blocks.
struct MEM_ClassLimits {
  uint8_t blocks[MEM_ClassCount];
  constexpr MEM_ClassLimits() : blocks() {
    for (uint32_t c = 1; c < MEM_ClassCount; c++) {
      const uint32_t fit = MEM_CacheBytesPerClass / (c * MEM_ClassGrain);
      blocks[c] = (uint8_t)(fit > MEM_CacheMostBlocks ? MEM_CacheMostBlocks : fit < 4 ? 4 : fit);
    }
  }
};
constexpr MEM_ClassLimits MEM_ClassLimit;

void *&MEM_NextCached(MEM_BlockHeader *header) { return *(void **)((uint8_t *)header + MEM_HeaderBytes); }

struct MEM_CacheFlusher {
  bool armed = false;
  ~MEM_CacheFlusher() {
    MEM_Cache.state = MEM_CacheRetired;
    for (uint32_t c = 0; c < MEM_ClassCount; c++) {
      while (MEM_BlockHeader *header = (MEM_BlockHeader *)MEM_Cache.head[c]) {
        MEM_UnpoisonBytes(header, c * MEM_ClassGrain);
        MEM_Cache.head[c] = MEM_NextCached(header);
        std::free(header);
      }
      MEM_Cache.count[c] = 0;
    }
    for (MEM_BlockHeader *&header : MEM_Cache.mid) {
      if (!header) continue;
      MEM_UnpoisonBytes(header, MEM_CountedSizeUnpoisoned(header));
      std::free(header);
      header = nullptr;
    }
  }
};
thread_local MEM_CacheFlusher MEM_OwnFlusher;

// The first block a thread caches makes the object that empties its cache when it ends.
[[gnu::noinline, gnu::cold]] bool MEM_StartCache() {
  if (MEM_Cache.state != MEM_CacheUnused) return false;
  MEM_OwnFlusher.armed = true;
  MEM_Cache.state = MEM_CacheActive;
  return true;
}

// A kept block whose capacity is the request's total, unpoisoned, or null.
inline MEM_BlockHeader *MEM_TakeMid(uint32_t total) {
  for (MEM_BlockHeader *&kept : MEM_Cache.mid) {
    if (!kept) continue;
    MEM_BlockHeader *header = kept;
    MEM_UnpoisonBytes(header, sizeof(MEM_BlockHeader));
    if (header->capacity != total) {
      MEM_PoisonBytes(header, sizeof(MEM_BlockHeader));
      continue;
    }
    kept = nullptr;
    MEM_UnpoisonBytes(header, MEM_CountedSizeUnpoisoned(header));
    return header;
  }
  return nullptr;
}

// A block of the class from the thread's cache, unpoisoned, or null.
inline MEM_BlockHeader *MEM_TakeCached(uint32_t index) {
  MEM_BlockHeader *header = (MEM_BlockHeader *)MEM_Cache.head[index];
  if (!header) return nullptr;
  MEM_UnpoisonBytes(header, index * MEM_ClassGrain);
  MEM_Cache.head[index] = MEM_NextCached(header);
  MEM_Cache.count[index]--;
  return header;
}

// Keeps the freed block in the thread's cache when its usable size is known and small, and
// its class's list has room. A sanitizer build may turn the cache off (MEM_NO_THREAD_CACHE):
// every freed block then goes back to the heap, where the sanitizer sees a use after the free
// and a fuzzer counts the release in the input that made the block.
inline bool MEM_KeepCached(MEM_BlockHeader *header) {
#ifdef MEM_NO_THREAD_CACHE
  (void)header;
  return false;
#endif
  const uint32_t slack = header->reserveAndSlack >> 24;
  const uint32_t index = (header->capacity + slack) / MEM_ClassGrain;
  if (slack == MEM_SlackUnknown || index - 1 >= MEM_ClassCount - 1) {
    if (header->capacity <= MEM_CachedLargest || header->capacity > MEM_MidLargest) return false;
    if (MEM_Cache.state != MEM_CacheActive && !MEM_StartCache()) return false;
    // The newest first, into the first free slot or else in place of the oldest, which goes back
    // to the heap.
    uint32_t slot = 0;
    while (slot < MEM_MidSlots - 1 && MEM_Cache.mid[slot]) slot++;
    if (MEM_BlockHeader *oldest = MEM_Cache.mid[slot]) {
      MEM_UnpoisonBytes(oldest, MEM_CountedSizeUnpoisoned(oldest));
      std::free(oldest);
    }
    for (uint32_t i = slot; i > 0; i--) MEM_Cache.mid[i] = MEM_Cache.mid[i - 1];
    MEM_Cache.mid[0] = header;
    MEM_PoisonBytes(header, MEM_CountedSizeUnpoisoned(header));
    return true;
  }
  if (MEM_Cache.state != MEM_CacheActive && !MEM_StartCache()) return false;
  if (MEM_Cache.count[index] >= MEM_ClassLimit.blocks[index]) return false;
  MEM_NextCached(header) = MEM_Cache.head[index];
  MEM_Cache.head[index] = header;
  MEM_Cache.count[index]++;
  MEM_PoisonBytes(header, index * MEM_ClassGrain);
  return true;
}

// Large blocks, which the heap maps one by one (above the 32 MiB of MEM_HeapRetentionSet) and
// would hand back to the system at their free: a few freed ones stay mapped for the next large
// request they fit, so that a picture or a buffer opened, closed and opened again does not fault
// its pages in afresh (each first touch of a page is a fault, costly in a virtual machine). A
// kept block is free for the counters; it serves a request of at least half its size, and the
// blocks kept hold at most MEM_LargeKeptMost bytes together. Sanitizer builds poison the kept
// bytes, and a block taken again is unpoisoned only as far as its request reaches, so that a use
// past the request is caught as on a block of its own; MEM_NO_THREAD_CACHE builds (the fuzz
// targets, whose leak check counts each release in the input that made the block) keep none.
constexpr size_t MEM_LargeKeptLeast = (size_t)32 << 20;
constexpr size_t MEM_LargeKeptMost = (size_t)256 << 20;
constexpr uint32_t MEM_LargeKeptCount = 4;

struct MEM_LargeKept {
  std::mutex lock;
  MEM_BlockHeader *blocks[MEM_LargeKeptCount] = {};
  size_t sizes[MEM_LargeKeptCount] = {};
  size_t bytes = 0;
};
// Never destroyed, so that blocks freed by late exit handlers still find it.
MEM_LargeKept &MEM_Large() {
  static MEM_LargeKept *kept = new MEM_LargeKept();
  return *kept;
}

// Keeps the freed block, usable bytes in all, when it is large and there is room; true when kept.
bool MEM_KeepLarge(MEM_BlockHeader *header, size_t usable) {
#ifdef MEM_NO_THREAD_CACHE
  (void)header;
  (void)usable;
  return false;
#endif
  if (usable < MEM_LargeKeptLeast || usable > MEM_LargeKeptMost) return false;
  MEM_LargeKept &kept = MEM_Large();
  std::lock_guard<std::mutex> hold(kept.lock);
  if (kept.bytes + usable > MEM_LargeKeptMost) return false;
  for (uint32_t i = 0; i < MEM_LargeKeptCount; i++) {
    if (kept.blocks[i]) continue;
    kept.blocks[i] = header;
    kept.sizes[i] = usable;
    kept.bytes += usable;
    MEM_PoisonBytes(header, usable);
    return true;
  }
  return false;
}

// The smallest kept block that holds request bytes and is at most twice as large, or null.
MEM_BlockHeader *MEM_TakeLarge(uint64_t request) {
#ifdef MEM_NO_THREAD_CACHE
  (void)request;
  return nullptr;
#endif
  if (request < MEM_LargeKeptLeast / 2) return nullptr;
  MEM_LargeKept &kept = MEM_Large();
  std::lock_guard<std::mutex> hold(kept.lock);
  if (kept.bytes == 0) return nullptr;
  uint32_t best = MEM_LargeKeptCount;
  for (uint32_t i = 0; i < MEM_LargeKeptCount; i++)
    if (kept.blocks[i] && kept.sizes[i] >= request && kept.sizes[i] / 2 <= request &&
        (best == MEM_LargeKeptCount || kept.sizes[i] < kept.sizes[best]))
      best = i;
  if (best == MEM_LargeKeptCount) return nullptr;
  MEM_BlockHeader *header = kept.blocks[best];
  MEM_UnpoisonBytes(header, request);
  kept.blocks[best] = nullptr;
  kept.bytes -= kept.sizes[best];
  kept.sizes[best] = 0;
  return header;
}

}  // namespace

// Ordinary blocks carry a context only while one is current, which is rare: the registry is
// not asked otherwise.
static inline uint32_t MEM_ContextForNewBlock(uint32_t size) {
  return MEM_Hot.currentContext.load(std::memory_order_relaxed) ? MEM_ChargeNewBlock(size) : 0;
}

static inline void *MEM_Alloc(uint32_t size) {
  const uint64_t total = (uint64_t)size + MEM_BlockOverhead;
  if (total > MEM_LargestBlock) return nullptr;
  uint64_t request = total;
  MEM_BlockHeader *header = nullptr;
  if (total <= MEM_CachedLargest) {
    const uint32_t index = (uint32_t)(total + MEM_ClassGrain - 1) / MEM_ClassGrain;
    request = index * MEM_ClassGrain;
    header = MEM_TakeCached(index);
  } else if (total <= MEM_MidLargest) {
    header = MEM_TakeMid((uint32_t)total);
  }
  size_t counted;
  if (header && total > MEM_CachedLargest) {
    // As the heap's block of the same request: its capacity is the total, its slack as noted.
    header->reserveAndSlack = MEM_DefaultReserve | (header->reserveAndSlack & ~MEM_LargestReserve);
    counted = MEM_CountedSize(header);
  } else if (header) {
    // Its usable size lies below the next class, so the slack fits its byte.
    counted = MEM_CountedSize(header);
    header->capacity = (uint32_t)total;
    header->reserveAndSlack = MEM_DefaultReserve | (uint32_t)(counted - total) << 24;
  } else {
    header = MEM_TakeLarge(request);
    if (!header) header = (MEM_BlockHeader *)std::malloc(request);
    if (!header) return nullptr;
    header->capacity = (uint32_t)total;
    header->reserveAndSlack = MEM_DefaultReserve;
    counted = MEM_NoteUsable(header);
  }
  header->used = (uint32_t)(size + MEM_HeaderBytes);
  header->context = MEM_ContextForNewBlock(size);
  MEM_Count((int64_t)counted);
  return (uint8_t *)header + MEM_HeaderBytes;
}

void *MEM_AllocBlock(uint32_t size) { return MEM_Alloc(size); }

void *MEM_GetMemQuiet(uint32_t size) { return MEM_Alloc(size); }

void *MEM_ResizeBlock(void *data, uint32_t newSize) {
  if (!data) return MEM_Alloc(newSize);
  MEM_BlockHeader *header = MEM_HeaderOf(data);
  const uint64_t used = (uint64_t)newSize + MEM_HeaderBytes;
  if (used > MEM_LargestBlock) return nullptr;
  const int64_t delta = (int64_t)used - (int64_t)header->used;
  if (used <= header->capacity) {
    header->used = (uint32_t)used;
    if (header->context) MEM_ChargeBlock(header->context, delta);
    return data;
  }
  const uint64_t total = (uint64_t)MEM_ReserveOf(header) + used;
  if (total > MEM_LargestBlock) return nullptr;
  const size_t oldUsable = MEM_CountedSize(header);
  MEM_BlockHeader *moved = (MEM_BlockHeader *)std::realloc(header, total);
  if (!moved) return nullptr;  // the old block stays as it was
  moved->capacity = (uint32_t)total;
  moved->used = (uint32_t)used;
  MEM_Count((int64_t)MEM_NoteUsable(moved) - (int64_t)oldUsable);
  if (moved->context) MEM_ChargeBlock(moved->context, delta);
  return (uint8_t *)moved + MEM_HeaderBytes;
}

static inline uint32_t MEM_Free(void *data) {
  if (!data) return 1;
  MEM_BlockHeader *header = MEM_HeaderOf(data);
  if (header->context) MEM_ChargeBlock(header->context, -(int64_t)(header->used - MEM_HeaderBytes));
  const size_t counted = MEM_CountedSize(header);
  MEM_Count(-(int64_t)counted);
  if (!MEM_KeepCached(header) && !MEM_KeepLarge(header, counted)) std::free(header);
  return 1;
}

uint32_t MEM_FreeBlock(void *data) { return MEM_Free(data); }

MEM_Context *MEM_TakeBlockContext(void *data) {
  if (!data) return nullptr;
  MEM_BlockHeader *header = MEM_HeaderOf(data);
  if (!header->context) return nullptr;
  MEM_Context *context = MEM_GetContextOfId(header->context);
  MEM_ChargeBlock(header->context, -(int64_t)(header->used - MEM_HeaderBytes));
  header->context = 0;
  return context;
}

// The reserve shares its header word with the heap's slack: it holds at most 16 MiB - 1, and a
// larger request is stored as that.
uint32_t MEM_SetBlockReserve(void *data, uint32_t reserve) {
  if (!data) return 0;
  MEM_BlockHeader *header = MEM_HeaderOf(data);
  if (reserve > MEM_LargestReserve) reserve = MEM_LargestReserve;
  header->reserveAndSlack = (header->reserveAndSlack & ~MEM_LargestReserve) | reserve;
  return reserve;
}

void *MEM_GetMemDefine(uint32_t size, const char *, uint16_t) {
  void *data = MEM_Alloc(size);
  if (!data) MEM_ReportNoMemory((uint16_t)__LINE__, __func__);
  return data;
}

void *MEM_ReGetMemDefine(void *blockPtrAddress, uint32_t newSize, const char *, uint16_t) {
  void *old = blockPtrAddress ? *(void **)blockPtrAddress : nullptr;
  void *data = MEM_ResizeBlock(old, newSize);
  if (newSize == 0 || data) return data;
  MEM_ReportNoMemory((uint16_t)__LINE__, __func__);
  return nullptr;
}

uint32_t MEM_FreeMemDefine(void *blockPtrAddress, const char *, uint16_t) {
  if (!blockPtrAddress) return 1;
  return MEM_Free(*(void **)blockPtrAddress);
}

void *MEM_OperatorNew(size_t size) {
  if (size > MEM_LargestBlock) {
    MEM_ReportNoMemory((uint16_t)__LINE__, "MEM_GetMemDefine");
    return nullptr;
  }
  return MEM_GetMemDefine((uint32_t)size, __FILE__, (uint16_t)__LINE__);
}

void MEM_OperatorDelete(void *address) {
  if (address) MEM_FreeMemDefine(&address, __FILE__, (uint16_t)__LINE__);
}

uint32_t MEM_GetCurrentBytes() {
  int64_t current, peak;
  MEM_ReadCounters(&current, &peak);
  return MEM_Saturate(current);
}

uint32_t MEM_GetMaxPeakBytes() {
  int64_t current, peak;
  MEM_ReadCounters(&current, &peak);
  return MEM_Saturate(peak);
}

// Both counters answer 0 from here on; blocks counted before and freed later take current
// below 0, which reads as 0, as with one shared counter.
void MEM_ClearCounters() {
  std::lock_guard<std::mutex> hold(MEM_CountLock);
  const int64_t total = MEM_SumUnlocked();
  MEM_ClearedAt = total;
  MEM_SettledPeak = total;
  for (MEM_ThreadCount *r = MEM_LiveCounts; r; r = r->next) r->peak.store(total, std::memory_order_relaxed);
  MEM_Hot.exclusive.store(&MEM_HandedOver, std::memory_order_relaxed);
}

void MEM_RecordMainThread() { MEM_MainThread() = std::this_thread::get_id(); }

bool MEM_IsMainThread() { return std::this_thread::get_id() == MEM_MainThread(); }

MEM_Context *MEM_GetCurrentContext() { return MEM_Hot.currentContext.load(std::memory_order_relaxed); }

uint32_t MEM_SetCurrentContext(MEM_Context *context) {
  if (!MEM_IsMainThread()) context = nullptr;
  MEM_Hot.currentContext.store(context, std::memory_order_relaxed);
  MEM_SelectContextSlot(context);
  return 1;
}

uint32_t MEM_StartupCurrentContext(MEM_Context *context) {
  if (!context) return 0;
  if (!MEM_IsMainThread()) {
    MEM_StartupContext(context);
    return MEM_SetCurrentContext(nullptr);
  }
  MEM_Hot.currentContext.store(context, std::memory_order_relaxed);
  MEM_StartupAndSelectContext(context);
  return 1;
}

uint32_t MEM_MoveCurrentContext(MEM_Context *from, MEM_Context *to) {
  if (!from || !to) return 0;
  if (!MEM_IsMainThread()) {
    MEM_MoveContext(from, to);
    return MEM_SetCurrentContext(nullptr);
  }
  MEM_Hot.currentContext.store(to, std::memory_order_relaxed);
  MEM_MoveAndSelectContext(from, to);
  return 1;
}

// An aligned block keeps the address of its ordinary block in the pointer just below the
// address handed out, which lies 1 to alignment bytes above that pointer's slot.
void *MEM_GetAlignedMem(uint32_t size, uint32_t alignment) {
  if (alignment == 0) return nullptr;
  const uint64_t total = (uint64_t)size + alignment + sizeof(void *);
  if (total > MEM_LargestBlock) {
    MEM_ReportNoMemory((uint16_t)__LINE__, "MEM_GetMemDefine");
    return nullptr;
  }
  uint8_t *raw = (uint8_t *)MEM_GetMemDefine((uint32_t)total, __FILE__, (uint16_t)__LINE__);
  if (!raw) return nullptr;
  const uintptr_t base = (uintptr_t)raw + sizeof(void *);
  uint8_t *aligned = raw + sizeof(void *) + alignment - base % alignment;
  std::memcpy(aligned - sizeof(void *), &raw, sizeof raw);
  return aligned;
}

uint32_t MEM_FreeAlignedMem(void *aligned) {
  if (!aligned) return 1;
  void *raw;
  std::memcpy(&raw, (uint8_t *)aligned - sizeof(void *), sizeof raw);
  return MEM_FreeMemDefine(&raw, __FILE__, (uint16_t)__LINE__);
}

uint32_t MEM_MemSet(void *address, uint8_t value, uint32_t count) {
  if (count) std::memset(address, value, count);
  return 1;
}

// Copies from the first byte upward. Where the destination overlaps the source from above,
// bytes already copied are copied again, exactly as the upward loop does.
uint32_t MEM_MemCopy(void *destination, const void *source, uint32_t count) {
  uint8_t *to = (uint8_t *)destination;
  const uint8_t *from = (const uint8_t *)source;
  if (count == 0) return 1;
  if (to <= from || to >= from + count) {
    std::memmove(to, from, count);
    return 1;
  }
  for (uint32_t i = 0; i < count; i++) to[i] = from[i];
  return 1;
}

uint32_t MEM_MemMove(void *destination, const void *source, uint32_t count) {
  if (count) std::memmove(destination, source, count);
  return 1;
}

uint32_t MEM_MemCompare(const void *a, const void *b, uint32_t count) {
  return count == 0 || std::memcmp(a, b, count) == 0;
}

namespace {
// The memory figures are 32-bit byte counts; a larger figure reads as the largest count.
uint32_t MEM_ClampFigure(uint64_t bytes) { return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)bytes; }
}  // namespace

uint32_t MEM_GetTotalPhysicalMemory() {
  PLAT_MemoryStatus status;
  PLAT_GetMemoryStatus(&status);
  return MEM_ClampFigure(status.totalPhysical);
}

uint32_t MEM_GetTotalMemory() {
  PLAT_MemoryStatus status;
  PLAT_GetMemoryStatus(&status);
  return MEM_ClampFigure(status.totalVirtual);
}

uint32_t MEM_GetFreeMemory() {
  PLAT_MemoryStatus status;
  PLAT_GetMemoryStatus(&status);
  return MEM_ClampFigure(status.availablePhysical);
}

void MEM_AdviseLargePages(void *block, size_t size) {
  if (block) PLAT_AdviseHugePages(block, size);
}
