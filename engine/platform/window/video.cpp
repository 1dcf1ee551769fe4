// The video service thread: owns SDL video and its event pump, makes and destroys the video
// windows, turns device events into window messages and draws pictures and text.
#include "platform/window/internal.h"
#include "platform/window/hook.h"
#include "platform/window/x11.h"
#include <SDL2/SDL.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

using namespace platwin;

namespace {

struct Service {
  std::mutex Lock;
  std::condition_variable Done;
  struct Task {
    const std::function<void()> *Run;
    bool Done;
  };
  std::deque<Task *> Tasks;
  std::thread Thread;
  std::thread::id Id;
  std::atomic<bool> Stop{false};
  // Set while the process ends without the window system having been shut down: the
  // libraries under SDL may be torn down already, so the thread touches video no more.
  std::atomic<bool> Abandon{false};
  bool Started = false;
  bool Available = false;
  // The task the thread runs, so that one cut off by a lost display can still be marked done.
  Task *Current = nullptr;
  // How the thread left its work, under the lock and told through Done: its function returned
  // (the thread is joined), or, cut off inside Xlib by a lost display, it parked for good (it is
  // let go).
  enum class Exit { Running, Returned, Parked };
  Exit Exited = Exit::Running;
  void Leave(Exit how) {
    std::lock_guard<std::mutex> lock(Lock);
    Exited = how;
    Done.notify_all();
  }
  // Written to wake the thread for a task or its end. The thread waits on it and on the X
  // connection itself, never in SDL's own wait: that wakes through a second X connection of
  // SDL's, which a lost display would end the process on.
  int WakeFd = -1;
  void Wake() {
    if (WakeFd >= 0) {
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = write(WakeFd, &one, sizeof one);
    }
  }
  SDL_Cursor *Cross = nullptr;
  int32_t CursorCount = 0;
  // Holds of the pointer by the input devices; on the video thread.
  uint32_t PointerHolds = 0;
  // Ends the thread: the tasks still queued run, then (unless abandoned) SDL video is quit.
  void Finish(bool abandon) {
    if (!Thread.joinable()) return;
    // The process can end on the thread itself (a library's fatal report calls exit there):
    // it cannot wait for its own end, and touches video no more.
    if (std::this_thread::get_id() == Thread.get_id()) {
      Abandon = true;
      Stop = true;
      Thread.detach();
      return;
    }
    {
      std::lock_guard<std::mutex> lock(Lock);
      Abandon = abandon;
      Stop = true;
    }
    Wake();
    std::unique_lock<std::mutex> lock(Lock);
    Done.wait(lock, [this] { return Exited != Exit::Running; });
    const bool parked = Exited == Exit::Parked;
    lock.unlock();
    if (parked)
      Thread.detach();
    else
      Thread.join();
  }
  ~Service() { Finish(true); }
};

Service &S() {
  static Service service;
  return service;
}

// Keys as the window messages name them.
struct KeyName {
  SDL_Keycode Sdl;
  uint32_t Vk;
};
const KeyName Keys[] = {
    {SDLK_BACKSPACE, VK_BACK}, {SDLK_TAB, VK_TAB},       {SDLK_RETURN, VK_RETURN}, {SDLK_LSHIFT, VK_SHIFT},
    {SDLK_RSHIFT, VK_SHIFT},   {SDLK_LCTRL, VK_CONTROL}, {SDLK_RCTRL, VK_CONTROL}, {SDLK_LALT, VK_MENU},
    {SDLK_RALT, VK_MENU},      {SDLK_PAUSE, VK_PAUSE},   {SDLK_ESCAPE, VK_ESCAPE}, {SDLK_SPACE, VK_SPACE},
    {SDLK_PAGEUP, VK_PRIOR},   {SDLK_PAGEDOWN, VK_NEXT}, {SDLK_END, VK_END},       {SDLK_HOME, VK_HOME},
    {SDLK_LEFT, VK_LEFT},      {SDLK_UP, VK_UP},         {SDLK_RIGHT, VK_RIGHT},   {SDLK_DOWN, VK_DOWN},
    {SDLK_INSERT, VK_INSERT},  {SDLK_DELETE, VK_DELETE},
};

uint32_t VkOf(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (uint32_t)(key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (uint32_t)(key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (uint32_t)(key - SDLK_F1);
  for (const KeyName &k : Keys)
    if (k.Sdl == key) return k.Vk;
  return 0;
}

SDL_Keycode SdlKeyOf(uint32_t vk) {
  if (vk >= 'A' && vk <= 'Z') return SDLK_a + (SDL_Keycode)(vk - 'A');
  if (vk >= '0' && vk <= '9') return SDLK_0 + (SDL_Keycode)(vk - '0');
  if (vk >= VK_F1 && vk < VK_F1 + 12) return SDLK_F1 + (SDL_Keycode)(vk - VK_F1);
  for (const KeyName &k : Keys)
    if (k.Vk == vk) return k.Sdl;
  return SDLK_UNKNOWN;
}

// The window that takes a keyboard event from a video window: the focus window when it lies
// in the same top-level window, else the window itself.
PLAT_Window KeyTarget(uint32_t nativeId) {
  std::lock_guard<std::mutex> lock(G().Lock);
  PLAT_Window window = FindByNativeId(nativeId);
  PLAT_Window focus = G().Focus;
  if (Find(focus) && (!window || RootOf(focus) == RootOf(window))) return focus;
  return window;
}

PLAT_Window WindowOf(uint32_t nativeId) {
  std::lock_guard<std::mutex> lock(G().Lock);
  return FindByNativeId(nativeId);
}

// OpenGL windows show what is rendered into them; their surfaces are never drawn or shown.
bool HasSurface(SDL_Window *native) { return native && !(SDL_GetWindowFlags(native) & SDL_WINDOW_OPENGL); }

// The keyboard focus follows a video window that gains or loses it: it moves to the window of
// that video window unless it lies there already, and it goes when that video window loses it.
void FollowFocus(uint32_t nativeId, bool gained) {
  PLAT_Window window = 0, focus = 0;
  bool inside = false;
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    window = FindByNativeId(nativeId);
    if (!window) return;
    focus = G().Focus;
    int32_t ox, oy;
    inside = Find(focus) && NativeAncestor(focus, &ox, &oy) == Find(window);
  }
  if (gained && !inside) PLAT_SetFocus(window);
  if (!gained && inside) PLAT_SetFocus(0);
}

void HandleWindowEvent(const SDL_WindowEvent &event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
      if (PLAT_Window window = WindowOf(event.windowID)) PLAT_PostMessage(window, WM_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN: {
      // What was last drawn is shown again at once, also for windows whose thread does not
      // take its messages now (the logo window); the owner still gets its paint message.
      SDL_Window *native = SDL_GetWindowFromID(event.windowID);
      if (HasSurface(native) && SDL_GetWindowSurface(native)) SDL_UpdateWindowSurface(native);
      std::lock_guard<std::mutex> lock(G().Lock);
      if (PLAT_Window window = FindByNativeId(event.windowID)) MarkNeedsPaint(window);
      break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED: {
      {
        std::lock_guard<std::mutex> lock(G().Lock);
        G().FocusNativeId = event.windowID;
      }
      FollowFocus(event.windowID, true);
      break;
    }
    case SDL_WINDOWEVENT_FOCUS_LOST: {
      {
        std::lock_guard<std::mutex> lock(G().Lock);
        if (G().FocusNativeId == event.windowID) G().FocusNativeId = 0;
      }
      FollowFocus(event.windowID, false);
      break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      PLAT_Window window = 0;
      int32_t width = 0, height = 0;
      {
        std::lock_guard<std::mutex> lock(G().Lock);
        window = FindByNativeId(event.windowID);
        if (WindowRecord *record = Find(window)) {
          record->Width = event.data1;
          record->Height = event.data2;
          ClientSizeLocked(*record, &width, &height);
          MarkNeedsPaint(window);
        }
      }
      if (window) {
        DrawScrollBar(window);
        PLAT_PostMessage(window, WM_SIZE, 0, (intptr_t)((width & 0xFFFF) | ((height & 0xFFFF) << 16)));
      }
      break;
    }
    default:
      break;
  }
}

// Every top-level window with a system menu is asked to close, as its close button would.
void AskTopLevelWindowsToClose() {
  std::vector<PLAT_Window> targets;
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    for (size_t i = 0; i < G().Slots.size(); ++i) {
      const WindowRecord &record = G().Slots[i];
      if (record.Used && !record.Parent && (record.Style & WS_SYSMENU))
        targets.push_back((PLAT_Window)((record.Generation << 16) | (i + 1)));
    }
  }
  for (PLAT_Window window : targets) PLAT_PostMessage(window, WM_CLOSE, 0, 0);
}

void HandleEvent(const SDL_Event &event) {
  RunDeviceEventHook(&event);
  switch (event.type) {
    case SDL_QUIT:
      // The session asks the program to end.
      AskTopLevelWindowsToClose();
      break;
    case SDL_SYSWMEVENT:
      // A window of the program destroyed from outside cannot go on showing what the program
      // runs: the program is asked to end, as the session would ask it.
      if (X11DestroyedFromOutside(event)) AskTopLevelWindowsToClose();
      break;
    case SDL_WINDOWEVENT:
      HandleWindowEvent(event.window);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      uint32_t vk = VkOf(event.key.keysym.sym);
      bool down = event.type == SDL_KEYDOWN;
      static bool ctrlHeld = false;  // also for events that carry no modifier state
      if (vk == VK_CONTROL) ctrlHeld = down;
      PLAT_Window target = vk ? KeyTarget(event.key.windowID) : 0;
      if (!target) break;
      intptr_t lParam = 1 | ((intptr_t)(event.key.keysym.scancode & 0xFF) << 16);
      if (!down) lParam |= (intptr_t)0xC0000000u;
      PLAT_PostMessage(target, down ? WM_KEYDOWN : WM_KEYUP, vk, lParam);
      // Control characters have no text event; they come as characters of their keys.
      bool ctrl = ctrlHeld || (event.key.keysym.mod & KMOD_CTRL) != 0;
      if (down && !ctrl && (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE))
        PLAT_PostMessage(target, WM_CHAR, vk, lParam);
      break;
    }
    case SDL_TEXTINPUT: {
      PLAT_Window target = KeyTarget(event.text.windowID);
      if (!target) break;
      for (const char *c = event.text.text; *c; ++c)
        if ((unsigned char)*c >= 32 && (unsigned char)*c < 127) PLAT_PostMessage(target, WM_CHAR, (uint8_t)*c, 1);
      break;
    }
    case SDL_MOUSEMOTION:
      if (PLAT_Window window = WindowOf(event.motion.windowID))
        if (!ScrollBarMouse(window, WM_MOUSEMOVE, event.motion.x, event.motion.y))
          PLAT_PostMessage(window, WM_MOUSEMOVE, 0,
                           (intptr_t)((event.motion.x & 0xFFFF) | ((event.motion.y & 0xFFFF) << 16)));
      break;
    case SDL_MOUSEWHEEL:
      if (PLAT_Window window = WindowOf(event.wheel.windowID)) {
        int32_t steps = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        int32_t delta = std::clamp(steps * PLAT_WheelDelta, -32768, 32767);
        if (delta) PLAT_PostMessage(window, WM_MOUSEWHEEL, (uintptr_t)((uint32_t)(delta & 0xFFFF) << 16), 0);
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      PLAT_Window window = WindowOf(event.button.windowID);
      if (!window) break;
      bool down = event.type == SDL_MOUSEBUTTONDOWN;
      uint32_t message = 0;
      if (event.button.button == SDL_BUTTON_LEFT) message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      if (event.button.button == SDL_BUTTON_RIGHT) message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      if (event.button.button == SDL_BUTTON_MIDDLE) message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      if (message && event.button.button == SDL_BUTTON_LEFT &&
          ScrollBarMouse(window, message, event.button.x, event.button.y))
        break;
      if (message)
        PLAT_PostMessage(window, message, 0, (intptr_t)((event.button.x & 0xFFFF) | ((event.button.y & 0xFFFF) << 16)));
      break;
    }
    default:
      break;
  }
}

// After a batch of events: the top-level window holding the focus is the active one; the
// old and the new active window hear of a change.
void UpdateActivation() {
  PLAT_Window before = 0, after = 0;
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    after = RootOf(FindByNativeId(G().FocusNativeId));
    before = Find(G().Foreground) ? G().Foreground : 0;
    if (after == before) return;
    G().Foreground = after;
  }
  if (before) PLAT_PostMessage(before, WM_ACTIVATE, WA_INACTIVE, (intptr_t)after);
  if (after) PLAT_PostMessage(after, WM_ACTIVATE, WA_ACTIVE, (intptr_t)before);
}

