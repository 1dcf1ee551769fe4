// The "opengl" module's exports: the graphics mode records and the calls with which the GL client
// opens, reads, draws into, swaps and closes the one OpenGL output window.
#pragma once
#include <cstdint>

struct MODULE_ClassGlueRecord;

// The OpenGL output's mode record. The module keeps two: the current mode ("Windowed"), whose
// size follows the output window's client area, and the desktop mode read at start-up
// ("FullScreen"), whose size the output window is made with.
struct GFX_ModeInfo {
  char description[64];  // the desktop mode, as "1024x768x32 85Hz"
  char modeName[16];
  int32_t width;         // pixels
  int32_t height;        // pixels
  double sizeX;          // metres
  double sizeY;          // metres
  uint8_t colorBits[4];  // 0: nothing fills them
};

// The bit counts of a pixel format: a request (red, green and blue unused there) or the format
// chosen for the output window.
struct GFX_PixelFormatBits {
  uint8_t colorBits, depthBits, stencilBits, accumBits, redBits, greenBits, blueBits, alphaBits;
};

// The output window's drawing context for font work; 0 while no output window exists.
typedef uint32_t GFX_DeviceContext;

// The module's class, methods and exports, as the module registers them.
const MODULE_ClassGlueRecord *GFX_GetModuleTables();

// The module's update entry: runs the graphics object's method calls that arrived on other
// threads since the last frame, on the frame thread. 1.
uint32_t GFX_Update();

// Opens the output window titled with the name (kept as the view-port name; null keeps the
// current one), chooses its pixel format, makes the rendering context current on the calling
// thread and prints the implementation report. 1, or 0 with nothing left open; refused while
// the window is open.
uint32_t GFX_SetGfxMode(const char *windowName);
// Deletes the rendering context and destroys the output window; with nothing open it warns.
// 0 when a deletion failed; the handles are forgotten in every case.
uint32_t GFX_RestoreGfxMode();
// Draws the test picture (the four-corner gradient) and swaps; 0 without an output window.
uint32_t GFX_TestScreen();
// Shows the back buffer; 0 without an output window.
uint32_t GFX_SwapBuffers();
// Copies the current mode record, never half-updated; 0 (info untouched) without an output window.
uint32_t GFX_GetModeInfo(GFX_ModeInfo *info);
// Reports every pending OpenGL error as "<caller>, OpenGL, <text>\n", oldest first. 1.
uint32_t GFX_ErrorReport(const char *caller);
GFX_DeviceContext GFX_GetDeviceContext();
