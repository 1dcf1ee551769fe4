// The "winmp3" module: Mp3Class's handlers (the file opened at Startup, size, format and Read by compressed
// position), the conversion buffers under the module lock, and the module's records.
#include "modules/winmp3/winmp3.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "kernel/error/error.h"
#include "kernel/gui/gui.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/listing/listing.h"
#include "platform/mp3/mp3.h"

namespace {

// Serialises every conversion-buffer allocation of all Mp3Class objects. Taken inside an
// object's list lock, never the other way round.
SYNC_CriticalSectionClass *moduleLock = nullptr;
// Started objects: while any is left (its class could not be removed), the module lock stays.
std::atomic<uint32_t> liveObjects{0};

Mp3Class_Record *RecordOf(OBJSYS_ObjectRecord *object) { return reinterpret_cast<Mp3Class_Record *>(object); }

uint32_t Refuse(const char *function, ERR_MessageLevel level, const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, level, text);
  return 0;
}

// Holds the module lock, when there is one, from construction to destruction.
class ModuleLock {
 public:
  ModuleLock() : section_(moduleLock) {
    if (section_ != nullptr) section_->Enter();
  }
  ~ModuleLock() {
    if (section_ != nullptr) section_->Leave();
  }
  ModuleLock(const ModuleLock &) = delete;
  ModuleLock &operator=(const ModuleLock &) = delete;

 private:
  SYNC_CriticalSectionClass *section_;
};

// Made before the class is installed.
uint32_t WINMP3_MakeLock() {
  if (moduleLock != nullptr) return 1;
  moduleLock = new (std::nothrow) SYNC_CriticalSectionClass();
  if (moduleLock == nullptr) return Refuse("WINMP3_MakeLock", ERR_Administrator, "Insufficient memory for module lock.\n");
  return 1;
}

// Deleted after the class is removed, unless objects of the class are left: they keep it.
uint32_t WINMP3_DeleteLock() {
  if (liveObjects.load() != 0) return 1;
  delete moduleLock;
  moduleLock = nullptr;
  return 1;
}

uint32_t WINMP3_Startup() {
  const uint32_t version = PLAT_Mp3GetVersion();
  char text[64];
  std::snprintf(text, sizeof(text), "ACM version %u.%u, build %u\n", version >> 24, (version >> 16) & 0xFFu,
                version & 0xFFFFu);
  GUI_PrintColorDefine(0, text);
  return 1;
}

uint32_t WINMP3_Cleanup() { return 1; }

// The list of waiting PCM, made empty with its own lock.
MEM_ArrayClass<ACMMEM_Buffer> *MakeList() {
  void *memory = MEM_GetMem(static_cast<uint32_t>(sizeof(MEM_ArrayClass<ACMMEM_Buffer>)));
  return memory != nullptr ? new (memory) MEM_ArrayClass<ACMMEM_Buffer>() : nullptr;
}

// Copies waiting PCM to the buffer from the oldest record on until count bytes are there or the
// list is empty; a record whose bytes are all delivered goes. 0 when the list cannot remove one:
// its block is released already, so it is left empty and never delivered from again.
uint32_t Deliver(MEM_WriteAccessArrayClass<ACMMEM_Buffer> &list, uint8_t *buffer, uint32_t count,
                 uint32_t *delivered) {
  while (*delivered < count && !list.IsEmpty()) {
    ACMMEM_Buffer &first = list[0];
    const uint32_t wanted = count - *delivered;
    const uint32_t n = first.size < wanted ? first.size : wanted;
    if (n > 0) std::memcpy(buffer + *delivered, first.bytes, n);
    *delivered += n;
    if (n == first.size) {
      ACMMEM_Free(&first);
      first.size = 0;
      if (!list.Delete(0)) return Refuse("Mp3Class_Read", ERR_Administrator, "Failed to del buffer.\n");
    } else {
      std::memmove(first.bytes, first.bytes + n, first.size - n);
      first.size -= n;
    }
  }
  return 1;
}

}  // namespace

uint32_t ACMMEM_Alloc(uint32_t size, ACMMEM_Buffer *record) {
  ModuleLock lock;
  if (record == nullptr) return Refuse(__func__, ERR_Developer, "Invalid parameter.\n");
  record->memoryHandle = nullptr;
  record->bytes = nullptr;
  void *block = MEM_GetMem(size > 0 ? size : 1);
  if (block == nullptr) return Refuse(__func__, ERR_Administrator, "Failed to alloc memory.\n");
  std::memset(block, 0, size);
  record->memoryHandle = block;
  record->bytes = static_cast<uint8_t *>(block);
  return 1;
}

