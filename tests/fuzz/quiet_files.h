// The kernel of the file-reader fuzz targets: its file unit and messages started in a directory of the target's own that goes when the run ends, with messages off at every level.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "kernel/memory/contain/contain.h"

namespace fuzz_files {

inline uint32_t Quiet(const char *, uint32_t) { return 1; }

// prefix names the directory: /tmp/<prefix>_XXXXXX, which becomes the working directory.
inline void StartQuietFiles(const char *prefix) {
  static std::filesystem::path directory;
  std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) abort();
  directory = pattern;
  std::filesystem::current_path(directory);
  GUI_InstallCallBack(Quiet);
  FILE_Startup();
  ERR_Startup();
  {
    MEM_WriteAccessArrayClass<uint32_t> levels(ERR_LevelPtr, "fuzz");
    for (uint32_t i = 0; i < levels.GetCount(); i++) levels[i] = 0;
  }
  atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  });
}

}  // namespace fuzz_files
