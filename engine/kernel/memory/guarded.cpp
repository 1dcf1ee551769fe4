// The guarded allocation set: guard bytes around each block, the list of live blocks, the leak
// report, snapshots, the never-written check, and the heap and pointer checks.
#include "kernel/memory/memory.h"
#include "kernel/memory/memory_internal.h"
#include "kernel/error/error.h"
#include "kernel/gui/gui.h"
#include "platform/system/memory.h"
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

static constexpr uint16_t MEM_GuardMagic = 0x484D;
static constexpr uint8_t MEM_FillByte = 0xDE;
static constexpr uint8_t MEM_FreedByte = 0xAD;
static constexpr uintptr_t MEM_FreedPointer = 0xFEE1DEAD;
// Record with its front guard, plus the back guard.
static constexpr uint64_t MEM_GuardOverhead = sizeof(MEM_GuardedBlock) + 4;

static std::recursive_mutex MEM_GuardedLock;
static MEM_GuardedBlock *MEM_GuardedHead = nullptr;
static uint32_t MEM_WriteLeaks = 0;

static uint8_t *MEM_DataOf(MEM_GuardedBlock *record) { return (uint8_t *)(record + 1); }
static MEM_GuardedBlock *MEM_RecordOf(void *data) { return (MEM_GuardedBlock *)data - 1; }

static void MEM_WriteGuards(MEM_GuardedBlock *record) {
  uint8_t *back = MEM_DataOf(record) + record->size;
  for (uint32_t i = 0; i < 4; i++) {
    record->frontGuard[i] = (uint8_t)(0x12 + i);
    back[i] = (uint8_t)(0x34 + i);
  }
}

// The reason a record is unsound, or null.
static const char *MEM_BlockFault(MEM_GuardedBlock *record) {
  if (record->magic != MEM_GuardMagic) return "Invalid memory ptr.\n";
  const uint8_t *back = MEM_DataOf(record) + record->size;
  for (uint32_t i = 0; i < 4; i++) {
    if (record->frontGuard[i] != 0x12 + i) return "Memory modified before data.\n";
    if (back[i] != 0x34 + i) return "Memory modified after data.\n";
  }
  return nullptr;
}

static uint32_t MEM_CheckBlock(MEM_GuardedBlock *record, const char *file, uint16_t line, const char *function) {
  const char *fault = MEM_BlockFault(record);
  if (!fault) return 1;
  ERR_MessageDefine(file, line, function, ERR_Error, fault);
  return 0;
}

// Takes the record out of the list. A record the leak report has already let go of is linked
// to nothing and leaves the list alone.
static void MEM_Unlink(MEM_GuardedBlock *record) {
  if (record->prev)
    record->prev->next = record->next;
  else if (MEM_GuardedHead == record)
    MEM_GuardedHead = record->next;
  if (record->next) record->next->prev = record->prev;
  record->next = record->prev = nullptr;
}

static char *MEM_CopyName(const char *file) {
  if (!file) file = "";
  const size_t length = std::strlen(file);
  char *copy = length < 0xFFFF0000u ? (char *)MEM_AllocBlock((uint32_t)length + 1) : nullptr;
  if (copy) std::memcpy(copy, file, length + 1);
  return copy;
}

