// ClientRootClass, the object "~/Vr/Client": the connection to a server tree, the class usage map that steers the infixes of an entity's mirrors, the last time stamp of the server root, and the full update of the whole mirror.
#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/classes/classes.h"
#include "modules/shell/shell.h"
#include "modules/vr/client/client_internal.h"
#include "modules/vr/server/frame.h"
#include "modules/vr/server/server.h"

namespace {

#pragma pack(push, 1)
// "TimeStamp": a pad byte, then the simulation time in microseconds.
struct CLN_TimeStampBlock {
  OBJSYS_MethodBlock Header;
  uint8_t Pad;
  uint64_t Time;
};
#pragma pack(pop)
static_assert(offsetof(CLN_TimeStampBlock, Time) == 24);
static_assert(sizeof(CLN_TimeStampBlock) == OBJSYS_BlockHeaderSize + 9);

// The map tells the 26 lower-case and the 26 upper-case letters apart; every other character
// (digits, underscore, punctuation) is one and the same, so that the names of numbered objects
// ("Source1", "Source2") are one key.
const uint32_t CLN_UsageCharacters = MEM_StringTreeLowerCase | MEM_StringTreeUpperCase;

ClientRootClass_Record *CLN_RootRecord(OBJSYS_ObjectRecord *object) { return (ClientRootClass_Record *)object; }

// The key of a name: each character of no class of the map stands as the same character, since
// the kernel's tree keeps such characters apart in a chain of their own.
std::string CLN_UsageKey(const char *name) {
  std::string key = name;
  for (char &c : key)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) c = '_';
  return key;
}

uint32_t CLN_StartupUsage(CLN_ClassUsageMap *map) {
  map->Values.Data = nullptr;
  map->Values.Count = map->Values.Capacity = map->Values.Keep = 0;
  return MEM_StartupStringTree(&map->Tree, CLN_UsageCharacters);
}

// Frees the infixes and the tree; a map that was never made (a failed start-up) holds nothing.
void CLN_CleanupUsage(CLN_ClassUsageMap *map) {
  for (uint32_t i = 0; i < map->Values.Count; i++) MEM_FreeMem(&map->Values.Data[i]);
  map->Values.Release();
  if (map->Tree.Root) MEM_CleanupStringTree(&map->Tree);
}

// Adds the key with a copy of the infix, or replaces the infix of a key that is there.
uint32_t CLN_SetUsage(CLN_ClassUsageMap *map, const std::string &key, const char *infix) {
  char *copy = STR_StringDup(infix);
  if (!copy) return 0;
  MEM_StringTreeEntry *entry = nullptr;
  if (MEM_SearchString(&map->Tree, key.c_str(), &entry)) {
    char *&value = map->Values.Data[entry->Value - 1];
    MEM_FreeMem(&value);
    value = copy;
    return 1;
  }
  if (map->Values.Append(copy) && MEM_AddString(&map->Tree, key.c_str(), map->Values.Count)) return 1;
  if (map->Values.Count && map->Values.Data[map->Values.Count - 1] == copy) map->Values.Delete(map->Values.Count - 1);
  MEM_FreeMem(&copy);
  return 0;
}

std::atomic_ref<uint64_t> CLN_Stamp(ClientRootClass_Record *root) { return std::atomic_ref<uint64_t>(root->TimeStamp); }

void CLN_Report(const char *function, uint32_t level, const std::string &text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, level, text.c_str());
}

// Disconnects the root from the server it is connected to, if any, and clears the id, so that a
// root that is not connected (never, or no longer) sends no Disconnect.
void CLN_DisconnectRoot(OBJSYS_ObjectRecord *object, const char *function) {
  if (CLN_HasServer(object) && !CLN_SendToServer(object, "Disconnect"))
    CLN_Report(function, ERR_Administrator, "ClientRootClass_Disconnect, Failed to call Disconnect method.\n");
  CLN_ClientRecord(object)->ServerId = OBJSYS_ClearObjectId();
}

}  // namespace

const char *CLN_FindClassUsage(ClientRootClass_Record *root, const char *name) {
  MEM_StringTreeEntry *entry = nullptr;
  if (!root || !name || !root->Usage.Tree.Root ||
      !MEM_SearchString(&root->Usage.Tree, CLN_UsageKey(name).c_str(), &entry))
    return nullptr;
  return entry->Value <= root->Usage.Values.Count ? root->Usage.Values.Data[entry->Value - 1] : nullptr;
}

uint32_t CLN_GetTimeStamp(uint64_t *time) {
  if (!time) return 1;
  *time = 0;
  OBJSYS_ObjectRecord *root = OBJSYS_GetObjectIdObject(CLN_GetRootId());
  if (root && CLN_GetRootClass() && OBJSYS_IsBasedOn(root->classRecord, CLN_GetRootClass()))
    *time = CLN_Stamp(CLN_RootRecord(root)).load(std::memory_order_relaxed);
  return 1;
}

