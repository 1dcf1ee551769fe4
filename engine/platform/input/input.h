// Input devices for the engine: keyboards, mice and joysticks with their objects (keys, buttons,
// axes, hats), data formats, properties, cooperative levels, buffered data with a notification
// flag, and force-feedback effects. Every call answers with a result code: 0 for plain success,
// other non-negative codes for success with a remark, negative codes for failure.
//
// Two backends stand behind it: SDL2 (one keyboard and one mouse whenever the window system is
// available, one joystick per SDL joystick; the events come from the video service thread's
// pump) and a fake one that tests fill with devices and events (fake.h).
#pragma once
#include <cstdint>

#include "platform/window/window.h"

// Result codes.
enum : int32_t {
  DI_OK = 0,
  DI_NOEFFECT = 1,  // also: the device buffer overflowed
  DI_BUFFEROVERFLOW = 1,
  DI_POLLEDDEVICE = 2,
  DI_DOWNLOADSKIPPED = 3,
  DI_EFFECTRESTARTED = 4,
  DI_TRUNCATED = 8,
  DI_TRUNCATEDANDRESTARTED = 12,
  DIERR_UNSUPPORTED = (int32_t)0x80004001,
  DIERR_NOINTERFACE = (int32_t)0x80004002,
  DIERR_GENERIC = (int32_t)0x80004005,
  DIERR_NOAGGREGATION = (int32_t)0x80040110,
  DIERR_DEVICENOTREG = (int32_t)0x80040154,
  DIERR_DEVICEFULL = (int32_t)0x80040201,
  DIERR_MOREDATA = (int32_t)0x80040202,
  DIERR_NOTDOWNLOADED = (int32_t)0x80040203,
  DIERR_HASEFFECTS = (int32_t)0x80040204,
  DIERR_NOTEXCLUSIVEACQUIRED = (int32_t)0x80040205,
  DIERR_INCOMPLETEEFFECT = (int32_t)0x80040206,
  DIERR_NOTBUFFERED = (int32_t)0x80040207,
  DIERR_EFFECTPLAYING = (int32_t)0x80040208,
  DIERR_NOTFOUND = (int32_t)0x80070002,
  DIERR_OTHERAPPHASPRIO = (int32_t)0x80070005,
  DIERR_NOTACQUIRED = (int32_t)0x8007000C,
  DIERR_OUTOFMEMORY = (int32_t)0x8007000E,
  DIERR_NOTINITIALIZED = (int32_t)0x80070015,
  DIERR_INPUTLOST = (int32_t)0x8007001E,
  DIERR_INVALIDPARAM = (int32_t)0x80070057,
  DIERR_BADDRIVERVER = (int32_t)0x80070077,
  DIERR_ACQUIRED = (int32_t)0x800700AA
};

// The one interface version there is.
enum : uint32_t { PLAT_InputVersion = 0x0500 };

// Handles of interfaces, devices and effects: a slot and a generation, 0 for none, so stale
// handles fail cleanly (DIERR_INVALIDPARAM).
typedef uint32_t PLAT_InputHandle;

// Device type codes, in the low byte of a device's type.
enum : uint32_t { DIDEVTYPE_DEVICE = 1, DIDEVTYPE_MOUSE = 2, DIDEVTYPE_KEYBOARD = 3, DIDEVTYPE_JOYSTICK = 4 };
// Enumeration: all device types, attached devices only; the callbacks' answers.
enum : uint32_t { DIEDFL_ALLDEVICES = 0, DIEDFL_ATTACHEDONLY = 1, DIENUM_STOP = 0, DIENUM_CONTINUE = 1 };

