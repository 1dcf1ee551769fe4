// Method tables of the classes: the name hash, insertion in hash order, lookup, removal and listing.
#include "modules/objsys/method/method.h"
#include <array>
#include <atomic>
#include <cstring>
#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/objsys/reply/reply.h"

namespace {

const char MethodSource[] = "method/method";

// The weight of every byte value: letters and digits weigh most, every other byte 1. The
// table is fixed, so it is made by the compiler and holds before the object system starts.
constexpr std::array<uint8_t, 256> MakeWeights() {
  std::array<uint8_t, 256> weights{};
  for (uint32_t c = 0; c < 256; c++) weights[c] = 1;
  for (uint32_t c = 'a'; c <= 'z'; c++) weights[c] = (uint8_t)(255 - (c - 'a'));
  for (uint32_t c = 'A'; c <= 'Z'; c++) weights[c] = (uint8_t)(228 - (c - 'A'));
  for (uint32_t c = '0'; c <= '9'; c++) weights[c] = (uint8_t)(203 - (c - '0'));
  return weights;
}
constexpr std::array<uint8_t, 256> HashWeights = MakeWeights();

const char *const LevelNames[] = {"system", "user", "none"};

uint32_t Fail(uint16_t line, const char *function, ERR_MessageType type, ERR_MessageLevel level, const char *before,
              const char *name, const char *after) {
  GUI_StringClass text;
  text.AddString(before).AddString(name ? name : "").AddString(after);
  ERR_PushMessageDefine(MethodSource, line, function, type, level, text.GetData());
  return 0;
}

}  // namespace

std::atomic<uint32_t> OBJSYS_MethodTableChanges{1};

// A slot of a class's hash index: the hash and 1 + the position of the first entry with it in
// the table; 0 marks an empty slot.
struct OBJSYS_MethodSlot {
  uint32_t hash;
  uint32_t position;
};

