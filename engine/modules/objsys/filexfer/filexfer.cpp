// Remote file transfer: PutFile on the sending machine, CreateFile, WriteFile and CloseFile on the receiving one,
// SetFileBuffer.
#include "modules/objsys/filexfer/filexfer.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "kernel/error/error.h"
#include "modules/objsys/classes/classes.h"
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "kernel/gui/guistring.h"
#include "kernel/kernel.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/reply/reply.h"
#include "modules/objsys/remote/remote.h"

const char OBJSYS_ReceiveDirectory[] = "received";

namespace {

constexpr uint32_t NameField = 32;      // the file-name field of CreateFile and CloseFile
constexpr uint32_t WriteHeader = 28;    // offset of the data in a WriteFile block
constexpr uint32_t WriteOverhead = 31;  // header, pad, handle and three trailing bytes
constexpr uint32_t WriteFixed = 8;      // payload bytes of a WriteFile block besides the data
constexpr uint32_t CloseHandleAt = 56;  // offset of the handle in a CloseFile block
constexpr uint32_t CloseLengthAt = 60;  // offset of the sender's file length in a CloseFile block

#pragma pack(push, 1)
// The CloseFile request with the length of the sender's file behind the handle: the receiving
// side puts the file under its name only when it holds that many bytes, so a transfer cut short
// never stands as the whole file. A receiver that reads only the first 60 bytes sees the request
// as before; a request of 60 bytes, which carries no length, counts as complete.
struct CloseWithLengthBlock : OBJSYS_CloseFileBlock {
  uint64_t length;
  CloseWithLengthBlock() : OBJSYS_CloseFileBlock("CloseFile"), length(0) {
    OBJSYS_InitSizedBlock(this, "CloseFile", sizeof(*this));
  }
};
#pragma pack(pop)
static_assert(sizeof(CloseWithLengthBlock) == CloseLengthAt + sizeof(uint64_t));

// Set once at program start, kept over a restart; no lock, one word.
std::atomic<uint32_t> fileBuffer{OBJSYS_FileBufferDefault};

// One file this machine receives: written under a temporary name in the receive directory and
// put under its own name when its sender closes it, unless a write failed.
struct Incoming {
  uint32_t handle;
  OBJSYS_ObjectIdClass sender;  // only the machine that created it may write and close it
  FILE_Handle *file;
  std::string temporary, final;
  uint64_t written;
  bool failed;
};
std::mutex incomingLock;
std::vector<Incoming> incoming;
uint32_t nextHandle = 0;

uint32_t ReadWord(const OBJSYS_MethodBlock *block, uint32_t offset) {
  uint32_t word;
  memcpy(&word, reinterpret_cast<const uint8_t *>(block) + offset, sizeof(word));
  return word;
}

// The name in a 32-byte field at offset 23, or null when it has no terminating zero there.
const char *FieldName(const OBJSYS_MethodBlock *block) {
  const char *field = reinterpret_cast<const char *>(OBJSYS_GetBlockPayload(block));
  return memchr(field, 0, NameField) != nullptr ? field : nullptr;
}

// A name that stays inside the receive directory and prints as one line: not empty, no
// separators, drive colon or control characters, and not a step to this or the parent directory.
bool IsPlainName(const char *name) {
  if (name == nullptr || name[0] == '\0' || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
  for (const char *p = name; *p != '\0'; ++p)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return false;
  return strpbrk(name, "/\\:") == nullptr;
}

std::string ReceivePath() {
  const char *working = FILE_GetWorkingDir();
  std::string directory = working != nullptr && working[0] != '\0' ? working : ".";
  if (directory.back() != '/') directory += '/';
  return directory + OBJSYS_ReceiveDirectory;
}

void Print(const std::string &text) { GUI_PrintColorDefine(0, text.c_str()); }

// Closes the file of the record; when kept and no write failed its bytes go under the final
// name, replacing a file of that name in one step. Otherwise the temporary file goes. true when
// the file is in place.
bool Finish(Incoming &record, bool keep) {
  // Bytes still buffered may fail to reach the disk only now.
  if (std::fflush(record.file->stream) != 0 || std::ferror(record.file->stream)) record.failed = true;
  FILE_CloseFile(record.file);
  record.file = nullptr;
  if (keep && !record.failed && std::rename(record.temporary.c_str(), record.final.c_str()) == 0) return true;
  FILE_DeleteFile(record.temporary.c_str());
  return false;
}

// Index of the open transfer of the handle created by that machine; -1 when there is none.
int FindIncoming(uint32_t handle, const OBJSYS_ObjectIdClass &sender) {
  for (size_t i = 0; i < incoming.size(); i++)
    if (incoming[i].handle == handle && OBJSYS_IsSameMachine(incoming[i].sender, sender)) return static_cast<int>(i);
  return -1;
}

// Opens the temporary file of a new transfer and records it; its handle, or 0 after the message.
uint32_t OpenIncoming(const char *name, const OBJSYS_ObjectIdClass &sender) {
  std::lock_guard<std::mutex> guard(incomingLock);
  if (incoming.size() >= OBJSYS_ReceiveFilesOpen) return 0;
  const std::string directory = ReceivePath();
  if (!FILE_IsDirectory(directory.c_str())) FILE_MkDir(directory.c_str());
  uint32_t handle = ++nextHandle;
  if (handle == 0) handle = ++nextHandle;
  Incoming record{
      handle, sender, nullptr, directory + "/." + name + "." + std::to_string(handle) + ".part", directory + "/" + name,
      0,      false};
  record.file = FILE_OpenFileDefine(record.temporary.c_str(), FILE_ModeWrite, __FILE__, (uint16_t)__LINE__);
  if (record.file == nullptr) return 0;
  incoming.push_back(record);
  return handle;
}

// Sends the one-word answer of the request in the form of the automatic acknowledge, and keeps
// the dispatcher from sending one of its own.
uint32_t Answer(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block, uint32_t value) {
  OBJSYS_ValueBlock answer("", value);
  answer.syncId = block->syncId;
  answer.flags = OBJSYS_BlockAnswer | OBJSYS_BlockAsync | OBJSYS_BlockChannel;
  block->flags |= OBJSYS_BlockAsync;
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  return source != nullptr && OBJSYS_CallMethodAsyncId(source, &self, &answer) ? 1 : 0;
}

uint32_t AnswerValue(const OBJSYS_MethodBlock *answer) {
  if (answer == nullptr || answer->length < sizeof(OBJSYS_ValueBlock) - OBJSYS_BlockHeaderSize) return 0;
  return ReadWord(answer, OBJSYS_BlockHeaderSize + 1);
}

// The part of the path after its last "/", or else after its last "\", cut to 31 characters.
std::string RemoteName(const char *path) {
  const char *name = strrchr(path, '/');
  if (name == nullptr) name = strrchr(path, '\\');
  name = name != nullptr ? name + 1 : path;
  return std::string(name, strnlen(name, NameField - 1));
}

std::string Progress(const char *fileName, uint64_t sent, uint64_t length) {
  GUI_StringClass text;
  text.AddString("\r\"").AddString(fileName).AddString("\", ");
  text.AddFloat(static_cast<float>(100.0 * static_cast<double>(sent) / static_cast<double>(length)));
  text.AddString(" % transmitted");
  return text.GetData();
}

}  // namespace

uint32_t OBJSYS_GetFileBuffer() { return fileBuffer.load(); }

uint32_t OBJSYS_CleanupFileTransfer() {
  std::lock_guard<std::mutex> guard(incomingLock);
  for (Incoming &record : incoming) Finish(record, false);
  incoming.clear();
  incoming.shrink_to_fit();
  return 1;
}

uint32_t OBJSYS_DropReceivedFiles(const OBJSYS_ObjectIdClass *machine) {
  if (machine == nullptr) return 0;
  std::lock_guard<std::mutex> guard(incomingLock);
  uint32_t dropped = 0;
  for (size_t i = incoming.size(); i > 0; i--) {
    if (!OBJSYS_IsSameMachine(incoming[i - 1].sender, *machine)) continue;
    Finish(incoming[i - 1], false);
    incoming.erase(incoming.begin() + static_cast<std::ptrdiff_t>(i - 1));
    dropped++;
  }
  return dropped;
}

uint32_t NetworkClass_PutFile(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const OBJSYS_Words words(block);
  if (!words.IsValid()) return 0;
  if (words.Count() != 2) {
    OBJSYS_PrintDefine(source, object, classRecord, block, "Usage: PutFile MachineName FileName\n");
    return 0;
  }
  const std::string machine = words[0], fileName = words[1];
  const std::string path = "/Root/" + machine + "/Network";
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  OBJSYS_ObjectIdClass target{};
  if (!OBJSYS_GetObjectByPath(&root, path.c_str(), &target)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, ("Failed to get object \"" + path + "\".\n").c_str());
    return 0;
  }
  FILE_Handle *file = FILE_OpenFileDefine(fileName.c_str(), FILE_ModeRead, __FILE__, (uint16_t)__LINE__);
  if (file == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_User, ("Failed to open file \"" + fileName + "\".\n").c_str());
    return 0;
  }
  const uint32_t length = FILE_GetFileLength(file);
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);

  OBJSYS_CreateFileBlock create("CreateFile");
  const std::string remoteName = RemoteName(fileName.c_str());
  memcpy(create.data, remoteName.c_str(), remoteName.size());
  OBJSYS_MethodBlock *answer = nullptr;
  if (!OBJSYS_CallMethodSyncId(&target, &self, &create, &answer) || answer == nullptr) {
    OBJSYS_ReleaseBlock(answer);
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to create remote file.\n");
    FILE_CloseFile(file);
    return 0;
  }
  const uint32_t handle = AnswerValue(answer);
  OBJSYS_ReleaseBlock(answer);
  if (handle == 0) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed create remote file.\n");
    FILE_CloseFile(file);
    return 0;
  }

  // The chunk size of this transfer, whatever SetFileBuffer does meanwhile.
  const uint32_t chunk = OBJSYS_GetFileBuffer();
  uint8_t *write = static_cast<uint8_t *>(MEM_GetMem(chunk + WriteOverhead));
  if (write == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Insufficient memory for write block.\n");
    FILE_CloseFile(file);
    return 0;
  }
  OBJSYS_MethodBlock *writeBlock = new (write) OBJSYS_MethodBlock;
  OBJSYS_InitBlock(writeBlock, "WriteFile", chunk + WriteOverhead, 0, 0, OBJSYS_LevelSystem);
  write[OBJSYS_BlockHeaderSize] = 0;
  memcpy(write + OBJSYS_BlockHeaderSize + 1, &handle, sizeof(handle));

  uint64_t sent = 0;
  bool writeFailed = false;
  while (sent < length) {
    if (!KRN_Update()) break;
    const int32_t before = FILE_GetFileOffset(file);
    FILE_ReadBinary(write + WriteHeader, chunk, file);
    const int32_t after = FILE_GetFileOffset(file);
    const uint32_t count = after > before ? static_cast<uint32_t>(after - before) : 0;
    // A read that brings nothing (the file shrank or cannot be read) ends the transfer.
    if (count == 0) break;
    memset(write + WriteHeader + count, 0, 3);
    writeBlock->length = count + WriteFixed;
    sent += count;
    OBJSYS_MethodBlock *written = nullptr;
    const bool called = OBJSYS_CallMethodSyncId(&target, &self, writeBlock, &written) && written != nullptr;
    const uint32_t result = AnswerValue(written);
    OBJSYS_ReleaseBlock(written);
    if (!called || result == 0) {
      ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to write remote file.\n");
      writeFailed = true;
      break;
    }
    Print(Progress(fileName.c_str(), sent, length));
  }

  // Sent in every case, so that the receiving side never keeps the file open. It carries the
  // file's length, so that a transfer cut short is not put under the name. A whole transfer waits
  // for the answer: success is reported only for a file that the other side has put in place.
  CloseWithLengthBlock close;
  memcpy(close.data, create.data, NameField);
  close.word = handle;
  close.length = length;
  bool closed = true;
  if (!writeFailed && sent == length) {
    OBJSYS_MethodBlock *answer = nullptr;
    closed = OBJSYS_CallMethodSyncId(&target, &self, &close, &answer) && answer != nullptr && AnswerValue(answer) != 0;
    OBJSYS_ReleaseBlock(answer);
    if (!closed) ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to close remote file.\n");
  } else if (!OBJSYS_CallMethodAsyncId(&target, &self, &close)) {
    ERR_PushMessage(ERR_Warning, ERR_Administrator, "Failed to close remote file.\n");
  }
  MEM_FreeMem(&write);
  FILE_CloseFile(file);
  if (writeFailed || !closed) return 0;

  const std::string reply = sent < length ? "\nPartially (" + std::to_string(sent) + " of " + std::to_string(length) +
                                                " bytes) sent \"" + fileName + "\".\n"
                                          : "\nSuccesfully sent \"" + fileName + "\".\n";
  OBJSYS_PrintDefine(source, object, classRecord, block, reply.c_str());
  return 1;
}

