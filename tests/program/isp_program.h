// The whole program with the language: the shipped default project copied into a temporary working directory, with
// the message-file module added after its modules to look and to stop.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "support/program_run.h"

class IspProgram : public ProgramRun {
 protected:
  IspProgram() : ProgramRun("isp_program_test", "MSGFILE_CYCLE") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    CopyDefaultProject();
  }
  // The printed line of a ConEvaluate.
  static std::string Shown(const std::string &text) { return "\n " + text + "\n"; }
};
