// The object record and the object tree: adding, deleting and naming objects, BaseClass's handlers, delete callbacks.
#include "modules/objsys/base/object.h"

#include <atomic>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "kernel/error/error.h"
#include "modules/objsys/base/nameindex.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/handle/handle.h"
#include "modules/objsys/reply/reply.h"

namespace {

struct DelObjectEntry {
  OBJSYS_DelObjectCallback callback;
  uint32_t user;
};

MEM_ArrayClass<DelObjectEntry> *delCallbacks = nullptr;
std::atomic<uint32_t> liveObjects{0};
OBJSYS_ClassRecord *baseClass = nullptr;

void Error(uint32_t type, const std::string &text) {
  ERR_PushMessage((ERR_MessageType)type, ERR_Administrator, text.c_str());
}

char *CopyText(const char *text) {
  const uint32_t length = (uint32_t)strlen(text);
  char *copy = static_cast<char *>(MEM_GetMem(length + 1));
  if (copy != nullptr) memcpy(copy, text, length + 1);
  return copy;
}

void CountClasses(OBJSYS_ClassRecord *classRecord, int delta) {
  for (OBJSYS_ClassRecord *c = classRecord; c != nullptr; c = c->parent) c->objectCount += (uint32_t)delta;
}

const char *TextOf(const OBJSYS_MethodBlock *block) {
  const char *text = OBJSYS_GetBlockString(block);
  return text != nullptr ? text : "";
}

OBJSYS_ObjectIdClass IdOf(const OBJSYS_ObjectRecord *object) { return OBJSYS_MakeLocalObjectId(object->handle); }

// The words of an AddObject text: a short text (the common "Name Class") is cut in a copy on the
// stack, a longer one as every handler's words are; the copy is wiped as theirs is.
class AddWords {
 public:
  explicit AddWords(const char *text) {
    const size_t length = strnlen(text, sizeof(text_));
    if (length == sizeof(text_)) {
      long_.emplace(text);
      return;
    }
    memcpy(text_, text, length + 1);
    count_ = OBJSYS_SplitWords(text_, words_);
  }
  ~AddWords() {
    if (!long_) OBJSYS_WipeBytes(text_, sizeof(text_));
  }
  AddWords(const AddWords &) = delete;
  AddWords &operator=(const AddWords &) = delete;
  uint32_t IsValid() const { return long_ ? long_->IsValid() : 1; }
  uint32_t Count() const { return long_ ? long_->Count() : count_; }
  const char *operator[](uint32_t index) const { return long_ ? (*long_)[index] : words_[index]; }

