// Tests of the message system: composed texts and colours, levels, actions, the message stack.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "kernel/kernel.h"
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"

namespace {

// Printed and Colours are parallel: entry i of one belongs to entry i of the other. A message
// pushed through the ERR calls reaches the GUI callback, which adds one entry to both, and the
// tests compare these vectors with the texts and colours they expect. The log and stack files are
// the second output, read back from a temporary directory that becomes the working directory.
// ERR_Startup is left to the test bodies, because behaviour without it is tested too.
std::vector<std::string> Printed;
std::vector<uint32_t> Colours;

// Building a std::string copies the text, so the recorded entry does not depend on how long the
// caller's buffer lives.
uint32_t Record(const char *text, uint32_t colour) {
  Printed.push_back(text);
  Colours.push_back(colour);
  return 1;
}

// The message, GUI and kernel exit state is shared by the whole process, so it is reset both
// before and after a test. Without the reset in SetUp, a stop request or level switch left by an
// earlier test would change the results here.
class Messages : public ::testing::Test {
 protected:
  std::filesystem::path previous, directory;

  void SetUp() override {
    previous = std::filesystem::current_path();
    directory = std::filesystem::temp_directory_path() /
                ("h5err_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was cut short can leave this directory behind, and old log files would then
    // satisfy the searches below. Removing a path that does not exist is no error.
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    std::filesystem::current_path(directory);
    // A failed assertion here skips the test body, but TearDown still runs; previous is already
    // set by then, so the working directory can be restored.
    ASSERT_EQ(FILE_Startup(), 1u);
    ERR_Cleanup();
    GUI_Cleanup();
    GUI_InstallCallBack(Record);
    Printed.clear();
    Colours.clear();
    KRN_SetKernelExit(0);
  }
  void TearDown() override {
    ERR_Cleanup();
    GUI_Cleanup();
    KRN_SetKernelExit(0);
    FILE_Cleanup();
    // Leave the directory before deleting it, since some platforms refuse to remove the current
    // working directory.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(directory);
  }
  // Binary mode keeps line ends as they were written, which the byte-for-byte comparison needs. A
  // missing file yields an empty string instead of a failure.
  std::string Read(const char *name) {
    std::ifstream in(directory / name, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  void Clear() {
    Printed.clear();
    Colours.clear();
  }
};

// Allocates from the kernel's heap, terminator included, so "kernel" takes 7 bytes. The stack
// records get such copies instead of string literals.
char *Copy(const char *text) {
  size_t length = std::string(text).size() + 1;
  char *copy = (char *)MEM_GetMem((uint32_t)length);
  std::memcpy(copy, text, length);
  return copy;
}

struct ReportCase {
  ERR_MessageType type;
  ERR_MessageLevel level;
  const char *text;
  uint32_t result;
  const char *printed;
  uint32_t colour;
};

// The percent case shows that the text is not treated as a format string, and the empty one that
// the prefix is still printed. Type 5 and levels 4 and 0xFFFFFFFF are out of range: the call
// returns 0 and prints one complaint in colour 0 in place of the text.
TEST_F(Messages, ReportsPrintTypeLevelAndTextInTheTypesColour) {
  ERR_Startup();
  const ReportCase cases[] = {
      {ERR_Information, ERR_User, "ready\n", 1, "Information, User, ready\n", 12},
      {ERR_Warning, ERR_Administrator, "low\n", 1, "Warning, Administrator, low\n", 11},
      {ERR_Error, ERR_Developer, "No valid callback.\n", 1, "Error, Developer, No valid callback.\n", 6},
      {ERR_Error, ERR_User, "100% %d %s\n", 1, "Error, User, 100% %d %s\n", 6},
      {ERR_Error, ERR_User, "", 1, "Error, User, ", 6},
      {5, ERR_User, "lost\n", 0, "Error, Invalid message type or level.\n", 0},
      {ERR_Error, 4, "lost\n", 0, "Error, Invalid message type or level.\n", 0},
      {ERR_FatalError, 0xFFFFFFFF, "lost\n", 0, "Error, Invalid message type or level.\n", 0},
  };
  for (const ReportCase &c : cases) {
    Clear();
    EXPECT_EQ(ERR_PushMessage(c.type, c.level, c.text), c.result) << c.printed;
    EXPECT_EQ(Printed, (std::vector<std::string>{c.printed}));
    EXPECT_EQ(Colours, (std::vector<uint32_t>{c.colour}));
  }
  // The refused fatal error must neither end the process nor request a stop.
  EXPECT_EQ(KRN_GetKernelExit(), 0u);
  EXPECT_NE(Read("guilog0.txt").find("Error, User, 100% %d %s\n"), std::string::npos);

  Clear();
  // This call takes no level, so the prefix holds only the type, and the colour is 0 where a
  // pushed warning has 11.
  EXPECT_EQ(ERR_Message(ERR_Warning, "direct\n"), 1u);
  EXPECT_EQ(Printed, (std::vector<std::string>{"Warning, direct\n"}));
  EXPECT_EQ(Colours, (std::vector<uint32_t>{0}));
}

TEST_F(Messages, SwitchedOffLevelDropsTheMessageAndItsAction) {
  // Counts are compared with this starting value, so criticals raised earlier in the process do
  // not matter.
  uint32_t criticals = ERR_GetCriticalCount();
  EXPECT_EQ(ERR_PushMessage(ERR_Information, ERR_Debug, "before\n"), 1u);  // no switches yet
  ERR_Startup();
  EXPECT_EQ(ERR_PushMessage(ERR_Information, ERR_Debug, "between\n"), 1u);
  // A dropped message still returns 1, so the result does not tell whether it was shown. Its
  // action is dropped with it: no stop request and no process exit.
  EXPECT_EQ(ERR_PushMessage(ERR_CriticalError, ERR_Debug, "ignored\n"), 1u);
  EXPECT_EQ(ERR_PushMessage(ERR_FatalError, ERR_Debug, "ignored\n"), 1u);
  EXPECT_EQ(KRN_GetKernelExit(), 0u);
  EXPECT_EQ(ERR_GetCriticalCount(), criticals);
  {
    // The block ends the access before the next message is pushed.
    MEM_WriteAccessArrayClass<uint32_t> levels(ERR_LevelPtr);
    ASSERT_EQ(levels.GetCount(), (uint32_t)ERR_LevelCount);
    levels[ERR_Debug] = 1;
    levels[ERR_User] = 0;
  }
  ERR_PushMessage(ERR_Information, ERR_Debug, "switched on\n");
  ERR_PushMessage(ERR_Information, ERR_User, "switched off\n");
  ERR_Cleanup();
  ERR_PushMessage(ERR_Information, ERR_Debug, "after\n");
  // Of the seven messages pushed, three get through: one before start-up, one with Debug switched
  // on, and one after clean-up has taken the switches away again.
  EXPECT_EQ(Printed, (std::vector<std::string>{"Information, Debug, before\n", "Information, Debug, switched on\n",
                                               "Information, Debug, after\n"}));
}

TEST_F(Messages, CriticalErrorAsksTheKernelToStop) {
  ERR_Startup();
  uint32_t criticals = ERR_GetCriticalCount();
  EXPECT_EQ(ERR_PushMessage(ERR_CriticalError, ERR_Administrator, "stop\n"), 1u);
  EXPECT_EQ(KRN_GetKernelExit(), 1u);
  EXPECT_EQ(ERR_GetCriticalCount(), criticals + 1);
  ASSERT_FALSE(Printed.empty());
  EXPECT_EQ(Printed[0], "Critical error, Administrator, stop\n");
  EXPECT_EQ(Colours[0], 5u);

  // Withdraw the request made above, or the next two checks could not tell what the message box
  // did.
  KRN_SetKernelExit(0);
  ERR_MessageBoxDefine(ERR_Information, "only shown");
  EXPECT_EQ(KRN_GetKernelExit(), 0u);
  ERR_MessageBoxDefine(ERR_CriticalError, "box\n");
  EXPECT_EQ(KRN_GetKernelExit(), 1u);
  EXPECT_EQ(ERR_GetCriticalCount(), criticals + 2);
  std::string log = Read("guilog0.txt");
  EXPECT_NE(log.find("Information, only shown\n"), std::string::npos);
  EXPECT_NE(log.find("Critical error, box\n"), std::string::npos);
}

TEST_F(Messages, FatalErrorEndsTheProcessWithCode3) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ERR_Startup();
  // The call runs in a child process, whose Printed vector is lost to this one. The expected text
  // is therefore matched against the child's standard error.
  EXPECT_EXIT(ERR_PushMessage(ERR_FatalError, ERR_User, "Insufficient memory.\n"), ::testing::ExitedWithCode(3),
              "Fatal error, User, Insufficient memory.");
  EXPECT_EXIT(ERR_MessageBoxDefine(ERR_FatalError, "gone\n"), ::testing::ExitedWithCode(3), "Fatal error, gone");
}

TEST_F(Messages, MessageStackFileIsWrittenByteForByte) {
  EXPECT_EQ(ERR_WriteMessageStack("empty.txt"), 1u);
  EXPECT_EQ(Read("empty.txt"), "\n### LOGFILE - START ###\n\n\n### LOGFILE - END ###\n");

  {
    MEM_WriteAccessSllClass<ERR_MessageRecord> stack(ERR_MessageStackPtr);
    // These fields come out in another order: type, file, line, function, level, text. The colour
    // 11 is not written.
    ERR_MessageRecord first{ERR_Warning,        ERR_User, Copy("disk 90% full\n"), {}, 11,
                            Copy("FILE_Write"), 42,       Copy("file/file")};
    // Used as a format, this text would read arguments that were never passed, so it must reach
    // the file unchanged.
    ERR_MessageRecord second{ERR_CriticalError,  ERR_Debug, Copy("%s%n\n"), {}, 5,
                             Copy("KRN_Update"), 65535,     Copy("kernel")};
    ASSERT_EQ(stack.Append(first), 1u);
    ASSERT_EQ(stack.Append(second), 1u);
  }
  EXPECT_EQ(ERR_WriteMessageStack("stack.txt"), 1u);
  EXPECT_EQ(Read("stack.txt"),
            "\n### LOGFILE - START ###\n\n"
            "Warning, file file/file line 42, FILE_Write, User, disk 90% full\n"
            "Critical error, file kernel line 65535, KRN_Update, Debug, %s%n\n"
            "\n### LOGFILE - END ###\n");

  Clear();
  EXPECT_EQ(ERR_WriteMessageStack("missing/dir/stack.txt"), 0u);
  EXPECT_EQ(Printed, (std::vector<std::string>{"Error, Failed to create message stack file.\n"}));
  EXPECT_EQ(ERR_MessageStackPtr->Count, 2u);  // a failed write leaves the stack alone

  EXPECT_EQ(ERR_PopAllMessages(), 1u);
  EXPECT_EQ(ERR_MessageStackPtr->Count, 0u);
  // Tail holds the address of the link to fill next; in an empty list that is Head itself.
  EXPECT_EQ(ERR_MessageStackPtr->Tail, &ERR_MessageStackPtr->Head);
  EXPECT_EQ(ERR_PopAllMessages(), 1u);
}

TEST_F(Messages, RestartResetsTheLevelSwitches) {
  ERR_Startup();
  {
    MEM_WriteAccessArrayClass<uint32_t> levels(ERR_LevelPtr);
    levels[ERR_Debug] = 1;
  }
  ERR_Cleanup();
  ERR_Startup();
  MEM_ReadAccessArrayClass<uint32_t> levels(ERR_LevelPtr);
  ASSERT_EQ(levels.GetCount(), (uint32_t)ERR_LevelCount);
  // Only the last switch, Debug, starts at 0; the 1 set before the restart must be gone.
  EXPECT_EQ(std::vector<uint32_t>(levels.GetData(), levels.GetData() + levels.GetCount()),
            (std::vector<uint32_t>{1, 1, 1, 0}));
}

}  // namespace
