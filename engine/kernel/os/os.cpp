// The logo window: the picture "Logo.bmp" with one line of text under it, shown while the
// kernel starts and stops.
#include "kernel/error/error.h"
#include "kernel/gui/gui.h"
#include "kernel/kernel.h"
#include "kernel/os/os.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Loads a picture into one shared record and shows it centred on the screen, with a text strip
// below it. WIN_CreateStartupPic comes first, since it registers the window class that
// WIN_DrawBitmap needs. Drawing replaces the previous window and handles its messages until the
// first paint. Closing the window keeps the picture loaded, so it can be shown again at shutdown
// without reading the file; WIN_CleanupStartupPic finally frees it.
WIN_LogoPicture WIN_Logo = {nullptr, nullptr};
PLAT_Window WIN_LogoWindow = 0;
PLAT_Window WIN_LogoText = 0;
// Set by the window procedure at a paint and cleared before a new window is made; it ends the
// message loop in WIN_DrawBitmap.
uint32_t WIN_Painted = 0;

const char *const WIN_LogoClassName = "Logo Window Class";

// Height of the text strip under the picture.
constexpr int32_t WIN_TextHeight = 16;
// The largest picture side the reader takes.
constexpr int32_t WIN_MaxSide = 16384;
// Bytes of the information block: the header and a 256-entry colour table.
constexpr uint32_t WIN_InfoSize = 40 + 256 * 4;

// A negative height marks rows stored from the top down, so -200 means 200 rows. The reader's
// limit of 16384 keeps the negation in range.
int32_t WIN_PictureHeight(const PLAT_BitmapInfoHeader *info) { return info->Height < 0 ? -info->Height : info->Height; }

uint32_t WIN_GetU32(const uint8_t *p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
uint16_t WIN_GetU16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }

intptr_t WIN_LogoWindowProc(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  switch (message) {
    case WM_PAINT:
      if (WIN_Logo.Pixels)
        PLAT_StretchBitmap(window, 0, 0, WIN_Logo.Info->Width, WIN_PictureHeight(WIN_Logo.Info), WIN_Logo.Info,
                           WIN_Logo.Pixels);
      // Set even when there is no picture to draw, so a wait for the first paint still ends.
      WIN_Painted = 1;
      return 0;
    case WM_DESTROY:
      PLAT_PostQuitMessage(0);
      return 0;
    default:
      return PLAT_DefWindowProc(window, message, wParam, lParam);
  }
}

void WIN_DestroyLogoWindow() {
  if (WIN_LogoWindow) PLAT_DestroyWindow(WIN_LogoWindow);
  WIN_LogoWindow = 0;
  // The text strip is a child of the logo window and goes with it, so only its handle is cleared.
  WIN_LogoText = 0;
}

void WIN_RefuseBitmap(const char *reason, const char *path) {
  std::string text = std::string(reason) + path + "\n";
  ERR_PushMessage(ERR_Error, ERR_Developer, text.c_str());
}

}  // namespace

PLAT_Window WIN_GetLogoWindow() { return WIN_LogoWindow; }

