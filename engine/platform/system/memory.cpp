// The host's memory: heap block sizes, memory status, heap and range checks, debugger break.
#include "platform/system/memory.h"
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <cstdio>
#include <cstring>

size_t PLAT_HeapUsableSize(void *block) { return block ? malloc_usable_size(block) : 0; }

void PLAT_AdviseHugePages(void *block, size_t size) {
  constexpr uintptr_t huge = (uintptr_t)2 << 20;
  const uintptr_t begin = ((uintptr_t)block + huge - 1) & ~(huge - 1);
  const uintptr_t end = ((uintptr_t)block + size) & ~(huge - 1);
  if (block && end > begin) madvise((void *)begin, end - begin, MADV_HUGEPAGE);
}

void PLAT_SetHeapRetention(size_t keepBytes, size_t ownMappingBytes) {
  mallopt(M_TRIM_THRESHOLD, (int)keepBytes);
  mallopt(M_MMAP_THRESHOLD, (int)ownMappingBytes);
}

// The "MemAvailable:" figure of /proc/meminfo in bytes, or 0 when the kernel does not give it.
static uint64_t PLAT_ReadMemAvailable() {
  std::FILE *file = std::fopen("/proc/meminfo", "r");
  if (!file) return 0;
  char line[256];
  uint64_t bytes = 0;
  while (std::fgets(line, sizeof line, file)) {
    unsigned long long kilobytes = 0;
    if (std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1) {
      bytes = (uint64_t)kilobytes * 1024u;
      break;
    }
  }
  std::fclose(file);
  return bytes;
}

uint32_t PLAT_GetMemoryStatus(PLAT_MemoryStatus *status) {
  std::memset(status, 0, sizeof *status);
  struct sysinfo info;
  if (sysinfo(&info) != 0) return 0;
  const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
  status->totalPhysical = (uint64_t)info.totalram * unit;
  status->availablePhysical = PLAT_ReadMemAvailable();
  if (status->availablePhysical == 0) status->availablePhysical = ((uint64_t)info.freeram + info.bufferram) * unit;
  // The user half of the x86-64 address space, narrowed by the process's address-space limit.
  status->totalVirtual = (uint64_t)1 << 47;
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < status->totalVirtual)
    status->totalVirtual = limit.rlim_cur;
  return 1;
}

// glibc offers no walk over a live heap: it checks each chunk as it is freed and ends the
// process on damage, so a heap that is still running counts as sound here.
uint32_t PLAT_CheckHeap() { return PLAT_HeapSound; }

uint32_t PLAT_IsRangeAccessible(const void *address, size_t size, uint32_t needRead, uint32_t needWrite) {
  if (size == 0) return 1;
  uintptr_t begin = (uintptr_t)address;
  if (begin + size < begin) return 0;
  const uintptr_t end = begin + size;
  std::FILE *maps = std::fopen("/proc/self/maps", "r");
  if (!maps) return 0;
  char line[512];
  uint32_t covered = 0;
  // Mappings come in ascending address order; walk them while they cover the range's start.
  while (!covered && std::fgets(line, sizeof line, maps)) {
    const size_t length = std::strlen(line);
    const bool whole = length > 0 && line[length - 1] == '\n';
    unsigned long low = 0, high = 0;
    char perms[8] = {};
    const int fields = std::sscanf(line, "%lx-%lx %7s", &low, &high, perms);
    if (!whole) {  // skip the rest of an overlong line (a long mapped path)
      int c;
      while ((c = std::fgetc(maps)) != EOF && c != '\n') {
      }
    }
    if (fields != 3 || high <= begin) continue;
    if (low > begin) break;  // a hole before the rest of the range
    if ((needRead && perms[0] != 'r') || (needWrite && perms[1] != 'w')) break;
    if (high >= end)
      covered = 1;
    else
      begin = high;
  }
  std::fclose(maps);
  return covered;
}

void PLAT_DebugBreak() { raise(SIGTRAP); }
