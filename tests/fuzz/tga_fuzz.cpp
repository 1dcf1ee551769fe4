// Fuzz target: a file of any bytes opened through VIDEO_Open as a TGA picture, its frames asked and the ends of every
// row read. Headers of any size are fed whole: the reader allocates only for pixels that the file holds.
#include "support/readers_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  readers::FuzzImage(data, size, "input.tga");
  return 0;
}
