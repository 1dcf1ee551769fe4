// Method blocks: header initialisation, heap string blocks and checks of received blocks.
#include "modules/objsys/block/block.h"

#include <cstring>
#include <new>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"

// Fills in method-block headers, builds text blocks on the heap and checks blocks that arrive as
// raw bytes. The builder and both readers rely on length counting only the bytes after the header.
// Received bytes go through the size check first, since the string reader trusts the stated
// length.
void OBJSYS_InitBlock(OBJSYS_MethodBlock *block, const char *methodName, uint32_t totalSize, uint16_t reserved,
                      uint32_t answer, uint32_t level) {
  if (methodName == nullptr) methodName = "";
  block->nameHash = OBJSYS_GetHashCode(methodName, static_cast<uint32_t>(strlen(methodName)));
  // totalSize includes the header and must be at least 23, or the subtraction wraps; 28 gives 5.
  block->length = totalSize - OBJSYS_BlockHeaderSize;
  block->syncId = 0;
  block->reserved = reserved;
  // Reads the old flags to keep bit 7, so they must already be initialised. Answer 1 at level 0
  // gives 0x70.
  block->flags = static_cast<uint8_t>((block->flags & OBJSYS_BlockReservedBit) | (answer & 1) << 4 | OBJSYS_BlockAsync |
                                      OBJSYS_BlockChannel | (level & OBJSYS_BlockLevelMask));
}

uint32_t OBJSYS_InitStringBlock(OBJSYS_MethodBlock **blockPtr, const char *methodName, const char *text,
                                uint32_t answer, uint32_t level) {
  if (blockPtr == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Invalid block parameter.\n");
    return 0;
  }
  if (text == nullptr) text = "";
  const size_t textLength = strlen(text);
  void *memory = nullptr;
  // Keeps the 32-bit size from wrapping; a longer text leaves memory null and fails below.
  if (textLength <= UINT32_MAX - OBJSYS_BlockHeaderSize - 1)
    memory = MEM_GetMem(static_cast<uint32_t>(textLength) + OBJSYS_BlockHeaderSize + 1);
  *blockPtr = static_cast<OBJSYS_MethodBlock *>(memory);
  if (memory == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_User, "Insufficient memory for string block.\n");
    return 0;
  }
  // Construction zeroes flags before OBJSYS_InitBlock reads them, and target and source, which it
  // leaves alone.
  OBJSYS_MethodBlock *block = new (memory) OBJSYS_MethodBlock;
  OBJSYS_InitBlock(block, methodName, static_cast<uint32_t>(textLength) + OBJSYS_BlockHeaderSize + 1, 0, answer, level);
  memcpy(OBJSYS_GetBlockPayload(block), text, textLength + 1);
  return 1;
}

uint32_t OBJSYS_CheckBlockBytes(const void *bytes, uint32_t received) {
  if (bytes == nullptr || received < OBJSYS_BlockHeaderSize) return 0;
  uint32_t length;
  // Copied out because bytes may be unaligned.
  memcpy(&length, static_cast<const uint8_t *>(bytes) + offsetof(OBJSYS_MethodBlock, length), sizeof(length));
  return length == received - OBJSYS_BlockHeaderSize ? 1 : 0;
}

const char *OBJSYS_GetBlockString(const OBJSYS_MethodBlock *block) {
  if (block == nullptr || block->length == 0) return nullptr;
  const uint8_t *payload = OBJSYS_GetBlockPayload(block);
  // The search stops at length, so an unterminated payload gives null.
  return memchr(payload, 0, block->length) ? reinterpret_cast<const char *>(payload) : nullptr;
}
