// Frame recording of a target screen: one AVI stream of uncompressed frames, or numbered TGA files listed in an IFL
// file, each with a start, a step per frame drawn and a stop, over the recording state that the screen owns.
#pragma once
#include <cstdint>

struct PLAT_AviFile;
struct PLAT_AviOutStream;
struct PLAT_AviStreamHeader;
struct PLAT_AviCompressOptions;
struct PLAT_AviBitmapHeader;

// The recording state of a screen. The screen sets the rectangle (SCREEN_SetRecordedRectangle), the kind and the rate
// and allocates the frame buffer before a start; the recorders keep the rest.
struct SCREEN_Recording {
  uint32_t X = 0, Y = 0, Width = 0, Height = 0;  // the recorded rectangle in window pixels, lower-left corner
  uint64_t FrameBytes = 0;                        // 3 x Width x Height: one frame read back, rows packed
  uint8_t *FrameBuffer = nullptr;  // owned by the screen, SCREEN_FrameBufferSize bytes
  uint32_t FrameCounter = 0;       // frames recorded since the start, refused ones included
  uint32_t Recording = 0;
  uint32_t Kind = 1;  // 0: one AVI stream; any other value: a TGA sequence with its IFL list
  uint32_t RateNumerator = 25, RateDenominator = 1;  // the AVI stream's frames per second
  // AVI recorder: the file, its stream and the compressed stream the frames go through, each null when absent.
  PLAT_AviFile *AviFile = nullptr;
  PLAT_AviOutStream *AviStream = nullptr;
  PLAT_AviOutStream *AviCompressed = nullptr;
  // TGA recorder: the base name (owned) and the header that starts every file.
  char *BaseName = nullptr;
  uint8_t TgaHeader[18] = {};
  // Fills the frame buffer with the rectangle: FrameBytes bytes, blue, green, red, rows bottom first and packed.
  // Null: read from the current OpenGL context's frame buffer.
  void (*ReadBack)(SCREEN_Recording *recording) = nullptr;
  void *ReadBackContext = nullptr;  // the read-back's own
};

// Sets the recorded rectangle and the frame size that follows from it.
void SCREEN_SetRecordedRectangle(SCREEN_Recording *recording, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
// The bytes the frame buffer must hold: a frame with its rows packed, or with them padded to four bytes as the AVI
// stream stores them, whichever is more.
uint64_t SCREEN_FrameBufferSize(const SCREEN_Recording &recording);

// AVI: BaseName.avi, created or truncated. The start gives 1 when the recording runs; a failed start has released
// whatever it opened.
uint32_t AVI_StartStreaming(SCREEN_Recording *recording, const char *baseName);
void AVI_SetStreamInfo(SCREEN_Recording *recording, PLAT_AviStreamHeader *header);
// Chooses the compression (uncompressed frames): 1, or 0 with the recording stopped.
uint32_t AVI_SetSaveOptions(SCREEN_Recording *recording, PLAT_AviCompressOptions *options);
void AVI_SetBitmapInfo(SCREEN_Recording *recording, PLAT_AviBitmapHeader *format);
// Reads the frame back and writes it at the frame counter's position; 0 when the frame is refused (the recording
// goes on, the number is used up).
uint32_t AVI_StreamFrame(SCREEN_Recording *recording);
uint32_t AVI_StopStreaming(SCREEN_Recording *recording);

// TGA sequence: BaseName_000000.tga and on, listed in BaseName.ifl, which the start creates anew. The start gives 0
// when the list cannot be created.
uint32_t IFL_StartStreaming(SCREEN_Recording *recording, const char *baseName);
// Reads the frame back, writes its file and lists it; 0 when the file or the list cannot be written.
uint32_t IFL_StreamFrame(SCREEN_Recording *recording);
uint32_t IFL_StopStreaming(SCREEN_Recording *recording);

// Stop the recording with a message when the display mode no longer has the recorded size: 1 while it has, else 0.
uint32_t AVI_StreamResolutionCheck(SCREEN_Recording *recording, uint32_t modeWidth, uint32_t modeHeight);
uint32_t IFL_StreamResolutionCheck(SCREEN_Recording *recording, uint32_t modeWidth, uint32_t modeHeight);
uint32_t SCREEN_StreamResolutionCheck(SCREEN_Recording *recording, uint32_t modeWidth, uint32_t modeHeight);
