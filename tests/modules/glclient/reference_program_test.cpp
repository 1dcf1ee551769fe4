// The GL client's reference scene in the whole program: a camera with fog and two screens, eight lights (one with a glow, one casting a volume), 200 meshes of two materials, a static floor with radiosity, a mesh instance, a cut-through quad, a Boolean box, particles, a parametric surface, a text and a notebook, run on fixed steps for 300 frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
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
  }
  static std::string Read(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// Every notify name that the GL client registers is one the server made, and in 300 frames of
// the whole scene no message of the types Error, Critical error or Fatal error comes.
TEST_F(GlClientReference, ThreeHundredFramesRunWithoutAnError) {
  std::filesystem::create_directories(dir / "shots");
  const std::string screen = "~/Vr/Server/Scene/Graphics/Cam/Screen/ConEvaluate ";
  Write("frame199.msg", screen + "SetFileName[\"shots/r\"];\n" + screen + "SetStreamToFile[True];\n");
  Write("frame202.msg", screen + "SetStreamToFile[False];\n");
  Write("frame300.msg", "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_EQ(Count("[glclient] startup ...\n"), 1u) << Log();
  EXPECT_EQ(Count("No server notification data was created for"), 0u) << Log();
  EXPECT_EQ(Count("Error"), 0u) << Log();
  EXPECT_EQ(Count("Critical error"), 0u) << Log();
  EXPECT_EQ(Count("Fatal error"), 0u) << Log();
  // On fixed steps two frames in a row differ only where the particles and the moving text are:
  // a small part of the picture.
  const std::string list = ProgramRun::Read("shots/r.ifl");
  std::vector<std::string> frames;
  for (size_t at = 0, end; (end = list.find('\n', at)) != std::string::npos; at = end + 1)
    frames.push_back(ProgramRun::Read(list.substr(at, end - at)));
  ASSERT_GE(frames.size(), 2u) << list;
  const std::string &a = frames[frames.size() - 2], &b = frames.back();
  ASSERT_EQ(a.size(), 18u + 3u * 800u * 600u);
  ASSERT_EQ(b.size(), a.size());
  uint32_t differing = 0, left = 800, right = 0, bottom = 600, top = 0;
  for (uint32_t p = 0; p < 800u * 600u; p++)
    if (a.compare(18 + 3 * p, 3, b, 18 + 3 * p, 3) != 0) {
      differing++;
      left = std::min(left, p % 800), right = std::max(right, p % 800);
      bottom = std::min(bottom, p / 800), top = std::max(top, p / 800);
    }
  EXPECT_LT(differing, 800u * 600u / 50) << differing << " pixels in " << left << "-" << right << " x " << bottom << "-" << top;
}

}  // namespace
