// The fake backend of the input unit, for tests: devices with the objects a test gives them,
// results a test makes operations give, device events a test posts, and what the engine set on
// each device and effect.
#pragma once
#include <cstdint>

#include "platform/input/input.h"

// The operations whose results a test can set.
enum : uint32_t {
  PLAT_FakeOpCreate = 1,   // the interface; instance 0
  PLAT_FakeOpEnumDevices,  // instance 0; given after the callbacks ran, as by an enumeration that broke off
  PLAT_FakeOpCreateDevice,
  PLAT_FakeOpQueryInterface,
  PLAT_FakeOpEnumObjects,
  PLAT_FakeOpGetRange,
  PLAT_FakeOpSetDataFormat,
  PLAT_FakeOpSetBufferSize,
  PLAT_FakeOpSetCooperativeLevel,
  PLAT_FakeOpSetAutoCenter,
  PLAT_FakeOpGetCapabilities,
  PLAT_FakeOpSetEventNotification,
  PLAT_FakeOpAcquire,
  PLAT_FakeOpUnacquire,
  PLAT_FakeOpPoll,
  PLAT_FakeOpGetDeviceData,
  PLAT_FakeOpCreateEffect,
  PLAT_FakeOpSetParameters,
  PLAT_FakeOpStart,
  PLAT_FakeOpUnload,
  PLAT_FakeOpCount
};

// One object of a fake device; Min and Max are the range of an absolute axis.
struct PLAT_FakeInputObject {
  uint32_t Guid;
  uint32_t Offset;
  uint32_t Type;
  uint32_t Flags;
  const char *Name;
  int32_t Min;
  int32_t Max;
};

// Makes the fake the backend, with no device and the window active; devices opened before stay
// with the backend that opened them. Remove puts SDL back.
void PLAT_FakeInputInstall();
void PLAT_FakeInputRemove();
// Attaches a device; its instance number (1, 2 …), which enumerations and the calls below use.
// capsFlags adds to DIDC_ATTACHED (DIDC_POLLEDDEVICE, DIDC_FORCEFEEDBACK).
uint32_t PLAT_FakeInputAddDevice(uint32_t type, const char *instanceName, const char *productName,
                                 const PLAT_FakeInputObject *objects, uint32_t count, uint32_t capsFlags);
// From now on the operation on the device gives the result before it does anything; 0 ends that.
void PLAT_FakeInputSetResult(uint32_t instance, uint32_t operation, int32_t result);
// Whether the windows count as active (for foreground devices).
void PLAT_FakeInputSetForeground(uint32_t active);
// The object's data as if the user had made it; the number of open devices that buffered it.
uint32_t PLAT_FakeInputPost(uint32_t instance, uint32_t objectType, uint32_t data);

// What was set on the first open device of the instance; 0 when none is open.
struct PLAT_FakeInputState {
  uint32_t Acquired;
  uint32_t Level;  // 0 until set
  PLAT_Window Window;
  uint32_t BufferSize;
  uint32_t FormatSet;
  uint32_t FormatFlags;
  uint32_t DataSize;
  uint32_t FormatObjects;
  uint32_t AutoCenter;  // 1 unless switched off
  PLAT_InputFlag Notification;
  uint32_t Buffered;  // records waiting
};
uint32_t PLAT_FakeInputGetState(uint32_t instance, PLAT_FakeInputState *state);

// The effects in the order they were made, released ones included.
struct PLAT_FakeInputEffectState {
  uint32_t Instance;
  uint32_t Type;
  uint32_t Flags;
  uint32_t Axis;
  uint32_t Duration;
  uint32_t Gain;
  int32_t TypeSpecific[6];  // the parameters as the type's record holds them
  uint32_t TypeSpecificSize;
  uint32_t SetCount;
  uint32_t LastSetFlags;
  uint32_t Starts;
  uint32_t Loaded;
  uint32_t Released;
};
uint32_t PLAT_FakeInputEffectCount();
uint32_t PLAT_FakeInputGetEffect(uint32_t index, PLAT_FakeInputEffectState *state);
