// Frame recording of a target screen: the AVI recorder over the platform's AVI writer and the TGA-sequence
// recorder with its IFL list, both fed by one read-back of the recorded rectangle per frame.
#include "modules/vr/classes/prs/camera/screen/Streaming/streaming.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/memory/memory.h"
#include "platform/avi/avi.h"

namespace {

// The 64-bit factor keeps the row and frame products from wrapping at 32 bits.
uint64_t PackedRowBytes(const SCREEN_Recording &recording) { return 3ull * recording.Width; }
// Rounds the row up to a multiple of four, as AVI bitmaps need: width 5 gives 15 bytes and becomes
// 16, width 4 gives 12 and stays 12.
uint64_t PaddedRowBytes(const SCREEN_Recording &recording) { return (PackedRowBytes(recording) + 3) & ~3ull; }
uint64_t PaddedFrameBytes(const SCREEN_Recording &recording) { return PaddedRowBytes(recording) * recording.Height; }

void Report(const char *text) { ERR_PushMessage(ERR_Error, ERR_User, text); }

void ReportNamed(const char *prefix, const std::string &name) {
  const std::string text = prefix + ("\"" + name + "\".\n");
  Report(text.c_str());
}

// The rectangle from the frame buffer of the current context.
void ReadFromContext(SCREEN_Recording *recording) {
  // With alignment 1 OpenGL writes the rows back to back. Its default of 4 would pad them, and
  // both PadRows and the TGA writer count on packed rows.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(static_cast<GLint>(recording->X), static_cast<GLint>(recording->Y),
               static_cast<GLsizei>(recording->Width), static_cast<GLsizei>(recording->Height), GL_BGR,
               GL_UNSIGNED_BYTE, recording->FrameBuffer);
}

// A read function set in the recording replaces the OpenGL read. It has to fill the same buffer in
// the same form: packed rows of three bytes a pixel.
bool ReadBack(SCREEN_Recording *recording) {
  if (recording->FrameBuffer == nullptr) return false;
  (recording->ReadBack != nullptr ? recording->ReadBack : ReadFromContext)(recording);
  return true;
}

// Spreads the packed rows of the frame buffer to the AVI row size in place, last row first, the padding zeroed.
void PadRows(SCREEN_Recording *recording) {
  const uint64_t packed = PackedRowBytes(*recording), padded = PaddedRowBytes(*recording);
  if (packed == padded) return;
  // Each row moves to a higher or equal offset, so going upwards would overwrite rows not yet
  // moved. With width 5 and height 3, row 2 goes from byte 30 to 32, row 1 from 15 to 16, and row
  // 0 stays.
  for (uint64_t row = recording->Height; row-- > 0;) {
    uint8_t *target = recording->FrameBuffer + row * padded;
    // Source and target can overlap, as when 15 bytes move up by one, so memcpy would not do.
    std::memmove(target, recording->FrameBuffer + row * packed, packed);
    std::memset(target + packed, 0, padded - packed);
  }
}

// Writes all the bytes, however many: the file calls take 32-bit counts.
bool WriteAll(FILE_Handle *file, const uint8_t *bytes, uint64_t count) {
  // Pieces of 1 GiB fit the 32-bit count: 2.5 GiB goes out as two full pieces and a half one. A
  // short write ends the loop with false.
  constexpr uint64_t Piece = 1u << 30;
  while (count > 0) {
    const uint32_t part = static_cast<uint32_t>(count < Piece ? count : Piece);
    if (FILE_WriteBinary(bytes, part, file) != part) return false;
    bytes += part;
    count -= part;
  }
  return true;
}

std::string FrameName(const char *baseName, uint32_t frame) {
  // Sixteen bytes hold the longest case: underscore, ten digits, ".tga" and the terminator. Frame
  // 7 of "clip" becomes "clip_000007.tga".
  char number[16];
  std::snprintf(number, sizeof number, "_%06u.tga", frame);
  return baseName + std::string(number);
}

// Releases whatever the start had opened so far and returns 0, so that a failing step can return
// this call directly.
uint32_t StopFailedStart(SCREEN_Recording *recording, const char *text) {
  Report(text);
  AVI_StopStreaming(recording);
  return 0;
}

// The recorder's own stop function is passed in, as the two hold different resources. A change of
// either dimension ends the recording.
uint32_t ResolutionCheck(SCREEN_Recording *recording, uint32_t modeWidth, uint32_t modeHeight,
                         uint32_t (*stop)(SCREEN_Recording *)) {
  if (modeWidth == recording->Width && modeHeight == recording->Height) return 1;
  Report("Screen resolution must not be changed during streaming to file. Streaming stoped.\n");
  stop(recording);
  return 0;
}

}  // namespace

void SCREEN_SetRecordedRectangle(SCREEN_Recording *recording, uint32_t x, uint32_t y, uint32_t width,
                                 uint32_t height) {
  recording->X = x;
  recording->Y = y;
  recording->Width = width;
  recording->Height = height;
  // The size of the packed frame, which is what the TGA file stores; 640 by 480 gives 921600
  // bytes.
  recording->FrameBytes = 3ull * width * height;
}

