// Method tables of the classes: the name hash, insertion in hash order, lookup, removal and listing.
#pragma once
#include <atomic>
#include <cstdint>
#include "modules/objsys/class/class.h"

// The names of the access levels as listings print them; a level past the table is "none".
const char *OBJSYS_GetLevelName(uint32_t level);

// OBJSYS_GetHashCode (declared with the blocks): the hash of exactly length bytes of the text
// (no terminator needed); 1 for no bytes.

// The method-table functions take no lock: they run at module start-up and clean-up with the
// class list locked.
uint32_t OBJSYS_AddMethod(OBJSYS_ClassRecord *classRecord, const char *name, OBJSYS_MethodHandler handler,
                          uint32_t level);
uint32_t OBJSYS_SetMethod(OBJSYS_ClassRecord *classRecord, const char *name, const OBJSYS_MethodPair *pair);
uint32_t OBJSYS_DelMethod(OBJSYS_ClassRecord *classRecord, const char *name, OBJSYS_MethodHandler handler,
                          uint32_t level);
// Only the class's own methods are searched, not its parents'.
uint32_t OBJSYS_GetMethod(OBJSYS_ClassRecord *classRecord, const char *name, OBJSYS_MethodPair **pair);
uint32_t OBJSYS_CleanupMethods(OBJSYS_ClassRecord *classRecord);
// The class's own entry for a name hash, or null. Among equal hashes it is always the first in
// table order (the newest), whatever the table's size.
const OBJSYS_MethodEntry *OBJSYS_FindMethodByHash(const OBJSYS_ClassRecord *classRecord, uint32_t hash);
// Counts the changes of every class's method table (a class's removal empties its table
// first), from 1: what a caller remembers of a table holds only while the count is the same.
// Hidden: only the program's own units read it (every dispatch does), directly and not through
// the table of exported symbols.
[[gnu::visibility("hidden")]] extern std::atomic<uint32_t> OBJSYS_MethodTableChanges;

// What a MethodList handler passes on: whom to answer and from where.
struct OBJSYS_MethodListContext {
  OBJSYS_ObjectIdClass *caller;
  OBJSYS_ObjectRecord *object;
  OBJSYS_ClassRecord *classRecord;
  OBJSYS_MethodBlock *block;
};
// Replies one line per method of the class, in table order; the block's text, when not
// empty, names the one level to list.
uint32_t OBJSYS_ShowMethodList(OBJSYS_ClassRecord *classRecord, const OBJSYS_MethodListContext *context);
