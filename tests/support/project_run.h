// The whole program on the shipped default project: its files copied into the temporary working
// directory, with the message-file module loaded after the project's modules (it runs
// "cycle<N>.msg" and "update<N>.msg", see tests/modules_dll/msgfile.cpp) and removed first.
// ENGINE_TEST_DLL_DIR names where that module is built.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/program_run.h"

class ProjectRun : public ProgramRun {
 protected:
  explicit ProjectRun(const char *prefix) : ProgramRun(prefix, "MSGFILE_CYCLE") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    const std::filesystem::path project = std::filesystem::path(ENGINE_SOURCE_DIR) / "project";
    for (const auto &entry : std::filesystem::directory_iterator(project))
      std::filesystem::copy(entry.path(), dir / entry.path().filename());
    const std::string module = std::string(ENGINE_TEST_DLL_DIR) + "/msgfile.dll";
    Write("startup.cmd", ReadText(dir / "startup.cmd") + "AddModule " + module + "\n");
    Write("cleanup.cmd", "DelModule msgfile\n" + ReadText(dir / "cleanup.cmd"));
  }
  static std::string ReadText(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The printed line of a ConEvaluate.
  static std::string Shown(const std::string &text) { return "\n " + text + "\n"; }
};