void *MEM_GetMemSecDefine(uint32_t size, const char *file, uint16_t line) {
  const uint64_t total = (uint64_t)size + MEM_GuardOverhead;
  MEM_GuardedBlock *record = total <= 0xFFFFFFFFu ? (MEM_GuardedBlock *)MEM_AllocBlock((uint32_t)total) : nullptr;
  char *name = record ? MEM_CopyName(file) : nullptr;
  if (!name) {
    MEM_FreeBlock(record);
    ERR_MessageDefine(file, line, __func__, ERR_Error, "Insufficient memory.\n");
    return nullptr;
  }
  // A tracked block made on the main thread belongs to the current context; the context is
  // kept in the record, not charged a second time through the ordinary block beneath.
  MEM_Context *context = MEM_TakeBlockContext(record);
  MEM_TakeBlockContext(name);
  std::memset(record, 0, sizeof *record);
  record->magic = MEM_GuardMagic;
  record->line = line;
  record->file = name;
  record->size = size;
  record->context = context;
  MEM_WriteGuards(record);
  std::memset(MEM_DataOf(record), MEM_FillByte, size);
  {
    std::lock_guard<std::recursive_mutex> hold(MEM_GuardedLock);
    record->next = MEM_GuardedHead;
    if (MEM_GuardedHead) MEM_GuardedHead->prev = record;
    MEM_GuardedHead = record;
  }
  MEM_CountBytes(size);
  return MEM_DataOf(record);
}

uint32_t MEM_FreeMemSecDefine(void *blockPtrAddress, const char *file, uint16_t line) {
  void *data = blockPtrAddress ? *(void **)blockPtrAddress : nullptr;
  if (!data) {
    ERR_MessageDefine(file, line, __func__, ERR_Warning, "Unable to free NULL ptr.\n");
    return 0;
  }
  // The mark of a block freed before: freeing it again is refused without touching memory.
  if ((uintptr_t)data == MEM_FreedPointer) {
    ERR_MessageDefine(file, line, __func__, ERR_Error, "Invalid memory ptr.\n");
    return 0;
  }
  MEM_GuardedBlock *record = MEM_RecordOf(data);
  {
    std::lock_guard<std::recursive_mutex> hold(MEM_GuardedLock);
    if (!MEM_CheckBlock(record, file, line, __func__)) return 0;
    MEM_Unlink(record);
  }
  MEM_FreeBlock(record->file);
  MEM_CountBytes(-(int64_t)record->size);
  std::memset(record, MEM_FreedByte, record->size + MEM_GuardOverhead);
  MEM_FreeBlock(record);
  *(void **)blockPtrAddress = (void *)MEM_FreedPointer;
  return 1;
}

void *MEM_ReGetMemSecDefine(void *blockPtrAddress, uint32_t newSize, const char *file, uint16_t line) {
  void *data = blockPtrAddress ? *(void **)blockPtrAddress : nullptr;
  if (!data) return MEM_GetMemSecDefine(newSize, file, line);
  if (newSize == 0) {
    MEM_FreeMemSecDefine(&data, file, line);  // the caller's own pointer is not written
    return nullptr;
  }
  if ((uintptr_t)data == MEM_FreedPointer) {
    ERR_MessageDefine(file, line, __func__, ERR_Error, "Invalid memory ptr.\n");
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> hold(MEM_GuardedLock);
  MEM_GuardedBlock *record = MEM_RecordOf(data);
  if (!MEM_CheckBlock(record, file, line, __func__)) return nullptr;
  const uint64_t total = (uint64_t)newSize + MEM_GuardOverhead;
  MEM_GuardedBlock *moved =
      total <= 0xFFFFFFFFu ? (MEM_GuardedBlock *)MEM_ResizeBlock(record, (uint32_t)total) : nullptr;
  if (!moved) {
    ERR_MessageDefine(file, line, __func__, ERR_Error, "Insufficient memory.\n");
    return nullptr;
  }
  const uint32_t oldSize = moved->size;
  moved->size = newSize;
  if (moved->prev)
    moved->prev->next = moved;
  else if (MEM_GuardedHead == record)
    MEM_GuardedHead = moved;
  if (moved->next) moved->next->prev = moved;
  MEM_WriteGuards(moved);
  MEM_CountBytes((int64_t)newSize - (int64_t)oldSize);
  return MEM_DataOf(moved);
}

MEM_GuardedBlock *MEM_GetMemoryPtrHead() {
  std::lock_guard<std::recursive_mutex> hold(MEM_GuardedLock);
  return MEM_GuardedHead;
}

uint32_t MEM_ResetMemorySnapshot() {
  std::lock_guard<std::recursive_mutex> hold(MEM_GuardedLock);
  for (MEM_GuardedBlock *record = MEM_GuardedHead; record; record = record->next)
    if (record->context) *record->context = 0;
  return 1;
}

static void MEM_AddSaturated(uint32_t *sum, uint64_t amount) {
  const uint64_t total = *sum + amount;
  *sum = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)total;
}

