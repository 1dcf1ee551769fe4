// The TGA reader: ImageMagick's files read as ImageMagick reads them raw, its other kinds refused, and byte-built
// files for the swap, the image ID, pictures of many pieces, sizes that do not fit, files cut short and headers that
// state far more than the file holds.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "modules/video/images_test.h"
#include "modules/video/tga/tga.h"

namespace images_test {
namespace {

using TgaTest = ImagesTest;

// Rows come out in the order the file stores them whatever its origin bits, red first; the picture is the one frame.
TEST_F(TgaTest, ImageMagicksFilesReadAsItsRawOutput) {
  const struct {
    const char *file, *raw, *bits, *layout;
  } cases[] = {
      {"im_24_bottomleft.tga", "im_24_bottomleft.rgb", "888", "RGB"},
      {"im_24_topleft.tga", "im_24_topleft.rgb", "888", "RGB"},
      {"im_32_bottomleft.tga", "im_32_bottomleft.rgba", "8888", "RGBA"},
      {"im_32_topleft.tga", "im_32_topleft.rgba", "8888", "RGBA"},
      {"im_24_id5.tga", "im_24_id5.rgb", "888", "RGB"},  // an image ID of 5 bytes
  };
  for (const auto &c : cases) {
    ASSERT_EQ(Open(VideoFixture(c.file).string()), 1u) << c.file << "\n" << capture.text();
    EXPECT_EQ(video.frameCount, 1u);
    EXPECT_EQ(video.framesPerSecond, 0u);
    VIDEO_Image *image = Get(0);
    ASSERT_NE(image, nullptr) << c.file;
    EXPECT_EQ(Get(7), image) << c.file;
    EXPECT_EQ(image->width, 7u);
    EXPECT_EQ(image->height, 5u);
    EXPECT_EQ(image->widthF, 7.0f);
    EXPECT_EQ(image->heightF, 5.0f);
    EXPECT_EQ(TextOf(image->bits), c.bits) << c.file;
    EXPECT_EQ(TextOf(image->layout), c.layout) << c.file;
    EXPECT_TRUE(PixelsOf(*image) == ReadFile(VideoFixture(c.raw))) << c.file;
    capture.clear();
    EXPECT_EQ(video.Close(&video), 1u);
    EXPECT_EQ(capture.text(), "Information, Administrator, Closed image.\n");
    EXPECT_EQ(video.readerData, nullptr);
  }
}

TEST_F(TgaTest, OtherKindsAreRefused) {
  const std::string typeText = "\", Image type other than RGB(A) uncompressed true color not supported yet.\n";
  const struct {
    const char *file;
    std::string message;
  } cases[] = {
      {"im_rle.tga", "Error, User, TGA_Load, \"" + VideoFixture("im_rle.tga").string() + typeText},
      {"im_grey.tga", "Error, User, TGA_Load, \"" + VideoFixture("im_grey.tga").string() + typeText},
      {"im_palette.tga", "Error, User, TGA_Load, \"" + VideoFixture("im_palette.tga").string() + typeText},
      {"im_16.tga",
       "Error, User, TGA_Open, \"" + VideoFixture("im_16.tga").string() + "\", Unsupported pixel bit size: 16.\n"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Open(VideoFixture(c.file).string()), 0u) << c.file;
    EXPECT_EQ(capture.text(), c.message) << c.file;
    EXPECT_EQ(video.isOpen, 0u);
    EXPECT_EQ(video.Close, VIDEO_CloseInterfaceError);
  }
}

TEST_F(TgaTest, ByteBuiltFiles) {
  const std::string cut = "\", File too short for a TGA header.\n";
  const struct {
    const char *label;
    std::string bytes;
    uint32_t opens;
    std::string pixels, message;  // the message, when not empty, is the only one
  } cases[] = {
      {"24 bits", TgaFile(2, 1, 1, 24, Bytes({10, 20, 30})), 1, Bytes({30, 20, 10}), ""},
      {"32 bits", TgaFile(2, 1, 1, 32, Bytes({10, 20, 30, 40})), 1, Bytes({30, 20, 10, 40}), ""},
      {"an image ID of 5 bytes", TgaFile(2, 1, 1, 24, Bytes({10, 20, 30}), "IDIDI"), 1, Bytes({30, 20, 10}), ""},
      {"the top-left origin bit", TgaFile(2, 1, 2, 24, Bytes({1, 2, 3, 4, 5, 6}), "", 0x20), 1,
       Bytes({3, 2, 1, 6, 5, 4}), ""},
      {"no pixels", TgaFile(2, 0, 0, 32, ""), 1, "", ""},
      // Mended: the size is computed in 64 bits and bounded; the buffer never wraps small.
      {"65535 x 65535 x 32", TgaFile(2, 65535, 65535, 32, Bytes({1, 2, 3, 4})), 0, "",
       "Error, User, TGA_Load, \"f.tga\", Image too large: 65535 x 65535 pixels of 32 bits.\n"},
      // A file cut in its last row leaves the missing pixels zero, the swap runs over the whole pixels read.
      {"cut in its last row", TgaFile(2, 2, 2, 24, Bytes({10, 20, 30, 40, 50, 60, 70, 80})), 1,
       Bytes({30, 20, 10, 60, 50, 40, 70, 80, 0, 0, 0, 0}), ""},
      {"short by one whole row", TgaFile(2, 2, 2, 24, Bytes({10, 20, 30, 40, 50, 60})), 1,
       Bytes({30, 20, 10, 60, 50, 40, 0, 0, 0, 0, 0, 0}), ""},
      // Mended: a file that lacks more than one row of its pixels is refused, nothing allocated for them.
      {"short by more than a row", TgaFile(2, 2, 2, 24, Bytes({10, 20, 30, 40, 50})), 0, "",
       "Error, User, TGA_Load, \"f.tga\", Pixel data too short: 5 of 12 bytes.\n"},
      {"an image ID longer than the file", TgaFile(2, 1, 2, 24, "", "ID").substr(0, 19), 0, "",
       "Error, User, TGA_Load, \"f.tga\", Pixel data too short: 0 of 6 bytes.\n"},
      // Mended: a file shorter than its header is refused naming it.
      {"17 bytes", TgaFile(2, 1, 1, 24, "").substr(0, 17), 0, "", "Error, User, TGA_Load, \"f.tga" + cut},
      {"empty", "", 0, "", "Error, User, TGA_Load, \"f.tga" + cut},
  };
  for (const auto &c : cases) {
    Write("f.tga", c.bytes);
    EXPECT_EQ(Open("f.tga"), c.opens) << c.label << "\n" << capture.text();
    if (!c.message.empty()) {
      EXPECT_EQ(capture.text(), c.message) << c.label;
    }
    if (!c.opens) {
      EXPECT_EQ(video.isOpen, 0u) << c.label;
      continue;
    }
    const VIDEO_Image *image = Get(0);
    ASSERT_NE(image, nullptr) << c.label;
    EXPECT_TRUE(PixelsOf(*image) == c.pixels) << c.label;
  }
}

// The swap as the reader means it: the first and third byte of every whole pixel exchanged one pixel at a time, a
// part pixel at the end left as it is.
std::string SwappedPixelByPixel(std::string bytes, size_t pixelBytes) {
  for (size_t at = 0; at + pixelBytes <= bytes.size(); at += pixelBytes) std::swap(bytes[at], bytes[at + 2]);
  return bytes;
}
std::string Pattern(size_t count, uint32_t seed) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; i++) bytes[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 7)) & 0xFF);
  return bytes;
}

