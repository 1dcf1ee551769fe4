// Open files, single-file operations, directories and the remembered working and project
// directories of the file unit.
#include "kernel/file/file.h"
#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "platform/system/files.h"

static char *FILE_WorkingDir = nullptr;
static char *FILE_ProjectDir = nullptr;

// A new copy of the text, allocated with the file unit's own source position.
static char *FILE_Copy(const char *text) { return STR_StringDup(text); }

// A new text of three parts (for the texts of messages).
static char *FILE_Join(const char *a, const char *b, const char *c) {
  char *joined = STR_StringCat(a, b);
  if (joined && !STR_StringAdd(&joined, c)) MEM_FreeMem(&joined), joined = nullptr;
  return joined;
}

// The form of a path that the host system takes: a new copy with every "\" turned into "/".
static char *FILE_HostPath(const char *path) {
  char *copy = FILE_Copy(path);
  if (copy) FILE_ConvertBackslashToSlash(copy);
  return copy;
}

FILE_Handle *FILE_OpenFileDefine(const char *name, uint32_t mode, const char *sourceFile, uint16_t sourceLine) {
  static const char *const access[] = {"r", "w", "a"};
  if (!name || (mode & 3) == 3) return nullptr;
  FILE_Handle *file = (FILE_Handle *)MEM_GetMemDefine(sizeof(FILE_Handle), sourceFile, sourceLine);
  if (!file) return nullptr;
  char *hostName = FILE_HostPath(name);
  file->stream = hostName ? PLAT_OpenStream(hostName, access[mode & 3]) : nullptr;
  file->lastCount = 0;
  file->textMode = (mode & FILE_ModeText) ? 1 : 0;
  if (hostName) MEM_FreeMem(&hostName);
  if (!file->stream) {
    MEM_FreeMemDefine(&file, sourceFile, sourceLine);
    return nullptr;
  }
  return file;
}

uint32_t FILE_CloseFile(FILE_Handle *file) {
  if (!file) return 0;
  if (file->stream) fclose(file->stream);
  MEM_FreeMem(&file);
  return 1;
}

uint32_t FILE_ReadBinary(void *buffer, uint32_t count, FILE_Handle *file) {
  if (!file) return 0;
  if (!file->stream) {
    file->lastCount = 0;
    return 0;
  }
  file->lastCount = (uint32_t)fread(buffer, 1, count, file->stream);
  return file->lastCount == count;
}

uint32_t FILE_WriteBinary(const void *buffer, uint32_t count, FILE_Handle *file) {
  if (!file || !file->stream) return 0;
  return (uint32_t)fwrite(buffer, 1, count, file->stream);
}

// One line, its line feed kept. Files opened as text read a carriage return and line feed
// as a bare line feed, whichever system wrote them.
uint32_t FILE_ReadTextLength(char *buffer, uint32_t size, FILE_Handle *file, uint32_t *length) {
  if (length) *length = 0;
  if (!file || !file->stream || !buffer || size < 2) return 0;
  uint32_t count = 0;
  int c = 0;
  while (count + 1 < size && (c = getc(file->stream)) != EOF) {
    buffer[count++] = (char)c;
    if (c == '\n') break;
  }
  if (count == 0) return 0;
  if (file->textMode) {
    if (count >= 2 && buffer[count - 2] == '\r' && buffer[count - 1] == '\n') {
      buffer[count - 2] = '\n';
      count--;
    } else if (buffer[count - 1] == '\r') {
      int next = getc(file->stream);
      if (next == '\n')
        buffer[count - 1] = '\n';
      else if (next != EOF)
        ungetc(next, file->stream);
    }
  }
  buffer[count] = 0;
  if (length) *length = count;
  return 1;
}

uint32_t FILE_ReadText(char *buffer, uint32_t size, FILE_Handle *file) {
  return FILE_ReadTextLength(buffer, size, file, nullptr);
}