uint32_t ACMMEM_Free(ACMMEM_Buffer *record) {
  ModuleLock lock;
  if (record == nullptr || record->memoryHandle == nullptr) return 1;
  void *block = record->memoryHandle;
  // Cleared, so that a record is never freed twice.
  record->memoryHandle = nullptr;
  record->bytes = nullptr;
  if (!MEM_FreeMem(&block)) return Refuse(__func__, ERR_Administrator, "Failed to free memory.\n");
  return 1;
}

uint32_t Mp3Class_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                         OBJSYS_MethodBlock *block) {
  return OBJSYS_CreateRecord(block, sizeof(Mp3Class_Record), "Mp3Class_Create, Insufficient memory for object.\n");
}

uint32_t Mp3Class_Remove(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                         OBJSYS_MethodBlock *block) {
  return OBJSYS_RemoveRecord(block);
}

uint32_t Mp3Class_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                             OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  return OBJSYS_ListClassMethods(object, source, classRecord, block);
}

uint32_t Mp3Class_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  Mp3Class_Record *record = RecordOf(object);
  record->firstFrameOffset = 0;
  record->bufferList = MakeList();
  const char *name = OBJSYS_GetBlockString(block);
  uint32_t started = 0;
  if (record->bufferList == nullptr) {
    Refuse(__func__, ERR_Administrator, "Insufficient memory for buffer list.\n");
  } else if (name == nullptr || name[0] == 0) {
    Refuse(__func__, ERR_User, "MP3 file name not specified.\n");
  } else if ((record->fileName = STR_StringDup(name)) == nullptr) {
    Refuse(__func__, ERR_Administrator, "Insufficient memory for file name.\n");
  } else if (!(started = WINMP3_OpenFile(record))) {
    Refuse(__func__, ERR_User, "Failed to open MP3 file.\n");
  }
  if (!started) {
    // No Cleanup follows a failed Startup: what it made goes here.
    WINMP3_CloseFile(record);
    if (record->fileName != nullptr) MEM_FreeMem(&record->fileName);
    record->fileName = nullptr;
    RESOURCE_UndoStartup(object, source, classRecord);
    return 0;
  }
  // The stream stands at the first frame with nothing waiting.
  record->streamPosition = 0;
  record->streamAt = 1;
  record->streamEnd = 0;
  liveObjects++;
  // The object system holds the object's lock around its handlers from now on, so that no Read
  // or request finds the object half cleaned up.
  object->keepSerialize = 1;
  return 1;
}

uint32_t Mp3Class_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  Mp3Class_Record *record = RecordOf(object);
  const bool wasOpen = record->bufferList != nullptr;
  WINMP3_CloseFile(record);
  if (record->fileName != nullptr) MEM_FreeMem(&record->fileName);
  record->fileName = nullptr;
  if (wasOpen) liveObjects--;
  return 1;
}

uint32_t Mp3Class_GetSize(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                          OBJSYS_MethodBlock *block) {
  uint32_t size = 0;
  if (!WINMP3_ScanSize(RecordOf(object), &size))
    return Refuse(__func__, ERR_Administrator, "Failed to get size of target buffer\n");
  if (!RESOURCE_AnswerSize(object, source, block, size))
    return Refuse(__func__, ERR_Administrator, "Failed to set size.\n");
  return 1;
}

uint32_t Mp3Class_GetFormat(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                            OBJSYS_MethodBlock *block) {
  const WINMP3_WaveFormat &pcm = RecordOf(object)->destinationFormat;
  const SoundFormat format{pcm.channels, pcm.bitsPerSample, pcm.samplesPerSecond};
  if (!RESOURCE_AnswerFormat(object, source, block, &format))
    return Refuse(__func__, ERR_Administrator, "Failed to set format.\n");
  return 1;
}