// The word-wide swap gives what the pixel-by-pixel one gives for both depths, every count of bytes up to a few
// groups of words and a few larger odd ones (part pixels at the end included), and any alignment of the start; the
// bytes around the range are untouched.
TEST(TgaSwap, MatchesThePixelByPixelSwap) {
  std::vector<size_t> counts;
  for (size_t count = 0; count <= 100; count++) counts.push_back(count);
  for (size_t count : {1021u, 3 * 4099u, 4 * 4099u + 3, 65539u}) counts.push_back(count);
  for (uint32_t pixelBytes : {3u, 4u})
    for (size_t count : counts)
      for (size_t start : {0u, 1u, 6u}) {
        const std::string original = Pattern(start + count + 8, static_cast<uint32_t>(count));
        std::string swapped = original;
        TGA_SwapRedBlue(reinterpret_cast<uint8_t *>(swapped.data()) + start, count, pixelBytes);
        const std::string expected = original.substr(0, start) +
                                     SwappedPixelByPixel(original.substr(start, count), pixelBytes) +
                                     original.substr(start + count);
        ASSERT_TRUE(swapped == expected) << pixelBytes << " bytes a pixel, " << count << " bytes from " << start;
      }
}

// Pictures larger than a piece of the read, of both depths, behind image IDs that put the pixel data at different
// places within a cache line, whole or cut a part pixel short in the last row: red first pixel by pixel, the part
// pixel as in the file, the rest zero.
TEST_F(TgaTest, LargePicturesBehindAnyImageID) {
  const struct {
    uint8_t depth;
    uint16_t width, height;
  } pictures[] = {{24, 331, 700}, {32, 300, 900}};
  for (const auto &picture : pictures)
    for (size_t idLength : {0u, 1u, 46u, 255u})
      for (size_t missing : {0u, 5u}) {
        const size_t pixelBytes = picture.depth / 8u;
        const size_t size = size_t{picture.width} * picture.height * pixelBytes;
        const std::string pixels = Pattern(size, static_cast<uint32_t>(idLength));
        const std::string held = pixels.substr(0, size - missing);
        Write("f.tga", TgaFile(2, picture.width, picture.height, picture.depth, held, std::string(idLength, 'I')));
        const std::string label = std::to_string(picture.depth) + " bits, an image ID of " +
                                  std::to_string(idLength) + " bytes, " + std::to_string(missing) + " bytes missing";
        ASSERT_EQ(Open("f.tga"), 1u) << label << "\n" << capture.text();
        const VIDEO_Image *image = Get(0);
        ASSERT_NE(image, nullptr) << label;
        EXPECT_EQ(image->width, picture.width) << label;
        EXPECT_EQ(image->height, picture.height) << label;
        EXPECT_TRUE(PixelsOf(*image) == SwappedPixelByPixel(held, pixelBytes) + std::string(missing, '\0')) << label;
        EXPECT_EQ(video.Close(&video), 1u) << label;
      }
}

