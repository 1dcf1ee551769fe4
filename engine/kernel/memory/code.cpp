// Code blocks for generated machine code, over the platform layer's page mappings.
#include "kernel/memory/code.h"

#include "platform/code/code.h"

void *MEM_MapCode(size_t size, uint32_t low) { return PLAT_MapCode(size, low); }
uint32_t MEM_SealCode(void *block, size_t size) { return PLAT_SealCode(block, size); }
uint32_t MEM_ReleaseCode(void *block, size_t size) { return PLAT_ReleaseCode(block, size); }
size_t MEM_CodePageSize() { return PLAT_CodePageSize(); }
