// Fuzz target: a file of any bytes opened through VIDEO_Open as a TGA picture, its frames asked and the ends of every
// row read. Headers of more than 2^22 pixels are passed over: the reader allocates and zeroes what they state (up to
// its bound of 2^28 pixels, which the reader tests cover), and that alone would take the fuzzer's time.
#include "support/readers_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size >= 16) {
    const uint64_t width = data[12] | (data[13] << 8), height = data[14] | (data[15] << 8);
    if (width * height > (uint64_t{1} << 22)) return 0;
  }
  readers::FuzzImage(data, size, "input.tga");
  return 0;
}