// The pointer is relative motion while it is held and the focused video window has no controls
// of its own; a window with a scroll bar keeps a pointer whose positions lie on its bar.
void UpdatePointerMode() {
  bool relative = false;
  if (S().PointerHolds) {
    std::lock_guard<std::mutex> lock(G().Lock);
    const WindowRecord *record = Find(FindByNativeId(G().FocusNativeId));
    relative = record && !(record->Style & WS_VSCROLL);
  }
  if ((SDL_GetRelativeMouseMode() == SDL_TRUE) != relative) SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE);
}

void RunTasks() {
  Service &s = S();
  std::unique_lock<std::mutex> lock(s.Lock);
  while (!s.Tasks.empty()) {
    Service::Task *task = s.Tasks.front();
    s.Tasks.pop_front();
    s.Current = task;
    lock.unlock();
    // Without its display a task would wait for the server's answer for ever: it is left undone,
    // and its results stay those of a failure.
    if (!X11ConnectionLost()) (*task->Run)();
    lock.lock();
    s.Current = nullptr;
    task->Done = true;
    s.Done.notify_all();
  }
}

// Until a task comes, the X server sends something on its connection (when one is given) or
// 20 ms have passed.
void WaitForWork(int connection) {
  Service &s = S();
  pollfd waits[2] = {{s.WakeFd, POLLIN, 0}, {connection, POLLIN, 0}};
  if (poll(waits, 2, 20) > 0 && (waits[0].revents & POLLIN)) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t taken = read(s.WakeFd, &count, sizeof count);
  }
}

