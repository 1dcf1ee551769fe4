// Tests of Directory, SetDirectory, FileNames, FileType, Print and System: names sorted by bytes, the case option, the script directory inside a file, missing paths, failures, and the access level.
#include <filesystem>
#include <fstream>
#include <string>

#include "modules/isp/evaluate/access.h"
#include "modules/objsys/block/block.h"
#include "script_test.h"

namespace isp_eval {
namespace {

// Gives the tests three files and a subdirectory holding one file. The expected listings below
// name these entries exactly, so an entry added here changes the results of the FileNames steps.
class IspDirectories : public IspScriptTest {
 protected:
  void SetUp() override {
    IspScriptTest::SetUp();
    Write("b.txt", "");
    // The capital B comes before "a" in byte order (66 against 97), so this name leads the
    // listings. It also matches "b*" when case is ignored but not otherwise.
    Write("B.script", "");
    Write("a.txt", "");
    std::filesystem::create_directory("sub");
    Write("sub/x", "");
  }
};

std::string ErrorAt(const std::string &text) { return "Error, User, Error at  " + text + " .\n"; }
// A refused call reports twice: the message, then the form it failed in. The message must bring
// its own line end, as ErrorAt starts a second report. "FileType, String expected.\n" with
// FileType[1] gives "Error, User, FileType, String expected.\nError, User, Error at  FileType[1]
// .\n".
std::string Refused(const std::string &message, const std::string &form) {
  return "Error, User, " + message + ErrorAt(form);
}

TEST_F(IspDirectories, FileNamesListsMatchingNamesSortedByBytes) {
  // A pattern or directory that is no string leaves the call unevaluated, with outcome 1 and no
  // message, while a bad third argument gives outcome 0 and two reports. A missing directory
  // yields an empty list without a warning, and "" lists the current directory.
  Steps({
      {"FileNames[]", {1, "List[\"B.script\",\"a.txt\",\"b.txt\",\"sub\"]"}, ""},
      {"FileNames[\"*\", \"\"]", {1, "List[\"B.script\",\"a.txt\",\"b.txt\",\"sub\"]"}, ""},
      {"FileNames[\"*.txt\"]", {1, "List[\"a.txt\",\"b.txt\"]"}, ""},
      {"FileNames[\"a.txt\"]", {1, "List[\"a.txt\"]"}, ""},
      {"FileNames[\"b*\"]", {1, "List[\"b.txt\"]"}, ""},
      {"FileNames[\"b*\", \".\", IgnoreCase -> True]", {1, "List[\"B.script\",\"b.txt\"]"}, ""},
      // The last option counts.
      {"FileNames[\"b*\", \".\", IgnoreCase -> True, IgnoreCase :> False]", {1, "List[\"b.txt\"]"}, ""},
      {"FileNames[\"*\", \"sub\"]", {1, "List[\"x\"]"}, ""},
      {"FileNames[\"*\", \"missing\"]", {1, "List[]"}, ""},
      {"FileNames[1]", {1, "FileNames[1]"}, ""},
      {"FileNames[\"*\", 2]", {1, "FileNames[\"*\",2]"}, ""},
      {"FileNames[\"*\", \".\", IgnoreCase -> 1]",
       {0, "FileNames[\"*\",\".\",Rule[IgnoreCase,1]]"},
       Refused("FileNames_Option_IgnoreCase, Boolean expected.\n", "FileNames[\"*\",\".\",Rule[IgnoreCase,1]]")},
      {"FileNames[\"*\", \".\", Sort -> True]",
       {0, "FileNames[\"*\",\".\",Rule[Sort,True]]"},
       Refused("FileNames, Unkown option \"Sort\".\n", "FileNames[\"*\",\".\",Rule[Sort,True]]")},
      {"FileNames[\"*\", \".\", 3]",
       {0, "FileNames[\"*\",\".\",3]"},
       Refused("FileNames, Option rule expected.\n", "FileNames[\"*\",\".\",3]")},
  });
}

TEST_F(IspDirectories, FileTypeTellsDirectoriesFilesAndMissingPaths) {
  // A missing path is an ordinary answer, None, with outcome 1. Unlike FileNames[1], a non-string
  // argument here is an error.
  Steps({
      {"FileType[\"sub\"]", {1, "Directory"}, ""},
      {"FileType[\"a.txt\"]", {1, "File"}, ""},
      {"FileType[\"sub/x\"]", {1, "File"}, ""},
      {"FileType[\"missing\"]", {1, "None"}, ""},
      {"FileType[]", {0, "FileType[]"}, Refused("FileType, Wrong number of arguments. (1 expected)\n", "FileType[]")},
      {"FileType[1]", {0, "FileType[1]"}, Refused("FileType, String expected.\n", "FileType[1]")},
  });
}

TEST_F(IspDirectories, SetDirectoryChangesTheCurrentDirectoryOrFails) {
  const std::string start = Quote(startDirectory), sub = Quote(startDirectory + "/sub");
  // The order matters, since the directory set by one step is the one the next steps see: after
  // "sub", FileNames[] finds just "x". Going to ".." must answer the plain start path, not one
  // ending in "/sub/..".
  Steps({
      {"Directory[]", {1, start}, ""},
      {"Directory[1, 2]", {1, start}, ""},
      {"SetDirectory[3]", {1, "SetDirectory[3]"}, ""},
      {"SetDirectory[]",
       {0, "SetDirectory[]"},
       Refused("SetDirectory, Wrong number of arguments. (1 expected)\n", "SetDirectory[]")},
      // A directory that cannot be entered is warned about, and the call answers the unchanged one.
      {"SetDirectory[\"missing\"]", {1, start}, "Warning, User, Failed to change to directory \"missing\".\n"},
      {"Directory[]", {1, start}, ""},
      {"SetDirectory[\"sub\"]", {1, sub}, ""},
      {"FileNames[]", {1, "List[\"x\"]"}, ""},
      {"SetDirectory[\"..\"]", {1, start}, ""},
  });
}

TEST_F(IspDirectories, InsideAScriptTheDirectoryIsTheScriptsOwn) {
  // The script changes its own directory for the rest of the file; the process's current
  // directory, which every thread shares, stays where it was.
  std::filesystem::create_directory("sub/deeper");
  // The file evaluates to the string "here". Its bare name can be found just from "deeper", so
  // reading it shows that Get follows the script's directory.
  Write("sub/deeper/here.script", "\"here\"");
  // The list elements run in order, so the first Directory[] sees "sub" and the second sees
  // "deeper". The failed last change answers "deeper" again and adds the warning.
  Write("sub/inner.script",
        "{Directory[], SetDirectory[\"deeper\"], Directory[], FileNames[], Get[\"here.script\"], "
        "SetDirectory[\"nowhere\"]}");
  const std::string sub = startDirectory + "/sub";
  Steps({
      {"Get[\"sub/inner.script\"]",
       {1, "List[" + Quote(sub) + "," + Quote(sub + "/deeper") + "," + Quote(sub + "/deeper") +
               ",List[\"here.script\"],\"here\"," + Quote(sub + "/deeper") + "]"},
       "Warning, User, Failed to change to directory \"nowhere\".\n"},
  });
  // Without the failing call nothing may be captured. The first element is "sub" again, so the
  // change to "deeper" made by the previous run must not have outlasted it.
  Write("sub/inner.script", "{Directory[], SetDirectory[\"deeper\"], Directory[], FileNames[], Get[\"here.script\"]}");
  Steps({
      {"Get[\"sub/inner.script\"]",
       {1, "List[" + Quote(sub) + "," + Quote(sub + "/deeper") + "," + Quote(sub + "/deeper") +
               ",List[\"here.script\"],\"here\"]"},
       ""},
      {"Directory[]", {1, Quote(startDirectory)}, ""},
  });
  // A command line run from the script runs in the directory Directory[] answers there.
  Write("sub/command.script", "SetDirectory[\"deeper\"]; System[\"pwd > where.txt\"]");
  // Null is the result of System, the last expression of the script.
  Steps({{"Get[\"sub/command.script\"]", {1, "Null"}, ""}});
  // This path is relative to the process's current directory, which the script must have left at
  // the start directory.
  std::ifstream where("sub/deeper/where.txt");
  std::string line;
  std::getline(where, line);
  EXPECT_EQ(line, sub + "/deeper");
  // The redirect would have created the file here had the shell run in the process's current
  // directory.
  EXPECT_FALSE(std::filesystem::exists("where.txt"));
}

TEST_F(IspDirectories, PrintWritesTheFullFormOfItsFirstArgumentAndALineEnd) {
  // The string keeps its quotes in the output, and the second argument is dropped without an
  // error.
  Steps({
      {"Print[\"a\", b]", {1, "Null"}, "\"a\"\n"},
      {"Print[f[1, x]]", {1, "Null"}, "f[1,x]\n"},
      {"Print[]", {0, "Print[]"}, Refused("Print, Wrong number of arguments. (1 expected)\n", "Print[]")},
  });
}

TEST_F(IspDirectories, SystemRunsTheCommandLine) {
  Steps({
      {"System[\"touch m\"]", {1, "Null"}, ""},
      // The command's own exit code is not looked at.
      {"System[\"exit 3\"]", {1, "Null"}, ""},
      {"System[]", {0, "System[]"}, Refused("System, Wrong number of arguments. (1 expected)\n", "System[]")},
      {"System[1]", {0, "System[1]"}, Refused("System, File name string expected as first argument.\n", "System[1]")},
  });
  // System answers Null even for a command that fails, so the file is what proves that the command
  // ran.
  EXPECT_TRUE(std::filesystem::exists("m"));
}

TEST_F(IspDirectories, AtTheUserLevelDirectoriesAndCommandsAreOutOfReach) {
  // A named object, so it lives to the end of the test and spans the calls in the loop.
  ISP_EvaluationLevelScope user(OBJSYS_LevelUser);
  // The first four calls succeed in the tests above, so a refusal here comes from the level and
  // not from their arguments.
  for (const char *text : {"Directory[]", "SetDirectory[\"sub\"]", "FileNames[]", "FileType[\"sub\"]",
                           "System[\"touch n\"]", "Save[]", "Load[\"sub\"]", "BreakPoint[]"}) {
    // The message starts with the bare function name, the text before the bracket:
    // SetDirectory["sub"] gives "SetDirectory".
    const std::string name = std::string(text).substr(0, std::string(text).find('['));
    EXPECT_EQ(Eval(text).ok, 0u) << text;
    EXPECT_EQ(Take(), Refused(name + ", access denied.\n", TextOf(Parse(text)))) << text;
  }
  // The message alone would not show that the refusal came before the command was run.
  EXPECT_FALSE(std::filesystem::exists("n"));
}

}  // namespace
}  // namespace isp_eval
