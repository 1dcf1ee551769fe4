// The setup program as a user runs it: "installer" on an X server of the test's own, in a directory
// with its five input files, its home and XDG places in the test's directory, driven from outside
// with keys typed by xdotool into each dialog as it shows; then the installed files, the shortcuts
// and the uninstall log.
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>

#include <cstring>

#include "Install/installer_test.h"
#include "support/x_server.h"

// After the test framework, whose names the X headers' macros would take.
#include <X11/Xlib.h>

namespace installer_test {
namespace {

// The shown top-level window whose role (WM_WINDOW_ROLE) is the text; 0 while there is none.
Window FindRole(Display *display, const std::string &role) {
  const Atom roleAtom = XInternAtom(display, "WM_WINDOW_ROLE", False);
  Window root = 0, parent = 0, *children = nullptr, found = 0;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && !found; i++) {
    XWindowAttributes attributes;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *value = nullptr;
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
        XGetWindowProperty(display, children[i], roleAtom, 0, 64, False, AnyPropertyType, &type, &format, &items,
                           &after, &value) == Success &&
        value && std::string((const char *)value, items) == role)
      found = children[i];
    if (value) XFree(value);
  }
  if (children) XFree(children);
  return found;
}

int IgnoreXError(Display *, XErrorEvent *) { return 0; }

// The top-level windows that show.
int ShownWindows(Display *display) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  int shown = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return -1;
  for (unsigned int i = 0; i < count; i++) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) shown++;
  }
  if (children) XFree(children);
  return shown;
}

