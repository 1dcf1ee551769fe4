// The MP3 file of the benchmarks that decode: the committed 128 kbit/s stereo 44100 Hz fixture's frames behind its
// first, repeated, in a directory of its own that becomes the working directory (READERS_MP3_BENCH_FILE names a file
// of one's own instead).
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

// The path of the file, or the empty text when it could not be made.
inline std::string BENCH_MakeMp3File(const char *tag, int copies) {
  std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/tests/fixtures/mp3/lame_cbr128_stereo_44100.mp3",
                   std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string mp3 = bytes.str();
  std::string pattern = std::string("/tmp/") + tag + "_XXXXXX";
  if (mp3.size() < 417 || !mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) return "";
  if (FILE *script = fopen("Setup.script", "w")) fclose(script);
  if (const char *own = getenv("READERS_MP3_BENCH_FILE")) return own;
  const std::string file = pattern + "/bench.mp3";
  std::ofstream out(file, std::ios::binary);
  out << mp3;
  for (int i = 1; i < copies; i++) out << mp3.substr(417);
  return file;
}
