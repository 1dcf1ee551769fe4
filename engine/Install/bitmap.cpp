// The reader of 8-bit BMP files: the first 30 bytes, the colour table at 14 + the header's size,
// the pixels right behind it; and the nearest-pixel stretch into a surface.
#include "Install/bitmap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/dialog/dialog.h"
#include "platform/system/files.h"

namespace {

uint32_t Little32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t Little16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

struct FileCloser {
  void operator()(std::FILE *file) const { std::fclose(file); }
};

}  // namespace

uint32_t ReadBitmapFile(const char *fileName, BackgroundImage *image) {
  std::unique_ptr<std::FILE, FileCloser> file(PLAT_OpenStream(fileName, "rb"));
  if (!file) return 0;
  uint8_t head[30];
  if (std::fread(head, 1, sizeof head, file.get()) != sizeof head || head[0] != 'B' || head[1] != 'M') return 0;
  const int32_t headerSize = (int32_t)Little32(head + 14);
  const int32_t width = (int32_t)Little32(head + 18);
  const int32_t height = (int32_t)Little32(head + 22);
  // The sizes decide what is allocated and read: they must make sense before they are trusted.
  if (headerSize <= 0 || width <= 0 || height <= 0 || (uint64_t)width * (uint64_t)height > BitmapMaxPixels) return 0;

  BackgroundImage read;
  read.colours.resize(256);
  if (std::fseek(file.get(), 14L + headerSize, SEEK_SET) != 0 ||
      std::fread(read.colours.data(), sizeof(BitmapColour), 256, file.get()) != 256)
    return 0;
  read.pixels.resize((size_t)width * (size_t)height);
  if (std::fread(read.pixels.data(), 1, read.pixels.size(), file.get()) != read.pixels.size()) return 0;

  BitmapInfoHeader &h = read.header;
  h.size = sizeof(BitmapInfoHeader);
  h.width = width;
  h.height = height;
  h.planes = Little16(head + 26);
  h.bitCount = Little16(head + 28);
  h.compression = 0;
  h.sizeImage = (uint32_t)read.pixels.size();
  *image = std::move(read);
  return 1;
}

void FreeBitmap(BackgroundImage *image) { *image = BackgroundImage(); }

uint32_t DrawBitmapToDC(PLAT_Surface *surface, int left, int top, int right, int bottom, const BackgroundImage &image) {
  const int64_t width = image.header.width, height = image.header.height;
  const int64_t destWidth = right - left, destHeight = bottom - top;
  if (!surface || width <= 0 || height <= 0 || destWidth <= 0 || destHeight <= 0 || image.colours.size() < 256 ||
      image.pixels.size() < (size_t)(width * height))
    return 0;
  uint32_t palette[256];
  for (int i = 0; i < 256; i++) {
    const BitmapColour &c = image.colours[i];
    palette[i] = (uint32_t)c.red << 16 | (uint32_t)c.green << 8 | c.blue;
  }
  const int surfaceWidth = PLAT_SurfaceWidth(surface), surfaceHeight = PLAT_SurfaceHeight(surface);
  for (int64_t y = std::max(0, top); y < std::min(bottom, surfaceHeight); y++) {
    // Rows are stored bottom-up: the picture's top row is the file's last.
    const int64_t sourceRow = height - 1 - (y - top) * height / destHeight;
    const uint8_t *source = image.pixels.data() + sourceRow * width;
    uint32_t *row = PLAT_SurfaceRow(surface, (int)y);
    for (int64_t x = std::max(0, left); x < std::min(right, surfaceWidth); x++)
      row[x] = palette[source[(x - left) * width / destWidth]];
  }
  PLAT_SurfaceChanged(surface);
  return 1;
}
