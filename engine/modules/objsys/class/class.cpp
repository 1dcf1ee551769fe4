// The class registry: registration, lookup and removal of classes, and the class tests.
#include "modules/objsys/class/class.h"
#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>
#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/objsys/method/method.h"

namespace {

const char ClassSource[] = "class/class";

OBJSYS_ClassList *ClassList = nullptr;
OBJSYS_DelObjectsByClassHook DelObjectsHook = nullptr;

// The registered classes by name, keyed by each record's own copy of its name; changed and read
// only under the list's lock, beside the list, so that a look-up by name takes one probe.
typedef std::unordered_map<std::string_view, OBJSYS_ClassRecord *> ClassIndex;
ClassIndex *Index = nullptr;
// The record that the last look-up by name found, under the same lock: objects of one class are
// often made one after another. Forgotten before its class goes.
OBJSYS_ClassRecord *LastFound = nullptr;

// The list node that holds the record (the list keeps its records by value in their nodes).
OBJSYS_ClassList::Node *NodeOf(OBJSYS_ClassRecord *record) {
  return reinterpret_cast<OBJSYS_ClassList::Node *>(reinterpret_cast<char *>(record) -
                                                    offsetof(OBJSYS_ClassList::Node, Element));
}

// Every failure of the registry is an Administrator error; the result is the failure's 0.
uint32_t Fail(uint16_t line, const char *function, const char *text) {
  ERR_PushMessageDefine(ClassSource, line, function, ERR_Error, ERR_Administrator, text);
  return 0;
}

// Fails with "<before>\"<name>\"<after>".
uint32_t FailNamed(uint16_t line, const char *function, const char *before, const char *name, const char *after) {
  GUI_StringClass text;
  text.AddString(before).AddChar('"').AddString(name ? name : "").AddChar('"').AddString(after);
  return Fail(line, function, text.GetData());
}

// Frees what a class record owns: its method table with the names and its own name.
void FreeRecord(OBJSYS_ClassRecord *record) {
  OBJSYS_CleanupMethods(record);
  MEM_FreeMem(&record->name);
  record->name = nullptr;
}

// The list, or 0 after the report when the object system has not made it.
OBJSYS_ClassList *ListOf(uint16_t line, const char *function) {
  if (!ClassList) Fail(line, function, "Class list not created.\n");
  return ClassList;
}

}  // namespace

OBJSYS_ClassList **const OBJSYS_ClassPtr = &ClassList;

uint32_t OBJSYS_CreateClassContext() {
  if (ClassList) return 1;
  void *storage = MEM_OperatorNew(sizeof(OBJSYS_ClassList));
  if (!storage) return 0;
  Index = new (std::nothrow) ClassIndex();
  if (!Index) {
    MEM_OperatorDelete(storage);
    return 0;
  }
  ClassList = new (storage) OBJSYS_ClassList();
  return 1;
}

uint32_t OBJSYS_DestroyClassContext() {
  if (!ClassList) return 1;
  {
    OBJSYS_ClassGuard guard(ClassList, __func__);
    Index->clear();
    LastFound = nullptr;
    for (OBJSYS_ClassRecord *record = guard.First(); record; record = guard.Next()) FreeRecord(record);
    guard.Clear();
  }
  delete Index;
  Index = nullptr;
  OBJSYS_ClassList *list = ClassList;
  ClassList = nullptr;
  list->~OBJSYS_ClassList();
  MEM_OperatorDelete(list);
  return 1;
}

uint32_t OBJSYS_GetClass(OBJSYS_ClassGuard *guard, const char *name, OBJSYS_ClassRecord **record) {
  if (!guard || !name) return 0;
  if (guard->List != ClassList || !Index) {
    for (OBJSYS_ClassRecord *found = guard->First(); found; found = guard->Next())
      if (STR_StringCompare(found->name, name)) {
        if (record) *record = found;
        return 1;
      }
    return 0;
  }
  OBJSYS_ClassRecord *found = LastFound;
  if (!found || strcmp(found->name, name) != 0) {
    const auto entry = Index->find(std::string_view(name));
    if (entry == Index->end()) {
      guard->Backwards = 0;
      guard->Cursor = &guard->List->End;
      return 0;
    }
    found = LastFound = entry->second;
  }
  guard->Backwards = 0;
  guard->Cursor = NodeOf(found);
  if (record) *record = found;
  return 1;
}

uint32_t OBJSYS_AddClass(const char *name, const char *parent) {
  OBJSYS_ClassList *list = ListOf((uint16_t)__LINE__, __func__);
  if (!list) return 0;
  OBJSYS_ClassGuard guard(list, __func__);
  if (!name) return FailNamed((uint16_t)__LINE__, __func__, "Failed to add class ", name, ".\n");
  if (OBJSYS_GetClass(&guard, name, nullptr))
    return FailNamed((uint16_t)__LINE__, __func__, "Class ", name, " already exists.\n");
  OBJSYS_ClassRecord record{};
  if (parent && !OBJSYS_GetClass(&guard, parent, &record.parent))
    return FailNamed((uint16_t)__LINE__, __func__, "Parent class ", parent, " not found.\n");
  record.name = STR_StringDup(name);
  if (!record.name || !guard.Append(record)) {
    MEM_FreeMem(&record.name);
    return FailNamed((uint16_t)__LINE__, __func__, "Failed to add class ", name, ".\n");
  }
  OBJSYS_ClassRecord *added = guard.Last();
  bool indexed = false;
  try {
    indexed = Index->emplace(std::string_view(added->name), added).second;
  } catch (const std::bad_alloc &) {
  }
  if (!indexed) {
    guard.DeleteCurrent();
    MEM_FreeMem(&record.name);
    return FailNamed((uint16_t)__LINE__, __func__, "Failed to add class ", name, ".\n");
  }
  return 1;
}

