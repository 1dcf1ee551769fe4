// Least bodies of the ordinary allocation path until the memory manager lands.
#include "kernel/memory/memory.h"
#include <cstdlib>
#include <cstring>

// Passes the allocation and byte calls straight to the C library; file and line are ignored. A
// zero size asks for one byte, since malloc(0) may return null.
void *MEM_GetMemDefine(uint32_t size, const char *, uint16_t) { return std::malloc(size ? size : 1); }
void *MEM_ReGetMemDefine(void *blockPtrAddress, uint32_t newSize, const char *, uint16_t) {
  void *old = *(void **)blockPtrAddress;
  // A new size of 0 leaves the block as it is. Otherwise the caller must store the returned
  // address.
  if (newSize == 0) return old;
  return std::realloc(old, newSize);
}
uint32_t MEM_FreeMemDefine(void *blockPtrAddress, const char *, uint16_t) {
  std::free(*(void **)blockPtrAddress);
  return 1;
}
uint32_t MEM_MemSet(void *a, uint8_t v, uint32_t n) { std::memset(a, v, n); return 1; }
uint32_t MEM_MemCopy(void *d, const void *s, uint32_t n) { std::memcpy(d, s, n); return 1; }
uint32_t MEM_MemMove(void *d, const void *s, uint32_t n) { std::memmove(d, s, n); return 1; }
uint32_t MEM_MemCompare(const void *a, const void *b, uint32_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }
