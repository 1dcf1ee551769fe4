// The kernel's message levels switched on or off by tests (ERR_Debug is off unless a test turns it on).
#pragma once
#include <cstdint>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/memory/contain/contain.h"

inline void SetLevel(uint32_t level, uint32_t on) {
  MEM_WriteAccessArrayClass<uint32_t> levels(ERR_LevelPtr, "test");
  if (level < levels.GetCount()) levels[level] = on;
}

// Every message level off while it lives, so that nothing is printed (printing keeps lines in kernel blocks).
class LevelsOff {
 public:
  LevelsOff() {
    MEM_WriteAccessArrayClass<uint32_t> levels(ERR_LevelPtr, "test");
    for (uint32_t i = 0; i < levels.GetCount(); i++) saved_.push_back(levels[i]), levels[i] = 0;
  }
  ~LevelsOff() {
    MEM_WriteAccessArrayClass<uint32_t> levels(ERR_LevelPtr, "test");
    for (uint32_t i = 0; i < levels.GetCount() && i < saved_.size(); i++) levels[i] = saved_[i];
  }
  LevelsOff(const LevelsOff &) = delete;
  LevelsOff &operator=(const LevelsOff &) = delete;

 private:
  std::vector<uint32_t> saved_;
};
