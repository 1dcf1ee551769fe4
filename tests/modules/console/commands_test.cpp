// The console object: its start-up and clean-up with "const.cmd" and "concl.cmd", the methods ChangeObject, Exec,
// Print, Repeater and Pause, the key repeat on a fake clock, and the current object when it is deleted.
#include <thread>

#include "console_test.h"

namespace console_test {
namespace {

// Success when the texts appear in the text in this order.
::testing::AssertionResult InOrder(const std::string &text, const std::vector<std::string> &parts) {
  size_t at = 0;
  for (const std::string &part : parts) {
    const size_t found = text.find(part, at);
    if (found == std::string::npos) return ::testing::AssertionFailure() << "missing \"" << part << "\" in\n" << text;
    at = found + part.size();
  }
  return ::testing::AssertionSuccess();
}

class Commands : public ConsoleTest {
 protected:
  // The method called from the probe "~/P" at the user level; the replies reach the probe.
  uint32_t FromProbe(const char *method, const char *text) {
    OBJSYS_ObjectIdClass to = console, from = probe;
    input_test::Seen().clear();
    return OBJSYS_CallStringMethodAsyncId(&to, &from, method, text, 0, OBJSYS_LevelUser);
  }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ConsoleTest::SetUp());
    probe = Probe("P");
    capture.clear();
  }
  OBJSYS_ObjectIdClass probe{};
};

TEST_F(Commands, CommandFilesRunAtStartAndAtCleanup) {
  ASSERT_EQ(StopConsole(), 1u);
  // "const.cmd" runs from "~", "concl.cmd" from the Root.
  Write("const.cmd", "AddObject FromConst IspClass;\n");
  Write("concl.cmd", "~/DelObject FromConst;\n");
  capture.clear();
  ASSERT_EQ(StartConsole(), 1u) << capture.text();
  EXPECT_NE(Id("~/FromConst").handle, 0u) << capture.text();
  ASSERT_EQ(StopConsole(), 1u) << capture.text();
  EXPECT_EQ(Id("~/FromConst").handle, 0u) << capture.text();
  EXPECT_TRUE(InOrder(capture.text(), {"[console] startup ...\n", "[console] cleanup ...\n"}));
  // Without "const.cmd" the console starts with a warning.
  std::filesystem::remove(dir / "const.cmd");
  capture.clear();
  ASSERT_EQ(StartConsole(), 1u) << capture.text();
  EXPECT_TRUE(capture.contains("Failed to execute msg file \"const.cmd\".\n")) << capture.text();
  EXPECT_NE(Id("~/Console").handle, 0u);
}

// When the delete-object callback cannot be installed, nothing of the start-up stays.
TEST_F(Commands, AFailedStartupTakesTheObjectAway) {
  ASSERT_EQ(StopConsole(), 1u);
  static const CON_CallbackCalls refusing = {[](OBJSYS_DelObjectCallback, uint32_t) { return 0u; },
                                             [](OBJSYS_DelObjectCallback) { return 1u; }};
  CON_SetCallbackCalls(&refusing);
  capture.clear();
  EXPECT_EQ(StartConsole(), 0u);
  CON_SetCallbackCalls(nullptr);
  EXPECT_TRUE(capture.contains("Failed to install delete object callback.\n")) << capture.text();
  EXPECT_EQ(Id("~/Console").handle, 0u);
  KRN_SetKernelExit(0);
  ASSERT_EQ(StartConsole(), 1u) << capture.text();
}

TEST_F(Commands, ChangeObjectTakesOnePath) {
  const struct {
    const char *argument;
    uint32_t result;
    std::string printed;
    std::string path;  // of the current object afterwards
  } cases[] = {
      {"", 0, "Usage: ChangeObject objectpath\n", "Root/Machine"},
      {"a b", 0, "Usage: ChangeObject objectpath\n", "Root/Machine"},
      {"Nowhere", 1, "Invalid object path \"Nowhere\".\n", "Root/Machine"},
      {"\"Input\"", 1, "", "Root/Machine/Input"},
      {"..", 1, "", "Root/Machine"},
      {"~/Console", 1, "", "Root/Machine/Console"},
  };
  for (const auto &c : cases) {
    capture.clear();
    EXPECT_EQ(FromProbe("ChangeObject", c.argument), c.result) << c.argument;
    EXPECT_EQ(capture.text(), c.printed) << c.argument;
    char *path = nullptr;
    OBJSYS_CreateObjectPath(&Record()->CurrentObject, &path);
    EXPECT_EQ(std::string(path ? path : ""), c.path) << c.argument;
    if (path) MEM_FreeMem(&path);
  }
  // The prompt keeps the old path until a line has been entered.
  EXPECT_EQ(Path(), "Root/Machine");
  Tap("Enter");
  EXPECT_EQ(Path(), "Root/Machine/Console");
}

// Exec runs the file named by the whole argument, from the current object, at the user level.
TEST_F(Commands, ExecRunsAMessageFile) {
  std::filesystem::create_directory(dir / "sub dir");
  // GetMethod is a system-level method: refused at the user level, and the next line runs.
  Write("sub dir/run me.cmd", "Console/Print ran;\nGetMethod P;\nAddObject Made IspClass;\n");
  capture.clear();
  EXPECT_EQ(FromProbe("Exec", "sub dir/run me.cmd"), 1u) << capture.text();
  EXPECT_TRUE(capture.contains("ran"));
  EXPECT_NE(Id("~/Made").handle, 0u) << capture.text();  // from "~"
  capture.clear();
  EXPECT_EQ(FromProbe("Exec", "no such  file.cmd"), 0u);
  EXPECT_TRUE(capture.contains("Failed to execute message file \"no such  file.cmd\".\n")) << capture.text();
}

