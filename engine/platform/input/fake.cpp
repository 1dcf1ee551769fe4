// The fake backend: devices and results that tests set, events that tests post, and what the
// engine set on the devices and effects.
#include <map>
#include <mutex>

#include "platform/input/internal.h"

using namespace platinput;

namespace {

// Simulates input hardware for tests from one locked record of devices, forced results and the
// foreground flag. Tests fill the record through the PLAT_ functions, and the core reads it back
// through the Fake table. Posted events bypass the record: they go straight to the core's Post
// under the address of Fake, and the inspection calls ask the core too. Install belongs first,
// since it empties the record and selects the table as the backend.
struct FakeState {
  std::mutex Lock;
  std::vector<DeviceModel> Devices;
  std::map<std::pair<uint32_t, uint32_t>, int32_t> Results;  // (instance, operation) -> result
  bool Foreground = true;
};

FakeState &F() {
  // Allocated once and not destroyed, so the lock and the record stay usable while the process
  // ends.
  static FakeState *state = new FakeState;
  return *state;
}

int32_t FakeOpen() { return DI_OK; }
void FakeClose() {}

void FakeList(std::vector<DeviceModel> *devices) {
  std::lock_guard<std::mutex> lock(F().Lock);
  *devices = F().Devices;
}

int32_t FakeOpenDevice(uint32_t instance, DeviceModel *model) {
  std::lock_guard<std::mutex> lock(F().Lock);
  for (const DeviceModel &device : F().Devices)
    if (device.Instance.Instance == instance) {
      *model = device;
      return DI_OK;
    }
  // Covers an instance that was not added since the last install, and 0, which no device gets.
  return DIERR_DEVICENOTREG;
}

void FakeCloseDevice(uint32_t) {}

int32_t FakeResult(uint32_t instance, uint32_t operation) {
  std::lock_guard<std::mutex> lock(F().Lock);
  auto found = F().Results.find({instance, operation});
  return found == F().Results.end() ? 0 : found->second;
}

bool FakeIsForeground(PLAT_Window) {
  std::lock_guard<std::mutex> lock(F().Lock);
  return F().Foreground;
}

// The effect entries succeed without touching the state, so the counts a test reads are not kept
// here; a failure has to come from FakeResult.
int32_t FakeEffect(EffectState *) { return DI_OK; }
int32_t FakeStart(EffectState *, uint32_t) { return DI_OK; }
void FakeUnload(EffectState *) {}

// FakeEffect fills both the create and the update slot. The Acquired slot is null, so it has to be
// tested before a call.
const Backend Fake = {FakeOpen,         FakeClose, FakeList,   FakeOpenDevice, FakeCloseDevice, FakeResult,
                      FakeIsForeground, nullptr,   FakeEffect, FakeEffect,     FakeStart,       FakeUnload};

}  // namespace

const Backend *platinput::FakeBackend() { return &Fake; }

void PLAT_FakeInputInstall() {
  {
    // The inner scope drops the lock before the two calls into the core below.
    std::lock_guard<std::mutex> lock(F().Lock);
    F().Devices.clear();
    F().Results.clear();
    F().Foreground = true;
  }
  ForgetEffects();
  SelectBackend(&Fake);
}

void PLAT_FakeInputRemove() { SelectBackend(nullptr); }

uint32_t PLAT_FakeInputAddDevice(uint32_t type, const char *instanceName, const char *productName,
                                 const PLAT_FakeInputObject *objects, uint32_t count, uint32_t capsFlags) {
  std::lock_guard<std::mutex> lock(F().Lock);
  DeviceModel device;
  // Devices are only appended until the next install, so the numbers run 1, 2, 3 without gaps and
  // restart at 1 after it.
  device.Instance.Instance = (uint32_t)F().Devices.size() + 1;
  device.Instance.Type = type;
  CopyName(device.Instance.InstanceName, sizeof(device.Instance.InstanceName), instanceName ? instanceName : "");
  CopyName(device.Instance.ProductName, sizeof(device.Instance.ProductName), productName ? productName : "");
  device.CapsFlags = capsFlags;
  for (uint32_t i = 0; i < count; i++) {
    ObjectModel object;
    object.Instance = {objects[i].Guid, objects[i].Offset, objects[i].Type, objects[i].Flags, {}};
    CopyName(object.Instance.Name, sizeof(object.Instance.Name), objects[i].Name ? objects[i].Name : "");
    object.Min = objects[i].Min;
    object.Max = objects[i].Max;
    device.Objects.push_back(object);
    // The low byte alone decides the count: type 0x0302 has kind 0x02, which meets the axis mask
    // 0x03 and counts as an axis.
    const uint32_t kind = objects[i].Type & 0xFF;
    if (kind & DIDFT_AXIS) device.Axes++;
    if (kind & DIDFT_BUTTON) device.Buttons++;
    if (kind & DIDFT_POV) device.POVs++;
  }
  F().Devices.push_back(device);
  return device.Instance.Instance;
}

void PLAT_FakeInputSetResult(uint32_t instance, uint32_t operation, int32_t result) {
  std::lock_guard<std::mutex> lock(F().Lock);
  // Zero removes the entry, so the map holds non-zero results only and FakeResult answers 0 for
  // whatever is absent.
  if (result)
    F().Results[{instance, operation}] = result;
  else
    F().Results.erase({instance, operation});
}

void PLAT_FakeInputSetForeground(uint32_t active) {
  std::lock_guard<std::mutex> lock(F().Lock);
  F().Foreground = active != 0;
}

uint32_t PLAT_FakeInputPost(uint32_t instance, uint32_t objectType, uint32_t data) {
  return Post(&Fake, instance, objectType, data);
}

uint32_t PLAT_FakeInputGetState(uint32_t instance, PLAT_FakeInputState *state) {
  return state && GetDeviceState(instance, state) ? 1 : 0;
}

uint32_t PLAT_FakeInputEffectCount() { return EffectCount(); }

uint32_t PLAT_FakeInputGetEffect(uint32_t index, PLAT_FakeInputEffectState *state) {
  EffectState effect;
  // A null state or a refused index gives 0 and leaves the caller's record unwritten.
  if (!state || !GetEffect(index, &effect)) return 0;
  *state = {effect.Instance,
            effect.Type,
            effect.Flags,
            effect.Axis,
            effect.Duration,
            effect.Gain,
            {},
            effect.TypeSpecificSize,
            effect.SetCount,
            effect.LastSetFlags,
            effect.Starts,
            effect.Loaded ? 1u : 0u,
            effect.Released ? 1u : 0u};
  for (int i = 0; i < 6; i++) state->TypeSpecific[i] = effect.TypeSpecific[i];
  return 1;
}
