// The binding's registry: ids with generations for accessor, compiled-accessor and data addresses and for bound functions, checked on every use.
#include "modules/isp/intrface/intrface_internal.h"

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kernel/error/error.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/objsys/handle/handle.h"

namespace {

enum : uint32_t {
  ISP_SlotBits = 20,
  ISP_SlotMask = (1u << ISP_SlotBits) - 1,
  ISP_GenerationLimit = 1u << (32 - ISP_SlotBits),
  ISP_FirstSweep = 64  // bindings registered before dead owners are first looked for
};

struct ISP_RegistryEntry {
  uint32_t Kind;        // 0 while the slot is free
  uint32_t Generation;  // from 1; a slot whose generation would wrap is retired
  const void *Address;  // addresses; for a binding its data
  ISP_BoundFunction Function;
  uint32_t DataId;
  uint32_t Owner;
  uint32_t Users;  // a data entry: the bindings that hold its id
};

struct ISP_AddressKey {
  uint32_t Kind;
  const void *Address;
  bool operator==(const ISP_AddressKey &o) const { return Kind == o.Kind && Address == o.Address; }
};
struct ISP_BindingKey {
  ISP_BoundFunction Function;
  uint32_t DataId;
  uint32_t Owner;
  bool operator==(const ISP_BindingKey &o) const {
    return Function == o.Function && DataId == o.DataId && Owner == o.Owner;
  }
};
struct ISP_KeyHash {
  size_t operator()(const ISP_AddressKey &k) const { return std::hash<const void *>()(k.Address) * 31u + k.Kind; }
  size_t operator()(const ISP_BindingKey &k) const {
    return (std::hash<const void *>()((const void *)k.Function) * 31u + k.DataId) * 31u + k.Owner;
  }
};

struct ISP_Registry {
  std::mutex Lock;
  std::vector<ISP_RegistryEntry> Slots;
  std::vector<uint32_t> Free;  // free slot numbers
  std::unordered_map<ISP_AddressKey, uint32_t, ISP_KeyHash> Addresses;
  std::unordered_map<ISP_BindingKey, uint32_t, ISP_KeyHash> Bindings;
  uint32_t NextSweep = ISP_FirstSweep;
};

ISP_Registry &ISP_TheRegistry() {
  static ISP_Registry registry;
  return registry;
}

// Raised under the registry's lock whenever an entry is freed: ids are never handed out twice,
// so a binding that a thread looked up is still the registry's while the count stays.
std::atomic<uint64_t> ISP_FreedEntries{0};

// The binding this thread looked up last, with the count of freed entries at the time.
struct ISP_RememberedBinding {
  uint32_t FunctionWord;
  uint32_t DataWord;
  uint64_t Freed;
  ISP_BoundFunction Function;
  const void *Data;
  uint32_t Owner;
};
constinit thread_local ISP_RememberedBinding ISP_LastBinding{};

uint32_t ISP_IdOf(uint32_t slot, const ISP_RegistryEntry &entry) {
  return (entry.Generation << ISP_SlotBits) | (slot + 1);
}

// The entry of a live id of the kind, or null. Called with the lock held.
const ISP_RegistryEntry *ISP_EntryOf(ISP_Registry &r, uint32_t kind, uint32_t id) {
  const uint32_t slot = (id & ISP_SlotMask) - 1;
  if (!id || slot >= r.Slots.size()) return nullptr;
  const ISP_RegistryEntry &entry = r.Slots[slot];
  if (entry.Kind != kind || entry.Generation != id >> ISP_SlotBits) return nullptr;
  return &entry;
}

// Frees a slot: its generation moves on, so that its old id looks up to nothing.
void ISP_FreeSlot(ISP_Registry &r, uint32_t slot) {
  ISP_RegistryEntry &entry = r.Slots[slot];
  entry.Kind = 0;
  ISP_FreedEntries.fetch_add(1, std::memory_order_release);
  if (++entry.Generation < ISP_GenerationLimit) r.Free.push_back(slot);
}

// A slot for a new entry, or ~0u when every slot number is taken.
uint32_t ISP_TakeSlot(ISP_Registry &r) {
  if (!r.Free.empty()) {
    const uint32_t slot = r.Free.back();
    r.Free.pop_back();
    return slot;
  }
  if (r.Slots.size() >= ISP_SlotMask) return ~0u;
  r.Slots.push_back(ISP_RegistryEntry{0, 1, nullptr, nullptr, 0, 0, 0});
  return (uint32_t)r.Slots.size() - 1;
}

// A data entry that no binding holds any more is freed: objects whose data lies at ever new
// addresses leave no ids behind.
void ISP_ReleaseDataId(ISP_Registry &r, uint32_t dataId) {
  const uint32_t slot = (dataId & ISP_SlotMask) - 1;
  if (!dataId || slot >= r.Slots.size()) return;
  ISP_RegistryEntry &entry = r.Slots[slot];
  if (entry.Kind != ISP_RegistryData || entry.Generation != dataId >> ISP_SlotBits) return;
  if (entry.Users > 1) {
    entry.Users--;
    return;
  }
  r.Addresses.erase(ISP_AddressKey{ISP_RegistryData, entry.Address});
  ISP_FreeSlot(r, slot);
}

// Bindings whose context object is gone are freed, with the data ids only they held, once their
// number has doubled, so that objects that bind into their own contexts and go leave nothing
// behind.
void ISP_SweepBindings(ISP_Registry &r) {
  if (r.Bindings.size() < r.NextSweep) return;
  for (auto it = r.Bindings.begin(); it != r.Bindings.end();) {
    if (OBJSYS_LookupObjectHandle(it->first.Owner)) {
      ++it;
      continue;
    }
    ISP_FreeSlot(r, it->second);
    ISP_ReleaseDataId(r, it->first.DataId);
    it = r.Bindings.erase(it);
  }
  r.NextSweep = (uint32_t)r.Bindings.size() * 2 > ISP_FirstSweep ? (uint32_t)r.Bindings.size() * 2 : ISP_FirstSweep;
}

uint32_t ISP_RegistryFull() {
  ERR_PushMessage(ERR_Error, ERR_Administrator, "ISP_Registry, No id left for a binding.\n");
  return 0;
}

uint32_t ISP_AddressIdLocked(ISP_Registry &r, uint32_t kind, const void *address) {
  if (!address) return 0;
  const ISP_AddressKey key{kind, address};
  auto found = r.Addresses.find(key);
  if (found != r.Addresses.end()) return ISP_IdOf(found->second, r.Slots[found->second]);
  const uint32_t slot = ISP_TakeSlot(r);
  if (slot == ~0u) return ISP_RegistryFull();
  ISP_RegistryEntry &entry = r.Slots[slot];
  entry = ISP_RegistryEntry{kind, entry.Generation, address, nullptr, 0, 0, 0};
  r.Addresses.emplace(key, slot);
  return ISP_IdOf(slot, entry);
}

}  // namespace

