// What the readers' fuzz targets share: the engine started once in a directory of its own with every message level
// off, and one input written to a file, opened as a resource object of a reader class and read to its end.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/gui/gui.h"
#include "kernel/memory/contain/contain.h"
#include "support/readers_engine.h"

namespace readers {

inline uint32_t FuzzQuiet(const char *, uint32_t) { return 1; }

inline std::string &FuzzDirectory() {
  static std::string directory;
  return directory;
}
inline std::string &FuzzInput() {
  static std::string input;
  return input;
}

// The engine is left running at the end: what it still holds then is no leak of an input.
inline void FuzzRemoveFiles() {
  for (const std::string &name : {FuzzInput(), std::string("Setup.script"), std::string("guilog0.txt")})
    unlink((FuzzDirectory() + "/" + name).c_str());
  rmdir(FuzzDirectory().c_str());
}

// The engine in a directory of its own, every message level off (each message would reach the log).
inline void FuzzStart(const char *input) {
  char pattern[] = "/tmp/readers_fuzz_XXXXXX";
  if (!mkdtemp(pattern) || chdir(pattern) != 0) abort();
  FuzzDirectory() = pattern;
  FuzzInput() = input;
  if (FILE *script = fopen("Setup.script", "w")) fclose(script);
  GUI_InstallCallBack(FuzzQuiet);
  uint32_t started = 0;
  if (!StartEngine(&started)) abort();
  {
    MEM_WriteAccessArrayClass<uint32_t> levels(ERR_LevelPtr, "fuzz");
    for (uint32_t i = 0; i < levels.GetCount(); i++) levels[i] = 0;
  }
  atexit(FuzzRemoveFiles);
}

// Writes the input to the file, adds "~/Fuzz" of the class with it and reads it to its end in Reads whose size the
// input's length chooses, then once more at a position anywhere in 32 bits that its last bytes choose. Aborts when an
// answer delivers more than asked, or, where the class's size is exact (sizeBounds), a finished sound more bytes than
// its size.
inline void FuzzSound(const uint8_t *data, size_t size, const char *input, const char *className, bool sizeBounds) {
  static const bool started = (FuzzStart(input), true);
  (void)started;
  if (size > (1u << 20)) return;
  if (FILE *file = fopen(input, "wb")) {
    if (size > 0) fwrite(data, 1, size, file);
    fclose(file);
  }
  OBJSYS_ObjectIdClass id{};
  if (!AddResource("Fuzz", className, input, &id)) return;
  const uint32_t chunk = 1 + static_cast<uint32_t>(size % 4096);
  const SoundDump dump = ReadSound(id, chunk);
  if (sizeBounds && dump.ok && dump.bytes.size() > dump.size) abort();
  uint32_t position = 0;
  if (size >= 4) memcpy(&position, data + size - 4, 4);
  std::string buffer(64, '\0');
  uint32_t bufferId = 0;
  if (RESOURCE_RegisterBuffer(buffer.data(), 64, &bufferId)) {
    OBJSYS_ObjectIdClass user = User();
    SoundReadRequest request{bufferId, 64, position};
    SoundStreamBlock stream{};
    if (RESOURCE_CallRead(&id, &user, &request, &stream) && stream.bytesRead > 64) abort();
    RESOURCE_ReleaseBuffer(bufferId);
  }
  DelResource("Fuzz");
}

}  // namespace readers
