// AVI video files read over libavformat, libavcodec and libswscale: a file's first video stream, its header's
// length, rate and scale, and frames by number through a frame getter that decodes them to packed pixels; and
// written over libavformat: one video stream of uncompressed bitmaps, frame by frame.
#pragma once
#include <cstdint>

struct PLAT_AviStream;
struct PLAT_AviFrameGetter;

// What the stream header of the first video stream states, as it states it (a scale of 0 included).
struct PLAT_AviStreamInfo {
  uint32_t length;  // frames
  uint32_t rate;    // rate / scale is frames per second
  uint32_t scale;
};

// One decoded frame. Rows bottom first, as a bitmap of positive height stores them, each row width × bitCount / 8
// bytes with no padding. bitCount 24: red, green, blue; 32: red, green, blue, alpha; 16: one little-endian word a
// pixel, red in bits 15-11, green 10-6, blue 5-1 and bit 0 set. A stream of uncompressed pixels of any other depth
// (a palette of 8 bits, say) gives frames with that bitCount and no pixels.
struct PLAT_AviFrame {
  uint32_t width;
  uint32_t height;
  uint32_t bitCount;
  const uint8_t *bits;
};

// The library's set-up and release around every use (the log of the libraries is kept quiet meanwhile).
uint32_t PLAT_AviFileInit();
uint32_t PLAT_AviFileExit();

// Opens the file as an AVI file and takes its first video stream; 1, or 0 with *stream null when the file cannot
// be read as AVI or has no video stream.
uint32_t PLAT_AviStreamOpenFromFile(PLAT_AviStream **stream, const char *fileName);
uint32_t PLAT_AviStreamInfoGet(PLAT_AviStream *stream, PLAT_AviStreamInfo *info);
// A frame getter of the stream's decoder; null when no decoder reads the stream.
PLAT_AviFrameGetter *PLAT_AviStreamGetFrameOpen(PLAT_AviStream *stream);
// The frame at the position, or null when the stream has no such frame or it cannot be decoded. Positions count
// frames in the order they are shown (a stream with B-frames stores them in another), by their time stamps: a frame
// whose chunk is empty (a repeat) gives the picture before it. The frame and its pixels stay valid until the next
// call on the getter or its close. The getter seeks to the key frame at or before the position (a stream that
// reorders its frames to its start) and decodes forward, unless the frame follows the last one asked for closely
// enough to decode forward from there: frames asked in order cost one decode each, the same frame asked again none.
const PLAT_AviFrame *PLAT_AviStreamGetFrame(PLAT_AviFrameGetter *getter, uint32_t position);
void PLAT_AviStreamGetFrameClose(PLAT_AviFrameGetter *getter);
// Releases the stream and the file; the stream's getters must be closed first.
void PLAT_AviStreamRelease(PLAT_AviStream *stream);

// Writing. A file opened for writing holds one video stream; the stream's frames go through a compressed stream
// made on top of it with the options chosen (uncompressed bitmaps are the one choice offered), whose format is set
// before its first frame. Release the streams, then the file: the file's release writes its index and closes it.
struct PLAT_AviFile;
struct PLAT_AviOutStream;

// The stream header fields that a writer chooses; the others are the file's own.
struct PLAT_AviStreamHeader {
  char type[4];                  // "vids"
  uint32_t scale;                // rate / scale is frames per second
  uint32_t rate;
  uint32_t suggestedBufferSize;  // bytes of the largest frame
  int32_t left, top, right, bottom;  // the frame rectangle
};

// The bitmap header of a stream's frames as the file stores it (40 bytes, little-endian).
struct PLAT_AviBitmapHeader {
  uint32_t size;
  int32_t width;
  int32_t height;  // positive: rows bottom first
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;  // 0: uncompressed (BI_RGB)
  uint32_t sizeImage;    // bytes of one frame, each row padded to a multiple of 4 bytes
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t clrUsed;
  uint32_t clrImportant;
};
static_assert(sizeof(PLAT_AviBitmapHeader) == 40);

// The compression of a stream: the codec's four characters, "DIB " (or four zeros) for uncompressed bitmaps.
struct PLAT_AviCompressOptions {
  char handler[4];
  uint32_t quality;
  uint32_t keyFrameEvery;
};

// Opens the file for writing, created or truncated; 1, or 0 with *file null.
uint32_t PLAT_AviFileOpenWrite(PLAT_AviFile **file, const char *fileName);
// The file's video stream from the header (one a file; a rate or scale of 0 is refused); 1, or 0 with *stream null.
uint32_t PLAT_AviFileCreateStream(PLAT_AviFile *file, PLAT_AviOutStream **stream, const PLAT_AviStreamHeader *header);
// Chooses the compression of the stream: uncompressed bitmaps, without asking. 1.
uint32_t PLAT_AviSaveOptions(PLAT_AviOutStream *stream, PLAT_AviCompressOptions *options);
// The stream that compresses frames with the options on their way into the stream; 1, or 0 with *compressed null
// for a codec that is not offered.
uint32_t PLAT_AviMakeCompressedStream(PLAT_AviOutStream **compressed, PLAT_AviOutStream *stream,
                                      const PLAT_AviCompressOptions *options);
// Sets the frames' bitmap header at position 0, once, before the first frame: 24 bits, uncompressed, a positive
// width and height, and an image size of the padded rows. 1, or 0 when the format is refused or the file's header
// cannot be written.
uint32_t PLAT_AviStreamSetFormat(PLAT_AviOutStream *stream, uint32_t position, const void *format, uint32_t size);
// Writes one frame of image-size bytes at the position, after the last frame written (positions skipped become
// empty chunks, which readers show as the frame before). 0 when the frame is refused: a position already written,
// another size, a write that fails, or a frame that would take the file past its byte limit; the file stays whole.
uint32_t PLAT_AviStreamWrite(PLAT_AviOutStream *stream, uint32_t position, uint32_t samples, const void *buffer,
                             uint64_t bytes, uint32_t flags);
void PLAT_AviOutStreamRelease(PLAT_AviOutStream *stream);
// Finishes the file (its index and the header's counts) and closes it; a file whose format was never set is left
// empty.
void PLAT_AviFileRelease(PLAT_AviFile *file);
// The most bytes a file opened from now on may hold once it is finished, so that no size or offset in it passes 32
// bits; 0 restores the default, 4 GiB - 1.
void PLAT_AviSetFileByteLimit(uint64_t bytes);
