// The "video" module: the reader chosen by a file's extension, the default entries of a closed record, one pixel
// read as floats, and the module's records with the platform's video library set up and released.
#include "modules/video/video.h"

#include <cstring>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/string/string.h"
#include "modules/video/avi/avi.h"
#include "modules/video/ifl/ifl.h"
#include "modules/video/tga/tga.h"
#include "platform/avi/avi.h"
#include "shared/module.h"

const char VIDEO_Bits888[4] = {'8', '8', '8', 0};
const char VIDEO_Bits8888[4] = {'8', '8', '8', '8'};
const char VIDEO_Bits5551[4] = {'5', '5', '5', '1'};
const char VIDEO_LayoutRGB[4] = {'R', 'G', 'B', 0};
const char VIDEO_LayoutRGBA[4] = {'R', 'G', 'B', 'A'};

void VIDEO_SetText(char target[4], const char text[4]) {
  uint32_t word;
  std::memcpy(&word, text, 4);
  std::memcpy(target, &word, 4);
}

uint32_t VIDEO_IsText(const char field[4], const char text[4]) {
  uint32_t a, b;
  std::memcpy(&a, field, 4);
  std::memcpy(&b, text, 4);
  return a == b;
}

uint32_t VIDEO_Refuse(const char *sourceFile, uint16_t line, const char *function, uint32_t level, const char *text) {
  ERR_PushMessageDefine(sourceFile, line, function, ERR_Error, level, text);
  return 0;
}

void VIDEO_Inform(const char *sourceFile, uint16_t line, const char *function, const char *text) {
  ERR_PushMessageDefine(sourceFile, line, function, ERR_Information, ERR_Administrator, text);
}

uint32_t VIDEO_CloseInterfaceError(VIDEO_Video *) {
  return VIDEO_Refuse(__FILE__, (uint16_t)__LINE__, __func__, ERR_Administrator,
                      "VIDEO_Close, Interface function not defined.\n");
}

VIDEO_Image *VIDEO_GetImageInterfaceError(VIDEO_Video *, uint32_t) {
  VIDEO_Refuse(__FILE__, (uint16_t)__LINE__, __func__, ERR_Administrator,
               "VIDEO_GetImage, Interface function not defined.\n");
  return nullptr;
}

void VIDEO_SetClosed(VIDEO_Video *video) {
  video->isOpen = 0;
  video->Close = VIDEO_CloseInterfaceError;
  video->GetImage = VIDEO_GetImageInterfaceError;
}

namespace {

// The readers by extension, tried in this order; a name whose last part has no point goes to the first.
struct ReaderRow {
  const char *extension;
  uint32_t (*open)(const char *fileName, VIDEO_Video *video);
};
const ReaderRow Readers[] = {{".tga", TGA_Open}, {".avi", AVI_Open}, {".ifl", IFL_Open}};

// The last part of a path: after its last "/" or "\\" (lists and names written on Windows use the second).
const char *LastPart(const char *path) {
  const char *part = path;
  for (const char *c = path; *c != 0; c++)
    if (*c == '/' || *c == '\\') part = c + 1;
  return part;
}

uint32_t VIDEO_Startup() {
  MODULE_PrintBanner("video", "startup");
  return PLAT_AviFileInit();
}

uint32_t VIDEO_Cleanup() {
  MODULE_PrintBanner("video", "cleanup");
  return PLAT_AviFileExit();
}

}  // namespace

uint32_t VIDEO_Open(const char *fileName, VIDEO_Video *video) {
  if (fileName == nullptr)
    return VIDEO_Refuse(__FILE__, (uint16_t)__LINE__, __func__, ERR_Developer,
                        "VIDEO_Open, File name must not be NULL.\n");
  if (video == nullptr)
    return VIDEO_Refuse(__FILE__, (uint16_t)__LINE__, __func__, ERR_Developer,
                        "VIDEO_Open, Video structure reference must not be NULL.\n");
  VIDEO_SetClosed(video);
  // Only the name's last part has an extension: a point in a directory ("../maps/sky") is none.
  const char *extension = STR_CharInStringRev(LastPart(fileName), '.');
  if (extension == nullptr) return TGA_Open(fileName, video);
  for (const ReaderRow &reader : Readers)
    if (STR_StringCompareInsen(extension, reader.extension)) return reader.open(fileName, video);
  GUI_StringClass text;
  text.AddString("VIDEO_Open, \"")
      .AddString(fileName)
      .AddString("\", Unsupported image file format \"")
      .AddString(extension + 1)
      .AddString("\".\n");
  return VIDEO_Refuse(__FILE__, (uint16_t)__LINE__, __func__, ERR_User, text.GetData());
}

uint32_t VIDEO_ReadPixel4f(const VIDEO_Image *image, uint32_t x, uint32_t y, float rgba[4]) {
  if (!VIDEO_IsText(image->bits, VIDEO_Bits888) && !VIDEO_IsText(image->bits, VIDEO_Bits8888)) return 0;
  const uint64_t index = static_cast<uint64_t>(image->width) * y + x;
  const double scale = 1.0 / 255.0;
  if (VIDEO_IsText(image->layout, VIDEO_LayoutRGB)) {
    const uint8_t *pixel = image->pixels + 3 * index;
    for (int i = 0; i < 3; i++) rgba[i] = static_cast<float>(pixel[i] * scale);
    rgba[3] = 1.0f;
    return 1;
  }
  if (VIDEO_IsText(image->layout, VIDEO_LayoutRGBA)) {
    const uint8_t *pixel = image->pixels + 4 * index;
    for (int i = 0; i < 4; i++) rgba[i] = static_cast<float>(pixel[i] * scale);
    return 1;
  }
  return 0;
}

MODULE_BEGIN_EXPORTS
MODULE_EXPORT(VIDEO_Open)
MODULE_EXPORT(VIDEO_ReadPixel4f)
MODULE_END_EXPORTS
MODULE_NO_IMPORTS
MODULE_DEFINE("video", VIDEO_Startup, nullptr, VIDEO_Cleanup)
