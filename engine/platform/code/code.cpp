// Code blocks over anonymous private mappings: written while read-write, executed once read-execute.
#include "platform/code/code.h"

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Rounds up to whole pages: with pages of 4096 bytes, 4096 stays and 4097 becomes 8192. Sealing
// and releasing round the same way, so the size given at mapping reaches the same pages.
size_t RoundToPages(size_t size) {
  const size_t page = PLAT_CodePageSize();
  return (size + page - 1) / page * page;
}

}  // namespace

size_t PLAT_CodePageSize() {
  static const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  return page;
}

void *PLAT_MapCode(size_t size, uint32_t low) {
  // The upper bound, 2 GiB inclusive, also keeps the rounding from overflowing.
  if (size == 0 || size > ((size_t)1 << 31)) return nullptr;
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
  if (low) flags |= MAP_32BIT;
  void *block = mmap(nullptr, RoundToPages(size), PROT_READ | PROT_WRITE, flags, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

uint32_t PLAT_SealCode(void *block, size_t size) {
  if (!block || size == 0) return 0;
  return mprotect(block, RoundToPages(size), PROT_READ | PROT_EXEC) == 0 ? 1 : 0;
}

// The block's address must not be used after a 1.
uint32_t PLAT_ReleaseCode(void *block, size_t size) {
  if (!block || size == 0) return 0;
  return munmap(block, RoundToPages(size)) == 0 ? 1 : 0;
}