// Waits for the dialog of the role to show, gives it the keyboard and types the keys into it
// with xdotool.
bool TypeInto(const std::string &display, const std::string &role, const std::vector<std::string> &keys) {
  Display *connection = XOpenDisplay(display.c_str());
  if (!connection) return false;
  XSetErrorHandler(IgnoreXError);  // a window that goes while it is looked at
  Window window = 0;
  for (int i = 0; i < 600 && !(window = FindRole(connection, role)); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  XCloseDisplay(connection);
  if (!window) return false;
  if (RunProgram({"xdotool", "windowfocus", "--sync", std::to_string(window)}) != 0) return false;
  // One call each: the text of "type" runs to the end of its command line.
  for (const std::string &key : keys) {
    const bool text = key.rfind("type:", 0) == 0;
    if (RunProgram({"xdotool", text ? "type" : "key", "--delay", text ? "20" : "50", text ? key.substr(5) : key}) != 0)
      return false;
  }
  return true;
}

class Program : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    ASSERT_FALSE(x.Display().empty()) << "no X server";
    setenv("DISPLAY", x.Display().c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    // A picture of all 256 colours, so that ImageMagick writes the full colour table.
    std::string raw;
    for (int i = 0; i < 32 * 16; i++) raw += {(char)(i * 11 % 256), (char)(i % 7 * 30), (char)(255 - i % 256)};
    WriteFile(root / "picture.rgb", raw);
    ASSERT_EQ(RunProgram({"convert", "-size", "32x16", "-depth", "8", "rgb:" + (root / "picture.rgb").string(), "-type",
                          "Palette", "-compress", "none", "BMP3:" + (work / "Install.bmp").string()}),
              0);
    ASSERT_EQ(RunProgram({"convert", "-size", "16x16", "xc:green", (work / "SetupIcon.bmp").string()}), 0);
    WriteFile(work / "Welcome.txt", "Welcome to the setup.\r\n");
    WriteFile(work / "License.txt", "The licence.\r\n");
    WriteProductArchive(work / "OrmelisPlayer.zip", {{"engine/data.bin", std::string(100000, 'd')}});
  }
  // The installer started in the working directory.
  pid_t StartInstaller() {
    fflush(nullptr);
    const pid_t installer = fork();
    if (installer == 0) {
      if (chdir(work.c_str()) != 0) _exit(126);
      execl(ENGINE_INSTALLER, "installer", (char *)nullptr);
      _exit(127);
    }
    return installer;
  }
  // The installer in a mount namespace of its own in which the home directory is a memory file
  // system (one that the directory tree leaves out), as a user other than root (whose base
  // directory would be /opt), so that the directory dialog's start path, the user's data
  // directory, lies on it. -1 when no such namespace can be made here, with the reason.
  pid_t StartInstallerWithHomeOnTmpfs(std::string *reason) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    fflush(nullptr);
    const pid_t installer = fork();
    if (installer == 0) {
      close(ends[0]);
      auto fail = [&](const char *step) {
        const std::string text = std::string(step) + ": " + std::strerror(errno);
        if (write(ends[1], text.data(), text.size()) < 0) _exit(77);
        _exit(77);
      };
      const uid_t uid = geteuid();
      const gid_t gid = getegid();
      const unsigned innerUid = uid == 0 ? 1000 : uid, innerGid = gid == 0 ? 1000 : gid;
      if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) fail("unshare");
      auto put = [&](const char *file, const std::string &text) {
        const int fd = open(file, O_WRONLY);
        if (fd < 0 || write(fd, text.data(), text.size()) != (ssize_t)text.size()) fail(file);
        close(fd);
      };
      put("/proc/self/setgroups", "deny");
      put("/proc/self/uid_map", std::to_string(innerUid) + " " + std::to_string(uid) + " 1");
      put("/proc/self/gid_map", std::to_string(innerGid) + " " + std::to_string(gid) + " 1");
      if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) fail("private mounts");
      if (mount("tmpfs", home.c_str(), "tmpfs", 0, "mode=0700") != 0) fail("mount tmpfs");
      if (chdir(work.c_str()) != 0) fail("chdir");
      execl(ENGINE_INSTALLER, "installer", (char *)nullptr);
      fail("exec");
    }
    close(ends[1]);
    char text[256];
    const ssize_t n = installer > 0 ? read(ends[0], text, sizeof text) : -1;
    close(ends[0]);
    if (installer > 0 && n > 0) {
      *reason = std::string(text, (size_t)n);
      waitpid(installer, nullptr, 0);
      return -1;
    }
    return installer;
  }
  // The installer's wait status once it ended; killed when it does not end in time.
  static int WaitForEnd(pid_t installer) {
    int status = -1;
    if (!xtest::WaitFor([&] { return waitpid(installer, &status, WNOHANG) == installer; })) {
      kill(installer, SIGKILL);
      waitpid(installer, &status, 0);
    }
    return status;
  }
  // Keys through the welcome, the licence ("I accept": Tab to the checked radio button, Left to
  // the other, Confirm) and the directory (the base typed over the one shown, Next).
  void TypeUpToTheCopy() {
    EXPECT_TRUE(TypeInto(x.Display(), "dialog160", {"Return"}));
    EXPECT_TRUE(TypeInto(x.Display(), "dialog140", {"Tab", "Left", "Tab", "space"}));
    EXPECT_TRUE(TypeInto(x.Display(), "dialog180", {"shift+Tab", "ctrl+a", "type:" + base.string(), "Return"}));
  }
  // A whole run by keys: up to the copy, then the readme's box cleared and Done. The wait status.
  int RunToDone() {
    const pid_t installer = StartInstaller();
    if (installer <= 0) return -1;
    TypeUpToTheCopy();
    EXPECT_TRUE(TypeInto(x.Display(), "dialog200", {"Tab", "Tab", "space", "Tab", "space"}));
    return WaitForEnd(installer);
  }
  // The installed files (the uninstall log left out) and the archive's entries as Python's
  // zipfile extracts them.
  std::map<std::string, std::string> Installed() {
    auto tree = Tree(Installation());
    tree.erase("Uinstall.txt");
    return tree;
  }
  std::map<std::string, std::string> Unpacked(const fs::path &archive) {
    const fs::path out = root / "unpacked";
    fs::remove_all(out);
    EXPECT_EQ(Python("import sys, zipfile\nzipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])\n",
                     {archive.string(), out.string()}),
              0);
    return Tree(out);
  }

  xtest::PrivateXServer x;
};

// A process that maps a file and, when told, reads it through and compares it with the bytes it
// had at the start: exit code 0 when they are the same, 3 when not; a fault ends it by its signal.
class Mapper {
 public:
  explicit Mapper(const fs::path &file) {
    const std::string bytes = ReadFile(file);
    if (pipe(ready_) != 0 || pipe(go_) != 0) return;
    fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(file.c_str(), O_RDONLY);
      void *map = fd < 0 ? MAP_FAILED : mmap(nullptr, bytes.size(), PROT_READ, MAP_SHARED, fd, 0);
      if (map == MAP_FAILED) _exit(4);
      char c = 1;
      if (write(ready_[1], &c, 1) != 1 || read(go_[0], &c, 1) != 1) _exit(5);
      _exit(std::memcmp(map, bytes.data(), bytes.size()) == 0 ? 0 : 3);
    }
    char c = 0;
    mapped_ = pid_ > 0 && read(ready_[0], &c, 1) == 1;
  }
  bool Mapped() const { return mapped_; }
  // Reads the mapping through: the process's wait status.
  int ReadThrough() {
    char c = 1;
    int status = -1;
    if (write(go_[1], &c, 1) != 1 || waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return status;
  }
  ~Mapper() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {ready_[0], ready_[1], go_[0], go_[1]})
      if (fd >= 0) close(fd);
  }

 private:
  int ready_[2] = {-1, -1}, go_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool mapped_ = false;
};

