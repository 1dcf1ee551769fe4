// The whole program on an X server of its own: the text window shows dark text on white, and a
// close request from the X server, as a window manager sends it, stops the engine cleanly.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <thread>

#include "support/program_run.h"
#include "support/x_server.h"

namespace {

using xtest::Environment;
using xtest::PrivateXServer;
using xtest::WaitFor;

// Xlib's default handler ends the process on a protocol error. With this one a failed request,
// such as one for a window destroyed since it was listed, just makes the call return its failure
// value. The handler holds for the whole process.
int IgnoreXError(::Display *, XErrorEvent *) { return 0; }

// The test's own connection to the server.
class Viewer {
 public:
  // XOpenDisplay gives null when it cannot connect, and the other methods use display_ unchecked,
  // so Ready() must hold before they are called.
  explicit Viewer(const std::string &name) : display_(XOpenDisplay(name.c_str())) { XSetErrorHandler(IgnoreXError); }
  ~Viewer() {
    if (display_) XCloseDisplay(display_);
  }
  Viewer(const Viewer &) = delete;
  Viewer &operator=(const Viewer &) = delete;
  bool Ready() const { return display_ != nullptr; }

  // The shown top-level window of the title, 0 while there is none.
  Window Find(const char *title) {
    Window root = 0, parent = 0, *children = nullptr, found = 0;
    unsigned int count = 0;
    // Lists direct children of the root only, so a window that a window manager had reparented
    // into a frame would not be found.
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && !found; i++) {
      XWindowAttributes attributes;
      char *name = nullptr;
      // A hidden window of the same title is passed over. XFetchName allocates the name, so it is
      // compared before the XFree below.
      if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable &&
          XFetchName(display_, children[i], &name) && name && std::string(name) == title)
        found = children[i];
      if (name) XFree(name);
    }
    if (children) XFree(children);
    return found;
  }
  // Dark and white pixels of the window's top left part.
  void CountPixels(Window window, int *dark, int *white) {
    *dark = *white = 0;
    // The server refuses the request while the window is not viewable or the 300 by 60 area
    // reaches outside it. Both counts then stay 0 and the caller can try again.
    XImage *image = XGetImage(display_, window, 0, 0, 300, 60, AllPlanes, ZPixmap);
    if (!image) return;
    for (int y = 0; y < image->height; y++)
      for (int x = 0; x < image->width; x++) {
        const unsigned long pixel = XGetPixel(image, x, y);
        // Takes the pixel as 0xRRGGBB: 0x202020 gives 0x20 three times and counts as dark. The
        // white test masks off any higher byte.
        const unsigned long r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        if (r < 0x50 && g < 0x50 && b < 0x50) ++*dark;
        if ((pixel & 0xFFFFFF) == 0xFFFFFF) ++*white;
      }
    XDestroyImage(image);
  }
  // What a window manager sends when the user closes a window.
  void RequestClose(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display_, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
  }

 private:
  ::Display *display_;
};

class TextWindowOnX : public ProgramRun {
 protected:
  TextWindowOnX() : ProgramRun("text_window_x_test", "MSGFILE_CYCLE") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    CopyDefaultProject();
  }
};

TEST_F(TextWindowOnX, ShowsTheLogAndAWindowManagersCloseStopsTheEngine) {
  PrivateXServer server;
  if (server.Display().empty()) GTEST_SKIP() << "no X server can start here";
  Viewer viewer(server.Display());
  ASSERT_TRUE(viewer.Ready());
  const Environment environment({{"DISPLAY", server.Display()}, {"SDL_VIDEODRIVER", ""}});
  int exitCode = -1;
  std::thread engine([&] { exitCode = Run(); });

  Window window = 0;
  const bool found = WaitFor([&] { return (window = viewer.Find("Drovik - Standard Window - Instance #0")) != 0; });
  bool shown = found;
  int dark = 0, white = 0;
  if (shown) {
    // The area has 18000 pixels, so over 1000 white ones and 30 dark ones show a painted
    // background with text without depending on the font.
    shown = WaitFor([&] {
      viewer.CountPixels(window, &dark, &white);
      return dark > 30 && white > 1000;
    });
    // Sent even when the pixels never matched, since the join below waits for the engine to end.
    viewer.RequestClose(window);
  }
  const Window now = viewer.Find("Drovik - Standard Window - Instance #0");
  engine.join();
  // Fatal assertions wait until after the join: an early return would destroy a joinable thread,
  // which terminates the process. The join also makes exitCode ready to read.
  ASSERT_TRUE(shown) << (found ? "found" : "not found") << " 0x" << std::hex << window << ", now 0x" << now << std::dec
                     << ", dark " << dark << ", white " << white << "\n" << Log();
  EXPECT_EQ(exitCode, 1) << Log();
  EXPECT_TRUE(InOrder({"[wintext] startup ...\n", "Shutting down kernel...\n", "[wintext] cleanup ...\n",
                       "[text] cleanup ...\n", "[output] cleanup ...\n"}));
  EXPECT_EQ(Count("Error"), 0u) << Log();
}

}  // namespace
