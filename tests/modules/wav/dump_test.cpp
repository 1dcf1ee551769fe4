// The readers' test tool run as its users run it, on the tools' WAV files, and the whole program with the shipped
// project making resource objects from a message file.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modules/resource/readers_test.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace readers_test {
namespace {

// The tool gives the PCM of each fixture (a WAV file's data chunk, what `mpg123 -s` wrote for an MP3 file), in its
// default Reads and in Reads of 5 bytes.
TEST(ReadersDump, GivesThePcmOfTheFixtures) {
  TempDir dir("readers_dump_test");
  ASSERT_TRUE(dir.Made());
  struct Case {
    const char *set, *file, *extension;
    const char *line;
  };
  const Case cases[] = {
      {"wav", "py_mono8_8000", ".wav", "channels 1 bits 8 rate 8000 size 101 read 101\n"},
      {"wav", "py_stereo16_44100", ".wav", "channels 2 bits 16 rate 44100 size 600 read 600\n"},
      {"wav", "sox_mono16_48000", ".wav", "channels 1 bits 16 rate 48000 size 384 read 384\n"},
      {"wav", "sox_stereo8_11025", ".wav", "channels 2 bits 8 rate 11025 size 220 read 220\n"},
      {"wav", "sox_mono8_22050_odd", ".wav", "channels 1 bits 8 rate 22050 size 33 read 33\n"},
      {"wav", "ffmpeg_list_16000", ".wav", "channels 1 bits 16 rate 16000 size 384 read 384\n"},
      {"mp3", "lame_cbr128_stereo_44100", ".mp3", "channels 2 bits 16 rate 44100 size 52920 read 52920\n"},
      {"mp3", "lame_vbr_stereo_44100", ".mp3", "channels 2 bits 16 rate 44100 size 52920 read 52920\n"},
      {"mp3", "lame_mpeg2_64_mono_22050", ".mp3", "channels 1 bits 16 rate 22050 size 13230 read 13230\n"},
      {"mp3", "lame_id3v2_stereo_44100", ".mp3", "channels 2 bits 16 rate 44100 size 52920 read 52920\n"},
      {"mp3", "ffmpeg_mp2_192_stereo_44100", ".mp3", "channels 2 bits 16 rate 44100 size 55296 read 55296\n"},
  };
  for (const Case &c : cases) {
    for (const std::vector<std::string> &chunk : {std::vector<std::string>{}, std::vector<std::string>{"5"}}) {
      std::vector<std::string> args{"sound", Fixture(std::string(c.file) + c.extension, c.set).string(),
                                    dir.Path("out.raw")};
      args.insert(args.end(), chunk.begin(), chunk.end());
      const ToolRun run = RunDump(dir, args);
      EXPECT_EQ(run.code, 0) << c.file << "\n" << run.err;
      EXPECT_EQ(run.out, c.line) << c.file;
      EXPECT_TRUE(ReadFile(dir / "out.raw") == ReadFile(Fixture(std::string(c.file) + ".raw", c.set))) << c.file;
    }
  }
  // The engine's messages go to the standard error.
  const ToolRun list = RunDump(dir, {"sound", Fixture("ffmpeg_list_16000.wav").string(), dir.Path("out.raw")});
  EXPECT_NE(list.err.find("Unknown chunk \"LIST\", ignored.\n"), std::string::npos) << list.err;
}

TEST(ReadersDump, ExitsWithOneWhenTheObjectDoesNotStart) {
  TempDir dir("readers_dump_test");
  ASSERT_TRUE(dir.Made());
  std::ofstream(dir / "zeros.mp3", std::ios::binary) << std::string(3, '\0');
  const struct {
    std::vector<std::string> args;
    int code;
    const char *message;
  } cases[] = {
      {{"sound", dir.Path("missing.wav"), dir.Path("out.raw")}, 1, "Failed to open WAV file.\n"},
      {{"sound", Fixture("sox_float32.wav").string(), dir.Path("out.raw")}, 1, "Invalid wav PCM file.\n"},
      {{"sound", dir.Path("missing.mp3"), dir.Path("out.raw")}, 1, "Failed to open MP3 file.\n"},
      {{"sound", dir.Path("zeros.mp3"), dir.Path("out.raw")}, 1, "File is no valid MP3 file.\n"},
      {{"sound", dir.Path("a.ogg"), dir.Path("out.raw")}, 1, "no sound resource class reads"},
      {{"sound", dir.Path("a.wav")}, 2, "usage: readers_dump"},
      {{"sound", dir.Path("a.wav"), dir.Path("out.raw"), "0"}, 2, "usage: readers_dump"},
      {{"picture", dir.Path("a.wav"), dir.Path("out.raw")}, 2, "usage: readers_dump"},
  };
  for (const auto &c : cases) {
    const ToolRun run = RunDump(dir, c.args);
    EXPECT_EQ(run.code, c.code) << c.args[1] << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// The shipped project loads the reader modules; a message file makes resource objects as a user does.
class ReadersProgram : public ProgramRun {
 protected:
  ReadersProgram() : ProgramRun("readers_program_test", "MSGFILE_CYCLE") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    CopyDefaultProject();
  }
};

TEST_F(ReadersProgram, TheDefaultProjectMakesSoundResources) {
  std::filesystem::copy(Fixture("ffmpeg_list_16000.wav"), dir / "list.wav");
  Write("cycle1.msg",
        "~/AddObject Snd WavClass list.wav;\n"
        "~/AddObject Gone WavClass x.wav;\n"
        "~/DelObject Snd;\n"
        "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[isputil] startup ...\n", "[resource] startup ...\n", "[wav] startup ...\n",
                       "Unknown chunk \"LIST\", ignored.\n", "Unable to open WAV file \"x.wav\".\n",
                       "Failed to open WAV file.\n", "[wav] cleanup ...\n", "[resource] cleanup ...\n",
                       "[isputil] cleanup ...\n"}));
  EXPECT_EQ(Count("Unknown chunk"), 1u) << Log();
  EXPECT_EQ(Count("Critical error"), 0u) << Log();
}

