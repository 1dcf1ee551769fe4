// OpenGL for windows of their own over SDL2: the device and context tables, the desktop mode,
// pixel formats chosen by making the window for each request, contexts and buffer swaps.
#include "platform/gl/gl.h"
#include <SDL2/SDL.h>
#include <GL/gl.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/handles/handles.h"
#include "platform/window/x11.h"

namespace {

struct DeviceRecord {
  uint16_t Generation = 1;
  bool Used = false;
  PLAT_Window Window = 0;
  uint32_t Chosen = 0;  // the number of the format chosen last, 0 for none
  bool FormatSet = false;
  SDL_GLContext Probe = nullptr;  // the context that showed the chosen format works, not yet taken
};

struct ContextRecord {
  uint16_t Generation = 1;
  bool Used = false;
  SDL_GLContext Context = nullptr;
};

struct Tables {
  std::mutex Lock;
  std::vector<DeviceRecord> Devices;
  std::vector<ContextRecord> Contexts;
  uint32_t FormatCounter = 0;
};

// Never destroyed: contexts may still be deleted while the process ends.
Tables &T() {
  static Tables *tables = new Tables;
  return *tables;
}

thread_local std::string LastError;

uint32_t Fail(const std::string &why) {
  LastError = why;
  return 0;
}

using plathandles::Allocate;
using plathandles::FindIn;
using plathandles::Release;

// With the lock held: the native window of the device's window, or null.
SDL_Window *NativeOf(const DeviceRecord &device) {
  return static_cast<SDL_Window *>(PLAT_GetNativeWindow(device.Window));
}

// The native window of a device, or null with the reason kept.
SDL_Window *DeviceWindow(PLAT_GlDevice handle) {
  SDL_Window *native = nullptr;
  {
    std::lock_guard<std::mutex> lock(T().Lock);
    DeviceRecord *device = FindIn(T().Devices, handle);
    if (!device) {
      LastError = "Invalid device context.";
      return nullptr;
    }
    native = NativeOf(*device);
  }
  if (!native) LastError = "The window has gone.";
  return native;
}

// The video thread's step before the window for a request is made.
void SetAttributes(void *user) {
  const PLAT_PixelFormatRequest &request = *static_cast<const PLAT_PixelFormatRequest *>(user);
  int channel = request.ColorBits >= 24 ? 8 : request.ColorBits >= 15 ? 5 : request.ColorBits / 3;
  int accum = request.AccumBits / 4;
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, request.AlphaBits);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, request.DepthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, request.StencilBits);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accum);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accum);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accum);
  SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, accum);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, request.DoubleBuffer ? 1 : 0);
}

uint8_t Attribute(SDL_GLattr attribute) {
  int value = 0;
  if (SDL_GL_GetAttribute(attribute, &value) != 0) return 0;
  return (uint8_t)std::clamp(value, 0, 255);
}

// Reads the bits of the calling thread's current context.
void Describe(PLAT_PixelFormat *format) {
  format->RedBits = Attribute(SDL_GL_RED_SIZE);
  format->GreenBits = Attribute(SDL_GL_GREEN_SIZE);
  format->BlueBits = Attribute(SDL_GL_BLUE_SIZE);
  format->AlphaBits = Attribute(SDL_GL_ALPHA_SIZE);
  format->ColorBits = (uint8_t)(format->RedBits + format->GreenBits + format->BlueBits + format->AlphaBits);
  format->DepthBits = Attribute(SDL_GL_DEPTH_SIZE);
  format->StencilBits = Attribute(SDL_GL_STENCIL_SIZE);
  format->AccumBits = (uint8_t)(Attribute(SDL_GL_ACCUM_RED_SIZE) + Attribute(SDL_GL_ACCUM_GREEN_SIZE) +
                                Attribute(SDL_GL_ACCUM_BLUE_SIZE) + Attribute(SDL_GL_ACCUM_ALPHA_SIZE));
  const char *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
  std::snprintf(format->Renderer, sizeof format->Renderer, "%s", renderer ? renderer : "");
}

// SDL loads the OpenGL library with the first OpenGL window and unloads it with the last one.
// A window can go on the thread that owns it (its frame closed, the main window thread ending)
// while another thread still holds a context made for it, and the library must stay for that
// context's last calls: every context holds the library, from before it is made until it is
// deleted. The count is SDL's, so it changes on the video thread, as window creation does.
void HoldLibrary(void *) { SDL_GL_LoadLibrary(nullptr); }
void ReleaseLibrary(void *) { SDL_GL_UnloadLibrary(); }