// The process's peak resident size in bytes since the last reset, or its resident size now.
uint64_t StatusBytes(const char *field) {
  const std::string status = ReadFile("/proc/self/status");
  const size_t at = status.find(field);
  return at == std::string::npos ? 0 : std::stoull(status.substr(at + std::strlen(field))) * 1024;
}
bool ResetPeak() {
  FILE *refs = fopen("/proc/self/clear_refs", "w");
  if (refs == nullptr) return false;
  const bool written = fputs("5", refs) >= 0;
  return fclose(refs) == 0 && written;
}

// Mended: headers that state a gigabyte of pixels are refused by their type, their depth or the file's length
// before anything is allocated for them; the process's peak size grows by less than 50 MB over all of them.
TEST_F(TgaTest, HugeHeadersAreRefusedBeforeAnyAllocation) {
  const std::string name = "\"f.tga\", ";
  const struct {
    const char *label;
    std::string bytes, message;
  } cases[] = {
      {"16384 x 16384 x 32, the header alone", TgaFile(2, 16384, 16384, 32, ""),
       "Error, User, TGA_Load, " + name + "Pixel data too short: 0 of 1073741824 bytes.\n"},
      {"the same with a row of pixels", TgaFile(2, 16384, 16384, 32, std::string(16384 * 4, '\x7F')),
       "Error, User, TGA_Load, " + name + "Pixel data too short: 65536 of 1073741824 bytes.\n"},
      {"run-length encoded", TgaFile(10, 16384, 16384, 32, Bytes({0xFF, 1, 2, 3, 4})),
       "Error, User, TGA_Load, " + name +
           "Image type other than RGB(A) uncompressed true color not supported yet.\n"},
      {"16 bits", TgaFile(2, 16384, 16384, 16, ""),
       "Error, User, TGA_Open, " + name + "Unsupported pixel bit size: 16.\n"},
      {"65535 x 65535 x 24", TgaFile(2, 65535, 65535, 24, ""),
       "Error, User, TGA_Load, " + name + "Image too large: 65535 x 65535 pixels of 24 bits.\n"},
  };
  ASSERT_TRUE(ResetPeak());
  const uint64_t before = StatusBytes("VmRSS:");
  for (const auto &c : cases) {
    Write("f.tga", c.bytes);
    EXPECT_EQ(Open("f.tga"), 0u) << c.label;
    EXPECT_EQ(capture.text(), c.message) << c.label;
    EXPECT_EQ(video.isOpen, 0u) << c.label;
  }
  EXPECT_LT(StatusBytes("VmHWM:"), before + (50u << 20)) << "resident before: " << before;
}

// A missing file is reported at level Debug alone, which is off unless switched on.
TEST_F(TgaTest, AMissingFileIsADebugMessage) {
  EXPECT_EQ(Open("none.tga"), 0u);
  EXPECT_EQ(capture.text(), "");
  SetLevel(ERR_Debug, 1);
  EXPECT_EQ(Open("none.tga"), 0u);
  EXPECT_EQ(capture.text(), "Error, Debug, TGA_Load, Failed to open TGA file \"none.tga\".\n");
}

}  // namespace
}  // namespace images_test