TEST_F(Program, KeysLeadThroughTheWholeRun) {
  const int status = RunToDone();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const fs::path inst = Installation();
  EXPECT_EQ(ReadFile(inst / "engine/data.bin"), std::string(100000, 'd'));
  EXPECT_EQ(ReadFile(inst / "Fonts/OrmelisPlayer.ttf"), ReadFile(DejaVu));
  EXPECT_TRUE(fs::exists(inst / "engine/OrmelisPlayer"));
  EXPECT_TRUE(fs::exists(inst / "Docs/Readme.htm"));
  const fs::path desktop = home / "Desktop/Ormelis Player.desktop", group = Applications() / "Brask-Software";
  for (const fs::path &link : {desktop, group / "Ormelis Player.desktop", group / "Uninstall.desktop",
                               group / "ReadMe.desktop", group / "Brask-Software Website.desktop"})
    EXPECT_EQ(RunProgram({"desktop-file-validate", link.string()}), 0) << link;
  EXPECT_EQ(ReadFile(inst / "Uinstall.txt"), "dir://" + (base / "Brask-Software").string() + "\r\nfile://" +
                                                 desktop.string() + "\r\nfont://" +
                                                 (inst / "Fonts/OrmelisPlayer.ttf").string() + "\r\ndir://" +
                                                 group.string() + "\r\n");
}

// A second run into the same installation while another process maps the installed font, as a
// program that draws text in that face does: the run ends as designed, every installed file is
// the new archive's, and the old mapping still reads the old font whole.
TEST_F(Program, ASecondRunReplacesTheFontThatAnotherProcessMaps) {
  const int first = RunToDone();
  ASSERT_TRUE(WIFEXITED(first) && WEXITSTATUS(first) == 0) << first;
  ASSERT_EQ(Installed(), Unpacked(work / "OrmelisPlayer.zip"));

  Mapper mapper(Installation() / "Fonts/OrmelisPlayer.ttf");
  ASSERT_TRUE(mapper.Mapped());
  // The new archive's font is a smaller file: a copy over the old one in place cuts the mapping short.
  WriteProductArchive(work / "OrmelisPlayer.zip", {{"engine/data.bin", std::string(120000, 'e')}}, DejaVuBold);
  const int second = RunToDone();
  EXPECT_TRUE(WIFEXITED(second) && WEXITSTATUS(second) == 0) << second;
  EXPECT_EQ(Installed(), Unpacked(work / "OrmelisPlayer.zip"));
  EXPECT_EQ(ReadFile(Installation() / "Fonts/OrmelisPlayer.ttf"), ReadFile(DejaVuBold));
  const int read = mapper.ReadThrough();
  EXPECT_TRUE(WIFEXITED(read) && WEXITSTATUS(read) == 0) << (WIFSIGNALED(read) ? strsignal(WTERMSIG(read)) : "")
                                                         << " " << read;
}

