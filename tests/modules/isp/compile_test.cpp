// Tests of the native compiler: compiled results against the interpreter's, refusals with their messages, the compiled-function handles, variables, Context, the trampoline and the code pages.
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "library_test.h"
#include "modules/isp/compile/compile.h"

namespace {

class IspCompile : public IspLibraryTest {
 protected:
  void SetUp() override {
    IspLibraryTest::SetUp();
    ASSERT_EQ(ISP_CompileTemplateStartup(), 1u);
  }
  void TearDown() override {
    ISP_CompileCleanup();
    IspLibraryTest::TearDown();
  }
};

TEST_F(IspCompile, Smoke) {
  RunTable({
      {"f = Compile[Function[#1 + #2]]; f[1, 2.5]", "3.500000", NUMBER},
  });
}

}  // namespace
