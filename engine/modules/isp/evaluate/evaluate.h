// The evaluator's shared parts: evaluation contexts and their definition stores, the result move, the recursion limit, the symbol evaluator and the seams the object binding fills.
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/memory/queue/queue.h"
#include "modules/isp/isp.h"
#include "modules/isp/symbolid/symbolid.h"
#include "modules/objsys/base/object.h"

class MEM_HTableCore;  // a class's member table: the kernel's hash table, whatever its value type
struct ISP_ListIndexTable;  // the element indexes of a context's stored values (context.cpp)
class SYNC_CriticalSectionClass;
struct OBJSYS_ClassRecord;

// A context's own definitions: key = a symbol's name with its terminating zero, value = the
// stored ISP_Expression (owned by the store, never static). Sorted by the object system's name
// hash; names of equal hash hang in a chain behind one array entry, the newest first.
typedef MEM_HprQueueClass ISP_DefinitionStore;
typedef MEM_HprQueueClass::Entry ISP_DefinitionEntry;

// What an IspClass object adds to the object system's record: everything that evaluation in the
// object's context needs. A context lives apart from the object's record, in the language's table
// of contexts, until the last evaluation that holds it has left: deleting the object takes the
// context out of the table, and the last thread that lets go of it releases its definitions.
// Contexts are never given back to the allocator while the process runs (an emptied one is kept
// for the next object), so that a thread that read a context from the table just before it was
// taken out still finds a context there, and sees from its pins that it is gone.
struct ISP_ContextData {
  MEM_HTableCore *MemberTable;        // the members of the object's class, or null
  ISP_DefinitionStore Definitions;     // guarded by Lock
  const OBJSYS_ObjectIdClass *Parent;  // searched after this context; null for the global context
  SYNC_CriticalSectionClass *Lock;     // never null
  std::atomic<uint32_t> Handle;        // the object's handle while the object lives, else none
  std::atomic<uint32_t> Pins;          // the object's own pin and one for each holder; 0: free
  ISP_ListIndexTable *Indexes;         // guarded by Lock; null until a stored value is indexed
  // Guarded by Lock: a bit for each stored value that has anything kept in Indexes (a filter: a
  // bit may stand for several values and stay after they went); a value whose bit is clear has
  // nothing kept.
  uint64_t IndexedRoots;
  // Guarded by Lock: the last call f[] made in this context of a function stored here whose body
  // is a step on a number stored here (n = n + 1), which the next such call runs again without a
  // look-up of either name. Good while the definitions keep the generation it was found under;
  // forgotten when the function's value may change (its bit is set in IndexedRoots). The name
  // may also be read without the lock, as a hint that is checked again under it.
  struct RememberedStep {
    std::atomic<const char *> Name{nullptr};  // the function's name, a shared one
    uint32_t KeyLength = 0;
    uint64_t Generation = 0;
    const ISP_Expression *Function = nullptr;  // its stored value
    ISP_Expression *Place = nullptr;           // the stored value of the step's target
  } Step;
  // Raised under Lock by every drop of what Indexes keeps for a value (see ISP_DropIndexes), and
  // so before any change of a value that has something kept there; read without the lock by a
  // look-up that is remembered past its hold (ISP_StampedLookup).
  std::atomic<uint64_t> Drops{0};
  // The generation of the definitions when the context started: while the generation still is
  // that, nothing has been stored here since (every store raises it), and the context is empty.
  uint64_t StartGeneration = 0;

  ISP_ContextData();
  ~ISP_ContextData() = default;
};

// The record of an IspClass object. Classes derived from IspClass begin their records with it.
// Create clears the record; Startup sets Context, Cleanup clears it.
struct ISP_ObjectRecord {
  OBJSYS_ObjectRecord Object;
  ISP_ContextData *Context;
};

// The registered IspClass record, kept by the module's start-up. Null while there is none.
extern OBJSYS_ClassRecord *ISP_IspClassRecord;

// Makes the object's context (IspClass's Startup): an empty store, the member table and the
// parent, entered in the table under the object's handle. 0 after a report when no context could
// be had; the object is then no evaluation context.
uint32_t ISP_StartupContext(OBJSYS_ObjectRecord *object, MEM_HTableCore *memberTable,
                            const OBJSYS_ObjectIdClass *parent);
// Takes the object's context out of the table (IspClass's Cleanup); its definitions go with the
// last pin. 1.
uint32_t ISP_CleanupContext(OBJSYS_ObjectRecord *object);
// The context of the object the id's handle names (0xFFFFFFFF: the Root), pinned for the caller,
// who lets go of it with ISP_ReleaseContextData; null when that is no started IspClass object.
ISP_ContextData *ISP_GetContextData(const OBJSYS_ObjectIdClass *id);
void ISP_ReleaseContextData(ISP_ContextData *context);
// The start-up step of the table of contexts (nothing to do) and its clean-up, which frees the
// kept contexts once no object has one. 1.
inline uint32_t ISP_StartupContexts() { return 1; }
uint32_t ISP_ReleaseContexts();

