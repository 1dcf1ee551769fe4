// The toolkit of class handlers: argument words that are wiped when they go, and the record
// bodies of Create and Remove.
#include "modules/objsys/classes/classes.h"

#include <cstring>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"

OBJSYS_StringArray *OBJSYS_CreateWords(const char *text, uint32_t report) {
  OBJSYS_StringArray *array = static_cast<OBJSYS_StringArray *>(MEM_GetMem((uint32_t)sizeof(OBJSYS_StringArray)));
  if (array == nullptr) {
    if (report) ERR_PushMessage(ERR_Error, ERR_Administrator, "Insufficient memory for arguments.\n");
    return nullptr;
  }
  OBJSYS_CreateStringArray(text != nullptr ? text : "", array);
  return array;
}

void OBJSYS_FreeWords(OBJSYS_StringArray **array) {
  if (array == nullptr || *array == nullptr) return;
  // The words may hold a password (CheckIn, LogIn, SetPassword): the copy of the text goes
  // before the storage.
  OBJSYS_WipeBytes((*array)->text, sizeof((*array)->text));
  MEM_FreeMem(array);
  *array = nullptr;
}

uint32_t OBJSYS_CreateRecordDefine(OBJSYS_MethodBlock *block, uint32_t size, const char *file, uint16_t line,
                                   const char *function, const char *text) {
  void **slot = static_cast<void **>(static_cast<OBJSYS_PointerBlock *>(block)->pointer);
  void *record = MEM_GetMemDefine(size, file, line);
  if (record == nullptr) {
    ERR_PushMessageDefine(file, line, function, ERR_Error, ERR_Administrator, text);
    return 0;
  }
  std::memset(record, 0, size);
  *slot = record;
  return 1;
}

uint32_t OBJSYS_RemoveRecordDefine(OBJSYS_MethodBlock *block, const char *file, uint16_t line) {
  MEM_FreeMemDefine(static_cast<OBJSYS_PointerBlock *>(block)->pointer, file, line);
  return 1;
}
