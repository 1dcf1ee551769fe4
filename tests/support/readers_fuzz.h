// What the readers' fuzz targets share: the engine started once in a directory of its own with every message level
// off, and one input written to a file, opened as a resource object of a reader class and read to its end, or opened
// through VIDEO_Open with its frames asked.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/gui/gui.h"
#include "kernel/memory/contain/contain.h"
#include "modules/video/video.h"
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
// Files besides the input that a target leaves in its directory, removed at the end (kept for the exit handler,
// which runs after the statics made later are gone).
inline std::vector<std::string> &FuzzExtraFiles() {
  static std::vector<std::string> *files = new std::vector<std::string>();
  return *files;
}

// The engine is left running at the end: what it still holds then is no leak of an input.
inline void FuzzRemoveFiles() {
  for (const std::string &name : {FuzzInput(), std::string("Setup.script"), std::string("guilog0.txt")})
    unlink((FuzzDirectory() + "/" + name).c_str());
  for (const std::string &name : FuzzExtraFiles()) unlink((FuzzDirectory() + "/" + name).c_str());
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

// How many frames of an opened image FuzzImage asks for, besides the last and the one after it.
constexpr uint32_t FuzzFrames = 64;

// Writes the input to the file, opens it through VIDEO_Open and asks its frames (the first FuzzFrames, the last and
// the one past the end), reading the first and the last byte of every row of every image it gets, so that pixels
// shorter than the image states are found; then closes it. Aborts when an image's pixels are missing while it has a
// size.
inline void FuzzImage(const uint8_t *data, size_t size, const char *input) {
  static const bool started = (FuzzStart(input), true);
  (void)started;
  if (size > (1u << 20)) return;
  if (FILE *file = fopen(input, "wb")) {
    if (size > 0) fwrite(data, 1, size, file);
    fclose(file);
  }
  VIDEO_Video video{};
  if (!VIDEO_Open(input, &video)) return;
  const uint32_t count = video.frameCount;
  std::vector<uint32_t> frames;
  for (uint32_t frame = 0; frame < count && frame < FuzzFrames; frame++) frames.push_back(frame);
  if (count > FuzzFrames) frames.push_back(count - 1);
  frames.push_back(count);
  volatile uint32_t sum = 0;
  for (uint32_t frame : frames) {
    const VIDEO_Image *image = video.GetImage(&video, frame);
    if (image == nullptr) continue;
    uint32_t pixelBytes = 0;
    if (VIDEO_IsText(image->bits, VIDEO_Bits888)) pixelBytes = 3;
    if (VIDEO_IsText(image->bits, VIDEO_Bits8888)) pixelBytes = 4;
    if (VIDEO_IsText(image->bits, VIDEO_Bits5551)) pixelBytes = 2;
    const uint64_t rowBytes = static_cast<uint64_t>(image->width) * pixelBytes;
    if (rowBytes * image->height > 0 && image->pixels == nullptr) abort();
    if (rowBytes == 0) continue;
    for (uint64_t row = 0; row < image->height; row++)
      sum += image->pixels[row * rowBytes] + image->pixels[row * rowBytes + rowBytes - 1];
  }
  video.Close(&video);
}

}  // namespace readers