 private:
  // A text of fewer than 128 characters has at most 64 words.
  char text_[128];
  char *words_[sizeof(text_) / 2];
  uint32_t count_ = 0;
  std::optional<OBJSYS_Words> long_;
};

// The blocks of every AddObject, made once, so that no object hashes their names again: the
// "Create" block (its pointer still to set) and the empty "Startup" block.
const OBJSYS_PointerBlock &CreateBlock() {
  static const OBJSYS_PointerBlock block("Create", nullptr);
  return block;
}
const OBJSYS_TextBlock &StartupBlock() {
  static const OBJSYS_TextBlock block("Startup");
  return block;
}

uint32_t AppendChild(OBJSYS_ObjectRecord *parent, OBJSYS_ObjectRecord *child, const OBJSYS_ObjectIdClass &id) {
  SYNC_EnterCriticalSection(&parent->childrenLock, "AppendChild");
  const uint32_t ok = parent->children->Append(id);
  if (ok) OBJSYS_IndexChild(parent, child, id);
  SYNC_LeaveCriticalSection(&parent->childrenLock, "AppendChild");
  return ok;
}

// Children are deleted last-added first, so the search runs from the end of the list: a whole
// DelChildren stays linear in the number of children.
uint32_t RemoveChild(OBJSYS_ObjectRecord *parent, const OBJSYS_ObjectIdClass &id) {
  SYNC_EnterCriticalSection(&parent->childrenLock, "RemoveChild");
  uint32_t ok = 0;
  for (uint32_t i = parent->children->Count; !ok && i > 0; i--)
    if (memcmp(&parent->children->Data[i - 1], &id, sizeof id) == 0) ok = parent->children->Delete(i - 1);
  if (ok) OBJSYS_UnindexChild(parent, OBJSYS_GetObjectIdObject(id), id);
  SYNC_LeaveCriticalSection(&parent->childrenLock, "RemoveChild");
  return ok;
}

// The child that the next DelObject on this thread is meant for. Deletions that the tree makes
// itself (children of a deleted object, objects of a removed class, an object deleted by its
// id) go through the parent's DelObject by name like every other, and name their child here,
// so that of two siblings with one name the right one goes.
thread_local const OBJSYS_ObjectIdClass *delObjectTarget = nullptr;

struct DelObjectTargetScope {
  const OBJSYS_ObjectIdClass *previous;
  explicit DelObjectTargetScope(const OBJSYS_ObjectIdClass *id) : previous(delObjectTarget) { delObjectTarget = id; }
  ~DelObjectTargetScope() { delObjectTarget = previous; }
};

// A copy of the name of the parent's child with the id, taken under the parent's child-list
// lock, which also guards the names of its children against renaming; 0 when the id names no
// live object.
uint32_t ChildName(OBJSYS_ObjectRecord *parent, const OBJSYS_ObjectIdClass &id, std::string *name) {
  SYNC_EnterCriticalSection(&parent->childrenLock, "ChildName");
  OBJSYS_ObjectRecord *child = OBJSYS_GetObjectIdObject(id);
  const uint32_t found = child != nullptr && child->name != nullptr;
  if (found) *name = child->name;
  SYNC_LeaveCriticalSection(&parent->childrenLock, "ChildName");
  return found;
}

// The first child of the parent with the name, by list order; 0 when there is none.
uint32_t FindChild(OBJSYS_ObjectRecord *parent, const char *name, OBJSYS_ObjectIdClass *found) {
  uint32_t result = 0;
  SYNC_EnterCriticalSection(&parent->childrenLock, "FindChild");
  for (uint32_t i = 0; !result && i < parent->children->Count; i++) {
    const OBJSYS_ObjectIdClass &id = parent->children->Data[i];
    if (!OBJSYS_IsObjectIdLocal(id)) continue;
    OBJSYS_ObjectRecord *child = OBJSYS_GetObjectIdObject(id);
    if (child != nullptr && child->name != nullptr && strcmp(child->name, name) == 0) {
      *found = id;
      result = 1;
    }
  }
  SYNC_LeaveCriticalSection(&parent->childrenLock, "FindChild");
  return result;
}

// Takes the record apart after Create made it: ends its memory context, stops counting it,
// frees name, child list and locks, releases its handle and lets its class chain's Remove
// free the memory. 1, or 0 when Remove failed.
uint32_t TakeApart(OBJSYS_ObjectRecord *object) {
  MEM_Context *current = MEM_GetCurrentContext();
  if (current == &object->memoryContext) MEM_SetCurrentContext(nullptr);
  MEM_CleanupContext(&object->memoryContext);
  CountClasses(object->classRecord, -1);
  OBJSYS_ClassRecord *classRecord = object->classRecord;
  if (object->name != nullptr) MEM_FreeMem(&object->name);
  OBJSYS_ExitObjectRecord(object);
  if (object->handle != OBJSYS_HandleNone) OBJSYS_ReleaseObjectHandle(object->handle);
  object->handle = OBJSYS_HandleNone;
  void *slot = object;
  OBJSYS_PointerBlock remove("Remove", &slot);
  return OBJSYS_CallLocalClassMethod(nullptr, nullptr, classRecord, &remove);
}

// Deletes every local object below start whose class is based on classRecord, the deepest
// first; each goes through its parent's DelObject. Works on a copy of each child list, so every
// child present when a walk starts is visited once.
uint32_t DelObjectsByClass(OBJSYS_ClassGuard *guard, const OBJSYS_ObjectIdClass *start,
                           OBJSYS_ClassRecord *classRecord) {
  OBJSYS_ObjectRecord *parent = OBJSYS_GetObjectIdObject(*start);
  if (parent == nullptr) return 1;
  OBJSYS_ChildList copy;
  if (!OBJSYS_CopyChildren(parent, &copy)) return 0;
  uint32_t result = 1;
  for (uint32_t i = 0; i < copy.Count; i++) {
    if (!OBJSYS_IsObjectIdLocal(copy.Data[i])) continue;
    OBJSYS_ObjectRecord *child = OBJSYS_GetObjectIdObject(copy.Data[i]);
    if (child == nullptr) continue;
    if (!DelObjectsByClass(guard, &copy.Data[i], classRecord)) result = 0;
    std::string childName;
    if (!OBJSYS_IsBasedOn(child->classRecord, classRecord) || !ChildName(parent, copy.Data[i], &childName)) continue;
    OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(parent->handle);
    OBJSYS_ObjectIdClass from = self;
    DelObjectTargetScope target(&copy.Data[i]);
    if (!OBJSYS_CallStringMethodAsyncId(&self, &from, "DelObject", OBJSYS_QuoteWord(childName.c_str()).c_str(), 0, 0)) {
      Error(ERR_Error, "Failed to del object \"" + childName + "\".\n");
      result = 0;
    }
  }
  return result;
}

// Calls the object's own DelObject for each of its local children, the last added first. The
// nested calls change the list, so the walk goes over a copy of the ids; a child that is gone
// meanwhile is passed over.
void DelChildrenOf(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source) {
  OBJSYS_ChildList copy;
  if (!OBJSYS_CopyChildren(object, &copy)) return;
  for (uint32_t i = copy.Count; i > 0; i--) {
    if (!OBJSYS_IsObjectIdLocal(copy.Data[i - 1])) continue;
    std::string childName;
    if (!ChildName(object, copy.Data[i - 1], &childName)) continue;
    DelObjectTargetScope target(&copy.Data[i - 1]);
    OBJSYS_CallLocalClassStringMethod(object, source, object->classRecord, "DelObject",
                                      OBJSYS_QuoteWord(childName.c_str()).c_str(), 0, 0);
  }
}

}  // namespace

