// The image-list reader: lines as the list's text gives them, entries opened from the list's directory with the
// current directory left alone, nested lists and videos contributing their first image, and the frames it refuses.
#include <filesystem>
#include <string>
#include <vector>

#include "modules/video/ifl/ifl.h"
#include "modules/video/images_test.h"

namespace images_test {
namespace {

class IflTest : public ImagesTest {
 protected:
  // A 24-bit TGA file whose width tells it from the others.
  std::string Picture(const std::string &name, uint16_t width) {
    std::filesystem::create_directories((temp->Dir() / name).parent_path());
    return Write(name, TgaFile(2, width, 1, 24, std::string(width * 3u, '\x11')));
  }
  // The widths of the list's frames in order, 0 for a frame without an image.
  std::vector<uint32_t> Widths() {
    std::vector<uint32_t> widths;
    for (uint32_t frame = 0; frame < video.frameCount; frame++) {
      const VIDEO_Image *image = Get(frame);
      widths.push_back(image != nullptr ? image->width : 0);
    }
    return widths;
  }
};

const char FailedEntry[] = "Error, User, IFL_Open, Failed to open IFL image video (\"list.ifl\").\n";

TEST_F(IflTest, LinesBecomeFrames) {
  Picture("one.tga", 1);
  Picture("two.tga", 2);
  Picture("blank ", 3);
  Picture("sub/four.tga", 4);
  Write("inner.ifl", "two.tga\none.tga\n");
  std::filesystem::copy(VideoFixture("ff_bgr24.avi"), temp->Dir() / "clip.avi");
  const struct {
    const char *label;
    std::string text;
    std::vector<uint32_t> widths;
    int failures;
    int closes = -1;  // "Closed image." messages of the list's Close, when not one per frame and the list's own
  } cases[] = {
      {"line feeds", "one.tga\ntwo.tga\n", {1, 2}, 0},
      {"carriage returns and line feeds", "one.tga\r\ntwo.tga\r\n", {1, 2}, 0},
      {"no line feed at the end", "one.tga\ntwo.tga", {1, 2}, 0},
      {"empty lines", "\n\none.tga\n\r\n\ntwo.tga\n\n", {1, 2}, 0},
      {"trailing blanks kept", "blank \none.tga \n", {3}, 1},
      {"an entry that fails is left out", "one.tga\nmissing.tga\ntwo.tga\n", {1, 2}, 1},
      {"a nested list gives its first image", "inner.ifl\none.tga\n", {2, 1}, 0, 5},
      {"a video gives its first frame", "clip.avi\n", {30}, 0},
      // A list written on Windows separates directories with backslashes.
      {"backslashes", "sub\\four.tga\n", {4}, 0},
      {"nothing", "", {}, 0},
      {"names that fail only", "x.tga\ny.avi\n", {}, 2},
  };
  for (const auto &c : cases) {
    Write("list.ifl", c.text);
    ASSERT_EQ(Open("list.ifl"), 1u) << c.label << "\n" << capture.text();
    EXPECT_EQ(video.framesPerSecond, 30u);
    EXPECT_EQ(countOf(capture.text(), FailedEntry), c.failures) << c.label << "\n" << capture.text();
    EXPECT_EQ(countOf(capture.text(), "Opened image: list.ifl\n"), 1) << c.label;
    EXPECT_EQ(video.frameCount, c.widths.size()) << c.label;
    EXPECT_EQ(Widths(), c.widths) << c.label << "\n" << capture.text();
    capture.clear();
    EXPECT_EQ(video.Close(&video), 1u);
    // Each entry is closed with the list.
    EXPECT_EQ(countOf(capture.text(), "Closed image.\n"), c.closes >= 0 ? c.closes : static_cast<int>(c.widths.size()) + 1)
        << c.label;
  }
}

// A line is read 1023 characters at a time: the rest of a longer line is a name of its own.
TEST_F(IflTest, ALongLineIsTwoNames) {
  // Names of directories, each below the system's limit for one part.
  auto path = [](size_t length, const std::string &file) {
    std::string name;
    while (name.size() + 200 + 1 + file.size() <= length) name += std::string(199, 'd') + "/";
    name += std::string(length - name.size() - file.size(), 'e') + file;
    return name;
  };
  const std::string first = path(1023, "/1.tga"), second = path(477, "/2.tga");
  ASSERT_EQ(first.size(), 1023u);
  ASSERT_EQ(second.size(), 477u);
  Picture(first, 1);
  Picture(second, 2);
  Write("list.ifl", first + second + "\n");
  ASSERT_EQ(Open("list.ifl"), 1u) << capture.text();
  EXPECT_EQ(Widths(), (std::vector<uint32_t>{1, 2})) << capture.text();
}

// The entries are looked up in the list's directory; the current directory stays as it was, since every thread
// shares it.
TEST_F(IflTest, EntriesAreFoundInTheListsDirectory) {
  Picture("frame001.tga", 9);  // in the current directory: not the one meant
  Picture("maps/frame001.tga", 1);
  Picture("maps/deeper/frame002.tga", 2);
  Write("maps/list.ifl", "frame001.tga\ndeeper/frame002.tga\n");
  const std::filesystem::path before = std::filesystem::current_path();
  ASSERT_EQ(Open("maps/list.ifl"), 1u) << capture.text();
  EXPECT_EQ(std::filesystem::current_path(), before);
  EXPECT_EQ(Widths(), (std::vector<uint32_t>{1, 2})) << capture.text();
  // An absolute list and an absolute entry.
  Write("maps/abs.ifl", (temp->Dir() / "frame001.tga").string() + "\nframe001.tga\n");
  ASSERT_EQ(Open((temp->Dir() / "maps/abs.ifl").string()), 1u) << capture.text();
  EXPECT_EQ(Widths(), (std::vector<uint32_t>{9, 1})) << capture.text();
  // "a/b\c.ifl" (the file a/b/c.ifl, as the kernel opens it): a "/" is looked for first, so the directory is "a".
  Picture("a/x.tga", 5);
  Picture("a/b/x.tga", 6);
  Write("a/b/c.ifl", "x.tga\n");
  ASSERT_EQ(Open("a/b\\c.ifl"), 1u) << capture.text();
  EXPECT_EQ(Widths(), (std::vector<uint32_t>{5})) << capture.text();
  EXPECT_EQ(std::filesystem::current_path(), before);
}

std::string Repeat(const std::string &line, int times) {
  std::string text;
  for (int i = 0; i < times; i++) text += line;
  return text;
}

// Mended: a list that is already being opened further out (by its resolved path) is refused with a message instead
// of being opened again within itself until the depth limit; the lists around it open without it.
TEST_F(IflTest, AListOnTheChainOfOpenListsIsRefused) {
  std::filesystem::create_directories(temp->Dir() / "sub");
  Picture("one.tga", 1);
  Write("other.ifl", "list.ifl\none.tga\n");
  const struct {
    const char *label;
    std::string text;
    int refusals;  // of list.ifl within itself
    std::vector<uint32_t> widths;
  } cases[] = {
      {"one line naming itself", "list.ifl\n", 1, {}},
      {"ten lines naming itself", Repeat("list.ifl\n", 10), 10, {}},
      {"itself by other names", "./list.ifl\nsub/../list.ifl\none.tga\n", 2, {1}},
      {"itself through another list", "other.ifl\none.tga\n", 1, {1, 1}},
  };
  const std::string refused = "Error, User, IFL_Open, Image list names itself (\"";
  for (const auto &c : cases) {
    Write("list.ifl", c.text);
    ASSERT_EQ(Open("list.ifl"), 1u) << c.label << "\n" << capture.text();
    EXPECT_EQ(countOf(capture.text(), refused), c.refusals) << c.label << "\n" << capture.text();
    EXPECT_EQ(countOf(capture.text(), "Opened image: list.ifl\n"), 1) << c.label;
    EXPECT_EQ(Widths(), c.widths) << c.label << "\n" << capture.text();
  }
}

// Mended: a list whose lines open lists that open lists fails as a whole once its lines have opened IFL_MaxOpens
// files, instead of opening every file of the fan (100,000 pictures here), and closes what it had opened.
TEST_F(IflTest, AFanOfListsFailsAfterItsBoundOfOpens) {
  Picture("pic.tga", 1);
  for (int level = 0; level < 5; level++)
    Write("f" + std::to_string(level) + ".ifl",
          Repeat(level == 4 ? "pic.tga\n" : "f" + std::to_string(level + 1) + ".ifl\n", 10));
  EXPECT_EQ(Open("f0.ifl"), 0u);
  const std::string text = capture.text();
  EXPECT_EQ(countOf(text, "Error, User, IFL_Open, Image list opens more than 4096 files (\"f0.ifl\").\n"), 1);
  EXPECT_LE(countOf(text, "Opened image: pic.tga\n"), static_cast<int>(IFL_MaxOpens));
  EXPECT_EQ(countOf(text, "Opened image: "), countOf(text, "Closed image.\n"));
  EXPECT_EQ(countOf(text, "Opened image: f0.ifl\n"), 0);
  EXPECT_EQ(video.isOpen, 0u);
  EXPECT_EQ(video.readerData, nullptr);
}

// A chain of ten lists, each naming the next and the last a picture, opens and reads the picture (it stopped at the
// old depth limit of 8 with a frame that never read); a chain deeper than IFL_MaxDepth ends at it with a message.
TEST_F(IflTest, ChainsOfNestedListsOpenUpToTheDepthLimit) {
  Picture("pic.tga", 7);
  auto chain = [this](uint32_t lists) {
    for (uint32_t i = 0; i < lists; i++)
      Write("c" + std::to_string(i) + ".ifl", i + 1 == lists ? "pic.tga\n" : "c" + std::to_string(i + 1) + ".ifl\n");
  };
  chain(10);
  ASSERT_EQ(Open("c0.ifl"), 1u) << capture.text();
  EXPECT_EQ(capture.text().find("Error"), std::string::npos) << capture.text();
  EXPECT_EQ(Widths(), (std::vector<uint32_t>{7})) << capture.text();
  chain(IFL_MaxDepth + 1);
  ASSERT_EQ(Open("c0.ifl"), 1u) << capture.text();
  EXPECT_EQ(countOf(capture.text(), "Error, User, IFL_Open, Image lists nested too deeply (\"c" +
                                        std::to_string(IFL_MaxDepth) + ".ifl\").\n"),
            1)
      << capture.text();
}

TEST_F(IflTest, FramesOutsideTheListAreRefused) {
  Picture("one.tga", 1);
  Write("list.ifl", "one.tga\none.tga\n");
  ASSERT_EQ(Open("list.ifl"), 1u);
  for (uint32_t frame : {2u, 4294967295u}) {
    capture.clear();
    EXPECT_EQ(Get(frame), nullptr);
    EXPECT_EQ(capture.text(), "Error, User, IFL_GetImage, Inavlid frame number: " + std::to_string(frame) + ".\n");
  }
  // A missing list is reported at level Debug alone.
  EXPECT_EQ(Open("none.ifl"), 0u);
  EXPECT_EQ(capture.text(), "");
  SetLevel(ERR_Debug, 1);
  EXPECT_EQ(Open("none.ifl"), 0u);
  EXPECT_EQ(capture.text(), "Error, Debug, IFL_Open, Failed to open IFL file (\"none.ifl\").\n");
  EXPECT_EQ(video.isOpen, 0u);
}

}  // namespace
}  // namespace images_test
