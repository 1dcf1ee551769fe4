// What the setup program's tests share: a home of their own (HOME and the XDG places in a
// temporary directory), a user interface that records what the run shows and how it ends,
// archives written by Info-ZIP zip and by Python's zipfile, trees compared byte for byte.
#pragma once
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Install/setup.h"
#include "support/temp_dir.h"

namespace installer_test {

namespace fs = std::filesystem;

// What the recording user interface saw.
struct Seen {
  std::vector<std::string> errors;
  std::string shownLog;
  std::vector<std::pair<uint32_t, uint32_t>> bars;
  int dispatched = 0;
  std::vector<uint32_t> ends;
  // Run at every dispatched message (the copy dialog's Cancel, for one).
  void (*onDispatch)(int count) = nullptr;
};
inline Seen seen;

inline void RecordError(const char *, const char *message) { seen.errors.push_back(message); }
inline void RecordLog(void *, const char *text) { seen.shownLog = text; }
inline void RecordBars(void *, uint32_t total, uint32_t file) { seen.bars.push_back({total, file}); }
inline void RecordDispatch() {
  seen.dispatched++;
  if (seen.onDispatch) seen.onDispatch(seen.dispatched);
}
inline void RecordEnd(uint32_t code) { seen.ends.push_back(code); }

// The user interface of a death test's forked child: the program's own, but the child leaves
// without the exit handlers of the test process, which would remove the working directory that
// the parent goes on to use.
inline void LeaveChild(uint32_t code) {
  std::fflush(nullptr);
  _exit((int)code);
}
inline void UseOwnInterfaceInChild() {
  SetupUserInterface ui{};
  ui.endProgram = LeaveChild;
  SetupSetUserInterface(ui);
}

inline std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const fs::path &path, const std::string &bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Runs the program (found on PATH) in the directory; its exit code, -1 when it did not exit.
inline int RunProgram(const std::vector<std::string> &arguments, const fs::path &directory = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    std::vector<char *> argv;
    for (const std::string &a : arguments) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Runs a Python script with the arguments.
inline int Python(const std::string &script, const std::vector<std::string> &arguments = {}) {
  std::vector<std::string> command = {"python3", "-c", script};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunProgram(command);
}

// An archive written by Python's zipfile: entries of name, data and how each is stored. A name
// that ends with "/" is a directory entry. Entries are made on MS-DOS unless a mode is given.
struct PyEntry {
  std::string name;
  std::string data;
  bool deflated = true;
  uint32_t unixMode = 0;  // the file's whole st_mode: the entry is then made on Unix
};
inline bool WritePythonZip(const fs::path &archive, const std::vector<PyEntry> &entries) {
  fs::path dir = archive.parent_path() / (archive.filename().string() + ".parts");
  fs::create_directories(dir);
  std::vector<std::string> arguments = {archive.string()};
  for (size_t i = 0; i < entries.size(); i++) {
    WriteFile(dir / std::to_string(i), entries[i].data);
    arguments.push_back(entries[i].name);
    arguments.push_back((dir / std::to_string(i)).string());
    arguments.push_back(entries[i].deflated ? "8" : "0");
    arguments.push_back(std::to_string(entries[i].unixMode));
  }
  static const char script[] =
      "import sys, zipfile\n"
      "a = sys.argv[1:]\n"
      "with zipfile.ZipFile(a[0], 'w') as z:\n"
      "    for i in range(1, len(a), 4):\n"
      "        info = zipfile.ZipInfo(a[i], (2020, 1, 2, 3, 4, 6))\n"
      "        info.compress_type = int(a[i + 2])\n"
      "        mode = int(a[i + 3])\n"
      "        info.create_system = 3 if mode else 0\n"
      "        info.external_attr = (mode << 16) | (0x10 if a[i].endswith('/') else 0)\n"
      "        z.writestr(info, open(a[i + 1], 'rb').read())\n";
  bool ok = Python(script, arguments) == 0;
  fs::remove_all(dir);
  return ok;
}

const char DejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Another face of the same family, in a smaller file.
const char DejaVuBold[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// A product archive: the engine program (a script that says where and how it was started), the
// readme and the product font (the face of the file given), and the further entries, written by
// Python's zipfile.
inline void WriteProductArchive(const fs::path &archive, const std::vector<PyEntry> &more = {},
                                const char *font = DejaVu) {
  const std::string program = "#!/bin/sh\nprintf '%s\\n%s\\n' \"$0\" \"$PWD\" > \"$(dirname \"$0\")/../started\"\n";
  std::vector<PyEntry> entries = {{"engine/", "", false},
                                  {"engine/OrmelisPlayer", program, true, 0100755},
                                  {"Docs/Readme.htm", "<html><body>Read me</body></html>\n"},
                                  {"Fonts/OrmelisPlayer.ttf", ReadFile(font)}};
  entries.insert(entries.end(), more.begin(), more.end());
  ASSERT_TRUE(WritePythonZip(archive, entries));
}

// Every path below the directory with its kind and bytes ("dir" for a directory).
inline std::map<std::string, std::string> Tree(const fs::path &root) {
  std::map<std::string, std::string> tree;
  for (const auto &entry : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(entry.path(), root).string();
    tree[rel] = entry.is_directory() ? "dir" : (entry.is_symlink() ? "link" : ReadFile(entry.path()));
  }
  return tree;
}

// A test of the setup run: a fresh home with HOME and the XDG places in it, a base directory,
// the working directory for the run's files, the recording user interface and a fresh state.
class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.Made());
    home = root / "home";
    base = root / "base";
    work = root / "work";
    for (const fs::path &dir : {home, base, work}) fs::create_directories(dir);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    previous = fs::current_path();
    fs::current_path(work);
    seen = Seen();
    SetupResetState();
    SetupUserInterface ui = {RecordError, RecordLog, RecordBars, RecordDispatch, RecordEnd};
    SetupSetUserInterface(ui);
  }
  void TearDown() override {
    fs::current_path(previous);
    SetupSetUserInterface(SetupUserInterface{});
    SetupResetState();
  }

  // The installation directory that choosing the base gives.
  fs::path Installation() const { return base / "Brask-Software" / "Ormelis Player"; }
  fs::path Applications() const { return home / ".local/share/applications"; }

  TempDir root{"installer_test"};
  fs::path home, base, work, previous;
};

}  // namespace installer_test