uint32_t OBJSYS_InitObjectRecord(OBJSYS_ObjectRecord *object, OBJSYS_ClassRecord *classRecord) {
  if (object == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Invalid object.\n");
    return 0;
  }
  object->name = nullptr;
  object->classRecord = classRecord;
  object->parentId = OBJSYS_ClearObjectId();
  object->started = 0;
  object->handle = OBJSYS_HandleNone;
  object->serialize = 0;
  object->keepSerialize = 0;
  object->systemOwned = 0;
  object->memoryContext = 0;
  object->nameIndex = nullptr;
  object->childOrder = 0;
  object->nameIndexed = 0;
  object->nameIndexLost = 0;
  std::atomic_ref<uint32_t>(object->updateEntries).store(0, std::memory_order_relaxed);
  object->children = new (object->childStorage) OBJSYS_ChildList();
  if (!SYNC_CreateCriticalSection(&object->lock) || !SYNC_CreateCriticalSection(&object->childrenLock)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to create object lock.\n");
    object->children->~OBJSYS_ChildList();
    object->children = nullptr;
    return 0;
  }
  return 1;
}

uint32_t OBJSYS_ExitObjectRecord(OBJSYS_ObjectRecord *object) {
  if (object == nullptr) return 0;
  if (object->children != nullptr) {
    object->children->~OBJSYS_ChildList();
    object->children = nullptr;
  }
  OBJSYS_FreeNameIndex(object);
  SYNC_RemoveCriticalSection(&object->childrenLock);
  return SYNC_RemoveCriticalSection(&object->lock);
}