// Store steps; the caller holds the context's lock. The key length counts the terminating zero.
// Find gives the stored value, or null; Add inserts a name the store does not hold yet (0 when
// memory runs out, the store unchanged); Remove takes a name out and gives its value back to the
// caller (null when absent).
ISP_Expression *ISP_FindDefinition(ISP_ContextData *context, const char *name, uint32_t keyLength);
uint32_t ISP_SetDefinition(ISP_ContextData *context, const char *name, uint32_t keyLength, ISP_Expression *value);
uint32_t ISP_AddDefinition(ISP_ContextData *context, const char *name, uint32_t keyLength, ISP_Expression *value);
ISP_Expression *ISP_RemoveDefinition(ISP_ContextData *context, const char *name, uint32_t keyLength);
// Raises the generation of the definitions, which every remembered look-up is checked against:
// the store steps above do, and so must whatever else changes what a look-up would find.
void ISP_DefinitionsChanged();
// The generation of the definitions now.
uint64_t ISP_CurrentGeneration();
// Enter takes the context's lock and a pin of its own, on a context the caller holds pinned;
// Leave lets go of both.
void ISP_EnterContext(ISP_ContextData *context, const char *owner);
void ISP_LeaveContext(ISP_ContextData *context, const char *owner);

// Looks the name up along the chain of contexts that starts at the id, one lock at a time (a
// parent link that this thread has cut with ISP_ParentCutScope is not followed). Found:
// the stored value, with the lock of the context that holds it still held (*held names that
// context, *foundIn its id); the caller leaves it. Not found: null, no lock held.
ISP_Expression *ISP_LookupDefinition(const OBJSYS_ObjectIdClass *context, const char *name, uint32_t keyLength,
                                     const char *owner, ISP_ContextData **held, OBJSYS_ObjectIdClass *foundIn);

// The same look-up for a caller that only reads the value it finds (it neither changes it nor
// keeps a reference to it past the hold): the element indexes of the value stay good. Every other
// look-up, and every ISP_EnterContext, may change what it finds: the indexes of that value (of
// every value of the context for ISP_EnterContext) are dropped, and none is used or made for it
// while this thread holds it so.
const ISP_Expression *ISP_LookupDefinitionToRead(const OBJSYS_ObjectIdClass *context, const char *name,
                                                 uint32_t keyLength, const char *owner, ISP_ContextData **held,
                                                 OBJSYS_ObjectIdClass *foundIn);

// The stored value that this thread's last look-up of the name from the context found in held,
// while that look-up is still good (no definition has changed since), for a caller that holds
// held's lock and may change the value (its indexes go); null otherwise. With held the context's
// own, the value is what a look-up made now would find, without taking another lock.
ISP_Expression *ISP_RememberedPlace(const OBJSYS_ObjectIdClass *context, const char *name, uint32_t keyLength,
                                    ISP_ContextData *held);

// Constant-time length and element access on a stored value. node is the value that this thread
// holds from a look-up of held's (the last it made there), or a node inside it. The index of the
// node's arguments is made at the first use and kept until a look-up that may change the value,
// or a change of the store, drops it; while the value may be changed (see above) the chain is
// walked instead. ISP_StoredLength: the number of node's arguments. ISP_StoredPart: its n-th
// argument (n >= 1), or null when it has fewer.
uint32_t ISP_StoredLength(ISP_ContextData *held, const ISP_Expression *node);
ISP_Expression *ISP_StoredPart(ISP_ContextData *held, const ISP_Expression *node, uint32_t n);
// Stamps of stored values, kept and dropped as the indexes are: while a stamp is found for a
// value, the value has not changed since the stamp was made. ISP_FindStamp: the stamp of root
// (the value this thread holds from its last look-up of held's), 0 when there is none or the
// value may be changed now; ISP_MakeStamp: a stamp made for it now (0 when it may be changed).
uint64_t ISP_FindStamp(ISP_ContextData *held, const ISP_Expression *root);
uint64_t ISP_MakeStamp(ISP_ContextData *held, const ISP_Expression *root);

