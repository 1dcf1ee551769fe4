// The per-frame update of the input devices: polls, buffered records folded into the atoms and sent to them as
// "Event" calls, and the devices acquired and released as the main window gains and loses the focus.
#include <atomic>
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/kernel.h"
#include "modules/inpdx/inpdx_internal.h"
#include "modules/input/input.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/handle/handle.h"

namespace {

// Records read from one device at a time, shared by every device, and the place of the next
// record to fold when a batch ended before the last one.
constexpr uint32_t INPDX_ReadSize = 1024;
PLAT_InputDeviceData INPDX_ReadBuffer[INPDX_ReadSize];
uint32_t INPDX_ReadCount = 0;
uint32_t INPDX_ReadNext = 0;
const INPDX_DeviceRecord *INPDX_ReadDevice = nullptr;

// The events of one device's records, sent in order once all its records are folded. A binding
// that runs frames of its own (a pause waiting for a key) runs updates nested in a send: such an
// update sends the events still queued first, so that every event goes out in the order of its
// records, and it finds the queue empty before it queues its own. Each record gives at most one
// event, so the queue never holds more than one read.
INP_EventData INPDX_Queue[INPDX_ReadSize];
uint32_t INPDX_QueueFirst = 0;
uint32_t INPDX_QueueCount = 0;

std::atomic<INPDX_TickClock> INPDX_Clock{nullptr};

uint32_t INPDX_Tick() {
  if (INPDX_TickClock clock = INPDX_Clock.load()) return clock();
  uint64_t microseconds = 0;
  KRN_GetMonotonicTime(&microseconds);
  return (uint32_t)(microseconds / 1000);
}

float INPDX_AsFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}
uint32_t INPDX_Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// A hat's reading in hundredths of a degree, 0 to 35999; the centred reading, whose low 16 bits
// are all set, is -1.
int32_t INPDX_HatReading(uint32_t data) {
  const uint32_t reading = data & 0xFFFF;
  return reading == 0xFFFF ? -1 : (int32_t)reading;
}

// Folds one record into the atom's pending value: relative axes add up, absolute axes and hats
// take the last reading, push buttons the last state and toggle buttons the parity of presses.
void INPDX_Fold(INPDX_AtomRecord *atom, uint32_t data) {
  const float raw = (float)(int32_t)data;
  const uint32_t pressed = data == 0x80 ? 1 : 0;
  switch (atom->Kind) {
    case INPDX_RelativeAxis:
      atom->Pending = INPDX_Bits(INPDX_AsFloat(atom->Pending) + (raw + atom->Offset) * atom->Scale);
      break;
    case INPDX_AbsoluteAxis:
      atom->Pending = INPDX_Bits((raw + atom->Offset) * atom->Scale);
      break;
    case INPDX_Hat:
      atom->Pending = INPDX_Bits(((float)INPDX_HatReading(data) + atom->Offset) * atom->Scale);
      break;
    case INPDX_PushButton:
      atom->Pending = pressed;
      break;
    case INPDX_ToggleButton:
      atom->Pending ^= pressed;
      break;
    default:
      break;
  }
}

// The event record of a changed atom: the pending value, analog for axes and hats; the kind byte
// tells absolute axes and hats from relative axes, and push from toggle buttons.
INP_EventData INPDX_EventOf(const INPDX_AtomRecord *atom) {
  INP_EventData event;
  std::memset(&event, 0, sizeof(event));
  event.AtomId = OBJSYS_MakeLocalObjectId(reinterpret_cast<const OBJSYS_ObjectRecord *>(atom)->handle);
  event.Value = atom->Pending;
  const bool analog = atom->Kind == INPDX_RelativeAxis || atom->Kind == INPDX_AbsoluteAxis || atom->Kind == INPDX_Hat;
  event.Analog = analog ? 1 : 0;
  event.Kind = analog ? (atom->Kind != INPDX_RelativeAxis ? 1 : 0) : (atom->Kind == INPDX_PushButton ? 1 : 0);
  return event;
}