uint32_t ISP_RegisterAddress(uint32_t kind, const void *address) {
  ISP_Registry &r = ISP_TheRegistry();
  std::lock_guard<std::mutex> guard(r.Lock);
  return ISP_AddressIdLocked(r, kind, address);
}

uint32_t ISP_LookupAddress(uint32_t kind, uint32_t id, void **address) {
  ISP_Registry &r = ISP_TheRegistry();
  std::lock_guard<std::mutex> guard(r.Lock);
  const ISP_RegistryEntry *entry = ISP_EntryOf(r, kind, id);
  if (!entry) return 0;
  *address = (void *)entry->Address;
  return 1;
}

uint32_t ISP_RegisterBinding(ISP_BoundFunction function, void *data, uint32_t owner, uint32_t *functionWord,
                             uint32_t *dataWord) {
  if (!function) return 0;
  ISP_Registry &r = ISP_TheRegistry();
  std::lock_guard<std::mutex> guard(r.Lock);
  // Gone bindings go first, so that the data id below is not one that the sweep frees.
  ISP_SweepBindings(r);
  const uint32_t dataId = ISP_AddressIdLocked(r, ISP_RegistryData, data);
  if (data && !dataId) return 0;
  const ISP_BindingKey key{function, dataId, owner};
  auto found = r.Bindings.find(key);
  if (found == r.Bindings.end()) {
    const uint32_t slot = ISP_TakeSlot(r);
    if (slot == ~0u) {
      if (dataId && !r.Slots[(dataId & ISP_SlotMask) - 1].Users) ISP_ReleaseDataId(r, dataId);
      return ISP_RegistryFull();
    }
    ISP_RegistryEntry &entry = r.Slots[slot];
    entry = ISP_RegistryEntry{ISP_RegistryBinding, entry.Generation, data, function, dataId, owner, 0};
    found = r.Bindings.emplace(key, slot).first;
    if (dataId) r.Slots[(dataId & ISP_SlotMask) - 1].Users++;
  }
  *functionWord = ISP_IdOf(found->second, r.Slots[found->second]);
  *dataWord = dataId;
  return 1;
}

