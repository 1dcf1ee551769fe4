// The AVI reader: ffmpeg's files, uncompressed and compressed (B-frames and empty repeat chunks included), against
// ffmpeg's own decoding, frames in any order, the rate and scale of the stream header, and the files and frames it
// refuses.
#include <sstream>
#include <string>
#include <vector>

#include "modules/video/images_test.h"

namespace images_test {
namespace {

using AviTest = ImagesTest;

struct VideoCase {
  const char *file, *golden;  // the golden: frames 0 and 9 as ffmpeg decodes them, top row first
  uint32_t width, height, pixelBytes;
  const char *bits, *layout;
  int tolerance;  // per byte: 0 for the uncompressed files
};
const VideoCase Videos[] = {
    {"ff_bgr24", "ff_bgr24.rgb24", 30, 20, 3, "888", "RGB", 0},
    // The same frames stored bottom up, with a positive height.
    {"ff_bgr24_bottomup", "ff_bgr24_bottomup.rgb24", 30, 20, 3, "888", "RGB", 0},
    {"ff_bgra", "ff_bgra.rgba", 30, 20, 4, "8888", "RGBA", 0},
    {"ff_rgb555", "ff_rgb555.rgb555", 30, 20, 2, "5551", "RGBA", 0},
    {"ff_mjpeg", "ff_mjpeg.rgb24", 32, 24, 3, "888", "RGB", 2},
    {"ff_mpeg4", "ff_mpeg4.rgb24", 32, 24, 3, "888", "RGB", 2},
};

// What the reader should deliver for frame k (0 or 1) of the golden: rows bottom first, 16-bit words repacked.
std::string Expected(const VideoCase &c, const std::string &golden, int k) {
  const size_t frameBytes = static_cast<size_t>(c.width) * c.height * c.pixelBytes;
  std::string frame = FlipRows(golden.substr(k * frameBytes, frameBytes), c.width * c.pixelBytes);
  return c.pixelBytes == 2 ? Repack555(frame) : frame;
}

// Every frame in order, then in reverse order, gives the same pixels; frames 0 and 9 are ffmpeg's. One image record
// serves every frame.
TEST_F(AviTest, FfmpegFilesReadAsFfmpegDecodesThem) {
  for (const VideoCase &c : Videos) {
    const std::string name = VideoFixture(std::string(c.file) + ".avi").string();
    ASSERT_EQ(Open(name), 1u) << c.file << "\n" << capture.text();
    EXPECT_EQ(capture.text(), "Information, Administrator, Opened image: " + name + "\n");
    EXPECT_EQ(video.frameCount, 10u) << c.file;
    EXPECT_EQ(video.framesPerSecond, 25u) << c.file;
    std::vector<std::string> forward;
    VIDEO_Image *first = Get(0);
    ASSERT_NE(first, nullptr) << c.file << "\n" << capture.text();
    for (uint32_t frame = 0; frame < 10; frame++) {
      VIDEO_Image *image = Get(frame);
      ASSERT_EQ(image, first) << c.file << " frame " << frame;
      EXPECT_EQ(image->width, c.width);
      EXPECT_EQ(image->height, c.height);
      EXPECT_EQ(image->widthF, static_cast<float>(c.width));
      EXPECT_EQ(TextOf(image->bits), c.bits) << c.file;
      EXPECT_EQ(TextOf(image->layout), c.layout) << c.file;
      forward.push_back(PixelsOf(*image));
    }
    EXPECT_NE(forward[0], forward[9]) << c.file;
    for (uint32_t frame = 10; frame-- > 0;) {
      VIDEO_Image *image = Get(frame);
      ASSERT_NE(image, nullptr) << c.file << " frame " << frame;
      EXPECT_TRUE(PixelsOf(*image) == forward[frame]) << c.file << " frame " << frame << " asked in reverse";
    }
    const std::string golden = ReadFile(VideoFixture(c.golden));
    EXPECT_LE(MaxDifference(forward[0], Expected(c, golden, 0)), c.tolerance) << c.file << " frame 0";
    EXPECT_LE(MaxDifference(forward[9], Expected(c, golden, 1)), c.tolerance) << c.file << " frame 9";
    EXPECT_EQ(countOf(capture.text(), "Error"), 0) << capture.text();
    capture.clear();
    EXPECT_EQ(video.Close(&video), 1u);
    EXPECT_EQ(capture.text(), "Information, Administrator, Closed image.\n");
  }
}

// Mended: frames are numbered by their time stamps in presentation order, whatever order the file stores them in, and
// a frame whose chunk is empty repeats the picture before it. Each frame equals ffmpeg's decoding of it, asked in
// order, in reverse and out of order.
TEST_F(AviTest, FramesInPresentationOrderAndRepeatsOfEmptyChunks) {
  const uint32_t frameBytes = 32 * 24 * 3;
  auto picture = [&](const std::string &golden, size_t k) {
    return FlipRows(golden.substr(k * frameBytes, frameBytes), 32 * 3);
  };
  // ff_repeats: the chunks that hold a picture, as ffprobe gives their time stamps; the others repeat the one before.
  std::vector<uint32_t> stamps;
  {
    std::istringstream lines(ReadFile(VideoFixture("ff_repeats.pts")));
    for (uint32_t stamp; lines >> stamp;) stamps.push_back(stamp);
  }
  ASSERT_EQ(stamps, (std::vector<uint32_t>{0, 3, 5, 8}));
  const struct {
    const char *file;
    uint32_t frames;
    std::vector<size_t> pictures;  // the golden picture of each frame
  } cases[] = {
      {"ff_mpeg4_bframes", 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"ff_repeats", 9, {0, 0, 0, 1, 1, 2, 2, 2, 3}},
  };
  for (const auto &c : cases) {
    const std::string golden = ReadFile(VideoFixture(std::string(c.file) + ".rgb24"));
    ASSERT_EQ(Open(VideoFixture(std::string(c.file) + ".avi").string()), 1u) << c.file << "\n" << capture.text();
    EXPECT_EQ(video.frameCount, c.frames) << c.file;
    std::vector<uint32_t> order{7};  // a jump ahead first, before the getter has decoded past the first frame
    for (uint32_t frame = 0; frame < c.frames; frame++) order.push_back(frame);
    for (uint32_t frame = c.frames; frame-- > 0;) order.push_back(frame);
    for (uint32_t frame : {7u, 2u, 8u, 0u, 5u, 4u, 4u, 1u}) order.push_back(frame);
    for (uint32_t frame : order) {
      const VIDEO_Image *image = Get(frame);
      ASSERT_NE(image, nullptr) << c.file << " frame " << frame << "\n" << capture.text();
      ASSERT_EQ(image->width, 32u);
      ASSERT_EQ(image->height, 24u);
      EXPECT_LE(MaxDifference(PixelsOf(*image), picture(golden, c.pictures[frame])), 2) << c.file << " frame " << frame;
    }
    EXPECT_EQ(countOf(capture.text(), "Error"), 0) << c.file << "\n" << capture.text();
    capture.clear();
    EXPECT_EQ(Get(c.frames), nullptr) << c.file;
    EXPECT_EQ(capture.text(),
              "Error, User, AVI_Open, Failed to get bitmap for frame " + std::to_string(c.frames) + ".\n");
  }
}

// The rate divided by the scale as the stream header states them, the remainder dropped; a scale of 0 gives 0.
TEST_F(AviTest, FramesPerSecondFromTheStreamHeader) {
  ASSERT_EQ(Open(VideoFixture("ff_ntsc.avi").string()), 1u) << capture.text();
  EXPECT_EQ(video.framesPerSecond, 29u);
  EXPECT_EQ(video.frameCount, 3u);
  video.Close(&video);
  std::string bytes = ReadFile(VideoFixture("ff_ntsc.avi"));
  const size_t strh = bytes.find("strh");
  ASSERT_NE(strh, std::string::npos);
  bytes.replace(strh + 8 + 20, 4, std::string(4, '\0'));  // dwScale
  Write("scale0.avi", bytes);
  ASSERT_EQ(Open("scale0.avi"), 1u) << capture.text();
  EXPECT_EQ(video.framesPerSecond, 0u);
  EXPECT_NE(Get(0), nullptr) << capture.text();
}

TEST_F(AviTest, FilesWithoutAReadableVideoStreamAreRefused) {
  Write("picture.avi", TgaFile(2, 1, 1, 24, Bytes({1, 2, 3})));
  Write("cut.avi", ReadFile(VideoFixture("ff_bgr24.avi")).substr(0, 100));
  for (const std::string &name : {VideoFixture("ff_audio.avi").string(), std::string("picture.avi"),
                                 std::string("cut.avi"), std::string("missing.avi")}) {
    SetLevel(ERR_Debug, 0);
    EXPECT_EQ(Open(name), 0u) << name;
    EXPECT_EQ(capture.text(), "") << name;  // at level Debug only
    SetLevel(ERR_Debug, 1);
    EXPECT_EQ(Open(name), 0u) << name;
    EXPECT_EQ(capture.text(), "Error, Debug, AVI_Open, Failed to open AVI video stream \"" + name + "\".\n");
    EXPECT_EQ(video.isOpen, 0u);
  }
}

// A frame the stream cannot give, or gives in a depth without texts, is refused; the reader stays open.
TEST_F(AviTest, RefusedFramesLeaveTheReaderOpen) {
  ASSERT_EQ(Open(VideoFixture("ff_pal8.avi").string()), 1u) << capture.text();
  for (uint32_t frame : {0u, 1u}) {
    capture.clear();
    EXPECT_EQ(Get(frame), nullptr);
    EXPECT_EQ(capture.text(),
              "Error, User, AVI_Open, Invalid pixel format in frame " + std::to_string(frame) + ".\n");
    EXPECT_EQ(video.isOpen, 1u);
  }
  ASSERT_EQ(Open(VideoFixture("ff_bgr24.avi").string()), 1u);
  const VIDEO_Image *image = Get(3);
  ASSERT_NE(image, nullptr);
  const std::string third = PixelsOf(*image);
  for (uint32_t frame : {10u, 4000000000u}) {
    capture.clear();
    EXPECT_EQ(Get(frame), nullptr);
    EXPECT_EQ(capture.text(), "Error, User, AVI_Open, Failed to get bitmap for frame " + std::to_string(frame) + ".\n");
  }
  image = Get(3);
  ASSERT_NE(image, nullptr) << capture.text();
  EXPECT_TRUE(PixelsOf(*image) == third);
}

}  // namespace
}  // namespace images_test
