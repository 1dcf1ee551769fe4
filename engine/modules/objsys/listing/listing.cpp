// Listing handlers every object inherits: its methods, method-name completion, its children and its memory.
#include "modules/objsys/listing/listing.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/reply/reply.h"

// Answers questions about an object by sending text back to the caller: the methods of its
// classes, the names of its children and the memory charged to it. Most handlers print line by
// line through OBJSYS_PrintDefine, but BaseClass_GetMethod gathers name endings in a list, packs
// them into one block and sends that itself. The list owns its copies, so each way out of that
// handler after collecting has begun must release it. The memory handlers identify an object's
// allocations by the address of its memoryContext field, not by the value in it.
void OBJSYS_ReleaseMethodNameList(OBJSYS_MethodNameList *list) {
  for (uint32_t i = 0; i < list->count; i++) MEM_FreeMem(&list->names[i]);
  if (list->names) MEM_FreeMem(&list->names);
  list->names = nullptr;
  list->count = 0;
  list->capacity = 0;
}

uint32_t OBJSYS_GetMethodWalkFunc(const char *ending, const OBJSYS_MethodEntry *entry, OBJSYS_MethodNameList *list) {
  if (entry->pair.level != OBJSYS_LevelUser) return 1;
  if (list->count == list->capacity) {
    // Room grows from 16 names to 32, 64 and so on, so long method lists need few reallocations.
    const uint32_t capacity = list->capacity ? list->capacity * 2 : 16;
    void *grown = MEM_ReGetMem(list->names ? &list->names : nullptr, capacity * (uint32_t)sizeof(char *));
    if (!grown) {
      ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to add method to auto complete list.\n");
      return 0;
    }
    list->names = (char **)grown;
    list->capacity = capacity;
  }
  char *copy = STR_StringDup(ending);
  if (!copy) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to add method to auto complete list.\n");
    return 0;
  }
  // The count rises only once the copy exists, so after a failure the list still holds just valid
  // names and the caller can release it.
  list->names[list->count++] = copy;
  return 1;
}

void OBJSYS_FormatMemoryUsage(uint32_t bytes, char *text, uint32_t size) {
  // The three figures are the same total in different units, not parts to be added: 3145728 bytes
  // reads as 3 mb, 3072 kb, 3145728 bytes.
  std::snprintf(text, size, "This object occupies %" PRIu32 " mb, %" PRIu32 " kb, %" PRIu32 " bytes.\n", bytes >> 20,
                bytes >> 10, bytes);
}

uint32_t BaseClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const OBJSYS_MethodListContext context{source, object, classRecord, block};
  if (!OBJSYS_ShowMethodList(classRecord, &context)) {
    ERR_PushMessage(ERR_Warning, ERR_Administrator, "Failed to walk class method tree.\n");
    return 0;
  }
  return 1;
}

// Completes a method name: the block's text is the prefix typed so far, and the answer holds what
// is missing from each matching user-level name, one zero-terminated ending after another. With no
// match the answer is still sent, with an empty payload.
uint32_t BaseClass_GetMethod(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                             OBJSYS_MethodBlock *block) {
  const char *prefix = OBJSYS_GetBlockString(block);
  // An empty prefix matches every name, so a block without text asks for all user-level methods.
  if (!prefix) prefix = "";
  const size_t n = std::strlen(prefix);
  OBJSYS_MethodNameList list;
  // From the object's own class up to the root of its chain, each class in its table order.
  for (const OBJSYS_ClassRecord *record = object->classRecord; record; record = record->parent) {
    // Names are not compared with those already collected, so one that stands in both a class and
    // its parent is listed twice.
    for (uint32_t i = 0; i < record->methodCount; i++) {
      const OBJSYS_MethodEntry *entry = &record->methods[i];
      if (std::strlen(entry->name) < n || std::strncmp(entry->name, prefix, n) != 0) continue;
      // For the prefix "Memory" the method "MemoryList" adds "List"; a name equal to the prefix
      // adds an empty ending, which takes one zero byte in the answer.
      if (!OBJSYS_GetMethodWalkFunc(entry->name + n, entry, &list)) {
        OBJSYS_ReleaseMethodNameList(&list);
        return 0;
      }
    }
  }
  // Summed in 64 bits so that the test below sees the true size before it is narrowed to 32 bits.
  // The endings "List" and "Usage" need 5 + 6 = 11 bytes.
  uint64_t payload = 0;
  for (uint32_t i = 0; i < list.count; i++) payload += std::strlen(list.names[i]) + 1;
  OBJSYS_MethodBlock *answer = nullptr;
  if (payload <= UINT32_MAX - OBJSYS_BlockHeaderSize)
    answer = (OBJSYS_MethodBlock *)MEM_GetMem((uint32_t)(OBJSYS_BlockHeaderSize + payload));
  if (!answer) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Insufficient memory for return block.\n");
    OBJSYS_ReleaseMethodNameList(&list);
    return 0;
  }
  answer->flags = 0;
  OBJSYS_InitBlock(answer, "", (uint32_t)(OBJSYS_BlockHeaderSize + payload), 0, 1, 0);
  answer->flags |= OBJSYS_BlockAnswer | OBJSYS_BlockAsync | OBJSYS_BlockChannel;
  answer->flags &= (uint8_t)~OBJSYS_BlockLevelMask;
  answer->reserved = 0;
  uint8_t *out = OBJSYS_GetBlockPayload(answer);
  for (uint32_t i = 0; i < list.count; i++) {
    const size_t length = std::strlen(list.names[i]) + 1;
    std::memcpy(out, list.names[i], length);
    out += length;
  }
  // The answer carries the request's sync id, which ties it to the call it belongs to.
  answer->syncId = block->syncId;
  // Marks the request as answered here, so that the dispatcher sends no acknowledge of its own.
  // The failure exits above leave the flag as it was.
  block->flags |= OBJSYS_BlockAsync;
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  uint32_t result = 1;
  if (!OBJSYS_CallMethodAsyncId(source, &self, answer)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to call response method.\n");
    result = 0;
  }
  // The block is still this handler's after the call, so it is freed whether or not the sending
  // worked.
  MEM_FreeMem(&answer);
  OBJSYS_ReleaseMethodNameList(&list);
  return result;
}

