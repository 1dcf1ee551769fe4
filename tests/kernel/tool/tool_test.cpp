// Tests of the kernel's debug tools: numeric functions, the random generator, break points,
// the debug screen and the running of outside programs.
#include "kernel/tool/tool.h"
#include "support/temp_dir.h"
#include <memory>
#include <gtest/gtest.h>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST(Tool, NumericFunctions) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double x, floor, ceiling, truncated;
  };
  // A NaN in the last column marks a row whose truncation is not a number. Zeros are compared with
  // ==, so -0.0 also matches 0.0 and the sign of a zero is not checked. 1e300 is far beyond any
  // 64-bit integer, so rounding by way of an integer conversion would fail that row.
  const Case cases[] = {
      {2.5, 2.0, 3.0, 2.0},
      {-2.5, -3.0, -2.0, -2.0},
      {-0.5, -1.0, -0.0, -0.0},
      {2.7, 2.0, 3.0, 2.0},
      {-2.7, -3.0, -2.0, -2.0},
      {3.0, 3.0, 3.0, 3.0},
      {-4.0, -4.0, -4.0, -4.0},
      {0.0, 0.0, 0.0, 0.0},
      {1e300, 1e300, 1e300, 1e300},
      {inf, inf, inf, std::nan("")},
      {-inf, -inf, -inf, std::nan("")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(TOOL_Floor(c.x), c.floor);
    EXPECT_EQ(TOOL_Ceiling(c.x), c.ceiling);
    // NaN is unequal even to itself, so EXPECT_EQ could not pass for these rows.
    if (std::isnan(c.truncated))
      EXPECT_TRUE(std::isnan(TOOL_Truncate(c.x)));  // x - fmod(inf, 1) is not a number
    else
      EXPECT_EQ(TOOL_Truncate(c.x), c.truncated);
  }
  EXPECT_TRUE(std::isnan(TOOL_Floor(std::nan(""))));
  EXPECT_TRUE(std::isnan(TOOL_Ceiling(std::nan(""))));

  // The input is signed and the result unsigned: a negative value, down to INT32_MIN, must become
  // 0 and not wrap to a large number.
  const int32_t clamps[][2] = {{-5, 0}, {0, 0}, {7, 7}, {INT32_MIN, 0}, {INT32_MAX, INT32_MAX}};
  for (const auto &c : clamps) EXPECT_EQ(TOOL_ClampToZero(c[0]), (uint32_t)c[1]) << c[0];
  EXPECT_EQ(TOOL_ReturnTrue(), 1u);
  EXPECT_EQ(TOOL_ReturnFalse(), 0u);
  EXPECT_EQ(WD_Print() + WD_SyncEnter() + WD_SyncLeave() + WD_ThreadCreate() + WD_ThreadDestroy(), 5u);
}

TEST(Tool, RandomValuesStayBelowOneAndRepeatBySeed) {
  // A value is a 15-bit integer divided by 32768. That is a power of two, so the quotient is exact
  // and comparing doubles for equality is sound: 41 gives 0.001251220703125.
  TOOL_SetRandomSeed(1);
  // The generator's first values from seed 1: 41, 18467, 6334 out of 32768.
  EXPECT_EQ(TOOL_GetRandomValue(), 41 / 32768.0);
  EXPECT_EQ(TOOL_GetRandomValue(), 18467 / 32768.0);
  EXPECT_EQ(TOOL_GetRandomValue(), 6334 / 32768.0);

  TOOL_SetRandomSeed(12345);
  std::vector<double> first;
  double highest = 0;
  // 100000 draws are about three times the 32768 possible values, enough for this seed to reach
  // the top value checked below. The fixed seed makes each run the same.
  for (int i = 0; i < 100000; i++) {
    const double value = TOOL_GetRandomValue();
    ASSERT_GE(value, 0.0);
    ASSERT_LT(value, 1.0);
    // Multiplying by 32768 changes only the exponent, so a whole product shows that the value is
    // an exact multiple of 1/32768.
    ASSERT_EQ(value * 32768, std::floor(value * 32768));
    highest = std::max(highest, value);
    if (i < 50) first.push_back(value);
  }
  EXPECT_EQ(highest, 32767 / 32768.0);
  TOOL_SetRandomSeed(12345);
  for (double value : first) EXPECT_EQ(TOOL_GetRandomValue(), value);
}

TEST(Tool, EachThreadHasItsOwnGeneratorFromSeedOne) {
  TOOL_SetRandomSeed(777);
  const double seeded = TOOL_GetRandomValue();
  double other = -1;
  // The join ends the thread before other is read, so the two threads never touch it at the same
  // time.
  std::thread([&] { other = TOOL_GetRandomValue(); }).join();
  EXPECT_EQ(other, 41 / 32768.0);  // a new thread starts at 1, whatever this thread's seed
  TOOL_SetRandomSeed(777);
  EXPECT_EQ(TOOL_GetRandomValue(), seeded);  // and it does not move this thread's sequence
}

TEST(ToolDeathTest, BreakPointsBreakOnlyWhenEnabled) {
  // In this style the child process starts the test program anew and runs this test up to its
  // death statement, so the lines before that statement run again in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EQ(TOOL_BreakPointsEnabled(), 0u);
  TOOL_BreakPoint();  // off: nothing happens
  // The break points are switched on in the child only and stay off here. If no trap comes, the
  // child exits with 0, which is not the expected signal, and the check fails.
  EXPECT_EXIT(
      {
        TOOL_EnableBreakPoints(5);
        if (TOOL_BreakPointsEnabled() == 5) TOOL_BreakPoint();
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTRAP), "");
  // This variant traps even though break points are off in this process.
  EXPECT_EXIT(TOOL_BreakPointDirect(), ::testing::KilledBySignal(SIGTRAP), "");
  EXPECT_EQ(TOOL_EnableBreakPoints(0), 1u);
}

