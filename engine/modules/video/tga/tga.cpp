// The TGA reader: the 18-byte header read field by field and checked against the file's length, the image ID
// skipped, the pixel data read in one pass straight into its buffer and turned red first in place; rows stay in the
// file's order whatever its origin bits say.
#include "modules/video/tga/tga.h"

#include <cstring>
#include <initializer_list>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/memory/poison.h"

namespace {

constexpr uint32_t HeaderSize = 18;
// The system copies a file's bytes into memory fastest when each byte lands at the place within a cache line that it
// has in the file; a destination a few bytes ahead of its source (as a block's data behind its 32 bytes of headers is
// to pixels behind an 18-byte file header) makes the copy of a large picture two to three times slower. So the pixels
// lie in a block of LineBytes - 1 bytes more, shifted to the position of the pixel data in the file.
constexpr uint64_t LineBytes = 64;
// Pixels read and swapped at a time (256 KiB of 32-bit pixels), so that each piece is swapped while it is still in
// the processor's cache.
constexpr uint32_t PiecePixels = 1u << 16;

// The reader's record: the picture handed out, and the block that holds its pixels.
struct Picture {
  VIDEO_Image image;
  uint8_t *block;
  uint64_t blockBytes;
};

// The fields of the header that the reader uses.
struct Header {
  uint8_t idLength;
  uint8_t imageType;
  uint16_t width;
  uint16_t height;
  uint8_t depth;
};

Header ParseHeader(const uint8_t bytes[HeaderSize]) {
  Header header;
  header.idLength = bytes[0];
  header.imageType = bytes[2];
  header.width = static_cast<uint16_t>(bytes[12] | (bytes[13] << 8));
  header.height = static_cast<uint16_t>(bytes[14] | (bytes[15] << 8));
  header.depth = bytes[16];
  return header;
}

// Every message of the open is reported as TGA_Open's, whatever its text begins with.
uint32_t Refuse(uint16_t line, uint32_t level, const char *text) {
  return VIDEO_Refuse(__FILE__, line, "TGA_Open", level, text);
}

// "TGA_Load, \"<file>\", " and the rest, as one message.
uint32_t RefuseNamed(uint16_t line, const char *prefix, const char *fileName, const char *rest) {
  GUI_StringClass text;
  text.AddString(prefix).AddString(fileName).AddString(rest);
  return Refuse(line, ERR_User, text.GetData());
}

void FreeImage(VIDEO_Video *video) {
  Picture *picture = static_cast<Picture *>(video->readerData);
  if (picture == nullptr) return;
  if (picture->block != nullptr) {
    MEM_UnpoisonBytes(picture->block, picture->blockBytes);
    MEM_FreeMem(&picture->block);
  }
  MEM_FreeMem(&picture);
  video->readerData = nullptr;
}

// One byte per lane of a 64-bit word, for the lanes listed.
constexpr uint64_t Lanes(std::initializer_list<int> lanes) {
  uint64_t mask = 0;
  for (int lane : lanes) mask |= uint64_t{0xFF} << (8 * lane);
  return mask;
}

// Four pixels of 32 bits at a time: the vector code the compiler makes for these words on any target.
using Words = uint32_t __attribute__((vector_size(16)));

template <typename Word>
inline Word SwapWord(Word word) {
  return (word & 0xFF00FF00u) | ((word >> 16) & 0xFFu) | ((word & 0xFFu) << 16);
}

void SwapRedBlue32(uint8_t *pixels, uint64_t pixelCount) {
  uint64_t at = 0;
  for (; at + 8 <= pixelCount; at += 8) {
    Words low, high;
    std::memcpy(&low, pixels + at * 4, sizeof(Words));
    std::memcpy(&high, pixels + at * 4 + sizeof(Words), sizeof(Words));
    low = SwapWord(low);
    high = SwapWord(high);
    std::memcpy(pixels + at * 4, &low, sizeof(Words));
    std::memcpy(pixels + at * 4 + sizeof(Words), &high, sizeof(Words));
  }
  for (; at < pixelCount; at++) {
    uint32_t word;
    std::memcpy(&word, pixels + at * 4, 4);
    word = SwapWord(word);
    std::memcpy(pixels + at * 4, &word, 4);
  }
}

// Eight pixels of 24 bits at a time as three 64-bit words (little-endian lanes): the first byte of a pixel takes the
// byte two lanes up, its third byte the byte two lanes down, where need be across the neighbouring word.
void SwapRedBlue24(uint8_t *pixels, uint64_t pixelCount) {
  uint64_t at = 0;
  for (; at + 8 <= pixelCount; at += 8) {
    uint64_t w0, w1, w2;
    uint8_t *group = pixels + at * 3;
    std::memcpy(&w0, group, 8);
    std::memcpy(&w1, group + 8, 8);
    std::memcpy(&w2, group + 16, 8);
    const uint64_t o0 = (w0 & Lanes({1, 4, 7})) | ((w0 >> 16) & Lanes({0, 3})) | ((w1 << 48) & Lanes({6})) |
                        ((w0 << 16) & Lanes({2, 5}));
    const uint64_t o1 = (w1 & Lanes({2, 5})) | ((w1 >> 16) & Lanes({1, 4})) | ((w2 << 48) & Lanes({7})) |
                        ((w1 << 16) & Lanes({3, 6})) | ((w0 >> 48) & Lanes({0}));
    const uint64_t o2 = (w2 & Lanes({0, 3, 6})) | ((w2 >> 16) & Lanes({2, 5})) | ((w2 << 16) & Lanes({4, 7})) |
                        ((w1 >> 48) & Lanes({1}));
    std::memcpy(group, &o0, 8);
    std::memcpy(group + 8, &o1, 8);
    std::memcpy(group + 16, &o2, 8);
  }
  for (; at < pixelCount; at++) {
    uint8_t *pixel = pixels + at * 3;
    const uint8_t first = pixel[0];
    pixel[0] = pixel[2];
    pixel[2] = first;
  }
}

}  // namespace