// The buffer must be allocated by this size, because PadRows widens the frame in place: 5 by 3
// pixels are read as 45 bytes but end as 48.
uint64_t SCREEN_FrameBufferSize(const SCREEN_Recording &recording) {
  const uint64_t padded = PaddedFrameBytes(recording);
  return padded > recording.FrameBytes ? padded : recording.FrameBytes;
}

uint32_t AVI_StartStreaming(SCREEN_Recording *recording, const char *baseName) {
  // A recording still under way is ended first, so its handles are released before new ones
  // replace them.
  AVI_StopStreaming(recording);
  const std::string name = std::string(baseName != nullptr ? baseName : "") + ".avi";
  if (!PLAT_AviFileOpenWrite(&recording->AviFile, name.c_str())) {
    Report("Failed to open video file.\n");
    return 0;
  }
  PLAT_AviStreamHeader header;
  AVI_SetStreamInfo(recording, &header);
  if (!PLAT_AviFileCreateStream(recording->AviFile, &recording->AviStream, &header))
    return StopFailedStart(recording, "Failed to create video stream.\n");
  PLAT_AviCompressOptions options;
  // A plain return is enough here: AVI_SetSaveOptions has already reported and released
  // everything.
  if (!AVI_SetSaveOptions(recording, &options)) return 0;
  if (!PLAT_AviMakeCompressedStream(&recording->AviCompressed, recording->AviStream, &options))
    return StopFailedStart(recording, "Failed to create compressed video stream.\n");
  PLAT_AviBitmapHeader format;
  // The format is set on the compressed stream, the one that AVI_StreamFrame writes to.
  AVI_SetBitmapInfo(recording, &format);
  if (!PLAT_AviStreamSetFormat(recording->AviCompressed, 0, &format, sizeof format))
    return StopFailedStart(recording, "Failed to set video stream format.\n");
  // Set only after every step has succeeded; a failed start leaves the 0 that AVI_StopStreaming
  // wrote.
  recording->Recording = 1;
  recording->FrameCounter = 0;
  return 1;
}

void AVI_SetStreamInfo(SCREEN_Recording *recording, PLAT_AviStreamHeader *header) {
  *header = PLAT_AviStreamHeader{};
  std::memcpy(header->type, "vids", 4);
  // Frames per second are rate divided by scale, so fractions are exact: 30000 over 1001 is about
  // 29.97.
  header->scale = recording->RateDenominator;
  header->rate = recording->RateNumerator;
  // The largest frame as it is stored, its rows padded.
  const uint64_t frameBytes = PaddedFrameBytes(*recording);
  // The field has 32 bits, so a larger frame is given as the maximum instead of a wrapped, small
  // number.
  header->suggestedBufferSize = frameBytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(frameBytes);
  header->right = static_cast<int32_t>(recording->Width);
  header->bottom = static_cast<int32_t>(recording->Height);
}

uint32_t AVI_SetSaveOptions(SCREEN_Recording *recording, PLAT_AviCompressOptions *options) {
  *options = PLAT_AviCompressOptions{};
  if (PLAT_AviSaveOptions(recording->AviStream, options)) return 1;
  return StopFailedStart(recording, "Streaming aborted.\n");
}

void AVI_SetBitmapInfo(SCREEN_Recording *recording, PLAT_AviBitmapHeader *format) {
  *format = PLAT_AviBitmapHeader{};
  format->size = sizeof(PLAT_AviBitmapHeader);
  format->width = static_cast<int32_t>(recording->Width);
  // A positive height means the bottom row comes first, which is the order glReadPixels delivers,
  // so no flip is needed.
  format->height = static_cast<int32_t>(recording->Height);
  format->planes = 1;
  format->bitCount = 24;
  format->compression = 0;
  const uint64_t frameBytes = PaddedFrameBytes(*recording);
  // For uncompressed bitmaps a size of 0 is allowed, and stands in when the frame does not fit 32
  // bits.
  format->sizeImage = frameBytes > UINT32_MAX ? 0 : static_cast<uint32_t>(frameBytes);
}

uint32_t AVI_StreamFrame(SCREEN_Recording *recording) {
  if (recording->AviCompressed == nullptr || !ReadBack(recording)) return 0;
  PadRows(recording);
  // The position advances even when the write then fails, so it is not used twice. A frame refused
  // before this point takes no position.
  const uint32_t position = recording->FrameCounter++;
  if (!PLAT_AviStreamWrite(recording->AviCompressed, position, 1, recording->FrameBuffer, PaddedFrameBytes(*recording),
                           0)) {
    Report("Failed to write frame to video stream.\n");
    return 0;
  }
  return 1;
}

