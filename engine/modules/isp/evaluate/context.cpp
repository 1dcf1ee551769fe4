// Evaluation contexts: the context of an IspClass object, its definition store and lock, the lookup along the chain of contexts, and the evaluator of Symbol.
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "kernel/sync/sync.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/evaluate/evaluate_internal.h"
#include "modules/isp/evaluate/quick.h"
#include "modules/isp/isp_internal.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/handle/handle.h"

OBJSYS_ClassRecord *ISP_IspClassRecord = nullptr;
constinit thread_local const ISP_Expression *ISP_UnusedValue = nullptr;

namespace {

// The definition stores hash a name, its terminating zero included, with the object system's
// name hash.
uint32_t ISP_DefinitionHash(const void *key, uint32_t length) { return OBJSYS_GetHashCode((const char *)key, length); }

std::atomic<ISP_MemberFinder> ISP_Members{nullptr};
std::atomic<ISP_MemberResolver> ISP_MemberResolvers{nullptr};

// An undefined symbol that names a member of the context object's class becomes the member's
// head applied to the object's handle and copies of the member's arguments.
uint32_t ISP_RewriteToMember(ISP_Expression *symbol, const ISP_Expression *member, uint32_t handle) {
  ISP_Expression *head = ISP_DupExpressionDefine(member->Head);
  ISP_Expression *object = ISP_CreateULong(&handle);
  ISP_Expression *rest = member->Args ? ISP_DupFullExpressionDefine(member->Args) : nullptr;
  if (!head || !object || (member->Args && !rest)) {
    ISP_FreeExpressionDefine(head);
    ISP_FreeExpressionDefine(object);
    ISP_FreeFullExpressionDefine(rest);
    return 0;
  }
  object->Next = rest;
  if (symbol->Head && !ISP_IsStatic(symbol->Head)) ISP_ReleaseExpression(symbol->Head);
  if (ISP_OwnsData(symbol)) MEM_FreeMem(&symbol->Data);
  symbol->Flags = (uint16_t)(member->Flags & ~ISP_FlagStatic);
  symbol->SymbolId = 0;
  symbol->Length = 0;
  symbol->Data = nullptr;
  symbol->Real = 0.0;
  symbol->Head = head;
  symbol->Args = object;
  return 1;
}

}  // namespace

ISP_ContextData::ISP_ContextData()
    : MemberTable(nullptr),
      Definitions(&ISP_DefinitionHash),
      Parent(nullptr),
      Lock(nullptr),
      Handle(0),
      Pins(0),
      Indexes(nullptr),
      IndexedRoots(0) {}

// The element indexes of a context's stored values: for a node of a stored value (Root), the
// addresses of its arguments in order. A few per context, the oldest given up for a new one.
struct ISP_ListIndexEntry {
  const ISP_Expression *Node = nullptr;
  const ISP_Expression *Root = nullptr;
  std::vector<ISP_Expression *> Elements;
};
struct ISP_ValueStamp {
  const ISP_Expression *Root = nullptr;
  uint64_t Stamp = 0;
};
// A copy of a node of a stored value (Root) and of all below it, made outside the pool; the table
// holds one reference, each thread that took it one more.
struct ISP_Shadow {
  std::atomic<uint32_t> References{1};
  const ISP_Expression *Root = nullptr;
  const ISP_Expression *Node = nullptr;
  std::vector<ISP_Expression> Nodes;  // Nodes[0] is the copy of Node
};
struct ISP_ListIndexTable {
  static constexpr uint32_t Slots = 8;
  ISP_ListIndexEntry Entries[Slots];
  uint32_t Next = 0;
  ISP_ValueStamp Stamps[Slots];
  uint32_t NextStamp = 0;
  ISP_Shadow *Shadows[Slots] = {};
  uint32_t NextShadow = 0;
  ~ISP_ListIndexTable() {
    for (ISP_Shadow *shadow : Shadows) ISP_ReleaseShadow(shadow);
  }
};

