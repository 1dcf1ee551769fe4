// Containers: the storage steps shared by the arrays, lists, queues and the hash table.
#include "kernel/memory/contain/contain.h"
#include "kernel/error/error.h"
#include "kernel/memory/poison.h"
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
  void *grown =
      *data ? MEM_ReGetMem(data, (uint32_t)(wanted * elementSize)) : MEM_GetMem((uint32_t)(wanted * elementSize));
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

void MEM_ContainRemoveAt(void *data, uint32_t count, uint32_t index, uint32_t elementSize) {
  uint8_t *bytes = static_cast<uint8_t *>(data);
  uint32_t behind = count - index - 1;
  if (behind)
    std::memmove(bytes + (size_t)index * elementSize, bytes + (size_t)(index + 1) * elementSize,
                 (size_t)behind * elementSize);
}

static const uint32_t MEM_ContainFirstNodes = 4;
static const uint64_t MEM_ContainChunkBytes = 64 * 1024;  // stays below the heap's own mapping size

static void MEM_ContainUnlinkChunk(MEM_ContainNodePool *pool, MEM_ContainChunk *chunk) {
  if (chunk->Next == chunk) {
    pool->Chunks = nullptr;
    return;
  }
  chunk->Previous->Next = chunk->Next;
  chunk->Next->Previous = chunk->Previous;
  if (pool->Chunks == chunk) pool->Chunks = chunk->Next;
}

// Links the chunk in at the ring's front.
static void MEM_ContainLinkFront(MEM_ContainNodePool *pool, MEM_ContainChunk *chunk) {
  MEM_ContainChunk *front = pool->Chunks;
  if (!front) {
    chunk->Next = chunk->Previous = chunk;
  } else {
    chunk->Next = front;
    chunk->Previous = front->Previous;
    front->Previous->Next = chunk;
    front->Previous = chunk;
  }
  pool->Chunks = chunk;
}

// The index of the last chunk in the table whose address is not above the address.
static uint32_t MEM_ContainTableIndex(const MEM_ContainNodePool *pool, const void *address) {
  uint32_t lo = 0, hi = pool->TableCount;  // the answer lies in [lo, hi)
  while (hi - lo > 1) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if ((const void *)pool->Table[mid] <= address)
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

static MEM_ContainChunk *MEM_ContainNewChunk(MEM_ContainNodePool *pool, uint32_t nodeSize, uint32_t nodeAlign) {
  const uint64_t align = nodeAlign > sizeof(void *) ? nodeAlign : sizeof(void *);
  const uint64_t stride = ((uint64_t)nodeSize + align - 1) / align * align;
  uint64_t most = (MEM_ContainChunkBytes - sizeof(MEM_ContainChunk)) / stride;
  if (most == 0) most = 1;
  uint64_t nodes = pool->NextNodes ? pool->NextNodes : MEM_ContainFirstNodes;
  if (nodes > most) nodes = most;
  const uint64_t bytes = sizeof(MEM_ContainChunk) + nodes * stride;
  if (!MEM_ContainSizeFits(bytes)) return nullptr;
  if (!MEM_ContainGrow((void **)&pool->Table, &pool->TableCapacity, pool->TableCount, sizeof(MEM_ContainChunk *)))
    return nullptr;
  MEM_ContainChunk *chunk = (MEM_ContainChunk *)MEM_GetMem((uint32_t)bytes);
  if (!chunk) return nullptr;
  pool->NextNodes = (uint32_t)(nodes * 2 < most ? nodes * 2 : most);
  *chunk = MEM_ContainChunk{nullptr, nullptr, nullptr, 0, (uint32_t)nodes, 0, (uint32_t)stride, nodeSize};
  MEM_PoisonBytes(MEM_ContainSlots(chunk), nodes * stride);
  uint32_t at = pool->TableCount;
  while (at > 0 && pool->Table[at - 1] > chunk) at--;
  std::memmove(pool->Table + at + 1, pool->Table + at, (size_t)(pool->TableCount - at) * sizeof *pool->Table);
  pool->Table[at] = chunk;
  pool->TableCount++;
  MEM_ContainLinkFront(pool, chunk);
  return chunk;
}

void *MEM_ContainTakeNodeSlow(MEM_ContainNodePool *pool, uint32_t nodeSize, uint32_t nodeAlign) {
  MEM_ContainChunk *chunk = pool->Chunks;
  // Chunks with free nodes stand before full ones, so a full front means all are full.
  if (!chunk || chunk->Live == chunk->Nodes) chunk = MEM_ContainNewChunk(pool, nodeSize, nodeAlign);
  if (!chunk) return nullptr;
  uint8_t *node = chunk->FreeNodes;
  if (node) {
    MEM_UnpoisonBytes(node, chunk->NodeSize);
    std::memcpy(&chunk->FreeNodes, node, sizeof(void *));
  } else {
    node = MEM_ContainSlots(chunk) + (size_t)chunk->Fresh++ * chunk->Stride;
    MEM_UnpoisonBytes(node, chunk->NodeSize);
  }
  if (++chunk->Live == chunk->Nodes) pool->Chunks = chunk->Next;  // the full chunk goes behind
  return node;
}

void MEM_ContainGiveNode(MEM_ContainNodePool *pool, void *node) {
  if (!node || pool->TableCount == 0) return;
  const uint32_t index = MEM_ContainTableIndex(pool, node);
  MEM_ContainChunk *chunk = pool->Table[index];
  const bool wasFull = chunk->Live == chunk->Nodes;
  chunk->Live--;
  if (chunk->Live == 0 && chunk->Next != chunk) {
    MEM_ContainUnlinkChunk(pool, chunk);
    std::memmove(pool->Table + index, pool->Table + index + 1,
                 (size_t)(pool->TableCount - index - 1) * sizeof *pool->Table);
    pool->TableCount--;
    MEM_FreeMem(&chunk);
    return;
  }
  std::memcpy(node, &chunk->FreeNodes, sizeof(void *));
  MEM_PoisonBytes(node, chunk->NodeSize);
  chunk->FreeNodes = (uint8_t *)node;
  if (wasFull && pool->Chunks != chunk) {  // it has a free node now: to the front
    MEM_ContainUnlinkChunk(pool, chunk);
    MEM_ContainLinkFront(pool, chunk);
  }
}

void MEM_ContainReleasePool(MEM_ContainNodePool *pool) {
  for (uint32_t i = 0; i < pool->TableCount; i++) MEM_FreeMem(&pool->Table[i]);
  MEM_ContainRelease((void **)&pool->Table, &pool->TableCapacity);
  pool->TableCount = 0;
  pool->Chunks = nullptr;
  pool->NextNodes = 0;
}
