// The whole program on the default project without the GL and sound clients, with a set-up script's driver object for the simulation's tests.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "support/program_run.h"

namespace physics_test {

class SimulationProgram : public ProgramRun {
 protected:
  explicit SimulationProgram(const char *name) : ProgramRun(name, "MSGFILE_CYCLE") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    CopyDefaultProject();
    // No GL or sound client: the tests' own set-up scripts do not hold their settings.
    DropModules({"glclient", "dsclient"});
  }

  // The set-up script's driver object, at the system level, counts the frames in frame and runs
  // the given lines (the rest of its UpdateFunction's body) every frame.
  void Driver(const std::string &lines) {
    Write("Setup.script",
          "CallMethod[GetObject[\"~\"], \"AddObject\", \"Driver IspInterfaceClass\"];\n"
          "Context[GetObject[\"~/Driver\"],\n"
          "  frame = 0;\n"
          "  UpdateFunction = Function[\n"
          "    frame = frame + 1;\n" +
              lines + "  SetDoUpdate[True]]\n");
  }
};

}  // namespace physics_test
