// The reader of 8-bit BMP files against pictures written by ImageMagick, its refusals of files
// that declare what they do not hold, and the stretch into a surface.
#include <cstring>

#include "Install/bitmap.h"
#include "Install/installer_test.h"
#include "platform/dialog/dialog.h"

namespace installer_test {
namespace {

// An 8-bit picture written by ImageMagick ("BMP3", uncompressed), with its pixels as ImageMagick
// reports them, top row first, 0xRRGGBB. It has all 256 colours, so that ImageMagick writes the
// full colour table.
bool WriteMagickBitmap(const fs::path &file, int width, int height, std::vector<uint32_t> *pixels) {
  std::string raw;
  for (int i = 0; i < width * height; i++) {
    const int c = i * 11 % 256;
    raw += {(char)c, (char)(c * 3 % 256), (char)(255 - c)};
  }
  const fs::path in = file.string() + ".rgb", out = file.string() + ".out";
  WriteFile(in, raw);
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (RunProgram({"convert", "-size", size, "-depth", "8", "rgb:" + in.string(), "-type", "Palette", "-compress", "none", "BMP3:" + file.string()}) != 0 ||
      RunProgram({"convert", file.string(), "-depth", "8", "rgb:" + out.string()}) != 0)
    return false;
  const std::string rgb = ReadFile(out);
  if (rgb.size() != (size_t)width * height * 3) return false;
  pixels->clear();
  for (size_t i = 0; i < rgb.size(); i += 3)
    pixels->push_back((uint8_t)rgb[i] << 16 | (uint8_t)rgb[i + 1] << 8 | (uint8_t)rgb[i + 2]);
  return true;
}

// The surface's pixels, top row first.
std::vector<uint32_t> Pixels(PLAT_Surface *surface) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < PLAT_SurfaceHeight(surface); y++) {
    const uint32_t *row = PLAT_SurfaceRow(surface, y);
    for (int x = 0; x < PLAT_SurfaceWidth(surface); x++) pixels.push_back(row[x] & 0xFFFFFF);
  }
  return pixels;
}

TEST(Bitmap, MagickPicturesDecodeToTheirPixels) {
  TempDir dir("bitmap_test");
  const struct {
    int width, height, scaleX, scaleY;
  } cases[] = {{32, 16, 1, 1}, {16, 16, 3, 2}, {64, 64, 1, 1}, {256, 1, 2, 5}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const fs::path file = dir / "picture.bmp";
    std::vector<uint32_t> expected;
    ASSERT_TRUE(WriteMagickBitmap(file, c.width, c.height, &expected));
    // ImageMagick wrote the full colour table the reader expects.
    ASSERT_EQ(fs::file_size(file), 14u + 40u + 1024u + (size_t)(c.width * c.height));
    BackgroundImage image;
    ASSERT_EQ(ReadBitmapFile(file.c_str(), &image), 1u);
    EXPECT_EQ(image.header.size, 40u);
    EXPECT_EQ(image.header.width, c.width);
    EXPECT_EQ(image.header.height, c.height);
    EXPECT_EQ(image.header.bitCount, 8u);
    EXPECT_EQ(image.header.compression, 0u);
    EXPECT_EQ(image.header.sizeImage, (uint32_t)(c.width * c.height));

    // Stretched by whole factors: every pixel becomes a block of its colour.
    const int w = c.width * c.scaleX, h = c.height * c.scaleY;
    PLAT_Surface *surface = PLAT_CreateSurface(w, h);
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(DrawBitmapToDC(surface, 0, 0, w, h, image), 1u);
    std::vector<uint32_t> stretched;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) stretched.push_back(expected[(size_t)(y / c.scaleY) * c.width + x / c.scaleX]);
    EXPECT_EQ(Pixels(surface), stretched);
    PLAT_FreeSurface(surface);
    FreeBitmap(&image);
    EXPECT_TRUE(image.pixels.empty());
  }
}

