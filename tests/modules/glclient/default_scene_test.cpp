// The shipped default project with its default scene, run as a user runs it: the scene that the resource start-up file builds is drawn without a message, a frame recorded through the screen's "StreamToFile" shows it, its box turns with the simulation time, its clean-up leaves nothing behind, and the lines of the README's first minute do what the README says.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "support/program_run.h"

namespace {

constexpr const char *kScreen = "~/Vr/Server/Scene/Graphics/Camera/Screen/ConEvaluate ";

class DefaultScene : public ProgramRun {
 protected:
  DefaultScene() : ProgramRun("glclient_default_scene_test", "MSGFILE_CYCLE") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    CopyDefaultProject({}, true);
  }
  // The recorded frames that the list of a recording names, each a 24-bit TGA file.
  std::vector<std::string> Frames(const std::string &list) {
    std::vector<std::string> frames;
    const std::string text = Read(list);
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      frames.push_back(Read(text.substr(at, end - at)));
    return frames;
  }
  // A recorded frame as it is seen: At counts y from the top of the picture, whichever row order
  // the file's origin bit gives (bit 5 of the descriptor set: the first row is the top one).
  struct Picture {
    uint32_t width = 0, height = 0;
    bool topFirst = false;
    const uint8_t *pixels = nullptr;  // blue, green, red
    std::tuple<int, int, int> At(uint32_t x, uint32_t y) const {
      const uint32_t row = topFirst ? y : height - 1 - y;
      const uint8_t *p = pixels + 3 * (row * width + x);
      return {p[2], p[1], p[0]};
    }
  };
  static Picture Parse(const std::string &tga) {
    Picture picture;
    if (tga.size() < 18 || (uint8_t)tga[16] != 24) return picture;
    picture.width = (uint8_t)tga[12] | (uint8_t)tga[13] << 8;
    picture.height = (uint8_t)tga[14] | (uint8_t)tga[15] << 8;
    picture.topFirst = ((uint8_t)tga[17] & 0x20) != 0;
    if (tga.size() != 18u + 3u * picture.width * picture.height) return Picture{};
    picture.pixels = (const uint8_t *)tga.data() + 18;
    return picture;
  }
  static bool Near(const std::tuple<int, int, int> &a, const std::tuple<int, int, int> &b) {
    return std::abs(std::get<0>(a) - std::get<0>(b)) <= 2 && std::abs(std::get<1>(a) - std::get<1>(b)) <= 2 &&
           std::abs(std::get<2>(a) - std::get<2>(b)) <= 2;
  }
};

// The camera's background, {0.1, 0.15, 0.3}.
const std::tuple<int, int, int> kBackground{26, 38, 77};

// Started as the README starts it, headless for five seconds: the GL client starts, the scene loads its files and
// draws without a message, and the engine stops cleanly. A frame recorded by switching the
// screen's StreamToFile on shows the box, the floor and the text over the background.
TEST_F(DefaultScene, TheDefaultSceneIsDrawnAndRecorded) {
  std::filesystem::create_directories(dir / "shots");
  Write("frame5.msg", std::string(kScreen) + "SetFileName[\"shots/d\"];\n" + kScreen + "SetStreamToFile[True];\n");
  Write("frame7.msg",
        std::string(kScreen) + "SetStreamToFile[False];\n~/Isp/ConEvaluate Print[\"default scene recorded\"];\n");
  // Five seconds more once the recording is over (however slowly the machine reaches it), then
  // stopped as a user stops it.
  EXPECT_EQ(RunAndStop("default scene recorded", std::chrono::seconds(5)), 1) << Log();
  EXPECT_EQ(Count("[glclient] startup ...\n"), 1u) << Log();
  EXPECT_EQ(Count("Opened image: scene/box.tga"), 1u) << Log();
  EXPECT_EQ(Count("Error"), 0u) << Log();
  EXPECT_EQ(Count("Warning"), 0u) << Log();
  const std::vector<std::string> frames = Frames("shots/d.ifl");
  ASSERT_GE(frames.size(), 1u);
  const Picture picture = Parse(frames.back());
  ASSERT_NE(picture.pixels, nullptr);
  EXPECT_TRUE(Near(picture.At(2, picture.height / 2), kBackground));
  std::set<std::tuple<int, int, int>> colours;
  for (uint32_t y = 0; y < picture.height; y++)
    for (uint32_t x = 0; x < picture.width; x++)
      if (!Near(picture.At(x, y), kBackground)) colours.insert(picture.At(x, y));
  EXPECT_GE(colours.size(), 3u);
  // Where each thing stands, as the README describes the scene: the box in the middle, lit in its
  // orange or dark red (its single stage replaces what is behind it, so it is never darkened by the
  // background), the green floor across the bottom, and the light text only in the top part.
  const auto [r, g, b] = picture.At(picture.width / 2, picture.height / 2);
  EXPECT_GT(r, 140);
  EXPECT_GT(r, g + 50);
  EXPECT_LT(b, 70);
  const auto [fr, fg, fb] = picture.At(picture.width / 2, picture.height - 10);
  EXPECT_GT(fg, 150);
  EXPECT_GT(fg, fr + 40);
  EXPECT_GT(fg, fb + 40);
  uint32_t textTop = 0, textBelow = 0;
  for (uint32_t y = 0; y < picture.height; y++)
    for (uint32_t x = 0; x < picture.width; x++) {
      const auto [tr, tg, tb] = picture.At(x, y);
      if (tr > 170 && tg > 170 && tb > 170) (y < picture.height / 8 ? textTop : textBelow)++;
    }
  EXPECT_GT(textTop, 20u);
  EXPECT_EQ(textBelow, 0u);
}

