// The command file interpreter, run in-process on files written by each test.
#include <gtest/gtest.h>
#include "support/module_system.h"
#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "kernel/memory/contain/contain.h"
#include "kernel/script/script.h"
#include "kernel/string/string.h"
#include "shared/module.h"
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
// Serves as two of the module's entries and does nothing but report success, so a failing
// AddModule line in these tests is never due to the module.
uint32_t ScriptModuleEntry() { return 1; }
}  // namespace
// The module is defined inside the test program, so "AddModule sctest" works without a shared
// object on disk.
MODULE_NO_EXPORTS
MODULE_NO_IMPORTS
MODULE_DEFINE("sctest", ScriptModuleEntry, nullptr, ScriptModuleEntry)

namespace {

class CommandFiles : public ModuleSystem {
 protected:
  // Creates missing directories, so a name such as "sub/inner.cmd" can be given at once. Binary
  // mode keeps the line ends as written, which the "\r\n" case relies on.
  void Write(const fs::path &name, const std::string &text) {
    fs::create_directories((dir / name).parent_path());
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before the interpreter opens the file.
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  uint32_t Loaded() {
    // The access object lives until the function returns. Only the yes or no leaves, never the
    // module pointer.
    EXT_ModuleAccess modules(EXT_ModulePtr);
    return EXT_GetModuleByPathNameExtension(&modules, nullptr, "sctest", nullptr) != nullptr;
  }
};

TEST_F(CommandFiles, LinesRunOrFailAsWritten) {
  // 4 characters of "Rem " and 1019 of filler give the longest line allowed. Adding "AddModule
  // sctest" makes it 1039: the line is refused whole, and its tail must not run as a line of its
  // own, so nothing is loaded.
  const std::string longRem = "Rem " + std::string(1019, 'x');  // 1023 characters
  // A tab is dropped rather than treated as a blank, so "AddModule", tab, "sctest" becomes the
  // single unknown word "AddModulesctest". A word without an argument is reported with a blank
  // after it, as in "Bogus ".
  const struct {
    const char *label;
    std::string text;
    uint32_t result;
    // Whether sctest is loaded afterwards. It can be 1 with a result of 0: lines before the
    // failing one keep their effect.
    uint32_t loaded;
    std::vector<std::string> messages;  // in order
  } cases[] = {
      {"empty", "", 1, 0, {}},
      {"blank and comments", "\n   \r\nRem anything at all\n\n", 1, 0, {}},
      {"blanks around the word", "   AddModule    sctest\n", 1, 1, {}},
      {"small letters",
       "addmodule sctest\n",
       0,
       0,
       {"Error, User, Failed to call function \"addmodule sctest\".\n",
        "Error, User, Failed to exec message line \"addmodule\".\n"}},
      {"tab joins word and path", "AddModule\tsctest\n", 0, 0, {"Failed to call function \"AddModulesctest \".\n"}},
      {"other systems skipped", "Dos AddModule nosuch\nW9x AddModule nosuch\n", 1, 0, {}},
      {"Wnt runs its line", "Wnt AddModule sctest\n", 1, 1, {}},
      {"Win and Wnt nest", "Win Wnt AddModule sctest\n", 1, 1, {}},
      {"Wnt alone", "Wnt\n", 1, 0, {}},
      {"unknown word", "Bogus x\n", 0, 0, {"Failed to call function \"Bogus x\".\n"}},
      {"module that does not exist",
       "AddModule nosuch\nAddModule sctest\n",
       0,
       0,
       {"Error, User, Driver for module \"nosuch\" not found.\n",
        "Error, Administrator, Failed to add module \"nosuch\".\n",
        "Error, User, Failed to call function \"AddModule nosuch\".\n",
        "Error, User, Failed to exec message line \"AddModule\".\n"}},
      {"failing line ends the file", "AddModule sctest\nBogus\nRem\n", 0, 1, {"Failed to call function \"Bogus \".\n"}},
      {"removing what is not loaded", "DelModule nosuch\n", 1, 0, {"Warning, User, Module \"nosuch\" not found.\n"}},
      {"longest line", longRem + "\n", 1, 0, {}},
      {"longest line at the end", longRem, 1, 0, {}},
      {"longer line refused with its tail",
       longRem + "AddModule sctest\n",
       0,
       0,
       {"Error, User, Line 1 of file \"lines.cmd\" is longer than 1023 characters.\n"}},
  };
  for (const auto &c : cases) {
    Write("lines.cmd", c.text);
    // Without this, messages of an earlier case could satisfy a later one.
    Printed.clear();
    EXPECT_EQ(SCRIPT_ExecMessageFile("lines.cmd"), c.result) << c.label << "\n" << Printed;
    EXPECT_EQ(Loaded(), c.loaded) << c.label;
    size_t at = 0;
    for (const std::string &m : c.messages) {
      // Each search begins behind the previous match, which enforces the order. After a miss the
      // position stays, so the remaining messages are still checked.
      size_t found = Printed.find(m, at);
      EXPECT_NE(found, std::string::npos) << c.label << ": " << m << "\n" << Printed;
      if (found != std::string::npos) at = found + m.size();
    }
    // An empty list means that no error may appear. Removing an unknown module lists its warning
    // instead, and still returns 1.
    if (c.messages.empty()) {
      EXPECT_EQ(Printed.find("Error"), std::string::npos) << c.label << "\n" << Printed;
    }
    // Unloads for the next case, which would otherwise see the module as loaded. The result is
    // ignored because many cases load nothing.
    EXT_DelModule("sctest", EXT_ModeStrict);
  }
  EXPECT_EQ(fs::current_path(), dir);
}

// inner.cmd names a file that exists only in sub, and the second outer line names one that exists
// only at the top. Both succeed only if Exec enters the file's directory and returns from it.
TEST_F(CommandFiles, ExecRunsInTheFilesDirectoryAndReturns) {
  Write("sub/inner.cmd", "Exec only_in_sub.cmd\n");
  Write("sub/only_in_sub.cmd", "Rem\n");
  Write("only_at_top.cmd", "Rem\n");
  // The same pair runs with a slash and with a backslash, since both must work as path separators.
  for (const char *outer :
       {"Exec sub/inner.cmd\nExec only_at_top.cmd\n", "Exec sub\\inner.cmd\nExec only_at_top.cmd\n"}) {
    Write("outer.cmd", outer);
    Printed.clear();
    EXPECT_EQ(SCRIPT_ExecMessageFile("outer.cmd"), 1u) << outer << Printed;
    EXPECT_EQ(fs::current_path(), dir);
  }
  // An absolute path given directly must switch and restore the directory in the same way.
  EXPECT_EQ(SCRIPT_ExecMessageFile((dir / "sub/inner.cmd").c_str()), 1u) << Printed;
  EXPECT_EQ(fs::current_path(), dir);
}

TEST_F(CommandFiles, BadFilesFailWithTheirMessages) {
  Write("self.cmd", "Exec self.cmd\n");
  // The file runs itself, so only the limit of 32 nested files ends it. The failure then passes
  // back through the levels, and the working directory must be restored on that way too.
  EXPECT_EQ(SCRIPT_ExecMessageFile("self.cmd"), 0u);
  EXPECT_NE(Printed.find("more than 32 command files nested.\n"), std::string::npos) << Printed;
  EXPECT_NE(Printed.find("Failed to exec file \"self.cmd\".\n"), std::string::npos);
  EXPECT_EQ(fs::current_path(), dir);

  Printed.clear();
  EXPECT_EQ(SCRIPT_ExecMessageFile("sub/nofile.cmd"), 0u);
  // The message names "nofile.cmd" without "sub/", because the directory is split off before the
  // file is opened.
  EXPECT_NE(Printed.find("Error, Administrator, Failed to open file \"nofile.cmd\".\n"), std::string::npos) << Printed;

  Printed.clear();
  EXPECT_EQ(SCRIPT_Startup(), 0u);
  // Position 0 means that the announcement comes before any other output, so the failure can be
  // traced to its file.
  EXPECT_EQ(Printed.find("[kernel] Running startup.cmd,...\n"), 0u) << Printed;
  EXPECT_NE(Printed.find("Failed to open file \"startup.cmd\".\n"), std::string::npos);
  EXPECT_NE(Printed.find("Error, Administrator, Failed to exec startup file \"startup.cmd\".\n"), std::string::npos);
}
}  // namespace