// Pixels of n colours, 3 bytes each; with more than 16 colours ImageMagick writes 8 bits per
// pixel, with fewer 4 or 1.
std::string Colours(int width, int height, int n) {
  std::string raw;
  for (int i = 0; i < width * height; i++) {
    const int c = (i * 7 + i / width) % n;
    raw += {(char)(c * 2 % 256), (char)(c * 5 % 256), (char)(255 - c)};
  }
  return raw;
}

// ImageMagick's own decode of a picture, top row first, 0xRRGGBB.
std::vector<uint32_t> MagickPixels(const fs::path &file) {
  const fs::path out = file.string() + ".out";
  std::vector<uint32_t> pixels;
  if (RunProgram({"convert", file.string(), "-depth", "8", "rgb:" + out.string()}) != 0) return pixels;
  const std::string rgb = ReadFile(out);
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    pixels.push_back((uint8_t)rgb[i] << 16 | (uint8_t)rgb[i + 1] << 8 | (uint8_t)rgb[i + 2]);
  return pixels;
}

// An 8-bit file whose colour table is cut to the entries its pixels use, with the count in its
// header (the indices ImageMagick gives run from 0 up).
void CutColourTable(const fs::path &file, uint32_t entries) {
  std::string bytes = ReadFile(file);
  ASSERT_EQ((uint8_t)bytes[28], 8);
  uint32_t used = 0, offset = 14 + 40 + 4 * entries;
  std::memcpy(&used, &bytes[46], 4);
  ASSERT_EQ(used, 256u);
  std::memcpy(&bytes[46], &entries, 4);
  std::memcpy(&bytes[10], &offset, 4);
  bytes.erase(14 + 40 + 4 * entries, 4 * (256 - entries));
  const uint32_t size = (uint32_t)bytes.size();
  std::memcpy(&bytes[2], &size, 4);
  WriteFile(file, bytes);
}

