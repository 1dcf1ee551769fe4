// Method blocks: the 23-byte header and payload in which every method call and answer travels.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/objsys/objectid/objectid.h"

struct OBJSYS_ObjectRecord;
struct OBJSYS_ClassRecord;

enum : uint32_t { OBJSYS_BlockHeaderSize = 23 };

// The flags byte: caller level in bits 0-3, then the answer, asynchronous and channel bits;
// bit 7 is kept as it was by every constructor.
enum : uint8_t {
  OBJSYS_BlockLevelMask = 0x0F,
  OBJSYS_BlockAnswer = 0x10,
  OBJSYS_BlockAsync = 0x20,
  OBJSYS_BlockChannel = 0x40,
  OBJSYS_BlockReservedBit = 0x80
};

// Access levels of methods and callers.
enum : uint32_t { OBJSYS_LevelSystem = 0, OBJSYS_LevelUser = 1, OBJSYS_LevelNone = 2 };

#pragma pack(push, 1)
// The header; the payload follows it at offset 23. Little-endian, the same bytes on every
// transfer driver.
struct OBJSYS_MethodBlock {
  uint32_t nameHash = 0;  // offset 0
  uint32_t length = 0;    // offset 4: payload bytes after the header
  uint32_t syncId = 0;    // offset 8
  uint32_t target = 0;    // offset 12: target handle on the target machine
  uint32_t source = 0;    // offset 16: calling object's handle on the calling machine
  uint16_t reserved = 0;  // offset 20
  uint8_t flags = 0;      // offset 22
};
#pragma pack(pop)

static_assert(sizeof(OBJSYS_MethodBlock) == OBJSYS_BlockHeaderSize);
static_assert(offsetof(OBJSYS_MethodBlock, length) == 4);
static_assert(offsetof(OBJSYS_MethodBlock, syncId) == 8);
static_assert(offsetof(OBJSYS_MethodBlock, target) == 12);
static_assert(offsetof(OBJSYS_MethodBlock, source) == 16);
static_assert(offsetof(OBJSYS_MethodBlock, reserved) == 20);
static_assert(offsetof(OBJSYS_MethodBlock, flags) == 22);

// Every method handler: the object it runs on, the caller's id, the class record the handler
// belongs to (passed on when it calls its parent class's version) and the block; 1 or 0. A
// handler does not free the block.
typedef uint32_t (*OBJSYS_MethodHandler)(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                         OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);

// The name hash of exactly length bytes of text (kept with the classes and methods).
uint32_t OBJSYS_GetHashCode(const char *text, uint32_t length);

// Initialises the header of a block whose storage the caller provides; the payload, target
// and source are not touched.
void OBJSYS_InitBlock(OBJSYS_MethodBlock *block, const char *methodName, uint32_t totalSize, uint16_t reserved,
                      uint32_t answer, uint32_t level);
inline void OBJSYS_InitSizedBlock(OBJSYS_MethodBlock *block, const char *methodName, uint32_t totalSize) {
  OBJSYS_InitBlock(block, methodName, totalSize, 0, 0, 0);
}
inline void OBJSYS_InitNamedBlock(OBJSYS_MethodBlock *block, const char *methodName) {
  OBJSYS_InitBlock(block, methodName, OBJSYS_BlockHeaderSize, 0, 0, 0);
}

// A heap block for the method with the text as payload (text length + 1 bytes). The caller
// frees it with MEM_FreeMemDefine. 1 or 0 with a message; on failure *blockPtr is null.
uint32_t OBJSYS_InitStringBlock(OBJSYS_MethodBlock **blockPtr, const char *methodName, const char *text,
                                uint32_t answer, uint32_t level);

// The method name of the block's hash in the class's own method table (not a copy), or null
// after a fatal error.
const char *OBJSYS_GetBlockHashName(const OBJSYS_MethodBlock *block, const OBJSYS_ClassRecord *classRecord);

// The payload behind the header.
inline uint8_t *OBJSYS_GetBlockPayload(OBJSYS_MethodBlock *block) {
  return reinterpret_cast<uint8_t *>(block) + OBJSYS_BlockHeaderSize;
}
inline const uint8_t *OBJSYS_GetBlockPayload(const OBJSYS_MethodBlock *block) {
  return reinterpret_cast<const uint8_t *>(block) + OBJSYS_BlockHeaderSize;
}
inline uint32_t OBJSYS_GetBlockLevel(const OBJSYS_MethodBlock *block) { return block->flags & OBJSYS_BlockLevelMask; }

