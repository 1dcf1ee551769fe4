// The kernel allocator: ordinary blocks with their header, the byte counters, memory contexts,
// aligned blocks, byte functions and the machine's memory status.
#include "kernel/memory/memory.h"
#include "kernel/memory/memory_internal.h"
#include "kernel/error/error.h"
#include "platform/system/memory.h"
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

// The header in front of every ordinary block's data.
struct MEM_BlockHeader {
  uint32_t capacity;  // bytes of the heap block that may be used, header included
  uint32_t used;  // header plus the requested data
  uint32_t reserve;  // extra bytes a moving resize asks for
  uint32_t context;  // the id of the memory context charged with the block, 0 for none
};
static_assert(sizeof(MEM_BlockHeader) == 16, "the data follows a 16-byte header");

static constexpr uint64_t MEM_HeaderBytes = sizeof(MEM_BlockHeader);
static constexpr uint64_t MEM_BlockOverhead = 32;  // header plus the slack of a new block
static constexpr uint32_t MEM_DefaultReserve = 16;
static constexpr uint64_t MEM_LargestBlock = 0xFFFFFFFFu;

// Counters are kept in 64 bits; the 32-bit queries saturate.
static std::atomic<int64_t> MEM_CurrentBytes{0};
static std::atomic<int64_t> MEM_PeakBytes{0};
static std::atomic<MEM_Context *> MEM_CurrentContext{nullptr};
// A function-local record, so that static initialisers of other units may ask in any order.
static std::thread::id &MEM_MainThread() {
  static std::thread::id id;
  return id;
}

static const bool MEM_MainThreadRecorded = (MEM_RecordMainThread(), true);

static MEM_BlockHeader *MEM_HeaderOf(void *data) { return (MEM_BlockHeader *)((uint8_t *)data - MEM_HeaderBytes); }

void MEM_CountBytes(int64_t delta) {
  const int64_t now = MEM_CurrentBytes.fetch_add(delta, std::memory_order_relaxed) + delta;
  if (delta <= 0) return;
  int64_t peak = MEM_PeakBytes.load(std::memory_order_relaxed);
  while (now > peak && !MEM_PeakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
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

void *MEM_AllocBlock(uint32_t size) {
  const uint64_t total = (uint64_t)size + MEM_BlockOverhead;
  if (total > MEM_LargestBlock) return nullptr;
  void *raw = std::malloc(total);
  if (!raw) return nullptr;
  MEM_CountBytes((int64_t)PLAT_HeapUsableSize(raw));
  MEM_BlockHeader *header = (MEM_BlockHeader *)raw;
  header->capacity = (uint32_t)total;
  header->used = (uint32_t)(size + MEM_HeaderBytes);
  header->reserve = MEM_DefaultReserve;
  header->context = MEM_ChargeNewBlock(size);
  return (uint8_t *)raw + MEM_HeaderBytes;
}

void *MEM_ResizeBlock(void *data, uint32_t newSize) {
  if (!data) return MEM_AllocBlock(newSize);
  MEM_BlockHeader *header = MEM_HeaderOf(data);
  const uint64_t used = (uint64_t)newSize + MEM_HeaderBytes;
  if (used > MEM_LargestBlock) return nullptr;
  const int64_t delta = (int64_t)used - (int64_t)header->used;
  if (used <= header->capacity) {
    header->used = (uint32_t)used;
    if (header->context) MEM_ChargeBlock(header->context, delta);
    return data;
  }
  const uint64_t total = (uint64_t)header->reserve + used;
  if (total > MEM_LargestBlock) return nullptr;
  const size_t oldUsable = PLAT_HeapUsableSize(header);
  MEM_BlockHeader *moved = (MEM_BlockHeader *)std::realloc(header, total);
  if (!moved) return nullptr;  // the old block stays as it was
  MEM_CountBytes((int64_t)PLAT_HeapUsableSize(moved) - (int64_t)oldUsable);
  moved->capacity = (uint32_t)total;
  moved->used = (uint32_t)used;
  if (moved->context) MEM_ChargeBlock(moved->context, delta);
  return (uint8_t *)moved + MEM_HeaderBytes;
}

uint32_t MEM_FreeBlock(void *data) {
  if (!data) return 1;
  MEM_BlockHeader *header = MEM_HeaderOf(data);
  if (header->context) MEM_ChargeBlock(header->context, -(int64_t)(header->used - MEM_HeaderBytes));
  MEM_CountBytes(-(int64_t)PLAT_HeapUsableSize(header));
  std::free(header);
  return 1;
}

MEM_Context *MEM_TakeBlockContext(void *data) {
  if (!data) return nullptr;
  MEM_BlockHeader *header = MEM_HeaderOf(data);
  if (!header->context) return nullptr;
  MEM_Context *context = MEM_GetContextOfId(header->context);
  MEM_ChargeBlock(header->context, -(int64_t)(header->used - MEM_HeaderBytes));
  header->context = 0;
  return context;
}

uint32_t MEM_SetBlockReserve(void *data, uint32_t reserve) {
  if (!data) return 0;
  MEM_HeaderOf(data)->reserve = reserve;
  return reserve;
}

void *MEM_GetMemDefine(uint32_t size, const char *, uint16_t) {
  void *data = MEM_AllocBlock(size);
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
  return MEM_FreeBlock(*(void **)blockPtrAddress);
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

uint32_t MEM_GetCurrentBytes() { return MEM_Saturate(MEM_CurrentBytes.load(std::memory_order_relaxed)); }
uint32_t MEM_GetMaxPeakBytes() { return MEM_Saturate(MEM_PeakBytes.load(std::memory_order_relaxed)); }

void MEM_ClearCounters() {
  MEM_CurrentBytes.store(0, std::memory_order_relaxed);
  MEM_PeakBytes.store(0, std::memory_order_relaxed);
}

void MEM_RecordMainThread() { MEM_MainThread() = std::this_thread::get_id(); }

bool MEM_IsMainThread() { return std::this_thread::get_id() == MEM_MainThread(); }

MEM_Context *MEM_GetCurrentContext() { return MEM_CurrentContext.load(std::memory_order_relaxed); }

uint32_t MEM_SetCurrentContext(MEM_Context *context) {
  if (!MEM_IsMainThread()) context = nullptr;
  MEM_CurrentContext.store(context, std::memory_order_relaxed);
  MEM_SelectContextSlot(context);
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
