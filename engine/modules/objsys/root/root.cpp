// The Root object: RootClass's handlers, the Root's start-up and clean-up and the accessors of the Root state.
#include "modules/objsys/root/root.h"

#include <cstring>
#include <new>
#include <string>

#include "kernel/error/error.h"
#include "modules/objsys/listing/listing.h"
#include "kernel/memory/memory.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/reply/reply.h"
#include "modules/objsys/classes/classes.h"

namespace {

// One less than the 64 bytes of the name in OBJSYS_MachineEntry, which leaves room for the
// terminating zero.
enum : uint32_t { MachineNameLength = 63 };

// Written only by the object system's start-up and clean-up, on the main thread.
OBJSYS_ClassRecord *rootClass = nullptr;
// Set only when the registration succeeded, so the clean-up removes the callback only if the
// start-up put it in.
bool dropperRegistered = false;
bool listMadeHere = false;  // the Root's start-up made the shortcut list, so its clean-up ends it

const char *const RootName = "Root";

// Null becomes an empty name, and a long name loses its tail: 70 characters come back as the first
// 63. RootClass_AddObject relies on this limit when it copies the name into a row.
std::string Cut(const char *text) {
  std::string name = text != nullptr ? text : "";
  if (name.size() > MachineNameLength) name.resize(MachineNameLength);
  return name;
}

// Walks the list without taking a lock, so the caller must hold the child-list lock, as
// RootClass_DelObject does.
bool Listed(const OBJSYS_ChildList *children, const OBJSYS_ObjectIdClass &id) {
  for (uint32_t i = 0; i < children->Count; i++)
    if (OBJSYS_IsObjectIdEqual(children->Data[i], id)) return true;
  return false;
}

// The id of the Root's first local child of that name; taken under the child-list lock, which
// also guards the children's names.
bool LocalChildByName(OBJSYS_RootRecord *root, const std::string &name, OBJSYS_ObjectIdClass *id) {
  OBJSYS_MachineTableAccess access("LocalChildByName");
  for (uint32_t i = 0; i < root->children->Count; i++) {
    const OBJSYS_ObjectIdClass &child = root->children->Data[i];
    // The handle in a remote child's id belongs to an object on the other machine, so looking it
    // up here could find an unrelated record.
    if (!OBJSYS_IsObjectIdLocal(child)) continue;
    OBJSYS_ObjectRecord *record = OBJSYS_GetObjectIdObject(child);
    if (record != nullptr && record->name != nullptr && name == record->name) {
      *id = child;
      return true;
    }
  }
  // Without a match, id keeps the value the caller gave it.
  return false;
}

// When the Root itself goes, the remote machines it still lists have no record here to delete:
// their rows and child ids are dropped, so the Root's own deletion is not refused for them.
void ForgetRemoteMachines() {
  OBJSYS_MachineTableAccess access("ForgetRemoteMachines");
  if (access.Root == nullptr) return;
  OBJSYS_ChildList *children = access.Root->children;
  // Runs from the end so that a deletion does not move a child still to be visited: with 3
  // children, deleting index 2 leaves 0 and 1 in place.
  for (uint32_t i = children->Count; i > 0; i--) {
    const OBJSYS_ObjectIdClass id = children->Data[i - 1];
    if (OBJSYS_IsObjectIdLocal(id)) continue;
    if (access.Table != nullptr) {
      // Rows and children have separate indexes, and earlier passes may have deleted rows, so the
      // row is looked up afresh by its child id.
      const uint32_t row = OBJSYS_FindMachineByChild(&id);
      if (row != MEM_NotFound) access.Table->Delete(row);
    }
    children->Delete(i - 1);
  }
}

}  // namespace

OBJSYS_RootRecord *OBJSYS_GetRootObject() {
  OBJSYS_ObjectRecord *root = OBJSYS_GetRootBaseObject();
  // The cast below holds only for records of RootClass or a class based on it, so the class is
  // checked first. While rootClass is null the result is null too, and with it
  // OBJSYS_MachineTableAccess finds neither lock nor table.
  if (root == nullptr || rootClass == nullptr || !OBJSYS_IsBasedOn(root->classRecord, rootClass)) return nullptr;
  return static_cast<OBJSYS_RootRecord *>(root);
}

OBJSYS_ClassRecord *OBJSYS_GetRootClass() { return rootClass; }

