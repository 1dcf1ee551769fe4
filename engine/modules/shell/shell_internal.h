// What the shell's command lines and its Shell object share inside the module: the alias and
// variable entries, their lookups and the lock over both lists.
#pragma once
#include <cstdint>

#include "modules/objsys/block/block.h"
#include "modules/objsys/objectid/objectid.h"

struct OBJSYS_ObjectRecord;
struct OBJSYS_ClassRecord;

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

// One alias: its name and command text, both owned by the entry.
struct SHL_AliasEntry {
  char *name;
  char *command;
};
// One variable: its name and value, both owned by the entry.
struct SHL_VarEntry {
  char *name;
  char *value;
};

// Lookups; the caller holds the shell's list lock. length 0 means the whole name.
uint32_t SHL_FindAlias(const char *name, SHL_AliasEntry **entry);
uint32_t SHL_FindVar(const char *name, uint32_t length, SHL_VarEntry **entry);

// Methods of ShellClass.
uint32_t ShellClass_Create(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                           OBJSYS_MethodBlock *block);
uint32_t ShellClass_Remove(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                           OBJSYS_MethodBlock *block);
uint32_t ShellClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t ShellClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                            OBJSYS_MethodBlock *block);
uint32_t ShellClass_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                            OBJSYS_MethodBlock *block);
uint32_t ShellClass_Exec(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                         OBJSYS_MethodBlock *block);
uint32_t ShellClass_Alias(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block);
uint32_t ShellClass_UnAlias(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                            OBJSYS_MethodBlock *block);
uint32_t ShellClass_Set(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                        OBJSYS_MethodBlock *block);
uint32_t ShellClass_UnSet(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block);
