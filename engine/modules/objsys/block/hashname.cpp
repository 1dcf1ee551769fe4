// Method blocks: the method name that a block's hash stands for in one class.
#include "kernel/error/error.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/method/method.h"

const char *OBJSYS_GetBlockHashName(const OBJSYS_MethodBlock *block, const OBJSYS_ClassRecord *classRecord) {
  const OBJSYS_MethodEntry *entry = block ? OBJSYS_FindMethodByHash(classRecord, block->nameHash) : nullptr;
  if (entry) return entry->name;
  // A hash the class does not know comes from a caller: a warning, the process goes on.
  ERR_PushMessage(ERR_Warning, ERR_Developer, "Failed to get method name.\n");
  return nullptr;
}
