// Helpers of the window, logo and wave tests: captured text output, bounded waits, a
// temporary directory and small picture and sound files made on the spot.
#pragma once
#include <gtest/gtest.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/wait.h"

namespace ostest {

// Everything printed through the text output while the object lives (from any thread).
class Capture {
 public:
  Capture();
  ~Capture();
  std::string Text();
  bool Contains(const std::string &part) { return Text().find(part) != std::string::npos; }
};

using testwait::WaitFor;

// A fresh directory below the system's temporary directory, removed afterwards.
class TempDir {
 public:
  explicit TempDir(const std::string &tag);
  ~TempDir();
  std::string Path(const std::string &name) const { return (Dir / name).string(); }
  std::filesystem::path Dir;
};

void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes);
void Put16(std::vector<uint8_t> &out, uint32_t value);
void Put32(std::vector<uint8_t> &out, uint32_t value);

// An 8-bit picture with a 256-entry colour table (entry i = {blue i, green 255 - i, red 2i}),
// rows padded to 4 bytes, bottom-up; pixels row by row from the top.
std::vector<uint8_t> MakeBitmap8(int32_t width, int32_t height, const std::vector<uint8_t> &topDownPixels);
inline uint32_t PaletteColour(uint8_t index) {
  return ((uint32_t)(uint8_t)(2 * index) << 16) | ((uint32_t)(255 - index) << 8) | index;
}

}  // namespace ostest
