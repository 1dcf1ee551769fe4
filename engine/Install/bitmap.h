// The background picture: the program's own reader of uncompressed 8-bit BMP files with their
// colour table, and its stretched copy into an off-screen surface.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PLAT_Surface;

// The bitmap information header of the BMP format, as it lies in memory behind the file header.
#pragma pack(push, 1)
struct BitmapInfoHeader {
  uint32_t size;
  int32_t width;
  int32_t height;
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t sizeImage;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t clrUsed;
  uint32_t clrImportant;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40, "the bitmap information header is 40 bytes");

// One entry of the colour table, as the file stores it.
struct BitmapColour {
  uint8_t blue, green, red, reserved;
};
static_assert(sizeof(BitmapColour) == 4, "a colour table entry is 4 bytes");

struct BackgroundImage {
  std::vector<uint8_t> pixels;  // width x height bytes, rows as stored (bottom row first)
  BitmapInfoHeader header{};
  std::vector<BitmapColour> colours;  // 256 entries; those the file has none for are black
};

// The largest picture the reader takes, in pixels.
constexpr uint64_t BitmapMaxPixels = 64ull * 1024 * 1024;

// 1 and the image, or 0 when the file is missing, does not begin with "BM", is not an
// uncompressed picture of 8 bits per pixel with a colour table of at most 256 entries, declares
// sizes that are not positive or too large, or is shorter than it declares; then why, when asked.
uint32_t ReadBitmapFile(const char *fileName, BackgroundImage *image, std::string *why = nullptr);
void FreeBitmap(BackgroundImage *image);
// The whole image stretched into the rectangle of the surface (right and bottom excluded), the
// colour table's entries as red, green and blue; 0 when there is nothing to stretch.
uint32_t DrawBitmapToDC(PLAT_Surface *surface, int left, int top, int right, int bottom, const BackgroundImage &image);
