// The "wav" module: WavClass's handlers (the file opened at Startup, size, format and Read by byte offset) and the module's records.
#include "modules/wav/wav.h"

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/listing/listing.h"

namespace {

// The cast relies on the object record standing at the start of WavClass_Record.
WavClass_Record *RecordOf(OBJSYS_ObjectRecord *object) { return reinterpret_cast<WavClass_Record *>(object); }

// Returns 0 so that a handler can report and fail in one statement. The handler passes its own
// __func__, since taken here it would name this helper.
uint32_t Refuse(const char *function, ERR_MessageLevel level, const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, level, text);
  return 0;
}

uint32_t WAV_Startup() { return 1; }
uint32_t WAV_Cleanup() { return 1; }

}  // namespace

uint32_t WavClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                         OBJSYS_MethodBlock *block) {
  // The size covers the whole WavClass_Record, because the other handlers reach their fields by
  // casting the object to it.
  return OBJSYS_CreateRecord(block, sizeof(WavClass_Record), "WavClass_Create, Insufficient memory for object.\n");
}

uint32_t WavClass_Remove(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                         OBJSYS_MethodBlock *block) {
  return OBJSYS_RemoveRecord(block);
}

uint32_t WavClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                             OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  return OBJSYS_ListClassMethods(object, source, classRecord, block);
}

// Runs the parent's Startup first, then opens the file named in the block. Until the open has
// succeeded, started stays 0, and those paths meet in the undo at the end.
uint32_t WavClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  WavClass_Record *record = RecordOf(object);
  // Offset and size are reset before the open, so no values of an earlier start remain if it
  // fails.
  record->dataOffset = 0;
  record->dataSize = 0;
  const char *name = OBJSYS_GetBlockString(block);
  uint32_t started = 0;
  if (name == nullptr || name[0] == 0) {
    Refuse(__func__, ERR_User, "WAV file name not specified.\n");
  } else if ((record->fileName = STR_StringDup(name)) != nullptr) {
    started = WAV_OpenFile(record);
    if (!started) {
      Refuse(__func__, ERR_User, "Failed to open WAV file.\n");
      MEM_FreeMem(&record->fileName);
      // Cleared after the free, so that a later Cleanup, which tests this pointer, does not free
      // the name twice.
      record->fileName = nullptr;
    }
  }
  if (!started) {
    // The parent's Startup has already run by now, so a plain return of 0 would leave its part
    // standing.
    RESOURCE_UndoStartup(object, source, classRecord);
    return 0;
  }
  // Each Read positions the file and reads as one step against every other Read: the object
  // system holds the object's lock around its handlers from now on.
  object->keepSerialize = 1;
  return 1;
}

uint32_t WavClass_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  WavClass_Record *record = RecordOf(object);
  WAV_CloseFile(record);
  if (record->fileName != nullptr) MEM_FreeMem(&record->fileName);
  // With the pointer null again, a repeated Cleanup finds no name to free.
  record->fileName = nullptr;
  return 1;
}

uint32_t WavClass_GetSize(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                          OBJSYS_MethodBlock *block) {
  // This is the same dataSize that limits Read, so the answer counts sound data and not the bytes
  // in front of it in the file.
  if (!RESOURCE_AnswerSize(object, source, block, RecordOf(object)->dataSize))
    return Refuse(__func__, ERR_Administrator, "Failed to set size.\n");
  return 1;
}

uint32_t WavClass_GetFormat(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                            OBJSYS_MethodBlock *block) {
  const WavClass_Record *record = RecordOf(object);
  // The values are matched by position, so their order here must follow the fields of SoundFormat.
  const SoundFormat format{record->channels, record->bitsPerSample, record->samplesPerSecond};
  if (!RESOURCE_AnswerFormat(object, source, block, &format))
    return Refuse(__func__, ERR_Administrator, "Failed to set format.\n");
  return 1;
}

// Reads up to request.count bytes from a position counted from the start of the sound data. A
// short or failed file read is not an error: it is answered with the bytes obtained and endOfData
// set.
uint32_t WavClass_Read(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                       OBJSYS_MethodBlock *block) {
  RESOURCE_ReadJob job;
  // Once this succeeds, no path returns before RESOURCE_EndRead; an early return added in between
  // would skip it.
  if (!RESOURCE_BeginRead(source, block, &job)) return 0;
  WavClass_Record *record = RecordOf(object);
  const SoundReadRequest &request = job.request;
  // Starts as an answer of no bytes that stays at the requested position, which is what a read
  // beyond the data returns.
  SoundStreamBlock stream{0, 0, request.position};
  // In 64 bits: neither the end of the request nor the file offset wraps.
  const uint64_t end = static_cast<uint64_t>(request.position) + request.count;
  uint32_t wanted = request.count;
  // With dataSize 1000, position 900 and count 200, end is 1100, so wanted becomes 100 and
  // endOfData is set. A count of 100 ends exactly at 1000 and does not set it; the next non-empty
  // read, at 1000, gets 0 bytes and the mark.
  if (end > record->dataSize) {
    stream.endOfData = 1;
    wanted = request.position < record->dataSize ? record->dataSize - request.position : 0;
  }
  if (wanted > 0) {
    const uint64_t offset = static_cast<uint64_t>(record->dataOffset) + request.position;
    uint32_t got = 0;
    // The seek takes a 32-bit offset, so a larger one is refused here before the cast could cut it
    // to a wrong place. A missing file, such an offset or a failed seek leaves got at 0.
    if (record->file != nullptr && offset <= UINT32_MAX &&
        FILE_SetFileOffset(record->file, static_cast<uint32_t>(offset)) == 0) {
      FILE_ReadBinary(job.buffer, wanted, record->file);
      got = record->file->lastCount;
    }
    // A data chunk that declares more than the file holds ends early.
    if (got < wanted) stream.endOfData = 1;
    stream.bytesRead = got;
    // The next position advances by what was read, not by what was asked. As wanted was clipped to
    // dataSize, the 32-bit sum does not wrap.
    stream.nextPosition = request.position + got;
  }
  // The job is ended before the answer is sent, so a failed answer cannot leave it open; the
  // answer needs only stream, which is a local.
  RESOURCE_EndRead(&job);
  if (!RESOURCE_AnswerRead(object, source, block, &stream))
    return Refuse(__func__, ERR_Administrator, "Failed to return streaming block.\n");
  return 1;
}

MODULE_BEGIN_CLASSES
MODULE_CLASS(WavClass, "SoundResourceClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(WavClass, "Create", WavClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(WavClass, "Remove", WavClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(WavClass, "MethodList", WavClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(WavClass, "Startup", WavClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(WavClass, "Cleanup", WavClass_Cleanup, OBJSYS_LevelSystem)
MODULE_METHOD(WavClass, "GetSize", WavClass_GetSize, OBJSYS_LevelSystem)
MODULE_METHOD(WavClass, "GetFormat", WavClass_GetFormat, OBJSYS_LevelSystem)
MODULE_METHOD(WavClass, "Read", WavClass_Read, OBJSYS_LevelSystem)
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
MODULE_DEFINE_CLASSES("wav", WAV_Startup, nullptr, WAV_Cleanup)
MODULE_PUBLISH_TABLES(WAV_GetModuleTables)
