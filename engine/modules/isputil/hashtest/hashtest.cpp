// HashTestClass: its record and handlers, and the script functions that get, add and remove table entries and resize the table.
#include "modules/isputil/hashtest/hashtest.h"

#include <cstring>
#include <new>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isputil/isputil_internal.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/listing/listing.h"

namespace {

// The class's table settings.
constexpr uint32_t ISPUTIL_HashBuckets = 32;
// Load here is entries per bucket: at the starting 32 buckets, 0.375 corresponds to 12 entries and
// the 0.125 below to 4.
constexpr float ISPUTIL_HashGrowFactor = 0.375f;
constexpr float ISPUTIL_HashShrinkFactor = 0.125f;

// Pushes one user-level error and gives 0, so a caller can report and fail in a single return
// statement. The recorded line is the one in this helper, so it is the function name that tells
// the callers apart.
uint32_t ISPUTIL_HashRefuse(const char *function, const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_User, text);
  return 0;
}

// "<name>, Entry "<key>" <what>".
uint32_t ISPUTIL_HashRefuseEntry(const char *function, const char *name, const char *key, const char *what) {
  // The caller's what starts with a space and ends with a newline, because it is appended straight
  // after the closing quote: key abc gives GetHashElement, Entry "abc" not found. If the string
  // has no buffer, what alone is reported.
  GUI_StringClass text;
  text.AddString(name).AddString(", Entry \"").AddString(key).AddChar('"').AddString(what);
  return ISPUTIL_HashRefuse(function, text.GetData() ? text.GetData() : what);
}

// The call's first argument as a key: a String atom with its text.
const ISP_Expression *ISPUTIL_HashKey(const ISP_Expression *call, const char *function, const char *name,
                                      uint32_t expected) {
  // Arguments are a list linked through Next, so Args is the key and key->Next the value that
  // HashAdd takes. The expected count only goes into the message.
  const ISP_Expression *key = call->Args;
  if (!key) {
    ISPUTIL_WrongCountDefine(__FILE__, (uint16_t)__LINE__, function, name, expected);
    return nullptr;
  }
  // The Data test matters as much as the head: callers hash the text and print it in their
  // messages without checking it again.
  if (!ISP_HasHeadId(key, ISP_IdString) || !key->Data) {
    GUI_StringClass text;
    text.AddString(name).AddString(", String expected.\n");
    ISPUTIL_HashRefuse(function, text.GetData() ? text.GetData() : "String expected.\n");
    return nullptr;
  }
  return key;
}

// The live entry of the key (a String atom, its length counting the terminating zero); a removed
// entry counts as absent.
MEM_HTableEntry *ISPUTIL_FindLive(ISPUTIL_HashTable *table, const ISP_Expression *key) {
  // The key abc is looked up with length 4. Find can still return an entry that was removed, so
  // its Generation must equal the table's before a caller may use its value, which is null after
  // removal.
  MEM_HTableEntry *entry = table->Find(key->Data, key->Length);
  return entry && entry->Generation == table->Generation ? entry : nullptr;
}

}  // namespace

// Precondition: TableUp must read 0 in a new record, since it alone tells whether the storage
// holds a constructed table.
void ISPUTIL_StartupHashTable(ISPUTIL_HashTestRecord *record) {
  if (record->TableUp) return;
  // Placement new builds the table inside the record, so it has no allocation of its own to
  // release and must be ended by an explicit destructor call. Running this over a live table would
  // lose its entries, hence the test above.
  new (record->TableStorage) ISPUTIL_HashTable(ISPUTIL_HashBuckets, ISPUTIL_HashGrowFactor, ISPUTIL_HashShrinkFactor,
                                               MEM_HTableClass_HashString);
  record->TableUp = 1;
}

// The stored expressions are freed first because the table holds only pointers to them; once it is
// destroyed they could no longer be reached.
void ISPUTIL_CleanupHashTable(ISPUTIL_HashTestRecord *record) {
  if (!record->TableUp) return;
  ISPUTIL_HashTable *table = ISPUTIL_GetHashTable(record);
  // Walks the chains directly rather than by key, so removed entries are visited too, with the
  // null value that HashDel left in them.
  for (uint32_t i = 0; i < table->BucketCount; i++)
    for (MEM_HTableEntry *entry = table->Buckets[i]; entry; entry = entry->Next) {
      ISP_Expression **value = ISPUTIL_HashTable::Value(entry);
      ISP_FreeExpressionDefine(*value);
      *value = nullptr;
    }
  table->~ISPUTIL_HashTable();
  // Clearing the flag makes ISPUTIL_GetHashTable give null again and lets a later start-up build a
  // fresh table in the same storage.
  record->TableUp = 0;
}

