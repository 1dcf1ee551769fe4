// The children of a parent by name: the index that spares a path look-up a "Name" call per sibling.
#include "modules/objsys/base/nameindex.h"

#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <string_view>

#include "modules/objsys/callmth/callmth.h"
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

// A name with its children and the hash of the name.
struct NameEntry {
  std::string key;
  uint32_t hash;
  Named named;
};

// A place of the open-addressed table: the entry it holds (NoEntry when free) and that entry's
// hash, so that most places that hold another name are passed without reading the entry.
constexpr uint32_t NoEntry = UINT32_MAX;
struct Place {
  uint32_t hash;
  uint32_t entry;
};

uint32_t HashOf(std::string_view key) { return (uint32_t)std::hash<std::string_view>()(key); }

}  // namespace

// The names in one array, in no order, and a table of places (a power of two, at most half of
// them used) where a name is looked for from the place its hash gives, place after place, until
// a free one.
struct OBJSYS_NameIndex {
  uint64_t nextOrder = 0;
  uint32_t count = 0;  // children entered, to notice a child list changed behind the index
  std::vector<NameEntry> names;
  std::vector<Place> places;
  std::vector<Child> asked;  // in list order

  uint32_t Mask() const { return (uint32_t)places.size() - 1; }
  // The place that holds the name, or NoEntry.
  uint32_t PlaceOf(std::string_view key, uint32_t hash) const {
    if (places.empty()) return NoEntry;
    for (uint32_t at = hash & Mask();; at = (at + 1) & Mask()) {
      const Place &place = places[at];
      if (place.entry == NoEntry) return NoEntry;
      if (place.hash == hash && names[place.entry].key == key) return at;
    }
  }
  const Named *Find(std::string_view key) const {
    const uint32_t at = PlaceOf(key, HashOf(key));
    return at == NoEntry ? nullptr : &names[places[at].entry].named;
  }
  void Enter(uint32_t hash, uint32_t entry) {
    uint32_t at = hash & Mask();
    while (places[at].entry != NoEntry) at = (at + 1) & Mask();
    places[at] = Place{hash, entry};
  }
  // Room for one name more, the table made larger (and filled again) when it would be more
  // than half full.
  void Reserve() {
    if ((names.size() + 1) * 2 <= places.size()) return;
    std::vector<Place> larger(places.empty() ? 16 : places.size() * 2, Place{0, NoEntry});
    places.swap(larger);
    for (uint32_t i = 0; i < (uint32_t)names.size(); i++) Enter(names[i].hash, i);
  }
  // Frees the place; the places after it up to the next free one move back where their names
  // would be looked for first, so that no look-up stops short of its name.
  void FreePlace(uint32_t at) {
    uint32_t hole = at;
    for (uint32_t next = (at + 1) & Mask(); places[next].entry != NoEntry; next = (next + 1) & Mask()) {
      const uint32_t home = places[next].hash & Mask();
      // The name at next stays where it is when its home lies after the hole, up to next.
      if (((next - home) & Mask()) < ((next - hole) & Mask())) continue;
      places[hole] = places[next];
      hole = next;
    }
    places[hole] = Place{0, NoEntry};
  }
  // Takes the name at the place out: the last name of the array takes its entry's slot.
  void Remove(uint32_t at) {
    const uint32_t entry = places[at].entry;
    FreePlace(at);
    const uint32_t last = (uint32_t)names.size() - 1;
    if (entry != last) {
      const uint32_t moved = PlaceOf(names[last].key, names[last].hash);
      names[entry] = std::move(names[last]);
      places[moved].entry = entry;
    }
    names.pop_back();
  }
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

// The answer for the class asked last on this thread, kept while no method table changed (a
// class that goes empties its table, which counts as a change).
struct NameAnswer {
  const OBJSYS_ClassRecord *classRecord;
  uint32_t changes;
  bool fromRecord;
};
thread_local NameAnswer lastNameAnswer{nullptr, 0, false};

bool AnswersNameFromRecord(const OBJSYS_ObjectRecord *child) {
  static const uint32_t nameHash = OBJSYS_GetHashCode("Name", 4);
  const uint32_t changes = OBJSYS_MethodTableChanges.load(std::memory_order_acquire);
  NameAnswer &last = lastNameAnswer;
  if (last.classRecord == child->classRecord && last.changes == changes) return last.fromRecord;
  const OBJSYS_MethodEntry *entry = OBJSYS_FindChainMethod(child->classRecord, nameHash);
  bool fromRecord = false;
  if (entry != nullptr)
    for (OBJSYS_MethodHandler handler : RecordNameHandlers)
      if (entry->pair.handler == handler) fromRecord = true;
  last = NameAnswer{child->classRecord, changes, fromRecord};
  return fromRecord;
}

// Takes the child with the order out of the name's entry, and the entry out of the index when
// it held no other child.
void Erase(OBJSYS_NameIndex *index, const std::string &key, uint64_t order) {
  const uint32_t at = index->PlaceOf(key, HashOf(key));
  if (at == NoEntry) return;
  Named &named = index->names[index->places[at].entry].named;
  if (named.first.order == order) {
    if (named.more.empty()) {
      index->Remove(at);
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
  const uint32_t hash = HashOf(key);
  const uint32_t at = index->PlaceOf(key, hash);
  if (at == NoEntry) {
    // Room first, so that nothing has changed when it cannot be had.
    if (index->names.size() == index->names.capacity()) index->names.reserve(index->names.size() * 2 + 8);
    index->Reserve();
    index->names.push_back(NameEntry{std::move(key), hash, Named{child, {}}});
    index->Enter(hash, (uint32_t)index->names.size() - 1);
    return;
  }
  Named &named = index->names[index->places[at].entry].named;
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
  if (const Named *found = index->Find(name)) {
    *indexed = found->first.id;
    before = found->first.order;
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
