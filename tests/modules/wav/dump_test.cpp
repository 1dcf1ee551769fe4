// The readers' test tool run as its users run it, on the tools' WAV files, and the whole program with the shipped
// project making resource objects from a message file.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "modules/resource/readers_test.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace readers_test {
namespace {

// What a run of the tool gave: its exit code, standard output and standard error.
struct ToolRun {
  int code = -1;
  std::string out, err;
};

ToolRun RunDump(const TempDir &dir, const std::vector<std::string> &args) {
  const std::string outFile = dir.Path("stdout"), errFile = dir.Path("stderr");
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(97);
    std::vector<char *> argv{const_cast<char *>(ENGINE_READERS_DUMP)};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    setenv("ASAN_OPTIONS", "detect_leaks=0:exitcode=86", 1);
    setenv("UBSAN_OPTIONS", "exitcode=87", 1);
    execv(ENGINE_READERS_DUMP, argv.data());
    _exit(98);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ToolRun run;
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  run.out = ReadFile(outFile);
  run.err = ReadFile(errFile);
  return run;
}

// The tool gives the bytes of each fixture's data chunk, in its default Reads and in Reads of 5 bytes.
TEST(ReadersDump, GivesTheBytesOfTheDataChunks) {
  TempDir dir("readers_dump_test");
  ASSERT_TRUE(dir.Made());
  struct Case {
    const char *file;
    const char *line;
  };
  const Case cases[] = {
      {"py_mono8_8000", "channels 1 bits 8 rate 8000 size 101 read 101\n"},
      {"py_stereo16_44100", "channels 2 bits 16 rate 44100 size 600 read 600\n"},
      {"sox_mono16_48000", "channels 1 bits 16 rate 48000 size 384 read 384\n"},
      {"sox_stereo8_11025", "channels 2 bits 8 rate 11025 size 220 read 220\n"},
      {"sox_mono8_22050_odd", "channels 1 bits 8 rate 22050 size 33 read 33\n"},
      {"ffmpeg_list_16000", "channels 1 bits 16 rate 16000 size 384 read 384\n"},
  };
  for (const Case &c : cases) {
    for (const std::vector<std::string> &chunk : {std::vector<std::string>{}, std::vector<std::string>{"5"}}) {
      std::vector<std::string> args{"sound", Fixture(std::string(c.file) + ".wav").string(), dir.Path("out.raw")};
      args.insert(args.end(), chunk.begin(), chunk.end());
      const ToolRun run = RunDump(dir, args);
      EXPECT_EQ(run.code, 0) << c.file << "\n" << run.err;
      EXPECT_EQ(run.out, c.line) << c.file;
      EXPECT_TRUE(ReadFile(dir / "out.raw") == ReadFile(Fixture(std::string(c.file) + ".raw"))) << c.file;
    }
  }
  // The engine's messages go to the standard error.
  const ToolRun list = RunDump(dir, {"sound", Fixture("ffmpeg_list_16000.wav").string(), dir.Path("out.raw")});
  EXPECT_NE(list.err.find("Unknown chunk \"LIST\", ignored.\n"), std::string::npos) << list.err;
}

TEST(ReadersDump, ExitsWithOneWhenTheObjectDoesNotStart) {
  TempDir dir("readers_dump_test");
  ASSERT_TRUE(dir.Made());
  const struct {
    std::vector<std::string> args;
    int code;
    const char *message;
  } cases[] = {
      {{"sound", dir.Path("missing.wav"), dir.Path("out.raw")}, 1, "Failed to open WAV file.\n"},
      {{"sound", Fixture("sox_float32.wav").string(), dir.Path("out.raw")}, 1, "Invalid wav PCM file.\n"},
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

}  // namespace
}  // namespace readers_test