TEST(Tool, BugHexShowsOneDigitPerRow) {
  // The eight hexadecimal digits go from the highest to the lowest into rows 2 to 9, each filling
  // its row. For 0x1F rows 2 to 7 hold zeros, row 8 holds '1' and row 9 holds 'F'.
  EXPECT_EQ(TOOL_BugHex(2, 0x1F), 1u);
  char row[TOOL_BuggerColumns + 1];
  const std::string expected = "0000001F";
  for (uint32_t i = 0; i < 8; i++) {
    ASSERT_EQ(TOOL_GetBuggerRow(2 + i, row), 1u);
    EXPECT_EQ(std::string(row), std::string(TOOL_BuggerColumns, expected[i])) << "row " << 2 + i;
  }
  // Eight digits from row 20 would reach row 27. Row 24 is the last that can be read, so F, 0 and
  // 1 are dropped while the call still returns 1.
  EXPECT_EQ(TOOL_BugHex(20, 0xABCDEF01), 1u);  // rows past the screen are not kept
  EXPECT_EQ(TOOL_GetBuggerRow(24, row), 1u);
  EXPECT_EQ(row[79], 'E');  // rows 20 to 24 show A to E
  EXPECT_EQ(TOOL_GetBuggerRow(25, row), 0u);
  EXPECT_EQ(TOOL_Bugger(1000, 'x'), 1u);
}

// Each test gets its own TempDir, held by temp, and dir keeps its path as text. A failed ASSERT in
// SetUp keeps the test body from running.
class ToolPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    temp = std::make_unique<TempDir>("tooltest");
    ASSERT_TRUE(temp->Made());
    dir = temp->Dir().string();
  }
  void TearDown() override { temp.reset(); }
  // A shell script that records that it ran and ends with the exit code.
  std::string Script(const std::string &name, int exitCode) {
    const std::string path = dir + "/" + name;
    // The unnamed stream closes at the end of this statement. The script must be closed before it
    // is started, because Linux refuses to execute a file that is still open for writing.
    std::ofstream(path) << "#!/bin/sh\necho \"$0\" > \"" << dir << "/ran\"\nexit " << exitCode << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }
  // Gives the first line without its newline, or an empty string when the file does not exist, so
  // "did not run" needs no separate check.
  std::string Ran() {
    std::ifstream in(dir + "/ran");
    std::string line;
    std::getline(in, line);
    return line;
  }
  std::unique_ptr<TempDir> temp;
  std::string dir;
};

TEST_F(ToolPrograms, SysExecIsOneWhenTheProgramRanWhateverItsExitCode) {
  EXPECT_EQ(TOOL_SysExec((dir + "/missing").c_str(), "x"), 0u);
  // The script writes its $0, which for a "#!" script is the path it was started by. The recorded
  // line therefore shows the path and not the second argument "named".
  EXPECT_EQ(TOOL_SysExec(Script("five", 5).c_str(), "named"), 1u);
  EXPECT_EQ(Ran(), dir + "/five");
  EXPECT_EQ(TOOL_SysExec(Script("zero", 0).c_str(), ""), 1u);
  EXPECT_EQ(TOOL_SysExec(nullptr, "x"), 0u);
}

TEST_F(ToolPrograms, SystemRunsThroughTheShell) {
  const char *saved = std::getenv("SHELL");
  // The text is copied now because the setenv calls below may invalidate the pointer. Afterwards
  // saved serves only to tell an unset variable from an empty one.
  const std::string savedShell = saved ? saved : "";
  struct Case {
    const char *shell;  // null: unset
    std::string command;
    uint32_t expected;
    bool runs;
  };
  // The result tells whether the shell could be started, not how the command ended: exit codes 4
  // and 1 still give 1. An unset or empty SHELL still runs the command, while a path that does not
  // exist gives 0.
  const Case cases[] = {
      {nullptr, "echo unset > " + dir + "/ran; exit 4", 1, true},
      {"", "echo empty > " + dir + "/ran", 1, true},
      {"/bin/sh", "echo \"a  b\" > " + dir + "/ran; exit 1", 1, true},
      {"/nonexistent/shell", "echo never > " + dir + "/ran", 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    // Without this, the file left by the case before would make a command that never ran look as
    // if it had.
    std::filesystem::remove(dir + "/ran");
    if (c.shell)
      setenv("SHELL", c.shell, 1);
    else
      unsetenv("SHELL");
    EXPECT_EQ(TOOL_System(c.command.c_str()), c.expected);
    EXPECT_EQ(std::filesystem::exists(dir + "/ran"), c.runs);
  }
  if (saved)
    setenv("SHELL", savedShell.c_str(), 1);
  else
    unsetenv("SHELL");
  // The last case removed the file and its shell never started, so nothing is there to read.
  EXPECT_EQ(Ran(), "");
}

TEST(Tool, GetEnvReadsTheProcessEnvironment) {
  setenv("TOOL_TEST_VARIABLE", "value 1", 1);
  EXPECT_STREQ(TOOL_GetEnv("TOOL_TEST_VARIABLE"), "value 1");
  unsetenv("TOOL_TEST_VARIABLE");
  EXPECT_EQ(TOOL_GetEnv("TOOL_TEST_VARIABLE"), nullptr);
  EXPECT_EQ(TOOL_GetEnv(nullptr), nullptr);
}

}  // namespace
