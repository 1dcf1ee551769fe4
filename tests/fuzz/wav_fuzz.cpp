// Fuzz target: a file of any bytes opened as a WavClass object of the real object tree and read to its end, in Reads
// whose size the input's length chooses, then once at a position the input's last bytes choose.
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

namespace {

uint32_t Quiet(const char *, uint32_t) { return 1; }

std::string Directory;

// The engine is left running at the end: what it still holds then is no leak of an input.
void RemoveFiles() {
  unlink((Directory + "/input.wav").c_str());
  unlink((Directory + "/Setup.script").c_str());
  unlink((Directory + "/guilog0.txt").c_str());
  rmdir(Directory.c_str());
}

// The engine in a directory of its own, every message level off (each message would reach the log).
void Start() {
  char pattern[] = "/tmp/wav_fuzz_XXXXXX";
  if (!mkdtemp(pattern) || chdir(pattern) != 0) abort();
  Directory = pattern;
  if (FILE *script = fopen("Setup.script", "w")) fclose(script);
  GUI_InstallCallBack(Quiet);
  uint32_t started = 0;
  if (!readers::StartEngine(&started)) abort();
  {
    MEM_WriteAccessArrayClass<uint32_t> levels(ERR_LevelPtr, "fuzz");
    for (uint32_t i = 0; i < levels.GetCount(); i++) levels[i] = 0;
  }
  atexit(RemoveFiles);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool started = (Start(), true);
  (void)started;
  if (size > (1u << 20)) return 0;
  if (FILE *file = fopen("input.wav", "wb")) {
    if (size > 0) fwrite(data, 1, size, file);
    fclose(file);
  }
  OBJSYS_ObjectIdClass id{};
  if (!readers::AddResource("Fuzz", "WavClass", "input.wav", &id)) return 0;
  const uint32_t chunk = 1 + static_cast<uint32_t>(size % 4096);
  const readers::SoundDump dump = readers::ReadSound(id, chunk);
  if (dump.ok && dump.bytes.size() > dump.size) abort();
  // One more Read at a position anywhere in 32 bits.
  uint32_t position = 0;
  if (size >= 4) memcpy(&position, data + size - 4, 4);
  std::string buffer(64, '\0');
  uint32_t buffer_id = 0;
  if (RESOURCE_RegisterBuffer(buffer.data(), 64, &buffer_id)) {
    OBJSYS_ObjectIdClass user = readers::User();
    SoundReadRequest request{buffer_id, 64, position};
    SoundStreamBlock stream{};
    if (RESOURCE_CallRead(&id, &user, &request, &stream) && stream.bytesRead > 64) abort();
    RESOURCE_ReleaseBuffer(buffer_id);
  }
  readers::DelResource("Fuzz");
  return 0;
}
