// The GL client's reference scene in the whole program: a camera with fog and two screens, eight lights (one with a glow, one casting a volume), 200 meshes of two materials, a static floor with radiosity, a mesh instance, a cut-through quad, a Boolean box, particles, a parametric surface, a text and a notebook, run on fixed steps for 300 frames, twice, its frames 10 and 200 beside the golden image of the reference renderer, and every byte it took handed back after its stop.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace {

class GlClientReference : public ProgramRun {
 protected:
  GlClientReference() : ProgramRun("glclient_reference_test", "MSGFILE_CYCLE") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    CopyDefaultProject();
    const std::filesystem::path fixtures(ENGINE_TEST_FIXTURES);
    for (const char *file : {"mesh/sheet.mrm", "mesh/cube.mrm", "mesh/inward.mrm", "mesh/bsd/square.bsd",
                             "mesh/bsd/cube.bsd", "gl/reference/tex.tga"})
      std::filesystem::copy_file(fixtures / file, dir / std::filesystem::path(file).filename());
    Write("cycle1.msg", Read(fixtures / "gl/reference/scene.cmd"));
    // The byte counter's module starts before every other module and is cleaned up after them.
    std::string startup = ProgramRun::Read("startup.cmd");
    startup.replace(startup.find("AddModule time\n"), 0,
                    "AddModule " + std::string(ENGINE_TEST_DLL_DIR) + "/memcount.dll\n");
    Write("startup.cmd", startup);
    Write("cleanup.cmd", ProgramRun::Read("cleanup.cmd") + "DelModule memcount\n");
  }

 public:
  static std::string Read(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// A rectangle of the 800 x 600 picture, x and y from the top left, both ends included.
struct Rectangle {
  int left, top, right, bottom;
  const char *what;
};
// What moves from frame to frame: the text, which travels along its line, and the particles.
constexpr Rectangle Moving[] = {{0, 10, 799, 45, "the moving text's line"}, {90, 140, 200, 250, "the particles"}};
// What the reference renderer does not draw, besides what moves: the notebook's letters and the
// additive volume of the light that casts one. The sheets, cuttable by default, come before the
// parametric surface and the block, whose passes multiply into them: both pictures show the
// sheets through the surface and the block's top band.
constexpr Rectangle NotDrawn[] = {{30, 10, 150, 90, "the notebook"}, {400, 250, 625, 445, "the light volume"}};

bool Inside(const Rectangle *begin, const Rectangle *end, int x, int y) {
  for (const Rectangle *r = begin; r != end; r++)
    if (x >= r->left && x <= r->right && y >= r->top && y <= r->bottom) return true;
  return false;
}

// What the byte counter's module wrote: the counter and the text-line buffer's share of it at the
// module's start-up, before every other module's, and at its clean-up, after theirs.
struct Counted {
  bool read = false;
  long long startupBytes = 0, startupText = 0, cleanupBytes = 0, cleanupText = 0;
};
Counted ReadCounted(const std::filesystem::path &file) {
  Counted counted;
  std::istringstream in(GlClientReference::Read(file));
  std::string startup, cleanup, end;
  in >> startup >> counted.startupBytes >> counted.startupText;
  in >> cleanup >> counted.cleanupBytes >> counted.cleanupText;
  counted.read = in && startup == "startup" && cleanup == "cleanup" && !(in >> end);
  return counted;
}

// The pixels of a recorded frame (TGA, rows from the bottom up) that differ from the golden image,
// counted by ImageMagick with a fuzz of 3 %, the rectangles left out of both pictures.
long DifferingFromGolden(const std::filesystem::path &frame, const std::filesystem::path &work) {
  std::string blank;
  std::vector<Rectangle> left(std::begin(Moving), std::end(Moving));
  left.insert(left.end(), std::begin(NotDrawn), std::end(NotDrawn));
  for (const Rectangle &r : left)
      blank += " -draw 'rectangle " + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
               std::to_string(r.right) + "," + std::to_string(r.bottom) + "'";
  const std::filesystem::path golden = std::filesystem::path(ENGINE_TEST_FIXTURES) / "gl/golden/scene.png";
  const std::string a = (work / "engine.png").string(), b = (work / "golden.png").string(),
                    out = (work / "compare.txt").string();
  if (std::system(("/usr/bin/convert '" + frame.string() + "' -auto-orient -fill black" + blank + " '" + a + "'").c_str()) != 0 ||
      std::system(("/usr/bin/convert '" + golden.string() + "' -fill black" + blank + " '" + b + "'").c_str()) != 0)
    return -1;
  // compare answers 1 when the pictures differ at all; the count goes to its standard error.
  const int status = std::system(("/usr/bin/compare -metric AE -fuzz 3% '" + a + "' '" + b + "' null: 2>'" + out + "'").c_str());
  if (status == -1 || WEXITSTATUS(status) > 1) return -1;
  return std::atol(GlClientReference::Read(out).c_str());
}

// The recorded frames of a list, in its order.
std::vector<std::string> Frames(const std::filesystem::path &dir, const std::string &list) {
  std::vector<std::string> frames;
  const std::string names = GlClientReference::Read(dir / list);
  for (size_t at = 0, end; (end = names.find('\n', at)) != std::string::npos; at = end + 1)
    frames.push_back(GlClientReference::Read(dir / names.substr(at, end - at)));
  return frames;
}

// Every notify name that the GL client registers is one the server made, in 300 frames of the
// whole scene no message of the types Error, Critical error or Fatal error comes, and the kernel's
// byte counter is back at its start once the modules are cleaned up. On fixed
// steps (the server's RealTime off, so that simulation time advances by frames) frames 10 and
// 200 match the reference renderer's golden image, frame 200 equals frame 201 outside what moves,
// and a second run of the scene records the same bytes.
TEST_F(GlClientReference, ThreeHundredFramesMatchTheReferenceAndRepeat) {
  const std::string screen = "~/Vr/Server/Scene/Graphics/Cam/Screen/ConEvaluate ";
  // Recording switched on in the lines of frame n records frame n + 1 first.
  Write("frame9.msg", screen + "SetFileName[\"shots/a\"];\n" + screen + "SetStreamToFile[True];\n");
  Write("frame10.msg", screen + "SetStreamToFile[False];\n");
  Write("frame199.msg", screen + "SetFileName[\"shots/r\"];\n" + screen + "SetStreamToFile[True];\n");
  Write("frame201.msg", screen + "SetStreamToFile[False];\n");
  Write("frame300.msg", "~/Kernel/Exit;\n");
  std::vector<std::vector<std::string>> runs;
  for (int run = 0; run < 2; run++) {
    std::filesystem::remove_all(dir / "shots");
    std::filesystem::create_directories(dir / "shots");
    EXPECT_EQ(Run(), 1) << Log();
    EXPECT_EQ(Count("[glclient] startup ...\n"), 1u) << Log();
    EXPECT_EQ(Count("No server notification data was created for"), 0u) << Log();
    EXPECT_EQ(Count("Error"), 0u) << Log();
    EXPECT_EQ(Count("Critical error"), 0u) << Log();
    EXPECT_EQ(Count("Fatal error"), 0u) << Log();
    // Every module, the scene's with it, has handed back what it took: the byte counter less the
    // text-line buffer's share is at its start-up figure again once the modules are cleaned up.
    const Counted counted = ReadCounted(dir / "memcount.txt");
    ASSERT_TRUE(counted.read) << ProgramRun::Read("memcount.txt");
    EXPECT_EQ(counted.cleanupBytes - counted.cleanupText, counted.startupBytes - counted.startupText)
        << ProgramRun::Read("memcount.txt");
    std::printf("bytes at start-up %lld (text lines %lld), after clean-up %lld (text lines %lld)\n",
                counted.startupBytes, counted.startupText, counted.cleanupBytes, counted.cleanupText);
    std::filesystem::remove(dir / "memcount.txt");
    std::vector<std::string> frames = Frames(dir, "shots/a.ifl"), later = Frames(dir, "shots/r.ifl");
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(later.size(), 2u);
    frames.insert(frames.end(), later.begin(), later.end());
    for (const std::string &frame : frames) ASSERT_EQ(frame.size(), 18u + 3u * 800u * 600u);
    runs.push_back(frames);
    if (run > 0) break;

    // Frames 10 and 200 beside the golden image: at most 0.5 % of the pixels differ.
    for (const char *name : {"shots/a_000000.tga", "shots/r_000000.tga"}) {
      const long differing = DifferingFromGolden(dir / name, dir);
      EXPECT_GE(differing, 0) << name;
      EXPECT_LE(differing, 800 * 600 / 200) << name;
      std::printf("%s: %ld pixels differ from the golden image\n", name, differing);
    }
    // Frames 200 and 201 differ only where the text and the particles move.
    const std::string &a = frames[1], &b = frames[2];
    uint32_t moved = 0, elsewhere = 0;
    for (uint32_t p = 0; p < 800u * 600u; p++)
      if (a.compare(18 + 3 * p, 3, b, 18 + 3 * p, 3) != 0)
        (Inside(std::begin(Moving), std::end(Moving), (int)(p % 800), 599 - (int)(p / 800)) ? moved : elsewhere)++;
    EXPECT_EQ(elsewhere, 0u) << moved << " pixels moved inside the rectangles";
  }
  // The same scene again: the same bytes in every recorded frame.
  ASSERT_EQ(runs.size(), 2u);
  for (size_t f = 0; f < runs[0].size(); f++) EXPECT_TRUE(runs[0][f] == runs[1][f]) << "frame " << f;
}

}  // namespace
