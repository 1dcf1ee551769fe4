// The kernel's windows and sound: the main window thread with its module windows and
// activation callbacks, the logo window, and background wave playback.
#pragma once
#include <cstdint>
#include "platform/window/window.h"

typedef uint32_t (*WIN_ActivationCallback)(uint32_t active);

// Main window thread and module windows.
uint32_t WIN_StartupMainWindow();
uint32_t WIN_CleanupMainWindow();
PLAT_Window WIN_CreateChildWindow(const char *title, uint32_t style, PLAT_WindowProc proc, int32_t x, int32_t y,
                                  int32_t width, int32_t height);
intptr_t WIN_ChildWindowProc(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);
PLAT_Window WIN_GetMainWindow();
PLAT_Window WIN_GetClientWindow();
uint32_t WIN_InstallActivationCallback(WIN_ActivationCallback callback);
uint32_t WIN_RemoveActivationCallback(WIN_ActivationCallback callback);

// Logo window.
uint32_t OS_SetLogoText(const char *text);
uint32_t WIN_SetLogoText(const char *text);
uint32_t OS_SetLogoBitmap(const char *path);
uint32_t WIN_SetLogoBitmap(const char *path);
uint32_t WIN_CreateStartupPic();
uint32_t WIN_CloseStartupPic();
uint32_t WIN_ShowCleanupPic();
uint32_t WIN_CleanupStartupPic();
uint32_t WIN_DrawBitmap();
// The loaded logo picture: the 40-byte header (with its colour table behind it) and the
// pixel rows; both null when no picture is loaded.
struct WIN_LogoPicture {
  uint8_t *Pixels;
  PLAT_BitmapInfoHeader *Info;
};
uint32_t WIN_ReadBitmap(const char *path, WIN_LogoPicture *picture);
// The logo window, 0 when none is shown.
PLAT_Window WIN_GetLogoWindow();

// Wave playback.
class WaveStreamClass;
uint32_t OS_PlayWave(const char *path, uint32_t loop);
uint32_t OS_StopWave();
uint32_t WIN_PlayWave(const char *path, uint32_t loop);
WaveStreamClass *WIN_OpenWaveStream(const char *path);
uint32_t WIN_DeleteWaveStream(WaveStreamClass *stream);
