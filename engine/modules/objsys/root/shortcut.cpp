// The shortcut list: named ids that every name lookup consults, and the Root's methods that keep and print it.
#include <new>
#include <string>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/remote/remote.h"
#include "modules/objsys/reply/reply.h"
#include "modules/objsys/root/root.h"
#include "modules/objsys/classes/classes.h"

namespace {

struct ShortcutEntry {
  char *name;  // the entry's own copy
  OBJSYS_ObjectIdClass id;
  bool fromPeer;  // added by another machine: looked up only after every local name
};

MEM_ArrayClass<ShortcutEntry> *shortcuts = nullptr;
// The entries that other machines added; kept with the list under its lock, so that an add
// counts without a walk.
uint32_t peerEntries = 0;

void FreeEntry(ShortcutEntry *entry) {
  if (entry->name != nullptr) MEM_FreeMem(&entry->name);
  entry->name = nullptr;
}

// Removes the entry at the index; called with write access. 1, or 0 when the array refuses.
uint32_t DeleteEntry(MEM_WriteAccessArrayClass<ShortcutEntry> &access, uint32_t index) {
  ShortcutEntry entry = access[index];
  if (!access.Delete(index)) return 0;
  if (entry.fromPeer) peerEntries--;
  FreeEntry(&entry);
  return 1;
}

// The id of the first entry of that name and kind whose object still exists.
uint32_t Find(const char *name, bool fromPeer, OBJSYS_ObjectIdClass *id);

// A caller on another machine: its id names a transfer driver (not local, not unset).
bool IsRemote(const OBJSYS_ObjectIdClass *source) {
  return source != nullptr && source->driver != OBJSYS_DriverLocal && source->driver != OBJSYS_DriverNone;
}

// Changes from another machine need one that has checked in here (which runs at level "system").
bool MayChange(const OBJSYS_ObjectIdClass *source) {
  if (!IsRemote(source) || OBJSYS_IsMachineCheckedIn(source)) return true;
  ERR_PushMessage(ERR_Error, ERR_Administrator, "Shortcuts may only be changed by a machine that has checked in.\n");
  return false;
}

// A local id whose object is gone: its handle no longer looks up to a record (a released
// handle never names a later object).
bool IsStale(const OBJSYS_ObjectIdClass &id) {
  return OBJSYS_IsObjectIdLocal(id) && OBJSYS_GetObjectIdObject(id) == nullptr;
}

// Drops and frees every entry whose object is gone; called with write access.
void DropStale(MEM_WriteAccessArrayClass<ShortcutEntry> &access) {
  for (uint32_t i = access.GetCount(); i > 0; i--)
    if (IsStale(access[i - 1].id)) DeleteEntry(access, i - 1);
}

uint32_t Find(const char *name, bool fromPeer, OBJSYS_ObjectIdClass *id) {
  if (shortcuts == nullptr || name == nullptr) return 0;
  MEM_ReadAccessArrayClass<ShortcutEntry> access(shortcuts, "OBJSYS_FindShortcut");
  for (uint32_t i = 0; i < access.GetCount(); i++) {
    if (access[i].fromPeer == fromPeer && STR_StringCompare(access[i].name, name) && !IsStale(access[i].id)) {
      if (id != nullptr) *id = access[i].id;
      return 1;
    }
  }
  return 0;
}

// The delete callback: runs before each deletion, whose own object may still be kept by a
// later callback's veto, so it drops the entries of objects already gone. The entries of the
// object being deleted stop matching as soon as it is gone and are dropped at the next change.
uint32_t DropShortcutsOfDeletedObjects(OBJSYS_ObjectIdClass *, uint32_t) {
  if (shortcuts == nullptr) return 1;
  MEM_WriteAccessArrayClass<ShortcutEntry> access(shortcuts, "DropShortcutsOfDeletedObjects");
  DropStale(access);
  return 1;
}

}  // namespace

uint32_t OBJSYS_RegisterShortcutDropper() { return OBJSYS_AddDelObjectCallback(DropShortcutsOfDeletedObjects, 0); }
uint32_t OBJSYS_UnregisterShortcutDropper() { return OBJSYS_DelDelObjectCallback(DropShortcutsOfDeletedObjects); }

uint32_t OBJSYS_CreateShortcutList() {
  if (shortcuts == nullptr) {
    void *memory = MEM_GetMem((uint32_t)sizeof(MEM_ArrayClass<ShortcutEntry>));
    if (memory == nullptr) {
      ERR_PushMessage(ERR_FatalError, ERR_Administrator, "Insufficient memory for object system lists.\n");
      return 0;
    }
    shortcuts = new (memory) MEM_ArrayClass<ShortcutEntry>();
  }
  OBJSYS_SetShortcutResolver(OBJSYS_FindShortcut);
  OBJSYS_SetPeerShortcutResolver(OBJSYS_FindPeerShortcut);
  return 1;
}

uint32_t OBJSYS_HasShortcutList() { return shortcuts != nullptr ? 1 : 0; }

