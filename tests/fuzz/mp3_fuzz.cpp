// Fuzz target: a file of any bytes opened as an Mp3Class object of the real object tree (header search, decoder and
// frame scan) and read to its end, in Reads whose size the input's length chooses, then once at a position the
// input's last bytes choose. The size is the frame scan's count, which damaged data can put below what the decoder
// recovers, so it is not held against the bytes read.
#include "support/readers_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  readers::FuzzSound(data, size, "input.mp3", "Mp3Class", false);
  return 0;
}
