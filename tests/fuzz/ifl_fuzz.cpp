// Fuzz target: a file of any bytes opened through VIDEO_Open as an image list, beside a picture "a.tga" and lists that
// its lines may name (the input itself too): "b.ifl" naming the picture and the input, "fan64.ifl" naming "row64.ifl"
// 64 times, which names the picture 64 times, and "chain1.ifl" to "chain9.ifl", each naming the next and the last the
// picture. Its frames are asked and every pixel read.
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
    std::string fan, row;
    for (int i = 0; i < 64; i++) {
      fan += "row64.ifl\n";
      row += "a.tga\n";
    }
    WriteFile("fan64.ifl", fan);
    WriteFile("row64.ifl", row);
    for (int i = 1; i <= 9; i++)
      WriteFile(("chain" + std::to_string(i) + ".ifl").c_str(), i == 9 ? "a.tga\n" : "chain" + std::to_string(i + 1) + ".ifl\n");
    return true;
  }();
  (void)placed;
  readers::FuzzImage(data, size, "input.ifl");
  return 0;
}