// A look-up of a value that has something kept in its context's Indexes (a stamp, an index),
// remembered past its hold: while it holds, a look-up of the same name from the same context would
// find the same value, unchanged since it was remembered. ISP_RememberStampedLookup: made by the
// caller that holds held's lock from the look-up of value from the context (the innermost hold of
// held that this thread has, only to read), with the definitions at the generation read before
// it; 0 (nothing remembered) when that generation has gone, this thread has cut a parent link,
// nothing is kept for the value or a hold of this thread may change it. ISP_StampedLookupHolds,
// with no lock: 1 while no definition has changed, nothing kept for a value of held has been
// dropped (every change of a value that has something kept drops it first) and this thread has
// cut no parent link.
struct ISP_StampedLookup {
  uint64_t Generation = 0;  // 0: nothing remembered
  uint64_t Drops = 0;
  const ISP_ContextData *Held = nullptr;
  uint32_t Start = 0;
};
uint32_t ISP_RememberStampedLookup(ISP_StampedLookup *lookup, const OBJSYS_ObjectIdClass *context,
                                   ISP_ContextData *held, const ISP_Expression *value, uint64_t generation);
uint32_t ISP_StampedLookupHolds(const ISP_StampedLookup &lookup, const OBJSYS_ObjectIdClass *context);

// Shadows of stored values, kept and dropped as the stamps are: a copy of a node of the value and
// of all below it (a stored Function's body), made outside the pool, that the thread that took it
// may read, as it was when taken, after it has let go of the value's lock, until it releases it.
// ISP_TakeShadow: the shadow of node (a node of root, the value this thread holds from its last
// look-up of held's), made when make says so and there is none; null when the value may be
// changed now, the node has too many nodes or a node owns its text (a copy would own one too).
struct ISP_Shadow;
ISP_Shadow *ISP_TakeShadow(ISP_ContextData *held, const ISP_Expression *root, const ISP_Expression *node,
                           uint32_t make);
const ISP_Expression *ISP_ShadowNode(const ISP_Shadow *shadow);
void ISP_ReleaseShadow(ISP_Shadow *shadow);

// The places of a run of steps, held together: the names are looked up one at a time, as every
// look-up is, and when all of them are defined in one context its lock is kept for the run, so
// that the values can be read and written again and again without a look-up. Write marks a value
// the run changes in place (a number atom): its indexes and stamps go.
struct ISP_HeldPlace {
  const char *Name;  // a shared name, with its key length
  uint32_t KeyLength;
  uint32_t Write;
  ISP_Expression *Value;  // the stored value found, while the lock is held
};
enum : uint32_t { ISP_PlacesNone = 0, ISP_PlacesHeld = 1, ISP_PlacesChanged = 2 };
// ISP_PlacesHeld with every value and the lock of their context held (*held), no definition
// changed since the first look-up; the caller leaves it with ISP_LeaveContext. Otherwise no lock
// is held: ISP_PlacesNone when a name is defined nowhere or the names lie in several contexts,
// ISP_PlacesChanged when the definitions changed while they were looked up.
uint32_t ISP_HoldPlaces(const OBJSYS_ObjectIdClass *context, ISP_HeldPlace *places, uint32_t count,
                        ISP_ContextData **held);
// The arguments of the stored value root, held so, in order through its index (made when there is
// none, *count their number); the array is good while the lock is held and nothing changes the
// value or makes another index in the context. Null when the value has too few arguments for an
// index or may not be indexed now (this thread holds it for a change).
ISP_Expression *const *ISP_HeldElements(ISP_ContextData *held, const ISP_Expression *root, uint32_t *count);

// Local: while a scope lives, look-ups that the evaluating thread makes stop at the context
// object's own definitions instead of going on to its parent. Only this thread's evaluation is
// affected: other threads evaluating in the same context still see the parents. Scopes nest.
class ISP_ParentCutScope {
 public:
  explicit ISP_ParentCutScope(const OBJSYS_ObjectIdClass *context);
  ~ISP_ParentCutScope();
  ISP_ParentCutScope(const ISP_ParentCutScope &) = delete;
  ISP_ParentCutScope &operator=(const ISP_ParentCutScope &) = delete;

 private:
  uint32_t Handle;
  const ISP_ParentCutScope *Outer;
  friend uint32_t ISP_IsParentCut(uint32_t handle);
};
// 1 when a scope of the evaluating thread has cut the parent link of the object with the handle.
uint32_t ISP_IsParentCut(uint32_t handle);

// 1 when the node is a user symbol atom: a Symbol atom with a name that is no built-in record.
inline uint32_t ISP_IsUserSymbol(const ISP_Expression *e) {
  return !(e->Flags & ISP_FlagBuiltIn) && !e->Args && e->Data && ISP_HasHeadId(e, ISP_IdSymbol);
}
// 1 when the node is the record True or False (or a writable copy of one).
inline uint32_t ISP_IsTrue(const ISP_Expression *e) {
  return (e->Flags & ISP_FlagBuiltIn) && e->SymbolId == ISP_IdTrue;
}
inline uint32_t ISP_IsFalse(const ISP_Expression *e) {
  return (e->Flags & ISP_FlagBuiltIn) && e->SymbolId == ISP_IdFalse;
}

