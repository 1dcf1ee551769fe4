// The image reader interface: the reader chosen by the extension of the name's last part, the null checks, the
// default entries of a closed record, and one pixel read as four floats.
#include <filesystem>
#include <string>

#include "modules/video/images_test.h"

namespace images_test {
namespace {

using VideoTest = ImagesTest;

// What each reader sets: TGA one frame at 0 per second, the AVI its stream's length and rate, a list 30 per second.
TEST_F(VideoTest, TheReaderIsChosenByTheExtensionOfTheNamesLastPart) {
  const std::string tga = TgaFile(2, 1, 1, 24, Bytes({1, 2, 3}));
  std::filesystem::create_directories(temp->Dir() / "maps");
  std::filesystem::create_directories(temp->Dir() / "run");
  Write("sky", tga);
  Write("Sky.TGA", tga);
  Write("maps/sky", tga);
  Write("list.IFL", "sky\n");
  std::filesystem::copy(VideoFixture("ff_ntsc.avi"), temp->Dir() / "clip.Avi");
  std::filesystem::copy(VideoFixture("ff_ntsc.avi"), temp->Dir() / "movie.avi.bak");
  const struct {
    const char *name;
    uint32_t opens, frameCount, framesPerSecond;
    const char *message;
  } cases[] = {
      {"sky", 1, 1, 0, "Opened image: sky\n"},
      {"Sky.TGA", 1, 1, 0, "Opened image: Sky.TGA\n"},
      {"clip.Avi", 1, 3, 29, "Opened image: clip.Avi\n"},
      {"list.IFL", 1, 1, 30, "Opened image: list.IFL\n"},
      {"movie.avi.bak", 0, 0, 0, "VIDEO_Open, \"movie.avi.bak\", Unsupported image file format \"bak\".\n"},
      // Mended: a point in a directory part is no extension; the TGA reader reads the file.
      {"run/../maps/sky", 1, 1, 0, "Opened image: run/../maps/sky\n"},
  };
  for (const auto &c : cases) {
    video = VIDEO_Video{};
    EXPECT_EQ(Open(c.name), c.opens) << c.name << "\n" << capture.text();
    EXPECT_EQ(countOf(capture.text(), c.message), 1) << c.name << "\n" << capture.text();
    EXPECT_EQ(video.isOpen, c.opens) << c.name;
    if (c.opens) {
      EXPECT_EQ(video.frameCount, c.frameCount) << c.name;
      EXPECT_EQ(video.framesPerSecond, c.framesPerSecond) << c.name;
      EXPECT_NE(Get(0), nullptr) << c.name;
      EXPECT_EQ(video.Close(&video), 1u) << c.name;
    }
  }
  // The name as the engine's content writes it, from another directory.
  std::filesystem::current_path(temp->Dir() / "run");
  EXPECT_EQ(Open("../maps/sky"), 1u) << capture.text();
  EXPECT_EQ(video.frameCount, 1u);
  EXPECT_EQ(capture.text().find("Unsupported image file format"), std::string::npos) << capture.text();
  std::filesystem::current_path(temp->Dir());
}

TEST_F(VideoTest, NullNamesAndRecordsAreRefused) {
  VIDEO_Video marked{7, 8, 9, nullptr, nullptr, &marked};
  capture.clear();
  EXPECT_EQ(VIDEO_Open(nullptr, &marked), 0u);
  EXPECT_EQ(capture.text(), "Error, Developer, VIDEO_Open, File name must not be NULL.\n") << capture.text();
  // The record is not touched.
  EXPECT_EQ(marked.frameCount, 7u);
  EXPECT_EQ(marked.isOpen, 9u);
  EXPECT_EQ(marked.Close, nullptr);
  EXPECT_EQ(marked.readerData, &marked);
  // A null name with a null record gives the name's message only.
  capture.clear();
  EXPECT_EQ(VIDEO_Open(nullptr, nullptr), 0u);
  EXPECT_EQ(countOf(capture.text(), "File name must not be NULL"), 1) << capture.text();
  EXPECT_EQ(countOf(capture.text(), "Video structure reference"), 0) << capture.text();
  capture.clear();
  EXPECT_EQ(VIDEO_Open("sky.tga", nullptr), 0u);
  EXPECT_EQ(capture.text(), "Error, Developer, VIDEO_Open, Video structure reference must not be NULL.\n");
}

// A record that no reader holds answers through the default entries, after a failed open and after a Close alike.
TEST_F(VideoTest, ClosedRecordsReachTheDefaultEntries) {
  const char closeText[] = "Error, Administrator, VIDEO_Close, Interface function not defined.\n";
  const char imageText[] = "Error, Administrator, VIDEO_GetImage, Interface function not defined.\n";
  Write("pic.tga", TgaFile(2, 1, 1, 24, Bytes({1, 2, 3})));
  for (const char *name : {"missing.tga", "pic.xyz"}) {
    EXPECT_EQ(Open(name), 0u) << name;
    EXPECT_EQ(video.isOpen, 0u);
    capture.clear();
    EXPECT_EQ(video.Close(&video), 0u);
    EXPECT_EQ(Get(0), nullptr);
    EXPECT_EQ(capture.text(), std::string(closeText) + imageText) << name;
  }
  ASSERT_EQ(Open("pic.tga"), 1u);
  EXPECT_EQ(video.Close(&video), 1u);
  capture.clear();
  EXPECT_EQ(video.Close(&video), 0u);
  EXPECT_EQ(Get(0), nullptr);
  EXPECT_EQ(capture.text(), std::string(closeText) + imageText);
}

TEST(VideoReadPixel, BytesBecomeFloatsByTheTexts) {
  uint8_t pixels[] = {0, 255, 51, 102, 1, 2, 3, 4};
  VIDEO_Image image{2, 1, 2.0f, 1.0f, {}, {}, pixels};
  const struct {
    const char *bits, *layout;
    uint32_t x, converted;
    float rgba[4];
  } cases[] = {
      {VIDEO_Bits888, VIDEO_LayoutRGB, 0, 1, {0.0f, 1.0f, 0.2f, 1.0f}},
      {VIDEO_Bits888, VIDEO_LayoutRGB, 1, 1, {0.4f, 1 / 255.0f, 2 / 255.0f, 1.0f}},
      {VIDEO_Bits8888, VIDEO_LayoutRGBA, 0, 1, {0.0f, 1.0f, 0.2f, 0.4f}},
      {VIDEO_Bits8888, VIDEO_LayoutRGBA, 1, 1, {1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 4 / 255.0f}},
      // The two texts are looked at one by one: 3-byte channels with four channels read 4 bytes a pixel.
      {VIDEO_Bits888, VIDEO_LayoutRGBA, 1, 1, {1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 4 / 255.0f}},
      {VIDEO_Bits5551, VIDEO_LayoutRGBA, 0, 0, {-1, -1, -1, -1}},
      {VIDEO_Bits888, "BGR", 0, 0, {-1, -1, -1, -1}},
  };
  for (const auto &c : cases) {
    VIDEO_SetText(image.bits, c.bits);
    VIDEO_SetText(image.layout, c.layout);
    float rgba[4] = {-1, -1, -1, -1};
    EXPECT_EQ(VIDEO_ReadPixel4f(&image, c.x, 0, rgba), c.converted) << TextOf(c.bits) << " " << TextOf(c.layout);
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(rgba[i], c.rgba[i]) << TextOf(c.bits) << " " << c.x << " " << i;
  }
  // Rows follow one another unpadded: (0, 1) of a 1-pixel-wide image is the second pixel.
  VIDEO_Image column{1, 2, 1.0f, 2.0f, {}, {}, pixels};
  VIDEO_SetText(column.bits, VIDEO_Bits888);
  VIDEO_SetText(column.layout, VIDEO_LayoutRGB);
  float rgba[4] = {};
  ASSERT_EQ(VIDEO_ReadPixel4f(&column, 0, 1, rgba), 1u);
  EXPECT_FLOAT_EQ(rgba[0], 0.4f);
}

}  // namespace
}  // namespace images_test
