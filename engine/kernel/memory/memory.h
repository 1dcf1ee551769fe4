// The kernel allocator: ordinary and guarded blocks, byte counters, memory contexts, checks,
// aligned blocks, byte functions and the machine's memory status.
#pragma once
#include <cstddef>
#include <cstdint>

typedef uint32_t MEM_Context;

// Ordinary allocation. The file and line are the caller's.
void *MEM_GetMemDefine(uint32_t size, const char *file, uint16_t line);
void *MEM_ReGetMemDefine(void *blockPtrAddress, uint32_t newSize, const char *file, uint16_t line);
uint32_t MEM_FreeMemDefine(void *blockPtrAddress, const char *file, uint16_t line);
void *MEM_OperatorNew(size_t size);
void MEM_OperatorDelete(void *address);

// A block without a message when memory is short (null then), for the copies that the memory
// manager's own reports keep; freed with MEM_FreeMem.
void *MEM_GetMemQuiet(uint32_t size);

// Advice for a large block that is about to be filled at once: back it with large pages where
// the system can (fewer page faults at the first touch). Changes nothing of the block.
void MEM_AdviseLargePages(void *block, size_t size);

// Counters and contexts.
uint32_t MEM_GetCurrentBytes();
uint32_t MEM_GetMaxPeakBytes();
uint32_t MEM_StartupContext(MEM_Context *context);
uint32_t MEM_CleanupContext(MEM_Context *context);
MEM_Context *MEM_GetCurrentContext();
uint32_t MEM_SetCurrentContext(MEM_Context *context);
uint32_t MEM_GetContextMemoryUsage(MEM_Context *context);
// Hands the context of one word to another (the word's value and what is charged to it); the
// old word no longer names a context. 1, or 0 for a null word.
uint32_t MEM_MoveContext(MEM_Context *from, MEM_Context *to);
// MEM_StartupContext then MEM_SetCurrentContext of the word, and MEM_MoveContext then
// MEM_SetCurrentContext of the new word, each in one step (as an object's context is started
// and moved into its record). 1, or 0 for a null word (nothing done then).
uint32_t MEM_StartupCurrentContext(MEM_Context *context);
uint32_t MEM_MoveCurrentContext(MEM_Context *from, MEM_Context *to);

// Guarded set. Each guarded block starts with this record; the caller's data follows the
// front guard at once, and the back guard follows the data.
struct MEM_GuardedBlock {
  uint16_t magic;  // 0x484D
  uint16_t line;
  uint32_t padding0;
  char *file;              // the block's own copy of the caller's source file name
  MEM_GuardedBlock *next;  // the next older block, or null
  MEM_GuardedBlock *prev;  // the next newer block, or null for the newest
  uint32_t size;           // the caller's data size
  uint32_t padding1;
  MEM_Context *context;  // the context charged with the block, or null
  uint8_t padding2[12];
  uint8_t frontGuard[4];  // 0x12, 0x13, 0x14, 0x15
};
static_assert(sizeof(MEM_GuardedBlock) == 64, "the data of a guarded block stays 16-byte aligned");
void *MEM_GetMemSecDefine(uint32_t size, const char *file, uint16_t line);
void *MEM_ReGetMemSecDefine(void *blockPtrAddress, uint32_t newSize, const char *file, uint16_t line);
uint32_t MEM_FreeMemSecDefine(void *blockPtrAddress, const char *file, uint16_t line);
MEM_GuardedBlock *MEM_GetMemoryPtrHead();
uint32_t MEM_ResetMemorySnapshot();
uint32_t MEM_TakeMemorySnapshot(uint32_t *withoutContext, uint32_t *inContexts, uint32_t *bookkeeping);
uint32_t MEM_CheckForNotInitMemory();
uint32_t MEM_SetWriteLeaks(uint32_t on);
uint32_t MEM_GetWriteLeaks();
uint32_t MEM_CleanupMemory();
uint32_t MEM_Cleanup();

// Checks, aligned blocks, byte functions, memory status.
uint32_t MEM_CheckHeapDefine(const char *file, uint32_t line);
uint32_t MEM_CheckMemoryPtrDefine(const void *address, uint32_t size, const char *file, uint32_t line);
uint32_t MEM_CheckHeapPtrDefine(const void *address, const char *file, uint32_t line);
void *MEM_GetAlignedMem(uint32_t size, uint32_t alignment);
uint32_t MEM_FreeAlignedMem(void *aligned);
uint32_t MEM_MemSet(void *address, uint8_t value, uint32_t count);
uint32_t MEM_MemCopy(void *destination, const void *source, uint32_t count);
uint32_t MEM_MemMove(void *destination, const void *source, uint32_t count);
uint32_t MEM_MemCompare(const void *a, const void *b, uint32_t count);
// The machine's memory status as 32-bit byte counts; a figure beyond 4 GB reads as 0xFFFFFFFF.
uint32_t MEM_GetTotalPhysicalMemory();
uint32_t MEM_GetTotalMemory();
uint32_t MEM_GetFreeMemory();

// Records the calling thread as the main thread, the only one that may make a context
// current; the memory unit's static initialiser calls it.
void MEM_RecordMainThread();
// True on the thread recorded as the main thread.
bool MEM_IsMainThread();

#define MEM_GetMem(size) MEM_GetMemDefine((size), __FILE__, (uint16_t)__LINE__)
#define MEM_ReGetMem(ptrAddress, size) MEM_ReGetMemDefine((ptrAddress), (size), __FILE__, (uint16_t)__LINE__)
#define MEM_FreeMem(ptrAddress) MEM_FreeMemDefine((ptrAddress), __FILE__, (uint16_t)__LINE__)
#define MEM_GetMemSec(size) MEM_GetMemSecDefine((size), __FILE__, (uint16_t)__LINE__)
#define MEM_ReGetMemSec(ptrAddress, size) MEM_ReGetMemSecDefine((ptrAddress), (size), __FILE__, (uint16_t)__LINE__)
#define MEM_FreeMemSec(ptrAddress) MEM_FreeMemSecDefine((ptrAddress), __FILE__, (uint16_t)__LINE__)
#define MEM_CheckHeap() MEM_CheckHeapDefine(__FILE__, __LINE__)
#define MEM_CheckMemoryPtr(address, size) MEM_CheckMemoryPtrDefine((address), (size), __FILE__, __LINE__)
