// Helpers of the window, logo and wave tests.
#include "os_test.h"
#include "kernel/error/error.h"
#include "kernel/gui/gui.h"
#include <fstream>
#include <random>
#include <unistd.h>

namespace ostest {

namespace {
// Guards Captured, since text may be printed from the window thread while a test reads it.
std::mutex CaptureLock;
std::string Captured;
uint32_t CaptureOutput(const char *text, uint32_t) {
  std::lock_guard<std::mutex> lock(CaptureLock);
  Captured += text ? text : "";
  return 1;
}

// The message levels as the kernel's start-up sets them.
struct Levels : ::testing::Environment {
  void SetUp() override { ERR_Startup(); }
};
// Registered during static initialisation, so that it is in place before the tests run. GoogleTest
// takes ownership of the object and deletes it.
const auto *const LevelsEnvironment = ::testing::AddGlobalTestEnvironment(new Levels);
}  // namespace

Capture::Capture() {
  {
    // All Capture objects share one buffer, so a new one wipes the text of the one before.
    // Clearing comes before installing, so no text that arrives after the installation is lost.
    std::lock_guard<std::mutex> lock(CaptureLock);
    Captured.clear();
  }
  GUI_InstallCallBack(CaptureOutput);
}
Capture::~Capture() { GUI_RemoveCallBack(CaptureOutput); }
std::string Capture::Text() {
  std::lock_guard<std::mutex> lock(CaptureLock);
  return Captured;
}

TempDir::TempDir(const std::string &tag) {
  std::random_device random;
  Dir = std::filesystem::temp_directory_path() /
        ("os-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(random()));
  std::filesystem::create_directories(Dir);
}
TempDir::~TempDir() {
  // With an error code remove_all reports failure without throwing a filesystem error, which
  // matters in a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(Dir, ignored);
}

void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
}

void Put16(std::vector<uint8_t> &out, uint32_t value) {
  // Low byte first: 0x1234 becomes 34 12. Higher bits are dropped.
  out.push_back((uint8_t)value);
  out.push_back((uint8_t)(value >> 8));
}
void Put32(std::vector<uint8_t> &out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

std::vector<uint8_t> MakeBitmap8(int32_t width, int32_t height, const std::vector<uint8_t> &pixels) {
  // Rounds up to a multiple of 4: width 3 gives 4, width 4 stays 4, width 5 gives 8.
  uint32_t stride = ((uint32_t)width + 3) & ~3u;
  std::vector<uint8_t> out = {'B', 'M'};
  Put32(out, 14 + 40 + 1024 + stride * height);
  Put32(out, 0);
  Put32(out, 14 + 40 + 1024);
  Put32(out, 40);
  Put32(out, (uint32_t)width);
  Put32(out, (uint32_t)height);
  Put16(out, 1);
  Put16(out, 8);
  for (int i = 0; i < 6; i++) Put32(out, 0);
  for (int i = 0; i < 256; i++) {
    out.push_back((uint8_t)i);
    out.push_back((uint8_t)(255 - i));
    // Wraps above index 127: index 200 gives 400 - 256 = 144, as in PaletteColour.
    out.push_back((uint8_t)(2 * i));
    out.push_back(0);
  }
  for (int32_t row = height - 1; row >= 0; row--) {
    for (int32_t x = 0; x < width; x++) out.push_back(pixels[(size_t)row * width + x]);
    // A non-zero filler, so a reader that took padding for pixels would show a wrong colour.
    for (uint32_t pad = (uint32_t)width; pad < stride; pad++) out.push_back(0xEE);
  }
  return out;
}

}  // namespace ostest
