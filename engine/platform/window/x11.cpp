// The X connection under SDL's x11 driver, watched from the video service thread. Windows can go
// from outside the program: a user's tool destroys one, the window manager's close goes astray,
// the X server ends. Xlib's default handlers end the process at once (from the video thread,
// past every clean-up); here an error about a window that is gone is no end of the program, a
// window destroyed from outside and a lost connection ask every top-level window to close, so
// that the program stops through its normal sequence.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <unordered_map>

#include "platform/window/x11.h"

namespace platwin {
namespace {

std::atomic<bool> DisplayLost{false};
bool Watched = false;
// The X window of each of the program's video windows, from its creation until the program
// destroys it (video thread only).
std::unordered_map<void *, Window> Windows;
std::atomic<uint64_t> ErrorCount{0};

// Requests about a window or drawable that went meanwhile fail: they are counted and passed
// over, never an end of the program.
int PassOverError(Display *, XErrorEvent *) {
  ErrorCount++;
  return 0;
}

// The connection is gone. Xlib calls this in place of its own exit: returning lets the
// program go on, every later request on the connection failing at once.
void NoteLostDisplay(Display *, void *) { DisplayLost = true; }
int NoteLostConnection(Display *) {
  DisplayLost = true;
  return 0;
}

bool IsX11(SDL_Window *window, SDL_SysWMinfo *info) {
  SDL_VERSION(&info->version);
  return window && SDL_GetWindowWMInfo(window, info) && info->subsystem == SDL_SYSWM_X11;
}

}  // namespace

void X11Track(void *native) {
  SDL_SysWMinfo info;
  if (!IsX11(static_cast<SDL_Window *>(native), &info)) return;
  Windows[native] = info.info.x11.window;
  if (Watched) return;
  Watched = true;
  XSetErrorHandler(PassOverError);
  XSetIOErrorHandler(NoteLostConnection);
  XSetIOErrorExitHandler(info.info.x11.display, NoteLostDisplay, nullptr);
  // The X events come along as window-manager events, so that a destroyed window is seen.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void X11Forget(void *native) { Windows.erase(native); }

bool X11DestroyedFromOutside(const SDL_Event &event) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent &x = event.syswm.msg->msg.x11.event;
  if (x.type != DestroyNotify) return false;
  // The notice of a window that the program destroyed itself comes after it was forgotten.
  for (auto it = Windows.begin(); it != Windows.end(); ++it)
    if (it->second == x.xdestroywindow.window) {
      Windows.erase(it);
      return true;
    }
  return false;
}

bool X11TakeDisplayLost() { return DisplayLost.exchange(false); }

}  // namespace platwin
