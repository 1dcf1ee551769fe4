// Zip archives over minizip (zlib's unzip reader), and the confined writing of extracted entries
// through directory descriptors opened without following symbolic links.
#include "platform/zip/zip.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct PLAT_ZipArchive {
  unzFile file;  // null for an archive of no entries
  bool entryOpen;
};

namespace {

// An archive of no entries is its end record alone, at the very start of the file, where
// minizip does not look for it: true for such a file.
bool IsArchiveOfNoEntries(const char *fileName) {
  std::FILE *stream = std::fopen(fileName, "rbe");
  if (!stream) return false;
  unsigned char record[22];
  const bool whole = std::fread(record, 1, sizeof record, stream) == sizeof record;
  const long comment = whole ? (long)(record[20] | record[21] << 8) : 0;
  const bool sized = std::fseek(stream, 0, SEEK_END) == 0 && std::ftell(stream) == (long)sizeof record + comment;
  std::fclose(stream);
  static const unsigned char noEntries[20] = {'P', 'K', 5, 6};
  return whole && sized && std::memcmp(record, noEntries, sizeof noEntries) == 0;
}

}  // namespace

PLAT_ZipArchive *PLAT_ZipOpen(const char *fileName) {
  if (!fileName) return nullptr;
  unzFile file = unzOpen64(fileName);
  if (!file && !IsArchiveOfNoEntries(fileName)) return nullptr;
  return new PLAT_ZipArchive{file, false};
}

void PLAT_ZipClose(PLAT_ZipArchive *archive) {
  if (!archive) return;
  if (archive->entryOpen) unzCloseCurrentFile(archive->file);
  if (archive->file) unzClose(archive->file);
  delete archive;
}

uint32_t PLAT_ZipFirstEntry(PLAT_ZipArchive *archive) {
  return archive && archive->file && unzGoToFirstFile(archive->file) == UNZ_OK;
}

uint32_t PLAT_ZipNextEntry(PLAT_ZipArchive *archive) {
  if (!archive || !archive->file) return PLAT_ZipNextFailed;
  int result = unzGoToNextFile(archive->file);
  if (result == UNZ_OK) return PLAT_ZipNextFound;
  return result == UNZ_END_OF_LIST_OF_FILE ? PLAT_ZipEndOfList : PLAT_ZipNextFailed;
}

uint32_t PLAT_ZipEntryInformation(PLAT_ZipArchive *archive, PLAT_ZipEntryInfo *info) {
  if (!archive || !archive->file || !info) return 0;
  unz_file_info64 fileInfo;
  if (unzGetCurrentFileInfo64(archive->file, &fileInfo, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return 0;
  // The stored name is at most 65,535 bytes; it may hold a zero byte, which ends it here.
  std::vector<char> name(fileInfo.size_filename + 1, 0);
  if (unzGetCurrentFileInfo64(archive->file, &fileInfo, name.data(), (uLong)name.size(), nullptr, 0, nullptr, 0) !=
      UNZ_OK)
    return 0;
  name.back() = 0;
  info->name = name.data();
  info->uncompressedSize = fileInfo.uncompressed_size;
  info->externalAttributes = (uint32_t)fileInfo.external_fa;
  info->madeOnSystem = (uint32_t)(fileInfo.version >> 8) & 0xFF;
  return 1;
}

uint32_t PLAT_ZipOpenEntry(PLAT_ZipArchive *archive) {
  if (!archive || !archive->file || archive->entryOpen) return 0;
  if (unzOpenCurrentFile(archive->file) != UNZ_OK) return 0;
  archive->entryOpen = true;
  return 1;
}

int64_t PLAT_ZipReadEntry(PLAT_ZipArchive *archive, void *buffer, uint32_t size) {
  if (!archive || !archive->entryOpen || !buffer) return -1;
  return unzReadCurrentFile(archive->file, buffer, size);
}

uint32_t PLAT_ZipCloseEntry(PLAT_ZipArchive *archive) {
  if (!archive || !archive->entryOpen) return 0;
  archive->entryOpen = false;
  return unzCloseCurrentFile(archive->file) == UNZ_OK;
}

namespace {

// The process's file-mode creation mask, read without changing it.
mode_t CurrentUmask() {
  static const mode_t mask = [] {
    mode_t found = 022;
    if (std::FILE *status = std::fopen("/proc/self/status", "re")) {
      char line[256];
      unsigned value;
      while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "Umask: %o", &value) == 1) found = (mode_t)value;
      std::fclose(status);
    }
    return found;
  }();
  return mask;
}

// Closes a descriptor unless it is the target's own.
void Release(int fd, int keep) {
  if (fd >= 0 && fd != keep) close(fd);
}

}  // namespace

struct PLAT_ZipTarget {
  int fd;
};

struct PLAT_ZipOutput {
  PLAT_ZipTarget *target;
  int fd;                 // -1 once the writing ended
  std::string directory;  // the file's directory, relative to the target ("" for its own)
  std::string name;       // the file's own name in it
  std::string temporary;  // the name it is written under
};

PLAT_ZipTarget *PLAT_ZipOpenTarget(const char *directory) {
  if (!directory) return nullptr;
  int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return new PLAT_ZipTarget{fd};
}