uint32_t OBJSYS_CopyChildren(OBJSYS_ObjectRecord *object, OBJSYS_ChildList *copy) {
  uint32_t ok = 1;
  SYNC_EnterCriticalSection(&object->childrenLock, "OBJSYS_CopyChildren");
  for (uint32_t i = 0; ok && i < object->children->Count; i++) ok = copy->Append(object->children->Data[i]);
  SYNC_LeaveCriticalSection(&object->childrenLock, "OBJSYS_CopyChildren");
  if (!ok) ERR_PushMessage(ERR_Error, ERR_Administrator, "Insufficient memory for child list.\n");
  return ok;
}

uint32_t OBJSYS_GetChildCount(OBJSYS_ObjectRecord *object) {
  SYNC_EnterCriticalSection(&object->childrenLock, "OBJSYS_GetChildCount");
  const uint32_t count = object->children->Count;
  SYNC_LeaveCriticalSection(&object->childrenLock, "OBJSYS_GetChildCount");
  return count;
}

uint32_t OBJSYS_AddDelObjectCallback(OBJSYS_DelObjectCallback callback, uint32_t user) {
  if (delCallbacks == nullptr) return 0;
  MEM_WriteAccessArrayClass<DelObjectEntry> access(delCallbacks, "OBJSYS_AddDelObjectCallback");
  return access.Append(DelObjectEntry{callback, user});
}

uint32_t OBJSYS_DelDelObjectCallback(OBJSYS_DelObjectCallback callback) {
  if (delCallbacks != nullptr) {
    MEM_WriteAccessArrayClass<DelObjectEntry> access(delCallbacks, "OBJSYS_DelDelObjectCallback");
    for (uint32_t i = 0; i < access.GetCount(); i++)
      if (access[i].callback == callback) return access.Delete(i);
  }
  ERR_PushMessage(ERR_Warning, ERR_Developer, "Callback not found.\n");
  return 0;
}

uint32_t OBJSYS_GetNumberOfObjects() { return liveObjects.load(); }
OBJSYS_ClassRecord *OBJSYS_GetBaseClass() { return baseClass; }

uint32_t OBJSYS_StartupBase() {
  OBJSYS_ClassGuard guard(*OBJSYS_ClassPtr);
  void *memory = MEM_GetMem((uint32_t)sizeof(MEM_ArrayClass<DelObjectEntry>));
  if (memory == nullptr) {
    ERR_PushMessage(ERR_FatalError, ERR_Administrator, "Insufficient memory for object system lists.\n");
    return 0;
  }
  delCallbacks = new (memory) MEM_ArrayClass<DelObjectEntry>();
  if (!OBJSYS_GetClass(&guard, "BaseClass", &baseClass)) {
    ERR_PushMessage(ERR_FatalError, ERR_Administrator, "Failed to get base class.\n");
    return 0;
  }
  OBJSYS_SetDelObjectsByClassHook(DelObjectsByClass);
  return 1;
}

uint32_t OBJSYS_CleanupBase() {
  OBJSYS_SetDelObjectsByClassHook(nullptr);
  if (!OBJSYS_DelClass("BaseClass")) ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to del base class.\n");
  baseClass = nullptr;
  if (delCallbacks != nullptr) {
    delCallbacks->~MEM_ArrayClass<DelObjectEntry>();
    MEM_FreeMem(&delCallbacks);
    delCallbacks = nullptr;
  }
  return 1;
}

uint32_t BaseClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                          OBJSYS_MethodBlock *block) {
  return OBJSYS_CreateRecord(block, sizeof(OBJSYS_ObjectRecord), "Insufficient memory for base class object.\n");
}

uint32_t BaseClass_Startup(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  return 1;
}
uint32_t BaseClass_Update(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  return 1;
}
uint32_t BaseClass_Cleanup(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  return 1;
}

uint32_t BaseClass_Remove(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                          OBJSYS_MethodBlock *block) {
  return OBJSYS_RemoveRecord(block);
}