// What an object is, in place of the object-type identifiers.
enum : uint32_t {
  PLAT_InputGuidUnknown = 0,
  PLAT_InputGuidXAxis,
  PLAT_InputGuidYAxis,
  PLAT_InputGuidZAxis,
  PLAT_InputGuidRxAxis,
  PLAT_InputGuidRyAxis,
  PLAT_InputGuidRzAxis,
  PLAT_InputGuidSlider,
  PLAT_InputGuidButton,
  PLAT_InputGuidKey,
  PLAT_InputGuidPOV
};

// An object's type word: the kind in the low byte, the instance number in bits 8 to 23, and the
// actuator bit. The word names one object of its device.
enum : uint32_t {
  DIDFT_ALL = 0,
  DIDFT_RELAXIS = 0x01,
  DIDFT_ABSAXIS = 0x02,
  DIDFT_AXIS = 0x03,
  DIDFT_PSHBUTTON = 0x04,
  DIDFT_TGLBUTTON = 0x08,
  DIDFT_BUTTON = 0x0C,
  DIDFT_POV = 0x10,
  DIDFT_FFACTUATOR = 0x01000000
};
inline uint32_t PLAT_InputMakeType(uint32_t kind, uint32_t instance) { return kind | ((instance & 0xFFFF) << 8); }
// Object flags: the object is a force-feedback actuator.
enum : uint32_t { DIDOI_FFACTUATOR = 0x1 };

// Data format flags (how the axes report) and the hat's centred reading.
enum : uint32_t { DIDF_ABSAXIS = 1, DIDF_RELAXIS = 2, PLAT_InputHatCentred = 0xFFFFFFFF };

// Cooperative levels.
enum : uint32_t { DISCL_EXCLUSIVE = 1, DISCL_NONEXCLUSIVE = 2, DISCL_FOREGROUND = 4, DISCL_BACKGROUND = 8 };

// Properties, and how a property header names its object.
enum : uint32_t { DIPROP_BUFFERSIZE = 1, DIPROP_RANGE = 4, DIPROP_AUTOCENTER = 9 };
enum : uint32_t { DIPH_DEVICE = 0, DIPH_BYOFFSET = 1, DIPH_BYID = 2 };
// The range markers: no minimum, no maximum.
enum : int32_t { DIPROPRANGE_NOMIN = (int32_t)0x80000000, DIPROPRANGE_NOMAX = 0x7FFFFFFF };

// Capability flags.
enum : uint32_t { DIDC_ATTACHED = 0x1, DIDC_POLLEDDEVICE = 0x2, DIDC_FORCEFEEDBACK = 0x100 };

// An attached device as the enumeration shows it. Instance stands for the instance identifier.
struct PLAT_InputDeviceInstance {
  uint32_t Instance;
  uint32_t Type;  // the type code in the low byte
  char InstanceName[260];
  char ProductName[260];
};
// One object of a device as its enumeration shows it. Offset is its place in the device's own
// data layout.
struct PLAT_InputObjectInstance {
  uint32_t Guid;
  uint32_t Offset;
  uint32_t Type;
  uint32_t Flags;
  char Name[260];
};
typedef uint32_t (*PLAT_InputEnumDevicesCallback)(const PLAT_InputDeviceInstance *instance, void *context);
typedef uint32_t (*PLAT_InputEnumObjectsCallback)(const PLAT_InputObjectInstance *object, void *context);

// The data format: which objects report and where in the device's data each of them lies. A
// record names its object by its type word; Guid is unused (0). Size and ObjectSize are the sizes
// of these two records; DataSize is a multiple of 4. Objects without a record report nothing.
struct PLAT_InputObjectFormat {
  uint32_t Guid;
  uint32_t Offset;
  uint32_t Type;
  uint32_t Flags;
};
static_assert(sizeof(PLAT_InputObjectFormat) == 16);
struct PLAT_InputDataFormat {
  uint32_t Size;
  uint32_t ObjectSize;
  uint32_t Flags;
  uint32_t DataSize;
  uint32_t ObjectCount;
  const PLAT_InputObjectFormat *Objects;
};