// The result move: the call node becomes the value node, which is one of the call's own nodes
// (an argument or a node inside one), a node of the caller's, or a built-in record. A built-in
// record is shared; any other node is taken over and its record goes back to the pool. The call
// keeps its Next.
void ISP_MoveResult(ISP_Expression *call, ISP_Expression *value);

// The one program-wide recursion limit (1024 unless set); the options object reads and writes
// this word. A delayed definition is not entered, and a pure function not applied, at a depth
// that has reached it.
extern uint32_t ISP_RecursionLimit;
uint32_t ISP_GetRecursionLimit();
// Reports "<name>, Recursion limit of <limit> exceeded\n" ("Error", "Administrator"). 1.
uint32_t ISP_RecursionLimitDefine(const char *sourceUnit, uint16_t line, const char *function, const char *name);
#define ISP_ReportRecursionLimit(name) ISP_RecursionLimitDefine(__FILE__, (uint16_t)__LINE__, __func__, (name))

// "<name>, Evaluation context holds no definitions.\n" ("Error", "User"): a context id that names
// no started IspClass object. 1.
uint32_t ISP_NoDefinitionsDefine(const char *sourceUnit, uint16_t line, const char *function, const char *name);
#define ISP_ReportNoDefinitions(name) ISP_NoDefinitionsDefine(__FILE__, (uint16_t)__LINE__, __func__, (name))

// The evaluator's "Error at" report of the expression as it now stands.
void ISP_ReportEvaluationError(const ISP_Expression *expression);

// The evaluator of Symbol: a user symbol becomes its value (the definition found along the
// context chain, a delayed one evaluated afresh one level deeper, else the member of the context
// object's class, else itself). 0 only when a delayed value failed or met the recursion limit.
uint32_t ISP_EvaluateSymbol(ISP_Expression *symbol, OBJSYS_ObjectIdClass *context, uint32_t depth);

// Member seam. The object binding installs the finder of a name in a class's member table; its
// member value M (a compound whose head is a built-in record) makes an undefined symbol M's head
// applied to the context object's handle and copies of M's arguments. Null: no members.
typedef const ISP_Expression *(*ISP_MemberFinder)(MEM_HTableCore *memberTable, const char *name, uint32_t keyLength);
// Installs the finder (null removes it) and returns the one installed before.
ISP_MemberFinder ISP_SetMemberFinder(ISP_MemberFinder finder);
// Beside the finder, the binding installs the resolver of member values: for a data method M of
// the object with the handle, what a call M-head[handle, ...][args] runs (the accessor with its
// data word, called with the object's id and one level deeper) and the evaluator of M's head that
// runs it; 0 for any other member. A call site that found such a member remembers what it found
// and calls the accessor straight away while nothing it depends on has changed. Null: no call
// site remembers a member.
typedef uint32_t (*ISP_MemberAccessor)(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);
struct ISP_MemberCall {
  ISP_MemberAccessor Accessor;
  void *Data;
  ISP_EvaluatorFunction Evaluator;
};
typedef uint32_t (*ISP_MemberResolver)(const ISP_Expression *member, uint32_t handle, ISP_MemberCall *call);
ISP_MemberResolver ISP_SetMemberResolver(ISP_MemberResolver resolver);

// Readers: a built-in that only reads its one argument may answer from the stored value of a
// symbol without the copy that evaluating the symbol makes. The evaluator calls the reader for a
// call f[x] with x a user symbol whose definition is immediate, with the value, under its
// context's lock; the reader must not evaluate, change the value or keep a reference to it, and
// writes its result into the call as its evaluator would have.
typedef uint32_t (*ISP_ReaderFunction)(ISP_Expression *call, const ISP_Expression *value);
// While a reader runs: the context whose lock holds the value it reads (for ISP_StoredLength and
// ISP_StoredPart); null otherwise.
extern thread_local ISP_ContextData *ISP_ReaderHeld;
// Installs the reader of the built-in (null removes it) and returns the one installed before.
ISP_ReaderFunction ISP_SetReader(uint8_t symbolId, ISP_ReaderFunction reader);
// Readers of applications: Apply[f, x] with f the record of a built-in that has such a reader
// and x a user symbol whose definition is immediate and compound answers f applied to the value's
// arguments from the stored value, as a reader does, without the copy of x. Where the quick forms
// run, and only for a value that no user stored; the reader gives 1 with its result written into
// the call, or 0 with nothing changed (the call is then evaluated the ordinary way). Installs the
// reader for f (null removes it) and returns the one installed before.
ISP_ReaderFunction ISP_SetAppliedReader(uint8_t symbolId, ISP_ReaderFunction reader);
