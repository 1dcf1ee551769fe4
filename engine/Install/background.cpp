// The background window over the dialog unit's frameless window: the picture read once, drawn
// once into the window's off-screen surface, which the window paints from whenever it shows.
#include "Install/background.h"

#include <string>

#include "Install/bitmap.h"
#include "Install/dialogs.h"
#include "Install/settings.h"
#include "Install/setup.h"
#include "platform/dialog/dialog.h"

namespace {

PLAT_Window *Window = nullptr;
PLAT_Icon *Icon = nullptr;
BackgroundImage Image;

}  // namespace

PLAT_Window *BackgroundWindow() { return Window; }

uint32_t CreateBackgroundWindow() {
  std::string why;
  if (!ReadBitmapFile(InstallerSettings.backgroundImageFile, &Image, &why)) {
    // The run ends with exit code 1, but not without saying why: the box is the first window.
    const char *file = InstallerSettings.backgroundImageFile;
    AddProgressText("Failed to read background bitmap %s: %s", file, why.c_str());
    ShowSetupMessage("Failed to read background bitmap %s: %s", file, why.c_str());
    return 0;
  }
  // Without a display there is no window to make.
  if (!PLAT_InitDialogs()) return ShowSetupError("Failed to register window class");
  Icon = PLAT_LoadIcon(InstallerSettings.windowIconFile, 16);
  const std::string title = BuildSetupTitle();
  int width = 0, height = 0;
  PLAT_GetScreenSize(&width, &height);
  PLAT_Window *window = PLAT_CreateWindow(title.c_str(), width, height, Icon);
  if (!window) return ShowSetupError("Failed to create background window");
  Window = window;
  BackgroundWindowProc(window, BackgroundCreate);
  return 1;
}

uint32_t DestroyBackgroundWindow() {
  if (Window) {
    BackgroundWindowProc(Window, BackgroundDestroy);
    PLAT_DestroyWindow(Window);
    Window = nullptr;
  }
  FreeBitmap(&Image);
  PLAT_FreeIcon(Icon);
  Icon = nullptr;
  return 1;
}

void BackgroundWindowProc(PLAT_Window *window, uint32_t message) {
  PLAT_Surface *surface = PLAT_WindowSurface(window);
  switch (message) {
    case BackgroundCreate:
      DrawBitmapToDC(surface, 0, 0, PLAT_SurfaceWidth(surface), PLAT_SurfaceHeight(surface), Image);
      PLAT_ShowWindow(window);
      RunSetupSequence();
      break;
    case BackgroundDestroy:
    default:
      // The surface goes with the window.
      break;
  }
}
