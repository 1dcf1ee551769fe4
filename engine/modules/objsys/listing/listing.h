// Listing handlers every object inherits: its methods, method-name completion, its children and its memory.
#pragma once
#include <cstdint>

#include "modules/objsys/block/block.h"

struct OBJSYS_MethodEntry;

// The name endings collected for a completion answer; every name is the list's own copy.
struct OBJSYS_MethodNameList {
  char **names = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;
};
// Frees every copy and the list's storage; the list is empty afterwards.
void OBJSYS_ReleaseMethodNameList(OBJSYS_MethodNameList *list);

// Appends a copy of the ending when the entry is a user-level method; system-level entries are
// skipped. 1 to go on, 0 with a message when the copy or the append fails.
uint32_t OBJSYS_GetMethodWalkFunc(const char *ending, const OBJSYS_MethodEntry *entry, OBJSYS_MethodNameList *list);

// The memory text of a byte count: whole megabytes, whole kilobytes and bytes, each truncated.
// Writes at most size bytes with the terminating zero.
void OBJSYS_FormatMemoryUsage(uint32_t bytes, char *text, uint32_t size);

// The MethodList of a derived class: its parent's list first, then the class's own methods
// (the block's text filters by level in both). 1.
uint32_t OBJSYS_ListClassMethods(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t BaseClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t BaseClass_GetMethod(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                             OBJSYS_MethodBlock *block);
uint32_t BaseClass_ObjectList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
// The memory charged to the object's context is what the kernel's tracked allocations record
// under it; the snapshot reports the object's context word as the last snapshot left it.
uint32_t BaseClass_MemoryUsageSnapshot(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                       OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t BaseClass_MemoryUsage(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t BaseClass_MemoryList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