// A second run cancelled in the middle of its copy (Cancel, then Yes to the question): exit
// code 1, and the first run's files stay as they were, with nothing beside them.
TEST_F(Program, ACancelledSecondRunLeavesTheFirstRunsFiles) {
  const int first = RunToDone();
  ASSERT_TRUE(WIFEXITED(first) && WEXITSTATUS(first) == 0) << first;
  const auto installed = Installed();
  ASSERT_EQ(installed, Unpacked(work / "OrmelisPlayer.zip"));
  const std::string uninstallLog = ReadFile(Installation() / "Uinstall.txt");
  ASSERT_NE(uninstallLog.find("font://"), std::string::npos) << uninstallLog;

  // Other contents, and a last entry of many chunks, in which the Cancel lands.
  WriteProductArchive(work / "OrmelisPlayer.zip",
                      {{"engine/data.bin", std::string(120000, 'e')}, {"engine/zeros.bin", std::string(96 << 20, 0)}},
                      DejaVuBold);
  const pid_t installer = StartInstaller();
  ASSERT_GT(installer, 0);
  TypeUpToTheCopy();
  // The copy dialog is stopped as soon as it shows, so that the keys wait for it with most of
  // the copy still to come: Tab from the progress field to Cancel, Space to press it.
  Display *display = XOpenDisplay(x.Display().c_str());
  ASSERT_NE(display, nullptr);
  XSetErrorHandler(IgnoreXError);
  Window copy = 0;
  EXPECT_TRUE(xtest::WaitFor([&] { return (copy = FindRole(display, "dialog100")) != 0; }));
  kill(installer, SIGSTOP);
  XCloseDisplay(display);
  EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", std::to_string(copy)}), 0);
  EXPECT_EQ(RunProgram({"xdotool", "key", "--delay", "50", "Tab", "space"}), 0);
  kill(installer, SIGCONT);
  EXPECT_TRUE(TypeInto(x.Display(), "messagebox", {"alt+y"}));
  const int status = WaitForEnd(installer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(Installed(), installed);
  // The uninstall log still names what the first run made.
  EXPECT_EQ(ReadFile(Installation() / "Uinstall.txt"), uninstallLog);
}

// With the home directory on a memory file system, which the directory tree leaves out, the
// directory dialog still opens on the user's data directory below it, and the run installs there.
TEST_F(Program, TheDirectoryDialogOpensWithTheHomeOnAMemoryFileSystem) {
  std::string reason;
  const pid_t installer = StartInstallerWithHomeOnTmpfs(&reason);
  if (installer < 0) GTEST_SKIP() << "no mount namespace of the test's own: " << reason;
  EXPECT_TRUE(TypeInto(x.Display(), "dialog160", {"Return"}));
  EXPECT_TRUE(TypeInto(x.Display(), "dialog140", {"Tab", "Left", "Tab", "space"}));
  Display *display = XOpenDisplay(x.Display().c_str());
  ASSERT_NE(display, nullptr);
  XSetErrorHandler(IgnoreXError);
  EXPECT_TRUE(xtest::WaitFor([&] { return FindRole(display, "dialog180") || FindRole(display, "messagebox"); }));
  const bool opened = FindRole(display, "dialog180") != 0;
  XCloseDisplay(display);
  EXPECT_TRUE(opened) << "the error box showed instead of the directory dialog";
  // Next with the start path that the dialog shows; Done once the copy ended.
  if (opened) {
    EXPECT_TRUE(TypeInto(x.Display(), "dialog180", {"shift+Tab", "Return"}));
    // Once the finish dialog shows, the files lie in the data directory on the memory file
    // system, seen through the installer's own view of the mounts.
    display = XOpenDisplay(x.Display().c_str());
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(xtest::WaitFor([&] { return FindRole(display, "dialog200") != 0; }));
    XCloseDisplay(display);
    const fs::path data = home / ".local/share/Brask-Software/Ormelis Player/engine/data.bin";
    EXPECT_EQ(ReadFile("/proc/" + std::to_string(installer) + "/root" + data.string()), std::string(100000, 'd'));
    EXPECT_FALSE(fs::exists(data));
    EXPECT_TRUE(TypeInto(x.Display(), "dialog200", {"Tab", "Tab", "space", "Tab", "space"}));
  } else {
    EXPECT_TRUE(TypeInto(x.Display(), "messagebox", {"Return"}));
  }
  const int status = WaitForEnd(installer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (opened ? 0 : 2)) << status;
}

// A background picture that the reader does not take, as ImageMagick writes it (24 bits per
// pixel; a colour table of 16 entries and 4 bits per pixel): the error box is the one window
// that shows, and the run ends with exit code 1 once it is answered.
TEST_F(Program, PicturesTheReaderDoesNotTakeAreRefusedBeforeAnyWindow) {
  std::string tenColours;
  for (int i = 0; i < 32 * 16; i++) tenColours += {(char)(i % 10 * 20), (char)(i % 10 * 7), (char)(200 - i % 10)};
  WriteFile(root / "ten.rgb", tenColours);
  for (const char *type : {"TrueColor", "Palette"}) {
    SCOPED_TRACE(type);
    ASSERT_EQ(RunProgram({"convert", "-size", "32x16", "-depth", "8", "rgb:" + (root / "ten.rgb").string(), "-type",
                          type, "-compress", "none", "BMP3:" + (work / "Install.bmp").string()}),
              0);
    ASSERT_NE((uint8_t)ReadFile(work / "Install.bmp")[28], 8);
    const pid_t installer = StartInstaller();
    ASSERT_GT(installer, 0);
    Display *display = XOpenDisplay(x.Display().c_str());
    ASSERT_NE(display, nullptr);
    XSetErrorHandler(IgnoreXError);
    EXPECT_TRUE(xtest::WaitFor([&] { return FindRole(display, "messagebox") || FindRole(display, "dialog160"); }));
    EXPECT_NE(FindRole(display, "messagebox"), 0u);
    EXPECT_EQ(ShownWindows(display), 1);
    XCloseDisplay(display);
    EXPECT_TRUE(TypeInto(x.Display(), "messagebox", {"Return"}));
    const int status = WaitForEnd(installer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  }
}

}  // namespace
}  // namespace installer_test
