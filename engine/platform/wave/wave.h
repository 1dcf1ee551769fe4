// Wave output and input: PCM sample buffers queued to the sound device in order, each reported
// back through the device callback once played (output, over OpenAL) or filled (input, from
// SDL's audio capture).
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
enum : uint32_t { WOM_OPEN = 955, WOM_CLOSE = 956, WOM_DONE = 957, WIM_OPEN = 958, WIM_CLOSE = 959, WIM_DATA = 960 };

// Result codes.
enum : uint32_t {
  MMSYSERR_NOERROR = 0,
  MMSYSERR_ERROR = 1,
  MMSYSERR_ALLOCATED = 4,
  MMSYSERR_INVALHANDLE = 5,
  MMSYSERR_NODRIVER = 6,
  MMSYSERR_NOMEM = 7,
  MMSYSERR_BADERRNUM = 9,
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

struct PLAT_WaveInDevice;
typedef PLAT_WaveInDevice *PLAT_WaveIn;

// Called with WIM_DATA (param1 the header, its BytesRecorded set, WHDR_DONE set and WHDR_INQUEUE
// clear) on the capture thread for each filled buffer, and on the calling thread for the buffers
// that a stop or a reset hands back; WIM_OPEN and WIM_CLOSE on the thread that opens or closes.
// Unlike the output's, it may queue buffers again (PLAT_WaveInAddBuffer) from inside.
typedef void (*PLAT_WaveInCallback)(PLAT_WaveIn device, uint32_t message, void *instance, void *param1, void *param2);

// Opens the default capture device for 8- or 16-bit PCM, mono or stereo, at the format's rate
// exactly (the capture is converted to it where the device's own differs); the device waits
// for PLAT_WaveInStart. MMSYSERR_NODRIVER without a capture driver or device, MMSYSERR_ALLOCATED
// for a device in use, WAVERR_BADFORMAT for a format it does not take, MMSYSERR_ERROR else.
uint32_t PLAT_WaveInOpen(PLAT_WaveIn *device, const PLAT_WaveFormat *format, PLAT_WaveInCallback callback,
                         void *instance);
uint32_t PLAT_WaveInPrepareHeader(PLAT_WaveIn device, PLAT_WaveHeader *header);
// WAVERR_STILLPLAYING while the buffer is queued.
uint32_t PLAT_WaveInUnprepareHeader(PLAT_WaveIn device, PLAT_WaveHeader *header);
// Queues a prepared buffer behind those already queued; the capture fills them in order.
uint32_t PLAT_WaveInAddBuffer(PLAT_WaveIn device, PLAT_WaveHeader *header);
uint32_t PLAT_WaveInStart(PLAT_WaveIn device);
// Stops capturing; a partly filled buffer is handed back, the empty ones stay queued. When it
// returns, no capture callback runs any more.
uint32_t PLAT_WaveInStop(PLAT_WaveIn device);
// Stops capturing and hands every queued buffer back, in order.
uint32_t PLAT_WaveInReset(PLAT_WaveIn device);
// WAVERR_STILLPLAYING while buffers are queued.
uint32_t PLAT_WaveInClose(PLAT_WaveIn device);
// The text of an error result of the wave input, at most size bytes with its terminating zero;
// MMSYSERR_BADERRNUM for a result without one.
uint32_t PLAT_WaveInGetErrorText(uint32_t result, char *text, uint32_t size);