CLN_HANDLER(ClientRootClass_Create) {
  (void)object, (void)source, (void)classRecord;
  return CLN_CreateRecord(block, sizeof(ClientRootClass_Record), __func__);
}

// A record whose start-up failed after the map was made still holds it.
CLN_HANDLER(ClientRootClass_Remove) {
  (void)object, (void)source, (void)classRecord;
  const OBJSYS_PointerBlock *remove = (const OBJSYS_PointerBlock *)block;
  if (block->length >= sizeof(void *) + 1 && remove->pointer && *(void **)remove->pointer)
    CLN_CleanupUsage(&CLN_RootRecord(*(OBJSYS_ObjectRecord **)remove->pointer)->Usage);
  return OBJSYS_RemoveRecord(block);
}

CLN_HANDLER(ClientRootClass_Startup) {
  ClientRootClass_Record *root = CLN_RootRecord(object);
  CLN_Stamp(root).store(0, std::memory_order_relaxed);
  if (!OBJSYS_CallParentClassMethod(object, source, classRecord, block)) return 0;
  // The root is connected to nothing until Connect (ClientClass's Startup took the caller).
  root->Client.ServerId = OBJSYS_ClearObjectId();
  if (!CLN_StartupUsage(&root->Usage)) {
    OBJSYS_EmptyBlock cleanup("Cleanup");
    OBJSYS_CallParentClassMethod(object, source, classRecord, &cleanup);
    return 0;
  }
  CLN_SetRootClass(classRecord);
  return 1;
}

// ClientClass's Cleanup then disconnects a root that is connected.
CLN_HANDLER(ClientRootClass_Cleanup) {
  CLN_CleanupUsage(&CLN_RootRecord(object)->Usage);
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}

// Only the server root the client root is connected to gives it the time. Written whole: the
// frame thread reads it while a driver's thread may write it.
CLN_HANDLER(ClientRootClass_TimeStamp) {
  (void)classRecord;
  if (block->length < sizeof(CLN_TimeStampBlock) - OBJSYS_BlockHeaderSize) {
    CLN_Report(__func__, ERR_Administrator, "ClientRootClass_TimeStamp, Payload of 9 bytes expected.\n");
    return 0;
  }
  if (!CLN_IsFromServer(object, source, __func__)) return 0;
  uint64_t time = 0;
  std::memcpy(&time, (const uint8_t *)block + offsetof(CLN_TimeStampBlock, Time), sizeof(time));
  CLN_Stamp(CLN_RootRecord(object)).store(time, std::memory_order_relaxed);
  return 1;
}

// A root that is connected leaves its old server first, so that only one server mirrors into it.
CLN_HANDLER(ClientRootClass_Connect) {
  SRV_RUN_ON_FRAME_THREAD(ClientRootClass_Connect, object, source, classRecord, block);
  (void)classRecord;
  const char *path = OBJSYS_GetBlockString(block);
  OBJSYS_ObjectIdClass server = OBJSYS_ClearObjectId();
  if (!path || !SHL_GetObjectDefine(&server, path) || !OBJSYS_IsObjectIdValid(server)) {
    CLN_Report(__func__, ERR_User,
               std::string("ClientRootClass_Connect, Unable to find server object \"") + (path ? path : "") + "\".\n");
    return 0;
  }
  CLN_DisconnectRoot(object, __func__);
  CLN_ClientRecord(object)->ServerId = server;
  if (CLN_SendToServer(object, "Connect")) return 1;
  CLN_Report(__func__, ERR_Administrator, "ClientClass_startup, Failed to call Connect method.\n");
  CLN_ClientRecord(object)->ServerId = OBJSYS_ClearObjectId();
  return 0;
}

CLN_HANDLER(ClientRootClass_Disconnect) {
  SRV_RUN_ON_FRAME_THREAD(ClientRootClass_Disconnect, object, source, classRecord, block);
  CLN_DisconnectRoot(object, __func__);
  return 1;
}

CLN_HANDLER(ClientRootClass_ClassUsage) {
  SRV_RUN_ON_FRAME_THREAD(ClientRootClass_ClassUsage, object, source, classRecord, block);
  const char *text = block->length ? OBJSYS_GetBlockString(block) : "";
  if (!text) return 0;
  if (!*text) return 1;
  const char *blank = std::strchr(text, ' ');
  if (!blank) return 0;
  return CLN_SetUsage(&CLN_RootRecord(object)->Usage, CLN_UsageKey(std::string(text, blank).c_str()), blank + 1);
}

// Open to users and scripts: the block goes on at the level of whoever asked (taken here, on the
// caller's thread), so that the ClientLoad texts that the servers send back run at no higher
// level. A root that is connected to no server has nothing to update.
CLN_HANDLER(ClientRootClass_RequestUpdate) {
  if (!CLN_HasServer(object)) {
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, __func__, ERR_Information, ERR_User,
                          "ClientRootClass_RequestUpdate, Not connected to a server, nothing to update.\n");
    return 1;
  }
  SRV_SetBlockLevel(block, SRV_RequesterLevel(source, block));
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}