void OBJSYS_GetRootObjectId(OBJSYS_ObjectIdClass *id) {
  if (id != nullptr) *id = OBJSYS_MakeLocalObjectId(OBJSYS_GetRootHandle());
}

// The order matters: the shortcut list comes before the Root, and the class before the object made
// from it. A failing step returns at once and leaves the earlier ones standing; listMadeHere
// records for OBJSYS_CleanupRoot whether the list is its to end.
uint32_t OBJSYS_StartupRoot() {
  // The base start-up normally makes the shortcut list; without it the Root makes its own.
  if (!OBJSYS_HasShortcutList()) {
    if (!OBJSYS_CreateShortcutList()) return 0;
    listMadeHere = true;
  }
  if (!OBJSYS_AddRootClass()) {
    ERR_PushMessage(ERR_FatalError, ERR_Administrator, "Failed to add root class.\n");
    return 0;
  }
  if (!OBJSYS_AddRootObject()) {
    ERR_PushMessage(ERR_FatalError, ERR_Administrator, "Failed to add root object.\n");
    return 0;
  }
  // A failed registration does not fail the start-up; it is only remembered for the clean-up.
  dropperRegistered = OBJSYS_RegisterShortcutDropper() != 0;
  return 1;
}

uint32_t OBJSYS_AddRootClass() {
  if (OBJSYS_ClassPtr == nullptr || *OBJSYS_ClassPtr == nullptr) {
    ERR_PushMessage(ERR_FatalError, ERR_Administrator, "Failed to get root class.\n");
    return 0;
  }
  OBJSYS_ClassGuard guard(*OBJSYS_ClassPtr);
  if (!OBJSYS_GetClass(&guard, "RootClass", &rootClass)) {
    // The lookup writes straight into rootClass, so a failure resets it: elsewhere a non-null
    // value is taken to mean that the class is there.
    rootClass = nullptr;
    ERR_PushMessage(ERR_FatalError, ERR_Administrator, "Failed to get root class.\n");
    return 0;
  }
  return 1;
}

uint32_t OBJSYS_AddRootObject() {
  // Gives "Root RootClass", the object's name followed by its class.
  const std::string text = std::string(RootName) + " RootClass";
  if (rootClass == nullptr ||
      !OBJSYS_CallLocalClassStringMethod(nullptr, nullptr, rootClass, "AddObject", text.c_str(), 0, 0)) {
    const std::string message = std::string("Failed to add root object \"") + RootName + "\".\n";
    ERR_PushMessage(ERR_FatalError, ERR_Administrator, message.c_str());
    return 0;
  }
  // The id is not used further; the lookup checks that the new object can be found by its name
  // before success is reported.
  OBJSYS_ObjectIdClass id;
  if (!OBJSYS_GetObject(RootName, nullptr, &id)) {
    ERR_PushMessage(ERR_FatalError, ERR_Developer, "Failed to get object id.\n");
    return 0;
  }
  return 1;
}

// Every step runs even when an earlier one failed; failures are reported and the result is still
// 1. The dropper stays registered while the Root is deleted, and the shortcut list goes last
// because the dropper works on it.
uint32_t OBJSYS_CleanupRoot() {
  if (!OBJSYS_DelRootObject()) ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to del root object.\n");
  if (dropperRegistered) OBJSYS_UnregisterShortcutDropper();
  dropperRegistered = false;
  if (!OBJSYS_DelRootClass()) ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to del root class.\n");
  if (listMadeHere) OBJSYS_DestroyShortcutList();
  listMadeHere = false;
  return 1;
}

uint32_t OBJSYS_DelRootObject() {
  if (rootClass == nullptr ||
      !OBJSYS_CallLocalClassStringMethod(nullptr, nullptr, rootClass, "DelObject", RootName, 0, 0)) {
    ERR_PushMessage(ERR_FatalError, ERR_Administrator, "Failed to del root object.\n");
    return 0;
  }
  return 1;
}

uint32_t OBJSYS_DelRootClass() {
  if (!OBJSYS_DelClass("RootClass")) {
    ERR_PushMessage(ERR_CriticalError, ERR_Administrator, "Failed to del root class.\n");
    return 0;
  }
  // Cleared only after the class is really deleted; from here on OBJSYS_GetRootObject returns
  // null.
  rootClass = nullptr;
  return 1;
}