// Pictures of other kinds as ImageMagick writes them: an 8-bit one is read whatever its width and
// however many entries its colour table has; one of another depth, or compressed, is refused
// with the reason, never drawn as if it were 8-bit.
TEST(Bitmap, MagickPicturesOfOtherKindsAreReadOrRefused) {
  TempDir dir("bitmap_test");
  const std::string eightBit = "it is not a picture of 8 bits per pixel with a colour table";
  const struct {
    const char *name;
    int width, height, colours;
    std::vector<std::string> options;  // before the output
    const char *format;
    uint32_t cutTable;                  // entries the colour table is cut to (0: as written)
    std::string why;                    // empty: read
  } cases[] = {
      {"rows padded", 21, 9, 100, {"-type", "Palette", "-compress", "none"}, "BMP3:", 0, ""},
      {"100 entries", 21, 9, 100, {"-type", "Palette", "-compress", "none"}, "BMP3:", 100, ""},
      {"17 entries", 8, 4, 17, {"-type", "Palette", "-compress", "none"}, "BMP3:", 17, ""},
      {"4 bits, 16 entries", 20, 10, 10, {"-type", "Palette", "-compress", "none"}, "BMP3:", 0, eightBit},
      {"1 bit", 20, 10, 2, {"-type", "Palette", "-compress", "none"}, "BMP3:", 0, eightBit},
      {"24 bits", 20, 10, 100, {"-type", "TrueColor", "-compress", "none"}, "BMP3:", 0, eightBit},
      {"run-length", 20, 10, 100, {"-type", "Palette", "-compress", "RLE"}, "BMP3:", 0, "it is compressed"},
      {"header of 124 bytes", 20, 10, 100, {"-type", "Palette", "-compress", "none"}, "BMP:", 0, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path in = dir / "picture.rgb", file = dir / "picture.bmp";
    WriteFile(in, Colours(c.width, c.height, c.colours));
    std::vector<std::string> command = {"convert", "-size", std::to_string(c.width) + "x" + std::to_string(c.height),
                                        "-depth", "8", "rgb:" + in.string()};
    command.insert(command.end(), c.options.begin(), c.options.end());
    command.push_back(c.format + file.string());
    ASSERT_EQ(RunProgram(command), 0);
    if (c.cutTable) CutColourTable(file, c.cutTable);
    const std::vector<uint32_t> expected = MagickPixels(file);
    ASSERT_EQ(expected.size(), (size_t)(c.width * c.height));

    BackgroundImage image;
    std::string why;
    EXPECT_EQ(ReadBitmapFile(file.c_str(), &image, &why), c.why.empty() ? 1u : 0u);
    EXPECT_EQ(why, c.why);
    if (!c.why.empty()) continue;
    PLAT_Surface *surface = PLAT_CreateSurface(c.width, c.height);
    ASSERT_EQ(DrawBitmapToDC(surface, 0, 0, c.width, c.height, image), 1u);
    EXPECT_EQ(Pixels(surface), expected);
    PLAT_FreeSurface(surface);
  }
}

TEST(Bitmap, FilesThatDeclareWhatTheyDoNotHoldAreRefused) {
  TempDir dir("bitmap_test");
  // A sound 4 x 2 file, then changed field by field.
  auto file = [](int32_t headerSize, int32_t width, int32_t height, size_t pixelBytes, size_t colourBytes = 1024) {
    std::string bytes(54, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    std::memcpy(&bytes[14], &headerSize, 4);
    std::memcpy(&bytes[18], &width, 4);
    std::memcpy(&bytes[22], &height, 4);
    bytes[26] = 1;
    bytes[28] = 8;
    bytes += std::string(colourBytes, '\x7f') + std::string(pixelBytes, '\x01');
    return bytes;
  };
  const struct {
    const char *name;
    std::string bytes;
    uint32_t result;
  } cases[] = {
      {"sound", file(40, 4, 2, 8), 1},
      {"not BM", "BN" + file(40, 4, 2, 8).substr(2), 0},
      {"empty", "", 0},
      {"shorter than 30 bytes", file(40, 4, 2, 8).substr(0, 29), 0},
      {"header size 0", file(0, 4, 2, 8), 0},
      {"header size negative", file(-14, 4, 2, 8), 0},
      {"width 0", file(40, 0, 2, 8), 0},
      {"height negative", file(40, 4, -2, 8), 0},
      {"over 64 Mi pixels", file(40, 65536, 1025, 8), 0},
      {"pixels short", file(40, 4, 2, 7), 0},
      {"colour table short", file(40, 4, 2, 0, 1000), 0},
      {"header size past the end", file(100000, 4, 2, 8), 0},
  };
  for (const auto &c : cases) {
    WriteFile(dir / "b.bmp", c.bytes);
    BackgroundImage image;
    EXPECT_EQ(ReadBitmapFile((dir / "b.bmp").c_str(), &image), c.result) << c.name;
  }
  BackgroundImage image;
  EXPECT_EQ(ReadBitmapFile((dir / "missing.bmp").c_str(), &image), 0u);
  // Nothing to stretch into, or nothing to stretch.
  PLAT_Surface *surface = PLAT_CreateSurface(4, 4);
  EXPECT_EQ(DrawBitmapToDC(surface, 0, 0, 4, 4, image), 0u);
  WriteFile(dir / "b.bmp", file(40, 4, 2, 8));
  ASSERT_EQ(ReadBitmapFile((dir / "b.bmp").c_str(), &image), 1u);
  EXPECT_EQ(DrawBitmapToDC(surface, 2, 2, 2, 4, image), 0u);
  EXPECT_EQ(DrawBitmapToDC(surface, -4, -4, 8, 8, image), 1u);  // clipped to the surface
  EXPECT_EQ(Pixels(surface), std::vector<uint32_t>(16, 0x7f7f7f));
  PLAT_FreeSurface(surface);
}

}  // namespace
}  // namespace installer_test