void ServiceBody(std::promise<bool> *ready);
void ServiceMain(std::promise<bool> *ready) {
  ServiceBody(ready);
  S().Leave(Service::Exit::Returned);
}

void ServiceBody(std::promise<bool> *ready) {
  Service &s = S();
  // The kernel keeps its own signal handling, and closing the last window is not a request
  // to quit by itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // A window's drawing surface is the display's own framebuffer, not a texture of a renderer: a
  // renderer would make the window anew with other flags at its first paint, and the window the
  // session had seen (and might be asked to close) would be gone.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Without a display (or with one that cannot be reached) the windows live off screen, unless
  // the user named a video driver.
  bool chosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
  if (!chosen && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  bool up = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (!up && !chosen) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    up = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  }
  if (!up) {
    ready->set_value(false);
    return;
  }
  // One for the process: a thread that wakes this one as it ends never writes to a closed one.
  if (s.WakeFd < 0) s.WakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  ready->set_value(true);
  bool lost = false;
  while (!s.Stop) {
    RunTasks();
    if (!lost) {
      SDL_Event event;
      while (!s.Stop && SDL_PollEvent(&event)) HandleEvent(event);
      if (!s.Stop) {
        UpdateActivation();
        UpdatePointerMode();
      }
      // Without its display the program cannot show what it runs: it is asked to end, once.
      if (X11ConnectionLost()) {
        lost = true;
        AskTopLevelWindowsToClose();
      }
    }
    if (s.Stop) break;
    WaitForWork(lost ? -1 : X11ConnectionFd());
  }
  if (s.Abandon) return;
  RunTasks();
  // The libraries under SDL can no longer talk to a display that is gone: video is left as it is.
  if (lost) return;
  if (s.Cross) SDL_FreeCursor(s.Cross);
  s.Cross = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace

namespace platwin {

// The X connection is lost, and Xlib says so from inside a call on this thread that neither it
// nor SDL can finish without the server. The thread never goes back into that call: the task it
// was in is marked done with the results of a failure, the program is asked to end, the tasks
// that come are left undone as after any loss, and once the service is stopped the thread parks
// for good, so that the process ends without it.
void VideoServeWithoutDisplay() {
  Service &s = S();
  if (std::this_thread::get_id() != s.Id) return;
  {
    std::lock_guard<std::mutex> lock(s.Lock);
    if (s.Current) {
      s.Current->Done = true;
      s.Current = nullptr;
      s.Done.notify_all();
    }
  }
  AskTopLevelWindowsToClose();
  while (!s.Stop) {
    RunTasks();
    WaitForWork(-1);
  }
  RunTasks();
  s.Leave(Service::Exit::Parked);
  for (;;) pause();
}

}  // namespace platwin

namespace {

bool Start() {
  Service &s = S();
  std::unique_lock<std::mutex> lock(s.Lock);
  if (!s.Started) {
    s.Started = true;
    std::promise<bool> ready;
    std::future<bool> result = ready.get_future();
    s.Thread = std::thread(ServiceMain, &ready);
    s.Id = s.Thread.get_id();
    s.Available = result.get();
    if (!s.Available) {
      // The thread tells its end under the lock.
      s.Done.wait(lock, [&] { return s.Exited != Service::Exit::Running; });
      s.Thread.join();
    }
  }
  return s.Available;
}

SDL_Window *Win(void *native) { return static_cast<SDL_Window *>(native); }

}  // namespace

namespace platwin {

bool VideoAvailable() { return Start(); }

bool VideoRun(const std::function<void()> &task) {
  if (!Start()) return false;
  Service &s = S();
  if (std::this_thread::get_id() == s.Id) {
    task();
    return true;
  }
  std::unique_lock<std::mutex> lock(s.Lock);
  if (s.Stop) return false;
  Service::Task entry{&task, false};
  s.Tasks.push_back(&entry);
  s.Wake();
  s.Done.wait(lock, [&] { return entry.Done; });
  return true;
}

void *VideoCreateWindow(const NativeRequest &request, uint32_t *id, std::string *error) {
  SDL_Window *window = nullptr;
  VideoRun([&] {
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (request.Borderless) flags |= SDL_WINDOW_BORDERLESS;
    if (request.SkipTaskbar) flags |= SDL_WINDOW_SKIP_TASKBAR;
    if (request.OpenGl) {
      if (request.Prepare) request.Prepare(request.PrepareUser);
      flags |= SDL_WINDOW_OPENGL;
    }
    window = SDL_CreateWindow(request.Title, request.X, request.Y, request.Width, request.Height, flags);
    if (!window) {
      if (error) *error = SDL_GetError();
      return;
    }
    if (request.Icon) SDL_SetWindowIcon(window, static_cast<SDL_Surface *>(request.Icon));
    if (request.Cursor == PLAT_CursorCross) {
      if (!S().Cross) S().Cross = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
      if (S().Cross) SDL_SetCursor(S().Cross);
    }
    X11Track(window);
    if (request.Visible) SDL_ShowWindow(window);
    *id = SDL_GetWindowID(window);
  });
  return window;
}

void VideoDestroyWindow(void *native) {
  VideoRun([&] {
    X11Forget(native);
    SDL_DestroyWindow(Win(native));
  });
}

void VideoShowWindow(void *native, bool show, bool topmost) {
  VideoRun([&] {
    if (!show) {
      SDL_HideWindow(Win(native));
      return;
    }
    if (topmost) SDL_SetWindowAlwaysOnTop(Win(native), SDL_TRUE);
    SDL_ShowWindow(Win(native));
    SDL_RaiseWindow(Win(native));
  });
}

void VideoRaise(void *native) {
  VideoRun([&] { SDL_RaiseWindow(Win(native)); });
}

void VideoResize(void *native, int32_t width, int32_t height) {
  VideoRun([&] { SDL_SetWindowSize(Win(native), width, height); });
}

void VideoPlace(void *native, int32_t x, int32_t y, int32_t width, int32_t height) {
  VideoRun([&] {
    SDL_SetWindowPosition(Win(native), x, y);
    SDL_SetWindowSize(Win(native), std::max(width, 1), std::max(height, 1));
  });
}

void VideoMaximize(void *native, bool maximize) {
  VideoRun([&] {
    if (maximize)
      SDL_MaximizeWindow(Win(native));
    else
      SDL_RestoreWindow(Win(native));
  });
}

void VideoSetTitle(void *native, const char *title) {
  VideoRun([&] { SDL_SetWindowTitle(Win(native), title); });
}

void VideoFill(void *native, int32_t x, int32_t y, int32_t width, int32_t height, int32_t colour) {
  VideoRun([&] {
    if (!HasSurface(Win(native))) return;
    SDL_Surface *surface = SDL_GetWindowSurface(Win(native));
    if (!surface) return;
    SDL_Rect rect{x, y, width, height};
    SDL_FillRect(surface, &rect,
                 SDL_MapRGB(surface->format, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
    SDL_UpdateWindowSurface(Win(native));
  });
}

}  // namespace platwin

uint32_t PLAT_WindowSystemAvailable() { return VideoAvailable(); }

uint32_t PLAT_DisplayLost() { return X11ConnectionLost() ? 1 : 0; }

uint32_t PLAT_RunOnVideoThread(void (*task)(void *user), void *user) {
  if (!task) return 0;
  return VideoRun([&] { task(user); });
}

uint32_t PLAT_HoldPointer(uint32_t hold) {
  return VideoRun([&] {
    Service &s = S();
    if (hold)
      s.PointerHolds++;
    else if (s.PointerHolds)
      s.PointerHolds--;
    UpdatePointerMode();
  });
}

void PLAT_ShutdownWindowSystem() {
  Service &s = S();
  {
    std::lock_guard<std::mutex> lock(s.Lock);
    // Once shut down, the video system is not started again.
    s.Started = true;
    s.Available = false;
  }
  s.Finish(false);
}

uint32_t PLAT_GetScreenSize(int32_t *width, int32_t *height) {
  bool ok = false;
  VideoRun([&] {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return;
    if (width) *width = mode.w;
    if (height) *height = mode.h;
    ok = true;
  });
  return ok;
}

PLAT_Icon PLAT_LoadIconFromFile(const char *path, int32_t width, int32_t height) {
  if (!path || width <= 0 || height <= 0) return nullptr;
  SDL_Surface *picture = SDL_LoadBMP(path);
  if (!picture) return nullptr;
  SDL_Surface *icon = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (icon && SDL_BlitScaled(picture, nullptr, icon, nullptr) != 0) {
    SDL_FreeSurface(icon);
    icon = nullptr;
  }
  SDL_FreeSurface(picture);
  return icon;
}

uint32_t PLAT_DestroyIcon(PLAT_Icon icon) {
  if (!icon) return 0;
  SDL_FreeSurface(static_cast<SDL_Surface *>(icon));
  return 1;
}

int32_t PLAT_ShowCursor(uint32_t show) {
  int32_t count = 0;
  VideoRun([&] {
    count = show ? ++S().CursorCount : --S().CursorCount;
    SDL_ShowCursor(count >= 0 ? SDL_ENABLE : SDL_DISABLE);
  });
  return count;
}

uint32_t PLAT_StretchBitmap(PLAT_Window window, int32_t x, int32_t y, int32_t width, int32_t height,
                            const PLAT_BitmapInfoHeader *info, const void *pixels) {
  if (!info || !pixels || info->BitCount != 8 || info->Compression != 0 || info->Width <= 0 || info->Height == 0 ||
      info->Size < 40 || width <= 0 || height <= 0)
    return 0;
  void *native = nullptr;
  int32_t ox = 0, oy = 0;
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    WindowRecord *host = NativeAncestor(window, &ox, &oy);
    if (!host) return 0;
    native = host->Native;
  }
  const uint8_t *palette = reinterpret_cast<const uint8_t *>(info) + info->Size;
  const uint8_t *bytes = static_cast<const uint8_t *>(pixels);
  int32_t sourceWidth = info->Width;
  int32_t sourceHeight = info->Height < 0 ? -info->Height : info->Height;
  uint32_t stride = ((uint32_t)sourceWidth + 3u) & ~3u;
  bool ok = false;
  VideoRun([&] {
    SDL_Surface *surface = SDL_GetWindowSurface(Win(native));
    if (!surface) return;
    if (SDL_LockSurface(surface) != 0) return;
    for (int32_t row = 0; row < height; ++row) {
      int32_t ty = oy + y + row;
      if (ty < 0 || ty >= surface->h) continue;
      int32_t sy = (int32_t)((int64_t)row * sourceHeight / height);
      int32_t fileRow = info->Height > 0 ? sourceHeight - 1 - sy : sy;
      for (int32_t column = 0; column < width; ++column) {
        int32_t tx = ox + x + column;
        if (tx < 0 || tx >= surface->w) continue;
        int32_t sx = (int32_t)((int64_t)column * sourceWidth / width);
        const uint8_t *entry = palette + 4 * bytes[(size_t)fileRow * stride + (size_t)sx];
        Uint32 value = SDL_MapRGB(surface->format, entry[2], entry[1], entry[0]);
        uint8_t *target = static_cast<uint8_t *>(surface->pixels) + (size_t)ty * surface->pitch +
                          (size_t)tx * surface->format->BytesPerPixel;
        std::memcpy(target, &value, surface->format->BytesPerPixel);
      }
    }
    SDL_UnlockSurface(surface);
    ok = SDL_UpdateWindowSurface(Win(native)) == 0;
  });
  return ok;
}

uint32_t PLAT_DrawTextLine(PLAT_Window window, int32_t x, int32_t y, int32_t width, int32_t height, const char *text,
                           uint32_t textColour, uint32_t backColour, uint32_t centred) {
  void *native = nullptr;
  int32_t ox = 0, oy = 0;
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    WindowRecord *host = NativeAncestor(window, &ox, &oy);
    if (!host) return 0;
    native = host->Native;
  }
  std::string line = text ? text : "";
  bool ok = false;
  VideoRun([&] {
    SDL_Surface *surface = SDL_GetWindowSurface(Win(native));
    if (!surface) return;
    SDL_Rect area{ox + x, oy + y, width, height};
    SDL_FillRect(surface, &area,
                 SDL_MapRGB(surface->format, (backColour >> 16) & 0xFF, (backColour >> 8) & 0xFF, backColour & 0xFF));
    SDL_SetClipRect(surface, &area);
    Uint32 ink = SDL_MapRGB(surface->format, (textColour >> 16) & 0xFF, (textColour >> 8) & 0xFF, textColour & 0xFF);
    int32_t textWidth = (int32_t)line.size() * 6;
    int32_t left = area.x + (centred ? (width - textWidth) / 2 : 1);
    int32_t top = area.y + (height - 7) / 2;
    for (size_t i = 0; i < line.size(); ++i) {
      unsigned char c = (unsigned char)line[i];
      if (c < 32 || c > 126) c = '?';
      for (int32_t column = 0; column < 5; ++column) {
        uint8_t bits = FontGlyphs[c - 32][column];
        for (int32_t row = 0; row < 7; ++row) {
          if (!(bits & (1 << row))) continue;
          SDL_Rect dot{left + (int32_t)i * 6 + column, top + row, 1, 1};
          SDL_FillRect(surface, &dot, ink);
        }
      }
    }
    SDL_SetClipRect(surface, nullptr);
    ok = SDL_UpdateWindowSurface(Win(native)) == 0;
  });
  return ok;
}

uint32_t PLAT_ReadWindowPixel(PLAT_Window window, int32_t x, int32_t y, uint32_t *colour) {
  void *native = nullptr;
  int32_t ox = 0, oy = 0;
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    WindowRecord *host = NativeAncestor(window, &ox, &oy);
    if (!host) return 0;
    native = host->Native;
  }
  bool ok = false;
  VideoRun([&] {
    SDL_Surface *surface = SDL_GetWindowSurface(Win(native));
    if (!surface || ox + x < 0 || oy + y < 0 || ox + x >= surface->w || oy + y >= surface->h) return;
    if (SDL_LockSurface(surface) != 0) return;
    Uint32 value = 0;
    const uint8_t *source = static_cast<const uint8_t *>(surface->pixels) + (size_t)(oy + y) * surface->pitch +
                            (size_t)(ox + x) * surface->format->BytesPerPixel;
    std::memcpy(&value, source, surface->format->BytesPerPixel);
    SDL_UnlockSurface(surface);
    Uint8 r, g, b;
    SDL_GetRGB(value, surface->format, &r, &g, &b);
    if (colour) *colour = ((uint32_t)r << 16) | ((uint32_t)g << 8) | b;
    ok = true;
  });
  return ok;
}

