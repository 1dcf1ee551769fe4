// Tests of the text output: line building, the text log, the callbacks and printing threads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "kernel/memory/contain/contain.h"

namespace {

// Global because an output callback is a plain function pointer without a context argument. SetUp
// empties both lists for each test.
std::vector<std::string> Recorded;
std::vector<uint32_t> RecordedColours;

// Copies the text, so the record does not depend on how long the caller's string lives.
uint32_t Record(const char *text, uint32_t colour) {
  Recorded.push_back(text);
  RecordedColours.push_back(colour);
  return 1;
}

// Every test runs in a fresh directory that the file unit remembers as the working directory.
class TextOutput : public ::testing::Test {
 protected:
  std::filesystem::path previous, directory;

  // The order matters: the current directory changes first, because FILE_Startup remembers it and
  // the log is written there. GUI_Cleanup then drops the lines and callbacks that earlier tests
  // left.
  void SetUp() override {
    previous = std::filesystem::current_path();
    // The test's name keeps tests in separate directories. A run with the same seed gets the same
    // path again, so leftovers are removed first.
    directory = std::filesystem::temp_directory_path() /
                ("h5gui_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    std::filesystem::current_path(directory);
    ASSERT_EQ(FILE_Startup(), 1u);
    GUI_Cleanup();
    Recorded.clear();
    RecordedColours.clear();
  }
  void TearDown() override {
    GUI_Cleanup();
    FILE_Cleanup();
    // The process leaves the directory before it is deleted.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(directory);
  }
  // Opens the file anew on each call, so it sees what has really been written. A log that does not
  // exist yet reads as "".
  std::string Log() {
    std::ifstream in(directory / "guilog0.txt", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // The last entry of the buffer is the line still being built; completed lines stand before it.
  // The text is copied into the returned string while the read access is still held.
  static std::string CurrentLine() {
    MEM_ReadAccessArrayClass<GUI_TextLine> buffer(GUI_TextBufferPtr);
    return buffer.GetCount() ? buffer[buffer.GetCount() - 1].text : "<none>";
  }
};

// How the text is divided into prints matters: "ab\bc\n" gives "ac", but "ab" followed by "\bc\n"
// gives "abc", since a backspace reaches only characters of its own print.
struct LineCase {
  std::vector<const char *> prints;
  const char *log;
  const char *current;
};

// A carriage return discards the text before it once something follows, so "50%\r", "75%\r" and
// "done\n" log only "done". Within one print a line feed counts as something too: "x\r\n" logs an
// empty line.
TEST_F(TextOutput, LinesAreBuiltAndLoggedAsPrinted) {
  const LineCase cases[] = {
      {{"abc", "def\n"}, "abcdef\n", ""},
      {{"50%\r", "75%\r", "done\n"}, "done\n", ""},
      {{"abcdef\rxy"}, "", "xy"},
      {{"\n"}, "\n", ""},
      {{"x\r\n"}, "\n", ""},
      {{"ab\bc\n"}, "ac\n", ""},
      {{"\bx\n"}, "x\n", ""},
      {{"ab\n\bcd\n"}, "ab\ncd\n", ""},
      {{"a\r\bb\n"}, "b\n", ""},
      {{"abc\b\b\b\b\n"}, "\n", ""},
      {{"ab", "\bc\n"}, "abc\n", ""},
      {{"100% %d %s %n\n"}, "100% %d %s %n\n", ""},
      {{"one\ntwo\nthree"}, "one\ntwo\n", "three"},
      {{"tab\there\n"}, "tab\there\n", ""},
  };
  for (const LineCase &c : cases) {
    // Each case starts from an empty buffer. The clean-up also comes before the log's removal, so
    // the next print starts a new file.
    GUI_Cleanup();
    std::filesystem::remove(directory / "guilog0.txt");
    std::string joined;
    for (const char *text : c.prints) {
      EXPECT_EQ(GUI_PrintColorDefine(0, text), 1u);
      joined += text;
    }
    EXPECT_EQ(Log(), c.log) << "prints: " << joined;
    EXPECT_EQ(CurrentLine(), c.current) << "prints: " << joined;
  }
}

TEST_F(TextOutput, LineIsLoggedOnlyWhenItsLineFeedIsPrinted) {
  GUI_PrintColorDefine(0, "abc");
  EXPECT_EQ(Log(), "");
  GUI_PrintColorDefine(0, "50%\r");
  // A carriage return at the end of a print takes effect only with later text, so the progress
  // stays visible until "75%" replaces it.
  EXPECT_EQ(CurrentLine(), "abc50%");
  GUI_PrintColorDefine(0, "75%\r");
  EXPECT_EQ(CurrentLine(), "75%");
  GUI_PrintColorDefine(2, "now");
  GUI_PrintColorDefine(9, "\n");  // a lone line feed completes the line as it stands
  EXPECT_EQ(Log(), "now\n");
  MEM_ReadAccessArrayClass<GUI_TextLine> buffer(GUI_TextBufferPtr);
  // The completed line and the new empty one behind it.
  ASSERT_EQ(buffer.GetCount(), 2u);
  EXPECT_EQ(buffer[0].colour, 9u);  // the line takes the colour of the print that completed it
  EXPECT_EQ(buffer[1].colour, 0u);
}

// SetUp's FILE_Startup remembered the outer directory. Printing must write there and leave the
// process's current directory as it was.
TEST_F(TextOutput, LogFollowsTheRememberedWorkingDirectory) {
  std::filesystem::create_directories(directory / "elsewhere");
  std::filesystem::current_path(directory / "elsewhere");
  GUI_PrintColorDefine(0, "kept\n");
  EXPECT_EQ(Log(), "kept\n");
  EXPECT_FALSE(std::filesystem::exists(directory / "elsewhere" / "guilog0.txt"));
  EXPECT_EQ(std::filesystem::current_path(), directory / "elsewhere");
}

// The log is held open for the run, yet every completed line is in the file once its print has
// returned: a process killed (SIGKILL, no exit handlers, no flush) right after a print keeps it.
TEST_F(TextOutput, LinePrintedRightBeforeAKillIsInTheLog) {
  // The child writes one byte once its prints have returned, so the parent kills it only after
  // that point.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // Empties the stdio buffers before the fork; otherwise the child would hold a copy of any
  // pending output.
  fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    for (int i = 0; i < 100; i++) GUI_PrintColorDefine(0, ("line " + std::to_string(i) + "\n").c_str());
    GUI_PrintColorDefine(0, "the last line before the kill\n");
    const char byte = 1;
    // _exit leaves without running the exit handlers inherited from the test program.
    if (write(ready[1], &byte, 1) != 1) _exit(2);
    // Waits to be killed, so no normal exit can write out what printing left in a buffer.
    for (;;) pause();
  }
  // With the parent's write end closed, a child that dies early makes the read return 0 and the
  // test fails instead of hanging.
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  std::string expected;
  for (int i = 0; i < 100; i++) expected += "line " + std::to_string(i) + "\n";
  expected += "the last line before the kill\n";
  EXPECT_EQ(Log(), expected);
}

// The kernel's start-up truncates the log that printing holds open: the next line is the file's
// first (GUI_CloseLog, then the truncation, as KRN_StartInstance does).
TEST_F(TextOutput, TruncatedLogStartsAgainWithTheNextLine) {
  GUI_PrintColorDefine(0, "first run\n");
  EXPECT_EQ(Log(), "first run\n");
  GUI_CloseLog();
  std::ofstream(directory / "guilog0.txt", std::ios::trunc).close();
  GUI_PrintColorDefine(0, "second run\n");
  EXPECT_EQ(Log(), "second run\n");
  // Even without the close, a truncation by another stream never leaves a gap of zeros.
  std::ofstream(directory / "guilog0.txt", std::ios::trunc).close();
  // A stream that kept its offset of 11 after "second run\n" would leave eleven zero bytes before
  // this line.
  GUI_PrintColorDefine(0, "third\n");
  EXPECT_EQ(Log(), "third\n");
}

TEST_F(TextOutput, CallbacksRunPerEntryAndReportTheirErrors) {
  ASSERT_EQ(GUI_InstallCallBack(Record), 1u);
  // Installing the same function twice makes two entries, so one print is recorded twice; removing
  // it once takes away one of them.
  ASSERT_EQ(GUI_InstallCallBack(Record), 1u);
  GUI_PrintColorDefine(3, "twice\n");
  EXPECT_EQ(Recorded, (std::vector<std::string>{"twice\n", "twice\n"}));
  EXPECT_EQ(RecordedColours, (std::vector<uint32_t>{3, 3}));

  ASSERT_EQ(GUI_RemoveCallBack(Record), 1u);
  Recorded.clear();
  GUI_PrintColorDefine(0, "once\n");
  EXPECT_EQ(Recorded, (std::vector<std::string>{"once\n"}));

  // Plain function pointers suffice, because the lambdas below capture nothing.
  struct ErrorCase {
    uint32_t (*call)();
    const char *message;
  };
  // The second lambda offers a callback that was never installed, so no entry matches.
  const ErrorCase errors[] = {
      {[] { return GUI_InstallCallBack(nullptr); }, "Error, Developer, No valid callback.\n"},
      {[] { return GUI_RemoveCallBack([](const char *, uint32_t) { return 0u; }); },
       "Error, Developer, Failed to remove callback entry.\n"},
  };
  for (const ErrorCase &e : errors) {
    // One Record entry is still installed, and the error messages reach it like any other text.
    Recorded.clear();
    EXPECT_EQ(e.call(), 0u);
    EXPECT_EQ(Recorded, (std::vector<std::string>{e.message}));
  }
  EXPECT_NE(Log().find("Error, Developer, Failed to remove callback entry.\n"), std::string::npos);
}

TEST_F(TextOutput, TextPrintedByACallbackIsLoggedWithoutCallbacks) {
  static uint32_t calls;
  calls = 0;
  // Printing from inside a callback must not call the callbacks again, or this one would recurse
  // without end. The inner text is still logged, which gives one call and two lines.
  GUI_OutputCallback echo = [](const char *text, uint32_t) -> uint32_t {
    calls++;
    std::string copy = std::string("echo ") + text;
    return GUI_PrintColorDefine(0, copy.c_str());
  };
  GUI_InstallCallBack(echo);
  GUI_PrintColorDefine(0, "x\n");
  EXPECT_EQ(calls, 1u);
  EXPECT_EQ(Log(), "x\necho x\n");
}

// While one thread runs the callbacks, a text printed by another thread still reaches them.
TEST_F(TextOutput, OtherThreadsTextsReachCallbacksWhileOneRuns) {
  // Static, as a lambda that captures locals could not become a callback.
  static std::thread *other;
  static std::atomic<int> seen;
  seen = 0;
  GUI_OutputCallback slow = [](const char *text, uint32_t) -> uint32_t {
    std::string t = text;
    if (t == "second\n") seen++;
    // Only "first\n" starts the thread; the other thread's own text passes straight through.
    if (t != "first\n") return 1;
    other = new std::thread([] { GUI_PrintColorDefine(0, "second\n"); });
    // Wait until the other thread's text is in the buffer, then a little longer, so that it
    // tests the running flag while this callback still runs.
    for (int i = 0; i < 500; i++) {
      {
        MEM_ReadAccessArrayClass<GUI_TextLine> buffer(GUI_TextBufferPtr);
        // Three entries are "first", "second" and the empty current line.
        if (buffer.GetCount() >= 3) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return 1;
  };
  GUI_InstallCallBack(slow);
  GUI_PrintColorDefine(0, "first\n");
  // After the join both prints have returned, so the count is final: the text must have arrived
  // exactly once.
  other->join();
  delete other;
  EXPECT_EQ(seen.load(), 1);
  EXPECT_EQ(Log(), "first\nsecond\n");
}

TEST_F(TextOutput, FourThreadsGiveWholeLines) {
  // Constants with known values, so the lambda can use "lines" without capturing it.
  const int threads = 4, lines = 1000;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; t++)
    workers.emplace_back([t] {
      for (int i = 0; i < lines; i++) {
        std::string line = "thread " + std::to_string(t) + " line " + std::to_string(i) + "\n";
        GUI_PrintColorDefine(0, line.c_str());
      }
    });
  for (std::thread &w : workers) w.join();
  std::istringstream log(Log());
  std::set<std::string> distinct;
  std::string line;
  int count = 0;
  while (std::getline(log, line)) {
    count++;
    distinct.insert(line);
    EXPECT_EQ(line.rfind("thread ", 0), 0u) << line;
  }
  EXPECT_EQ(count, threads * lines);
  // The total alone could hide a lost line behind a doubled one; 4000 different lines rule that
  // out.
  EXPECT_EQ(distinct.size(), (size_t)(threads * lines));
}

TEST_F(TextOutput, BufferDropsItsOldestLinesAtTheCap) {
  const uint32_t printed = GUI_MaxTextLines + 500;
  for (uint32_t i = 0; i < printed; i++) GUI_PrintColorDefine(0, (std::to_string(i) + "\n").c_str());
  {
    MEM_ReadAccessArrayClass<GUI_TextLine> buffer(GUI_TextBufferPtr);
    ASSERT_LE(buffer.GetCount(), (uint32_t)GUI_MaxTextLines);
    ASSERT_GE(buffer.GetCount(), 2u);
    // The last entry is the empty current line, so the newest number stands one before it.
    EXPECT_STREQ(buffer[buffer.GetCount() - 2].text, std::to_string(printed - 1).c_str());
    uint32_t first = (uint32_t)std::stoul(buffer[0].text);
    // The buffer holds GetCount() - 1 numbers, running from "first" to printed - 1, so adding that
    // count to "first" gives "printed".
    EXPECT_EQ(first + buffer.GetCount() - 1, printed);  // the kept lines are the newest, in order
  }
  size_t logged = 0;
  for (char c : Log()) logged += c == '\n';
  EXPECT_EQ(logged, printed);  // dropping from the buffer loses nothing from the log
}

TEST_F(TextOutput, PieceTooLongForTheLineIsRefusedAndTheLineKept) {
  GUI_PrintColorDefine(0, "kept");
  // Installed after "kept" is printed, so only the error is recorded.
  GUI_InstallCallBack(Record);
  // The claimed length is the largest 32-bit value; added to the four characters already in the
  // line it would wrap round to a small number. It has to be refused before anything is copied.
  EXPECT_EQ(GUI_AddTextLine("x", 0xFFFFFFFFu, 0), 0u);
  EXPECT_EQ(Recorded, (std::vector<std::string>{"Error, Administrator, Insufficient memory for new string.\n"}));
  GUI_PrintColorDefine(0, "\n");
  // The error message is printed through the same output, so it continues the unfinished "kept"
  // and its line feed completes that line. The later "\n" then logs an empty one.
  EXPECT_EQ(Log(), "keptError, Administrator, Insufficient memory for new string.\n\n");
}

TEST_F(TextOutput, DirectPrintAppendsToKernelTxtLiterally) {
  EXPECT_EQ(GUI_PrintDirectDefine("50% %s "), 1u);
  // Nothing is put between two direct prints, so a line can be built from several calls.
  EXPECT_EQ(GUI_PrintDirectDefine("leak\n"), 1u);
  std::ifstream in(directory / "kernel.txt", std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  EXPECT_EQ(all.str(), "50% %s leak\n");
  // The expected result is 4 although the text has three characters, so it is not the plain string
  // length.
  EXPECT_EQ(GUI_SimplePrint("%d\n"), 4u);
}

}  // namespace
