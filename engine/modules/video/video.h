// The image reader interface: a picture or video file opened by its extension into the caller's reader record, its
// frames read as images of packed pixels, and one pixel of an image read as four floats.
#pragma once
#include <cstdint>

// One frame's picture. bits and layout are 4-byte texts, copied and compared as whole words: "888" and "RGB" carry
// their terminating zero, "8888", "5551" and "RGBA" fill all four bytes. Rows follow one another with no padding.
struct VIDEO_Image {
  uint32_t width;
  uint32_t height;
  float widthF;
  float heightF;
  char bits[4];
  char layout[4];
  uint8_t *pixels;
};

struct VIDEO_Video;
typedef uint32_t (*VIDEO_CloseFunction)(VIDEO_Video *video);
typedef VIDEO_Image *(*VIDEO_GetImageFunction)(VIDEO_Video *video, uint32_t frame);

// The reader record: owned by the caller, filled by VIDEO_Open and the readers. readerData is the reader's own and
// is freed by the reader's Close, which puts the default entries back.
struct VIDEO_Video {
  uint32_t frameCount;
  uint32_t framesPerSecond;
  uint32_t isOpen;
  VIDEO_CloseFunction Close;
  VIDEO_GetImageFunction GetImage;
  void *readerData;
};

// The texts of the images, as 4-byte words.
extern const char VIDEO_Bits888[4];
extern const char VIDEO_Bits8888[4];
extern const char VIDEO_Bits5551[4];
extern const char VIDEO_LayoutRGB[4];
extern const char VIDEO_LayoutRGBA[4];
// Copies a 4-byte text as one word; 1 when two texts are equal as words.
void VIDEO_SetText(char target[4], const char text[4]);
uint32_t VIDEO_IsText(const char field[4], const char text[4]);

// 1 when a reader opened the file into the record; the reader is chosen by the extension of the name's last part.
uint32_t VIDEO_Open(const char *fileName, VIDEO_Video *video);
// The pixel at (x, y) of an "888" or "8888" image as four floats of 0 to 1 ("RGB" gets 1 as its fourth); 0 for
// other texts. x and y are the caller's to keep inside the image.
uint32_t VIDEO_ReadPixel4f(const VIDEO_Image *image, uint32_t x, uint32_t y, float rgba[4]);
// The entries of a closed record: each reports that no reader is there and fails.
uint32_t VIDEO_CloseInterfaceError(VIDEO_Video *video);
VIDEO_Image *VIDEO_GetImageInterfaceError(VIDEO_Video *video, uint32_t frame);
// Puts the default entries into the record and marks it closed.
void VIDEO_SetClosed(VIDEO_Video *video);
// Reports an Error of the reader's function at the level; 0.
uint32_t VIDEO_Refuse(const char *sourceFile, uint16_t line, const char *function, uint32_t level, const char *text);
// Reports an Information at level Administrator.
void VIDEO_Inform(const char *sourceFile, uint16_t line, const char *function, const char *text);