uint32_t ISP_LookupBinding(uint32_t functionWord, uint32_t dataWord, ISP_BoundFunction *function, void **data) {
  // The binding looked up last answers again without the lock while no entry was freed since;
  // its owner is asked for every time, as the registry's own look-up asks.
  ISP_RememberedBinding &last = ISP_LastBinding;
  if (functionWord && last.FunctionWord == functionWord && last.DataWord == dataWord &&
      last.Freed == ISP_FreedEntries.load(std::memory_order_acquire)) {
    if (!OBJSYS_LookupObjectHandle(last.Owner)) return 0;
    *function = last.Function;
    *data = (void *)last.Data;
    return 1;
  }
  ISP_Registry &r = ISP_TheRegistry();
  std::lock_guard<std::mutex> guard(r.Lock);
  const ISP_RegistryEntry *entry = ISP_EntryOf(r, ISP_RegistryBinding, functionWord);
  if (!entry || entry->DataId != dataWord || !OBJSYS_LookupObjectHandle(entry->Owner)) return 0;
  last = ISP_RememberedBinding{functionWord, dataWord, ISP_FreedEntries.load(std::memory_order_relaxed),
                               entry->Function, entry->Address, entry->Owner};
  *function = entry->Function;
  *data = (void *)entry->Address;
  return 1;
}

uint32_t ISP_ClearRegistry() {
  ISP_Registry &r = ISP_TheRegistry();
  std::lock_guard<std::mutex> guard(r.Lock);
  r.Free.clear();
  for (uint32_t slot = 0; slot < r.Slots.size(); slot++) {
    ISP_RegistryEntry &entry = r.Slots[slot];
    if (entry.Kind) {
      ISP_FreeSlot(r, slot);
    } else if (entry.Generation < ISP_GenerationLimit) {
      r.Free.push_back(slot);
    }
  }
  r.Addresses.clear();
  r.Bindings.clear();
  r.NextSweep = ISP_FirstSweep;
  // Member calls that call sites remember hold accessors of the ids just made stale.
  ISP_DefinitionsChanged();
  return 1;
}

uint32_t ISP_RegistryCount() {
  ISP_Registry &r = ISP_TheRegistry();
  std::lock_guard<std::mutex> guard(r.Lock);
  size_t kinds[5] = {0,0,0,0,0}, zero = 0;
  for (auto &a : r.Addresses) { kinds[a.first.Kind]++; if (a.first.Kind == 3 && !r.Slots[a.second].Users) zero++; }
  return (uint32_t)(r.Addresses.size() + r.Bindings.size());
}
