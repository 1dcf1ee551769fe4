// Tests of the "isputil" module loaded as the kernel loads it after the language: its banner, its exports, its class,
// and its start-up and clean-up refusals.
#include <cstring>
#include <string>

#include "kernel/extern/extern.h"
#include "modules/isp/module_test.h"
#include "modules/isputil/isputil.h"
#include "modules/objsys/classes/classes.h"

namespace isputil_test {
namespace {

class UtilModuleTest : public isp_module::IspModuleTest {
 protected:
  void TearDown() override {
    if (utilUp) {
      EXPECT_EQ(EXT_DelModule("isputil", EXT_ModeStrict), 1u) << capture.text();
    }
    isp_module::IspModuleTest::TearDown();
  }
  uint32_t StartUtil() {
    capture.clear();
    utilUp = EXT_AddModule("isputil", EXT_ModeStrict) != 0;
    return utilUp;
  }
  bool utilUp = false;
};

// The module imports what it calls of the language: without the language it is not started.
TEST_F(UtilModuleTest, IsNotStartedBeforeTheLanguage) {
  ASSERT_EQ(StopLanguage(), 1u) << capture.text();
  EXPECT_EQ(StartUtil(), 0u);
  EXPECT_EQ(capture.text().find("[isputil] startup ...\n"), std::string::npos) << capture.text();
  EXPECT_NE(capture.text().find("Failed to resolve all symbols for module \"isputil\".\n"), std::string::npos)
      << capture.text();
  ASSERT_EQ(StartLanguage(), 1u) << capture.text();
}

}  // namespace
}  // namespace isputil_test
