// WavClass: the sound resource of RIFF WAVE files of PCM samples, its record, handlers and the chunk walk that opens a file.
#pragma once
#include <cstdint>

#include "kernel/file/file.h"
#include "modules/resource/resource.h"

// A WavClass object: the sound resource's record, then what the file's chunks gave. From a
// successful Startup to Cleanup the file is open and the fields do not change.
struct WavClass_Record {
  SoundResourceClass_Record Resource;
  char *fileName;       // the object's copy of its Startup text
  uint32_t dataOffset;  // file offset of the data chunk's first byte
  uint32_t dataSize;    // the data chunk's declared size, as the file states it
  FILE_Handle *file;
  uint32_t channels;
  uint32_t bitsPerSample;
  uint32_t samplesPerSecond;
};

// Opens fileName for raw reading and walks its chunks until it has a valid PCM format chunk and
// a data chunk: the file stays open. 0 after the walk's messages, with nothing open.
uint32_t WAV_OpenFile(WavClass_Record *record);
// Closes the file when one is open; 1.
uint32_t WAV_CloseFile(WavClass_Record *record);

// The class's handlers. Startup takes the whole Startup text as the file name; a Read's
// position is a byte offset into the data chunk's body.
uint32_t WavClass_Create(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                         OBJSYS_MethodBlock *block);
uint32_t WavClass_Remove(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                         OBJSYS_MethodBlock *block);
uint32_t WavClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                             OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t WavClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block);
uint32_t WavClass_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block);
uint32_t WavClass_GetSize(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block);
uint32_t WavClass_GetFormat(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                            OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t WavClass_Read(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                       OBJSYS_MethodBlock *block);

// The module's tables, for tests.
struct MODULE_ClassGlueRecord;
const MODULE_ClassGlueRecord *WAV_GetModuleTables();