uint32_t NetworkClass_CreateFile(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                                 OBJSYS_MethodBlock *block) {
  const char *name = block->length >= NameField ? FieldName(block) : nullptr;
  Print(std::string("Creating file \"") + (name != nullptr ? name : "") + "\".\n");
  // Only a machine checked in here may leave files, and only under a plain name.
  uint32_t handle = 0;
  if (IsPlainName(name) && OBJSYS_IsMachineCheckedIn(source)) handle = OpenIncoming(name, *source);
  if (handle == 0) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to open file.\n");
    return 0;
  }
  if (!Answer(object, source, block, handle)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to call response method.\n");
    std::lock_guard<std::mutex> guard(incomingLock);
    const int index = FindIncoming(handle, *source);
    if (index >= 0) {
      Finish(incoming[static_cast<size_t>(index)], false);
      incoming.erase(incoming.begin() + index);
    }
    return 0;
  }
  return 1;
}

uint32_t NetworkClass_WriteFile(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                                OBJSYS_MethodBlock *block) {
  if (block->length < WriteFixed || source == nullptr) return 0;
  const uint32_t count = block->length - WriteFixed;
  Print("Writing file, " + std::to_string(count) + " bytes.\n");
  std::lock_guard<std::mutex> guard(incomingLock);
  const int index = FindIncoming(ReadWord(block, OBJSYS_BlockHeaderSize + 1), *source);
  if (index < 0) return 0;
  Incoming &record = incoming[static_cast<size_t>(index)];
  if (record.failed) return 0;
  // The answer carries the write's real result, so the sender learns of a full disk.
  if (record.written + count > OBJSYS_ReceiveFileCap ||
      (count > 0 &&
       FILE_WriteBinary(reinterpret_cast<const uint8_t *>(block) + WriteHeader, count, record.file) != count)) {
    record.failed = true;
    return 0;
  }
  record.written += count;
  return 1;
}