uint32_t FILE_WriteText(const char *text, uint32_t, FILE_Handle *file) {
  if (!file || !file->stream || !text) return 0;
  return fputs(text, file->stream) >= 0;
}

// The text goes out as it is; a "%" in it is an ordinary character.
uint32_t FILE_PrintFileDefine(FILE_Handle *file, const char *text) {
  if (!file || !file->stream || !text) return 0;
  return fwrite(text, 1, STR_StringLen(text), file->stream) > 0;
}

int32_t FILE_GetFileOffset(FILE_Handle *file) {
  if (!file || !file->stream) return -1;
  off_t offset = ftello(file->stream);
  if (offset < 0 || offset > 0x7FFFFFFF) return -1;
  return (int32_t)offset;
}

uint32_t FILE_SetFileOffset(FILE_Handle *file, uint32_t offset) {
  if (!file || !file->stream) return 1;
  return fseeko(file->stream, (off_t)offset, SEEK_SET) != 0;
}

// The length, with the offset the same afterwards; 0 when it cannot be taken or does not
// fit in 32 bits.
uint32_t FILE_GetFileLength(FILE_Handle *file) {
  if (!file || !file->stream) return 0;
  off_t current = ftello(file->stream);
  if (current < 0 || fseeko(file->stream, 0, SEEK_END) != 0) return 0;
  off_t length = ftello(file->stream);
  fseeko(file->stream, current, SEEK_SET);
  if (length < 0 || length > (off_t)0xFFFFFFFFu) return 0;
  return (uint32_t)length;
}

uint32_t FILE_EndOfFile(FILE_Handle *file) {
  if (!file || !file->stream) return 0;
  return feof(file->stream) != 0;
}

// Runs a host call on the host form of a path; 0 when the copy cannot be made.
template <typename Call>
static uint32_t FILE_OnHostPath(const char *path, Call call) {
  if (!path) return 0;
  char *hostPath = FILE_HostPath(path);
  if (!hostPath) return 0;
  uint32_t result = call(hostPath);
  MEM_FreeMem(&hostPath);
  return result;
}

uint32_t FILE_ExistsFile(const char *name) {
  return FILE_OnHostPath(name, [](const char *p) { return PLAT_IsReadableFile(p); });
}

uint32_t FILE_IsDirectory(const char *path) {
  return FILE_OnHostPath(path, [](const char *p) { return (uint32_t)(PLAT_GetPathKind(p) == PLAT_PathDirectory); });
}

uint32_t FILE_DeleteFile(const char *name) {
  return FILE_OnHostPath(name, [](const char *p) { return PLAT_RemoveFile(p); });
}

uint32_t FILE_RenameFile(const char *oldName, const char *newName) {
  if (!newName) return 0;
  char *hostNew = FILE_HostPath(newName);
  if (!hostNew) return 0;
  uint32_t result = FILE_OnHostPath(oldName, [hostNew](const char *p) { return PLAT_RenamePath(p, hostNew); });
  MEM_FreeMem(&hostNew);
  return result;
}

uint32_t FILE_MkDir(const char *path) {
  return FILE_OnHostPath(path, [](const char *p) { return PLAT_MakeDirectory(p); });
}

char *FILE_GetDir() {
  char *current = PLAT_GetCurrentDirectory();
  if (!current) return nullptr;
  char *copy = FILE_Copy(current);
  PLAT_FreeBuffer(current);
  if (copy) FILE_ConvertBackslashToSlash(copy);
  return copy;
}

const char *FILE_GetWorkingDir() { return FILE_WorkingDir; }

const char *FILE_GetProjectDir() { return FILE_ProjectDir; }

