// Fuzz target: a file of any bytes opened through VIDEO_Open as an image list, beside a picture "a.tga" and a list
// "b.ifl" that its lines may name (the input itself too), its frames asked and every pixel read.
#include "support/readers_fuzz.h"

namespace {

void WriteFile(const char *name, const std::string &bytes) {
  if (FILE *file = fopen(name, "wb")) {
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
  }
  readers::FuzzExtraFiles().push_back(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool placed = [] {
    readers::FuzzImage(nullptr, 0, "input.ifl");  // starts the engine in its directory
    // A 1 x 1 picture of 24 bits and a list naming it and the input.
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 1;
    tga[14] = 1;
    tga[16] = 24;
    WriteFile("a.tga", tga + std::string("\x01\x02\x03", 3));
    WriteFile("b.ifl", "a.tga\r\ninput.ifl\n");
    return true;
  }();
  (void)placed;
  readers::FuzzImage(data, size, "input.ifl");
  return 0;
}
