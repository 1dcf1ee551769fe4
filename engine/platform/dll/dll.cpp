// Shared libraries over the system's dynamic loader.
#include "platform/dll/dll.h"
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads count bytes at offset; 1 when all of them were there.
bool ReadAt(int fd, void *buffer, size_t count, uint64_t offset) {
  uint8_t *to = static_cast<uint8_t *>(buffer);
  while (count > 0) {
    const ssize_t got = pread(fd, to, count, (off_t)offset);
    if (got <= 0) return false;
    to += got;
    count -= (size_t)got;
    offset += (uint64_t)got;
  }
  return true;
}

bool Within(uint64_t offset, uint64_t size, uint64_t fileSize) {
  return offset <= fileSize && size <= fileSize - offset;
}

}  // namespace

// The loader maps a library's segments straight from the file, so a file cut short would fault
// when a segment beyond its end is touched: its header, its program headers and every segment
// they map must lie inside the file, and it must be a shared object for this machine.
unsigned PLAT_LibraryFileIsWhole(const char *path) {
  if (!path) return 0;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  bool whole = false;
  struct stat st;
  Elf64_Ehdr header;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadAt(fd, &header, sizeof(header), 0)) {
    const uint64_t fileSize = (uint64_t)st.st_size;
    whole = std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
            header.e_ident[EI_DATA] == ELFDATA2LSB && header.e_type == ET_DYN && header.e_machine == EM_X86_64 &&
            header.e_phentsize == sizeof(Elf64_Phdr) && header.e_phnum > 0 &&
            Within(header.e_phoff, (uint64_t)header.e_phnum * sizeof(Elf64_Phdr), fileSize);
    for (uint32_t i = 0; whole && i < header.e_phnum; i++) {
      Elf64_Phdr segment;
      if (!ReadAt(fd, &segment, sizeof(segment), header.e_phoff + (uint64_t)i * sizeof(Elf64_Phdr)))
        whole = false;
      else if (segment.p_type != PT_NULL && segment.p_filesz > 0 &&
               !Within(segment.p_offset, segment.p_filesz, fileSize))
        whole = false;
    }
  }
  close(fd);
  return whole ? 1 : 0;
}

void *PLAT_LibraryLoad(const char *path) {
  if (!path || !*path) return nullptr;
  // A bare name would send the loader down its search path; anchor it in the current directory.
  std::string anchored = std::strchr(path, '/') ? std::string(path) : std::string("./") + path;
  if (!PLAT_LibraryFileIsWhole(anchored.c_str())) return nullptr;
  return dlopen(anchored.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void *PLAT_LibrarySymbol(void *library, const char *name) {
  if (!library || !name) return nullptr;
  return dlsym(library, name);
}

unsigned PLAT_LibraryFree(void *library) {
  if (!library) return 0;
  return dlclose(library) == 0;
}

const char *PLAT_LibraryError() { return dlerror(); }

void *PLAT_LibraryProgram() { return dlopen(nullptr, RTLD_NOW); }
