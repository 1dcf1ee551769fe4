// The bindings table of pattern matching: pattern names mapped to the runs of the subject they stood for.
#include <new>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "kernel/memory/table/table.h"
#include "modules/isp/evaluate/program/match.h"
#include "modules/isp/symbolid/symbolid.h"

namespace {

typedef MEM_HTableClass<ISP_Binding> ISP_BindingHTable;

uint32_t ISP_BindingHash(const void *key, uint32_t length) { return ISP_StringHash((const char *)key, length); }

}  // namespace

ISP_BindingTable *ISP_CreateBindings() {
  void *storage = MEM_GetMem((uint32_t)sizeof(ISP_BindingHTable));
  if (!storage) return nullptr;
  ISP_BindingHTable *table = new (storage) ISP_BindingHTable(64, 0.375f, 0.125f, ISP_BindingHash);
  if (!table->Buckets) {
    table->~ISP_BindingHTable();
    MEM_FreeMem(&storage);
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Pattern, Failed to create the bindings table.\n");
    return nullptr;
  }
  return table;
}

void ISP_DestroyBindings(ISP_BindingTable *table) {
  if (!table) return;
  static_cast<ISP_BindingHTable *>(table)->~ISP_BindingHTable();
  MEM_FreeMem(&table);
}

void ISP_EmptyBindings(ISP_BindingTable *table) {
  if (!table->LiveCount) return;
  // A new generation unbinds every name at once; the entries stay, and binding a name again
  // reuses its entry instead of allocating one. Only a generation count about to wrap frees them.
  if (table->Generation == 0xFFFFFFFFu) {
    table->Clear();
    table->Generation = 1;
  } else {
    table->RaiseGeneration();
  }
}

const ISP_Binding *ISP_FindBinding(const ISP_BindingTable *table, const ISP_Expression *name) {
  if (!table->LiveCount) return nullptr;
  MEM_HTableEntry *entry = table->Find(name->Data, name->Length);
  // A name taken back by a restart keeps its entry with an older generation.
  if (!entry || entry->Generation != table->Generation) return nullptr;
  return ISP_BindingHTable::Value(entry);
}

uint32_t ISP_AddBinding(ISP_BindingTable *table, const ISP_Expression *name, const ISP_Binding &binding) {
  return table->AddBytes(name->Data, name->Length, &binding, nullptr);
}

// Takes a binding back (the search of a repetition restarting).
void ISP_RemoveBinding(ISP_BindingTable *table, const ISP_Expression *name) { table->Remove(name->Data, name->Length); }

uint32_t ISP_HasBindings(const ISP_BindingTable *table) { return table->LiveCount != 0; }