// Property records: a 16-byte header, then the value.
struct PLAT_InputPropHeader {
  uint32_t Size;
  uint32_t HeaderSize;
  uint32_t Object;  // 0 for the whole device, else the object's type word or offset
  uint32_t How;
};
struct PLAT_InputPropDword {
  PLAT_InputPropHeader Header;
  uint32_t Data;
};
struct PLAT_InputPropRange {
  PLAT_InputPropHeader Header;
  int32_t Min;
  int32_t Max;
};
static_assert(sizeof(PLAT_InputPropDword) == 20 && sizeof(PLAT_InputPropRange) == 24);

// The 44-byte capabilities record; Size must be set by the caller.
struct PLAT_InputCaps {
  uint32_t Size;
  uint32_t Flags;
  uint32_t DevType;
  uint32_t Axes;
  uint32_t Buttons;
  uint32_t POVs;
  uint32_t FFSamplePeriod;
  uint32_t FFMinTimeResolution;
  uint32_t FirmwareRevision;
  uint32_t HardwareRevision;
  uint32_t FFDriverVersion;
};
static_assert(sizeof(PLAT_InputCaps) == 44);

// One buffered record: the data offset of the object in the data format, its data (button data
// 0x80 while down; relative axes the movement, absolute axes the position, hats the reading in
// hundredths of a degree or PLAT_InputHatCentred), the millisecond time and the sequence number.
struct PLAT_InputDeviceData {
  uint32_t Offset;
  uint32_t Data;
  uint32_t TimeStamp;
  uint32_t Sequence;
};
static_assert(sizeof(PLAT_InputDeviceData) == 16);
// GetDeviceData flags: take the records out of the buffer (0) or leave them there.
enum : uint32_t { DIGDD_PEEK = 0x1 };

// Notification flags: auto-reset, tested without waiting. A test gives PLAT_InputFlagSet and
// clears the flag, PLAT_InputFlagClear when it was not set, PLAT_InputFlagFailed for a handle that
// names no flag.
typedef uint32_t PLAT_InputFlag;
enum : uint32_t { PLAT_InputFlagSet = 0, PLAT_InputFlagClear = 0x102, PLAT_InputFlagFailed = 0xFFFFFFFF };
PLAT_InputFlag PLAT_InputCreateFlag();
uint32_t PLAT_InputTestFlag(PLAT_InputFlag flag);
uint32_t PLAT_InputCloseFlag(PLAT_InputFlag flag);

// Force-feedback effects: the effect types, the effect record with its type-specific parameters,
// and the parameter flags.
enum : uint32_t {
  PLAT_InputEffectConstantForce = 1,
  PLAT_InputEffectSpring,
  PLAT_InputEffectDamper,
  PLAT_InputEffectSine
};
enum : uint32_t { DIEFF_OBJECTIDS = 0x01, DIEFF_OBJECTOFFSETS = 0x02, DIEFF_CARTESIAN = 0x10 };
enum : uint32_t { DIEP_TYPESPECIFICPARAMS = 0x00000100, DIEP_NORESTART = 0x40000000 };
enum : uint32_t { DI_FFNOMINALMAX = 10000, INFINITE_DURATION = 0xFFFFFFFF, DIEB_NOTRIGGER = 0xFFFFFFFF };
struct PLAT_InputConstantForce {
  int32_t Magnitude;
};
struct PLAT_InputCondition {
  int32_t Offset;
  int32_t PositiveCoefficient;
  int32_t NegativeCoefficient;
  uint32_t PositiveSaturation;
  uint32_t NegativeSaturation;
  int32_t DeadBand;
};
struct PLAT_InputPeriodic {
  uint32_t Magnitude;
  int32_t Offset;
  uint32_t Phase;
  uint32_t Period;
};
static_assert(sizeof(PLAT_InputCondition) == 24 && sizeof(PLAT_InputPeriodic) == 16);
// Size is the size of this record; the axes are data offsets or type words as Flags say.
struct PLAT_InputEffect {
  uint32_t Size;
  uint32_t Flags;
  uint32_t Duration;
  uint32_t SamplePeriod;
  uint32_t Gain;
  uint32_t TriggerButton;
  uint32_t TriggerRepeatInterval;
  uint32_t AxisCount;
  const uint32_t *Axes;
  const int32_t *Directions;
  const void *Envelope;
  uint32_t TypeSpecificSize;
  const void *TypeSpecific;
};