uint32_t RootClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                          OBJSYS_MethodBlock *block) {
  // The size is that of the whole OBJSYS_RootRecord, so the record has room for the machines
  // pointer behind the base part.
  return OBJSYS_CreateRecord(block, sizeof(OBJSYS_RootRecord), "Insufficient memory for object.\n");
}

uint32_t RootClass_Remove(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                          OBJSYS_MethodBlock *block) {
  return OBJSYS_RemoveRecord(block);
}

uint32_t RootClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                           OBJSYS_MethodBlock *block) {
  // The base part is started first, before its child-list lock is used below. The parent's result
  // is not looked at.
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  OBJSYS_RootRecord *root = static_cast<OBJSYS_RootRecord *>(object);
  void *memory = MEM_GetMem((uint32_t)sizeof(OBJSYS_MachineTable));
  if (memory == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Insufficient memory for machine table.\n");
    return 0;
  }
  // MEM_GetMem hands out raw storage, so the table is constructed in place. RootClass_Cleanup must
  // match this with an explicit destructor call and MEM_FreeMem.
  OBJSYS_MachineTable *table = new (memory) OBJSYS_MachineTable();
  // The table is complete before it is published under the lock, so a holder of the lock sees
  // either null or a usable table.
  SYNC_EnterCriticalSection(&root->childrenLock, "RootClass_Startup");
  root->machines = table;
  SYNC_LeaveCriticalSection(&root->childrenLock, "RootClass_Startup");
  return 1;
}

uint32_t RootClass_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                           OBJSYS_MethodBlock *block) {
  OBJSYS_RootRecord *root = static_cast<OBJSYS_RootRecord *>(object);
  SYNC_EnterCriticalSection(&root->childrenLock, "RootClass_Cleanup");
  // The pointer is detached under the lock and the table freed outside it. A thread already inside
  // finishes first, and one that enters later finds a null Table.
  OBJSYS_MachineTable *table = root->machines;
  root->machines = nullptr;
  SYNC_LeaveCriticalSection(&root->childrenLock, "RootClass_Cleanup");
  if (table != nullptr) {
    table->~OBJSYS_MachineTable();
    MEM_FreeMem(&table);
  }
  // The parent runs last, the reverse of the start-up, because the lock used above lies in the
  // base part of the record.
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}

uint32_t RootClass_GetObjectId(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                               OBJSYS_MethodBlock *block) {
  if ((block->flags & OBJSYS_BlockAnswer) != 0) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to process acknowledge.\n");
    return 0;
  }
  const char *text = OBJSYS_GetBlockString(block);
  const std::string name = text != nullptr ? text : "";
  OBJSYS_ObjectIdClass found = OBJSYS_ClearObjectId();
  // The first hit wins, in this order: ".", "..", this machine's own shortcuts, machine names,
  // other machines' shortcuts. An own shortcut therefore hides a machine of the same name.
  if (name == ".") {
    found = OBJSYS_MakeLocalObjectId(object->handle);
  } else if (name == "..") {
    found = object->parentId;
  } else if (!OBJSYS_FindShortcut(name.c_str(), &found)) {
    found = OBJSYS_ClearObjectId();
    // A machine's name stands for it only while this machine is logged in there.
    {
      // The braces end the lock before the answer is sent below; the child id is copied out of the
      // row while the lock is still held.
      OBJSYS_MachineTableAccess access("RootClass_GetObjectId");
      const uint32_t row = OBJSYS_FindMachineByName(name.c_str());
      if (row != MEM_NotFound && access.Table->Data[row].entry.localAccess != 0)
        found = access.Table->Data[row].childId;
    }
    // A shortcut from another machine comes last: it never shadows a machine's name.
    if (!OBJSYS_IsObjectIdValid(found) && !OBJSYS_FindPeerShortcut(name.c_str(), &found))
      found = OBJSYS_ClearObjectId();
  }
  if (!OBJSYS_AdjustObjectId(&found, source)) return 0;
  return OBJSYS_SendObjectIdAnswer(object, source, block, found);
}