uint32_t BaseClass_AddObject(OBJSYS_ObjectRecord *self, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                             OBJSYS_MethodBlock *block) {
  const AddWords args(TextOf(block));
  if (!args.IsValid()) return 0;
  if (args.Count() < 2) {
    OBJSYS_PrintDefine(source, self, classRecord, block, "Usage: AddObject ObjectName ClassName {Argument}\n");
    return 0;
  }
  // The words stay while the handler runs; the texts of the messages are made only for a message.
  const char *const name = args[0];
  const char *const className = args[1];
  if (strchr(name, ' ') != nullptr) {
    Error(ERR_Error, "Object name contains invalid character, space.\n");
    return 0;
  }
  if (strchr(name, '/') != nullptr) {
    Error(ERR_Error, "Object name contains invalid character, slash.\n");
    return 0;
  }
  if (strchr(name, '\\') != nullptr) {
    Error(ERR_Error, "Object name contains invalid character, backslash.\n");
    return 0;
  }
  OBJSYS_ObjectRecord *object = nullptr;
  OBJSYS_ClassRecord *objectClass = nullptr;
  {
    OBJSYS_ClassGuard guard(*OBJSYS_ClassPtr);
    if (!OBJSYS_GetClass(&guard, className, &objectClass)) {
      Error(ERR_Error, "Class \"" + std::string(className) + "\" not found.\n");
      return 0;
    }
    MEM_Context context = 0;
    MEM_StartupCurrentContext(&context);
    void *slot = nullptr;
    OBJSYS_PointerBlock create = CreateBlock();
    create.pointer = &slot;
    if (!OBJSYS_CallLocalClassMethod(nullptr, nullptr, objectClass, &create)) {
      MEM_SetCurrentContext(nullptr);
      MEM_CleanupContext(&context);
      Error(ERR_Error,
            "Failed to execute create object \"" + std::string(name) + "\" of class \"" + className + "\".\n");
      return 0;
    }
    if (slot == nullptr) {
      MEM_SetCurrentContext(nullptr);
      MEM_CleanupContext(&context);
      Error(ERR_Error, "Failed to create object \"" + std::string(name) + "\" of class \"" + className + "\".\n");
      return 0;
    }
    object = static_cast<OBJSYS_ObjectRecord *>(slot);
    if (!OBJSYS_InitObjectRecord(object, objectClass)) {
      MEM_SetCurrentContext(nullptr);
      MEM_CleanupContext(&context);
      object->name = nullptr;
      void *removeSlot = object;
      OBJSYS_PointerBlock remove("Remove", &removeSlot);
      OBJSYS_CallLocalClassMethod(nullptr, nullptr, objectClass, &remove);
      Error(ERR_Error, "Failed to create object \"" + std::string(name) + "\" of class \"" + className + "\".\n");
      return 0;
    }
    // The record's own word takes over the context, with what Create charged to it.
    MEM_MoveCurrentContext(&context, &object->memoryContext);
    CountClasses(objectClass, +1);
    object->name = CopyText(name);
  }
  object->handle = OBJSYS_RegisterObjectHandle(object);
  object->parentId = OBJSYS_MakeLocalObjectId(self != nullptr ? self->handle : 0);
  if (object->name == nullptr || object->handle == OBJSYS_HandleNone ||
      (self != nullptr && !AppendChild(self, object, IdOf(object)))) {
    Error(ERR_Error, "Failed to add object \"" + std::string(name) + "\" of class \"" + className + "\".\n");
    TakeApart(object);
    return 0;
  }
  if (self == nullptr) OBJSYS_SetRootHandle(object->handle);

  std::string argument;
  for (uint32_t i = 2; i < args.Count(); i++) {
    if (i > 2) argument += ' ';
    argument += args[i];
  }
  object->serialize = 1;
  object->keepSerialize = 0;
  OBJSYS_TextBlock startup = StartupBlock();
  if (argument.size() >= sizeof(startup.text)) argument.resize(sizeof(startup.text) - 1);
  memcpy(startup.text, argument.c_str(), argument.size() + 1);
  if (!OBJSYS_CallLocalClassMethod(object, source, objectClass, &startup)) {
    Error(ERR_Error, "Failed to execute startup of object \"" + std::string(name) + "\".\n");
    if (self != nullptr) {
      if (!RemoveChild(self, IdOf(object)))
        Error(ERR_Error, "Failed to del object \"" + std::string(name) + "\" of class \"" + className + "\".\n");
    } else {
      OBJSYS_SetRootHandle(0);
    }
    TakeApart(object);
    return 0;
  }
  object->started = 1;
  object->serialize = object->keepSerialize;
  liveObjects++;
  return 1;
}