// Deletes a context made by MakeContext and lets go of the library it held.
void DeleteContext(SDL_GLContext context) {
  SDL_GL_DeleteContext(context);
  PLAT_RunOnVideoThread(ReleaseLibrary, nullptr);
}

// A context for the native window, with the calling thread's current context kept as it was.
SDL_GLContext MakeContext(SDL_Window *native, PLAT_PixelFormat *format) {
  SDL_Window *previousWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext previous = SDL_GL_GetCurrentContext();
  if (!PLAT_RunOnVideoThread(HoldLibrary, nullptr)) {
    LastError = "The video system is not available.";
    return nullptr;
  }
  SDL_GLContext context = SDL_GL_CreateContext(native);
  if (!context) {
    LastError = SDL_GetError();
    PLAT_RunOnVideoThread(ReleaseLibrary, nullptr);
    return nullptr;
  }
  if (format) Describe(format);
  SDL_GL_MakeCurrent(previous ? previousWindow : nullptr, previous);
  return context;
}

struct DesktopQuery {
  PLAT_DesktopMode *Mode;
  bool Done;
};

void ReadDesktop(void *user) {
  DesktopQuery &query = *static_cast<DesktopQuery *>(user);
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return;
  float diagonal = 0, horizontal = 0, vertical = 0;
  if (SDL_GetDisplayDPI(0, &diagonal, &horizontal, &vertical) != 0 || horizontal <= 0 || vertical <= 0)
    horizontal = vertical = 96;
  PLAT_DesktopMode &out = *query.Mode;
  out.Width = mode.w;
  out.Height = mode.h;
  out.BitsPerPixel = (int32_t)SDL_BYTESPERPIXEL(mode.format) * 8;
  out.RefreshRate = mode.refresh_rate;
  out.WidthMm = (int32_t)(mode.w * 25.4 / horizontal + 0.5);
  out.HeightMm = (int32_t)(mode.h * 25.4 / vertical + 0.5);
  query.Done = true;
}

}  // namespace

uint32_t PLAT_GlGetDesktopMode(PLAT_DesktopMode *mode) {
  if (!mode) return Fail("No mode record given.");
  *mode = PLAT_DesktopMode{};
  DesktopQuery query{mode, false};
  if (!PLAT_RunOnVideoThread(ReadDesktop, &query) || !query.Done) return Fail("The video system is not available.");
  return 1;
}

PLAT_GlDevice PLAT_GlGetDevice(PLAT_Window window) {
  if (!PLAT_IsWindow(window)) return Fail("No such window.");
  std::lock_guard<std::mutex> lock(T().Lock);
  DeviceRecord *device = nullptr;
  PLAT_GlDevice handle = Allocate(T().Devices, &device);
  if (!handle) return Fail("Too many device contexts.");
  device->Window = window;
  return handle;
}

uint32_t PLAT_GlReleaseDevice(PLAT_GlDevice handle) {
  SDL_GLContext probe = nullptr;
  {
    std::lock_guard<std::mutex> lock(T().Lock);
    DeviceRecord *device = FindIn(T().Devices, handle);
    if (!device) return Fail("Invalid device context.");
    probe = device->Probe;
    Release(device);
  }
  if (probe && !platwin::X11ConnectionLost()) DeleteContext(probe);
  return 1;
}

uint32_t PLAT_GlChoosePixelFormat(PLAT_GlDevice handle, const PLAT_PixelFormatRequest *request,
                                  PLAT_PixelFormat *format) {
  if (!request || !format) return Fail("No pixel-format request given.");
  PLAT_Window window = 0;
  SDL_GLContext stale = nullptr;
  {
    std::lock_guard<std::mutex> lock(T().Lock);
    DeviceRecord *device = FindIn(T().Devices, handle);
    if (!device) return Fail("Invalid device context.");
    if (device->FormatSet) return Fail("The window's pixel format is set already.");
    window = device->Window;
    stale = device->Probe;
    device->Probe = nullptr;
    device->Chosen = 0;
  }
  if (stale) DeleteContext(stale);
  PLAT_PixelFormatRequest copy = *request;
  char reason[256] = "";
  if (!PLAT_RemakeOpenGlWindow(window, SetAttributes, &copy, reason, sizeof reason)) return Fail(reason);
  SDL_Window *native = static_cast<SDL_Window *>(PLAT_GetNativeWindow(window));
  if (!native) return Fail("The window has gone.");
  *format = PLAT_PixelFormat{};
  SDL_GLContext probe = MakeContext(native, format);
  if (!probe) return 0;
  std::lock_guard<std::mutex> lock(T().Lock);
  DeviceRecord *device = FindIn(T().Devices, handle);
  if (!device) {
    DeleteContext(probe);
    return Fail("Invalid device context.");
  }
  device->Probe = probe;
  if (++T().FormatCounter == 0) ++T().FormatCounter;
  device->Chosen = T().FormatCounter;
  return device->Chosen;
}

