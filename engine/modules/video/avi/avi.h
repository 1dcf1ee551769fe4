// The AVI reader: the frames of a file's first video stream, decoded one per request into the reader's one image.
#pragma once
#include <cstdint>

#include "modules/video/video.h"

struct PLAT_AviStream;
struct PLAT_AviFrameGetter;

// The reader's data: the stream, its frame getter and the image that every frame refills.
struct AVI_VideoData {
  PLAT_AviStream *stream;
  PLAT_AviFrameGetter *frameGetter;
  VIDEO_Image image;
};

uint32_t AVI_Open(const char *fileName, VIDEO_Video *video);
uint32_t AVI_Close(VIDEO_Video *video);
VIDEO_Image *AVI_GetImage(VIDEO_Video *video, uint32_t frame);
