// The whole program with the language: the shipped default project (its command files and "Setup.script") copied
// into a temporary working directory, with the message-file module added after its modules to look and to stop.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/program_run.h"

inline std::string IspReadText(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class IspProgram : public ProgramRun {
 protected:
  IspProgram() : ProgramRun("isp_program_test", "MSGFILE_CYCLE") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    const std::filesystem::path project = std::filesystem::path(ENGINE_SOURCE_DIR) / "project";
    for (const auto &entry : std::filesystem::directory_iterator(project))
      std::filesystem::copy(entry.path(), dir / entry.path().filename());
    const std::string module = std::string(ENGINE_TEST_DLL_DIR) + "/msgfile.dll";
    Write("startup.cmd", IspReadText(dir / "startup.cmd") + "AddModule " + module + "\n");
    Write("cleanup.cmd", "DelModule msgfile\n" + IspReadText(dir / "cleanup.cmd"));
  }
  // The printed line of a ConEvaluate.
  static std::string Shown(const std::string &text) { return "\n " + text + "\n"; }
};
