// Remote file transfer: PutFile sends a local file in chunks to another machine's Network object, which writes it into
// its receive directory.
#pragma once
#include <cstdint>

#include "modules/objsys/base/object.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/objectid/objectid.h"

enum : uint32_t {
  OBJSYS_FileBufferDefault = 4096,     // chunk size at program start
  OBJSYS_FileBufferMax = 16u << 20,    // the largest chunk SetFileBuffer takes
  OBJSYS_ReceiveFileCap = 256u << 20,  // the most bytes one received file may hold
  OBJSYS_ReceiveFilesOpen = 16         // transfers one machine receives at one time
};

// The directory below the working directory where files from other machines land.
extern const char OBJSYS_ReceiveDirectory[];

// The current chunk size of PutFile.
uint32_t OBJSYS_GetFileBuffer();
// Closes every received file that its sender never closed and removes what it held; part of the
// object system's clean-up. 1.
uint32_t OBJSYS_CleanupFileTransfer();
// The same for the files one machine (driver id and address of the id) was sending: called when
// it checks out or is removed, so that a machine that left holds no transfer slot. The number of
// files dropped.
uint32_t OBJSYS_DropReceivedFiles(const OBJSYS_ObjectIdClass *machine);

// PutFile MachineName FileName (level "user"): copies the file to that machine's receive directory.
uint32_t NetworkClass_PutFile(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
// The receiving side (level "system"): opens a file and answers its transfer handle, writes one
// chunk and answers the write's result, closes the file and puts it under its name (replacing a
// file of that name) when all of it came.
uint32_t NetworkClass_CreateFile(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t NetworkClass_WriteFile(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t NetworkClass_CloseFile(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
// SetFileBuffer [Size] (level "user"): replies the chunk size, or sets it.
uint32_t NetworkClass_SetFileBuffer(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                    OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
