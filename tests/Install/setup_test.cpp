// The shared routines of the setup run (title, progress log, text files, directory paths, the
// base directory of programs, the error box) and a whole installation: the uninstall log's bytes,
// the shortcuts as desktop entries, the font, the program group and the readme.
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "Install/extract.h"
#include "Install/installer_test.h"
#include "Install/settings.h"
#include "Install/shortcuts.h"
#include "platform/shell/shell.h"
#include "support/wait.h"

namespace installer_test {
namespace {

TEST(SetupTexts, TitleAndCarriageReturns) {
  EXPECT_EQ(BuildSetupTitle(), "Brask-Software, Ormelis Player Installer");
  const struct {
    std::string in, out;
  } cases[] = {{"", ""}, {"a\nb\n", "a\r\nb\r\n"}, {"\n\n", "\r\n\r\n"}, {"a\r\nb", "a\r\r\nb"}, {"none", "none"}};
  for (const auto &c : cases) EXPECT_EQ(InsertCarriageReturns(c.in), c.out) << c.in;
  const std::string many(10000, '\n');
  EXPECT_EQ(InsertCarriageReturns(many).size(), 20000u);
}

TEST_F(SetupTest, ProgressLogGrowsAndShowsAllButItsLastLineEnd) {
  AddProgressText("  Extracting file %s\n", "a");
  EXPECT_EQ(SetupState.progressLog, "  Extracting file a\r\n");
  EXPECT_EQ(seen.shownLog, "  Extracting file a");
  AddProgressText("two\nbreaks\n");
  EXPECT_EQ(seen.shownLog, "  Extracting file a\r\ntwo\r\nbreaks");
  AddProgressText("no end");
  EXPECT_EQ(seen.shownLog, SetupState.progressLog);
  // Texts far longer than any fixed buffer, line feeds and all.
  std::string big;
  for (int i = 0; i < 1000; i++) big += "123456789\n";
  const size_t before = SetupState.progressLog.size();
  AddProgressText("%s", big.c_str());
  EXPECT_EQ(SetupState.progressLog.size(), before + 11000);
  EXPECT_TRUE(SetupState.progressLog.substr(before) == InsertCarriageReturns(big));
  ShowSetupError("%s", std::string(10000, 'e').c_str());
  ASSERT_EQ(seen.errors.size(), 1u);
  EXPECT_EQ(seen.errors[0], std::string(10000, 'e'));
}

TEST_F(SetupTest, TextFilesAreReadWhole) {
  std::string text;
  WriteFile(work / "Welcome.txt", "Welcome\r\nto the run\r\n");
  ASSERT_EQ(ReadTextFile("Welcome.txt", "rb", &text), 1u);
  EXPECT_EQ(text, "Welcome\r\nto the run\r\n");
  WriteFile(work / "Big.txt", std::string(100000, 'b'));
  ASSERT_EQ(ReadTextFile("Big.txt", "rb", &text), 1u);
  EXPECT_EQ(text.size(), 100000u);
  EXPECT_EQ(ReadTextFile("License.txt", "rb", &text), 0u);
}

TEST_F(SetupTest, DirectoryPathsAreMadeAlongTheWay) {
  const struct {
    std::string path;
    std::vector<std::string> made;
  } cases[] = {
      {"one/two/three", {"one", "one/two", "one/two/three"}},
      {"one/two/four/", {"one/two/four"}},   // a separator at the end ends the walk
      {"back\\slash", {"back\\slash"}},       // a backslash is part of a name
  };
  for (const auto &c : cases) {
    EXPECT_EQ(CreateDirectoryPath((work / c.path).string()), 1u);
    for (const std::string &dir : c.made) EXPECT_TRUE(fs::is_directory(work / dir)) << dir;
  }
  EXPECT_FALSE(fs::exists(work / "back"));
  // A part that is a file is no failure of the walk.
  WriteFile(work / "file", "x");
  EXPECT_EQ(CreateDirectoryPath((work / "file/below").string()), 1u);
}

// Runs the step in a child process under another user than root; what it wrote to the pipe.
std::string AsUser(uid_t uid, std::string (*step)()) {
  int pipe_[2];
  if (pipe(pipe_) != 0) return "<no pipe>";
  pid_t pid = fork();
  if (pid == 0) {
    close(pipe_[0]);
    if (getuid() == 0 && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(1);
    std::string text = step();
    _exit(write(pipe_[1], text.data(), text.size()) == (ssize_t)text.size() ? 0 : 1);
  }
  close(pipe_[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_[0], buffer, sizeof buffer)) > 0) text.append(buffer, (size_t)n);
  close(pipe_[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "<failed>";
}

std::string ProgramFiles() {
  std::string dir;
  return ReadProgramFilesDir(&dir) ? dir : "<error box>";
}

TEST_F(SetupTest, ProgramFilesAreOptForRootAndTheDataHomeForAUser) {
  if (geteuid() != 0) GTEST_SKIP() << "another user is only to be had as root";
  EXPECT_EQ(ProgramFiles(), "/opt");
  EXPECT_EQ(AsUser(65534, ProgramFiles), (home / ".local/share").string());
  setenv("XDG_DATA_HOME", "relative/data", 1);  // not absolute: ignored
  EXPECT_EQ(AsUser(65534, ProgramFiles), (home / ".local/share").string());
  setenv("XDG_DATA_HOME", "/elsewhere/data", 1);
  EXPECT_EQ(AsUser(65534, ProgramFiles), "/elsewhere/data");
}

TEST_F(SetupTest, DesktopFolderComesFromUserDirs) {
  const std::string h = home.string();
  const struct {
    const char *dirs;  // user-dirs.dirs, null for none
    std::string desktop;
  } cases[] = {
      {nullptr, h + "/Desktop"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", h + "/Schreibtisch"},
      {"# XDG_DESKTOP_DIR=\"$HOME/not\"\n  XDG_DESKTOP_DIR = \"/abs/desk top/\"\n", "/abs/desk top"},
      {"XDG_DESKTOP_DIR=\"$HOME/with \\\"quote\\\"\"\n", h + "/with \"quote\""},
      {"XDG_DESKTOP_DIR=\"$HOME/\"\n", h},
      {"XDG_DESKTOP_DIR=\"relative\"\n", h + "/Desktop"},
      {"XDG_DESKTOP_DIR=\"$HOME/first\"\nXDG_DESKTOP_DIR=\"$HOME/last\"\n", h + "/last"},
  };
  for (const auto &c : cases) {
    fs::remove_all(home / ".config");
    if (c.dirs) WriteFile(home / ".config/user-dirs.dirs", c.dirs);
    std::string desktop;
    ASSERT_EQ(PLAT_GetShellFolder(PLAT_FolderDesktop, &desktop), 1u) << c.desktop;
    EXPECT_EQ(desktop, c.desktop);
    EXPECT_TRUE(fs::is_directory(desktop));
    if (desktop.rfind("/abs", 0) == 0) fs::remove_all("/abs");
  }
  std::string programs;
  ASSERT_EQ(PLAT_GetShellFolder(PLAT_FolderPrograms, &programs), 1u);
  EXPECT_EQ(programs, Applications().string());
}

// The error box before an installation directory is chosen writes no log: there is no place
// for it. Once it is chosen, the log goes there, and a log that cannot be written is told once.
TEST_F(SetupTest, ErrorBoxWritesTheLogOnlyWhereItBelongs) {
  ShowSetupError("Failed to read key of program files directory");
  EXPECT_EQ(seen.ends, std::vector<uint32_t>{SetupExitError});
  EXPECT_TRUE(fs::is_empty(work));
  EXPECT_FALSE(fs::exists("/Uinstall.txt"));

  SetupResetState();
  seen = Seen();
  SetupState.installationDirectory = (root / "missing").string();
  AddUninstallEntry("dir", "/x");
  ShowSetupError("Failed to copy all files");
  EXPECT_EQ(seen.errors, (std::vector<std::string>{"Failed to copy all files", "Failed to create uninstallation file"}));
  EXPECT_EQ(seen.ends, std::vector<uint32_t>{SetupExitError});
}

// The process ends as the program's does, exit handlers and all: the child is a process of its
// own, started afresh.
TEST_F(SetupTest, ErrorBoxEndsTheProgramWithExitCode2) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ChooseInstallationDirectory(base.string());
  EXPECT_EXIT(
      {
        // The child's own test directory goes with its exit handlers.
        static std::string childRoot = root.Dir().string();
        std::atexit([] { fs::remove_all(childRoot); });
        SetupSetUserInterface(SetupUserInterface{});
        ShowSetupError("Failed to %s", "install font");
      },
      ::testing::ExitedWithCode(2), "Brask-Software, Ormelis Player Installer: Failed to install font");
  // The log of the parent's own run is written in its turn.
  ShowSetupError("Failed to install font");
  EXPECT_EQ(ReadFile(Installation() / "Uinstall.txt"), "dir://" + (base / "Brask-Software").string() + "\r\n");
}

// A desktop entry's keys and values, as written.
std::map<std::string, std::string> EntryKeys(const fs::path &file) {
  std::map<std::string, std::string> keys;
  std::istringstream in(ReadFile(file));
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "[Desktop Entry]") << file;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

class WholeRun : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    WriteProductArchive(work / "OrmelisPlayer.zip");
  }

  // One run as the dialogs lead it: the directory, the copy, Done, the log.
  void Install(uint32_t desktopIcon, const std::string &group = "Brask-Software", uint32_t readme = 0) {
    SetupResetState();
    seen = Seen();
    ASSERT_EQ(ChooseInstallationDirectory(base.string()), 1u);
    ASSERT_EQ(CopyProductFiles(nullptr), 1u) << (seen.errors.empty() ? "" : seen.errors[0]);
    FinishInstallation(desktopIcon, group, readme);
    WriteUninstallLog();
  }
  std::string Log() const { return ReadFile(Installation() / "Uinstall.txt"); }
  fs::path Desktop() const { return home / "Desktop"; }
  std::string MakerDir() const { return "dir://" + (base / "Brask-Software").string() + "\r\n"; }
  std::string FontLine() const { return "font://" + (Installation() / "Fonts/OrmelisPlayer.ttf").string() + "\r\n"; }
  std::string GroupDir() const { return "dir://" + (Applications() / "Brask-Software").string() + "\r\n"; }
};

TEST_F(WholeRun, UninstallLogNamesWhatTheRunMadeInOrder) {
  Install(1);
  EXPECT_TRUE(seen.errors.empty()) << seen.errors[0];
  EXPECT_EQ(seen.ends, std::vector<uint32_t>{});
  EXPECT_EQ(Log(), MakerDir() + "file://" + (Desktop() / "Ormelis Player.desktop").string() + "\r\n" + FontLine() +
                       GroupDir());

  // A second run into the same base: the maker folder and the group existed, the shortcut is
  // replaced.
  WriteFile(Desktop() / "Ormelis Player.desktop", "stale");
  Install(1);
  EXPECT_EQ(Log(), "file://" + (Desktop() / "Ormelis Player.desktop").string() + "\r\n" + FontLine());
  EXPECT_EQ(EntryKeys(Desktop() / "Ormelis Player.desktop")["Type"], "Application");
}

TEST_F(WholeRun, WithoutTheDesktopIconThreeLines) {
  Install(0);
  EXPECT_EQ(Log(), MakerDir() + FontLine() + GroupDir());
  EXPECT_FALSE(fs::exists(Desktop() / "Ormelis Player.desktop"));
  EXPECT_TRUE(fs::exists(Applications() / "Brask-Software/Ormelis Player.desktop"));
}

// Every shortcut passes the desktop-entry validator and points where the installation put its
// target, with the target's directory to work in; the program shortcut starts the program.
TEST_F(WholeRun, ShortcutsAreValidDesktopEntries) {
  Install(1, "Ormelis Group");
  const fs::path inst = Installation(), group = Applications() / "Ormelis Group";
  const struct {
    fs::path file;
    std::string type, name, exec, path, url;
  } entries[] = {
      {Desktop() / "Ormelis Player.desktop", "Application", "Ormelis Player",
       "\"" + (inst / "engine/OrmelisPlayer").string() + "\"", (inst / "engine").string(), ""},
      {group / "Ormelis Player.desktop", "Application", "Ormelis Player",
       "\"" + (inst / "engine/OrmelisPlayer").string() + "\"", (inst / "engine").string(), ""},
      {group / "Uninstall.desktop", "Application", "Uninstall", "\"" + (inst / "Uinstall").string() + "\"",
       inst.string(), ""},
      {group / "ReadMe.desktop", "Application", "ReadMe", "xdg-open \"" + (inst / "Docs/Readme.htm").string() + "\"",
       (inst / "Docs").string(), ""},
      {group / "Brask-Software Website.desktop", "Link", "Brask-Software Website", "", "",
       "https://brask-software.example/"},
  };
  for (const auto &e : entries) {
    SCOPED_TRACE(e.file.string());
    EXPECT_EQ(RunProgram({"desktop-file-validate", e.file.string()}), 0);
    auto keys = EntryKeys(e.file);
    EXPECT_EQ(keys["Type"], e.type);
    EXPECT_EQ(keys["Name"], e.name);
    EXPECT_EQ(keys["Exec"], e.exec);
    EXPECT_EQ(keys["Path"], e.path);
    EXPECT_EQ(keys["URL"], e.url);
    EXPECT_EQ(fs::status(e.file).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  }
  EXPECT_EQ(RunProgram({"gio", "launch", (group / "Ormelis Player.desktop").string()}), 0);
  const fs::path started = inst / "started";
  for (int i = 0; i < 6000 && !fs::exists(started); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadFile(started), (inst / "engine/OrmelisPlayer").string() + "\n" + (inst / "engine").string() + "\n");
}

// Paths with the characters that an Exec line quotes or escapes reach the program as they are.
TEST_F(SetupTest, ShellLinksQuoteTheirTargets) {
  const fs::path dir = root / "we \"i$rd` b\\s";
  WriteFile(dir / "prog", "#!/bin/sh\nprintf '%s\\n%s\\n' \"$0\" \"$PWD\" > \"$(dirname \"$0\")/started\"\n");
  fs::permissions(dir / "prog", fs::perms(0755));
  const fs::path link = root / "link.desktop";
  ASSERT_EQ(CreateShellLink((dir / "prog").string(), "", link.string(), "."), 1u);
  EXPECT_EQ(RunProgram({"desktop-file-validate", link.string()}), 0);
  EXPECT_EQ(RunProgram({"gio", "launch", link.string()}), 0);
  for (int i = 0; i < 6000 && !fs::exists(dir / "started"); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadFile(dir / "started"), (dir / "prog").string() + "\n" + dir.string() + "\n");

  // A percent sign is doubled, as field codes ask.
  ASSERT_EQ(CreateShellLink("/opt/100%/p", "", link.string(), "/opt"), 1u);
  EXPECT_EQ(EntryKeys(link)["Exec"], "\"/opt/100%%/p\"");
  EXPECT_EQ(RunProgram({"desktop-file-validate", link.string()}), 0);
}

TEST_F(SetupTest, InvalidGroupNamesAreRefused) {
  ChooseInstallationDirectory(base.string());
  for (const std::string name : {"", ".", "..", "a/b", "../x", "/abs"}) {
    seen = Seen();
    SetupState.ended = false;
    EXPECT_EQ(CreateProgramGroup(name, 0), 0u) << name;
    EXPECT_EQ(seen.errors, std::vector<std::string>{"Invalid program group name"}) << name;
    EXPECT_EQ(seen.ends, std::vector<uint32_t>{SetupExitError});
  }
  EXPECT_FALSE(fs::exists(Applications()));
  EXPECT_EQ(SetupState.uninstallLog, "dir://" + (base / "Brask-Software").string() + "\n");
}

// The font is listed by fontconfig once installed; a file that holds no font is refused.
TEST_F(SetupTest, FontIsInstalledForTheUser) {
  ChooseInstallationDirectory(base.string());
  fs::create_directories(Installation() / "Fonts");
  fs::copy_file(DejaVu, Installation() / "Fonts/OrmelisPlayer.ttf");
  ASSERT_EQ(InstallProductFont(), 1u);
  const fs::path list = root / "fonts.txt";
  ASSERT_EQ(RunProgram({"sh", "-c", "fc-list : file > \"$0\"", list.string()}), 0);
  EXPECT_NE(ReadFile(list).find((home / ".local/share/fonts/OrmelisPlayer.ttf").string()), std::string::npos)
      << ReadFile(list);
  // Again: the link of the first run is replaced.
  ASSERT_EQ(InstallProductFont(), 1u);

  fs::remove(Installation() / "Fonts/OrmelisPlayer.ttf");
  WriteFile(Installation() / "Fonts/OrmelisPlayer.ttf", "not a font at all\n");
  EXPECT_EQ(InstallProductFont(), 0u);
  EXPECT_EQ(seen.errors, std::vector<std::string>{"Failed to install font"});
}

// The readme opens with the handler that the user's mimeapps.list names for it.
TEST_F(WholeRun, ReadmeOpensWithItsDefaultApplication) {
  const fs::path marker = root / "marker";
  WriteFile(home / ".config/mimeapps.list", "[Default Applications]\ntext/html=marker.desktop\n");
  WriteFile(root / "handler.sh", "#!/bin/sh\necho \"$1\" > \"" + marker.string() + "\"\n");
  fs::permissions(root / "handler.sh", fs::perms(0755));
  WriteFile(Applications() / "marker.desktop", "[Desktop Entry]\nType=Application\nName=Marker\nExec=" +
                                                   (root / "handler.sh").string() + " %f\nMimeType=text/html;\n");
  // The opener looks for a handler only in a graphical session.
  if (!getenv("DISPLAY")) setenv("DISPLAY", ":99", 1);
  Install(0, "Brask-Software", 1);
  // The handler's shell makes the file before it writes the line: the whole line is waited for.
  testwait::WaitFor([&] {
    const std::string text = ReadFile(marker);
    return !text.empty() && text.back() == '\n';
  });
  EXPECT_EQ(ReadFile(marker), (Installation() / "Docs/Readme.htm").string() + "\n");
}

}  // namespace
}  // namespace installer_test