uint32_t MEM_TakeMemorySnapshot(uint32_t *withoutContext, uint32_t *inContexts, uint32_t *bookkeeping) {
  uint32_t sums[3] = {0, 0, 0};
  {
    std::lock_guard<std::recursive_mutex> hold(MEM_GuardedLock);
    for (MEM_GuardedBlock *record = MEM_GuardedHead; record; record = record->next) {
      if (record->context) {
        MEM_AddSaturated(&sums[1], record->size);
        MEM_AddSaturated(record->context, record->size);
      } else {
        MEM_AddSaturated(&sums[0], record->size);
      }
      MEM_AddSaturated(&sums[2], std::strlen(record->file) + 1 + MEM_GuardOverhead);
    }
  }
  if (withoutContext) *withoutContext = sums[0];
  if (inContexts) *inContexts = sums[1];
  if (bookkeeping) *bookkeeping = sums[2];
  return 1;
}

// Tracked blocks recorded under the context, and the ordinary blocks charged to it.
uint32_t MEM_GetContextMemoryUsage(MEM_Context *context) {
  uint32_t usage = 0;
  if (!context) return 0;
  {
    std::lock_guard<std::recursive_mutex> hold(MEM_GuardedLock);
    for (MEM_GuardedBlock *record = MEM_GuardedHead; record; record = record->next)
      if (record->context == context) MEM_AddSaturated(&usage, record->size);
  }
  MEM_AddSaturated(&usage, MEM_GetContextOrdinaryBytes(context));
  return usage;
}

// Composes a text into a new ordinary block; null when memory ran out.
static char *MEM_Compose(const char *format, ...) __attribute__((format(printf, 1, 2)));
static char *MEM_Compose(const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  char *text = length >= 0 ? (char *)MEM_AllocBlock((uint32_t)length + 1) : nullptr;
  if (text) std::vsnprintf(text, (size_t)length + 1, format, again);
  va_end(again);
  return text;
}

uint32_t MEM_CheckForNotInitMemory() {
  // The lines are composed under the list lock and printed after it, since an output callback
  // may allocate guarded blocks of its own. Each text block starts with the link to the next.
  struct Line {
    Line *next;
    char text[1];
  };
  Line *first = nullptr, **last = &first;
  {
    std::lock_guard<std::recursive_mutex> hold(MEM_GuardedLock);
    for (MEM_GuardedBlock *record = MEM_GuardedHead; record; record = record->next) {
      const uint8_t *data = MEM_DataOf(record);
      uint32_t count = 0;
      for (uint32_t i = 0; i < record->size; i++) count += data[i] == MEM_FillByte;
      if (count == 0) continue;
      char *text = MEM_Compose("Memory at 0x%" PRIXPTR ", file %s, line %u seems to contain %u uninitialised bytes.\n",
                               (uintptr_t)data, record->file, (unsigned)record->line, count);
      if (!text) continue;
      const size_t length = std::strlen(text);
      Line *entry = (Line *)MEM_AllocBlock((uint32_t)(sizeof(Line) + length));
      if (entry) {
        entry->next = nullptr;
        std::memcpy(entry->text, text, length + 1);
        *last = entry;
        last = &entry->next;
      }
      MEM_FreeBlock(text);
    }
  }
  while (first) {
    Line *next = first->next;
    GUI_PrintColorDefine(0, first->text);
    MEM_FreeBlock(first);
    first = next;
  }
  return 1;
}