void TGA_SwapRedBlue(uint8_t *pixels, uint64_t count, uint32_t pixelBytes) {
  if (pixelBytes == 4) SwapRedBlue32(pixels, count / 4);
  if (pixelBytes == 3) SwapRedBlue24(pixels, count / 3);
}

uint32_t TGA_Open(const char *fileName, VIDEO_Video *video) {
  FILE_Handle *file = FILE_OpenFile(fileName, FILE_ModeRead);
  if (file == nullptr) {
    GUI_StringClass text;
    text.AddString("TGA_Load, Failed to open TGA file \"").AddString(fileName).AddString("\".\n");
    return Refuse((uint16_t)__LINE__, ERR_Debug, text.GetData());
  }
  Picture *picture = static_cast<Picture *>(MEM_GetMem(sizeof(Picture)));
  video->readerData = picture;
  if (picture == nullptr) {
    FILE_CloseFile(file);
    return Refuse((uint16_t)__LINE__, ERR_Administrator, "TGA_Open, Failed to allocate TGA specific video data.\n");
  }
  std::memset(picture, 0, sizeof(Picture));
  VIDEO_Image *image = &picture->image;

  // A file shorter than its header is refused; the header's fields are read one by one.
  uint8_t bytes[HeaderSize];
  if (!FILE_ReadBinary(bytes, HeaderSize, file)) {
    FILE_CloseFile(file);
    FreeImage(video);
    return RefuseNamed((uint16_t)__LINE__, "TGA_Load, \"", fileName, "\", File too short for a TGA header.\n");
  }
  const Header header = ParseHeader(bytes);
  const int32_t position = FILE_GetFileOffset(file);
  const uint64_t pixelStart = static_cast<uint64_t>(position < 0 ? HeaderSize : position) + header.idLength;

  // The type and depth are checked before anything is read or allocated for the pixels.
  if (header.imageType != 2) {
    FILE_CloseFile(file);
    FreeImage(video);
    return RefuseNamed((uint16_t)__LINE__, "TGA_Load, \"", fileName,
                       "\", Image type other than RGB(A) uncompressed true color not supported yet.\n");
  }
  if (header.depth != 24 && header.depth != 32) {
    FILE_CloseFile(file);
    FreeImage(video);
    GUI_StringClass text;
    text.AddString("TGA_Open, \"")
        .AddString(fileName)
        .AddString("\", Unsupported pixel bit size: ")
        .AddUnsigned(header.depth)
        .AddString(".\n");
    return Refuse((uint16_t)__LINE__, ERR_User, text.GetData());
  }
  const uint32_t pixelBytes = header.depth / 8u;

  // The size in 64 bits, bounded, so that neither the product wraps nor the buffer is smaller than the picture.
  const uint64_t pixelCount = static_cast<uint64_t>(header.width) * header.height;
  const uint64_t size = pixelCount * pixelBytes;
  if (pixelCount > TGA_MaxPixels || size > TGA_MaxBytes) {
    FILE_CloseFile(file);
    FreeImage(video);
    GUI_StringClass text;
    text.AddString("TGA_Load, \"")
        .AddString(fileName)
        .AddString("\", Image too large: ")
        .AddUnsigned(header.width)
        .AddString(" x ")
        .AddUnsigned(header.height)
        .AddString(" pixels of ")
        .AddUnsigned(header.depth)
        .AddString(" bits.\n");
    return Refuse((uint16_t)__LINE__, ERR_User, text.GetData());
  }
  // A short last row reads its missing pixels as zero; a file that lacks more than that is no picture of the size
  // its header states, and nothing is allocated for it.
  const uint64_t length = FILE_GetFileLength(file);
  const uint64_t held = length > pixelStart ? length - pixelStart : 0;
  if (held < size && size - held > static_cast<uint64_t>(header.width) * pixelBytes) {
    FILE_CloseFile(file);
    FreeImage(video);
    GUI_StringClass text;
    text.AddString("TGA_Load, \"")
        .AddString(fileName)
        .AddString("\", Pixel data too short: ")
        .AddUnsigned(static_cast<uint32_t>(held))
        .AddString(" of ")
        .AddUnsigned(static_cast<uint32_t>(size))
        .AddString(" bytes.\n");
    return Refuse((uint16_t)__LINE__, ERR_User, text.GetData());
  }
  FILE_SetFileOffset(file, static_cast<uint32_t>(pixelStart));
  picture->blockBytes = size + LineBytes - 1;
  picture->block = static_cast<uint8_t *>(MEM_GetMem(static_cast<uint32_t>(picture->blockBytes)));
  if (picture->block == nullptr) {
    FILE_CloseFile(file);
    FreeImage(video);
    return Refuse((uint16_t)__LINE__, ERR_User, "TGA_Load, Failed to allocate TGA image data.\n");
  }
  // The bytes of the block before and after the pixels are out of bounds for the sanitizer as for any other code.
  const uint64_t shift = (pixelStart - reinterpret_cast<uintptr_t>(picture->block)) & (LineBytes - 1);
  image->pixels = picture->block + shift;
  MEM_PoisonBytes(picture->block, shift);
  MEM_PoisonBytes(image->pixels + size, picture->blockBytes - shift - size);
  // The pixels are read straight into their place in pieces, each piece turned red first as soon as it is in; a piece
  // is a whole number of pixels. The missing pixels of a short last row are zero.
  const uint64_t piece = uint64_t{PiecePixels} * pixelBytes;
  uint64_t got = 0;
  while (got < size) {
    const uint64_t want = size - got < piece ? size - got : piece;
    FILE_ReadBinary(image->pixels + got, static_cast<uint32_t>(want), file);
    const uint64_t read = file->lastCount;
    TGA_SwapRedBlue(image->pixels + got, read, pixelBytes);
    got += read;
    if (read < want) break;
  }
  if (got < size) std::memset(image->pixels + got, 0, static_cast<size_t>(size - got));
  FILE_CloseFile(file);

  image->width = header.width;
  image->height = header.height;
  image->widthF = static_cast<float>(image->width);
  image->heightF = static_cast<float>(image->height);
  if (header.depth == 24) {
    VIDEO_SetText(image->bits, VIDEO_Bits888);
    VIDEO_SetText(image->layout, VIDEO_LayoutRGB);
  } else {
    VIDEO_SetText(image->bits, VIDEO_Bits8888);
    VIDEO_SetText(image->layout, VIDEO_LayoutRGBA);
  }
  video->frameCount = 1;
  video->framesPerSecond = 0;
  video->Close = TGA_Close;
  video->GetImage = TGA_GetImage;
  video->isOpen = 1;
  GUI_StringClass text;
  text.AddString("Opened image: ").AddString(fileName).AddString("\n");
  VIDEO_Inform(__FILE__, (uint16_t)__LINE__, "TGA_Open", text.GetData());
  return 1;
}

uint32_t TGA_Close(VIDEO_Video *video) {
  if (video == nullptr) return 0;
  VIDEO_SetClosed(video);
  if (video->readerData == nullptr) return 0;
  FreeImage(video);
  VIDEO_Inform(__FILE__, (uint16_t)__LINE__, __func__, "Closed image.\n");
  return 1;
}

VIDEO_Image *TGA_GetImage(VIDEO_Video *video, uint32_t) {
  if (video == nullptr || video->readerData == nullptr) return nullptr;
  return &static_cast<Picture *>(video->readerData)->image;
}
