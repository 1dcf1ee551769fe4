// What the shell's command lines and its Shell object share inside the module: the lock over both lists.
#pragma once
#include <cstdint>

// Holds the one lock that guards the alias list and the variable list together, from
// construction to destruction. Re-entrant on one thread; with one lock for both lists no two
// threads can wait for each other's list.
class SHL_ListLock {
 public:
  SHL_ListLock();
  ~SHL_ListLock();
  SHL_ListLock(const SHL_ListLock &) = delete;
  SHL_ListLock &operator=(const SHL_ListLock &) = delete;
};