uint32_t MEM_SetWriteLeaks(uint32_t on) {
  MEM_WriteLeaks = on;
  return 1;
}

uint32_t MEM_GetWriteLeaks() { return MEM_WriteLeaks; }

uint32_t MEM_CleanupMemory() {
  // The list is taken whole, so blocks allocated while the report prints stay listed.
  MEM_GuardedBlock *record;
  {
    std::lock_guard<std::recursive_mutex> hold(MEM_GuardedLock);
    record = MEM_GuardedHead;
    MEM_GuardedHead = nullptr;
  }
  for (uint32_t number = 1; record; number++) {
    MEM_GuardedBlock *next = record->next;
    record->next = record->prev = nullptr;
    if (char *text = MEM_Compose("MEM_CleanupMemory, Memory leak #%u in %s, line %u of %u bytes.\n", number,
                                 record->file, (unsigned)record->line, record->size)) {
      GUI_PrintDirectDefine(text);
      MEM_FreeBlock(text);
    }
    if (MEM_WriteLeaks) {
      char name[32];
      std::snprintf(name, sizeof name, "leak%u.dat", number);
      if (std::FILE *leak = std::fopen(name, "wb")) {
        std::fwrite(MEM_DataOf(record), 1, record->size, leak);
        std::fclose(leak);
      }
    }
    record = next;
  }
  return 1;
}

uint32_t MEM_Cleanup() {
  MEM_CleanupMemory();
  MEM_WriteLeaks = 0;
  MEM_ClearCounters();
  return 1;
}

// The checks' message box: the title, then the text. The box offers no Cancel, so a check
// never breaks into the debugger on its own.
static void MEM_ShowCheckFailure(const char *title, const char *text) {
  char *boxText = MEM_Compose("%s\n%s", title, text);
  if (boxText)
    ERR_MessageBoxDefine(ERR_Error, boxText);
  else
    std::fprintf(stderr, "%s\n%s\n", title, text);
  MEM_FreeBlock(boxText);
}

// Reason texts, indexed by the host heap check's result.
static const char *const MEM_HeapReasons[] = {nullptr, "Heap is damaged !\n", "Heap has a bad node or is damaged !\n",
                                              "Heap has a bad pointer !\n", "Unknown information\n"};

uint32_t MEM_CheckHeapDefine(const char *file, uint32_t line) {
  uint32_t result = PLAT_CheckHeap();
  if (result > PLAT_HeapUnknown) result = PLAT_HeapUnknown;
  if (result == PLAT_HeapSound) {
    // The kernel's own part of the heap: every guarded block sound and linked both ways.
    std::lock_guard<std::recursive_mutex> hold(MEM_GuardedLock);
    MEM_GuardedBlock *newer = nullptr;
    for (MEM_GuardedBlock *record = MEM_GuardedHead; record && result == PLAT_HeapSound; record = record->next) {
      if (record->prev != newer)
        result = PLAT_HeapBadPointer;
      else if (MEM_BlockFault(record))
        result = PLAT_HeapBadNode;
      newer = record;
    }
  }
  if (result == PLAT_HeapSound) return 1;
  char *text = MEM_Compose("File %s line %ld, %s", file ? file : "", (long)line, MEM_HeapReasons[result]);
  MEM_ShowCheckFailure("Heap check failed", text ? text : MEM_HeapReasons[result]);
  MEM_FreeBlock(text);
  return 0;
}

uint32_t MEM_CheckMemoryPtrDefine(const void *address, uint32_t size, const char *file, uint32_t line) {
  if (PLAT_IsRangeAccessible(address, size, 1, 1)) return 1;
  char *text = MEM_Compose("File %s line %ld", file ? file : "", (long)line);
  MEM_ShowCheckFailure("Memory pointer check failed", text ? text : "");
  MEM_FreeBlock(text);
  return 0;
}

uint32_t MEM_CheckHeapPtrDefine(const void *, const char *, uint32_t) { return 1; }
