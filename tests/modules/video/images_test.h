// The image readers' tests share: the engine with the video module started in a temporary directory, TGA files built
// byte by byte, records opened through VIDEO_Open, and the tools' raw frames turned into the rows the readers deliver.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/memory/contain/contain.h"
#include "modules/resource/readers_test.h"
#include "modules/video/video.h"
#include "support/message_levels.h"

namespace images_test {

using readers_test::Fixture;
using readers_test::Le16;
using readers_test::ReadFile;

inline std::filesystem::path VideoFixture(const std::string &name) { return Fixture(name, "video"); }

// An 18-byte TGA header of the type and depth with an image ID of idLength bytes (its bytes follow), then pixels.
inline std::string TgaFile(uint8_t type, uint16_t width, uint16_t height, uint8_t depth, const std::string &pixels,
                           const std::string &id = "", uint8_t descriptor = 0) {
  std::string bytes;
  bytes += static_cast<char>(id.size());
  bytes += '\0';  // no colour map
  bytes += static_cast<char>(type);
  bytes += std::string(5, '\0');
  bytes += Le16(0) + Le16(0) + Le16(width) + Le16(height);
  bytes += static_cast<char>(depth);
  bytes += static_cast<char>(descriptor);
  return bytes + id + pixels;
}

inline std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes += static_cast<char>(static_cast<uint8_t>(v));
  return bytes;
}

// The rows of a picture top first turned bottom first (or back).
inline std::string FlipRows(const std::string &pixels, uint32_t rowBytes) {
  std::string flipped;
  if (rowBytes == 0) return flipped;
  for (size_t row = pixels.size() / rowBytes; row-- > 0;) flipped += pixels.substr(row * rowBytes, rowBytes);
  return flipped;
}

// x-5-5-5 words with red on top as the 5-5-5-1 words the AVI reader gives, the one bit set.
inline std::string Repack555(const std::string &pixels) {
  std::string packed = pixels;
  for (size_t i = 0; i + 1 < packed.size(); i += 2) {
    const uint16_t value = static_cast<uint16_t>(static_cast<uint8_t>(packed[i]) | (static_cast<uint8_t>(packed[i + 1]) << 8));
    const uint16_t word = static_cast<uint16_t>(((value & 0x7FFF) << 1) | 1);
    packed[i] = static_cast<char>(word & 0xFF);
    packed[i + 1] = static_cast<char>(word >> 8);
  }
  return packed;
}

inline uint32_t PixelBytes(const VIDEO_Image &image) {
  if (VIDEO_IsText(image.bits, VIDEO_Bits888)) return 3;
  if (VIDEO_IsText(image.bits, VIDEO_Bits8888)) return 4;
  if (VIDEO_IsText(image.bits, VIDEO_Bits5551)) return 2;
  return 0;
}
inline std::string PixelsOf(const VIDEO_Image &image) {
  return std::string(reinterpret_cast<const char *>(image.pixels),
                     static_cast<size_t>(image.width) * image.height * PixelBytes(image));
}
inline std::string TextOf(const char field[4]) { return std::string(field, strnlen(field, 4)); }

// The largest difference of two byte strings of one length, 256 when their lengths differ.
inline int MaxDifference(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return 256;
  int most = 0;
  for (size_t i = 0; i < a.size(); i++) {
    const int d = std::abs(static_cast<uint8_t>(a[i]) - static_cast<uint8_t>(b[i]));
    if (d > most) most = d;
  }
  return most;
}

class ImagesTest : public readers_test::ReadersTest {
 protected:
  void TearDown() override {
    if (video.isOpen) video.Close(&video);
    SetLevel(ERR_Debug, 0);
    readers_test::ReadersTest::TearDown();
  }
  // Opens the name into the test's record, the capture cleared first.
  uint32_t Open(const std::string &name) {
    if (video.isOpen) video.Close(&video);
    capture.clear();
    return VIDEO_Open(name.c_str(), &video);
  }
  VIDEO_Image *Get(uint32_t frame) { return video.GetImage(&video, frame); }

  VIDEO_Video video{};
};

}  // namespace images_test
