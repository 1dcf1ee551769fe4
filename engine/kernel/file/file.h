// Files and paths: open files over buffered streams, path operations, the process's current
// directory and the working and project directories remembered at kernel start-up.
#pragma once
#include <cstdint>
#include <cstdio>

// An open file. The stream is never null in a handle that FILE_OpenFileDefine returned;
// lastCount is the number of bytes the latest FILE_ReadBinary delivered.
struct FILE_Handle {
  std::FILE *stream;
  uint32_t lastCount;
  uint32_t textMode;  // 1 when opened with mode bit 2: lines read back end in a bare line feed
};

// Open modes: bits 0-1 the access, bit 2 text.
enum : uint32_t { FILE_ModeRead = 0, FILE_ModeWrite = 1, FILE_ModeAppend = 2, FILE_ModeText = 4 };

// Called by FILE_EnumDirectory for every entry: the bare name, 1 for a directory, the caller's
// context. Nonzero goes on, 0 stops.
typedef uint32_t (*FILE_EnumCallback)(const char *name, uint32_t isDirectory, void *context);

// Open files.
FILE_Handle *FILE_OpenFileDefine(const char *name, uint32_t mode, const char *sourceFile, uint16_t sourceLine);
uint32_t FILE_CloseFile(FILE_Handle *file);
uint32_t FILE_ReadBinary(void *buffer, uint32_t count, FILE_Handle *file);
uint32_t FILE_WriteBinary(const void *buffer, uint32_t count, FILE_Handle *file);
uint32_t FILE_ReadText(char *buffer, uint32_t size, FILE_Handle *file);
// FILE_ReadText that also gives the number of bytes it stored before the terminating zero, so
// that a zero byte read from the file is told from the end of the text.
uint32_t FILE_ReadTextLength(char *buffer, uint32_t size, FILE_Handle *file, uint32_t *length);
uint32_t FILE_WriteText(const char *text, uint32_t count, FILE_Handle *file);
uint32_t FILE_PrintFileDefine(FILE_Handle *file, const char *text);
int32_t FILE_GetFileOffset(FILE_Handle *file);
uint32_t FILE_SetFileOffset(FILE_Handle *file, uint32_t offset);
uint32_t FILE_GetFileLength(FILE_Handle *file);
uint32_t FILE_EndOfFile(FILE_Handle *file);

// Files and directories.
uint32_t FILE_ExistsFile(const char *name);
uint32_t FILE_IsDirectory(const char *path);
uint32_t FILE_DeleteFile(const char *name);
uint32_t FILE_RenameFile(const char *oldName, const char *newName);
uint32_t FILE_MkDir(const char *path);
char *FILE_GetDir();
const char *FILE_GetWorkingDir();
const char *FILE_GetProjectDir();
uint32_t FILE_ChDir(const char *path);
uint32_t FILE_EnumDirectory(const char *directory, FILE_EnumCallback callback, void *context);
uint32_t FILE_Startup();
uint32_t FILE_Cleanup();

// Paths. The slash searches return the position in the path, or null when it has no separator.
uint32_t FILE_IsSlash(char character);
char *FILE_GetFirstSlash(const char *path);
char *FILE_GetLastSlash(const char *path);
uint32_t FILE_ConvertBackslashToSlash(char *path);
uint32_t FILE_ConvertSlashToBackslash(char *path);
uint32_t FILE_RemoveThisDir(char *path);
uint32_t FILE_RemoveParentDir(char *path);
uint32_t FILE_AdjustPath(char *path);
uint32_t FILE_SplitPathFile(const char *path, char **directory, char **name);
uint32_t FILE_SplitPathFileExtension(const char *path, char **directory, char **name, char **extension);
char *FILE_RemoveExtension(const char *name);

// One open file as an object; the file is closed when the object goes.
class FILE_FileClass {
 public:
  FILE_FileClass(const char *name, uint32_t mode);
  ~FILE_FileClass();
  FILE_FileClass(const FILE_FileClass &) = delete;
  FILE_FileClass &operator=(const FILE_FileClass &) = delete;

  uint32_t IsOpen();
  uint32_t ReadBinary(void *buffer, uint32_t count);
  uint32_t WriteBinary(const void *buffer, uint32_t count);
  uint32_t ReadText(char *buffer, uint32_t size);
  uint32_t WriteText(const char *text, uint32_t count);
  int32_t GetFileOffset();
  uint32_t SetFileOffset(uint32_t offset);
  uint32_t GetFileLength();
  uint32_t EndOfFile();

 private:
  FILE_Handle *file;
};

#define FILE_OpenFile(name, mode) FILE_OpenFileDefine((name), (mode), __FILE__, (uint16_t)__LINE__)
#define FILE_PrintFile(file, text) FILE_PrintFileDefine((file), (text))
