// OpenGL for windows of their own: the desktop mode, pixel formats, rendering contexts made
// current on the calling thread, buffer swaps and entry points, over SDL2's GL contexts on Mesa.
//
// A window's device context (PLAT_GlDevice) is what its pixel format is set on and what its
// rendering contexts draw into. X11 and EGL fix the visual when a native window is made, so
// choosing a pixel format makes the window's native window again for the request and tries a
// context on it: a request that gives no context is no format, and the next request makes the
// next window. Any format Mesa offers is taken, its software renderer included; the renderer
// is named with the format.
#pragma once
#include <cstdint>
#include "platform/window/window.h"

struct PLAT_DesktopMode {
  int32_t Width, Height;      // pixels
  int32_t BitsPerPixel;       // bits a pixel takes in memory
  int32_t RefreshRate;        // Hz; 0 when the display does not say
  int32_t WidthMm, HeightMm;  // physical size, from the display's DPI or 96 DPI where it has none
};
// 1 with the first display's mode; 0 (the mode zeroed) when the video system is not available.
uint32_t PLAT_GlGetDesktopMode(PLAT_DesktopMode *mode);

// What a pixel format is asked to have: colour bits without alpha (16, 24 or 32), alpha, depth,
// stencil and accumulation bits, and a back buffer.
struct PLAT_PixelFormatRequest {
  uint8_t ColorBits, AlphaBits, DepthBits, StencilBits, AccumBits, DoubleBuffer;
};
// What a format has: colour bits (red, green, blue and alpha together), depth, stencil and
// accumulation bits, each colour channel, and the renderer that draws it.
struct PLAT_PixelFormat {
  uint8_t ColorBits, DepthBits, StencilBits, AccumBits, RedBits, GreenBits, BlueBits, AlphaBits;
  char Renderer[128];
};

// Handles of devices and contexts: 0 is none; a stale handle fails cleanly.
typedef uint32_t PLAT_GlDevice;
typedef uint32_t PLAT_GlContext;

// The device context of a window (0 when there is no such window) and its release, which also
// drops a format chosen and not taken.
PLAT_GlDevice PLAT_GlGetDevice(PLAT_Window window);
uint32_t PLAT_GlReleaseDevice(PLAT_GlDevice device);

// The format for the request and its description: a number (not 0) that PLAT_GlSetPixelFormat
// takes, or 0 when the request gives no context (PLAT_GlGetError says why). Each call makes the
// window's native window again; refused once a format is set on the device.
uint32_t PLAT_GlChoosePixelFormat(PLAT_GlDevice device, const PLAT_PixelFormatRequest *request,
                                  PLAT_PixelFormat *format);
// Sets the format last chosen on the device, once.
uint32_t PLAT_GlSetPixelFormat(PLAT_GlDevice device, uint32_t format);

// A rendering context for the device's format, not made current; 0 on failure.
PLAT_GlContext PLAT_GlCreateContext(PLAT_GlDevice device);
// Makes the context current for the device on the calling thread; (0, 0) makes none current.
uint32_t PLAT_GlMakeCurrent(PLAT_GlDevice device, PLAT_GlContext context);
uint32_t PLAT_GlDeleteContext(PLAT_GlContext context);
// Shows the back buffer; the device's context must be current on the calling thread.
uint32_t PLAT_GlSwapBuffers(PLAT_GlDevice device);
// The size in pixels of what the device's contexts draw into.
uint32_t PLAT_GlGetDrawableSize(PLAT_GlDevice device, int32_t *width, int32_t *height);
// The entry point of that name (null when the driver has none).
void *PLAT_GlGetProcAddress(const char *name);
// Why the calling thread's last failing call of this unit failed.
const char *PLAT_GlGetError();
