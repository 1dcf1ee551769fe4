// The fake capture device: the devices the wave input opened while it was installed, started
// or paused, that the test's deliveries reach under one lock, as SDL's capture callbacks run
// under the device's lock.
#include "platform/wave/fake.h"

#include <algorithm>
#include <vector>

#include "platform/wave/internal.h"

namespace {

struct FakeDevice {
  PLAT_WaveIn Device;
  bool Started;
};

struct FakeState {
  std::recursive_mutex Lock;  // held around each delivery; a device's callback may come back
  bool Installed = false;
  uint32_t Failure = MMSYSERR_NOERROR;
  PLAT_WaveFormat LastFormat{};
  std::vector<FakeDevice> Devices;
};

FakeState &State() {
  static FakeState state;
  return state;
}

uint32_t FakeOpen(PLAT_WaveIn device) {
  FakeState &state = State();
  std::lock_guard<std::recursive_mutex> guard(state.Lock);
  if (state.Failure != MMSYSERR_NOERROR) return state.Failure;
  state.LastFormat = device->Format;
  state.Devices.push_back({device, false});
  return MMSYSERR_NOERROR;
}

void FakePause(PLAT_WaveIn device, bool pause) {
  FakeState &state = State();
  std::lock_guard<std::recursive_mutex> guard(state.Lock);
  for (FakeDevice &fake : state.Devices)
    if (fake.Device == device) fake.Started = !pause;
}

void FakeClose(PLAT_WaveIn device) {
  FakeState &state = State();
  std::lock_guard<std::recursive_mutex> guard(state.Lock);
  state.Devices.erase(std::remove_if(state.Devices.begin(), state.Devices.end(),
                                     [device](const FakeDevice &fake) { return fake.Device == device; }),
                      state.Devices.end());
}

}  // namespace

const platwave::InputDriver platwave::FakeInputDriver = {FakeOpen, FakePause, FakeClose};

bool platwave::FakeInstalled() {
  FakeState &state = State();
  std::lock_guard<std::recursive_mutex> guard(state.Lock);
  return state.Installed;
}

void PLAT_WaveInFakeInstall() {
  FakeState &state = State();
  std::lock_guard<std::recursive_mutex> guard(state.Lock);
  state.Installed = true;
  state.Failure = MMSYSERR_NOERROR;
}

void PLAT_WaveInFakeRemove() {
  FakeState &state = State();
  std::lock_guard<std::recursive_mutex> guard(state.Lock);
  state.Installed = false;
  state.Failure = MMSYSERR_NOERROR;
}

void PLAT_WaveInFakeFail(uint32_t result) {
  FakeState &state = State();
  std::lock_guard<std::recursive_mutex> guard(state.Lock);
  state.Failure = result;
}

uint32_t PLAT_WaveInFakeOpenCount() {
  FakeState &state = State();
  std::lock_guard<std::recursive_mutex> guard(state.Lock);
  return (uint32_t)state.Devices.size();
}

PLAT_WaveFormat PLAT_WaveInFakeFormat() {
  FakeState &state = State();
  std::lock_guard<std::recursive_mutex> guard(state.Lock);
  return state.LastFormat;
}

uint32_t PLAT_WaveInFakeDeliver(const void *bytes, uint32_t count) {
  FakeState &state = State();
  std::lock_guard<std::recursive_mutex> guard(state.Lock);
  uint32_t taken = 0;
  // By index: a callback may close a device while the deliveries run.
  for (size_t i = 0; i < state.Devices.size(); i++)
    if (state.Devices[i].Started) {
      platwave::Capture(state.Devices[i].Device, static_cast<const uint8_t *>(bytes), count);
      taken = 1;
    }
  return taken;
}
