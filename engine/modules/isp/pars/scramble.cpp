// The script scrambler: marker, multipliers and default key prepared once, word transforms, script keys, the writer of scrambled files, and whole-file writes.
#include "modules/isp/pars/scramble.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"

namespace {

const uint32_t ISP_Marker = 0xC3EF9B81u;

// The multipliers as stored; each is multiplied by its factor once before its first use, so the
// program holds neither multiplier whole until it runs.
uint32_t ISP_WriterMultiplier = 0xD381B233u;
uint32_t ISP_ReaderMultiplier = 0xFA453837u;
const uint32_t ISP_WriterFactor = 0xE5BBE335u;
const uint32_t ISP_ReaderFactor = 0xCD251489u;

// The two words whose sum is the default script key; the second is doubled and multiplied by its
// factor once, before its first use.
const uint32_t ISP_KeyWordLow = 0x4C1D7A93u;
uint32_t ISP_KeyWordHigh = 0x2B8E61F5u;
const uint32_t ISP_KeyWordFactor = 0x9D2C5681u;

// The text hash of String keys.
const uint32_t ISP_KeyHashStart = 0x7A3C91E5u;
const uint32_t ISP_KeyHashMultiplier = 0x2F6B4AD3u;

std::once_flag ISP_Prepared;

// Reports "<before>\"<name>\"<after>" as an Error at level User under the function's name.
void ISP_ReportName(uint16_t line, const char *function, const char *before, const char *name, const char *after) {
  GUI_StringClass text;
  text.AddString(before).AddChar('"').AddString(name).AddChar('"').AddString(after);
  ERR_PushMessageDefine(__FILE__, line, function, ERR_Error, ERR_User, text.GetData() ? text.GetData() : before);
}

// A name for the temporary file of a whole-file write: beside the file, so that it can take the
// file's place in one step, and one that no other write of this or another process picks.
std::string ISP_TemporaryName(const char *path) {
  static std::atomic<uint32_t> counter{0};
  // Where this process's data lies and when it first wrote differ between processes.
  static const uint64_t process =
      (uint64_t)(uintptr_t)&counter ^ (uint64_t)std::chrono::system_clock::now().time_since_epoch().count();
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".%016llx%08x.part", (unsigned long long)process,
                counter.fetch_add(1, std::memory_order_relaxed));
  std::string name = path;
  for (char &c : name)
    if (c == '\\') c = '/';
  return name + suffix;
}

}  // namespace

uint32_t ISP_PrepareScrambler() {
  std::call_once(ISP_Prepared, [] {
    ISP_WriterMultiplier *= ISP_WriterFactor;
    ISP_ReaderMultiplier *= ISP_ReaderFactor;
    ISP_KeyWordHigh = ISP_KeyWordHigh * 2u * ISP_KeyWordFactor;
  });
  return 1;
}

uint32_t ISP_ScrambledFileMarker() { return ISP_Marker; }

uint32_t ISP_IsScrambledFileMarker(const uint8_t *bytes) {
  return bytes[0] == (uint8_t)(ISP_Marker >> 24) && bytes[1] == (uint8_t)(ISP_Marker >> 16) &&
         bytes[2] == (uint8_t)(ISP_Marker >> 8) && bytes[3] == (uint8_t)ISP_Marker;
}

uint32_t ISP_ScrambleWord(uint32_t word, uint32_t key) {
  ISP_PrepareScrambler();
  const uint32_t c = ISP_WriterMultiplier;
  return word * c * c + c * key;
}

uint32_t ISP_UnscrambleWord(uint32_t word, uint32_t key) {
  ISP_PrepareScrambler();
  const uint32_t d = ISP_ReaderMultiplier;
  return word * d * d - d * key;
}

uint32_t ISP_DefaultScriptKey() {
  ISP_PrepareScrambler();
  return ISP_KeyWordLow + ISP_KeyWordHigh;
}

uint32_t ISP_TextScriptKey(const char *text) {
  uint32_t hash = ISP_KeyHashStart;
  for (const char *c = text ? text : ""; *c; c++) hash = (hash + (uint32_t)(int32_t)(int8_t)*c) * ISP_KeyHashMultiplier;
  return hash;
}

