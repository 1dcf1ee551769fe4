// The reader of 8-bit BMP files: the headers, the colour table (of its stated length) at 14 + the
// information header's size, the pixels right behind it in rows padded to 4 bytes; and the
// nearest-pixel stretch into a surface.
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

uint32_t ReadBitmapFile(const char *fileName, BackgroundImage *image, std::string *why) {
  auto refuse = [why](const char *reason) {
    if (why) *why = reason;
    return 0u;
  };
  std::unique_ptr<std::FILE, FileCloser> file(PLAT_OpenStream(fileName, "rb"));
  if (!file) return refuse("the file cannot be opened");
  // The file header and the information header that every later kind of header begins with.
  uint8_t head[54];
  const size_t got = std::fread(head, 1, sizeof head, file.get());
  if (got < 30 || head[0] != 'B' || head[1] != 'M') return refuse("it is no BMP picture");
  const int32_t headerSize = (int32_t)Little32(head + 14);
  const int32_t width = (int32_t)Little32(head + 18);
  const int32_t height = (int32_t)Little32(head + 22);
  const uint16_t bitCount = Little16(head + 28);
  if (got < sizeof head || headerSize < (int32_t)sizeof(BitmapInfoHeader))
    return refuse("its information header is cut short or of an older kind");
  // The sizes decide what is allocated and read: they must make sense before they are trusted.
  if (width <= 0 || height <= 0 || (uint64_t)width * (uint64_t)height > BitmapMaxPixels)
    return refuse("its width or height is out of range");
  // Only pictures of one byte per pixel with a colour table are read; any other kind would be
  // drawn as noise.
  if (bitCount != 8) return refuse("it is not a picture of 8 bits per pixel with a colour table");
  if (Little32(head + 30) != 0) return refuse("it is compressed");
  // A colour table may hold fewer entries than the 256 an index can name (0 stands for all).
  const uint32_t colourCount = Little32(head + 46) ? Little32(head + 46) : 256;
  if (colourCount > 256) return refuse("its colour table has more than 256 entries");

  BackgroundImage read;
  read.colours.resize(256);
  if (std::fseek(file.get(), 14L + headerSize, SEEK_SET) != 0 ||
      std::fread(read.colours.data(), sizeof(BitmapColour), colourCount, file.get()) != colourCount)
    return refuse("it is shorter than its header says");
  // The pixels follow the colour table, each row padded to a multiple of 4 bytes.
  const size_t stride = ((size_t)width + 3) & ~(size_t)3;
  read.pixels.resize((size_t)width * (size_t)height);
  std::vector<uint8_t> row(stride);
  for (int32_t y = 0; y < height; y++) {
    if (std::fread(row.data(), 1, stride, file.get()) != stride) return refuse("it is shorter than its header says");
    std::memcpy(read.pixels.data() + (size_t)y * (size_t)width, row.data(), (size_t)width);
  }

  BitmapInfoHeader &h = read.header;
  h.size = sizeof(BitmapInfoHeader);
  h.width = width;
  h.height = height;
  h.planes = Little16(head + 26);
  h.bitCount = bitCount;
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