ISPUTIL_HashTable *ISPUTIL_GetHashTable(ISPUTIL_HashTestRecord *record) {
  // The storage is declared as bytes, so std::launder is needed to get a valid pointer to the
  // object that placement new created there. Null before start-up and after clean-up.
  return record->TableUp ? std::launder(reinterpret_cast<ISPUTIL_HashTable *>(record->TableStorage)) : nullptr;
}

uint32_t ISPUTIL_HashGet(ISPUTIL_HashTable *table, ISP_Expression *call) {
  static const char function[] = "ISPUTIL_GetHashElement", name[] = "GetHashElement";
  const ISP_Expression *key = ISPUTIL_HashKey(call, function, name, 1);
  if (!key) return 0;
  // Replacing the call comes last, since the key is one of its arguments and is still needed for
  // the look-up and the refusal message.
  MEM_HTableEntry *entry = ISPUTIL_FindLive(table, key);
  if (!entry) return ISPUTIL_HashRefuseEntry(function, name, key->Data, " not found.\n");
  return ISP_ReplaceExpressionDefine(call, *ISPUTIL_HashTable::Value(entry));
}

// The value leaves the call before the key is added; whatever is not stored is freed.
uint32_t ISPUTIL_HashAdd(ISPUTIL_HashTable *table, ISP_Expression *call) {
  static const char function[] = "ISPUTIL_AddHashElement", name[] = "AddHashElement";
  // The const is cast away because the key's Next link is cut below; its text is left alone.
  ISP_Expression *key = const_cast<ISP_Expression *>(ISPUTIL_HashKey(call, function, name, 2));
  if (!key) return 0;
  ISP_Expression *value = key->Next;
  if (!value) return ISPUTIL_WrongCountDefine(__FILE__, (uint16_t)__LINE__, function, name, 2);
  // Cuts the argument list into separate pieces. For AddElement["a", 5, 7] the call keeps only
  // "a", the surplus 7 is freed, and 5 stands alone, so the table will not own a node still linked
  // to the call.
  key->Next = nullptr;
  ISP_FreeFullExpressionDefine(value->Next);
  value->Next = nullptr;
  // A shared node is stored as a writable copy of its own, which the table can free.
  if (ISP_IsStatic(value)) value = ISP_DynamicExpressionDefine(value);
  // Null means the writable copy could not be made. Nothing has entered the table, but the call
  // has already lost its arguments after the key.
  if (!value) return 0;
  const uint32_t keyLength = key->Length;
  // On success the table owns value. On failure ownership stays here, so the value must be freed
  // before returning.
  if (!table->Add(key->Data, keyLength, value)) {
    // Refused because the key is live, or (reported by the allocator) because memory ran out.
    const uint32_t present = ISPUTIL_FindLive(table, key) != nullptr;
    ISP_FreeExpressionDefine(value);
    // The key was never detached from the call, so its text is still valid for the message.
    if (present) return ISPUTIL_HashRefuseEntry(function, name, key->Data, " already exists.\n");
    return 0;
  }
  // The table keeps the node itself and the call receives a copy, so later changes to the result
  // do not reach the stored value.
  return ISP_ReplaceExpressionDefine(call, value);
}

uint32_t ISPUTIL_HashResize(ISPUTIL_HashTable *table, ISP_Expression *call) {
  static const char function[] = "ISPUTIL_ResizeHashTable", name[] = "ResizeHashTable";
  ISP_Expression *count = call->Args;
  if (!count) return ISPUTIL_WrongCountDefine(__FILE__, (uint16_t)__LINE__, function, name, 1);
  if (!ISP_HasHeadId(count, ISP_IdInteger)) return ISPUTIL_HashRefuse(function, "ResizeHashTable, Integer expected.\n");
  // Every look-up divides by the bucket count: a table keeps at least one bucket.
  const int32_t n = ISP_GetInteger(count);
  // Testing n < 1 first removes zero and negatives, so the cast compares only positive numbers.
  // The upper limit is inclusive: 16777216 passes and 16777217 is refused.
  if (n < 1 || (uint32_t)n > ISPUTIL_MaxHashBuckets) {
    GUI_StringClass text;
    text.AddString("ResizeHashTable, Bucket count between 1 and ")
        .AddUnsigned(ISPUTIL_MaxHashBuckets)
        .AddString(" expected.\n");
    return ISPUTIL_HashRefuse(function, text.GetData() ? text.GetData() : "ResizeHashTable, Bucket count expected.\n");
  }
  if (!table->Resize((uint32_t)n)) return ISPUTIL_HashRefuse(function, "ResizeHashTable, Failed to resize table.\n");
  // The call becomes its own count argument, so ResizeTable[64] gives 64.
  ISP_MoveResult(call, count);
  return 1;
}

