// What every test process shares: the environment of the test run (the off-screen video driver,
// quiet OpenAL, no leak report at exit), also handed to the programs it starts; and a fresh
// temporary working directory of its own, so that the text log, message-stack files and reports
// that the engine writes to the working directory land there and go with it.
#include <gtest/gtest.h>
#include <cstdlib>
#include <memory>
#include "support/temp_dir.h"

// Read by the address sanitizer before anything else runs.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }

namespace {

// Set before main, so that the kernel and SDL see them; a value the run already has is kept.
const bool environmentSet = [] {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("ALSOFT_LOGLEVEL", "0", 0);
  setenv("ASAN_OPTIONS", "detect_leaks=0", 0);
  return true;
}();

class TemporaryWorkingDirectory : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::make_unique<TempDir>("ormelis_test", TempDir::Enter);
    ASSERT_TRUE(dir_->Made());
  }
  void TearDown() override { dir_.reset(); }

 private:
  std::unique_ptr<TempDir> dir_;
};

const auto *const registered = ::testing::AddGlobalTestEnvironment(new TemporaryWorkingDirectory);

}  // namespace
