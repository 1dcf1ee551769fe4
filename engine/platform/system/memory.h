// The host's memory: heap block sizes, the machine's memory status, heap and address-range
// checks and the debugger break.
#pragma once
#include <cstddef>
#include <cstdint>

// The usable size of a block from the C heap (at least the bytes asked for); 0 for null.
size_t PLAT_HeapUsableSize(void *block);

// Sets how the C heap treats freed memory: it keeps up to keepBytes of free memory at its top
// for the next allocations instead of returning it to the system, and serves blocks below
// ownMappingBytes from the heap instead of mapping each one on its own.
void PLAT_SetHeapRetention(size_t keepBytes, size_t ownMappingBytes);

// Asks the system to back the whole 2 MiB pages inside a fresh block (not yet touched) with huge
// pages where it can, so that its first use faults once per 2 MiB instead of once per 4 KiB.
// Only a hint: nothing changes where the system does not take it.
void PLAT_AdviseHugePages(void *block, size_t size);

struct PLAT_MemoryStatus {
  uint64_t totalPhysical;
  uint64_t availablePhysical;
  uint64_t totalVirtual;
};
// Fills the status from the system; 0 when it cannot be read (the record is then zeroed).
uint32_t PLAT_GetMemoryStatus(PLAT_MemoryStatus *status);

// Result of a consistency check of the C heap.
enum : uint32_t {
  PLAT_HeapSound = 0,
  PLAT_HeapBadBegin = 1,
  PLAT_HeapBadNode = 2,
  PLAT_HeapBadPointer = 3,
  PLAT_HeapUnknown = 4
};
uint32_t PLAT_CheckHeap();

// 1 when every byte of [address, address + size) lies in mappings of this process with the
// asked-for access (read, write or both); a size of 0 checks nothing and answers 1.
uint32_t PLAT_IsRangeAccessible(const void *address, size_t size, uint32_t needRead, uint32_t needWrite);

// Stops in the debugger: the process gets SIGTRAP (which ends it when no debugger is attached).
void PLAT_DebugBreak();