uint32_t OBJSYS_SetSystemOwned(uint32_t handle) {
  OBJSYS_ObjectRecord *object = OBJSYS_LookupObjectHandle(handle);
  if (object == nullptr) return 0;
  object->systemOwned = 1;
  return 1;
}

uint32_t BaseClass_DelObject(OBJSYS_ObjectRecord *self, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                             OBJSYS_MethodBlock *block) {
  if (delCallbacks == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Object system not started.\n");
    return 0;
  }
  MEM_WriteAccessArrayClass<DelObjectEntry> callbacks(delCallbacks, "BaseClass_DelObject");
  uint32_t count = 0;
  std::string name;
  {
    const OBJSYS_Words args(TextOf(block));
    if (!args.IsValid()) return 0;
    count = args.Count();
    name = count > 0 ? args[0] : "";
  }
  if (count != 1) {
    OBJSYS_PrintDefine(source, self, classRecord, block, "Usage: DelObject ObjectName\n");
    return 0;
  }
  const std::string parentName = (self != nullptr && self->name != nullptr) ? self->name : "";
  const std::string notFound = "Object \"" + name + "\" in parent object \"" + parentName + "\" not found.\n";
  OBJSYS_ObjectIdClass targetId{};
  OBJSYS_ObjectRecord *target = nullptr;
  // A deletion the tree named by id takes that child when it still is one of this object's
  // and still has the name; nested deletions below make their own choice.
  const OBJSYS_ObjectIdClass *named = delObjectTarget;
  delObjectTarget = nullptr;
  if (self != nullptr && named != nullptr) {
    OBJSYS_ObjectRecord *child = OBJSYS_GetObjectIdObject(*named);
    std::string childName;
    if (child != nullptr && child->parentId.handle == self->handle && ChildName(self, *named, &childName) &&
        childName == name) {
      target = child;
      targetId = *named;
    }
  }
  if (target != nullptr) {
  } else if (self != nullptr) {
    if (FindChild(self, name.c_str(), &targetId)) target = OBJSYS_GetObjectIdObject(targetId);
  } else {
    OBJSYS_ObjectRecord *root = OBJSYS_GetRootBaseObject();
    if (root != nullptr && root->name != nullptr && name == root->name) {
      target = root;
      targetId = IdOf(root);
    }
  }
  if (target == nullptr) {
    Error(ERR_Error, notFound);
    return 0;
  }
  if (target->systemOwned && OBJSYS_GetBlockLevel(block) > OBJSYS_LevelSystem) {
    Error(ERR_Error, "DelObject, access denied.\n");
    return 0;
  }

  DelChildrenOf(target, source);
  const uint32_t left = OBJSYS_GetChildCount(target);
  if (left != 0) {
    ERR_PushMessage(
        ERR_Warning, ERR_Administrator,
        ("Failed to del all children of object \"" + name + "\", has still " + std::to_string(left) + " children.\n")
            .c_str());
    return 0;
  }
  for (uint32_t i = 0; i < callbacks.GetCount(); i++) {
    const DelObjectEntry entry = callbacks[i];
    OBJSYS_ObjectIdClass id = targetId;
    if (!entry.callback(&id, entry.user)) {
      ERR_PushMessage(ERR_Warning, ERR_Developer,
                      ("Delete object callback prevented deletion of object \"" + name + "\".\n").c_str());
      return 0;
    }
  }
  OBJSYS_EmptyBlock cleanup("Cleanup");
  if (!OBJSYS_CallLocalClassMethod(target, source, target->classRecord, &cleanup))
    ERR_PushMessage(ERR_Warning, ERR_Administrator,
                    ("Failed to execute cleanup of object \"" + name + "\".\n").c_str());

  // From here on the target goes whatever fails: it leaves its parent's list first, so no
  // later failure can leave a dangling id behind.
  uint32_t result = 1;
  if (self != nullptr) {
    if (!RemoveChild(self, targetId)) {
      Error(ERR_Error, "Failed to del object \"" + name + "\" in parent object \"" + parentName + "\".\n");
      result = 0;
    }
  } else {
    OBJSYS_SetRootHandle(0);
  }
  if (!TakeApart(target)) {
    Error(ERR_Error, "Failed to execute remove object \"" + name + "\".\n");
    result = 0;
  }
  liveObjects--;
  return result;
}

