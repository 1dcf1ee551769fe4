// The fake capture device of the wave input, for tests: while it is installed, every device the
// wave input opens is fake, and the test delivers its captured bytes itself, as the capture
// thread of a real device would, so that a test knows exactly which bytes were captured.
#pragma once
#include <cstdint>

#include "platform/wave/wave.h"

// Makes the fake the capture device of every later open; Remove puts SDL's capture back
// (devices opened meanwhile stay fake until closed).
void PLAT_WaveInFakeInstall();
void PLAT_WaveInFakeRemove();
// From now on the fake's opens fail with the result; MMSYSERR_NOERROR ends that.
void PLAT_WaveInFakeFail(uint32_t result);
// The number of fake devices open now, and the format the last one was opened with.
uint32_t PLAT_WaveInFakeOpenCount();
PLAT_WaveFormat PLAT_WaveInFakeFormat();
// Delivers the bytes, on the calling thread, to every fake device that is open and started, as
// one capture callback; 1 when a device took them. A stop, reset or close of a device waits for
// a delivery that runs.
uint32_t PLAT_WaveInFakeDeliver(const void *bytes, uint32_t count);
