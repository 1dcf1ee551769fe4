// Containers: the storage steps shared by the arrays, lists, queues and the hash table.
#include "kernel/memory/contain/contain.h"
#include "kernel/error/error.h"
#include <cstring>

// The smallest buffer handed out, in elements.
static const uint32_t MEM_ContainMinCapacity = 4;

// Sizes that do not fit the allocator's 32-bit size are refused as the allocator refuses an
// exhausted heap.
static uint32_t MEM_ContainSizeFits(uint64_t bytes) {
  if (bytes <= 0xFFFFFFFFu) return 1;
  ERR_PushMessage(ERR_FatalError, ERR_User, "Insufficient memory.\n");
  return 0;
}

uint32_t MEM_ContainGrow(void **data, uint32_t *capacity, uint32_t count, uint32_t elementSize) {
  if (count < *capacity && *data) return 1;
  uint64_t needed = (uint64_t)count + 1;
  uint64_t wanted = (uint64_t)(*capacity > count ? *capacity : count) * 2;
  if (wanted < MEM_ContainMinCapacity) wanted = MEM_ContainMinCapacity;
  // Near the top of the 32-bit range take what still fits before giving up.
  if (wanted * elementSize > 0xFFFFFFFFu) wanted = elementSize ? 0xFFFFFFFFu / elementSize : needed;
  if (wanted < needed) wanted = needed;
  if (wanted > 0xFFFFFFFFu || !MEM_ContainSizeFits(wanted * elementSize)) return 0;
  void *grown = *data ? MEM_ReGetMem(data, (uint32_t)(wanted * elementSize)) : MEM_GetMem((uint32_t)(wanted * elementSize));
  if (!grown) return 0;
  *data = grown;
  *capacity = (uint32_t)wanted;
  return 1;
}

void MEM_ContainShrink(void **data, uint32_t *capacity, uint32_t count, uint32_t elementSize) {
  // Shrink by half once a quarter is in use, so alternating appends and deletes never resize
  // at every step; at count 0 the buffer stays.
  if (!*data || count == 0 || *capacity <= MEM_ContainMinCapacity || count > *capacity / 4) return;
  uint32_t smaller = *capacity / 2;
  void *shrunk = MEM_ReGetMem(data, smaller * elementSize);
  if (!shrunk) return;
  *data = shrunk;
  *capacity = smaller;
}

void MEM_ContainRelease(void **data, uint32_t *capacity) {
  if (*data) MEM_FreeMem(data);
  *data = nullptr;
  *capacity = 0;
}

void *MEM_ContainGetZeroed(uint32_t count, uint32_t elementSize) {
  uint64_t bytes = (uint64_t)count * elementSize;
  if (!MEM_ContainSizeFits(bytes)) return nullptr;
  void *block = MEM_GetMem((uint32_t)bytes);
  if (block) std::memset(block, 0, (size_t)bytes);
  return block;
}

void *MEM_ContainGetNode(uint32_t size) { return MEM_GetMem(size); }

void MEM_ContainFreeNode(void *node) { MEM_FreeMem(&node); }

void MEM_ContainRemoveAt(void *data, uint32_t count, uint32_t index, uint32_t elementSize) {
  uint8_t *bytes = static_cast<uint8_t *>(data);
  uint32_t behind = count - index - 1;
  if (behind) std::memmove(bytes + (size_t)index * elementSize, bytes + (size_t)(index + 1) * elementSize,
                           (size_t)behind * elementSize);
}
