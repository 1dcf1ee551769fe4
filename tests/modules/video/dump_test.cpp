// The readers' test tool reading images as its users run it, on the tools' files, and the whole program with the
// shipped project starting and cleaning up the video module.
#include <string>
#include <vector>

#include "modules/video/images_test.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

namespace images_test {
namespace {

using readers_test::RunDump;
using readers_test::ToolRun;

// The values of the record and the image, and the pixel rows as delivered: the raw outputs of ImageMagick as they
// are, those of ffmpeg bottom row first.
TEST(ReadersDumpImage, PrintsTheValuesAndWritesThePixels) {
  TempDir dir("readers_dump_image");
  ASSERT_TRUE(dir.Made());
  // A null frame leaves the argument out, and the tool then delivers frame 0. The AVI goldens hold
  // frames 0 and 9 back to back, so the offset of the second is one frame's size: 30 * 20 * 3 =
  // 1800 bytes for RGB, 2400 for RGBA and 1200 for 16-bit pixels. FlipRows takes the row size, 90,
  // 120 or 60 bytes. The TGA file asked for frame 3 still gives its single picture.
  const struct {
    const char *file, *frame, *line;
    std::string pixels;
  } cases[] = {
      {"im_24_bottomleft.tga", nullptr, "frames 1 fps 0 width 7 height 5 bits 888 layout RGB\n",
       ReadFile(VideoFixture("im_24_bottomleft.rgb"))},
      {"im_32_topleft.tga", "3", "frames 1 fps 0 width 7 height 5 bits 8888 layout RGBA\n",
       ReadFile(VideoFixture("im_32_topleft.rgba"))},
      {"ff_bgr24.avi", nullptr, "frames 10 fps 25 width 30 height 20 bits 888 layout RGB\n",
       FlipRows(ReadFile(VideoFixture("ff_bgr24.rgb24")).substr(0, 1800), 90)},
      {"ff_bgr24.avi", "9", "frames 10 fps 25 width 30 height 20 bits 888 layout RGB\n",
       FlipRows(ReadFile(VideoFixture("ff_bgr24.rgb24")).substr(1800), 90)},
      {"ff_bgra.avi", "9", "frames 10 fps 25 width 30 height 20 bits 8888 layout RGBA\n",
       FlipRows(ReadFile(VideoFixture("ff_bgra.rgba")).substr(2400), 120)},
      {"ff_rgb555.avi", nullptr, "frames 10 fps 25 width 30 height 20 bits 5551 layout RGBA\n",
       Repack555(FlipRows(ReadFile(VideoFixture("ff_rgb555.rgb555")).substr(0, 1200), 60))},
      {"ff_ntsc.avi", "2", "frames 3 fps 29 width 8 height 6 bits 888 layout RGB\n", ""},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args{"image", VideoFixture(c.file).string(), dir.Path("out.raw")};
    if (c.frame != nullptr) args.push_back(c.frame);
    const ToolRun run = RunDump(dir, args);
    EXPECT_EQ(run.code, 0) << c.file << "\n" << run.err;
    EXPECT_EQ(run.out, c.line) << c.file;
    // All cases write to the same out.raw, so it is read before the next run replaces it.
    const std::string written = ReadFile(dir / "out.raw");
    if (!c.pixels.empty()) {
      EXPECT_TRUE(written == c.pixels) << c.file << " frame " << (c.frame ? c.frame : "0");
    } else {
      // The case without golden pixels is checked by size alone: 8 by 6 pixels of 3 bytes, 144 in
      // all.
      EXPECT_EQ(written.size(), 8u * 6u * 3u) << c.file;
    }
  }
}

TEST(ReadersDumpImage, ExitCodesAndMessages) {
  TempDir dir("readers_dump_image");
  ASSERT_TRUE(dir.Made());
  // Exit code 1 stands for an image that could not be opened, 2 for a frame that could not be
  // delivered or for wrong arguments. For "clip.avi.bak" the format is judged by what follows the
  // last dot, so the ".avi" before it does not count.
  const struct {
    std::vector<std::string> args;
    int code;
    const char *message;
  } cases[] = {
      {{"image", VideoFixture("im_rle.tga").string(), dir.Path("out.raw")}, 1,
       "Image type other than RGB(A) uncompressed true color not supported yet.\n"},
      {{"image", dir.Path("clip.avi.bak"), dir.Path("out.raw")}, 1, "Unsupported image file format \"bak\".\n"},
      {{"image", VideoFixture("ff_pal8.avi").string(), dir.Path("out.raw")}, 2,
       "AVI_Open, Invalid pixel format in frame 0.\n"},
      {{"image", VideoFixture("ff_bgr24.avi").string(), dir.Path("out.raw"), "10"}, 2,
       "AVI_Open, Failed to get bitmap for frame 10.\n"},
      {{"image", VideoFixture("ff_bgr24.avi").string(), dir.Path("out.raw"), "x"}, 2, "usage: readers_dump"},
      {{"image", VideoFixture("ff_bgr24.avi").string()}, 2, "usage: readers_dump"},
  };
  for (const auto &c : cases) {
    const ToolRun run = RunDump(dir, c.args);
    EXPECT_EQ(run.code, c.code) << c.args[1] << "\n" << run.err;
    // The message is searched for within the error output, since other text may surround it.
    // Standard output has to stay empty, so that a failed run cannot be taken for one that printed
    // values.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

class VideoProgram : public ProgramRun {
 protected:
  VideoProgram() : ProgramRun("video_program_test", "MSGFILE_CYCLE") {}
  void SetUp() override {
    // A fatal failure inside the base SetUp returns only from that function. The wrapper stops
    // here as well, so the project is not copied into a directory that was not set up.
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    CopyDefaultProject();
  }
};

// The shipped project starts the image readers after the sound readers and cleans them up before.
TEST_F(VideoProgram, TheDefaultProjectLoadsTheImageReaders) {
  Write("cycle1.msg", "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[winmp3] startup ...\n", "[video] startup ...\n", "[video] cleanup ...\n",
                       "[winmp3] cleanup ...\n"}))
      << Log();
  // The run is expected to return 1 even when all goes well, so critical errors are looked for in
  // the log.
  EXPECT_EQ(Count("Critical error"), 0u) << Log();
}

}  // namespace
}  // namespace images_test