uint32_t FILE_ChDir(const char *path) {
  if (!path || !*path) return 0;
  char *hostPath = FILE_HostPath(path);
  if (!hostPath) return 0;
  uint32_t result = PLAT_ChangeDirectory(hostPath);
  if (!result) {
    char *text = FILE_Join("Failed to change to directory \"", hostPath, "\".\n");
    if (text) {
      ERR_PushMessage(ERR_Warning, ERR_User, text);
      MEM_FreeMem(&text);
    }
  }
  MEM_FreeMem(&hostPath);
  return result;
}

// Calls the callback for every entry but "." and ".."; the empty name is the current directory.
uint32_t FILE_EnumDirectory(const char *directory, FILE_EnumCallback callback, void *context) {
  if (!directory || !callback) return 0;
  char *hostPath = FILE_HostPath(*directory ? directory : ".");
  if (!hostPath) return 0;
  PLAT_DirectorySearch *search = PLAT_OpenDirectory(hostPath);
  MEM_FreeMem(&hostPath);
  if (!search) return 0;
  const char *name;
  uint32_t isDirectory;
  while (PLAT_NextDirectoryEntry(search, &name, &isDirectory)) {
    if (STR_StringCompare(name, ".") || STR_StringCompare(name, "..")) continue;
    if (!callback(name, isDirectory, context)) break;
  }
  PLAT_CloseDirectory(search);
  return 1;
}

// Remembers the current directory as the working directory and its parent as the project
// directory. A restart without clean-up replaces what was remembered.
uint32_t FILE_Startup() {
  if (FILE_WorkingDir) MEM_FreeMem(&FILE_WorkingDir);
  if (FILE_ProjectDir) MEM_FreeMem(&FILE_ProjectDir);
  FILE_WorkingDir = FILE_GetDir();
  FILE_ProjectDir = nullptr;
  if (FILE_WorkingDir && (FILE_ProjectDir = FILE_Copy(FILE_WorkingDir))) {
    if (char *slash = FILE_GetLastSlash(FILE_ProjectDir)) *slash = 0;
  }
  return 1;
}

uint32_t FILE_Cleanup() {
  if (FILE_WorkingDir) {
    FILE_ChDir(FILE_WorkingDir);
    MEM_FreeMem(&FILE_WorkingDir);
    FILE_WorkingDir = nullptr;
  }
  if (FILE_ProjectDir) {
    MEM_FreeMem(&FILE_ProjectDir);
    FILE_ProjectDir = nullptr;
  }
  return 1;
}

FILE_FileClass::FILE_FileClass(const char *name, uint32_t mode) {
  file = FILE_OpenFileDefine(name, mode, __FILE__, (uint16_t)__LINE__);
  if (!file) {
    char *text = FILE_Join("Failed to open file \"", name ? name : "", "\".\n");
    if (text) {
      ERR_PushMessage(ERR_Error, ERR_Administrator, text);
      MEM_FreeMem(&text);
    }
  }
}

FILE_FileClass::~FILE_FileClass() {
  if (file) FILE_CloseFile(file);
}

uint32_t FILE_FileClass::IsOpen() { return file != nullptr; }
uint32_t FILE_FileClass::ReadBinary(void *buffer, uint32_t count) { return FILE_ReadBinary(buffer, count, file); }
uint32_t FILE_FileClass::WriteBinary(const void *buffer, uint32_t count) {
  return FILE_WriteBinary(buffer, count, file);
}
uint32_t FILE_FileClass::ReadText(char *buffer, uint32_t size) { return FILE_ReadText(buffer, size, file); }
uint32_t FILE_FileClass::WriteText(const char *text, uint32_t count) { return FILE_WriteText(text, count, file); }
int32_t FILE_FileClass::GetFileOffset() { return FILE_GetFileOffset(file); }
uint32_t FILE_FileClass::SetFileOffset(uint32_t offset) { return FILE_SetFileOffset(file, offset); }
uint32_t FILE_FileClass::GetFileLength() { return FILE_GetFileLength(file); }
uint32_t FILE_FileClass::EndOfFile() { return FILE_EndOfFile(file); }