namespace {

// The slot a hash starts its probe at: the hashes of names are products, whose low bits are
// mostly 0, so they are mixed first.
inline uint32_t SlotOf(uint32_t hash, uint32_t mask) {
  hash ^= hash >> 16;
  hash *= 0x7feb352du;
  hash ^= hash >> 15;
  hash *= 0x846ca68bu;
  hash ^= hash >> 16;
  return hash & mask;
}

// Remakes the class's index from its table (none for an empty table or without memory: the
// look-up then searches the table itself).
void RebuildIndex(OBJSYS_ClassRecord *record) {
  OBJSYS_MethodTableChanges.fetch_add(1, std::memory_order_release);
  if (record->methodIndex) MEM_FreeMem(&record->methodIndex);
  record->methodIndex = nullptr;
  record->methodIndexMask = 0;
  if (record->methodCount == 0) return;
  uint32_t slots = 8;
  while (slots < record->methodCount * 2) slots <<= 1;
  OBJSYS_MethodSlot *index = (OBJSYS_MethodSlot *)MEM_GetMemQuiet(slots * (uint32_t)sizeof(OBJSYS_MethodSlot));
  if (!index) return;
  std::memset(index, 0, slots * sizeof(OBJSYS_MethodSlot));
  const uint32_t mask = slots - 1;
  for (uint32_t i = 0; i < record->methodCount; i++) {
    const uint32_t hash = record->methods[i].hash;
    if (i > 0 && record->methods[i - 1].hash == hash) continue;  // the first of equal hashes
    uint32_t at = SlotOf(hash, mask);
    while (index[at].position != 0) at = (at + 1) & mask;
    index[at] = OBJSYS_MethodSlot{hash, i + 1};
  }
  record->methodIndex = index;
  record->methodIndexMask = mask;
}

// The texts that differ between the two ways of adding a method.
struct AddRules {
  const char *function;
  const char *existsBefore;
  const char *existsAfter;
  uint32_t warnCollisions;
  ERR_MessageLevel growLevel;
};

uint32_t InsertMethod(OBJSYS_ClassRecord *record, const char *name, const OBJSYS_MethodPair &pair,
                      const AddRules &rules) {
  if (!record || !name)
    return Fail((uint16_t)__LINE__, rules.function, ERR_Error, rules.growLevel, "Failed to add method \"", name,
                "\".\n");
  const uint32_t hash = OBJSYS_GetHashCode(name, STR_StringLen(name));
  for (uint32_t i = 0; i < record->methodCount; i++) {
    const OBJSYS_MethodEntry &entry = record->methods[i];
    if (STR_StringCompare(entry.name, name))
      return Fail((uint16_t)__LINE__, rules.function, ERR_Error, ERR_Administrator, rules.existsBefore, name,
                  rules.existsAfter);
    if (entry.hash == hash && rules.warnCollisions) {
      GUI_StringClass text;
      text.AddString("Method \"").AddString(name).AddString("\" caused a collission with method \"");
      text.AddString(entry.name).AddString("\".\n");
      ERR_PushMessageDefine(MethodSource, (uint16_t)__LINE__, rules.function, ERR_Warning, ERR_Developer,
                            text.GetData());
    }
  }
  // Counted before the table moves as well as after: no look-up trusts what it remembered while
  // the entries are rewritten.
  OBJSYS_MethodTableChanges.fetch_add(1, std::memory_order_release);
  char *copy = STR_StringDup(name);
  void *grown =
      copy ? MEM_ReGetMem(&record->methods, (record->methodCount + 1) * (uint32_t)sizeof(OBJSYS_MethodEntry)) : nullptr;
  if (!grown) {
    MEM_FreeMem(&copy);
    return Fail((uint16_t)__LINE__, rules.function, ERR_Error, rules.growLevel, "Failed to add method \"", name,
                "\".\n");
  }
  record->methods = (OBJSYS_MethodEntry *)grown;
  // Before the first entry whose hash is not smaller: among equal hashes the newest comes first.
  uint32_t at = 0;
  while (at < record->methodCount && record->methods[at].hash < hash) at++;
  MEM_MemMove(&record->methods[at + 1], &record->methods[at],
              (record->methodCount - at) * (uint32_t)sizeof(OBJSYS_MethodEntry));
  record->methods[at] = OBJSYS_MethodEntry{hash, copy, pair};
  record->methodCount++;
  RebuildIndex(record);
  return 1;
}

// The entry of that name in the class's own table, or null.
OBJSYS_MethodEntry *FindByName(OBJSYS_ClassRecord *record, const char *name) {
  if (!record || !name) return nullptr;
  for (uint32_t i = 0; i < record->methodCount; i++)
    if (STR_StringCompare(record->methods[i].name, name)) return &record->methods[i];
  return nullptr;
}

}  // namespace

const char *OBJSYS_GetLevelName(uint32_t level) { return LevelNames[level < 2 ? level : 2]; }

uint32_t OBJSYS_GetHashCode(const char *text, uint32_t length) {
  uint32_t hash = 1;
  for (uint32_t i = 0; i < length; i++) hash = HashWeights[(uint8_t)text[i]] * 3u * hash * (i + 1);
  return hash;
}

uint32_t OBJSYS_AddMethod(OBJSYS_ClassRecord *classRecord, const char *name, OBJSYS_MethodHandler handler,
                          uint32_t level) {
  static const AddRules rules = {"OBJSYS_AddMethod", "Method \"", "\" already exists.\n", 1, ERR_Developer};
  return InsertMethod(classRecord, name, OBJSYS_MethodPair{handler, level}, rules);
}

uint32_t OBJSYS_SetMethod(OBJSYS_ClassRecord *classRecord, const char *name, const OBJSYS_MethodPair *pair) {
  static const AddRules rules = {"OBJSYS_SetMethod", "Method ", " already exists.\n", 0, ERR_Administrator};
  if (!pair)
    return Fail((uint16_t)__LINE__, rules.function, ERR_Error, rules.growLevel, "Failed to add method \"", name,
                "\".\n");
  return InsertMethod(classRecord, name, *pair, rules);
}

