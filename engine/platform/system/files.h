// Files, directories and the environment of the host system, for the kernel's file unit.
// Paths given here use "/" as separator. Buffers handed out are released with PLAT_FreeBuffer.
#pragma once
#include <cstdint>
#include <cstdio>

// What a path names (symbolic links followed).
enum : uint32_t { PLAT_PathMissing = 0, PLAT_PathFile = 1, PLAT_PathDirectory = 2 };
uint32_t PLAT_GetPathKind(const char *path);
// The identity of the file the path names (symbolic links followed): the same file gives the
// same pair under every spelling of its path. 0 when there is no such file.
uint32_t PLAT_GetFileIdentity(const char *path, uint64_t *device, uint64_t *inode);
// 1 when the path names something other than a directory that this process may read.
uint32_t PLAT_IsReadableFile(const char *path);

// Opens a buffered stream; mode is "r", "w" or "a". Directories are refused: null.
std::FILE *PLAT_OpenStream(const char *path, const char *mode);

uint32_t PLAT_RemoveFile(const char *path);
// Renames or moves; an existing target is never replaced (the call fails instead).
uint32_t PLAT_RenamePath(const char *oldPath, const char *newPath);
uint32_t PLAT_MakeDirectory(const char *path);
uint32_t PLAT_ChangeDirectory(const char *path);
char *PLAT_GetCurrentDirectory();
char *PLAT_GetExecutablePath();
void PLAT_FreeBuffer(void *buffer);

// Directory enumeration, entries in the order the system gives them ("." and ".." included).
struct PLAT_DirectorySearch;
PLAT_DirectorySearch *PLAT_OpenDirectory(const char *path);
// 1 and the entry's name and directory flag, or 0 when no entry is left. The name stays valid
// until the next call.
uint32_t PLAT_NextDirectoryEntry(PLAT_DirectorySearch *search, const char **name, uint32_t *isDirectory);
void PLAT_CloseDirectory(PLAT_DirectorySearch *search);

// Environment.
const char *PLAT_GetEnvironment(const char *name);
uint32_t PLAT_SetEnvironment(const char *name, const char *value);
