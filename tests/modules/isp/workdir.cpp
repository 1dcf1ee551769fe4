// The language tests run in a temporary working directory of their own, so that the text log
// their reports write lands there and goes with it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

class TemporaryWorkingDirectory : public ::testing::Environment {
 public:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    char pattern[] = "/tmp/isp_tests_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

 private:
  std::filesystem::path dir_, previous_;
};

const auto *const registered = ::testing::AddGlobalTestEnvironment(new TemporaryWorkingDirectory);

}  // namespace