void OBJSYS_SetDelObjectsByClassHook(OBJSYS_DelObjectsByClassHook hook) { DelObjectsHook = hook; }

uint32_t OBJSYS_DelObjectsByClass(OBJSYS_ClassGuard *guard, const OBJSYS_ObjectIdClass *start,
                                  OBJSYS_ClassRecord *classRecord) {
  if (!start || OBJSYS_ResolveRootHandle(start->handle) == OBJSYS_HandleNone || !DelObjectsHook) return 1;
  return DelObjectsHook(guard, start, classRecord);
}

uint32_t OBJSYS_DelClass(const char *name) {
  OBJSYS_ClassList *list = ListOf((uint16_t)__LINE__, __func__);
  if (!list) return 0;
  OBJSYS_ClassGuard guard(list, __func__);
  OBJSYS_ClassRecord *record = nullptr;
  if (!OBJSYS_GetClass(&guard, name, &record))
    return FailNamed((uint16_t)__LINE__, __func__, "Class ", name, " not found.\n");

  const OBJSYS_ObjectIdClass root = OBJSYS_InitObjectIdParts(OBJSYS_DriverLocal, 0, 0, OBJSYS_HandleRoot);
  if (!OBJSYS_DelObjectsByClass(&guard, &root, record))
    return FailNamed((uint16_t)__LINE__, __func__, "Failed to remove objects based on class ", name, ".\n");
  if (record->objectCount != 0) {
    GUI_StringClass text;
    text.AddString("Failed to del class \"").AddString(name).AddString("\" because still used by ");
    text.AddUnsigned(record->objectCount).AddString(" object(s).\n");
    return Fail((uint16_t)__LINE__, __func__, text.GetData());
  }

  // Classes derived from this one keep their remaining ancestors instead of a dangling link.
  for (OBJSYS_ClassRecord *other = guard.First(); other; other = guard.Next())
    if (other->parent == record) other->parent = record->parent;
  // The deletions may have walked the list: find the node again by the record's address
  // before anything is freed, since name may be the record's own copy.
  OBJSYS_ClassRecord *node = guard.First();
  while (node && node != record) node = guard.Next();
  if (!node) return FailNamed((uint16_t)__LINE__, __func__, "Failed to del class ", name, ".\n");
  Index->erase(std::string_view(record->name));
  if (LastFound == record) LastFound = nullptr;
  FreeRecord(record);
  guard.DeleteCurrent();
  return 1;
}

uint32_t OBJSYS_IsBasedOn(const OBJSYS_ClassRecord *a, const OBJSYS_ClassRecord *b) {
  if (!b) return 0;
  // The chain holds the record itself as a rule: it is looked for first, the names after.
  for (const OBJSYS_ClassRecord *c = a; c; c = c->parent)
    if (c == b) return 1;
  for (; a; a = a->parent)
    if (STR_StringCompare(a->name, b->name)) return 1;
  return 0;
}

uint32_t OBJSYS_IsObjectOf(const OBJSYS_ObjectRecord *object, const char *className) {
  OBJSYS_ClassList *list = ListOf((uint16_t)__LINE__, __func__);
  if (!list) return 0;
  OBJSYS_ClassGuard guard(list, __func__);
  if (!object) return Fail((uint16_t)__LINE__, __func__, "Invalid object.\n");
  OBJSYS_ClassRecord *record = nullptr;
  if (!OBJSYS_GetClass(&guard, className, &record))
    return FailNamed((uint16_t)__LINE__, __func__, "Class ", className, " not found.\n");
  return OBJSYS_IsBasedOn(reinterpret_cast<const OBJSYS_ObjectRecordHead *>(object)->classRecord, record);
}

uint32_t OBJSYS_IsClassOf(const char *a, const char *b) {
  OBJSYS_ClassList *list = ListOf((uint16_t)__LINE__, __func__);
  if (!list) return 0;
  OBJSYS_ClassGuard guard(list, __func__);
  OBJSYS_ClassRecord *recordA = nullptr;
  OBJSYS_ClassRecord *recordB = nullptr;
  if (!OBJSYS_GetClass(&guard, a, &recordA))
    return FailNamed((uint16_t)__LINE__, __func__, "Class ", a, " not found.\n");
  if (!OBJSYS_GetClass(&guard, b, &recordB))
    return FailNamed((uint16_t)__LINE__, __func__, "Class ", b, " not found.\n");
  return OBJSYS_IsBasedOn(recordA, recordB);
}
