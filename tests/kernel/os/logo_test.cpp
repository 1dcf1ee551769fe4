// The logo window: showing "Logo.bmp" with its text line, and refusing other pictures.
#include "os_test.h"
#include "kernel/os/os.h"
#include <cstdlib>
#include <unistd.h>

using namespace ostest;

namespace {

// Runs the test in a temporary directory, as the kernel reads "Logo.bmp" from the current one.
class LogoTest : public ::testing::Test {
 protected:
  TempDir dir{"logo"};
  std::string previous;
  void SetUp() override {
    previous = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.Dir);
  }
  void TearDown() override {
    // The picture and window belong to the kernel, not to this fixture, so they are released here
    // for the next test to start without a picture. The old directory comes back before the member
    // "dir" is destroyed, so the temporary directory is no longer the current one when it is
    // removed.
    WIN_CleanupStartupPic();
    std::filesystem::current_path(previous);
  }
};

// What the window shows at (x, y).
uint32_t Pixel(int32_t x, int32_t y) {
  // Every palette colour has a zero top byte, so this start value can't pass for one if the read
  // fails.
  uint32_t colour = 0xDEADBEEF;
  EXPECT_EQ(PLAT_ReadWindowPixel(WIN_GetLogoWindow(), x, y, &colour), 1u);
  return colour;
}

}  // namespace

TEST_F(LogoTest, ShowsAn8BitPictureWithItsTextLine) {
  struct Case {
    int32_t width, height;
  } cases[] = {{4, 2}, {3, 2}};  // the second needs padded rows
  for (const Case &c : cases) {
    SCOPED_TRACE(c.width);
    std::vector<uint8_t> pixels;
    // For 4 by 2 the values run from 10 to 129 in steps of 17. No two pixels share an index, so
    // swapped rows or columns show up.
    for (int32_t i = 0; i < c.width * c.height; i++) pixels.push_back((uint8_t)(10 + 17 * i));
    WriteFile("Logo.bmp", MakeBitmap8(c.width, c.height, pixels));

    ASSERT_EQ(WIN_CreateStartupPic(), 1u);
    PLAT_Window logo = WIN_GetLogoWindow();
    ASSERT_NE(logo, 0u);
    int32_t x, y, width, height, screenWidth, screenHeight;
    PLAT_GetWindowRect(logo, &x, &y, &width, &height);
    PLAT_GetScreenSize(&screenWidth, &screenHeight);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height + 16) << "a 16-pixel text strip under the picture";
    EXPECT_EQ(x, (screenWidth - width) / 2);
    EXPECT_EQ(y, (screenHeight - height) / 2);
    for (int32_t row = 0; row < c.height; row++)
      for (int32_t column = 0; column < c.width; column++)
        EXPECT_EQ(Pixel(column, row), PaletteColour(pixels[(size_t)row * c.width + column])) << column << "," << row;
    // The last row of the window: for a height of 2 that is row 17 of 18.
    EXPECT_EQ(Pixel(0, c.height + 15), 0xC0C0C0u) << "the text strip";

    EXPECT_EQ(OS_SetLogoText("Loading module math - Please wait ..."), 1u);
    // Closing takes away the window but keeps the picture in memory, which is what lets
    // WIN_ShowCleanupPic show it below without reading the file again.
    EXPECT_EQ(WIN_CloseStartupPic(), 1u);
    EXPECT_EQ(WIN_GetLogoWindow(), 0u);
    EXPECT_EQ(OS_SetLogoText("after close"), 0u) << "no window, no text";
    WIN_ShowCleanupPic();
    EXPECT_NE(WIN_GetLogoWindow(), 0u) << "the clean-up shows the loaded picture again";
    EXPECT_EQ(WIN_CleanupStartupPic(), 1u);
    EXPECT_EQ(WIN_GetLogoWindow(), 0u);
    EXPECT_EQ(WIN_ShowCleanupPic(), 0u) << "the picture is released";
  }
}