uint32_t PLAT_PushWindowEvent(PLAT_Window window, uint32_t event, uint32_t code) {
  if (!VideoAvailable()) return 0;
  uint32_t id = 0;
  {
    std::lock_guard<std::mutex> lock(G().Lock);
    int32_t ox, oy;
    if (WindowRecord *host = NativeAncestor(window, &ox, &oy)) id = host->NativeId;
  }
  SDL_Event e{};
  switch (event) {
    case PLAT_EventQuit:
      e.type = SDL_QUIT;
      break;
    case PLAT_EventClose:
    case PLAT_EventFocusGained:
    case PLAT_EventFocusLost:
      if (!id) return 0;
      e.type = SDL_WINDOWEVENT;
      e.window.windowID = id;
      e.window.event = event == PLAT_EventClose         ? SDL_WINDOWEVENT_CLOSE
                       : event == PLAT_EventFocusGained ? SDL_WINDOWEVENT_FOCUS_GAINED
                                                        : SDL_WINDOWEVENT_FOCUS_LOST;
      break;
    case PLAT_EventKeyDown:
    case PLAT_EventKeyUp:
      e.type = event == PLAT_EventKeyDown ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.windowID = id;
      e.key.state = event == PLAT_EventKeyDown ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.sym = SdlKeyOf(code);
      if (e.key.keysym.sym == SDLK_UNKNOWN) return 0;
      e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
      break;
    case PLAT_EventWheel:
      if (!id) return 0;
      e.type = SDL_MOUSEWHEEL;
      e.wheel.windowID = id;
      e.wheel.y = (int32_t)code;
      e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
      break;
    case PLAT_EventButtonDown:
    case PLAT_EventButtonUp:
      if (!id) return 0;
      e.type = event == PLAT_EventButtonDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      e.button.windowID = id;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = event == PLAT_EventButtonDown ? SDL_PRESSED : SDL_RELEASED;
      e.button.x = (int32_t)(code & 0xFFFF);
      e.button.y = (int32_t)(code >> 16);
      break;
    case PLAT_EventMouseMove:
      if (!id) return 0;
      e.type = SDL_MOUSEMOTION;
      e.motion.windowID = id;
      e.motion.x = (int32_t)(code & 0xFFFF);
      e.motion.y = (int32_t)(code >> 16);
      break;
    default:
      return 0;
  }
  return SDL_PushEvent(&e) == 1;
}