namespace {

// The bit of the context's filter of indexed roots (ISP_ContextData::IndexedRoots) that stands
// for the root.
inline uint64_t ISP_RootBit(const ISP_Expression *root) {
  return 1ull << (((uintptr_t)root * 0x9E3779B97F4A7C15ull) >> 58);
}

// Chains shorter than this are walked: their index would cost more than it saves.
constexpr uint32_t ISP_IndexedFrom = 16;

void ISP_ForgetStep(ISP_ContextData *context) {
  ISP_ContextData::RememberedStep &step = context->Step;
  step.Name.store(nullptr, std::memory_order_relaxed);
  step.KeyLength = 0;
  step.Generation = 0;
  step.Function = nullptr;
  step.Place = nullptr;
}

// Drops the indexes of the stored value root (every index of the context for null), and the
// remembered step when root is its function. The caller holds the context's lock.
void ISP_DropIndexes(ISP_ContextData *context, const ISP_Expression *root) {
  if (root && !(context->IndexedRoots & ISP_RootBit(root))) return;
  context->Drops.fetch_add(1, std::memory_order_acq_rel);
  if (!root || context->Step.Function == root) ISP_ForgetStep(context);
  if (!root) context->IndexedRoots = 0;
  ISP_ListIndexTable *table = context->Indexes;
  if (!table) return;
  for (ISP_ListIndexEntry &entry : table->Entries)
    if (entry.Node && (!root || entry.Root == root)) {
      entry.Node = nullptr;
      entry.Root = nullptr;
      std::vector<ISP_Expression *>().swap(entry.Elements);
    }
  for (ISP_ValueStamp &stamp : table->Stamps)
    if (stamp.Root && (!root || stamp.Root == root)) stamp = ISP_ValueStamp{};
  for (ISP_Shadow *&shadow : table->Shadows)
    if (shadow && (!root || shadow->Root == root)) {
      ISP_ReleaseShadow(shadow);
      shadow = nullptr;
    }
}

std::atomic<uint64_t> ISP_LastStamp{0};

void ISP_FreeIndexes(ISP_ContextData *context) {
  ISP_ForgetStep(context);
  delete context->Indexes;
  context->Indexes = nullptr;
  context->IndexedRoots = 0;
}

// The holds of contexts that this thread has from look-ups and ISP_EnterContext, innermost
// last: the context, the value found (null for ISP_EnterContext) and whether the holder may
// change it. Holds past the room are only counted (Lost); while any is, no index is used.
struct ISP_HoldEntry {
  ISP_ContextData *Context;
  const ISP_Expression *Value;
  uint32_t Write;
};
struct ISP_HoldStack {
  static constexpr uint32_t Room = 32;
  ISP_HoldEntry Entries[Room];
  uint32_t Count;
  uint32_t Lost;
};
constinit thread_local ISP_HoldStack ISP_Holds = {};

// A hold begins; the caller holds the context's lock. One that may change the value drops its
// indexes.
inline void ISP_PushHold(ISP_ContextData *context, const ISP_Expression *value, uint32_t write) {
  ISP_HoldStack &holds = ISP_Holds;
  if (write && context->IndexedRoots) ISP_DropIndexes(context, value);
  if (holds.Count == ISP_HoldStack::Room) {
    holds.Lost++;
    return;
  }
  holds.Entries[holds.Count++] = ISP_HoldEntry{context, value, write};
}

// A hold of the context ends. Which of several holds of one context it was is not known: a
// reading one is taken first, so that a hold that may change a value is counted open for as long
// as it can be.
inline void ISP_PopHold(ISP_ContextData *context) {
  ISP_HoldStack &holds = ISP_Holds;
  int32_t found = -1;
  for (int32_t i = (int32_t)holds.Count - 1; i >= 0; i--)
    if (holds.Entries[i].Context == context) {
      if (!holds.Entries[i].Write) {
        found = i;
        break;
      }
      if (found < 0) found = i;
    }
  if (found < 0) {
    if (holds.Lost) holds.Lost--;
    return;
  }
  for (uint32_t i = (uint32_t)found + 1; i < holds.Count; i++) holds.Entries[i - 1] = holds.Entries[i];
  holds.Count--;
}

// The stored value whose nodes this thread may index in the context: the value of its innermost
// hold there, when that hold only reads and no hold of the thread may change that value. Null
// otherwise.
const ISP_Expression *ISP_IndexableRoot(ISP_ContextData *context) {
  const ISP_HoldStack &holds = ISP_Holds;
  if (holds.Lost || !context) return nullptr;
  const ISP_Expression *root = nullptr;
  int32_t i = (int32_t)holds.Count - 1;
  for (; i >= 0; i--)
    if (holds.Entries[i].Context == context) {
      if (holds.Entries[i].Write) return nullptr;
      root = holds.Entries[i].Value;
      break;
    }
  if (!root) return nullptr;
  for (; i >= 0; i--)
    if (holds.Entries[i].Context == context && holds.Entries[i].Write &&
        (!holds.Entries[i].Value || holds.Entries[i].Value == root))
      return nullptr;
  return root;
}

// The index of the node's arguments, a node of the stored value root that this thread may index,
// made when there is none; null when it has too few arguments (*count is then their number) or
// no index could be made.
const ISP_ListIndexEntry *ISP_IndexIn(ISP_ContextData *context, const ISP_Expression *root, const ISP_Expression *node,
                                      uint32_t *count) {
  ISP_ListIndexTable *table = context->Indexes;
  if (table)
    for (const ISP_ListIndexEntry &entry : table->Entries)
      if (entry.Node == node && entry.Root == root) return &entry;
  uint32_t n = 0;
  for (const ISP_Expression *arg = node->Args; arg; arg = arg->Next) n++;
  *count = n;
  if (n < ISP_IndexedFrom) return nullptr;
  if (!table) {
    table = new (std::nothrow) ISP_ListIndexTable();
    if (!table) return nullptr;
    context->Indexes = table;
  }
  ISP_ListIndexEntry *slot = nullptr;
  for (ISP_ListIndexEntry &entry : table->Entries)
    if (!entry.Node) {
      slot = &entry;
      break;
    }
  if (!slot) {
    slot = &table->Entries[table->Next];
    table->Next = (table->Next + 1) % ISP_ListIndexTable::Slots;
  }
  slot->Node = nullptr;
  slot->Root = nullptr;
  try {
    slot->Elements.clear();
    slot->Elements.reserve(n);
    for (ISP_Expression *arg = node->Args; arg; arg = arg->Next) slot->Elements.push_back(arg);
  } catch (const std::bad_alloc &) {
    std::vector<ISP_Expression *>().swap(slot->Elements);
    return nullptr;
  }
  slot->Node = node;
  slot->Root = root;
  context->IndexedRoots |= ISP_RootBit(root);
  return slot;
}

// The index of the node's arguments, made when there is none; null when the node may not be
// indexed now or has too few arguments (*count is then their number when it was counted, else
// UINT32_MAX).
const ISP_ListIndexEntry *ISP_IndexOf(ISP_ContextData *context, const ISP_Expression *node, uint32_t *count) {
  *count = UINT32_MAX;
  const ISP_Expression *root = ISP_IndexableRoot(context);
  return root ? ISP_IndexIn(context, root, node, count) : nullptr;
}

}  // namespace

uint64_t ISP_FindStamp(ISP_ContextData *held, const ISP_Expression *root) {
  if (!held || !held->Indexes || ISP_IndexableRoot(held) != root) return 0;
  for (const ISP_ValueStamp &stamp : held->Indexes->Stamps)
    if (stamp.Root == root) return stamp.Stamp;
  return 0;
}

uint64_t ISP_MakeStamp(ISP_ContextData *held, const ISP_Expression *root) {
  if (!held || !root || ISP_IndexableRoot(held) != root) return 0;
  ISP_ListIndexTable *table = held->Indexes;
  if (!table) {
    table = new (std::nothrow) ISP_ListIndexTable();
    if (!table) return 0;
    held->Indexes = table;
  }
  ISP_ValueStamp *slot = nullptr;
  for (ISP_ValueStamp &stamp : table->Stamps)
    if (stamp.Root == root || (!slot && !stamp.Root)) slot = &stamp;
  if (!slot) {
    slot = &table->Stamps[table->NextStamp];
    table->NextStamp = (table->NextStamp + 1) % ISP_ListIndexTable::Slots;
  }
  slot->Root = root;
  slot->Stamp = ISP_LastStamp.fetch_add(1, std::memory_order_relaxed) + 1;
  held->IndexedRoots |= ISP_RootBit(root);
  return slot->Stamp;
}

namespace {

// The most nodes a shadow copies.
constexpr uint32_t ISP_ShadowNodesMax = 64;

// Counts the nodes that the copy of the node (with chain, of it and its siblings) takes, added to
// count; static nodes are shared. 0 when they are more than a shadow copies, or when a node owns
// its text (a copy would need a text of its own).
uint32_t ISP_ShadowSize(const ISP_Expression *node, uint32_t count, uint32_t chain) {
  for (; node; node = chain ? node->Next : nullptr) {
    if (ISP_IsStatic(node)) return count;
    if (++count > ISP_ShadowNodesMax || ISP_OwnsData(node)) return 0;
    if (node->Head && !(count = ISP_ShadowSize(node->Head, count, 0))) return 0;
    if (!(count = ISP_ShadowSize(node->Args, count, 1))) return 0;
  }
  return count;
}

// Copies the chain from node on into nodes[*used ...], linked among themselves as a copy is;
// the first copy's address.
ISP_Expression *ISP_ShadowCopy(const ISP_Expression *node, ISP_Expression *nodes, uint32_t *used, uint32_t chain) {
  ISP_Expression *first = nullptr, **tail = &first;
  for (; node; node = chain ? node->Next : nullptr) {
    if (ISP_IsStatic(node)) {
      *tail = const_cast<ISP_Expression *>(node);
      break;
    }
    ISP_Expression *copy = &nodes[(*used)++];
    *copy = *node;
    copy->Next = nullptr;
    copy->Head = node->Head && !ISP_IsStatic(node->Head) ? ISP_ShadowCopy(node->Head, nodes, used, 0) : node->Head;
    copy->Args = ISP_ShadowCopy(node->Args, nodes, used, 1);
    *tail = copy;
    tail = &copy->Next;
    if (!chain) break;
  }
  return first;
}

}  // namespace

