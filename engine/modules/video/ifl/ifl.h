// The image-list reader: a text file naming one image file per line, each opened as a record of its own; frame n is
// the first image of the n-th file that opened.
#pragma once
#include <cstdint>

#include "kernel/memory/contain/contain.h"
#include "modules/video/video.h"

// The reader's data: the records of the listed files that opened, in the order of their lines.
struct IFL_VideoData {
  MEM_ArrayClass<VIDEO_Video> *images;
};

// Lists within lists: one nested deeper than this is refused, and so is a list that is already being opened further
// out (a list that names itself, directly or through others).
constexpr uint32_t IFL_MaxDepth = 32;
// The files that the lines of one list may open, those of the lists within it included; a list that would open more
// fails as a whole.
constexpr uint32_t IFL_MaxOpens = 4096;
// A line is read in pieces of at most this many characters less one.
constexpr uint32_t IFL_LineSize = 1024;

uint32_t IFL_Open(const char *fileName, VIDEO_Video *video);
uint32_t IFL_Close(VIDEO_Video *video);
VIDEO_Image *IFL_GetImage(VIDEO_Video *video, uint32_t frame);