// Reads an uncompressed 8-bit picture with a 256-entry colour table. Other forms, and files
// that end before their pixels do, are refused with a message; a file that cannot be opened
// or does not begin with "BM" is refused silently. The record changes only on success.
uint32_t WIN_ReadBitmap(const char *path, WIN_LogoPicture *picture) {
  if (!path || !picture) return 0;
  FILE *file = std::fopen(path, "rb");
  if (!file) return 0;
  // 14 bytes of file header and 40 of information header.
  uint8_t head[54];
  size_t got = std::fread(head, 1, sizeof head, file);
  // The signature is tested before the length, so a ten-byte file beginning with "BM" is reported
  // as truncated, while a foreign file of that size is refused without a message.
  if (got < 2 || head[0] != 'B' || head[1] != 'M') {
    std::fclose(file);
    return 0;
  }
  if (got < sizeof head) {
    std::fclose(file);
    WIN_RefuseBitmap("Logo bitmap is truncated: ", path);
    return 0;
  }
  uint32_t headerSize = WIN_GetU32(head + 14);
  int32_t width = (int32_t)WIN_GetU32(head + 18);
  int32_t height = (int32_t)WIN_GetU32(head + 22);
  uint16_t planes = WIN_GetU16(head + 26);
  uint16_t bits = WIN_GetU16(head + 28);
  uint32_t compression = WIN_GetU32(head + 30);
  uint32_t coloursUsed = WIN_GetU32(head + 46);
  // Widened first, because the lowest 32-bit value has no positive counterpart in 32 bits.
  int64_t rows = height < 0 ? -(int64_t)height : (int64_t)height;
  if (headerSize < 40 || headerSize > 65536 || bits != 8 || compression != 0 ||
      (coloursUsed != 0 && coloursUsed != 256) || width <= 0 || width > WIN_MaxSide || rows <= 0 ||
      rows > WIN_MaxSide) {
    std::fclose(file);
    WIN_RefuseBitmap("Logo bitmap is not an uncompressed 8-bit picture with 256 colours: ", path);
    return 0;
  }
  // Rows are padded to a multiple of four bytes: a width of 5 takes 8, a width of 8 stays 8.
  uint32_t stride = ((uint32_t)width + 3u) & ~3u;
  // With both sides at most 16384 this is at most 268435456, which fits the 32-bit size field of
  // the header built below.
  size_t pixelBytes = (size_t)stride * (size_t)rows;
  auto *info = static_cast<uint8_t *>(std::malloc(WIN_InfoSize));
  auto *pixels = static_cast<uint8_t *>(std::malloc(pixelBytes));
  // The file's header may be longer than 40 bytes; seeking by its own size skips the extra part
  // and lands on the colour table. The pixels are read directly behind the table.
  bool complete = info && pixels && std::fseek(file, 14 + (long)headerSize, SEEK_SET) == 0 &&
                  std::fread(info + 40, 1, 1024, file) == 1024 && std::fread(pixels, 1, pixelBytes, file) == pixelBytes;
  std::fclose(file);
  if (!complete) {
    std::free(info);
    std::free(pixels);
    WIN_RefuseBitmap("Logo bitmap is truncated: ", path);
    return 0;
  }
  // The header is rebuilt at 40 bytes whatever its size in the file, so that the colour table at
  // info + 40 follows it directly.
  PLAT_BitmapInfoHeader header = {40, width, height, planes, bits, 0, (uint32_t)pixelBytes, 0, 0, 0, 0};
  std::memcpy(info, &header, sizeof header);
  // The old blocks are freed here, so the record passed in must hold either nulls or blocks from
  // malloc.
  std::free(picture->Pixels);
  std::free(picture->Info);
  picture->Pixels = pixels;
  picture->Info = reinterpret_cast<PLAT_BitmapInfoHeader *>(info);
  return 1;
}

uint32_t WIN_DrawBitmap() {
  if (!WIN_Logo.Pixels) return 0;
  WIN_DestroyLogoWindow();
  // Cleared before the window exists, so that a paint of the previous window cannot end the wait
  // below.
  WIN_Painted = 0;
  int32_t screenWidth = 0, screenHeight = 0;
  PLAT_GetScreenSize(&screenWidth, &screenHeight);
  int32_t pictureHeight = WIN_PictureHeight(WIN_Logo.Info);
  int32_t width = WIN_Logo.Info->Width;
  int32_t height = pictureHeight + WIN_TextHeight;
  // On a 1920 by 1080 screen a 640 by 480 picture makes a window 496 high, placed at 640, 292.
  WIN_LogoWindow =
      PLAT_CreateWindow(WS_EX_TOOLWINDOW, WIN_LogoClassName, "", WS_CHILD | WS_VISIBLE, (screenWidth - width) / 2,
                        (screenHeight - height) / 2, width, height, 0, 0, nullptr);
  if (!WIN_LogoWindow) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Failed to create window.\n");
    return 0;
  }
  PLAT_SetWindowTopmost(WIN_LogoWindow);
  PLAT_UpdateWindow(WIN_LogoWindow);
  WIN_LogoText = PLAT_CreateWindow(0, "STATIC", "Please Wait...", WS_CHILD | WS_VISIBLE | SS_CENTER, 0, pictureHeight,
                                   width, WIN_TextHeight, WIN_LogoWindow, 0, nullptr);
  if (!WIN_LogoText) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Failed to create window.\n");
    return 0;
  }
  PLAT_Message message;
  // Stops at the first paint or when no message is waiting, so it does not block if the paint is
  // late.
  while (!WIN_Painted && PLAT_PeekMessage(&message, WIN_LogoWindow, 1)) {
    PLAT_TranslateMessage(&message);
    PLAT_DispatchMessage(&message);
  }
  return 1;
}

