// The AVI reader: the first video stream of a file and its frame getter from the platform's video library; each
// frame's image points at the getter's pixels, which are packed red first, rows bottom first.
#include "modules/video/avi/avi.h"

#include <cstring>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "platform/avi/avi.h"

namespace {

// One message: the text, the file name and the rest.
uint32_t RefuseNamed(uint16_t line, const char *function, uint32_t level, const char *text, const char *name,
                     const char *rest) {
  GUI_StringClass message;
  message.AddString(text).AddString(name).AddString(rest);
  return VIDEO_Refuse(__FILE__, line, function, level, message.GetData());
}

uint32_t RefuseFrame(uint16_t line, const char *text, uint32_t frame) {
  GUI_StringClass message;
  message.AddString(text).AddUnsigned(frame).AddString(".\n");
  return VIDEO_Refuse(__FILE__, line, "AVI_GetImage", ERR_User, message.GetData());
}

// The texts of a frame by its depth.
struct FormatRow {
  uint32_t bitCount;
  const char *bits;
  const char *layout;
};
const FormatRow Formats[] = {
    {16, VIDEO_Bits5551, VIDEO_LayoutRGBA},
    {24, VIDEO_Bits888, VIDEO_LayoutRGB},
    {32, VIDEO_Bits8888, VIDEO_LayoutRGBA},
};

}  // namespace

uint32_t AVI_Open(const char *fileName, VIDEO_Video *video) {
  AVI_VideoData *data = static_cast<AVI_VideoData *>(MEM_GetMem(sizeof(AVI_VideoData)));
  video->readerData = data;
  if (data == nullptr)
    return RefuseNamed((uint16_t)__LINE__, __func__, ERR_Administrator,
                       "AVI_Open, Failed to allocate AVI specific video data (\"", fileName, "\").\n");
  std::memset(data, 0, sizeof(AVI_VideoData));
  // The file is opened as the kernel opens files: a backslash separates directories.
  char *hostName = STR_StringDup(fileName);
  if (hostName != nullptr) FILE_ConvertBackslashToSlash(hostName);
  const uint32_t opened = hostName != nullptr && PLAT_AviStreamOpenFromFile(&data->stream, hostName);
  if (hostName != nullptr) MEM_FreeMem(&hostName);
  if (!opened) {
    MEM_FreeMem(&video->readerData);
    video->readerData = nullptr;
    return RefuseNamed((uint16_t)__LINE__, __func__, ERR_Debug, "AVI_Open, Failed to open AVI video stream \"",
                       fileName, "\".\n");
  }
  PLAT_AviStreamInfo info{};
  if (!PLAT_AviStreamInfoGet(data->stream, &info)) {
    PLAT_AviStreamRelease(data->stream);
    MEM_FreeMem(&video->readerData);
    video->readerData = nullptr;
    return RefuseNamed((uint16_t)__LINE__, __func__, ERR_User, "AVI_Open, Failed to get stream info from AVI video \"",
                       fileName, "\".\n");
  }
  data->frameGetter = PLAT_AviStreamGetFrameOpen(data->stream);
  if (data->frameGetter == nullptr) {
    PLAT_AviStreamRelease(data->stream);
    MEM_FreeMem(&video->readerData);
    video->readerData = nullptr;
    return RefuseNamed((uint16_t)__LINE__, __func__, ERR_User,
                       "AVI_Open, Failed to open frame from AVI video stream \"", fileName, "\".\n");
  }
  video->frameCount = info.length;
  // A scale of 0 states no rate: 0 frames per second rather than a division by zero.
  video->framesPerSecond = info.scale == 0 ? 0 : info.rate / info.scale;
  std::memset(&data->image, 0, sizeof(VIDEO_Image));
  video->Close = AVI_Close;
  video->GetImage = AVI_GetImage;
  video->isOpen = 1;
  GUI_StringClass text;
  text.AddString("Opened image: ").AddString(fileName).AddString("\n");
  VIDEO_Inform(__FILE__, (uint16_t)__LINE__, __func__, text.GetData());
  return 1;
}

VIDEO_Image *AVI_GetImage(VIDEO_Video *video, uint32_t frame) {
  if (video == nullptr || video->readerData == nullptr) return nullptr;
  AVI_VideoData *data = static_cast<AVI_VideoData *>(video->readerData);
  const PLAT_AviFrame *bitmap = PLAT_AviStreamGetFrame(data->frameGetter, frame);
  if (bitmap == nullptr) {
    RefuseFrame((uint16_t)__LINE__, "AVI_Open, Failed to get bitmap for frame ", frame);
    return nullptr;
  }
  const FormatRow *format = nullptr;
  for (const FormatRow &row : Formats)
    if (row.bitCount == bitmap->bitCount) format = &row;
  // The image keeps the last good frame's size, texts and pixels.
  if (format == nullptr || bitmap->bits == nullptr) {
    RefuseFrame((uint16_t)__LINE__, "AVI_Open, Invalid pixel format in frame ", frame);
    return nullptr;
  }
  VIDEO_Image &image = data->image;
  image.pixels = const_cast<uint8_t *>(bitmap->bits);
  VIDEO_SetText(image.bits, format->bits);
  VIDEO_SetText(image.layout, format->layout);
  // The getter gives rows bottom first whatever the sign of the file's height: the height is positive.
  image.width = bitmap->width;
  image.height = bitmap->height;
  image.widthF = static_cast<float>(image.width);
  image.heightF = static_cast<float>(image.height);
  return &image;
}

uint32_t AVI_Close(VIDEO_Video *video) {
  if (video == nullptr) return 0;
  VIDEO_SetClosed(video);
  if (video->readerData == nullptr) return 0;
  AVI_VideoData *data = static_cast<AVI_VideoData *>(video->readerData);
  PLAT_AviStreamGetFrameClose(data->frameGetter);
  PLAT_AviStreamRelease(data->stream);
  MEM_FreeMem(&video->readerData);
  video->readerData = nullptr;
  VIDEO_Inform(__FILE__, (uint16_t)__LINE__, __func__, "Closed image.\n");
  return 1;
}
