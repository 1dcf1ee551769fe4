// The exec module in-process: with the working directory three levels below a folder "resource", the console runs
// the resource command files at the module's start-up and clean-up, at the user level from "~"; without a console
// or without the files the module still starts and stops.
#include "modules/console/console_test.h"

namespace console_test {
namespace {

class Exec : public ConsoleTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ConsoleTest::SetUp());
    std::filesystem::create_directories(dir / "engine" / "projects" / "default");
    std::filesystem::create_directories(dir / "resource");
    std::filesystem::current_path(dir / "engine" / "projects" / "default");
  }
  void TearDown() override {
    std::filesystem::current_path(dir);
    ConsoleTest::TearDown();
  }
  uint32_t AddExec() { return EXT_AddModule("exec", EXT_ModeStrict); }
  uint32_t DelExec() { return EXT_DelModule("exec", EXT_ModeStrict); }
};

// A system-level method (GetMethod) in the file is refused and the next line runs all the same.
TEST_F(Exec, TheResourceFilesRunThroughTheConsole) {
  Write("resource/startup.cmd", "AddObject First IspClass;\nGetMethod Add;\nAddObject Second IspClass;\n");
  Write("resource/cleanup.cmd", "DelObject First;\n");
  ASSERT_EQ(AddExec(), 1u) << capture.text();
  EXPECT_NE(Id("~/First").handle, 0u) << capture.text();
  EXPECT_NE(Id("~/Second").handle, 0u) << capture.text();
  EXPECT_TRUE(capture.contains("[exec] startup ...\n"));
  ASSERT_EQ(DelExec(), 1u) << capture.text();
  EXPECT_EQ(Id("~/First").handle, 0u) << capture.text();
  EXPECT_NE(Id("~/Second").handle, 0u);
  EXPECT_TRUE(capture.contains("[exec] cleanup ...\n"));
}

TEST_F(Exec, MissingFilesAreReportedAndTheModuleStarts) {
  ASSERT_EQ(AddExec(), 1u) << capture.text();
  EXPECT_TRUE(capture.contains("Failed to execute message file \"../../../resource/startup.cmd\".\n")) << capture.text();
  capture.clear();
  ASSERT_EQ(DelExec(), 1u) << capture.text();
  EXPECT_TRUE(capture.contains("Failed to execute message file \"../../../resource/cleanup.cmd\".\n")) << capture.text();
}

TEST_F(Exec, WithoutAConsoleTheModuleStartsAndStops) {
  Write("resource/startup.cmd", "AddObject First IspClass;\n");
  ASSERT_EQ(StopConsole(), 1u);
  capture.clear();
  EXPECT_EQ(AddExec(), 1u) << capture.text();
  EXPECT_EQ(Id("~/First").handle, 0u);
  EXPECT_TRUE(capture.contains("Invalid object path \"~/Console\".\n")) << capture.text();
  EXPECT_FALSE(capture.contains("Failed to startup file"));
  EXPECT_EQ(DelExec(), 1u) << capture.text();
  EXPECT_FALSE(capture.contains("Failed to cleanup file"));
}

}  // namespace
}  // namespace console_test
