// What the input unit's core and its backends share: the description of a device and its
// objects, the backend's entry points, the effect records, and the entry through which a backend
// hands in device events.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/input/fake.h"
#include "platform/input/input.h"

namespace platinput {

struct ObjectModel {
  PLAT_InputObjectInstance Instance;
  int32_t Min = 0, Max = 0;  // the range of an absolute axis
};

struct DeviceModel {
  PLAT_InputDeviceInstance Instance{};
  std::vector<ObjectModel> Objects;
  uint32_t CapsFlags = 0;  // besides DIDC_ATTACHED
  uint32_t Axes = 0, Buttons = 0, POVs = 0;
};

// An effect as the engine made and last set it.
struct EffectState {
  uint32_t Instance = 0;
  uint32_t Type = 0;
  uint32_t Flags = 0, Duration = 0, Gain = 0, Axis = 0;
  int32_t TypeSpecific[6] = {0, 0, 0, 0, 0, 0};
  uint32_t TypeSpecificSize = 0;
  uint32_t SetCount = 0, LastSetFlags = 0, Starts = 0;
  bool Loaded = false, Released = false;
  uintptr_t Native = 0;  // the backend's own
};

// A backend. Every entry runs without the core's lock, so that a backend may wait for the
// thread that hands in its events.
struct Backend {
  // Opened with the first interface; closed once no interface and no device is left.
  int32_t (*Open)();
  void (*Close)();
  // The attached devices.
  void (*List)(std::vector<DeviceModel> *devices);
  // Opens the device for its first handle and describes it; a result code.
  int32_t (*OpenDevice)(uint32_t instance, DeviceModel *model);
  void (*CloseDevice)(uint32_t instance);
  // A result that the operation gives before it does anything (the fake's), else 0.
  int32_t (*Result)(uint32_t instance, uint32_t operation);
  // Whether the window is the active one.
  bool (*IsForeground)(PLAT_Window window);
  // After the device was acquired or released at the level.
  void (*Acquired)(uint32_t instance, uint32_t level, bool acquired);
  // Effects: made, sent the parameters the state holds, started and unloaded.
  int32_t (*CreateEffect)(EffectState *effect);
  int32_t (*UpdateEffect)(EffectState *effect);
  int32_t (*StartEffect)(EffectState *effect, uint32_t iterations);
  void (*UnloadEffect)(EffectState *effect);
};
const Backend *SdlBackend();
const Backend *FakeBackend();
// The backend that new interfaces and devices use.
void SelectBackend(const Backend *backend);

// A device event from the backend (any thread): the object's data, buffered by every acquired
// device of the backend's instance whose data format has the object; the number that took it.
uint32_t Post(const Backend *backend, uint32_t instance, uint32_t objectType, uint32_t data);

// For the fake's inspection.
bool GetDeviceState(uint32_t instance, PLAT_FakeInputState *state);
uint32_t EffectCount();
bool GetEffect(uint32_t index, EffectState *state);
// Forgets the records of released effects (a fresh fake).
void ForgetEffects();

// The bytes an object of the kind takes in a data format: 4 for axes and hats, 1 for buttons,
// 0 for anything else.
inline uint32_t DataBytes(uint32_t type) {
  switch (type & 0xFF) {
    case DIDFT_RELAXIS:
    case DIDFT_ABSAXIS:
    case DIDFT_POV:
      return 4;
    case DIDFT_PSHBUTTON:
    case DIDFT_TGLBUTTON:
      return 1;
    default:
      return 0;
  }
}

// Copies the text into a fixed field, cut to fit and zero-terminated.
void CopyName(char *field, uint32_t size, const std::string &text);

}  // namespace platinput
