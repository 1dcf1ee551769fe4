// The setup program as a user runs it: "installer" on an X server of the test's own, in a directory
// with its five input files, its home and XDG places in the test's directory, driven from outside
// with keys typed by xdotool into each dialog as it shows; then the installed files, the shortcuts
// and the uninstall log.
#include <signal.h>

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
  xtest::PrivateXServer x;
};

TEST_F(Program, KeysLeadThroughTheWholeRun) {
  fflush(nullptr);
  const pid_t installer = fork();
  if (installer == 0) {
    if (chdir(work.c_str()) != 0) _exit(126);
    execl(ENGINE_INSTALLER, "installer", (char *)nullptr);
    _exit(127);
  }
  ASSERT_GT(installer, 0);
  // Next; "I accept" (Tab to the checked radio button, Left to the other) and Confirm; the base
  // directory typed over the one shown, Next; the copy; the readme's box cleared, Done.
  EXPECT_TRUE(TypeInto(x.Display(), "dialog160", {"Return"}));
  EXPECT_TRUE(TypeInto(x.Display(), "dialog140", {"Tab", "Left", "Tab", "space"}));
  EXPECT_TRUE(TypeInto(x.Display(), "dialog180", {"shift+Tab", "ctrl+a", "type:" + base.string(), "Return"}));
  EXPECT_TRUE(TypeInto(x.Display(), "dialog200", {"Tab", "Tab", "space", "Tab", "space"}));
  int status = -1;
  for (int i = 0; i < 600 && waitpid(installer, &status, WNOHANG) == 0; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (!WIFEXITED(status)) {
    kill(installer, SIGKILL);
    waitpid(installer, &status, 0);
  }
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

}  // namespace
}  // namespace installer_test