uint32_t OBJSYS_DelMethod(OBJSYS_ClassRecord *classRecord, const char *name, OBJSYS_MethodHandler handler,
                          uint32_t level) {
  OBJSYS_MethodEntry *entry = FindByName(classRecord, name);
  if (!entry) return 0;
  if (entry->pair.handler != handler || entry->pair.level != level)
    return Fail((uint16_t)__LINE__, __func__, ERR_Error, ERR_Developer, "Method \"", name,
                "\" with wrong ptr or security.\n");
  OBJSYS_MethodTableChanges.fetch_add(1, std::memory_order_release);
  char *copy = entry->name;
  const uint32_t at = (uint32_t)(entry - classRecord->methods);
  MEM_MemMove(entry, entry + 1, (classRecord->methodCount - at - 1) * (uint32_t)sizeof(OBJSYS_MethodEntry));
  classRecord->methodCount--;
  if (classRecord->methodCount == 0) {
    MEM_FreeMem(&classRecord->methods);
    classRecord->methods = nullptr;
  } else {
    // Shrinking keeps the block's address and cannot fail.
    MEM_ReGetMem(&classRecord->methods, classRecord->methodCount * (uint32_t)sizeof(OBJSYS_MethodEntry));
  }
  RebuildIndex(classRecord);
  MEM_FreeMem(&copy);
  return 1;
}

uint32_t OBJSYS_GetMethod(OBJSYS_ClassRecord *classRecord, const char *name, OBJSYS_MethodPair **pair) {
  OBJSYS_MethodEntry *entry = FindByName(classRecord, name);
  if (!entry) return 0;
  if (pair) *pair = &entry->pair;
  return 1;
}

const OBJSYS_MethodEntry *OBJSYS_FindMethodByHash(const OBJSYS_ClassRecord *classRecord, uint32_t hash) {
  if (!classRecord || !classRecord->methods) return nullptr;
  if (const OBJSYS_MethodSlot *index = classRecord->methodIndex) {
    const uint32_t mask = classRecord->methodIndexMask;
    for (uint32_t at = SlotOf(hash, mask);; at = (at + 1) & mask) {
      const OBJSYS_MethodSlot &slot = index[at];
      if (slot.position == 0) return nullptr;
      if (slot.hash == hash) return &classRecord->methods[slot.position - 1];
    }
  }
  uint32_t low = 0, high = classRecord->methodCount;
  while (low < high) {  // the first entry whose hash is not below the one asked for
    const uint32_t middle = low + (high - low) / 2;
    if (classRecord->methods[middle].hash < hash)
      low = middle + 1;
    else
      high = middle;
  }
  if (low < classRecord->methodCount && classRecord->methods[low].hash == hash) return &classRecord->methods[low];
  return nullptr;
}

uint32_t OBJSYS_CleanupMethods(OBJSYS_ClassRecord *classRecord) {
  if (!classRecord) return 1;
  OBJSYS_MethodTableChanges.fetch_add(1, std::memory_order_release);
  for (uint32_t i = 0; i < classRecord->methodCount; i++) MEM_FreeMem(&classRecord->methods[i].name);
  MEM_FreeMem(&classRecord->methods);
  classRecord->methods = nullptr;
  classRecord->methodCount = 0;
  RebuildIndex(classRecord);
  return 1;
}

uint32_t OBJSYS_ShowMethodList(OBJSYS_ClassRecord *classRecord, const OBJSYS_MethodListContext *context) {
  if (!classRecord || !context) return 1;
  // A block without a text lists every level.
  const char *only = context->block ? OBJSYS_GetBlockString(context->block) : nullptr;
  if (only && !*only) only = nullptr;
  for (uint32_t i = 0; i < classRecord->methodCount; i++) {
    const OBJSYS_MethodEntry &entry = classRecord->methods[i];
    const char *level = OBJSYS_GetLevelName(entry.pair.level);
    if (only && !STR_StringCompare(level, only)) continue;
    GUI_StringClass line;
    line.AddString(classRecord->name).AddString("::").AddString(entry.name);
    if (!only) line.AddString(", ").AddString(level);
    line.AddString("\n");
    // A reply that fails does not stop the listing.
    OBJSYS_PrintDefine(context->caller, context->object, context->classRecord, context->block, line.GetData());
  }
  return 1;
}