// The shipped project loads winmp3, which reports its decoder's version; an MP3 file without frames is refused with
// the search's, the opening's and Startup's messages.
TEST_F(ReadersProgram, TheDefaultProjectMakesMp3Resources) {
  std::filesystem::copy(Fixture("lame_cbr128_stereo_44100.mp3", "mp3"), dir / "cbr.mp3");
  Write("x.mp3", std::string(3, '\0'));
  Write("cycle1.msg",
        "~/AddObject Snd Mp3Class cbr.mp3;\n"
        "~/AddObject M Mp3Class x.mp3;\n"
        "~/DelObject Snd;\n"
        "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[wav] startup ...\n", "[winmp3] startup ...\nACM version ", "File is no valid MP3 file.\n",
                       "Failed to read file header.\n", "Failed to open MP3 file.\n", "[winmp3] cleanup ...\n",
                       "[wav] cleanup ...\n"}))
      << Log();
  // The version line: three numbers in decimal, as the decoder gives them.
  const std::string log = Log(), banner = "[winmp3] startup ...\nACM version ";
  const size_t at = log.find(banner);
  ASSERT_NE(at, std::string::npos) << log;
  unsigned major = 0, minor = 0, build = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + at + banner.size(), "%u.%u, build %u", &major, &minor, &build), 3) << log;
  const std::string line = "ACM version " + std::to_string(major) + "." + std::to_string(minor) + ", build " +
                           std::to_string(build) + "\n";
  EXPECT_EQ(log.compare(at + banner.size() - 12, line.size(), line), 0) << log;
  EXPECT_EQ(Count("Failed to open MP3 file.\n"), 1u) << Log();
  EXPECT_EQ(Count("Critical error"), 0u) << Log();
}

}  // namespace
}  // namespace readers_test