// Sends the queued events, oldest first, each asynchronously to its atom, with no source object.
// An atom deleted by an earlier event's binding is passed over.
void INPDX_SendQueued(INP_EventBlock *block) {
  while (INPDX_QueueCount) {
    const INP_EventData event = INPDX_Queue[INPDX_QueueFirst];
    INPDX_QueueFirst = (INPDX_QueueFirst + 1) % INPDX_ReadSize;
    INPDX_QueueCount--;
    if (!OBJSYS_LookupObjectHandle(event.AtomId.handle)) continue;
    block->Event = event;
    OBJSYS_ObjectIdClass target = event.AtomId;
    OBJSYS_CallMethodAsync(&target, nullptr, block);
    // Handlers up the tree may change the header; the next event goes out as the first did.
    INP_InitEventBlock(block, "Event", event);
  }
}

// Takes the list of changed atoms into the queue, each atom's pending value back to 0 and the
// atom out of the list.
void INPDX_QueueList(INPDX_AtomRecord *atom) {
  while (atom) {
    INPDX_AtomRecord *next = atom->NextPending;
    if (INPDX_QueueCount < INPDX_ReadSize) {
      INPDX_Queue[(INPDX_QueueFirst + INPDX_QueueCount) % INPDX_ReadSize] = INPDX_EventOf(atom);
      INPDX_QueueCount++;
    }
    atom->Pending = 0;
    atom->NextPending = nullptr;
    atom->Listed = 0;
    atom = next;
  }
}

void INPDX_ForgetRecords() {
  INPDX_ReadCount = INPDX_ReadNext = 0;
  INPDX_ReadDevice = nullptr;
}

// The poll of a device that needs one. A lost device is acquired again and its effects started.
// A failure is reported when it begins, not again while it lasts, and a re-acquisition that
// fails makes the update's result 0 once.
uint32_t INPDX_PollDevice(INPDX_DeviceRecord *device) {
  const int32_t polled = PLAT_InputPoll(device->Device2);
  if (polled != DIERR_INPUTLOST) {
    device->LostFailure = 0;
    if (polled != DI_OK && polled != device->PollFailure) INPDX_PrintResult("IDirectInputDevice2::Poll()", polled);
    device->PollFailure = polled;
    return 1;
  }
  device->PollFailure = 0;
  const int32_t acquired = PLAT_InputAcquire(device->Device2);
  if (acquired >= 0) {
    device->LostFailure = 0;
    INPDX_StartDeviceEffects(device);
    return 1;
  }
  if (acquired == device->LostFailure) return 1;
  device->LostFailure = acquired;
  INPDX_PrintResult("IDirectInputDevice2::Acquire()", acquired);
  return 0;
}

// The focus as the activation callback left it: every device acquired, with its effects
// started, or the foreground devices released. The callback runs on the main window thread and
// the acquisition only here, on the next update: a foreground device that the window can no
// longer have by then (the window lost the foreground, or is being closed, in between) is no
// failure, since the focus the callback saw has moved on and its next change acquires it.
void INPDX_FollowFocus() {
  if (!INPDX_State.FocusChanged.exchange(0)) return;
  const uint32_t active = INPDX_State.Focus.load();
  for (uint32_t i = 0; i < INPDX_State.Devices.Count; i++) {
    INPDX_DeviceRecord *device = INPDX_GetDevice(INPDX_State.Devices.Data[i]);
    if (!device) continue;
    if (active) {
      const int32_t result = PLAT_InputAcquire(device->Device2);
      const bool focusMovedOn = result == DIERR_OTHERAPPHASPRIO && !device->Background;
      if (result != DI_OK && result != DI_NOEFFECT && !focusMovedOn)
        INPDX_PrintResult("IDirectInputDevice2::Acquire()", result);
      INPDX_StartDeviceEffects(device);
    } else if (!device->Background) {
      const int32_t result = PLAT_InputUnacquire(device->Device2);
      if (result != DI_OK && result != DI_NOEFFECT) INPDX_PrintResult("IDirectInputDevice2::Unacquire()", result);
    }
  }
}

}  // namespace

void INPDX_SetTickClock(INPDX_TickClock clock) { INPDX_Clock.store(clock); }

INPDX_DeviceRecord *INPDX_GetDevice(uint32_t handle) {
  auto *device = reinterpret_cast<INPDX_DeviceRecord *>(OBJSYS_LookupObjectHandle(handle));
  return device && device->Device2 && device->Event && device->Handler ? device : nullptr;
}