// The box turns with the simulation time: two frames twenty frames apart differ where the box stands, and the
// text above it, which stands still, is the same in both.
TEST_F(DefaultScene, TheBoxTurnsWithTheSimulationTime) {
  std::filesystem::create_directories(dir / "shots");
  Write("frame5.msg", std::string(kScreen) + "SetFileName[\"shots/a\"];\n" + kScreen + "SetStreamToFile[True];\n");
  Write("frame6.msg", std::string(kScreen) + "SetStreamToFile[False];\n");
  Write("frame25.msg", std::string(kScreen) + "SetFileName[\"shots/b\"];\n" + kScreen + "SetStreamToFile[True];\n");
  Write("frame26.msg", std::string(kScreen) + "SetStreamToFile[False];\n");
  Write("frame28.msg", "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_EQ(Count("Error"), 0u) << Log();
  const std::vector<std::string> before = Frames("shots/a.ifl"), after = Frames("shots/b.ifl");
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(after.size(), 1u);
  const Picture a = Parse(before[0]), b = Parse(after[0]);
  ASSERT_NE(a.pixels, nullptr);
  ASSERT_NE(b.pixels, nullptr);
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  uint32_t textBand = 0, boxBand = 0;
  for (uint32_t y = 0; y < a.height; y++)
    for (uint32_t x = 0; x < a.width; x++)
      if (a.At(x, y) != b.At(x, y)) {
        if (y < a.height / 8) textBand++;
        if (y > a.height / 4 && y < 3 * a.height / 4) boxBand++;
      }
  EXPECT_EQ(textBand, 0u);
  EXPECT_GT(boxBand, 100u);
}

// The resource clean-up file's lines, run while the default scene is up, leave the object trees that the scene
// touches (the machine's, the server root's and the client root's children) as a run without the scene has them,
// and without a message.
TEST_F(DefaultScene, TheCleanupLeavesNothingBehind) {
  const std::filesystem::path resource = (dir / "../../../resource").lexically_normal();
  std::string cleanup;
  {
    std::ifstream file(resource / "cleanup.cmd");
    for (std::string line; std::getline(file, line);)
      if (line.rfind("~/", 0) == 0) cleanup += line + "\n";
  }
  ASSERT_FALSE(cleanup.empty());
  const std::string print =
      "~/Isp/ConEvaluate Print[{\"trees\", GetChildren[GetObject[\"~\"]], GetChildren[GetObject[\"~/Vr/Server\"]], "
      "GetChildren[GetObject[\"~/Vr/Client\"]]}];\n";
  // The printed trees of the run.
  auto trees = [&]() {
    const std::string log = Log();
    const size_t at = log.find("List[\"trees\"");
    return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
  };
  std::ofstream(resource / "cleanup.cmd") << "/* Run by the test. */\n";
  Write("frame5.msg", cleanup);
  Write("frame7.msg", print);
  Write("frame8.msg", "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_EQ(Count("Error"), 0u) << Log();
  EXPECT_EQ(Count("Warning"), 0u) << Log();
  const std::string cleaned = trees();
  ASSERT_FALSE(cleaned.empty()) << Log();

  CopyResourceFiles();  // without the scene
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_EQ(cleaned, trees());
}

// The README's opening: its two commands are the scripts of the repository, and the lines
// it gives for the console, run against the default scene, record frames in which the background
// turns from the scene's dark blue to the dark red that the README names.
TEST_F(DefaultScene, TheReadmesFirstMinuteIsTrue) {
  std::ifstream file(std::filesystem::path(ENGINE_SOURCE_DIR) / "README.md");
  std::string line, section;
  std::vector<std::string> commands, console;
  bool inside = false;
  while (std::getline(file, line)) {
    if (line.rfind("## ", 0) == 0) inside = line == "## Two commands" || line == "## A first minute";
    if (!inside) continue;
    section += line + "\n";
    if (line.rfind("    bash ", 0) == 0) commands.push_back(line.substr(9));
    if (line.rfind("    ~/", 0) == 0) console.push_back(line.substr(4));
  }
  ASSERT_EQ(commands.size(), 2u) << section;
  for (const std::string &script : commands)
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(ENGINE_SOURCE_DIR) / script)) << script;
  // The scene's line, then the recording's: its file name, on, off.
  ASSERT_EQ(console.size(), 4u) << section;
  EXPECT_NE(section.find("dark red"), std::string::npos) << section;
  Write("frame4.msg", console[1] + "\n" + console[2] + "\n");
  Write("frame8.msg", console[0] + "\n");
  Write("frame12.msg", console[3] + "\n");
  Write("frame14.msg", "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_EQ(Count("Error"), 0u) << Log();
  const std::vector<std::string> frames = Frames("shot.ifl");
  ASSERT_GE(frames.size(), 3u);
  const Picture first = Parse(frames.front()), last = Parse(frames.back());
  ASSERT_NE(first.pixels, nullptr);
  ASSERT_NE(last.pixels, nullptr);
  EXPECT_TRUE(Near(first.At(2, first.height / 2), kBackground));
  const auto [r, g, b] = last.At(2, last.height / 2);
  EXPECT_GT(r, 100);
  EXPECT_LT(g, 60);
  EXPECT_LT(b, 60);
}

}  // namespace
