// The whole program with the utility module: the shipped default project loads "isputil" after the language, whose global context then knows the vector built-ins.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/program_run.h"

namespace {

// Reads in binary so the bytes come back unchanged; a file that cannot be opened gives an empty
// string, not an error.
std::string ReadText(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class IspUtilProgram : public ProgramRun {
 protected:
  IspUtilProgram() : ProgramRun("isputil_program_test", "MSGFILE_CYCLE") {}

  void SetUp() override {
    // A fatal failure in the base SetUp returns only from that function; the macro also ends this
    // one, before anything is copied into dir.
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    const std::filesystem::path project = std::filesystem::path(ENGINE_SOURCE_DIR) / "project";
    for (const auto &entry : std::filesystem::directory_iterator(project))
      std::filesystem::copy(entry.path(), dir / entry.path().filename());
    const std::string module = std::string(ENGINE_TEST_DLL_DIR) + "/msgfile.dll";
    // ReadText runs before Write replaces the same file, so the shipped commands stay first. Their
    // text has to end in a line feed, or AddModule would join the last command.
    Write("startup.cmd", ReadText(dir / "startup.cmd") + "AddModule " + module + "\n");
    // Goes in front of the shipped commands, so the module added last is removed first.
    Write("cleanup.cmd", "DelModule msgfile\n" + ReadText(dir / "cleanup.cmd"));
  }
  static std::string Shown(const std::string &text) { return "\n " + text + "\n"; }
};

TEST_F(IspUtilProgram, TheDefaultProjectLoadsTheUtilityModuleAfterTheLanguage) {
  Write("cycle1.msg",
        "~/Isp/ConEvaluate Distance[{0.0, 0.0}, {3.0, 4.0}];\n"
        "~/AddObject H HashTestClass;\n"
        "~/H/ConEvaluate AddElement[\"a\", {1, 2}];\n"
        "~/H/ConEvaluate GetElement[\"a\"];\n"
        "~/DelObject H;\n"
        "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  // Distance gives sqrt(9 + 16) = 5; List[1,2] is expected twice, once from AddElement and once
  // from GetElement.
  EXPECT_TRUE(InOrder({"[isp] startup ...\n", "[isputil] startup ...\n", Shown("5.000000"), Shown("List[1,2]"),
                       Shown("List[1,2]"), "[isputil] cleanup ...\n", "[isp] cleanup ...\n"}))
      << Log();
  EXPECT_EQ(Count("Error"), 0u) << Log();
  EXPECT_EQ(Count("Expressions left allocated"), 0u) << Log();
}

}  // namespace