TEST_F(LogoTest, RefusesOtherPicturesAndShortFiles) {
  // 54 header bytes, 1024 for the colour table and 8 pixels make 1086 bytes. The cuts below at 20,
  // 600 and 1083 bytes thus end in the header, the colour table and the pixels.
  std::vector<uint8_t> good = MakeBitmap8(4, 2, std::vector<uint8_t>(8, 1));
  // Overwrites two bytes in a copy, low byte first. Offsets used below: 0 signature, 18 width, 28
  // bits per pixel, 30 compression, 46 number of colours. The upper halves of the 32-bit fields
  // are already zero in the good file.
  auto with = [&](size_t offset, uint16_t value) {
    std::vector<uint8_t> bytes = good;
    bytes[offset] = (uint8_t)value;
    bytes[offset + 1] = (uint8_t)(value >> 8);
    return bytes;
  };
  const std::string form = "Error, Developer, Logo bitmap is not an uncompressed 8-bit picture with 256 colours: ";
  const std::string truncated = "Error, Developer, Logo bitmap is truncated: ";
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    std::string message;  // empty: refused silently
  } cases[] = {
      {"24-bit", with(28, 24), form},
      {"compressed", with(30, 1), form},
      {"16 colours", with(46, 16), form},
      {"zero width", with(18, 0), form},
      {"pixels cut short", std::vector<uint8_t>(good.begin(), good.end() - 3), truncated},
      {"colour table cut short", std::vector<uint8_t>(good.begin(), good.begin() + 600), truncated},
      {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 20), truncated},
      {"not BM", with(0, 'X' | ('M' << 8)), ""},
  };
  // Shared by all the cases and null from the start, so a refused read that left pixels behind
  // would be noticed.
  WIN_LogoPicture picture = {nullptr, nullptr};
  ASSERT_EQ(WIN_ReadBitmap("kept.bmp", &picture), 0u) << "a missing file";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.Path(std::string(c.name) + ".bmp");
    WriteFile(path, c.bytes);
    Capture capture;
    EXPECT_EQ(WIN_ReadBitmap(path.c_str(), &picture), 0u);
    EXPECT_EQ(picture.Pixels, nullptr);
    // The whole text is compared, so an additional message fails the case as well.
    EXPECT_EQ(capture.Text(), c.message.empty() ? "" : c.message + path + "\n");
  }
}

TEST_F(LogoTest, SetLogoBitmapWithUnreadableFileKeepsThePictureLoaded) {
  WriteFile("Logo.bmp", MakeBitmap8(4, 2, std::vector<uint8_t>(8, 7)));
  ASSERT_EQ(WIN_CreateStartupPic(), 1u);
  // Leaves the picture loaded without a window, the state in which the replacement is tried.
  WIN_CloseStartupPic();
  Capture capture;
  EXPECT_EQ(OS_SetLogoBitmap("missing.bmp"), 0u);
  EXPECT_EQ(capture.Text(), "New logo bitmap: missing.bmp\nFailed to read logo bitmap\n");
  EXPECT_EQ(WIN_GetLogoWindow(), 0u);
  WIN_ShowCleanupPic();
  ASSERT_NE(WIN_GetLogoWindow(), 0u);
  // Index 7 is blue 7, green 248 and red 14, so 0x0EF807 is expected.
  EXPECT_EQ(Pixel(0, 0), PaletteColour(7)) << "the earlier picture";
}

TEST_F(LogoTest, NoLogoFileMeansNoWindowAndNoText) {
  Capture capture;
  // The fixture's directory is new and empty, so there is no "Logo.bmp" to find.
  EXPECT_EQ(WIN_CreateStartupPic(), 0u);
  EXPECT_EQ(WIN_GetLogoWindow(), 0u);
  EXPECT_EQ(WIN_ShowCleanupPic(), 0u);
  EXPECT_EQ(capture.Text(), "");
}