ISP_Shadow *ISP_TakeShadow(ISP_ContextData *held, const ISP_Expression *root, const ISP_Expression *node,
                           uint32_t make) {
  if (!held || !root || ISP_IndexableRoot(held) != root) return nullptr;
  ISP_ListIndexTable *table = held->Indexes;
  if (table)
    for (ISP_Shadow *shadow : table->Shadows)
      if (shadow && shadow->Root == root && shadow->Node == node) {
        shadow->References.fetch_add(1, std::memory_order_relaxed);
        return shadow;
      }
  if (!make || ISP_IsStatic(node)) return nullptr;
  // The node's siblings belong to its parent: the node and what lies below it are copied.
  const uint32_t count = ISP_ShadowSize(node, 0, 0);
  if (!count) return nullptr;
  if (!table) {
    table = new (std::nothrow) ISP_ListIndexTable();
    if (!table) return nullptr;
    held->Indexes = table;
  }
  ISP_Shadow *shadow = new (std::nothrow) ISP_Shadow();
  if (!shadow) return nullptr;
  try {
    shadow->Nodes.resize(count);
  } catch (const std::bad_alloc &) {
    delete shadow;
    return nullptr;
  }
  uint32_t used = 0;
  ISP_ShadowCopy(node, shadow->Nodes.data(), &used, 0);
  shadow->Root = root;
  shadow->Node = node;
  held->IndexedRoots |= ISP_RootBit(root);
  ISP_Shadow **slot = nullptr;
  for (ISP_Shadow *&free : table->Shadows)
    if (!free) {
      slot = &free;
      break;
    }
  if (!slot) {
    slot = &table->Shadows[table->NextShadow];
    table->NextShadow = (table->NextShadow + 1) % ISP_ListIndexTable::Slots;
    ISP_ReleaseShadow(*slot);
  }
  *slot = shadow;
  shadow->References.fetch_add(1, std::memory_order_relaxed);
  return shadow;
}

const ISP_Expression *ISP_ShadowNode(const ISP_Shadow *shadow) { return shadow->Nodes.data(); }

void ISP_ReleaseShadow(ISP_Shadow *shadow) {
  if (shadow && shadow->References.fetch_sub(1, std::memory_order_acq_rel) == 1) delete shadow;
}

uint32_t ISP_StoredLength(ISP_ContextData *held, const ISP_Expression *node) {
  uint32_t count = UINT32_MAX;
  if (const ISP_ListIndexEntry *entry = ISP_IndexOf(held, node, &count)) return (uint32_t)entry->Elements.size();
  if (count != UINT32_MAX) return count;
  count = 0;
  for (const ISP_Expression *arg = node->Args; arg; arg = arg->Next) count++;
  return count;
}

ISP_Expression *ISP_StoredPart(ISP_ContextData *held, const ISP_Expression *node, uint32_t n) {
  if (n == 0) return nullptr;
  uint32_t count = UINT32_MAX;
  if (const ISP_ListIndexEntry *entry = ISP_IndexOf(held, node, &count))
    return n <= entry->Elements.size() ? entry->Elements[n - 1] : nullptr;
  if (count != UINT32_MAX && n > count) return nullptr;
  ISP_Expression *arg = node->Args;
  for (uint32_t i = 1; arg && i < n; i++) arg = arg->Next;
  return arg;
}

