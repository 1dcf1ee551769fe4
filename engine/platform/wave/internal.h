// What the wave input's core and its capture drivers (SDL's audio capture and the tests' fake
// device) share: the device record, the driver's entry points and the step that fills the queued
// buffers from captured bytes.
#pragma once
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/wave/wave.h"

namespace platwave {

struct InputDriver;

}  // namespace platwave

struct PLAT_WaveInDevice {
  const platwave::InputDriver *Driver = nullptr;
  uint32_t Id = 0;  // the driver's own device number
  PLAT_WaveFormat Format{};
  PLAT_WaveInCallback Callback = nullptr;
  void *Instance = nullptr;
  std::mutex Lock;  // the queue's; never held while the callback runs
  std::deque<PLAT_WaveHeader *> Queue;
};

namespace platwave {

// A capture driver. Pause returns only once no capture of the device runs any more, and none
// starts until the device is resumed; Close ends its captures for good.
struct InputDriver {
  uint32_t (*Open)(PLAT_WaveIn device);
  void (*Pause)(PLAT_WaveIn device, bool pause);
  void (*Close)(PLAT_WaveIn device);
};

extern const InputDriver SdlInputDriver;
extern const InputDriver FakeInputDriver;
// The fake device while a test has it installed.
bool FakeInstalled();

// Fills the queued buffers in order with the captured bytes, on the driver's capture thread,
// and reports each buffer that became full; bytes beyond the queued buffers are lost.
void Capture(PLAT_WaveIn device, const uint8_t *bytes, uint32_t count);

}  // namespace platwave
