// The "wintext" module: WinTextClass, the object "~/Output/Text" and the one text window of the
// process, which shows the kernel's text-line buffer and follows every print.
#pragma once
#include <cstdint>

#include "kernel/gui/gui.h"
#include "kernel/os/os.h"

struct MODULE_ClassGlueRecord;

// The module's class, methods and (empty) exports, as the module registers them.
const MODULE_ClassGlueRecord *WINTEXT_GetModuleTables();

// The module's own start-up and clean-up. A start-up that fails says why and takes back the
// object, the context and the window it made.
uint32_t WINTEXT_Startup();
uint32_t WINTEXT_Update();
uint32_t WINTEXT_Cleanup();
// How the start-up installs its print callback: GUI_InstallCallBack unless replaced (tests make
// it fail); null puts it back.
typedef uint32_t (*WINTEXT_CallbackInstaller)(GUI_OutputCallback callback);
void WINTEXT_SetCallbackInstaller(WINTEXT_CallbackInstaller install);

// The output callback: records that lines were added and asks the window's thread to follow.
uint32_t WINTEXT_OnPrint(const char *text, uint32_t colour);
// The window's procedure, run on the main window thread.
intptr_t WINTEXT_WindowProc(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Opens the window ("Failed to create standard window.\n" and 0 when it cannot be made) and
// destroys it (0 when there was none); both run through the window's thread.
uint32_t WINTEXT_CreateWindow();
uint32_t WINTEXT_DestroyWindow();

// The script functions' work: maximise or restore, and the four scroll requests; 1, or 0 when
// there is no window to act on.
uint32_t WINTEXT_Toggle();
uint32_t WINTEXT_Scroll(uint32_t request);
// Chooses the off-screen mode's font: 1 when it was made.
uint32_t WINTEXT_SelectFont(const char *face, int32_t points);

// What the module holds, as the window's thread sees it (for tools and tests).
struct WINTEXT_View {
  PLAT_Window Window;
  uint32_t FastDraw, CloseEndsEngine, Maximised;
  int32_t ClientWidth, ClientHeight, LineHeight, Position, Maximum;
  uint32_t HasSurface, HasFont;
};
WINTEXT_View WINTEXT_GetView();
// The client area's pixels (0xRRGGBB, row by row) of the rectangle as drawn, read on the window's
// thread after the repaint that waits, so that no paint runs meanwhile: 1, or 0 without a window.
// Pixels outside the window read as white.
uint32_t WINTEXT_ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t *pixels);
// The off-screen mode starts with "System" at this many points.
constexpr int32_t WINTEXT_SystemPoints = 16;
