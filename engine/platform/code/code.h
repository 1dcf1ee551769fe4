// Blocks of machine code: mapped writable, filled, then switched to read and execute (never both at once), and released.
#pragma once
#include <cstddef>
#include <cstdint>

// A new block of at least size bytes (whole pages), readable and writable, not executable; its
// bytes are zero. low: placed in the lowest 2 GB of the address space, so that an address in it
// fits a 32-bit field. Null when it cannot be had (also for a size of 0).
void *PLAT_MapCode(size_t size, uint32_t low);
// Makes a block from PLAT_MapCode readable and executable and no longer writable. 1, or 0 when
// the system refused; the block is then left writable and not executable.
uint32_t PLAT_SealCode(void *block, size_t size);
// Gives a block from PLAT_MapCode back (sealed or not); size is the one it was mapped with. 1, or 0
// for a block the system does not know.
uint32_t PLAT_ReleaseCode(void *block, size_t size);
// The system's page size: the granule of a code block.
size_t PLAT_CodePageSize();