uint32_t NetworkClass_CloseFile(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                                OBJSYS_MethodBlock *block) {
  if (block->length < CloseHandleAt + sizeof(uint32_t) - OBJSYS_BlockHeaderSize || source == nullptr) return 0;
  const char *name = FieldName(block);
  Print(std::string("Closing file \"") + (name != nullptr ? name : "") + "\".\n");
  // A request that carries the sender's file length keeps the file only when all of it came,
  // and answers whether the file is now in place.
  const bool withLength = block->length >= CloseLengthAt + sizeof(uint64_t) - OBJSYS_BlockHeaderSize;
  uint64_t length = 0;
  if (withLength) memcpy(&length, reinterpret_cast<const uint8_t *>(block) + CloseLengthAt, sizeof(length));
  std::lock_guard<std::mutex> guard(incomingLock);
  const int index = FindIncoming(ReadWord(block, CloseHandleAt), *source);
  if (index < 0) return withLength ? 0 : 1;
  Incoming &record = incoming[static_cast<size_t>(index)];
  const bool placed = Finish(record, !withLength || record.written == length);
  incoming.erase(incoming.begin() + index);
  return placed || !withLength ? 1 : 0;
}

uint32_t NetworkClass_SetFileBuffer(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                    OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const char *text = OBJSYS_GetBlockString(block);
  if (text == nullptr || text[0] == '\0') {
    const std::string reply = "Current size of file buffer is " + std::to_string(OBJSYS_GetFileBuffer()) + " bytes.\n";
    OBJSYS_PrintDefine(source, object, classRecord, block, reply.c_str());
    return 1;
  }
  const int32_t size = STR_AscToInt(text);
  if (size < 1 || static_cast<uint32_t>(size) > OBJSYS_FileBufferMax) {
    const std::string reply =
        "Size of file buffer must be from 1 to " + std::to_string(OBJSYS_FileBufferMax) + " bytes.\n";
    OBJSYS_PrintDefine(source, object, classRecord, block, reply.c_str());
    return 0;
  }
  fileBuffer.store(static_cast<uint32_t>(size));
  return 1;
}
