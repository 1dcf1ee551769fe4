// The background wave player: a playback thread that reads a sound stream in blocks and
// feeds a ring of device buffers.
#pragma once
#include <atomic>
#include <cstdint>
#include "kernel/os/WavePlay/WaveStream.h"
#include "kernel/sync/sync.h"
#include "platform/wave/wave.h"

// Gathers the state of one playback in a single object: the output device, the block of buffers
// behind BufferSet, the stream and the thread record. Playing, Running and Loop are atomic, so
// threads can exchange them without holding Lock. Copying is deleted, so a copy can never share
// these raw handles and pointers.
class WavePlayClass {
 public:
  PLAT_WaveOut Device = nullptr;
  SYNC_CriticalSection Lock;
  SYNC_Semaphore BufferDoneEvent = nullptr;
  uint32_t FreeBuffers = 0;
  uint8_t *BufferSet = nullptr;
  uint32_t BufferSize = 0;
  uint32_t BufferCount = 0;
  uint32_t CurrentBuffer = 0;
  std::atomic<uint32_t> Playing{0};
  WaveStreamFormat DeviceFormat = {};
  WaveStreamClass *Stream = nullptr;
  SYNC_ThreadRecord Thread = {nullptr, 0};
  WaveStreamFormat StreamFormat = {};
  SYNC_Semaphore WakeEvent = nullptr;
  uint32_t FramesPerRead = 0;
  std::atomic<uint32_t> Running{0};
  std::atomic<uint32_t> Loop{0};
  uint32_t LockMade = 0;

  WavePlayClass();
  ~WavePlayClass();
  WavePlayClass(const WavePlayClass &) = delete;
  WavePlayClass &operator=(const WavePlayClass &) = delete;

  uint32_t Play(const char *path, uint32_t loop);
  uint32_t Open(const WaveStreamFormat &format, uint32_t bufferFrames, uint32_t bufferCount);
  uint32_t Close();
  uint32_t AddData(const void *source, uint32_t frames);
  uint32_t WriteBuffer();
  uint32_t Drain();
  void Stop();

  // The headers lie as a plain array at the very start of BufferSet, so header 2 begins 2 *
  // sizeof(PLAT_WaveHeader) bytes in. BufferSet must be set, and index must name a header inside
  // that block.
  PLAT_WaveHeader *Header(uint32_t index) { return reinterpret_cast<PLAT_WaveHeader *>(BufferSet) + index; }
};

uint32_t WavePlayThreadProc(void *player);
void WavePlayClass_Callback(PLAT_WaveOut device, uint32_t message, void *instance, void *param1, void *param2);
uint8_t *WavePlayClass_AllocBuffers(uint32_t bufferSize, uint32_t count);