TEST_F(Commands, PrintUsesTheBlocksReservedWordAsColour) {
  const struct {
    uint16_t reserved;
    std::string printed;
  } cases[] = {{0, "0:text"}, {5, "5:text"}, {12, "12:text"}, {13, "0:text"}};
  for (const auto &c : cases) {
    OBJSYS_MethodBlock *block = nullptr;
    ASSERT_EQ(OBJSYS_InitStringBlock(&block, "Print", "text", 0, OBJSYS_LevelUser), 1u);
    block->reserved = c.reserved;
    OBJSYS_ObjectIdClass to = console, from = probe;
    capture.clear();
    EXPECT_EQ(OBJSYS_CallMethodAsyncId(&to, &from, block), 1u);
    MEM_FreeMem(&block);
    EXPECT_EQ(capture.colouredText(), c.printed) << c.reserved;
  }
}

TEST_F(Commands, RepeaterAnswersTheCaller) {
  const std::string usage = "P Print Usage: Repeater on|off|status\n\n";
  const struct {
    const char *argument;
    uint32_t result;
    std::string reply;
    uint32_t setting;
  } cases[] = {
      {"status", 1, "P Print Repeater is disabled.\n\n", 0}, {"on", 1, "P Print Repeater enabled.\n\n", 1},
      {"status", 1, "P Print Repeater is enabled.\n\n", 1},  {"ON", 1, "P Print Invalid option.\n\n", 1},
      {"", 0, usage, 1},                                      {"on off", 0, usage, 1},
      {"off", 1, "P Print Repeater disabled.\n\n", 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(FromProbe("Repeater", c.argument), c.result) << c.argument;
    EXPECT_EQ(input_test::SeenText(), c.reply) << c.argument;
    EXPECT_EQ(Record()->Repeater, c.setting) << c.argument;
  }
}

// With the repeater on, a held key types on the press and every 0.15 s after it; a stall adds
// one character, not one per period missed; a release stops it, as "Repeater status" while off
// does.
TEST_F(Commands, AHeldKeyRepeatsEveryPeriod) {
  const OBJSYS_ObjectIdClass a = MakeKey("A", "\"a\", \"A\", \"\", \"\"");
  FromProbe("Repeater", "on");
  Press(a);
  const struct {
    uint64_t advance;
    std::string line;
  } steps[] = {{149999, "a"}, {1, "aa"}, {150000, "aaa"}, {1000000, "aaaa"}, {100000, "aaaaa"}};
  for (const auto &s : steps) {
    input_test::Now() += s.advance;
    INP_Update();
    EXPECT_EQ(Line(), s.line) << s.advance;
  }
  Release(a);
  input_test::Now() += 1000000;
  INP_Update();
  EXPECT_EQ(Line(), "aaaaa");
  // "Repeater status" while off removes a pending repeat.
  Press(a);
  FromProbe("Repeater", "off");
  FromProbe("Repeater", "status");
  input_test::Now() += 1000000;
  INP_Update();
  EXPECT_EQ(Line(), "aaaaaa");
}

// Pause runs frames until a key reaches the console (here the repeat of a held key, which also
// types) or the kernel stops.
TEST_F(Commands, PauseEndsOnAKeyOrWhenTheKernelStops) {
  KRN_Update();  // the first frame, which draws the first prompt, is behind us
  const OBJSYS_ObjectIdClass a = MakeKey("A", "\"a\", \"A\", \"\", \"\"");
  FromProbe("Repeater", "on");
  Press(a);
  input_test::Now() += CON_RepeatPeriod;
  EXPECT_EQ(FromProbe("Pause", ""), 1u);
  EXPECT_EQ(input_test::SeenText(), "P Print Press any key to continue...\n\n");
  EXPECT_EQ(Line(), "aa");
  Release(a);
  KRN_SetKernelExit(1);
  EXPECT_EQ(FromProbe("Pause", ""), 1u);
  EXPECT_EQ(Line(), "aa");
  KRN_SetKernelExit(0);
}

// Off the main thread (a call through a transfer driver) Pause is refused at once.
TEST_F(Commands, PauseIsRefusedOffTheMainThread) {
  uint32_t result = 2;
  std::thread other([&] { result = FromProbe("Pause", ""); });
  other.join();
  EXPECT_EQ(result, 0u);
  EXPECT_TRUE(capture.contains("Pause is refused: it waits only on the main thread.\n")) << capture.text();
}

TEST_F(Commands, DeletingTheCurrentObjectMovesTheConsoleToItsParent) {
  ASSERT_EQ(Shell("~/AddObject T IspClass; ~/T/AddObject U IspClass;"), 1u);
  Type("co T/U");
  Tap("Enter");
  ASSERT_EQ(Path(), "Root/Machine/T/U");
  ASSERT_EQ(Shell("~/T/DelObject U;"), 1u) << capture.text();
  EXPECT_EQ(Path(), "Root/Machine/T/U");  // until the next line
  Tap("Enter");
  EXPECT_EQ(Path(), "Root/Machine/T");
  // Deleting a parent deletes its children first: the console climbs above them all.
  ASSERT_EQ(Shell("~/T/AddObject V IspClass;"), 1u);
  Type("co V");
  Tap("Enter");
  ASSERT_EQ(Shell("~/DelObject T;"), 1u) << capture.text();
  Tap("Enter");
  EXPECT_EQ(Path(), "Root/Machine");
}

// A typed line that deletes the console itself leaves nothing of it behind.
TEST_F(Commands, ALineMayDeleteTheConsole) {
  Type("~/DelObject Console;");
  Press(keys.at("Enter"));
  EXPECT_EQ(Id("~/Console").handle, 0u) << capture.text();
}

}  // namespace
}  // namespace console_test
