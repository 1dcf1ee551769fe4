// The children of a parent by name: the index that spares a path look-up a "Name" call per sibling.
#include "modules/objsys/base/nameindex.h"

#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "modules/objsys/class/class.h"
#include "modules/objsys/machine/machine.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/root/root.h"

namespace {

// The "Name" handlers that answer the empty text with the record's name and a line feed.
const OBJSYS_MethodHandler RecordNameHandlers[] = {BaseClass_Name, RootClass_Name, MachineClass_Name};

struct Child {
  uint64_t order;  // the place in the child list, rising with every append
  OBJSYS_ObjectIdClass id;
};

}  // namespace

struct OBJSYS_NameIndex {
  uint64_t nextOrder = 0;
  uint32_t count = 0;  // children entered, to notice a child list changed behind the index
  std::unordered_map<std::string, std::vector<Child>> byName;  // each in list order
  std::vector<Child> asked;                                    // in list order
};

namespace {

// The name as a "Name" answer compares: without line feeds, carriage returns and tabs.
std::string Key(const char *name) {
  std::string key;
  for (const char *p = name != nullptr ? name : ""; *p != '\0'; p++)
    if (*p != '\n' && *p != '\r' && *p != '\t') key.push_back(*p);
  return key;
}

bool AnswersNameFromRecord(const OBJSYS_ObjectRecord *child) {
  static const uint32_t nameHash = OBJSYS_GetHashCode("Name", 4);
  for (const OBJSYS_ClassRecord *c = child->classRecord; c != nullptr; c = c->parent) {
    const OBJSYS_MethodEntry *entry = OBJSYS_FindMethodByHash(c, nameHash);
    if (entry == nullptr) continue;
    for (OBJSYS_MethodHandler handler : RecordNameHandlers)
      if (entry->pair.handler == handler) return true;
    return false;
  }
  return false;
}

void Erase(std::vector<Child> *list, uint64_t order) {
  for (auto it = list->begin(); it != list->end(); ++it)
    if (it->order == order) {
      list->erase(it);
      return;
    }
}

// Puts the child into the list at its place by order (usually the end).
void Insert(std::vector<Child> *list, const Child &child) {
  auto it = list->end();
  while (it != list->begin() && (it - 1)->order > child.order) --it;
  list->insert(it, child);
}

void Forget(OBJSYS_ObjectRecord *parent) {
  delete parent->nameIndex;
  parent->nameIndex = nullptr;
  parent->nameIndexLost = 1;
}

}  // namespace

uint32_t OBJSYS_IndexChild(OBJSYS_ObjectRecord *parent, OBJSYS_ObjectRecord *child, const OBJSYS_ObjectIdClass &id) {
  if (parent->nameIndexLost) return 0;
  OBJSYS_NameIndex *index = parent->nameIndex;
  try {
    if (index == nullptr) index = parent->nameIndex = new OBJSYS_NameIndex;
    const Child entry{index->nextOrder++, id};
    const bool indexed = child != nullptr && OBJSYS_IsObjectIdLocal(id) && AnswersNameFromRecord(child);
    if (indexed)
      index->byName[Key(child->name)].push_back(entry);
    else
      index->asked.push_back(entry);
    if (child != nullptr) {
      child->childOrder = entry.order;
      child->nameIndexed = indexed ? 1 : 0;
    }
    index->count++;
  } catch (const std::bad_alloc &) {
    Forget(parent);
    return 0;
  }
  return 1;
}

void OBJSYS_UnindexChild(OBJSYS_ObjectRecord *parent, OBJSYS_ObjectRecord *child, const OBJSYS_ObjectIdClass &id) {
  OBJSYS_NameIndex *index = parent->nameIndex;
  if (index == nullptr) return;
  if (child != nullptr && child->nameIndexed) {
    const auto found = index->byName.find(Key(child->name));
    if (found != index->byName.end()) {
      Erase(&found->second, child->childOrder);
      if (found->second.empty()) index->byName.erase(found);
    }
  } else {
    bool found = false;
    for (auto it = index->asked.begin(); !found && it != index->asked.end(); ++it)
      if (memcmp(&it->id, &id, sizeof id) == 0) {
        index->asked.erase(it);
        found = true;
      }
    // A child that can no longer be looked up may still stand in the index under its name: the
    // index is given up rather than left to name it.
    if (!found && child == nullptr) {
      Forget(parent);
      return;
    }
  }
  index->count--;
}

void OBJSYS_RenameIndexedChild(OBJSYS_ObjectRecord *parent, OBJSYS_ObjectRecord *child, const char *newName) {
  OBJSYS_NameIndex *index = parent->nameIndex;
  if (index == nullptr || !child->nameIndexed) return;
  try {
    const auto found = index->byName.find(Key(child->name));
    if (found != index->byName.end()) {
      Erase(&found->second, child->childOrder);
      if (found->second.empty()) index->byName.erase(found);
    }
    Insert(&index->byName[Key(newName)], Child{child->childOrder, OBJSYS_MakeLocalObjectId(child->handle)});
  } catch (const std::bad_alloc &) {
    Forget(parent);
  }
}

void OBJSYS_FreeNameIndex(OBJSYS_ObjectRecord *object) {
  delete object->nameIndex;
  object->nameIndex = nullptr;
}

bool OBJSYS_LookupChildName(OBJSYS_ObjectRecord *parent, const char *name, OBJSYS_ObjectIdClass *indexed,
                            std::vector<OBJSYS_ObjectIdClass> *ask) {
  *indexed = OBJSYS_ClearObjectId();
  ask->clear();
  const OBJSYS_NameIndex *index = parent->nameIndex;
  const uint32_t children = parent->children->Count;
  if (children == 0) return true;
  if (index == nullptr || parent->nameIndexLost || index->count != children) return false;
  uint64_t before = UINT64_MAX;
  const auto found = index->byName.find(name);
  if (found != index->byName.end() && !found->second.empty()) {
    *indexed = found->second.front().id;
    before = found->second.front().order;
  }
  try {
    for (const Child &child : index->asked) {
      if (child.order >= before) break;
      ask->push_back(child.id);
    }
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}
