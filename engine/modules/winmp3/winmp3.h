// Mp3Class: the sound resource of MPEG audio files, its record, the file and stream functions that open, read and
// convert a file chunk by chunk, and the module's conversion buffers.
#pragma once
#include <cstdint>

#include "kernel/file/file.h"
#include "kernel/memory/contain/contain.h"
#include "modules/resource/resource.h"

struct PLAT_Mp3Stream;

// A conversion buffer: a zero-filled block of the kernel's allocator. memoryHandle is the block
// as it was allocated, bytes its first byte (the same block here), size the valid bytes.
struct ACMMEM_Buffer {
  void *memoryHandle;
  uint8_t *bytes;
  uint32_t size;
};

// The PCM format that the conversion stream gives, laid out as the platform's 18-byte wave format.
#pragma pack(push, 1)
struct WINMP3_WaveFormat {
  uint16_t formatTag;
  uint16_t channels;
  uint32_t samplesPerSecond;
  uint32_t averageBytesPerSecond;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
  uint16_t extraSize;
};
#pragma pack(pop)
static_assert(sizeof(WINMP3_WaveFormat) == 18);

enum : uint32_t { WINMP3_SourceFormatSize = 40 };

// An Mp3Class object. From a successful Startup to Cleanup the file and the stream are open and
// the header and formats do not change; the list lock is the object's lock for Reads.
struct Mp3Class_Record {
  SoundResourceClass_Record Resource;
  char *fileName;             // the object's copy of its Startup text
  FILE_Handle *file;
  uint32_t firstFrameOffset;  // positions count compressed bytes from here
  PLAT_Mp3Stream *stream;
  uint8_t header[4];          // the first frame header, as read
  uint8_t sourceFormat[WINMP3_SourceFormatSize];
  WINMP3_WaveFormat destinationFormat;
  ACMMEM_Buffer chunkBuffer;  // holds memory only inside a Read
  MEM_ArrayClass<ACMMEM_Buffer> *bufferList;  // decoded PCM not yet delivered, oldest first
  // The position at which the waiting PCM and the stream's state continue; valid only while
  // streamAt is set. A Read elsewhere starts the stream afresh.
  uint32_t streamPosition;
  uint32_t streamAt;
  uint32_t streamEnd;  // set once a chunk reached the end of the file or the decoder lost the stream
};

// The file and stream functions, each on one object. OpenFile opens fileName, finds the first
// frame, builds both formats and opens the stream; on failure nothing stays open. SeekHeader
// sets header and firstFrameOffset. GetFrameSize sets chunkBuffer.size to the chunk length.
// ReadFrame allocates chunkBuffer and reads one chunk at the file's offset. ConvertFrame decodes
// chunkBuffer and queues its PCM on bufferList. FreeFrame releases chunkBuffer. CloseFile closes
// file and stream and releases bufferList with every record.
uint32_t WINMP3_OpenFile(Mp3Class_Record *record);
uint32_t WINMP3_SeekHeader(Mp3Class_Record *record);
uint32_t WINMP3_GetFormat(Mp3Class_Record *record);
uint32_t WINMP3_GetFrameSize(Mp3Class_Record *record);
uint32_t WINMP3_ReadFrame(Mp3Class_Record *record);
uint32_t WINMP3_ConvertFrame(Mp3Class_Record *record);
uint32_t WINMP3_FreeFrame(Mp3Class_Record *record);
uint32_t WINMP3_CloseFile(Mp3Class_Record *record);
// Starts the stream afresh for a Read at another position: drops the waiting PCM and resets the
// stream. 1, or 0 with a message.
uint32_t WINMP3_ResetStream(Mp3Class_Record *record);
// The PCM bytes that decoding the file from its first frame gives, from a scan of its frames that
// leaves the file's offset where it was. 1, or 0 with a message.
uint32_t WINMP3_ScanSize(Mp3Class_Record *record, uint32_t *size);

// The conversion buffers, allocated and freed under the module lock. Alloc gives the record a
// zero-filled block of size bytes (its size field untouched); Free releases the record's block (a
// record without one is let be).
uint32_t ACMMEM_Alloc(uint32_t size, ACMMEM_Buffer *record);
uint32_t ACMMEM_Free(ACMMEM_Buffer *record);

// The class's handlers. Startup takes the whole Startup text as the file name; a Read's position
// counts compressed bytes from the first frame header.
uint32_t Mp3Class_Create(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                         OBJSYS_MethodBlock *block);
uint32_t Mp3Class_Remove(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                         OBJSYS_MethodBlock *block);
uint32_t Mp3Class_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                             OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t Mp3Class_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block);
uint32_t Mp3Class_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block);
uint32_t Mp3Class_GetSize(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block);
uint32_t Mp3Class_GetFormat(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                            OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t Mp3Class_Read(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                       OBJSYS_MethodBlock *block);

// The module's tables, for tests.
struct MODULE_ClassGlueRecord;
const MODULE_ClassGlueRecord *WINMP3_GetModuleTables();
