// AVI video files read over libavformat, libavcodec and libswscale: a file's first video stream, its header's
// length, rate and scale, and frames by number through a frame getter that decodes them to packed pixels.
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
