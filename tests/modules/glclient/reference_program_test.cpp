// The GL client's reference scene in the whole program: a camera with fog and two screens, eight lights (one with a glow, one casting a volume), 200 meshes of two materials, a static floor with radiosity, a mesh instance, a cut-through quad, a Boolean box, particles, a parametric surface, a text and a notebook, run on fixed steps for 300 frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
  Write("frame300.msg", "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_EQ(Count("[glclient] startup ...\n"), 1u) << Log();
  EXPECT_EQ(Count("No server notification data was created for"), 0u) << Log();
  EXPECT_EQ(Count("Error"), 0u) << Log();
  EXPECT_EQ(Count("Critical error"), 0u) << Log();
  EXPECT_EQ(Count("Fatal error"), 0u) << Log();
}

}  // namespace
