// What only the object-tree units share: each parent's index of its children by name.
//
// A child whose class answers "Name" from its record (the "Name" handler that its class chain
// finds is one of the record-name handlers) is found by its name in its parent's index; every
// other child is still asked with a "Name" call. The index is kept under the parent's child-list
// lock, which the callers of the functions below hold, and follows every add, delete and rename,
// so that a look-up gives what asking every child in list order would give.
#pragma once
#include <cstdint>
#include <vector>

#include "modules/objsys/base/object.h"

// Enters the child, just appended to the parent's child list under id, in the parent's index.
// 1, or 0 when out of memory (the index is then given up and the children are asked again).
uint32_t OBJSYS_IndexChild(OBJSYS_ObjectRecord *parent, OBJSYS_ObjectRecord *child, const OBJSYS_ObjectIdClass &id);
// Takes the child, just removed from the parent's child list, out of the index.
void OBJSYS_UnindexChild(OBJSYS_ObjectRecord *parent, OBJSYS_ObjectRecord *child, const OBJSYS_ObjectIdClass &id);
// Moves the child under its new name; called before the record takes the new name.
void OBJSYS_RenameIndexedChild(OBJSYS_ObjectRecord *parent, OBJSYS_ObjectRecord *child, const char *newName);
// Frees the object's index with its record.
void OBJSYS_FreeNameIndex(OBJSYS_ObjectRecord *object);

// The first child in list order that may have the name (its name with line feeds, carriage
// returns and tabs removed): the first indexed child of that name (an invalid id when there is
// none) and, in *ask, the children before it that must be asked by a "Name" call, in list order.
// false when the index does not cover the child list; then every child must be asked.
bool OBJSYS_LookupChildName(OBJSYS_ObjectRecord *parent, const char *name, OBJSYS_ObjectIdClass *indexed,
                            std::vector<OBJSYS_ObjectIdClass> *ask);
