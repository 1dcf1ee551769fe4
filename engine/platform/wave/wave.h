// Wave output: PCM sample buffers queued to the sound device in order, each reported back
// through the device callback once played, over OpenAL.
#pragma once
#include <cstdint>

struct PLAT_WaveFormat {
  uint16_t FormatTag;  // 1: PCM
  uint16_t Channels;
  uint32_t SamplesPerSec;
  uint32_t AvgBytesPerSec;
  uint16_t BlockAlign;
  uint16_t BitsPerSample;
  uint16_t ExtraSize;
};

// One buffer of samples. User is the caller's own word; Flags carry the states below.
struct PLAT_WaveHeader {
  void *Data;
  uint32_t BufferLength;
  uint32_t BytesRecorded;
  uintptr_t User;
  uint32_t Flags;
  uint32_t Reserved;
};

enum : uint32_t { WHDR_DONE = 0x01, WHDR_PREPARED = 0x02, WHDR_INQUEUE = 0x10 };

// Callback messages.
enum : uint32_t { WOM_OPEN = 955, WOM_CLOSE = 956, WOM_DONE = 957 };

// Result codes.
enum : uint32_t {
  MMSYSERR_NOERROR = 0,
  MMSYSERR_ERROR = 1,
  MMSYSERR_ALLOCATED = 4,
  MMSYSERR_INVALHANDLE = 5,
  MMSYSERR_NODRIVER = 6,
  MMSYSERR_NOMEM = 7,
  MMSYSERR_INVALPARAM = 11,
  WAVERR_BADFORMAT = 32,
  WAVERR_STILLPLAYING = 33,
  WAVERR_UNPREPARED = 34,
  WAVERR_SYNC = 35
};

struct PLAT_WaveOutDevice;
typedef PLAT_WaveOutDevice *PLAT_WaveOut;

// Called on the device's own thread (WOM_DONE, param1 the header) and, for buffers returned
// by a reset, on the thread that resets. It must not call back into the device.
typedef void (*PLAT_WaveOutCallback)(PLAT_WaveOut device, uint32_t message, void *instance, void *param1, void *param2);

// Opens the default output device for 8- or 16-bit PCM, mono or stereo.
uint32_t PLAT_WaveOutOpen(PLAT_WaveOut *device, const PLAT_WaveFormat *format, PLAT_WaveOutCallback callback,
                          void *instance);
uint32_t PLAT_WaveOutPrepareHeader(PLAT_WaveOut device, PLAT_WaveHeader *header);
uint32_t PLAT_WaveOutUnprepareHeader(PLAT_WaveOut device, PLAT_WaveHeader *header);
// Queues a prepared buffer behind those already queued; playing starts with the first.
uint32_t PLAT_WaveOutWrite(PLAT_WaveOut device, PLAT_WaveHeader *header);
// Stops at once and hands every queued buffer back as done.
uint32_t PLAT_WaveOutReset(PLAT_WaveOut device);
uint32_t PLAT_WaveOutClose(PLAT_WaveOut device);
