// The TGA reader: ImageMagick's files read as ImageMagick reads them raw, its other kinds refused, and byte-built
// files for the swap, the image ID, sizes that do not fit and files cut short.
#include <string>

#include "modules/video/images_test.h"

namespace images_test {
namespace {

using TgaTest = ImagesTest;

// Rows come out in the order the file stores them whatever its origin bits, red first; the picture is the one frame.
TEST_F(TgaTest, ImageMagicksFilesReadAsItsRawOutput) {
  const struct {
    const char *file, *raw, *bits, *layout;
  } cases[] = {
      {"im_24_bottomleft.tga", "im_24_bottomleft.rgb", "888", "RGB"},
      {"im_24_topleft.tga", "im_24_topleft.rgb", "888", "RGB"},
      {"im_32_bottomleft.tga", "im_32_bottomleft.rgba", "8888", "RGBA"},
      {"im_32_topleft.tga", "im_32_topleft.rgba", "8888", "RGBA"},
      {"im_24_id5.tga", "im_24_id5.rgb", "888", "RGB"},  // an image ID of 5 bytes
  };
  for (const auto &c : cases) {
    ASSERT_EQ(Open(VideoFixture(c.file).string()), 1u) << c.file << "\n" << capture.text();
    EXPECT_EQ(video.frameCount, 1u);
    EXPECT_EQ(video.framesPerSecond, 0u);
    VIDEO_Image *image = Get(0);
    ASSERT_NE(image, nullptr) << c.file;
    EXPECT_EQ(Get(7), image) << c.file;
    EXPECT_EQ(image->width, 7u);
    EXPECT_EQ(image->height, 5u);
    EXPECT_EQ(image->widthF, 7.0f);
    EXPECT_EQ(image->heightF, 5.0f);
    EXPECT_EQ(TextOf(image->bits), c.bits) << c.file;
    EXPECT_EQ(TextOf(image->layout), c.layout) << c.file;
    EXPECT_TRUE(PixelsOf(*image) == ReadFile(VideoFixture(c.raw))) << c.file;
    capture.clear();
    EXPECT_EQ(video.Close(&video), 1u);
    EXPECT_EQ(capture.text(), "Information, Administrator, Closed image.\n");
    EXPECT_EQ(video.readerData, nullptr);
  }
}

TEST_F(TgaTest, OtherKindsAreRefused) {
  const std::string typeText = "\", Image type other than RGB(A) uncompressed true color not supported yet.\n";
  const struct {
    const char *file;
    std::string message;
  } cases[] = {
      {"im_rle.tga", "Error, User, TGA_Load, \"" + VideoFixture("im_rle.tga").string() + typeText},
      {"im_grey.tga", "Error, User, TGA_Load, \"" + VideoFixture("im_grey.tga").string() + typeText},
      {"im_palette.tga", "Error, User, TGA_Load, \"" + VideoFixture("im_palette.tga").string() + typeText},
      {"im_16.tga",
       "Error, User, TGA_Open, \"" + VideoFixture("im_16.tga").string() + "\", Unsupported pixel bit size: 16.\n"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Open(VideoFixture(c.file).string()), 0u) << c.file;
    EXPECT_EQ(capture.text(), c.message) << c.file;
    EXPECT_EQ(video.isOpen, 0u);
    EXPECT_EQ(video.Close, VIDEO_CloseInterfaceError);
  }
}

TEST_F(TgaTest, ByteBuiltFiles) {
  const std::string cut = "\", File too short for a TGA header.\n";
  const struct {
    const char *label;
    std::string bytes;
    uint32_t opens;
    std::string pixels, message;  // the message, when not empty, is the only one
  } cases[] = {
      {"24 bits", TgaFile(2, 1, 1, 24, Bytes({10, 20, 30})), 1, Bytes({30, 20, 10}), ""},
      {"32 bits", TgaFile(2, 1, 1, 32, Bytes({10, 20, 30, 40})), 1, Bytes({30, 20, 10, 40}), ""},
      {"an image ID of 5 bytes", TgaFile(2, 1, 1, 24, Bytes({10, 20, 30}), "IDIDI"), 1, Bytes({30, 20, 10}), ""},
      {"the top-left origin bit", TgaFile(2, 1, 2, 24, Bytes({1, 2, 3, 4, 5, 6}), "", 0x20), 1,
       Bytes({3, 2, 1, 6, 5, 4}), ""},
      {"no pixels", TgaFile(2, 0, 0, 32, ""), 1, "", ""},
      // Mended: the size is computed in 64 bits and bounded; the buffer never wraps small.
      {"65535 x 65535 x 32", TgaFile(2, 65535, 65535, 32, Bytes({1, 2, 3, 4})), 0, "",
       "Error, User, TGA_Load, \"f.tga\", Image too large: 65535 x 65535 pixels of 32 bits.\n"},
      // Mended: a file cut in its pixels leaves them zero, the swap runs over what was read.
      {"cut in its pixels", TgaFile(2, 2, 2, 24, Bytes({10, 20, 30, 40, 50})), 1,
       Bytes({30, 20, 10, 40, 50, 0, 0, 0, 0, 0, 0, 0}), ""},
      // Mended: a file shorter than its header is refused naming it.
      {"17 bytes", TgaFile(2, 1, 1, 24, "").substr(0, 17), 0, "", "Error, User, TGA_Load, \"f.tga" + cut},
      {"empty", "", 0, "", "Error, User, TGA_Load, \"f.tga" + cut},
  };
  for (const auto &c : cases) {
    Write("f.tga", c.bytes);
    EXPECT_EQ(Open("f.tga"), c.opens) << c.label << "\n" << capture.text();
    if (!c.message.empty()) {
      EXPECT_EQ(capture.text(), c.message) << c.label;
    }
    if (!c.opens) {
      EXPECT_EQ(video.isOpen, 0u) << c.label;
      continue;
    }
    const VIDEO_Image *image = Get(0);
    ASSERT_NE(image, nullptr) << c.label;
    EXPECT_TRUE(PixelsOf(*image) == c.pixels) << c.label;
  }
}

// A missing file is reported at level Debug alone, which is off unless switched on.
TEST_F(TgaTest, AMissingFileIsADebugMessage) {
  EXPECT_EQ(Open("none.tga"), 0u);
  EXPECT_EQ(capture.text(), "");
  SetLevel(ERR_Debug, 1);
  EXPECT_EQ(Open("none.tga"), 0u);
  EXPECT_EQ(capture.text(), "Error, Debug, TGA_Load, Failed to open TGA file \"none.tga\".\n");
}

}  // namespace
}  // namespace images_test
