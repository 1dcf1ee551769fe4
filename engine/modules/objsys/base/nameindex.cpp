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

// The children of one name in list order: the first, then any others. Most names are given
// once, and then the entry holds its child without a list of its own.
struct Named {
  Child first;
  std::vector<Child> more;
};

}  // namespace

struct OBJSYS_NameIndex {
  uint64_t nextOrder = 0;
  uint32_t count = 0;  // children entered, to notice a child list changed behind the index
  std::unordered_map<std::string, Named> byName;
  std::vector<Child> asked;  // in list order
};

namespace {

// The name as a "Name" answer compares: without line feeds, carriage returns and tabs.
std::string Key(const char *name) {
  if (name == nullptr) return std::string();
  const size_t plain = strcspn(name, "\n\r\t");
  std::string key(name, plain);
  for (const char *p = name + plain; *p != '\0'; p++)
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

// Takes the child with the order out of the name's entry, and the entry out of the index when
// it held no other child.
void Erase(OBJSYS_NameIndex *index, const std::string &key, uint64_t order) {
  const auto found = index->byName.find(key);
  if (found == index->byName.end()) return;
  Named &named = found->second;
  if (named.first.order == order) {
    if (named.more.empty()) {
      index->byName.erase(found);
      return;
    }
    named.first = named.more.front();
    named.more.erase(named.more.begin());
    return;
  }
  for (auto it = named.more.begin(); it != named.more.end(); ++it)
    if (it->order == order) {
      named.more.erase(it);
      return;
    }
}

// Puts the child under the name at its place by order (usually the end).
void Insert(OBJSYS_NameIndex *index, std::string key, const Child &child) {
  const auto [found, made] = index->byName.try_emplace(std::move(key), Named{child, {}});
  if (made) return;
  Named &named = found->second;
  if (child.order < named.first.order) {
    named.more.insert(named.more.begin(), named.first);
    named.first = child;
    return;
  }
  auto it = named.more.end();
  while (it != named.more.begin() && (it - 1)->order > child.order) --it;
  named.more.insert(it, child);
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
      Insert(index, Key(child->name), entry);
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
    Erase(index, Key(child->name), child->childOrder);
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
    Erase(index, Key(child->name), child->childOrder);
    Insert(index, Key(newName), Child{child->childOrder, OBJSYS_MakeLocalObjectId(child->handle)});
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
  if (found != index->byName.end()) {
    *indexed = found->second.first.id;
    before = found->second.first.order;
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