// The entry stays in its chain, marked removed; its value is freed at once.
uint32_t ISPUTIL_HashDel(ISPUTIL_HashTable *table, ISP_Expression *call) {
  static const char function[] = "ISPUTIL_DelHashElement", name[] = "DelHashElement";
  const ISP_Expression *key = ISPUTIL_HashKey(call, function, name, 1);
  if (!key) return 0;
  MEM_HTableEntry *entry = ISPUTIL_FindLive(table, key);
  if (!entry) return ISPUTIL_HashRefuseEntry(function, name, key->Data, " not found.\n");
  // The value is released while the entry is known to be live. Setting it to null keeps
  // ISPUTIL_CleanupHashTable, which still meets this entry in its chain, from freeing the same
  // expression twice.
  ISP_Expression **value = ISPUTIL_HashTable::Value(entry);
  ISP_FreeExpressionDefine(*value);
  *value = nullptr;
  // Remove finds the entry again by key, so it must run before the call, which holds the key, is
  // overwritten with Null.
  table->Remove(key->Data, key->Length);
  ISP_WriteNullResult(call);
  return 1;
}

namespace {

// The table of the record a bound function was given; a record whose Startup has not made one
// has none.
template <uint32_t (*Run)(ISPUTIL_HashTable *, ISP_Expression *)>
uint32_t ISPUTIL_OnTable(ISP_Expression *call, void *data) {
  // Run is a template argument, so each bound function gets its own instance with a direct call.
  // Without a record or a table the result is 0 and no message is pushed here.
  ISPUTIL_HashTable *table = data ? ISPUTIL_GetHashTable(static_cast<ISPUTIL_HashTestRecord *>(data)) : nullptr;
  return table ? Run(table, call) : 0;
}

// One row of the binding list in Startup: the name scripts use and the function behind it.
struct ISPUTIL_HashFunction {
  const char *Name;
  ISP_BoundFunction Function;
};

}  // namespace

// Context and depth are ignored; the table is found through data alone.
uint32_t ISPUTIL_GetHashElement(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *data) {
  return ISPUTIL_OnTable<ISPUTIL_HashGet>(call, data);
}
uint32_t ISPUTIL_AddHashElement(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *data) {
  return ISPUTIL_OnTable<ISPUTIL_HashAdd>(call, data);
}
uint32_t ISPUTIL_ResizeHashTable(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *data) {
  return ISPUTIL_OnTable<ISPUTIL_HashResize>(call, data);
}

uint32_t HashTestClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                              OBJSYS_MethodBlock *block) {
  // Only the record is made here; the table waits for Startup.
  return OBJSYS_CreateRecord(block, sizeof(ISPUTIL_HashTestRecord),
                             "HashTestClass_Create, Insufficient memory for object.\n");
}

uint32_t HashTestClass_Remove(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                              OBJSYS_MethodBlock *block) {
  // The block carries the address of the slot that holds the record, not the record itself, so
  // both levels are tested before use.
  void **slot = static_cast<void **>(static_cast<OBJSYS_PointerBlock *>(block)->pointer);
  // Must precede OBJSYS_RemoveRecord, because the table lives inside the record.
  if (slot && *slot) ISPUTIL_CleanupHashTable(static_cast<ISPUTIL_HashTestRecord *>(*slot));
  return OBJSYS_RemoveRecord(block);
}

uint32_t HashTestClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  // The parent's result is not looked at; start-up goes on and gives 1 regardless.
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  ISPUTIL_HashTestRecord *record = reinterpret_cast<ISPUTIL_HashTestRecord *>(object);
  // The table is made before the functions are bound, so they find one from their first call.
  ISPUTIL_StartupHashTable(record);
  static const ISPUTIL_HashFunction functions[] = {{"GetElement", ISPUTIL_GetHashElement},
                                                   {"AddElement", ISPUTIL_AddHashElement},
                                                   {"ResizeTable", ISPUTIL_ResizeHashTable}};
  // The object's own id is the binding context, and the record is passed as the data word, so the
  // same three names work on a different table in each object.
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  for (const ISPUTIL_HashFunction &f : functions)
    ISP_DefFunctionInterface(&self, f.Name, f.Function, record, nullptr, nullptr, 0);
  return 1;
}

uint32_t HashTestClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  return OBJSYS_ListClassMethods(object, source, classRecord, block);
}
