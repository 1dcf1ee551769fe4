// Method blocks: the method name that a block's hash stands for in one class.
#include "kernel/error/error.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/class/class.h"

const char *OBJSYS_GetBlockHashName(const OBJSYS_MethodBlock *block, const OBJSYS_ClassRecord *classRecord) {
  if (block != nullptr && classRecord != nullptr && classRecord->methodCount != 0) {
    const uint32_t hash = block->nameHash;
    uint32_t low = 0, high = classRecord->methodCount - 1;
    while (low <= high) {
      const uint32_t middle = low + (high - low) / 2;
      const OBJSYS_MethodEntry &entry = classRecord->methods[middle];
      if (entry.hash == hash) return entry.name;
      if (hash < entry.hash) {
        if (middle == 0) break;
        high = middle - 1;
      } else {
        low = middle + 1;
      }
    }
  }
  ERR_PushMessage(ERR_FatalError, ERR_Developer, "Failed to get method name.\n");
  return nullptr;
}
