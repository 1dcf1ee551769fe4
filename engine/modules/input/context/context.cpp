// Input contexts: the locked list of installed contexts with their names, the current and the Global context, cycling.
#include <atomic>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/input/input_internal.h"

INP_ContextList *INP_ContextPtr = nullptr;

namespace {

typedef MEM_ReadAccessDllClass<INP_ContextEntry> INP_ContextReader;
typedef MEM_WriteAccessDllClass<INP_ContextEntry> INP_ContextWriter;

// Single words that the window modules set from their thread while the dispatch reads them.
std::atomic<INP_Context> INP_CurrentContext{INP_NoContext};
std::atomic<INP_Context> INP_GlobalContext{INP_NoContext};
// The last id handed out. Ids are never given twice in a process, restarts of the module
// included; once every id is used no context can be installed.
INP_Context INP_LastContextId = INP_NoContext;

// The first entry of the name, walked under the reader's lock; null when there is none.
INP_ContextEntry *INP_FindByName(INP_ContextReader *reader, const char *name) {
  for (INP_ContextEntry *entry = reader->First(); entry; entry = reader->Next())
    if (STR_StringCompare(entry->Name, name)) return entry;
  return nullptr;
}

}  // namespace

uint32_t INP_CreateContextList() {
  if (!INP_ContextPtr) INP_ContextPtr = INP_NewRecord<INP_ContextList>("Failed to create context list.\n");
  return INP_ContextPtr ? 1 : 0;
}

void INP_DestroyContextList() {
  INP_ContextList *list = INP_ContextPtr;
  INP_CurrentContext = INP_NoContext;
  INP_GlobalContext = INP_NoContext;
  if (!list) return;
  {
    INP_ContextWriter writer(list, "INP_Cleanup");
    for (INP_ContextEntry *entry = writer.First(); entry; entry = writer.Next()) MEM_FreeMem(&entry->Name);
    writer.Clear();
  }
  INP_ContextPtr = nullptr;
  INP_DeleteRecord(list);
}

uint32_t INP_InstallContext(const char *name, INP_Context *out) {
  if (!out) return 0;
  if (!INP_ContextPtr || !name || INP_LastContextId == UINT32_MAX) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Failed to add context.\n");
    return 0;
  }
  INP_ContextWriter writer(INP_ContextPtr, "INP_InstallContext");
  char *copy = STR_StringDup(name);
  const INP_ContextEntry entry = {INP_LastContextId + 1, copy};
  if (!copy || !writer.Append(entry)) {
    if (copy) MEM_FreeMem(&copy);
    ERR_PushMessage(ERR_Error, ERR_Developer, "Failed to add context.\n");
    return 0;
  }
  INP_LastContextId = entry.Id;
  *out = entry.Id;
  INP_CurrentContext = entry.Id;
  return 1;
}

uint32_t INP_RemoveContext(INP_Context context) {
  if (INP_ContextPtr && context != INP_NoContext) {
    INP_ContextWriter writer(INP_ContextPtr, "INP_RemoveContext");
    for (INP_ContextEntry *entry = writer.First(); entry; entry = writer.Next())
      if (entry->Id == context) {
        MEM_FreeMem(&entry->Name);
        writer.DeleteCurrent();
        return 1;
      }
  }
  ERR_PushMessage(ERR_Error, ERR_Developer, "Failed to del context.\n");
  return 0;
}

INP_Context INP_GetContext(const char *name) {
  if (!INP_ContextPtr || !name) return INP_NoContext;
  INP_ContextReader reader(INP_ContextPtr, "INP_GetContext");
  const INP_ContextEntry *entry = INP_FindByName(&reader, name);
  return entry ? entry->Id : INP_NoContext;
}

uint32_t INP_SetCurrentContext(INP_Context context) {
  INP_CurrentContext = context;
  // Windows call this as they gain and lose the keyboard focus.
  INP_FocusChanged();
  return 1;
}

uint32_t INP_SetCurrentContextByName(const char *name) {
  if (INP_ContextPtr && name) {
    INP_ContextReader reader(INP_ContextPtr, "INP_SetCurrentContextByName");
    if (const INP_ContextEntry *entry = INP_FindByName(&reader, name)) {
      INP_CurrentContext = entry->Id;
      return 1;
    }
  }
  GUI_StringClass text;
  text.AddString("Context \"").AddString(name ? name : "").AddString("\" not found.\n");
  ERR_PushMessage(ERR_Error, ERR_Administrator, text.GetData() ? text.GetData() : "Context not found.\n");
  return 0;
}

INP_Context INP_GetCurrentContext() { return INP_CurrentContext; }
INP_Context INP_GetGlobalContext() { return INP_GlobalContext; }

uint32_t INP_IsActiveContext(INP_Context context) {
  return context == INP_CurrentContext.load() || context == INP_GlobalContext.load() ? 1 : 0;
}

uint32_t INP_InstallGlobalContext() {
  INP_Context global = INP_NoContext;
  if (!INP_InstallContext("Global", &global)) return 0;
  INP_GlobalContext = global;
  INP_CurrentContext = global;
  return 1;
}

uint32_t INP_CycleContext() {
  if (!INP_ContextPtr) {
    INP_CurrentContext = INP_GlobalContext.load();
    return 1;
  }
  INP_ContextReader reader(INP_ContextPtr, "INP_CycleContext");
  const INP_Context current = INP_CurrentContext;
  INP_ContextEntry *entry = reader.First();
  while (entry && entry->Id != current) entry = reader.Next();
  // Past the current one; after the last, or from a context that is not installed, the head.
  INP_ContextEntry *chosen = entry ? reader.Next() : nullptr;
  if (!chosen) chosen = reader.First();
  if (!chosen) {
    INP_CurrentContext = INP_GlobalContext.load();
    return 1;
  }
  INP_CurrentContext = chosen->Id;
  GUI_StringClass text;
  text.AddString("Context cycled: ").AddString(chosen->Name).AddString("\n");
  ERR_PushMessage(ERR_Information, ERR_Administrator, text.GetData() ? text.GetData() : "Context cycled.\n");
  return 1;
}

uint32_t INP_CycleContextFunction(ISP_Expression *, OBJSYS_ObjectIdClass *, uint32_t, void *) {
  return INP_CycleContext();
}

char *INP_CopyContextName(INP_Context context) {
  const char *name = "";
  if (!INP_ContextPtr) return STR_StringDup(name);
  INP_ContextReader reader(INP_ContextPtr, "INP_GetBindList");
  for (const INP_ContextEntry *entry = reader.First(); entry; entry = reader.Next())
    if (entry->Id == context) {
      name = entry->Name;
      break;
    }
  return STR_StringDup(name);
}