// The interface. The process instance is not used; the version must not be above
// PLAT_InputVersion.
int32_t PLAT_InputCreate(void *processInstance, uint32_t version, PLAT_InputHandle *input);
// Releases an interface, a device handle or an effect. A device closes with its last handle.
int32_t PLAT_InputRelease(PLAT_InputHandle handle);
// Calls the callback for each attached device of the type (0 for all) until it answers stop;
// the enumeration succeeds all the same.
int32_t PLAT_InputEnumDevices(PLAT_InputHandle input, uint32_t type, PLAT_InputEnumDevicesCallback callback,
                              void *context, uint32_t flags);
int32_t PLAT_InputCreateDevice(PLAT_InputHandle input, uint32_t instance, PLAT_InputHandle *device);
// A second handle of the same device (its second-version interface).
int32_t PLAT_InputQueryInterface(PLAT_InputHandle device, PLAT_InputHandle *device2);

// Device operations. Format, properties, level and notification are refused (DIERR_ACQUIRED)
// while the device is acquired.
int32_t PLAT_InputEnumObjects(PLAT_InputHandle device, PLAT_InputEnumObjectsCallback callback, void *context,
                              uint32_t flags);
int32_t PLAT_InputGetProperty(PLAT_InputHandle device, uint32_t property, PLAT_InputPropHeader *header);
int32_t PLAT_InputSetProperty(PLAT_InputHandle device, uint32_t property, const PLAT_InputPropHeader *header);
int32_t PLAT_InputSetDataFormat(PLAT_InputHandle device, const PLAT_InputDataFormat *format);
// A foreground device can be acquired only while the window is the active one.
int32_t PLAT_InputSetCooperativeLevel(PLAT_InputHandle device, PLAT_Window window, uint32_t level);
int32_t PLAT_InputGetCapabilities(PLAT_InputHandle device, PLAT_InputCaps *caps);
// The flag is set whenever records arrive in the device's buffer (0: no flag).
int32_t PLAT_InputSetEventNotification(PLAT_InputHandle device, PLAT_InputFlag flag);
// 1 (DI_NOEFFECT) when the device was acquired already; the buffer starts empty.
int32_t PLAT_InputAcquire(PLAT_InputHandle device);
// 1 (DI_NOEFFECT) when the device was not acquired.
int32_t PLAT_InputUnacquire(PLAT_InputHandle device);
// DI_NOEFFECT for a device that needs no polling.
int32_t PLAT_InputPoll(PLAT_InputHandle device);
// Up to *count records of recordSize (16) bytes into records; *count gets the number returned.
// DI_BUFFEROVERFLOW when records were lost since the last read.
int32_t PLAT_InputGetDeviceData(PLAT_InputHandle device, uint32_t recordSize, PLAT_InputDeviceData *records,
                                uint32_t *count, uint32_t flags);

// Effects on a device with force feedback.
int32_t PLAT_InputCreateEffect(PLAT_InputHandle device, uint32_t effectType, const PLAT_InputEffect *effect,
                               PLAT_InputHandle *out);
int32_t PLAT_InputEffectSetParameters(PLAT_InputHandle effect, const PLAT_InputEffect *parameters, uint32_t flags);
int32_t PLAT_InputEffectStart(PLAT_InputHandle effect, uint32_t iterations, uint32_t flags);
int32_t PLAT_InputEffectUnload(PLAT_InputHandle effect);
