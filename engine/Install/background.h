// The background window: it covers the screen with the product's picture, carries the setup
// title, owns every dialog and message box of the run and runs the setup sequence once it shows.
#pragma once
#include <cstdint>

struct PLAT_Window;

// What the background window's procedure is told.
enum : uint32_t { BackgroundCreate = 0, BackgroundDestroy = 1 };

// 1 once the window was made and the setup sequence ran; 0 when the picture cannot be read (the
// program then ends with exit code 1).
uint32_t CreateBackgroundWindow();
uint32_t DestroyBackgroundWindow();
void BackgroundWindowProc(PLAT_Window *window, uint32_t message);
// The window while it exists, else null.
PLAT_Window *BackgroundWindow();