uint32_t OBJSYS_DelObjectById(const OBJSYS_ObjectIdClass *id, OBJSYS_ObjectIdClass *source) {
  OBJSYS_ObjectRecord *object = id != nullptr && OBJSYS_IsObjectIdLocal(*id) ? OBJSYS_GetObjectIdObject(*id) : nullptr;
  if (object == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Invalid object.\n");
    return 0;
  }
  OBJSYS_ObjectRecord *parent = object->parentId.handle != 0 ? OBJSYS_GetObjectIdObject(object->parentId) : nullptr;
  std::string name;
  if (parent != nullptr) {
    if (!ChildName(parent, *id, &name)) return 0;
  } else {
    name = object->name != nullptr ? object->name : "";
  }
  const OBJSYS_ObjectIdClass target = *id;
  DelObjectTargetScope scope(&target);
  OBJSYS_ClassRecord *start = parent != nullptr ? parent->classRecord : object->classRecord;
  return OBJSYS_CallLocalClassStringMethod(parent, source, start, "DelObject", OBJSYS_QuoteWord(name.c_str()).c_str(),
                                           0, 0);
}

uint32_t BaseClass_DelChildren(OBJSYS_ObjectRecord *self, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                               OBJSYS_MethodBlock *) {
  DelChildrenOf(self, source);
  const uint32_t left = OBJSYS_GetChildCount(self);
  if (left != 0) {
    ERR_PushMessage(ERR_Warning, ERR_Administrator,
                    ("Failed to del all children of object \"" + std::string(self->name ? self->name : "") +
                     "\", has still " + std::to_string(left) + " children.\n")
                        .c_str());
    return 0;
  }
  return 1;
}

uint32_t BaseClass_Name(OBJSYS_ObjectRecord *self, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                        OBJSYS_MethodBlock *block) {
  const char *text = TextOf(block);
  if (text[0] == '\0') {
    const std::string answer = std::string(self->name ? self->name : "") + "\n";
    OBJSYS_PrintAckDefine(source, self, classRecord, block, answer.c_str());
    return 1;
  }
  if (self->parentId.driver != 0 && self->parentId.handle != 0) {
    char *copy = CopyText(text);
    if (copy == nullptr) {
      ERR_PushMessage(ERR_Error, ERR_Administrator, "Insufficient memory for object name.\n");
      return 0;
    }
    // The parent's child-list lock guards the names of its children while they are compared.
    OBJSYS_ObjectRecord *parent = OBJSYS_GetObjectIdObject(self->parentId);
    if (parent != nullptr) SYNC_EnterCriticalSection(&parent->childrenLock, "BaseClass_Name");
    if (parent != nullptr) OBJSYS_RenameIndexedChild(parent, self, copy);
    char *old = self->name;
    self->name = copy;
    if (parent != nullptr) SYNC_LeaveCriticalSection(&parent->childrenLock, "BaseClass_Name");
    if (old != nullptr) MEM_FreeMem(&old);
  }
  return 1;
}
