// Fuzz target: archive bytes of any kind unpacked by the setup program's copy step into a directory
// three levels below the fuzzer's own; nothing may appear beside it at any of those levels, and
// nothing below it may be a symbolic link.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "Install/extract.h"
#include "Install/setup.h"

namespace {

namespace fs = std::filesystem;

std::string Root;

void ShowNothing(const char *, const char *) {}
// The run stays: the copy step returns 0 after its error box.
void Stay(uint32_t) {}
void Progress(uint32_t, const char *, double total, double file, void *) {
  if (!(total >= 0.0 && total <= 1.0 && file >= 0.0 && file <= 1.0)) abort();
}

void RemoveRoot() {
  std::error_code ignored;
  fs::remove_all(Root, ignored);
}

void Start() {
  char pattern[] = "/tmp/installer_fuzz_XXXXXX";
  if (!mkdtemp(pattern)) abort();
  Root = pattern;
  SetupUserInterface ui{};
  ui.showError = ShowNothing;
  ui.endProgram = Stay;
  SetupSetUserInterface(ui);
  atexit(RemoveRoot);
}

// The names in the directory, "." and ".." left out.
std::set<std::string> Names(const std::string &directory) {
  std::set<std::string> names;
  if (DIR *dir = opendir(directory.c_str())) {
    while (struct dirent *entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(dir);
  }
  return names;
}

// Aborts on a symbolic link below the directory.
void CheckNoLinks(const std::string &directory) {
  for (const std::string &name : Names(directory)) {
    const std::string path = directory + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) abort();
    if (S_ISDIR(st.st_mode)) CheckNoLinks(path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool started = (Start(), true);
  (void)started;
  if (size > (1u << 20)) return 0;
  const std::string archive = Root + "/archive.zip", target = Root + "/a/b/target";
  std::error_code ignored;
  fs::remove_all(Root + "/a", ignored);
  fs::create_directories(target);
  if (FILE *file = fopen(archive.c_str(), "wb")) {
    if (size > 0) fwrite(data, 1, size, file);
    fclose(file);
  }
  SetupResetState();
  ExtractArchive(archive.c_str(), target, Progress, nullptr);
  if (Names(Root) != std::set<std::string>{"archive.zip", "a"} || Names(Root + "/a") != std::set<std::string>{"b"} ||
      Names(Root + "/a/b") != std::set<std::string>{"target"})
    abort();
  CheckNoLinks(target);
  SetupResetState();
  return 0;
}
