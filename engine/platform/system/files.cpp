// Files, directories and the environment of the host system, backed by POSIX calls and /proc.
#include "platform/system/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

// Wraps POSIX file, directory and environment calls so that failure comes back as a plain 0, null
// or missing kind. Kinds and identities come from stat, which follows symbolic links, so a
// dangling link counts as missing. A directory listing runs from open through repeated next calls
// to close, which frees the search. The path texts allocated here belong to the caller, who
// returns them through PLAT_FreeBuffer.
uint32_t PLAT_GetPathKind(const char *path) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return PLAT_PathMissing;
  return S_ISDIR(st.st_mode) ? PLAT_PathDirectory : PLAT_PathFile;
}

// Two paths name the same file when both numbers match, even through links. The outputs stay
// untouched on failure.
uint32_t PLAT_GetFileIdentity(const char *path, uint64_t *device, uint64_t *inode) {
  struct stat st;
  if (!path || !device || !inode || stat(path, &st) != 0) return 0;
  *device = (uint64_t)st.st_dev;
  *inode = (uint64_t)st.st_ino;
  return 1;
}

uint32_t PLAT_IsReadableFile(const char *path) {
  return PLAT_GetPathKind(path) == PLAT_PathFile && access(path, R_OK) == 0;
}

std::FILE *PLAT_OpenStream(const char *path, const char *mode) {
  if (!path || !mode) return nullptr;
  // The streams are not handed to child processes.
  std::string m = std::string(mode) + "e";
  std::FILE *stream = fopen(path, m.c_str());
  if (!stream) return nullptr;
  struct stat st;
  // fopen can open a directory for reading, so the opened stream itself is checked.
  if (fstat(fileno(stream), &st) != 0 || S_ISDIR(st.st_mode)) {
    fclose(stream);
    return nullptr;
  }
  return stream;
}

uint32_t PLAT_RemoveFile(const char *path) { return path && unlink(path) == 0; }

uint32_t PLAT_RenamePath(const char *oldPath, const char *newPath) {
  if (!oldPath || !newPath) return 0;
  if (renameat2(AT_FDCWD, oldPath, AT_FDCWD, newPath, RENAME_NOREPLACE) == 0) return 1;
  // Other errors, such as EEXIST for a taken name, are final.
  if (errno != EINVAL && errno != ENOSYS) return 0;
  // The file system cannot refuse a replacement itself: look first.
  struct stat st;
  // lstat also finds a dangling link, which stat would report as absent.
  if (lstat(newPath, &st) == 0) return 0;
  return rename(oldPath, newPath) == 0;
}

uint32_t PLAT_MakeDirectory(const char *path) { return path && mkdir(path, 0777) == 0; }

uint32_t PLAT_ChangeDirectory(const char *path) { return path && chdir(path) == 0; }

char *PLAT_GetCurrentDirectory() { return getcwd(nullptr, 0); }

char *PLAT_GetExecutablePath() {
  size_t size = 256;
  for (;;) {
    char *buffer = (char *)malloc(size);
    if (!buffer) return nullptr;
    ssize_t n = readlink("/proc/self/exe", buffer, size);
    if (n < 0) {
      free(buffer);
      return nullptr;
    }
    // readlink adds no terminator and cuts silently: 255 bytes fit in 256 with the terminator, but
    // 256 may be cut, so 512 is tried.
    if ((size_t)n < size) {
      buffer[n] = 0;
      return buffer;
    }
    free(buffer);
    size *= 2;
  }
}

void PLAT_FreeBuffer(void *buffer) { free(buffer); }

struct PLAT_DirectorySearch {
  DIR *dir;
};

PLAT_DirectorySearch *PLAT_OpenDirectory(const char *path) {
  if (!path) return nullptr;
  DIR *dir = opendir(path);
  if (!dir) return nullptr;
  return new PLAT_DirectorySearch{dir};
}

// The name lives in the directory stream's storage: copy it before the next call or the close. The
// entries "." and ".." are returned too.
uint32_t PLAT_NextDirectoryEntry(PLAT_DirectorySearch *search, const char **name, uint32_t *isDirectory) {
  if (!search) return 0;
  struct dirent *entry = readdir(search->dir);
  if (!entry) return 0;
  uint32_t directory = entry->d_type == DT_DIR;
  // The entry type is unknown on some file systems, and a link needs its target examined.
  if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
    struct stat st;
    directory = fstatat(dirfd(search->dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
  }
  if (name) *name = entry->d_name;
  if (isDirectory) *isDirectory = directory;
  return 1;
}

void PLAT_CloseDirectory(PLAT_DirectorySearch *search) {
  if (!search) return;
  closedir(search->dir);
  delete search;
}

const char *PLAT_GetEnvironment(const char *name) { return name ? getenv(name) : nullptr; }

uint32_t PLAT_SetEnvironment(const char *name, const char *value) {
  if (!name || !*name || strchr(name, '=')) return 0;
  // A null value removes the variable; an empty one sets it empty.
  if (!value) return unsetenv(name) == 0;
  return setenv(name, value, 1) == 0;
}
