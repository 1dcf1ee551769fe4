// The test machine of the driver fuzz targets: machine "A" in a directory of its own that goes
// when the run ends, with messages off at every level (each would be written to the log file).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "remote/machine_fixture.h"

namespace fuzz_machine {

inline uint32_t Quiet(const char *, uint32_t) { return 1; }

// prefix names the directory: /tmp/<prefix>_XXXXXX.
inline void StartQuietMachine(const char *prefix) {
  static std::filesystem::path directory;
  std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) abort();
  directory = pattern;
  std::filesystem::current_path(directory);
  atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  });
  if (!machine_fixture::StartMachine("A")) abort();
  GUI_RemoveCallBack(machine_fixture::CollectOutput);
  GUI_InstallCallBack(Quiet);
  MEM_WriteAccessArrayClass<uint32_t> levels(ERR_LevelPtr, "fuzz");
  for (uint32_t i = 0; i < levels.GetCount(); i++) levels[i] = 0;
}

}  // namespace fuzz_machine