// Asks each child for its name with a synchronous "Name" call and prints one line per child. A
// child that fails costs only its own line, and the result stays 1; only a failed copy of the
// child list gives 0.
uint32_t BaseClass_ObjectList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  OBJSYS_ChildList children;
  if (!OBJSYS_CopyChildren(object, &children)) return 0;
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  for (uint32_t i = 0; i < children.Count; i++) {
    OBJSYS_MethodBlock *answer = nullptr;
    if (OBJSYS_CallStringMethodSyncId(&children.Data[i], &self, "Name", "", 0, &answer) && answer) {
      const char *text = OBJSYS_GetBlockString(answer);
      // The text lies inside the answer block, so it is copied before the block is freed.
      char *name = STR_StringDup(text ? text : "");
      MEM_FreeMem(&answer);
      if (name) {
        STR_RemoveWhiteSpaceChars(name);
        const size_t length = std::strlen(name);
        // Two bytes more than the name, for the line feed and the terminating zero: "Door" takes
        // 6.
        char *line = (char *)MEM_GetMem((uint32_t)length + 2);
        if (line) {
          std::memcpy(line, name, length);
          line[length] = '\n';
          line[length + 1] = 0;
          OBJSYS_PrintDefine(source, object, classRecord, block, line);
          MEM_FreeMem(&line);
        }
        MEM_FreeMem(&name);
        continue;
      }
    } else if (answer) {
      // A call can report failure and still leave a block behind, which must be freed here.
      MEM_FreeMem(&answer);
    }
    // Reached when the call failed, gave no answer, or its name could not be copied.
    OBJSYS_PrintDefine(source, object, classRecord, block, "Failed to get object name\n");
  }
  return 1;
}

uint32_t BaseClass_MemoryUsageSnapshot(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                       OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  char text[128];
  // Reads the word stored in the object and counts nothing; BaseClass_MemoryUsage passes the
  // word's address to the kernel instead.
  OBJSYS_FormatMemoryUsage(object->memoryContext, text, sizeof text);
  OBJSYS_PrintDefine(source, object, classRecord, block, text);
  return 1;
}

uint32_t BaseClass_MemoryUsage(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  char text[128];
  OBJSYS_FormatMemoryUsage(MEM_GetContextMemoryUsage(&object->memoryContext), text, sizeof text);
  OBJSYS_PrintDefine(source, object, classRecord, block, text);
  return 1;
}

uint32_t BaseClass_MemoryList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  // Numbers only this object's allocations, from 0, however many others lie between them in the
  // kernel's list.
  uint32_t index = 0;
  for (const MEM_GuardedBlock *record = MEM_GetMemoryPtrHead(); record; record = record->next) {
    if (record->context != &object->memoryContext) continue;
    // The data of a tracked allocation follows its record at once.
    const uintptr_t address = (uintptr_t)(record + 1);
    char text[512];
    std::snprintf(text, sizeof text,
                  "%" PRIu32 ") 0x%" PRIXPTR ", %" PRIu32 " mb, %" PRIu32 " kb, %" PRIu32 " byte(s), file %s line %u\n",
                  index, address, record->size >> 20, record->size >> 10, record->size,
                  record->file ? record->file : "", (unsigned)record->line);
    OBJSYS_PrintDefine(source, object, classRecord, block, text);
    index++;
  }
  return 1;
}

uint32_t OBJSYS_ListClassMethods(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  // Neither result is checked: when the parent's listing fails, the class's own methods are still
  // shown and the answer is 1.
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  const OBJSYS_MethodListContext context{source, object, classRecord, block};
  OBJSYS_ShowMethodList(classRecord, &context);
  return 1;
}
