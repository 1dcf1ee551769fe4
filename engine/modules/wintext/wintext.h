// The "wintext" module: WinTextClass, the object "~/Output/Text" and the one text window of the
// process, which shows the kernel's text-line buffer and follows every print.
#pragma once
#include <cstdint>

#include "kernel/os/os.h"

struct MODULE_ClassGlueRecord;

// The module's class, methods and (empty) exports, as the module registers them.
const MODULE_ClassGlueRecord *WINTEXT_GetModuleTables();

// The module's own start-up and clean-up.
uint32_t WINTEXT_Startup();
uint32_t WINTEXT_Cleanup();

// The output callback: records that lines were added and asks the window's thread to follow.
uint32_t WINTEXT_OnPrint(const char *text, uint32_t colour);
// The window's procedure, run on the main window thread.
intptr_t WINTEXT_WindowProc(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Opens the window ("Failed to create standard window.\n" and 0 when it cannot be made) and
// destroys it (0 when there was none); both run through the window's thread.
uint32_t WINTEXT_CreateWindow();
uint32_t WINTEXT_DestroyWindow();

// The script functions: maximise or restore, and the four scroll requests.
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
// The off-screen mode starts with "System" at this many points.
constexpr int32_t WINTEXT_SystemPoints = 16;
