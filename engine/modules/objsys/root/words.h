// The argument words of a Root method's block, kept on the heap while the handler runs.
#pragma once
#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/reply/reply.h"

// Holds the block's text, split by OBJSYS_CreateStringArray, in a heap array that lives as long as
// this object, whose destructor frees it.
struct OBJSYS_RootWords {
  OBJSYS_StringArray *array = nullptr;
  explicit OBJSYS_RootWords(const OBJSYS_MethodBlock *block) {
    array = static_cast<OBJSYS_StringArray *>(MEM_GetMem((uint32_t)sizeof(OBJSYS_StringArray)));
    if (array == nullptr) {
      ERR_PushMessage(ERR_Error, ERR_Administrator, "Insufficient memory for arguments.\n");
      return;
    }
    const char *text = OBJSYS_GetBlockString(block);
    // A block without a string is split as empty text; a failed allocation returned above, leaving
    // array null, so users must test it.
    OBJSYS_CreateStringArray(text != nullptr ? text : "", array);
  }
  ~OBJSYS_RootWords() {
    if (array != nullptr) MEM_FreeMem(&array);
  }
  OBJSYS_RootWords(const OBJSYS_RootWords &) = delete;
  OBJSYS_RootWords &operator=(const OBJSYS_RootWords &) = delete;
};