// Checks bytes received from outside before any field beyond the header is read: 1 when
// there is a whole header and the stated payload length is exactly what follows it.
uint32_t OBJSYS_CheckBlockBytes(const void *bytes, uint32_t received);
// The block's text argument: the payload when it holds a terminating zero within its stated
// length, else null.
const char *OBJSYS_GetBlockString(const OBJSYS_MethodBlock *block);

#pragma pack(push, 1)
// A call without arguments (23 bytes).
struct OBJSYS_EmptyBlock : OBJSYS_MethodBlock {
  OBJSYS_EmptyBlock() { OBJSYS_InitSizedBlock(this, "", sizeof(*this)); }
  explicit OBJSYS_EmptyBlock(const char *methodName) { OBJSYS_InitSizedBlock(this, methodName, sizeof(*this)); }
};
inline void OBJSYS_InitEmptyBlock(OBJSYS_EmptyBlock *block, const char *methodName) {
  OBJSYS_InitSizedBlock(block, methodName, sizeof(*block));
}

// One 32-bit word at offset 24 (23 is a pad byte), 28 bytes: the automatic acknowledge and
// other one-word answers.
struct OBJSYS_ValueBlock : OBJSYS_MethodBlock {
  uint8_t pad;
  uint32_t value;
  OBJSYS_ValueBlock(const char *methodName, uint32_t word) : pad(0), value(word) {
    OBJSYS_InitSizedBlock(this, methodName, sizeof(*this));
  }
};

// One pointer at offset 24, 32 bytes: the local "Create" and "Remove" calls, whose slot is the
// address of a record pointer. Never accepted from a transfer driver.
struct OBJSYS_PointerBlock : OBJSYS_MethodBlock {
  uint8_t pad;
  void *pointer;
  OBJSYS_PointerBlock(const char *methodName, void *slot) : pad(0), pointer(slot) {
    OBJSYS_InitSizedBlock(this, methodName, sizeof(*this));
  }
};

// "WriteFile" request, 32 bytes: 32-bit word at offset 24 set to 0.
struct OBJSYS_WriteFileBlock : OBJSYS_MethodBlock {
  uint8_t pad;
  uint32_t word;
  uint8_t rest[4];
  explicit OBJSYS_WriteFileBlock(const char *methodName) : pad(0), word(0), rest{} {
    OBJSYS_InitSizedBlock(this, methodName, sizeof(*this));
  }
};

// "CreateFile" request, 55 bytes: byte at offset 23 set to 0.
struct OBJSYS_CreateFileBlock : OBJSYS_MethodBlock {
  uint8_t data[32];
  explicit OBJSYS_CreateFileBlock(const char *methodName) : data{} {
    OBJSYS_InitSizedBlock(this, methodName, sizeof(*this));
  }
};

// "CloseFile" request, 60 bytes: byte at offset 23 and 32-bit word at offset 56 set to 0.
struct OBJSYS_CloseFileBlock : OBJSYS_MethodBlock {
  uint8_t data[33];
  uint32_t word;
  explicit OBJSYS_CloseFileBlock(const char *methodName) : data{}, word(0) {
    OBJSYS_InitSizedBlock(this, methodName, sizeof(*this));
  }
};

// A 1024-byte text field at offset 23, 1047 bytes: machine registration calls.
struct OBJSYS_TextBlock : OBJSYS_MethodBlock {
  char text[1024];
  explicit OBJSYS_TextBlock(const char *methodName) : text{} { OBJSYS_InitSizedBlock(this, methodName, sizeof(*this)); }
};
#pragma pack(pop)

static_assert(sizeof(OBJSYS_EmptyBlock) == 23);
static_assert(sizeof(OBJSYS_ValueBlock) == 28);
static_assert(sizeof(OBJSYS_PointerBlock) == 32);
static_assert(sizeof(OBJSYS_WriteFileBlock) == 32);
static_assert(sizeof(OBJSYS_CreateFileBlock) == 55);
static_assert(sizeof(OBJSYS_CloseFileBlock) == 60);
static_assert(sizeof(OBJSYS_TextBlock) == 1047);
