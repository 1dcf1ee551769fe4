// Blocks of machine code for the modules that generate it: mapped writable, filled, then made read and execute (never both at once), and released.
#pragma once
#include <cstddef>
#include <cstdint>

// A new block of at least size bytes (whole pages), readable and writable, not executable, its
// bytes zero. low: placed in the lowest 2 GB of the address space, so that an address in it fits
// a 32-bit Integer. Null when it cannot be had (also for a size of 0 or above 2 GB).
void *MEM_MapCode(size_t size, uint32_t low);
// Makes a block from MEM_MapCode readable and executable and no longer writable. 1, or 0 when
// the system refused; the block is then left as it was.
uint32_t MEM_SealCode(void *block, size_t size);
// Gives a block from MEM_MapCode back, sealed or not; size is the one it was mapped with. 1, or
// 0 for a block the system does not know.
uint32_t MEM_ReleaseCode(void *block, size_t size);
// The granule of a code block: the system's page size.
size_t MEM_CodePageSize();