uint32_t RootClass_AddObject(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                             OBJSYS_MethodBlock *block) {
  // A call without an object concerns the Root itself and is left to the parent class; a call on
  // the Root object adds the local machine.
  if (object == nullptr) return OBJSYS_CallParentClassMethod(object, source, classRecord, block) ? 1 : 0;
  OBJSYS_RootRecord *root = static_cast<OBJSYS_RootRecord *>(object);
  // Any child at all refuses the call, so a second local machine cannot be added after the first.
  if (OBJSYS_GetChildCount(root) != 0) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Local machine must be installed first.\n");
    return 0;
  }
  std::string name;
  {
    // Exactly two words are accepted, and the first is the machine's name. It is copied into name
    // because words ends with this block.
    const OBJSYS_Words words(block);
    if (!words.IsValid() || words.Count() != 2) return 0;
    name = Cut(words[0]);
  }
  // The result is ignored: the walk below decides success by finding the new child. The call comes
  // before the access is taken, since the lock must not be held across it.
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);

  // The new child is the local child that has no row yet.
  OBJSYS_MachineTableAccess access("RootClass_AddObject");
  // Searches from the end of the child list. A null Table stops the loop before its first pass and
  // leads to the error below.
  for (uint32_t i = root->children->Count; access.Table != nullptr && i > 0; i--) {
    const OBJSYS_ObjectIdClass child = root->children->Data[i - 1];
    if (!OBJSYS_IsObjectIdLocal(child) || OBJSYS_FindMachineByChild(&child) != MEM_NotFound) continue;
    OBJSYS_MachineSlot row;
    std::memset(&row, 0, sizeof(row));
    row.childId = child;
    // Cut allows at most 63 characters, so with the zero at most 64 bytes are copied, exactly what
    // the entry's name holds.
    std::memcpy(row.entry.name, name.c_str(), name.size() + 1);
    row.entry.remoteAccess = 1;
    // Without this flag RootClass_GetObjectId would not resolve the local machine's name.
    row.entry.localAccess = 1;
    if (!access.Table->Append(row)) {
      ERR_PushMessage(ERR_FatalError, ERR_Administrator, "Failed to add machine entry.\n");
      return 0;
    }
    return 1;
  }
  ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to create machine object.\n");
  return 0;
}

uint32_t RootClass_DelObject(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                             OBJSYS_MethodBlock *block) {
  if (object == nullptr) {
    ForgetRemoteMachines();
    return OBJSYS_CallParentClassMethod(object, source, classRecord, block) ? 1 : 0;
  }
  OBJSYS_RootRecord *root = static_cast<OBJSYS_RootRecord *>(object);
  // Remote machines share this child list, so they have to leave before the local one. An empty
  // list passes this test, but then no id is found below and the call ends in the error.
  if (OBJSYS_GetChildCount(root) > 1) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Local machine must be removed last.\n");
    return 0;
  }
  std::string name;
  {
    const OBJSYS_Words words(block);
    if (!words.IsValid() || words.Count() != 1) return 0;
    name = Cut(words[0]);
  }
  // The row goes by the child's id, taken before the deletion: the object's name may differ
  // from the name in its row.
  OBJSYS_ObjectIdClass childId = OBJSYS_ClearObjectId();
  const bool known = LocalChildByName(root, name, &childId);
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);

  OBJSYS_MachineTableAccess access("RootClass_DelObject");
  // Success is judged by the list, not by the parent's result: if the child is still there, the
  // deletion did not happen and its row must stay.
  if (!known || Listed(root->children, childId)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to delete machine object.\n");
    return 0;
  }
  // The access taken above is still held, so no other thread can shift the rows between this
  // lookup and the Delete.
  const uint32_t row = OBJSYS_FindMachineByChild(&childId);
  if (row == MEM_NotFound) {
    const std::string message = "Machine entry of \"" + name + "\" not found.\n";
    ERR_PushMessage(ERR_FatalError, ERR_Administrator, message.c_str());
    return 0;
  }
  if (!access.Table->Delete(row)) {
    ERR_PushMessage(ERR_FatalError, ERR_Administrator, "Failed to del machine entry.\n");
    return 0;
  }
  return 1;
}

uint32_t RootClass_Name(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                        OBJSYS_MethodBlock *block) {
  // Only a call with absent or empty text reaches the parent class. The name has to stay fixed
  // because OBJSYS_DelRootObject asks for the Root by RootName.
  const char *text = OBJSYS_GetBlockString(block);
  if (text != nullptr && text[0] != '\0') {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Root object may not be renamed.\n");
    return 0;
  }
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}

uint32_t RootClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  return OBJSYS_ListClassMethods(object, source, classRecord, block);
}
