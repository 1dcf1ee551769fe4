// Member notify lists: the map from a list's name to the address of its head, creating lists and registering callbacks, and emptying them all when the module stops.
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/memory/queue/queue.h"
#include "modules/objsys/block/block.h"
#include "modules/vr/server/server_internal.h"

namespace {

// Keys are the names with their terminating zero, hashed as method names are.
uint32_t SRV_NotifyHash(const void *key, uint32_t length) { return OBJSYS_GetHashCode((const char *)key, length); }

MEM_HprQueueClass SRV_NotifyMap(SRV_NotifyHash);

// Frees every node of the list behind the head and empties the head.
void SRV_EmptyList(SRV_NotifyNode **head) {
  SRV_NotifyNode *node = *head;
  *head = nullptr;
  while (node) {
    SRV_NotifyNode *next = node->Next;
    MEM_FreeMem(&node);
    node = next;
  }
}

}  // namespace

void SRV_ResetNotifyMap() {
  SRV_ReleaseNotifyMap();
  SRV_NotifyMap.Keep = 0;
  SRV_NotifyMap.HashFunction = SRV_NotifyHash;
}

void SRV_ReleaseNotifyMap() {
  for (uint32_t i = 0; i < SRV_NotifyMap.Count; i++)
    for (MEM_HprQueueClass::Entry *entry = &SRV_NotifyMap.Data[i]; entry; entry = entry->Next)
      SRV_EmptyList((SRV_NotifyNode **)entry->Value);
  SRV_NotifyMap.Release();
}

uint32_t SRV_NotifyListCount() {
  uint32_t count = 0;
  for (uint32_t i = 0; i < SRV_NotifyMap.Count; i++)
    for (MEM_HprQueueClass::Entry *entry = &SRV_NotifyMap.Data[i]; entry; entry = entry->Next) count++;
  return count;
}

uint32_t SRV_CreateClientNotify(const char *name, SRV_NotifyNode **head) {
  if (!name || !head) return 0;
  return SRV_NotifyMap.Insert(name, (uint32_t)std::strlen(name) + 1, (uintptr_t)head);
}

uint32_t SRV_AddClientNotify(const char *name, SRV_NotifyCallback callback) {
  if (!callback) return 1;
  const char *key = name ? name : "";
  const uint32_t length = (uint32_t)std::strlen(key) + 1;
  const uint32_t hash = SRV_NotifyMap.HashFunction(key, length);
  uintptr_t *value = SRV_NotifyMap.Find(key, length, hash, 0, (int32_t)SRV_NotifyMap.Count - 1);
  if (!value) {
    GUI_StringClass text;
    text.AddString("No server notification data was created for ").AddString(key).AddString(" .\n");
    ERR_PushMessage(ERR_Error, ERR_Administrator, text.GetData() ? text.GetData() : "No server notification data.\n");
    return 0;
  }
  SRV_NotifyNode *node = (SRV_NotifyNode *)MEM_GetMem((uint32_t)sizeof(SRV_NotifyNode));
  if (!node) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "SRV_AddClientNotify, Insufficient memory for notification.\n");
    return 0;
  }
  SRV_NotifyNode **head = (SRV_NotifyNode **)*value;
  node->Callback = callback;
  node->Next = *head;
  *head = node;
  return 1;
}