uint32_t PLAT_GlSetPixelFormat(PLAT_GlDevice handle, uint32_t format) {
  std::lock_guard<std::mutex> lock(T().Lock);
  DeviceRecord *device = FindIn(T().Devices, handle);
  if (!device) return Fail("Invalid device context.");
  if (device->FormatSet) return Fail("The window's pixel format is set already.");
  if (!format || format != device->Chosen) return Fail("The pixel format was not chosen for this window.");
  device->FormatSet = true;
  return 1;
}

PLAT_GlContext PLAT_GlCreateContext(PLAT_GlDevice handle) {
  SDL_Window *native = nullptr;
  SDL_GLContext context = nullptr;
  {
    std::lock_guard<std::mutex> lock(T().Lock);
    DeviceRecord *device = FindIn(T().Devices, handle);
    if (!device) return Fail("Invalid device context.");
    if (!device->FormatSet) return Fail("The window has no pixel format.");
    native = NativeOf(*device);
    // The context that tried the format is the first context of the window.
    context = device->Probe;
    device->Probe = nullptr;
  }
  if (!context) {
    if (!native) return Fail("The window has gone.");
    context = MakeContext(native, nullptr);
    if (!context) return 0;
  }
  std::lock_guard<std::mutex> lock(T().Lock);
  ContextRecord *record = nullptr;
  PLAT_GlContext result = Allocate(T().Contexts, &record);
  if (!result) {
    DeleteContext(context);
    return Fail("Too many rendering contexts.");
  }
  record->Context = context;
  return result;
}

uint32_t PLAT_GlMakeCurrent(PLAT_GlDevice device, PLAT_GlContext context) {
  if (!device && !context) {
    if (platwin::X11ConnectionLost()) return 1;
    if (SDL_GL_MakeCurrent(nullptr, nullptr) != 0) return Fail(SDL_GetError());
    return 1;
  }
  SDL_Window *native = nullptr;
  SDL_GLContext gl = nullptr;
  {
    std::lock_guard<std::mutex> lock(T().Lock);
    DeviceRecord *d = FindIn(T().Devices, device);
    ContextRecord *c = FindIn(T().Contexts, context);
    if (!d || !c) return Fail("Invalid device or rendering context.");
    native = NativeOf(*d);
    gl = c->Context;
  }
  if (!native) return Fail("The window has gone.");
  if (platwin::X11ConnectionLost()) return Fail("The display has gone.");
  if (SDL_GL_MakeCurrent(native, gl) != 0) return Fail(SDL_GetError());
  return 1;
}

uint32_t PLAT_GlDeleteContext(PLAT_GlContext handle) {
  SDL_GLContext context = nullptr;
  {
    std::lock_guard<std::mutex> lock(T().Lock);
    ContextRecord *record = FindIn(T().Contexts, handle);
    if (!record) return Fail("Invalid rendering context.");
    context = record->Context;
    Release(record);
  }
  // With the display gone the context went with it: a call would wait on the dead connection.
  if (!platwin::X11ConnectionLost()) DeleteContext(context);
  return 1;
}

uint32_t PLAT_GlSwapBuffers(PLAT_GlDevice handle) {
  SDL_Window *native = DeviceWindow(handle);
  if (!native) return 0;
  if (SDL_GL_GetCurrentWindow() != native) return Fail("The window's context is not current here.");
  if (platwin::X11ConnectionLost()) return Fail("The display has gone.");
  SDL_GL_SwapWindow(native);
  return 1;
}

uint32_t PLAT_GlGetDrawableSize(PLAT_GlDevice handle, int32_t *width, int32_t *height) {
  SDL_Window *native = DeviceWindow(handle);
  if (!native) return 0;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(native, &w, &h);
  if (width) *width = w;
  if (height) *height = h;
  return 1;
}

void *PLAT_GlGetProcAddress(const char *name) { return name ? SDL_GL_GetProcAddress(name) : nullptr; }

const char *PLAT_GlGetError() { return LastError.c_str(); }
