// The readers' test tool: starts the engine's core and the reader modules in-process and reads a file through the real objects.
//
//   readers_dump sound FILE OUT [CHUNK]
//
// adds a resource object of the class that the file's extension names, asks its format and
// size, reads it from position 0 in Reads of CHUNK bytes (4096 when not given) until an answer
// sets endOfData, writes the bytes to OUT and prints "channels C bits B rate R size S read N".
// Exit code 0; 1 when the object did not start or a request failed (OUT then holds what was
// read); 2 for wrong arguments. The engine's messages go to stderr. The engine runs in a
// temporary working directory of its own, so that its log lands there and not beside FILE.
//
//   readers_dump image FILE OUT [FRAME]
//
// opens FILE through VIDEO_Open, asks its reader for the image of FRAME (0 when not given),
// prints "frames F fps R width W height H bits B layout L" and writes the image's pixel rows to
// OUT as the reader delivers them. Exit code 0; 1 when VIDEO_Open failed, 2 when the reader gave
// no image (and for wrong arguments).
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "kernel/gui/gui.h"
#include "modules/video/video.h"
#include "support/readers_engine.h"

namespace {

uint32_t ToStderr(const char *text, uint32_t) {
  std::fputs(text, stderr);
  return 1;
}

int Usage() {
  std::fputs("usage: readers_dump sound FILE OUT [CHUNK]\n       readers_dump image FILE OUT [FRAME]\n", stderr);
  return 2;
}

// The engine started in a fresh directory below the system's temporary directory (with an
// empty "Setup.script" for the language to read), and everything undone again on the way out.
class Engine {
 public:
  Engine() {
    std::error_code error;
    previous_ = std::filesystem::current_path(error);
    std::string pattern = (std::filesystem::temp_directory_path(error) / "readers_dump_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    dir_ = pattern;
    std::filesystem::current_path(dir_, error);
    if (error) return;
    std::ofstream(dir_ / "Setup.script") << "";
    GUI_InstallCallBack(ToStderr);
    up_ = readers::StartEngine(&started_) != 0;
  }
  ~Engine() {
    readers::StopEngine(started_);
    GUI_RemoveCallBack(ToStderr);
    std::error_code error;
    if (!previous_.empty()) std::filesystem::current_path(previous_, error);
    if (!dir_.empty()) std::filesystem::remove_all(dir_, error);
  }
  Engine(const Engine &) = delete;
  Engine &operator=(const Engine &) = delete;
  bool Up() const { return up_; }

 private:
  std::filesystem::path previous_, dir_;
  uint32_t started_ = 0;
  bool up_ = false;
};

struct Output {
  std::ofstream file;
  uint64_t count;
};
void Write(void *context, const char *bytes, uint32_t count) {
  Output *output = static_cast<Output *>(context);
  output->file.write(bytes, count);
  output->count += count;
}

int DumpSound(int argc, char **argv) {
  if (argc < 4 || argc > 5) return Usage();
  uint32_t chunk = 4096;
  if (argc == 5) {
    char *end = nullptr;
    const unsigned long value = std::strtoul(argv[4], &end, 10);
    if (end == argv[4] || *end != 0 || value == 0 || value > 0x7FFFFFFFul) return Usage();
    chunk = static_cast<uint32_t>(value);
  }
  std::error_code error;
  const std::string file = std::filesystem::absolute(argv[2], error).string();
  const std::filesystem::path out = std::filesystem::absolute(argv[3], error);
  if (error) return Usage();
  const char *className = readers::SoundClassOf(file);
  if (className == nullptr) {
    std::fprintf(stderr, "readers_dump: no sound resource class reads \"%s\".\n", argv[2]);
    return 1;
  }
  Engine engine;
  if (!engine.Up()) return 1;
  OBJSYS_ObjectIdClass resource{};
  if (!readers::AddResource("Snd", className, file, &resource)) return 1;
  // The bytes go out Read by Read, so that a long sound is never held whole.
  Output output{std::ofstream(out, std::ios::binary), 0};
  const readers::SoundDump dump = readers::ReadSound(resource, chunk, Write, &output);
  readers::DelResource("Snd");
  std::printf("channels %u bits %u rate %u size %u read %llu\n", dump.format.channels, dump.format.bitsPerSample,
              dump.format.samplesPerSecond, dump.size, static_cast<unsigned long long>(output.count));
  return dump.ok ? 0 : 1;
}

// The bytes of one pixel of an image with the text.
uint32_t PixelBytes(const VIDEO_Image &image) {
  if (VIDEO_IsText(image.bits, VIDEO_Bits888)) return 3;
  if (VIDEO_IsText(image.bits, VIDEO_Bits8888)) return 4;
  if (VIDEO_IsText(image.bits, VIDEO_Bits5551)) return 2;
  return 0;
}

// A 4-byte text as it reads: up to its zero byte or all four.
std::string TextOf(const char field[4]) { return std::string(field, strnlen(field, 4)); }

int DumpImage(int argc, char **argv) {
  if (argc < 4 || argc > 5) return Usage();
  uint32_t frame = 0;
  if (argc == 5) {
    char *end = nullptr;
    const unsigned long value = std::strtoul(argv[4], &end, 10);
    if (end == argv[4] || *end != 0 || value > 0xFFFFFFFFul) return Usage();
    frame = static_cast<uint32_t>(value);
  }
  std::error_code error;
  const std::string file = std::filesystem::absolute(argv[2], error).string();
  const std::filesystem::path out = std::filesystem::absolute(argv[3], error);
  if (error) return Usage();
  Engine engine;
  if (!engine.Up()) return 1;
  VIDEO_Video video{};
  if (!VIDEO_Open(file.c_str(), &video)) return 1;
  const VIDEO_Image *image = video.GetImage(&video, frame);
  int code = 2;
  if (image != nullptr) {
    std::printf("frames %u fps %u width %u height %u bits %s layout %s\n", video.frameCount, video.framesPerSecond,
                image->width, image->height, TextOf(image->bits).c_str(), TextOf(image->layout).c_str());
    const uint64_t bytes = static_cast<uint64_t>(image->width) * image->height * PixelBytes(*image);
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char *>(image->pixels), static_cast<std::streamsize>(bytes));
    code = 0;
  }
  video.Close(&video);
  return code;
}

// What the tool reads, by its first argument.
struct Command {
  const char *name;
  int (*run)(int argc, char **argv);
};
const Command Commands[] = {{"sound", DumpSound}, {"image", DumpImage}};

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return Usage();
  for (const Command &command : Commands)
    if (std::strcmp(argv[1], command.name) == 0) return command.run(argc, argv);
  return Usage();
}
