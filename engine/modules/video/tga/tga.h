// The TGA reader: one uncompressed true-colour picture read whole at open time and served as the only frame.
#pragma once
#include <cstdint>

#include "modules/video/video.h"

// Pictures of more pixels than this are refused; so are pixel data of more bytes than TGA_MaxBytes.
constexpr uint64_t TGA_MaxPixels = uint64_t{1} << 28;
constexpr uint64_t TGA_MaxBytes = uint64_t{1} << 30;

// Swaps the first and third byte of every whole pixel (pixelBytes 3 or 4) in the first count bytes, turning blue
// first into red first; a part pixel at the end is left as it is.
void TGA_SwapRedBlue(uint8_t *pixels, uint64_t count, uint32_t pixelBytes);

uint32_t TGA_Open(const char *fileName, VIDEO_Video *video);
uint32_t TGA_Close(VIDEO_Video *video);
VIDEO_Image *TGA_GetImage(VIDEO_Video *video, uint32_t frame);