uint32_t ISP_EncodeString(const uint8_t *bytes, uint32_t count, uint8_t **image, uint32_t *imageSize, uint32_t key) {
  const uint64_t size = 4u + (((uint64_t)count + 3u) & ~(uint64_t)3u);
  uint8_t *out = size <= 0xFFFFFFFFu ? (uint8_t *)MEM_GetMem((uint32_t)size) : nullptr;
  if (!out) {
    ERR_PushMessage(ERR_Error, ERR_User, "Encode, Failed to allocate target buffer.\n");
    return 0;
  }
  out[0] = (uint8_t)(ISP_Marker >> 24);
  out[1] = (uint8_t)(ISP_Marker >> 16);
  out[2] = (uint8_t)(ISP_Marker >> 8);
  out[3] = (uint8_t)ISP_Marker;
  for (uint32_t at = 0, i = 4; at < count; at += 4, i += 4) {
    uint32_t word = 0;
    for (uint32_t b = 0; b < 4 && at + b < count; b++) word |= (uint32_t)bytes[at + b] << (8 * b);
    const uint32_t stored = ISP_ScrambleWord(word, key);
    out[i] = (uint8_t)stored;
    out[i + 1] = (uint8_t)(stored >> 8);
    out[i + 2] = (uint8_t)(stored >> 16);
    out[i + 3] = (uint8_t)(stored >> 24);
  }
  *image = out;
  *imageSize = (uint32_t)size;
  return 1;
}

uint32_t ISP_EncodeFile(const char *source, const char *target, uint32_t key) {
  return ISP_EncodeFileNamed(source, source, target, target, key);
}

uint32_t ISP_EncodeFileNamed(const char *sourcePath, const char *sourceName, const char *targetPath,
                             const char *targetName, uint32_t key) {
  static const char *const function = "ISP_EncodeFile";
  FILE_Handle *file = FILE_OpenFileDefine(sourcePath, FILE_ModeRead, __FILE__, (uint16_t)__LINE__);
  if (!file) {
    ISP_ReportName((uint16_t)__LINE__, function, "Failed to open file ", sourceName, ".\n");
    return 0;
  }
  const uint32_t length = FILE_GetFileLength(file);
  uint8_t *plain = (uint8_t *)MEM_GetMem(length);
  if (!plain) {
    ISP_ReportName((uint16_t)__LINE__, function, "Failed to allocate buffer for file ", sourceName, ".\n");
    FILE_CloseFile(file);
    return 0;
  }
  // The file must end where its length said: a short read, or bytes beyond a length that 32 bits
  // cannot count, would scramble a part of it as if it were the whole.
  uint8_t beyond;
  const uint32_t whole =
      FILE_ReadBinary(plain, length, file) && !FILE_ReadBinary(&beyond, 1, file) && FILE_EndOfFile(file);
  FILE_CloseFile(file);
  if (!whole) {
    ISP_ReportName((uint16_t)__LINE__, function, "Failed to read file ", sourceName, ".\n");
    MEM_FreeMem(&plain);
    return 0;
  }
  uint8_t *image = nullptr;
  uint32_t imageSize = 0;
  const uint32_t encoded = ISP_EncodeString(plain, length, &image, &imageSize, key);
  MEM_FreeMem(&plain);
  if (!encoded) return 0;
  const uint32_t written = ISP_WriteFileWhole(targetPath, image, imageSize);
  MEM_FreeMem(&image);
  if (written == ISP_FileNotOpened) {
    ISP_ReportName((uint16_t)__LINE__, function, "Failed to open file ", targetName, ".\n");
    return 0;
  }
  if (written != ISP_FileWritten) {
    ISP_ReportName((uint16_t)__LINE__, function, "Failed to write file ", targetName, ".\n");
    return 0;
  }
  return 1;
}

uint32_t ISP_WriteFileWhole(const char *path, const void *bytes, uint32_t count) {
  if (!path || !*path) return ISP_FileNotOpened;
  const std::string temporary = ISP_TemporaryName(path);
  FILE_Handle *file = FILE_OpenFileDefine(temporary.c_str(), FILE_ModeWrite, __FILE__, (uint16_t)__LINE__);
  if (!file) return ISP_FileNotOpened;
  // Bytes still buffered may fail to reach the file only when they are flushed.
  uint32_t ok = FILE_WriteBinary(bytes, count, file) == count;
  ok = ok && std::fflush(file->stream) == 0 && !std::ferror(file->stream);
  FILE_CloseFile(file);
  std::string final = path;
  for (char &c : final)
    if (c == '\\') c = '/';
  if (ok && std::rename(temporary.c_str(), final.c_str()) == 0) return ISP_FileWritten;
  FILE_DeleteFile(temporary.c_str());
  return ISP_FileNotWritten;
}