uint32_t WIN_SetLogoText(const char *text) {
  if (!WIN_LogoText) return 0;
  return PLAT_SendMessage(WIN_LogoText, WM_SETTEXT, 0, (intptr_t)(text ? text : "")) != 0;
}

uint32_t OS_SetLogoText(const char *text) { return WIN_SetLogoText(text); }

uint32_t WIN_SetLogoBitmap(const char *path) {
  std::string line = std::string("New logo bitmap: ") + (path ? path : "") + "\n";
  GUI_PrintColorDefine(0, line.c_str());
  WIN_DestroyLogoWindow();
  // On failure the previous picture stays loaded but its window is already gone; a later
  // WIN_ShowCleanupPic would show that old picture.
  if (!WIN_ReadBitmap(path, &WIN_Logo)) {
    GUI_PrintColorDefine(0, "Failed to read logo bitmap\n");
    return 0;
  }
  // The return value tells whether the picture was read, not whether its window came up.
  WIN_DrawBitmap();
  return 1;
}

uint32_t OS_SetLogoBitmap(const char *path) { return WIN_SetLogoBitmap(path); }

uint32_t WIN_CreateStartupPic() {
  if (KRN_IsFirstInstance()) {
    PLAT_WindowClass logoClass = {WIN_LogoClassName, CS_HREDRAW | CS_VREDRAW, WIN_LogoWindowProc,
                                  nullptr,           PLAT_CursorArrow,        PLAT_NoBackground};
    if (!PLAT_RegisterClass(&logoClass))
      ERR_PushMessage(ERR_Error, ERR_Developer, "Failed to register window class.\n");
  }
  if (!WIN_ReadBitmap("Logo.bmp", &WIN_Logo)) return 0;
  WIN_DrawBitmap();
  // A failed draw shows up here: without a text strip WIN_SetLogoText returns 0.
  return WIN_SetLogoText("Starting Kernel...");
}

uint32_t WIN_CloseStartupPic() {
  if (WIN_Logo.Pixels) WIN_DestroyLogoWindow();
  return 1;
}

uint32_t WIN_ShowCleanupPic() {
  if (!WIN_Logo.Pixels) return 0;
  WIN_DrawBitmap();
  return WIN_SetLogoText("Cleaning Kernel...");
}

uint32_t WIN_CleanupStartupPic() {
  if (WIN_Logo.Pixels) {
    // The window goes before the pixels, since a paint would read them, and before its class,
    // which cannot be unregistered while a window uses it.
    WIN_DestroyLogoWindow();
    std::free(WIN_Logo.Pixels);
    std::free(WIN_Logo.Info);
    // The nulls make a second call skip the freeing and make WIN_DrawBitmap and WIN_ShowCleanupPic
    // return 0.
    WIN_Logo = {nullptr, nullptr};
  }
  // Done even when no picture was loaded, because the class is registered before the picture is
  // read.
  if (KRN_IsFirstInstance()) PLAT_UnregisterClass(WIN_LogoClassName);
  return 1;
}
