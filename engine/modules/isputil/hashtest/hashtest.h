// HashTestClass: objects that keep one string-keyed hash table of script values, reached by scripts in the object's context.
#pragma once
#include <cstdint>

#include "kernel/memory/table/table.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/intrface/interfaceclass.h"

struct OBJSYS_ClassRecord;
struct OBJSYS_MethodBlock;

// The table's values: the stored expressions, owned by the table (null for a removed entry).
typedef MEM_HTableClass<ISP_Expression *> ISPUTIL_HashTable;

// The largest bucket count ResizeTable takes.
enum : uint32_t { ISPUTIL_MaxHashBuckets = 1u << 24 };

// The record of a HashTestClass object: the record of scriptable objects, then the table, which
// exists from the object's Startup on (TableUp) and goes, with every key and stored value, with
// the object.
struct ISPUTIL_HashTestRecord {
  IspInterfaceClass_Record Interface;
  alignas(ISPUTIL_HashTable) unsigned char TableStorage[sizeof(ISPUTIL_HashTable)];
  uint32_t TableUp;
};

// Makes the table with the class's settings (32 buckets, load factors 0.375 and 0.125) in the
// record's storage; frees every stored value and the table. Both are idempotent.
void ISPUTIL_StartupHashTable(ISPUTIL_HashTestRecord *record);
void ISPUTIL_CleanupHashTable(ISPUTIL_HashTestRecord *record);
ISPUTIL_HashTable *ISPUTIL_GetHashTable(ISPUTIL_HashTestRecord *record);

// The script functions on a table: GetElement["key"] (a copy of the stored value),
// AddElement["key", value] (stores the value, gives a copy), ResizeTable[n] (n buckets, 1 to
// ISPUTIL_MaxHashBuckets) and the removal DelElement["key"] (Null). A removed entry is not found
// and its key may be added again. 1, or 0 after one message.
uint32_t ISPUTIL_HashGet(ISPUTIL_HashTable *table, ISP_Expression *call);
uint32_t ISPUTIL_HashAdd(ISPUTIL_HashTable *table, ISP_Expression *call);
uint32_t ISPUTIL_HashResize(ISPUTIL_HashTable *table, ISP_Expression *call);
uint32_t ISPUTIL_HashDel(ISPUTIL_HashTable *table, ISP_Expression *call);

// The script functions as Startup binds them in the object's context, the data word being the
// object's record (the binding holds it only while the object lives).
uint32_t ISPUTIL_GetHashElement(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);
uint32_t ISPUTIL_AddHashElement(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);
uint32_t ISPUTIL_ResizeHashTable(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);

// The class's handlers. Startup passes the block to the parent class first.
uint32_t HashTestClass_Create(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t HashTestClass_Remove(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t HashTestClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t HashTestClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