void PLAT_ZipCloseTarget(PLAT_ZipTarget *target) {
  if (!target) return;
  close(target->fd);
  delete target;
}

namespace {

// Walks the directory parts of the path (all of them, or all but the last), making each that is
// missing; the descriptor of the last directory reached (the target's own for none), with
// *last pointing at the part not walked. -1 when a part cannot be made or opened, is a link or
// no directory, or is "..".
int WalkDirectories(PLAT_ZipTarget *target, const char *path, bool leaveLast, std::string *last) {
  int fd = target->fd;
  std::string part;
  const char *p = path;
  for (;;) {
    const char *end = std::strchr(p, '/');
    if (!end && leaveLast) {
      *last = p;
      return fd;
    }
    part.assign(p, end ? (size_t)(end - p) : std::strlen(p));
    if (part == "..") {
      Release(fd, target->fd);
      return -1;
    }
    if (!part.empty() && part != ".") {
      if (mkdirat(fd, part.c_str(), 0777) != 0 && errno != EEXIST) {
        Release(fd, target->fd);
        return -1;
      }
      int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      Release(fd, target->fd);
      if (next < 0) return -1;
      fd = next;
    }
    if (!end) {
      last->clear();
      return fd;
    }
    p = end + 1;
  }
}

}  // namespace

uint32_t PLAT_ZipMakeDirectories(PLAT_ZipTarget *target, const char *relativePath) {
  if (!target || !relativePath) return 0;
  std::string last;
  int fd = WalkDirectories(target, relativePath, false, &last);
  if (fd < 0) return 0;
  Release(fd, target->fd);
  return 1;
}

namespace {

// A name for a temporary file that no entry of an archive is likely to have.
std::string TemporaryName() {
  static uint64_t counter = 0;
  uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != (ssize_t)sizeof bits) bits = 0;
  bits ^= ((uint64_t)getpid() << 32) ^ ++counter;
  char name[40];
  std::snprintf(name, sizeof name, ".installing-%016llx", (unsigned long long)bits);
  return name;
}

// The descriptor of the output's directory, walked again from the target without following links.
int OutputDirectory(PLAT_ZipOutput *output) {
  std::string last;
  return WalkDirectories(output->target, output->directory.c_str(), false, &last);
}

void EndWriting(PLAT_ZipOutput *output, bool *written) {
  if (output->fd < 0) return;
  if (close(output->fd) != 0) *written = false;
  output->fd = -1;
}

}  // namespace

PLAT_ZipOutput *PLAT_ZipCreateFile(PLAT_ZipTarget *target, const char *relativePath, uint32_t mode) {
  if (!target || !relativePath) return nullptr;
  std::string name;
  int dir = WalkDirectories(target, relativePath, true, &name);
  if (dir < 0) return nullptr;
  // What already has the name is replaced only when it is a regular file; a name the system
  // does not take fails here, before anything is written.
  struct stat st;
  const bool nameTaken = fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (name.empty() || name == "." || name == ".." || (nameTaken && !S_ISREG(st.st_mode)) ||
      (!nameTaken && errno != ENOENT)) {
    Release(dir, target->fd);
    return nullptr;
  }
  const mode_t bits = (mode_t)(mode & 0777) & ~CurrentUmask();
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; attempt++) {
    temporary = TemporaryName();
    fd = openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, bits);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd >= 0 && (fstat(fd, &st) != 0 || ((st.st_mode & 0777) != bits && fchmod(fd, bits) != 0))) {
    close(fd);
    unlinkat(dir, temporary.c_str(), 0);
    fd = -1;
  }
  Release(dir, target->fd);
  if (fd < 0) return nullptr;
  const char *slash = std::strrchr(relativePath, '/');
  std::string directory = slash ? std::string(relativePath, (size_t)(slash - relativePath)) : std::string();
  return new PLAT_ZipOutput{target, fd, std::move(directory), std::move(name), std::move(temporary)};
}

uint32_t PLAT_ZipWriteFile(PLAT_ZipOutput *output, const void *data, uint32_t size) {
  if (!output || (!data && size)) return 0;
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    ssize_t n = write(output->fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    p += n;
    size -= (uint32_t)n;
  }
  return 1;
}

uint32_t PLAT_ZipFinishFile(PLAT_ZipOutput *output) {
  if (!output || output->fd < 0) return 0;
  bool written = true;
  EndWriting(output, &written);
  return written;
}

uint32_t PLAT_ZipCommitFile(PLAT_ZipOutput *output) {
  if (!output) return 0;
  bool committed = true;
  EndWriting(output, &committed);
  const int dir = OutputDirectory(output);
  if (dir < 0) {
    delete output;
    return 0;
  }
  if (committed) committed = renameat(dir, output->temporary.c_str(), dir, output->name.c_str()) == 0;
  if (!committed) unlinkat(dir, output->temporary.c_str(), 0);
  Release(dir, output->target->fd);
  delete output;
  return committed;
}

void PLAT_ZipDiscardFile(PLAT_ZipOutput *output) {
  if (!output) return;
  bool ignored = true;
  EndWriting(output, &ignored);
  const int dir = OutputDirectory(output);
  if (dir >= 0) {
    unlinkat(dir, output->temporary.c_str(), 0);
    Release(dir, output->target->fd);
  }
  delete output;
}
