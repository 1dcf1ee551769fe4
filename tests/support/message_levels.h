// The kernel's message levels switched on or off by tests (ERR_Debug is off unless a test turns it on).
#pragma once
#include <cstdint>

#include "kernel/error/error.h"
#include "kernel/memory/contain/contain.h"

inline void SetLevel(uint32_t level, uint32_t on) {
  MEM_WriteAccessArrayClass<uint32_t> levels(ERR_LevelPtr, "test");
  if (level < levels.GetCount()) levels[level] = on;
}