uint32_t Mp3Class_Read(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                       OBJSYS_MethodBlock *block) {
  RESOURCE_ReadJob job;
  if (!RESOURCE_BeginRead(source, block, &job)) return 0;
  Mp3Class_Record *record = RecordOf(object);
  const SoundReadRequest &request = job.request;
  SoundStreamBlock stream{0, 0, request.position};
  if (record->bufferList == nullptr || record->file == nullptr || record->stream == nullptr) {
    RESOURCE_EndRead(&job);
    return Refuse(__func__, ERR_Administrator, "MP3 file not open.\n");
  }
  // A Read of nothing reads and changes nothing.
  if (request.count > 0) {
    MEM_WriteAccessArrayClass<ACMMEM_Buffer> list(record->bufferList, "Mp3Class_Read");
    // The waiting PCM and the stream's state belong to the position the last Read ended at.
    if ((!record->streamAt || record->streamPosition != request.position) && !WINMP3_ResetStream(record)) {
      record->streamAt = 0;
      RESOURCE_EndRead(&job);
      return 0;
    }
    record->streamAt = 0;
    const uint64_t offset = static_cast<uint64_t>(record->firstFrameOffset) + request.position;
    // Nothing comes from reading on once the stream has ended; its waiting PCM is still delivered.
    bool atEnd = record->streamEnd || offset > 0xFFFFFFFFu ||
                 FILE_SetFileOffset(record->file, static_cast<uint32_t>(offset)) != 0;
    bool failed = false;
    uint32_t readBytes = 0;
    for (;;) {
      if (!Deliver(list, job.buffer, request.count, &stream.bytesRead)) {
        RESOURCE_EndRead(&job);
        return 0;
      }
      if (stream.bytesRead == request.count) break;
      // The end is answered once the PCM of the last chunk is delivered.
      if (atEnd) {
        stream.endOfData = 1;
        break;
      }
      if (!WINMP3_ReadFrame(record)) {
        Refuse(__func__, ERR_Administrator, "Failed to read frame.\n");
        failed = true;
      } else {
        const uint32_t got = record->file->lastCount;
        readBytes += got;
        // The chunk that reaches the end of the file ends the stream.
        if (got < record->chunkBuffer.size || FILE_EndOfFile(record->file) != 0) record->streamEnd = 1;
        if (!WINMP3_ConvertFrame(record)) {
          Refuse(__func__, ERR_Administrator, "Failed to convert frame.\n");
          failed = record->streamEnd == 0;
        }
        atEnd = record->streamEnd != 0;
      }
      WINMP3_FreeFrame(record);
      if (failed) {
        stream.endOfData = 1;
        break;
      }
    }
    stream.nextPosition = request.position + readBytes;
    // After a failure the stream starts afresh, wherever the next Read is.
    record->streamPosition = stream.nextPosition;
    record->streamAt = failed ? 0 : 1;
  }
  RESOURCE_EndRead(&job);
  if (!RESOURCE_AnswerRead(object, source, block, &stream))
    return Refuse(__func__, ERR_Administrator, "Failed to return streaming block.\n");
  return 1;
}

MODULE_BEGIN_CLASSES
MODULE_CLASS(Mp3Class, "SoundResourceClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(Mp3Class, "Create", Mp3Class_Create, OBJSYS_LevelSystem)
MODULE_METHOD(Mp3Class, "Remove", Mp3Class_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(Mp3Class, "MethodList", Mp3Class_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(Mp3Class, "Startup", Mp3Class_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(Mp3Class, "Cleanup", Mp3Class_Cleanup, OBJSYS_LevelSystem)
MODULE_METHOD(Mp3Class, "GetSize", Mp3Class_GetSize, OBJSYS_LevelSystem)
MODULE_METHOD(Mp3Class, "GetFormat", Mp3Class_GetFormat, OBJSYS_LevelSystem)
MODULE_METHOD(Mp3Class, "Read", Mp3Class_Read, OBJSYS_LevelSystem)
MODULE_END_METHODS
MODULE_NO_EXPORTS
MODULE_BEGIN_IMPORTS
MODULE_IMPORT(OBJSYS_ClassPtr)
MODULE_IMPORT(OBJSYS_GetClass)
MODULE_IMPORT(OBJSYS_AddClass)
MODULE_IMPORT(OBJSYS_AddMethod)
MODULE_IMPORT(OBJSYS_DelClass)
MODULE_IMPORT(OBJSYS_ShowMethodList)
MODULE_IMPORT(OBJSYS_CreateRecordDefine)
MODULE_IMPORT(OBJSYS_RemoveRecordDefine)
MODULE_IMPORT(OBJSYS_CallParentClassMethod)
MODULE_IMPORT(RESOURCE_BeginRead)
MODULE_IMPORT(RESOURCE_EndRead)
MODULE_IMPORT(RESOURCE_AnswerSize)
MODULE_IMPORT(RESOURCE_AnswerFormat)
MODULE_IMPORT(RESOURCE_AnswerRead)
MODULE_IMPORT(RESOURCE_UndoStartup)
MODULE_END_IMPORTS
MODULE_DEFINE_CLASSES_STEPS("winmp3", WINMP3_MakeLock, WINMP3_Startup, nullptr, WINMP3_Cleanup, WINMP3_DeleteLock)
MODULE_PUBLISH_TABLES(WINMP3_GetModuleTables)
