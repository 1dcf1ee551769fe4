// The object record and the object tree: adding, deleting and naming objects, BaseClass's handlers, delete callbacks.
#pragma once
#include <cstdint>

#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"
#include "kernel/sync/sync.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/objectid/objectid.h"

struct OBJSYS_ClassRecord;
struct OBJSYS_NameIndex;

typedef MEM_SArrayClass<OBJSYS_ObjectIdClass> OBJSYS_ChildList;

// The leading fields of every object's record; a class's own fields follow. name and
// classRecord stay first (the class tests and casts read them through their head record).
struct OBJSYS_ObjectRecord {
  char *name;                         // the object's own copy of its name
  OBJSYS_ClassRecord *classRecord;    // the object's most derived class
  // What every call to the object reads beside its class, in the record's first cache line.
  uint32_t handle;                    // the object's own handle in the handle table, 0 while it has none
  uint8_t serialize;                  // nonzero: the dispatcher holds lock while a handler runs
  uint8_t keepSerialize;              // set by a Startup handler to keep serialize on after start-up
  uint8_t nameIndexed;                // 1 while its parent's index finds it by name
  uint8_t nameIndexLost;              // 1 once its index could not be kept (out of memory)
  OBJSYS_ObjectIdClass parentId;      // local id of the parent; handle 0 for the Root
  uint32_t started;                   // 1 once the object's Startup call succeeded
  OBJSYS_ChildList *children;         // ids of the children in the order they were added
  SYNC_CriticalSection lock;          // the object lock, held around handlers while serialize is set
  SYNC_CriticalSection childrenLock;  // held while children is read or changed
  MEM_Context memoryContext;          // the object's memory-context word
  OBJSYS_NameIndex *nameIndex;        // its children by name, made with the first child; under childrenLock
  uint64_t childOrder;                // its place in its parent's child list, for the parent's index
  uint8_t systemOwned;                // 1: only a caller at the system level may delete it
  // The update list's registrations for it: changed under that list's lock, read without it
  // (through std::atomic_ref, as the record stays a plain one).
  uint32_t updateEntries;
  // The storage of the child list, which lives as long as the record's base part.
  alignas(OBJSYS_ChildList) unsigned char childStorage[sizeof(OBJSYS_ChildList)];
};

// Clears the record's base part, sets its class and makes its locks and its empty child list;
// 1, or 0 with a message.
uint32_t OBJSYS_InitObjectRecord(OBJSYS_ObjectRecord *object, OBJSYS_ClassRecord *classRecord);
// Removes the record's locks and child list; the name, the handle and the memory stay the caller's.
uint32_t OBJSYS_ExitObjectRecord(OBJSYS_ObjectRecord *object);

// A copy of the object's child ids, taken under the child-list lock; the caller frees the
// copy's storage (the array's destructor does). 1, or 0 when out of memory.
uint32_t OBJSYS_CopyChildren(OBJSYS_ObjectRecord *object, OBJSYS_ChildList *copy);
// The number of the object's children.
uint32_t OBJSYS_GetChildCount(OBJSYS_ObjectRecord *object);

// Marks the object as one that only a caller at the system level may delete (a service object
// that the rest of the engine relies on); 1, or 0 when the handle names no object.
uint32_t OBJSYS_SetSystemOwned(uint32_t handle);

// Called before an object is deleted with its id and the registered user word; 0 vetoes.
typedef uint32_t (*OBJSYS_DelObjectCallback)(OBJSYS_ObjectIdClass *id, uint32_t user);
uint32_t OBJSYS_AddDelObjectCallback(OBJSYS_DelObjectCallback callback, uint32_t user);
uint32_t OBJSYS_DelDelObjectCallback(OBJSYS_DelObjectCallback callback);

// Deletes the object with the id through its parent's DelObject (the Root through its own
// class), at level "system": the object is chosen by its id, so a rename or a sibling of the
// same name does not matter. 1, or 0 with the deletion's messages.
uint32_t OBJSYS_DelObjectById(const OBJSYS_ObjectIdClass *id, OBJSYS_ObjectIdClass *source);

uint32_t OBJSYS_GetNumberOfObjects();
OBJSYS_ClassRecord *OBJSYS_GetBaseClass();

// Makes the delete-callback list and finds "BaseClass" (registered before); 1, or 0.
uint32_t OBJSYS_StartupBase();
// Unregisters "BaseClass" and frees the delete-callback list; 1.
uint32_t OBJSYS_CleanupBase();

uint32_t BaseClass_Create(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block);
uint32_t BaseClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                           OBJSYS_MethodBlock *block);
uint32_t BaseClass_Update(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block);
uint32_t BaseClass_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                           OBJSYS_MethodBlock *block);
uint32_t BaseClass_Remove(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block);
uint32_t BaseClass_AddObject(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                             OBJSYS_MethodBlock *block);
uint32_t BaseClass_DelObject(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                             OBJSYS_MethodBlock *block);
uint32_t BaseClass_DelChildren(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t BaseClass_Name(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                        OBJSYS_MethodBlock *block);