uint32_t INPDX_FocusChange(uint32_t active) {
  INPDX_State.Focus.store(active ? 1 : 0);
  INPDX_State.FocusChanged.store(1);
  ERR_PushMessage(ERR_Information, ERR_User, active ? "Focus Change in.\n" : "Focus Change out.\n");
  return 1;
}

uint32_t INPDX_RecordsLeft(const INPDX_DeviceRecord *device) {
  return device && INPDX_ReadDevice == device && INPDX_ReadNext < INPDX_ReadCount ? 1 : 0;
}

INPDX_AtomRecord *INPDX_DefaultHandle(INPDX_DeviceRecord *device) {
  if (!INPDX_RecordsLeft(device)) {
    INPDX_ForgetRecords();
    uint32_t count = INPDX_ReadSize;
    const int32_t result =
        PLAT_InputGetDeviceData(device->Device2, sizeof(PLAT_InputDeviceData), INPDX_ReadBuffer, &count, 0);
    if (!INPDX_PrintResult("IDirectInputDevice2::GetDeviceData()", result)) return nullptr;
    INPDX_ReadCount = count < INPDX_ReadSize ? count : INPDX_ReadSize;
    INPDX_ReadDevice = device;
  }
  INPDX_AtomRecord *first = nullptr, *last = nullptr;
  for (; INPDX_ReadNext < INPDX_ReadCount; INPDX_ReadNext++) {
    const PLAT_InputDeviceData &record = INPDX_ReadBuffer[INPDX_ReadNext];
    INPDX_AtomRecord *atom = INPDX_GetAtom(device, record.Offset);
    if (!atom) {
      ERR_PushMessage(ERR_Error, ERR_Administrator, "Unkown input event occured.\n");
      continue;
    }
    // A button's second change in one batch would fold a press away: it opens the next batch.
    if (atom->Kind == INPDX_PushButton && atom->Listed) break;
    INPDX_Fold(atom, record.Data);
    if (atom->Listed) continue;
    atom->Listed = 1;
    atom->NextPending = nullptr;
    if (last)
      last->NextPending = atom;
    else
      first = atom;
    last = atom;
  }
  return first;
}

uint32_t INPDX_Update() {
  uint32_t result = 1;
  INP_EventBlock block;
  INP_EventData none;
  std::memset(&none, 0, sizeof(none));
  INP_InitEventBlock(&block, "Event", none);
  INPDX_SendQueued(&block);
  INPDX_FollowFocus();
  const uint32_t focus = INPDX_State.Focus.load();

  // Only the device list's count is read again after each device: a binding may delete a device
  // (its handle then finds nothing), never the list.
  const uint32_t now = INPDX_Tick();
  if ((uint32_t)(now - INPDX_State.LastPoll) > INPDX_State.PollInterval) {
    INPDX_State.LastPoll = now;
    for (uint32_t i = 0; i < INPDX_State.Devices.Count; i++) {
      INPDX_DeviceRecord *device = INPDX_GetDevice(INPDX_State.Devices.Data[i]);
      if (!device || (!focus && !device->Background) || !device->Polled) continue;
      if (!INPDX_PollDevice(device)) result = 0;
    }
  }

  for (uint32_t i = 0; i < INPDX_State.Devices.Count; i++) {
    INPDX_DeviceRecord *device = INPDX_GetDevice(INPDX_State.Devices.Data[i]);
    if (!device || (!focus && !device->Background)) continue;
    const uint32_t signalled = PLAT_InputTestFlag(device->Event);
    if (signalled == PLAT_InputFlagClear) continue;
    if (signalled != PLAT_InputFlagSet) {
      ERR_PushMessage(ERR_Error, ERR_Administrator,
                      signalled == PLAT_InputFlagFailed ? "Wait for event failed\n" : "Invalid event was signaled\n");
      result = 0;
      continue;
    }
    // No script runs until every record is folded: the atoms and their lists stay as they are.
    do INPDX_QueueList(device->Handler(device));
    while (INPDX_RecordsLeft(device));
    INPDX_ForgetRecords();
    INPDX_SendQueued(&block);
  }
  return result;
}
