// Fuzz target: a file of any bytes opened as a WavClass object of the real object tree and read to its end, in Reads
// whose size the input's length chooses, then once at a position the input's last bytes choose.
#include "support/readers_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  readers::FuzzSound(data, size, "input.wav", "WavClass", true);
  return 0;
}