uint32_t AVI_StopStreaming(SCREEN_Recording *recording) {
  recording->Recording = 0;
  // Released in the reverse order of their making: the compressed stream, the stream beneath it,
  // then the file.
  PLAT_AviOutStreamRelease(recording->AviCompressed);
  PLAT_AviOutStreamRelease(recording->AviStream);
  PLAT_AviFileRelease(recording->AviFile);
  // The nulls keep a second stop from releasing the same handles again, and make AVI_StreamFrame
  // refuse further frames.
  recording->AviCompressed = nullptr;
  recording->AviStream = nullptr;
  recording->AviFile = nullptr;
  return 1;
}

uint32_t IFL_StartStreaming(SCREEN_Recording *recording, const char *baseName) {
  IFL_StopStreaming(recording);
  const char *base = baseName != nullptr ? baseName : "";
  const size_t length = std::strlen(base);
  // The name is copied because each later frame builds its file names from it, when the caller's
  // text may be gone.
  recording->BaseName = static_cast<char *>(MEM_GetMem(static_cast<uint32_t>(length + 1)));
  if (recording->BaseName == nullptr) return 0;
  std::memcpy(recording->BaseName, base, length + 1);
  // The list holds this recording's frames only.
  const std::string listName = std::string(base) + ".ifl";
  // Opening for writing and closing at once leaves an empty list, to which each frame then appends
  // its line.
  FILE_Handle *list = FILE_OpenFile(listName.c_str(), FILE_ModeWrite | FILE_ModeText);
  if (list == nullptr) {
    ReportNamed("IFL_Open, Failed to open ILF file ", listName);
    IFL_StopStreaming(recording);
    return 0;
  }
  FILE_CloseFile(list);
  uint8_t *header = recording->TgaHeader;
  std::memset(header, 0, sizeof recording->TgaHeader);
  header[2] = 2;  // uncompressed true colour
  // Width and height are stored low byte first: 1920 becomes 128 and 7, since 7 * 256 + 128 =
  // 1920.
  header[12] = static_cast<uint8_t>(recording->Width);
  header[13] = static_cast<uint8_t>(recording->Width >> 8);
  header[14] = static_cast<uint8_t>(recording->Height);
  header[15] = static_cast<uint8_t>(recording->Height >> 8);
  header[16] = 24;
  // Bit 5 is clear, which puts the origin at the bottom left, matching the row order of the
  // read-back.
  header[17] = 8;
  recording->Recording = 1;
  recording->FrameCounter = 0;
  return 1;
}

uint32_t IFL_StreamFrame(SCREEN_Recording *recording) {
  if (recording->BaseName == nullptr || !ReadBack(recording)) return 0;
  // The number is used up before the file is opened, so a frame that fails leaves a gap in the
  // numbering.
  const std::string frameName = FrameName(recording->BaseName, recording->FrameCounter++);
  const std::string listName = std::string(recording->BaseName) + ".ifl";
  FILE_Handle *image = FILE_OpenFile(frameName.c_str(), FILE_ModeWrite);
  if (image == nullptr) {
    ReportNamed("TGA_Open, Failed to create TGA file ", frameName);
    return 0;
  }
  // TGA rows have no padding, so the buffer is written as read, without PadRows. The pixels are
  // skipped if the header could not be written.
  const bool written = WriteAll(image, recording->TgaHeader, sizeof recording->TgaHeader) &&
                       WriteAll(image, recording->FrameBuffer, recording->FrameBytes);
  FILE_CloseFile(image);
  // The list is opened and closed for each frame, so no file handle has to be kept between frames.
  FILE_Handle *list = FILE_OpenFile(listName.c_str(), FILE_ModeAppend | FILE_ModeText);
  if (list == nullptr) {
    ReportNamed("IFL_Open, Failed to open ILF file ", listName);
    return 0;
  }
  const std::string line = frameName + "\n";
  FILE_PrintFile(list, line.c_str());
  FILE_CloseFile(list);
  return written ? 1 : 0;
}

uint32_t IFL_StopStreaming(SCREEN_Recording *recording) {
  // BaseName marks an open recording: null makes IFL_StreamFrame refuse frames and lets this
  // function run again without a second free.
  if (recording->BaseName != nullptr) MEM_FreeMem(&recording->BaseName);
  recording->BaseName = nullptr;
  recording->Recording = 0;
  return 1;
}

uint32_t AVI_StreamResolutionCheck(SCREEN_Recording *recording, uint32_t modeWidth, uint32_t modeHeight) {
  return ResolutionCheck(recording, modeWidth, modeHeight, AVI_StopStreaming);
}

uint32_t IFL_StreamResolutionCheck(SCREEN_Recording *recording, uint32_t modeWidth, uint32_t modeHeight) {
  return ResolutionCheck(recording, modeWidth, modeHeight, IFL_StopStreaming);
}

uint32_t SCREEN_StreamResolutionCheck(SCREEN_Recording *recording, uint32_t modeWidth, uint32_t modeHeight) {
  // Kind 0 is the AVI recorder, and any other value takes the TGA sequence. The choice must match
  // the recorder that was started, or the wrong resources are released.
  return recording->Kind == 0 ? AVI_StreamResolutionCheck(recording, modeWidth, modeHeight)
                              : IFL_StreamResolutionCheck(recording, modeWidth, modeHeight);
}
