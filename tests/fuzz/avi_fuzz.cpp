// Fuzz target: a file of any bytes opened through VIDEO_Open as an AVI video, its frames asked (the first ones, the
// last and one past the end) and every pixel of each image read.
#include "support/readers_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  readers::FuzzImage(data, size, "input.avi");
  return 0;
}