uint32_t OBJSYS_DestroyShortcutList() {
  OBJSYS_SetShortcutResolver(nullptr);
  OBJSYS_SetPeerShortcutResolver(nullptr);
  if (shortcuts == nullptr) return 1;
  {
    MEM_WriteAccessArrayClass<ShortcutEntry> access(shortcuts, "OBJSYS_DestroyShortcutList");
    for (uint32_t i = 0; i < access.GetCount(); i++) FreeEntry(&access[i]);
    access.Clear();
    peerEntries = 0;
  }
  shortcuts->~MEM_ArrayClass<ShortcutEntry>();
  MEM_FreeMem(&shortcuts);
  shortcuts = nullptr;
  return 1;
}

uint32_t OBJSYS_FindShortcut(const char *name, OBJSYS_ObjectIdClass *id) { return Find(name, false, id); }
uint32_t OBJSYS_FindPeerShortcut(const char *name, OBJSYS_ObjectIdClass *id) { return Find(name, true, id); }

uint32_t RootClass_AddShortCut(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const OBJSYS_Words words(block);
  if (!words.IsValid()) return 0;
  if (words.Count() != 2) {
    OBJSYS_PrintDefine(source, object, classRecord, block, "Usage: AddShortCut Name Object\n");
    return 0;
  }
  if (!MayChange(source)) return 0;
  OBJSYS_ObjectIdClass rootId;
  OBJSYS_GetRootObjectId(&rootId);
  OBJSYS_ObjectIdClass id = OBJSYS_ClearObjectId();
  if (!OBJSYS_GetObjectByPath(&rootId, words[1], &id)) {
    const std::string text = std::string("Object \"") + words[1] + "\" not found.\n";
    ERR_PushMessage(ERR_Error, ERR_User, text.c_str());
    return 0;
  }
  ShortcutEntry entry{STR_StringDup(words[0]), id, IsRemote(source)};
  if (entry.name == nullptr || shortcuts == nullptr) {
    FreeEntry(&entry);
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to add shortcut entry.\n");
    return 0;
  }
  MEM_WriteAccessArrayClass<ShortcutEntry> access(shortcuts, "RootClass_AddShortCut");
  // The list is bounded, and other machines get only a part of it. Entries of deleted objects
  // are dropped when the list is full rather than at every add, so an add does not walk it.
  auto full = [&access, &entry] {
    return access.GetCount() >= OBJSYS_ShortcutListCap || (entry.fromPeer && peerEntries >= OBJSYS_PeerShortcutCap);
  };
  if (full()) DropStale(access);
  if (full()) {
    FreeEntry(&entry);
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Shortcut list is full.\n");
    return 0;
  }
  if (!access.Append(entry)) {
    FreeEntry(&entry);
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to add shortcut entry.\n");
    return 0;
  }
  if (entry.fromPeer) peerEntries++;
  return 1;
}

uint32_t RootClass_DelShortCut(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const OBJSYS_Words words(block);
  if (!words.IsValid()) return 0;
  if (words.Count() != 1) {
    OBJSYS_PrintDefine(source, object, classRecord, block, "Usage: DelShortCut Name\n");
    return 0;
  }
  if (!MayChange(source)) return 0;
  const char *name = words[0];
  // Another machine removes only shortcuts that machines added, never a local one.
  const bool peerOnly = IsRemote(source);
  uint32_t index = MEM_NotFound;
  if (shortcuts != nullptr) {
    MEM_WriteAccessArrayClass<ShortcutEntry> access(shortcuts, "RootClass_DelShortCut");
    DropStale(access);
    for (uint32_t i = 0; index == MEM_NotFound && i < access.GetCount(); i++)
      if ((!peerOnly || access[i].fromPeer) && STR_StringCompare(access[i].name, name)) index = i;
    if (index != MEM_NotFound) {
      if (!DeleteEntry(access, index)) {
        ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to del shortcut entry.\n");
        return 0;
      }
      return 1;
    }
  }
  const std::string text = std::string("Shortcut \"") + name + "\" not found.\n";
  ERR_PushMessage(ERR_Error, ERR_User, text.c_str());
  return 0;
}

uint32_t RootClass_ShortCutList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  // The paths are made by calls to the named objects and the lines go to the caller, so the
  // walk goes over a copy: no call runs under the list's lock.
  std::vector<std::pair<std::string, OBJSYS_ObjectIdClass>> entries;
  if (shortcuts != nullptr) {
    MEM_WriteAccessArrayClass<ShortcutEntry> access(shortcuts, "RootClass_ShortCutList");
    DropStale(access);
    for (uint32_t i = 0; i < access.GetCount(); i++) entries.emplace_back(access[i].name, access[i].id);
  }
  uint32_t result = 1;
  for (auto &[name, id] : entries) {
    char *path = nullptr;
    if (!OBJSYS_CreateObjectPath(&id, &path)) {
      const std::string text = "Failed to get object path of shortcut \"" + name + "\".\n";
      ERR_PushMessage(ERR_Error, ERR_Administrator, text.c_str());
      result = 0;
    } else {
      const std::string line = "Short cut \"" + name + "\" => \"" + path + "\"\n";
      OBJSYS_PrintDefine(source, object, classRecord, block, line.c_str());
    }
    if (path != nullptr) MEM_FreeMem(&path);
  }
  return result;
}
