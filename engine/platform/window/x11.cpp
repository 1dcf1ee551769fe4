// The X connection under SDL's x11 driver, watched from the video service thread. Windows can go
// from outside the program: a user's tool destroys one. Xlib's default error handler ends the
// process at once (from the video thread, past every clean-up); here an error about a window
// that is gone is no end of the program, and a window destroyed from outside asks every
// top-level window to close, so that the program stops through its normal sequence.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <unordered_map>

#include "platform/window/x11.h"

namespace platwin {
namespace {

bool Watched = false;
// The X window of each of the program's video windows, from its creation until the program
// destroys it (video thread only).
std::unordered_map<void *, Window> Windows;
std::atomic<uint64_t> ErrorCount{0};
// Set once the connection to the X server is lost (the server ended or the link broke).
std::atomic<bool> Lost{false};
// The socket of SDL's connection, -1 before the first window.
int ConnectionFd = -1;

// Requests about a window or drawable that went meanwhile fail: they are counted and passed
// over, never an end of the program.
int PassOverError(Display *, XErrorEvent *) {
  ErrorCount++;
  return 0;
}

// A lost connection is no end of the program either: Xlib leaves the connection unusable and
// every later request on it does nothing, and the program stops through its normal sequence.
int NoteLostConnection(Display *) {
  Lost = true;
  return 0;
}
// Xlib takes the connection's lock for the thread that met the loss, expecting the process to
// end there; it is given back, so that the libraries that close the connection at the
// process's end do not wait for it for ever.
void KeepRunning(Display *display, void *) {
  Lost = true;
  XUnlockDisplay(display);
  VideoServeWithoutDisplay();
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
  XSetIOErrorExitHandler(info.info.x11.display, KeepRunning, nullptr);
  ConnectionFd = ConnectionNumber(info.info.x11.display);
  // The X events come along as window-manager events, so that a destroyed window is seen.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void X11Forget(void *native) { Windows.erase(native); }

bool X11ConnectionLost() { return Lost; }

int X11ConnectionFd() { return ConnectionFd; }

bool X11DestroyedFromOutside(const SDL_Event &event) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent &x = event.syswm.msg->msg.x11.event;
  if (x.type != DestroyNotify) return false;
  // The notice of a window that the program destroyed itself comes after it was forgotten. SDL
  // may also make a video window's X window anew (for another visual): the video window then
  // names its new X window, and the old one's end is no loss.
  for (auto it = Windows.begin(); it != Windows.end(); ++it) {
    if (it->second != x.xdestroywindow.window) continue;
    SDL_SysWMinfo info;
    if (IsX11(static_cast<SDL_Window *>(it->first), &info) && info.info.x11.window != it->second) {
      it->second = info.info.x11.window;
      return false;
    }
    Windows.erase(it);
    return true;
  }
  return false;
}

}  // namespace platwin