namespace {

// The table of contexts, by the slot number of the object's handle (its low 20 bits), in chunks
// that are made when first needed and never move or go; the contexts themselves are kept too.
constexpr uint32_t ISP_ContextChunkBits = 12;
constexpr uint32_t ISP_ContextChunkSlots = 1u << ISP_ContextChunkBits;
constexpr uint32_t ISP_ContextChunks = (1u << 20) / ISP_ContextChunkSlots;
typedef std::atomic<ISP_ContextData *> ISP_ContextSlot;
std::atomic<ISP_ContextSlot *> ISP_ContextTable[ISP_ContextChunks] = {};
// Guards the making of chunks and the list of free contexts.
std::mutex ISP_ContextTableLock;
std::vector<ISP_ContextData *> ISP_FreeContexts;

ISP_ContextSlot *ISP_SlotOf(uint32_t handle, bool make) {
  const uint32_t index = handle & ((1u << 20) - 1);
  std::atomic<ISP_ContextSlot *> &chunk = ISP_ContextTable[index >> ISP_ContextChunkBits];
  ISP_ContextSlot *slots = chunk.load(std::memory_order_acquire);
  if (!slots && make) {
    std::lock_guard<std::mutex> guard(ISP_ContextTableLock);
    slots = chunk.load(std::memory_order_relaxed);
    if (!slots) {
      slots = new (std::nothrow) ISP_ContextSlot[ISP_ContextChunkSlots];
      if (!slots) return nullptr;
      for (uint32_t i = 0; i < ISP_ContextChunkSlots; i++) slots[i].store(nullptr, std::memory_order_relaxed);
      chunk.store(slots, std::memory_order_release);
    }
  }
  return slots ? &slots[index & (ISP_ContextChunkSlots - 1)] : nullptr;
}

// Every stored value, the keys and the entry array go; the context is kept for another object.
// The values go under the context's lock: a thread that holds it without a pin (a remembered
// look-up) finishes with them first, and sees the raised generation once it has the lock again.
void ISP_EmptyContext(ISP_ContextData *context) {
  SYNC_EnterCriticalSectionDefine(&context->Lock->Section, "ISP_EmptyContext");
  ISP_DefinitionStore &store = context->Definitions;
  for (uint32_t i = 0; i < store.Count; i++)
    for (const ISP_DefinitionEntry *entry = &store.Data[i]; entry; entry = entry->Next)
      ISP_FreeExpressionDefine((ISP_Expression *)entry->Value);
  store.Release();
  ISP_FreeIndexes(context);
  context->MemberTable = nullptr;
  context->Parent = nullptr;
  ISP_DefinitionsChanged();
  SYNC_LeaveCriticalSectionDefine(&context->Lock->Section, "ISP_EmptyContext");
  std::lock_guard<std::mutex> guard(ISP_ContextTableLock);
  ISP_FreeContexts.push_back(context);
}

void ISP_Unpin(ISP_ContextData *context) {
  if (context->Pins.fetch_sub(1, std::memory_order_acq_rel) == 1) ISP_EmptyContext(context);
}

// A pin on a context that is not free: it cannot become free while the pin is held.
uint32_t ISP_Pin(ISP_ContextData *context) {
  uint32_t pins = context->Pins.load(std::memory_order_acquire);
  while (pins)
    if (context->Pins.compare_exchange_weak(pins, pins + 1, std::memory_order_acq_rel)) return 1;
  return 0;
}

// A context that starts changes what look-ups find only where a look-up met no context under
// its handle: one made from it, or one that walked to a parent under that handle. Those walks are
// counted, and a context that starts after one of them raises the generation, once for every
// count that no start has answered yet; otherwise the remembered look-ups stay good. A walk
// counts itself before it looks a second time at what it found missing, and a start looks at the
// count after it entered its context in the table, each behind a full fence: either the start
// sees the count, or the walk finds the context there.
std::atomic<uint64_t> ISP_MissedContexts{0};
std::atomic<uint64_t> ISP_AnsweredMisses{0};

void ISP_NoteMissedContext() {
  ISP_MissedContexts.fetch_add(1, std::memory_order_seq_cst);
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

void ISP_ContextStarted() {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  const uint64_t missed = ISP_MissedContexts.load(std::memory_order_seq_cst);
  if (ISP_AnsweredMisses.load(std::memory_order_acquire) == missed) return;
  // The raise comes before the count is marked answered: a start that finds it answered finds
  // the generation raised after the walks it counts.
  ISP_DefinitionsChanged();
  ISP_AnsweredMisses.store(missed, std::memory_order_release);
}

}  // namespace

uint32_t ISP_StartupContext(OBJSYS_ObjectRecord *object, MEM_HTableCore *memberTable,
                            const OBJSYS_ObjectIdClass *parent) {
  ISP_ObjectRecord *record = reinterpret_cast<ISP_ObjectRecord *>(object);
  record->Context = nullptr;
  ISP_ContextSlot *slot = ISP_SlotOf(object->handle, true);
  ISP_ContextData *context = nullptr;
  if (slot) {
    std::lock_guard<std::mutex> guard(ISP_ContextTableLock);
    if (!ISP_FreeContexts.empty()) {
      context = ISP_FreeContexts.back();
      ISP_FreeContexts.pop_back();
    }
  }
  if (slot && !context) {
    context = new (std::nothrow) ISP_ContextData();
    SYNC_CriticalSectionClass *lock = context ? new (std::nothrow) SYNC_CriticalSectionClass() : nullptr;
    if (!lock) {
      delete context;
      context = nullptr;
    } else {
      context->Lock = lock;
    }
  }
  if (!context) {
    ERR_PushMessage(ERR_Error, ERR_Administrator,
                    "ISP_StartupContext, Failed to create the lock of the definitions.\n");
    return 0;
  }
  context->MemberTable = memberTable;
  context->Parent = parent;
  context->StartGeneration = ISP_CurrentGeneration();
  context->Handle.store(object->handle, std::memory_order_release);
  context->Pins.store(1, std::memory_order_release);
  slot->store(context, std::memory_order_release);
  record->Context = context;
  ISP_ContextStarted();
  return 1;
}

uint32_t ISP_CleanupContext(OBJSYS_ObjectRecord *object) {
  ISP_ObjectRecord *record = reinterpret_cast<ISP_ObjectRecord *>(object);
  ISP_ContextData *context = record->Context;
  record->Context = nullptr;
  if (!context) return 1;
  ISP_ContextSlot *slot = ISP_SlotOf(object->handle, false);
  ISP_ContextData *expected = context;
  if (slot) slot->compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
  context->Handle.store(OBJSYS_HandleNone, std::memory_order_release);
  ISP_DefinitionsChanged();
  ISP_Unpin(context);
  return 1;
}

ISP_ContextData *ISP_GetContextData(const OBJSYS_ObjectIdClass *id) {
  if (!id) return nullptr;
  const uint32_t handle = OBJSYS_ResolveRootHandle(id->handle);
  if (handle == OBJSYS_HandleNone) return nullptr;
  ISP_ContextSlot *slot = ISP_SlotOf(handle, false);
  ISP_ContextData *context = slot ? slot->load(std::memory_order_acquire) : nullptr;
  if (!context || !ISP_Pin(context)) return nullptr;
  // The context may have gone to another object between the look and the pin; one without a
  // lock is none.
  if (context->Handle.load(std::memory_order_acquire) != handle || !context->Lock) {
    ISP_Unpin(context);
    return nullptr;
  }
  return context;
}

void ISP_ReleaseContextData(ISP_ContextData *context) {
  if (context) ISP_Unpin(context);
}

uint32_t ISP_ReleaseContexts() {
  ISP_DefinitionsChanged();
  std::vector<ISP_ContextData *> kept;
  {
    std::lock_guard<std::mutex> guard(ISP_ContextTableLock);
    kept.swap(ISP_FreeContexts);
  }
  for (ISP_ContextData *context : kept) {
    ISP_FreeIndexes(context);
    delete context->Lock;
    delete context;
  }
  return 1;
}

namespace {
ISP_Expression *ISP_FindStored(ISP_ContextData *context, const char *name, uint32_t keyLength) {
  const uintptr_t *slot = context->Definitions.Find(name, keyLength);
  return slot ? (ISP_Expression *)*slot : nullptr;
}
}  // namespace

ISP_Expression *ISP_FindDefinition(ISP_ContextData *context, const char *name, uint32_t keyLength) {
  // Whoever finds a value this way may change it.
  ISP_Expression *value = ISP_FindStored(context, name, keyLength);
  if (value && context->IndexedRoots) ISP_DropIndexes(context, value);
  return value;
}

uint32_t ISP_SetDefinition(ISP_ContextData *context, const char *name, uint32_t keyLength, ISP_Expression *value) {
  uintptr_t *slot = context->Definitions.Find(name, keyLength);
  if (!slot) return 0;
  *slot = (uintptr_t)value;
  ISP_DropIndexes(context, nullptr);
  ISP_DefinitionsChanged();
  return 1;
}

uint32_t ISP_AddDefinition(ISP_ContextData *context, const char *name, uint32_t keyLength, ISP_Expression *value) {
  const uint32_t added = context->Definitions.Add(name, keyLength, (uintptr_t)value);
  ISP_DropIndexes(context, nullptr);
  ISP_DefinitionsChanged();
  return added;
}

ISP_Expression *ISP_RemoveDefinition(ISP_ContextData *context, const char *name, uint32_t keyLength) {
  ISP_Expression *value = ISP_FindStored(context, name, keyLength);
  if (value) {
    context->Definitions.Remove(name, keyLength);
    ISP_DropIndexes(context, nullptr);
    ISP_DefinitionsChanged();
  }
  return value;
}

void ISP_EnterContext(ISP_ContextData *context, const char *owner) {
  context->Pins.fetch_add(1, std::memory_order_acq_rel);
  SYNC_EnterCriticalSectionDefine(&context->Lock->Section, owner);
  ISP_PushHold(context, nullptr, 1);
}

namespace {

// The context whose lock this thread holds without a pin of its own (from a remembered look-up),
// and how many times. Its values cannot go meanwhile: emptying a context takes its lock.
struct ISP_BareHold {
  ISP_ContextData *Context = nullptr;
  uint32_t Count = 0;
};
constinit thread_local ISP_BareHold ISP_Bare;

}  // namespace

namespace {
void ISP_LeaveContextRaw(ISP_ContextData *context, const char *owner);
}  // namespace

void ISP_LeaveContext(ISP_ContextData *context, const char *owner) {
  ISP_PopHold(context);
  ISP_LeaveContextRaw(context, owner);
}

namespace {

// Leaves a hold that was not counted as one of this thread's holds (a context passed on a walk).
void ISP_LeaveContextRaw(ISP_ContextData *context, const char *owner) {
  // A hold of the same context with a pin may end first: it gives back the bare hold and keeps
  // its pin, which the last leave then gives back. Either way the pins come out even.
  if (ISP_Bare.Context == context) {
    if (--ISP_Bare.Count == 0) ISP_Bare.Context = nullptr;
    SYNC_LeaveCriticalSectionDefine(&context->Lock->Section, owner);
    return;
  }
  SYNC_LeaveCriticalSectionDefine(&context->Lock->Section, owner);
  ISP_Unpin(context);
}

}  // namespace

namespace {

// The innermost parent-cut scope of this thread; each scope links the one it is nested in.
constinit thread_local const ISP_ParentCutScope *ISP_ParentCuts = nullptr;

}  // namespace

ISP_ParentCutScope::ISP_ParentCutScope(const OBJSYS_ObjectIdClass *context)
    : Handle(context ? OBJSYS_ResolveRootHandle(context->handle) : OBJSYS_HandleNone), Outer(ISP_ParentCuts) {
  ISP_ParentCuts = this;
}

ISP_ParentCutScope::~ISP_ParentCutScope() { ISP_ParentCuts = Outer; }

uint32_t ISP_IsParentCut(uint32_t handle) {
  const uint32_t resolved = OBJSYS_ResolveRootHandle(handle);
  for (const ISP_ParentCutScope *scope = ISP_ParentCuts; scope; scope = scope->Outer)
    if (scope->Handle == resolved && resolved != OBJSYS_HandleNone) return 1;
  return 0;
}

namespace {

// Every insert and removal of a definition, every change of a stored value's node and every
// context that starts or goes raises the generation; a remembered look-up holds only while the
// generation is the one it was made under.
std::atomic<uint64_t> ISP_DefinitionGeneration{1};

// What a look-up of a shared name found, by the context it started from: the context that held
// the name (null: none on the chain did), its id and the stored value. Per thread, a small table
// indexed by the name's address and the context the look-up starts from (so that the same name
// read in many objects' contexts, as every object's UpdateFunction is, keeps one memo for each),
// four memos to a set, so that a few names whose index is the same do not take each other's place.
struct ISP_LookupMemo {
  const char *Name = nullptr;
  uint32_t KeyLength = 0;
  uint32_t Start = 0;
  uint64_t Generation = 0;
  ISP_ContextData *Found = nullptr;
  ISP_Expression *Value = nullptr;
  OBJSYS_ObjectIdClass FoundId = {};
};
// The table is made at the thread's first look-up of a shared name and goes with the thread.
constexpr uint32_t ISP_LookupMemoBits = 13;
constexpr uint32_t ISP_LookupMemoSlots = 1u << ISP_LookupMemoBits;  // the index below takes the top bits
struct ISP_LookupMemoTable {
  ISP_LookupMemo Slots[ISP_LookupMemoSlots];
};
// A plain pointer, so that reaching it costs no check of a thread-local's initialisation; the
// owner below frees the table when the thread ends.
constinit thread_local ISP_LookupMemoTable *ISP_LookupMemos = nullptr;
thread_local ISP_ThreadOwner<ISP_LookupMemoTable> ISP_LookupMemoOwnerOfThread{ISP_LookupMemos};
// Stands in for the table of a thread that could not have one.
constinit thread_local ISP_LookupMemo ISP_NoMemo = {};

__attribute__((noinline)) ISP_LookupMemoTable *ISP_MakeMemoTable() {
  ISP_OwnOnThisThread(ISP_LookupMemoOwnerOfThread);
  ISP_LookupMemos = new (std::nothrow) ISP_LookupMemoTable();
  return ISP_LookupMemos;
}

// The set of memos that the name and the start context share.
constexpr uint32_t ISP_LookupMemoWays = 4;
inline ISP_LookupMemo *ISP_MemoSet(ISP_LookupMemoTable *table, const char *name, uint32_t start) {
  // Shared names lie next to one another, a few bytes apart: every bit of the address counts.
  const uint64_t key = (uint64_t)(uintptr_t)name ^ ((uint64_t)start * 0xC2B2AE3D27D4EB4Full);
  return &table->Slots[((key * 0x9E3779B97F4A7C15ull) >> (66 - ISP_LookupMemoBits)) * ISP_LookupMemoWays];
}

ISP_LookupMemo &ISP_MemoOf(const char *name, uint32_t start) {
  ISP_LookupMemoTable *table = ISP_LookupMemos;
  if (__builtin_expect(!table, 0)) {
    table = ISP_MakeMemoTable();
    if (!table) {
      ISP_NoMemo = ISP_LookupMemo{};
      return ISP_NoMemo;
    }
  }
  ISP_LookupMemo *set = ISP_MemoSet(table, name, start);
  for (uint32_t way = 0; way < ISP_LookupMemoWays; way++)
    if (set[way].Name == name && set[way].Start == start) return set[way];
  // A new one takes the first place; those there move one place on, and the last one goes.
  for (uint32_t way = ISP_LookupMemoWays - 1; way > 0; way--) set[way] = set[way - 1];
  set[0].Name = nullptr;
  return set[0];
}

// The walk along the chain of contexts.
// The context of the id for a walk; a walk that finds none counts itself (ISP_ContextStarted)
// and looks again.
ISP_ContextData *ISP_WalkTo(const OBJSYS_ObjectIdClass *id) {
  if (ISP_ContextData *data = ISP_GetContextData(id)) return data;
  ISP_NoteMissedContext();
  return ISP_GetContextData(id);
}

ISP_Expression *ISP_WalkDefinitions(const OBJSYS_ObjectIdClass *context, const char *name, uint32_t keyLength,
                                    const char *owner, ISP_ContextData **held, OBJSYS_ObjectIdClass *foundIn) {
  OBJSYS_ObjectIdClass id = *context;
  for (ISP_ContextData *data = ISP_WalkTo(&id); data;) {
    // The pin that ISP_GetContextData took is the one the held lock keeps, and the one that
    // ISP_LeaveContext gives back.
    SYNC_EnterCriticalSectionDefine(&data->Lock->Section, owner);
    if (ISP_Expression *value = ISP_FindStored(data, name, keyLength)) {
      *held = data;
      *foundIn = id;
      return value;
    }
    const OBJSYS_ObjectIdClass *parent = ISP_IsParentCut(id.handle) ? nullptr : data->Parent;
    if (parent) id = *parent;
    ISP_LeaveContextRaw(data, owner);
    if (!parent) break;
    data = ISP_WalkTo(&id);
  }
  return nullptr;
}

}  // namespace

void ISP_DefinitionsChanged() { ISP_DefinitionGeneration.fetch_add(1, std::memory_order_acq_rel); }

uint64_t ISP_CurrentGeneration() { return ISP_DefinitionGeneration.load(std::memory_order_acquire); }

namespace {

ISP_Expression *ISP_LookupUncounted(const OBJSYS_ObjectIdClass *context, const char *name, uint32_t keyLength,
                                    const char *owner, ISP_ContextData **held, OBJSYS_ObjectIdClass *foundIn) {
  if (!context) return nullptr;
  OBJSYS_ObjectIdClass found;
  // Only a shared name stands for its text by its address; a thread that has cut a parent link
  // walks the chain itself.
  if (!ISP_IsSharedName(name) || ISP_ParentCuts) {
    ISP_Expression *value = ISP_WalkDefinitions(context, name, keyLength, owner, held, &found);
    if (value && foundIn) *foundIn = found;
    return value;
  }
  ISP_LookupMemo &memo = ISP_MemoOf(name, context->handle);
  const uint64_t generation = ISP_DefinitionGeneration.load(std::memory_order_acquire);
  if (memo.Name == name && memo.KeyLength == keyLength && memo.Start == context->handle &&
      memo.Generation == generation) {
    if (!memo.Found) return nullptr;
    // The context's lock is taken without a pin when this thread holds no other context so; the
    // generation, read again under the lock, tells that the value is still the one stored there
    // (emptying a context, and every removal, raise it under the lock). The contexts themselves
    // are kept until the language stops.
    ISP_ContextData *data = memo.Found;
    if (!ISP_Bare.Context || ISP_Bare.Context == data) {
      SYNC_EnterCriticalSectionDefine(&data->Lock->Section, owner);
      if (ISP_DefinitionGeneration.load(std::memory_order_acquire) == generation) {
        ISP_Bare.Context = data;
        ISP_Bare.Count++;
        *held = data;
        if (foundIn) *foundIn = memo.FoundId;
        return memo.Value;
      }
      SYNC_LeaveCriticalSectionDefine(&data->Lock->Section, owner);
    } else if (ISP_Pin(data)) {
      if (data->Handle.load(std::memory_order_acquire) == memo.FoundId.handle && data->Lock) {
        SYNC_EnterCriticalSectionDefine(&data->Lock->Section, owner);
        if (ISP_DefinitionGeneration.load(std::memory_order_acquire) == generation) {
          *held = data;
          if (foundIn) *foundIn = memo.FoundId;
          return memo.Value;
        }
        SYNC_LeaveCriticalSectionDefine(&data->Lock->Section, owner);
      }
      ISP_Unpin(data);
    }
  }
  ISP_Expression *value = ISP_WalkDefinitions(context, name, keyLength, owner, held, &found);
  memo.Name = name;
  memo.KeyLength = keyLength;
  memo.Start = context->handle;
  memo.Generation = generation;
  memo.Found = value ? *held : nullptr;
  memo.Value = value;
  if (value) {
    memo.FoundId = found;
    memo.FoundId.handle = OBJSYS_ResolveRootHandle(found.handle);
    if (foundIn) *foundIn = found;
  }
  return value;
}

}  // namespace

ISP_Expression *ISP_RememberedPlace(const OBJSYS_ObjectIdClass *context, const char *name, uint32_t keyLength,
                                    ISP_ContextData *held) {
  ISP_LookupMemoTable *table = ISP_LookupMemos;
  if (!context || !held || !table || !ISP_IsSharedName(name) || ISP_ParentCuts) return nullptr;
  const ISP_LookupMemo *set = ISP_MemoSet(table, name, context->handle);
  const uint64_t generation = ISP_DefinitionGeneration.load(std::memory_order_acquire);
  for (uint32_t way = 0; way < ISP_LookupMemoWays; way++) {
    const ISP_LookupMemo &memo = set[way];
    if (memo.Name != name || memo.Start != context->handle || memo.KeyLength != keyLength ||
        memo.Generation != generation)
      continue;
    if (memo.Found != held || !memo.Value) return nullptr;
    // Found for a change, as ISP_LookupDefinition finds it.
    if (held->IndexedRoots) ISP_DropIndexes(held, memo.Value);
    return memo.Value;
  }
  return nullptr;
}

ISP_Expression *ISP_LookupDefinition(const OBJSYS_ObjectIdClass *context, const char *name, uint32_t keyLength,
                                     const char *owner, ISP_ContextData **held, OBJSYS_ObjectIdClass *foundIn) {
  ISP_Expression *value = ISP_LookupUncounted(context, name, keyLength, owner, held, foundIn);
  if (value) ISP_PushHold(*held, value, 1);
  return value;
}

const ISP_Expression *ISP_LookupDefinitionToRead(const OBJSYS_ObjectIdClass *context, const char *name,
                                                 uint32_t keyLength, const char *owner, ISP_ContextData **held,
                                                 OBJSYS_ObjectIdClass *foundIn) {
  const ISP_Expression *value = ISP_LookupUncounted(context, name, keyLength, owner, held, foundIn);
  if (value) ISP_PushHold(*held, value, 0);
  return value;
}

uint32_t ISP_RememberStampedLookup(ISP_StampedLookup *lookup, const OBJSYS_ObjectIdClass *context,
                                   ISP_ContextData *held, const ISP_Expression *value, uint64_t generation) {
  lookup->Generation = 0;
  // A value that this thread may change under a hold it already has would change without a
  // drop: only one it holds to read is remembered.
  if (!context || !held || !value || ISP_ParentCuts || !(held->IndexedRoots & ISP_RootBit(value)) ||
      ISP_IndexableRoot(held) != value || ISP_DefinitionGeneration.load(std::memory_order_acquire) != generation)
    return 0;
  lookup->Drops = held->Drops.load(std::memory_order_acquire);
  lookup->Held = held;
  lookup->Start = context->handle;
  lookup->Generation = generation;
  return 1;
}

uint32_t ISP_StampedLookupHolds(const ISP_StampedLookup &lookup, const OBJSYS_ObjectIdClass *context) {
  // The generation first: while it stays, the context found is still the one that held the value.
  return lookup.Generation && lookup.Generation == ISP_DefinitionGeneration.load(std::memory_order_acquire) &&
         context && lookup.Start == context->handle && !ISP_ParentCuts &&
         lookup.Held->Drops.load(std::memory_order_acquire) == lookup.Drops;
}

uint32_t ISP_HoldPlaces(const OBJSYS_ObjectIdClass *context, ISP_HeldPlace *places, uint32_t count,
                        ISP_ContextData **held) {
  if (!context || !count) return ISP_PlacesNone;
  // A value found by an earlier look-up is still the one stored while the generation read before
  // the first stays: under the lock that the last look-up keeps, the generation tells.
  const uint64_t generation = ISP_DefinitionGeneration.load(std::memory_order_acquire);
  const char *owner = "ISP_EvaluateSymbol";
  ISP_ContextData *found = nullptr;
  for (uint32_t k = 0; k < count; k++) {
    ISP_ContextData *data = nullptr;
    ISP_Expression *value = ISP_LookupUncounted(context, places[k].Name, places[k].KeyLength, owner, &data, nullptr);
    if (!value) return ISP_PlacesNone;
    const uint32_t another = found && data != found;
    if (k + 1 < count || another) ISP_LeaveContextRaw(data, owner);
    if (another) return ISP_PlacesNone;
    found = data;
    places[k].Value = value;
  }
  if (ISP_DefinitionGeneration.load(std::memory_order_acquire) != generation) {
    ISP_LeaveContextRaw(found, owner);
    return ISP_PlacesChanged;
  }
  // One hold for them all, which only reads: the values that are written are numbers, whose
  // indexes and stamps go now, while no other thread can make new ones.
  ISP_PushHold(found, nullptr, 0);
  if (found->IndexedRoots)
    for (uint32_t k = 0; k < count; k++)
      if (places[k].Write) ISP_DropIndexes(found, places[k].Value);
  *held = found;
  return ISP_PlacesHeld;
}

namespace {

// 1 when a hold of this thread may change the stored value root of the context (a hold that may
// change any of its values included), or when holds past the room keep that from being known.
uint32_t ISP_HeldForChange(const ISP_ContextData *context, const ISP_Expression *root) {
  const ISP_HoldStack &holds = ISP_Holds;
  if (holds.Lost) return 1;
  for (uint32_t i = 0; i < holds.Count; i++)
    if (holds.Entries[i].Context == context && holds.Entries[i].Write &&
        (!holds.Entries[i].Value || holds.Entries[i].Value == root))
      return 1;
  return 0;
}

}  // namespace

ISP_Expression *const *ISP_HeldElements(ISP_ContextData *held, const ISP_Expression *root, uint32_t *count) {
  if (ISP_HeldForChange(held, root)) return nullptr;
  uint32_t n = UINT32_MAX;
  const ISP_ListIndexEntry *entry = ISP_IndexIn(held, root, root, &n);
  if (!entry) return nullptr;
  *count = (uint32_t)entry->Elements.size();
  return entry->Elements.data();
}

namespace {

// How taking a symbol's definition ended.
enum : uint32_t { ISP_TakenNone = 0, ISP_TakenValue = 1, ISP_TakenDelayed = 2, ISP_TakenFailed = 3 };

// The symbol becomes a copy of its definition, made under the lock of the context that holds
// it. A delayed copy is left to the caller to evaluate in that context (*foundIn). Out of line,
// so that its locals are not kept in the frame that each nested delayed value repeats.
__attribute__((noinline)) uint32_t ISP_TakeDefinition(ISP_Expression *symbol, const OBJSYS_ObjectIdClass *context,
                                                      uint32_t depth, OBJSYS_ObjectIdClass *foundIn) {
  ISP_ContextData *held = nullptr;
  const ISP_Expression *value =
      ISP_LookupDefinitionToRead(context, symbol->Data, symbol->Length, "ISP_EvaluateSymbol", &held, foundIn);
  if (!value) return ISP_TakenNone;
  // A delayed value that would be entered once more past the limit is not entered at all.
  if ((value->Flags & ISP_FlagDelayed) && depth >= ISP_GetRecursionLimit()) {
    ISP_LeaveContext(held, "ISP_EvaluateSymbol");
    ISP_ReportRecursionLimit("Symbol");
    return ISP_TakenFailed;
  }
  const uint32_t copied = ISP_ReplaceExpressionDefine(symbol, value);
  ISP_LeaveContext(held, "ISP_EvaluateSymbol");
  if (!copied) return ISP_TakenFailed;
  symbol->Flags &= (uint16_t) ~(ISP_FlagProtected | ISP_FlagLocked);
  if (!(symbol->Flags & ISP_FlagDelayed)) return ISP_TakenValue;
  // The copy is a value once it is evaluated: it no longer carries the delayed bit, so that
  // what is made from it (y = x) is immediate.
  symbol->Flags &= (uint16_t)~ISP_FlagDelayed;
  return ISP_TakenDelayed;
}

// The member calls that this thread remembers, by the symbol's name and the context it was
// resolved in: what the look-up found, and under which generation of the definitions.
struct ISP_MemberMemo {
  const char *Name = nullptr;
  uint32_t KeyLength = 0;
  uint32_t Start = 0;
  ISP_RememberedMember Found = {};
};
constexpr uint32_t ISP_MemberMemoBits = 8;
struct ISP_MemberMemoTable {
  ISP_MemberMemo Slots[1u << ISP_MemberMemoBits];
};
constinit thread_local ISP_MemberMemoTable *ISP_MemberMemos = nullptr;
thread_local ISP_ThreadOwner<ISP_MemberMemoTable> ISP_MemberMemoOwnerOfThread{ISP_MemberMemos};

ISP_MemberMemo *ISP_MemberMemoOf(const char *name, uint32_t start, bool make) {
  ISP_MemberMemoTable *table = ISP_MemberMemos;
  if (__builtin_expect(!table, 0)) {
    if (!make) return nullptr;
    ISP_OwnOnThisThread(ISP_MemberMemoOwnerOfThread);
    table = ISP_MemberMemos = new (std::nothrow) ISP_MemberMemoTable();
    if (!table) return nullptr;
  }
  const uint64_t key = (uint64_t)(uintptr_t)name ^ ((uint64_t)start * 0xC2B2AE3D27D4EB4Full);
  return &table->Slots[(key * 0x9E3779B97F4A7C15ull) >> (64 - ISP_MemberMemoBits)];
}

// The symbol just became the member's head applied to the object: a shared name resolved where
// nothing cuts the chain of contexts remembers it, under the generation read before its look-up.
void ISP_RememberMember(const char *name, uint32_t keyLength, uint32_t start, uint64_t generation,
                        const ISP_Expression *member, uint32_t handle) {
  if (!ISP_IsSharedName(name) || ISP_ParentCuts) return;
  ISP_MemberResolver resolver = ISP_MemberResolvers.load(std::memory_order_acquire);
  ISP_MemberCall call;
  if (!resolver || !member->Head || !resolver(member, handle, &call)) return;
  ISP_MemberMemo *memo = ISP_MemberMemoOf(name, start, true);
  if (!memo) return;
  memo->Name = name;
  memo->KeyLength = keyLength;
  memo->Start = start;
  memo->Found = ISP_RememberedMember{member, handle, member->Head->SymbolId, generation, call};
}

// Not defined anywhere: a member of the context object's class, when the binding knows one.
__attribute__((noinline)) uint32_t ISP_TakeMember(ISP_Expression *symbol, const OBJSYS_ObjectIdClass *context,
                                                  uint64_t generation) {
  ISP_MemberFinder finder = ISP_Members.load(std::memory_order_acquire);
  ISP_ContextData *first = finder ? ISP_GetContextData(context) : nullptr;
  // The member tables live until the language's clean-up, after the last object.
  MEM_HTableCore *members = first ? first->MemberTable : nullptr;
  ISP_ReleaseContextData(first);
  if (!members) return ISP_SymbolDone;
  const ISP_Expression *member = finder(members, symbol->Data, symbol->Length);
  if (!member) return ISP_SymbolDone;
  const char *name = symbol->Data;
  const uint32_t keyLength = symbol->Length;
  const uint32_t handle = OBJSYS_ResolveRootHandle(context->handle);
  if (!ISP_RewriteToMember(symbol, member, handle)) return ISP_SymbolFailed;
  ISP_RememberMember(name, keyLength, context->handle, generation, member, handle);
  return ISP_SymbolDone;
}

}  // namespace

uint32_t ISP_RecallMember(const ISP_Expression *symbol, const OBJSYS_ObjectIdClass *context,
                          ISP_RememberedMember *member) {
  if (!context || !ISP_QuickAllowed() || ISP_ParentCuts || (symbol->Flags & ISP_FlagUserCode)) return 0;
  const ISP_MemberMemo *memo = ISP_MemberMemoOf(symbol->Data, context->handle, false);
  if (!memo || memo->Name != symbol->Data || memo->KeyLength != symbol->Length || memo->Start != context->handle ||
      !ISP_RememberedMemberHolds(memo->Found))
    return 0;
  *member = memo->Found;
  return 1;
}

uint32_t ISP_RememberedMemberHolds(const ISP_RememberedMember &member) {
  return member.Generation == ISP_DefinitionGeneration.load(std::memory_order_acquire) &&
         ISP_SymbolIdTable[ISP_IdSymbol].Evaluator == ISP_EvaluateSymbol &&
         ISP_SymbolIdTable[member.HeadId].Kind == ISP_KindCallOfCall &&
         ISP_SymbolIdTable[member.HeadId].Evaluator == member.Call.Evaluator;
}

uint32_t ISP_WriteMemberHead(ISP_Expression *symbol, const ISP_RememberedMember &member) {
  return ISP_RewriteToMember(symbol, member.Member, member.Handle);
}

uint32_t ISP_ResolveSymbol(ISP_Expression *symbol, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  // A call with the head Symbol carries no name: it stays as it is.
  if (!ISP_IsUserSymbol(symbol)) return ISP_SymbolDone;
  OBJSYS_ObjectIdClass foundIn;
  // What the look-up finds holds while the definitions keep this generation.
  const uint64_t generation = ISP_DefinitionGeneration.load(std::memory_order_acquire);
  switch (ISP_TakeDefinition(symbol, context, depth, &foundIn)) {
    case ISP_TakenNone:
      return ISP_TakeMember(symbol, context, generation);
    case ISP_TakenValue:
      return ISP_SymbolDone;
    case ISP_TakenFailed:
      return ISP_SymbolFailed;
    default:
      break;
  }
  const uint32_t evaluated = ISP_EvaluateDef(symbol, &foundIn, depth + 1);
  symbol->Flags &= (uint16_t)~ISP_FlagDelayed;
  return evaluated ? ISP_SymbolDone : ISP_SymbolFailedReported;
}

uint32_t ISP_EvaluateSymbol(ISP_Expression *symbol, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  return ISP_ResolveSymbol(symbol, context, depth) == ISP_SymbolDone ? 1 : 0;
}

ISP_MemberFinder ISP_SetMemberFinder(ISP_MemberFinder finder) {
  const ISP_MemberFinder before = ISP_Members.exchange(finder);
  ISP_DefinitionsChanged();
  return before;
}

ISP_MemberResolver ISP_SetMemberResolver(ISP_MemberResolver resolver) {
  const ISP_MemberResolver before = ISP_MemberResolvers.exchange(resolver);
  ISP_DefinitionsChanged();
  return before;
}

void ISP_RememberStep(ISP_ContextData *held, const char *name, uint32_t keyLength, const ISP_Expression *function,
                      ISP_Expression *place, uint64_t generation) {
  // Only a shared name stands for its text by its address; the function must be the value this
  // thread holds only to read, as a stamp's is.
  if (!ISP_IsSharedName(name) || ISP_ParentCuts || ISP_IndexableRoot(held) != function ||
      ISP_DefinitionGeneration.load(std::memory_order_acquire) != generation)
    return;
  ISP_ContextData::RememberedStep &step = held->Step;
  step.Name.store(name, std::memory_order_relaxed);
  step.KeyLength = keyLength;
  step.Generation = generation;
  step.Function = function;
  step.Place = place;
  held->IndexedRoots |= ISP_RootBit(function);
}

uint32_t ISP_RunRememberedStep(const ISP_Expression *symbol, const OBJSYS_ObjectIdClass *context, uint32_t depth,
                               ISP_QuickNumber *value) {
  const char *name = symbol->Data;
  if (!context || !name || ISP_ParentCuts) return 0;
  const uint32_t handle = OBJSYS_ResolveRootHandle(context->handle);
  if (handle == OBJSYS_HandleNone) return 0;
  const ISP_ContextSlot *slot = ISP_SlotOf(handle, false);
  ISP_ContextData *data = slot ? slot->load(std::memory_order_acquire) : nullptr;
  if (!data || !data->Lock) return 0;
  ISP_ContextData::RememberedStep &step = data->Step;
  if (step.Name.load(std::memory_order_relaxed) != name) return 0;
  // The lock is taken without a pin, as a remembered look-up takes it: the context stays one
  // (contexts are kept until the language stops), and emptying it waits for the lock. Under the
  // lock, the context still the object's and an unchanged generation say that both names still
  // stand for the values found, and a step still remembered that nothing may have changed the
  // function since.
  SYNC_EnterCriticalSectionDefine(&data->Lock->Section, "ISP_EvaluateSymbol");
  uint32_t done = 0;
  if (data->Handle.load(std::memory_order_acquire) == handle && step.Name.load(std::memory_order_relaxed) == name &&
      step.KeyLength == symbol->Length && step.Generation == ISP_DefinitionGeneration.load(std::memory_order_acquire) &&
      !ISP_HeldForChange(data, step.Function) && !(step.Function->Head->Flags & ISP_FlagUserCode)) {
    // The step changes its target's value: what is kept of that value goes, as for any look-up
    // that may change it.
    if (data->IndexedRoots) ISP_DropIndexes(data, step.Place);
    done = ISP_QuickStepAtPlace(step.Function->Args, context, depth, step.Place, value);
  }
  SYNC_LeaveCriticalSectionDefine(&data->Lock->Section, "ISP_EvaluateSymbol");
  return done;
}

uint32_t ISP_ExpressionToObjectId(const ISP_Expression *expression, OBJSYS_ObjectIdClass *id) {
  if (!ISP_HasHeadId(expression, ISP_IdObject) || (expression->Flags & ISP_FlagBuiltIn)) return ISP_ObjectIdNoObject;
  *id = OBJSYS_ClearObjectId();
  const ISP_Expression *driver = expression->Args;
  const ISP_Expression *address = driver ? driver->Next : nullptr;
  const ISP_Expression *handle = address ? address->Next : nullptr;
  if (!driver || !ISP_HasHeadId(driver, ISP_IdInteger) || !address || !ISP_HasHeadId(address, ISP_IdReal) || !handle ||
      !ISP_HasHeadId(handle, ISP_IdInteger) || handle->Next)
    return ISP_ObjectIdMalformed;
  id->driver = (uint16_t)driver->Length;
  ISP_SetObjectIdAddress(id, ISP_GetReal(address));
  id->handle = handle->Length;
  return ISP_ObjectIdRead;
}

uint32_t ISP_IsLocalContext(const OBJSYS_ObjectIdClass *id) {
  if (!OBJSYS_IsObjectIdLocal(*id)) return 0;
  ISP_ContextData *context = ISP_GetContextData(id);
  ISP_ReleaseContextData(context);
  return context != nullptr;
}

static const ISP_EvaluatorBinding ISP_SymbolEvaluators[] = {{ISP_IdSymbol, ISP_EvaluateSymbol}};
ISP_BIND_EVALUATORS(ISP_SymbolEvaluators);
