// The class registry: the class list with its lock, class records with their method tables, and the class tests.
#pragma once
#include <cstdint>
#include "kernel/memory/contain/contain.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/objectid/objectid.h"

// A method's handler with its access level (0 "system", 1 "user").
struct OBJSYS_MethodPair {
  OBJSYS_MethodHandler handler;
  uint32_t level;
};

// One method of a class; the table of a class is sorted by ascending hash.
struct OBJSYS_MethodEntry {
  uint32_t hash;
  char *name;  // the entry's own copy
  OBJSYS_MethodPair pair;
};

// A registered class. The list holds it by value in its node, so it keeps its address while
// the class is registered.
struct OBJSYS_ClassRecord {
  char *name;                  // the class's own copy
  uint32_t objectCount;        // live objects of this class and of the classes derived from it
  OBJSYS_ClassRecord *parent;  // null for a class without parent
  uint32_t methodCount;
  OBJSYS_MethodEntry *methods;
  // The hash index of the table, remade whenever the table changes: open-addressed slots (a
  // power of two, at least twice the entries) of a hash and the position of its first entry.
  struct OBJSYS_MethodSlot *methodIndex;
  uint32_t methodIndexMask;
};

// Every object record begins with these two fields of the base part (the object tree defines
// the whole record); the class tests read them.
struct OBJSYS_ObjectRecordHead {
  char *name;
  OBJSYS_ClassRecord *classRecord;
};

typedef MEM_DllClass<OBJSYS_ClassRecord> OBJSYS_ClassList;
typedef MEM_WriteAccessDllClass<OBJSYS_ClassRecord> OBJSYS_ClassGuard;

// The address of the variable that holds the class list; null in the variable while the
// object system is not started. Every reader and writer holds the list's lock through a
// write-access guard.
extern OBJSYS_ClassList **const OBJSYS_ClassPtr;

// Makes the empty class list (the first step of the object system's start-up) and destroys
// it with whatever classes it still holds (the last step of its clean-up).
uint32_t OBJSYS_CreateClassContext();
uint32_t OBJSYS_DestroyClassContext();

uint32_t OBJSYS_AddClass(const char *name, const char *parent);
uint32_t OBJSYS_DelClass(const char *name);
// Called with the list locked through guard; leaves the guard's cursor on the class's node.
uint32_t OBJSYS_GetClass(OBJSYS_ClassGuard *guard, const char *name, OBJSYS_ClassRecord **record);

// Deletes every local object below the start object whose class is based on the class, the
// deepest first; called with the list locked through guard. The object tree fills the hook
// when it starts and clears it when it stops; while it is empty, or while the start id names
// no object, there is nothing to delete.
typedef uint32_t (*OBJSYS_DelObjectsByClassHook)(OBJSYS_ClassGuard *guard, const OBJSYS_ObjectIdClass *start,
                                                 OBJSYS_ClassRecord *classRecord);
void OBJSYS_SetDelObjectsByClassHook(OBJSYS_DelObjectsByClassHook hook);
uint32_t OBJSYS_DelObjectsByClass(OBJSYS_ClassGuard *guard, const OBJSYS_ObjectIdClass *start,
                                  OBJSYS_ClassRecord *classRecord);

// Class tests. Classes are compared by name along the parent chain.
uint32_t OBJSYS_IsBasedOn(const OBJSYS_ClassRecord *a, const OBJSYS_ClassRecord *b);
uint32_t OBJSYS_IsObjectOf(const OBJSYS_ObjectRecord *object, const char *className);
uint32_t OBJSYS_IsClassOf(const char *a, const char *b);
