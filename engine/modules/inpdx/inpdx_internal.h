// What the input device module's units share: its state, the records of devices and atoms, the
// enumeration context of a device being set up, and the module's functions.
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/memory/contain/contain.h"
#include "kernel/os/input.h"
#include "modules/input/object/object.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/objectid/objectid.h"

struct OBJSYS_ObjectRecord;
struct OBJSYS_ClassRecord;

// Device kinds by type code: name stem, cooperative level, and whether the device is read while
// the main window is in the background.
enum : uint32_t { INPDX_KindMouse, INPDX_KindKeyboard, INPDX_KindJoystick, INPDX_KindCount };
struct INPDX_DeviceKind {
  uint32_t TypeCode;
  const char *Stem;
  uint32_t Level;
  uint32_t Background;
};
// The kind of a type code (its low byte), null for codes that make no device.
const INPDX_DeviceKind *INPDX_KindOf(uint32_t type);

// The module's state, from start-up to clean-up.
struct INPDX_ModuleState {
  PLAT_InputHandle Input = 0;                       // the device interface
  OBJSYS_ObjectIdClass InputObject = {0, 0, 0, 0};  // "~/Input", the parent of every device
  uint32_t Counters[INPDX_KindCount] = {0, 0, 0};   // devices numbered so far, by kind
  std::atomic<uint32_t> Focus{0};                   // 1 while the main window is active
  uint32_t LastPoll = 0;                            // millisecond tick of the last poll
};
extern INPDX_ModuleState INPDX_State;

// Atom kinds: the type byte of an object.
enum : uint32_t {
  INPDX_RelativeAxis = 1,
  INPDX_AbsoluteAxis = 2,
  INPDX_PushButton = 4,
  INPDX_ToggleButton = 8,
  INPDX_Hat = 16
};

// An atom, InputAtomDiClass: a key object with the object's place in its device's data, its
// kind and scaling, the value that the records of one batch build up (float bits for axes and
// hats, 0 or 1 for buttons) and the link of the list of atoms that changed in that batch.
struct INPDX_AtomRecord {
  INP_KeyRecord Key;
  uint32_t DataOffset;
  uint32_t Kind;
  float Scale;
  float Offset;
  uint32_t Pending;
  INPDX_AtomRecord *NextPending;
  uint32_t Listed;  // 1 while the atom is in a list of changed atoms
};

// An atom that is a force-feedback actuator, InputAtomForceDiClass: the members that steer its
// four effects, and the effects (0 when absent).
struct INPDX_ForceAtomRecord {
  INPDX_AtomRecord Atom;
  float ConstantForce;
  PLAT_InputHandle ConstantEffect;
  float SpringOffset, SpringCoefficient;
  PLAT_InputHandle SpringEffect;
  float DamperOffset, DamperCoefficient;
  PLAT_InputHandle DamperEffect;
  float SineOffset, SineMagnitude, SinePhase, SinePeriod;
  PLAT_InputHandle SineEffect;
};

// A device, InputDeviceDiClass. The atom table holds the object handle of the atom at each data
// offset (0 for none), so that an atom deleted on its own is never reached through it.
struct INPDX_DeviceRecord;
typedef INPDX_AtomRecord *(*INPDX_DataHandler)(INPDX_DeviceRecord *device);
struct INPDX_DeviceRecord {
  INP_InputRecord Input;
  char ProductName[16];
  PLAT_InputHandle Device;   // the device as made
  PLAT_InputHandle Device2;  // its second-version handle, through which every later call goes
  uint32_t DeviceType;
  uint16_t Polled;
  uint16_t Background;
  uint32_t *AtomTable;
  uint32_t AtomCount;
  PLAT_InputFlag Event;
  INPDX_DataHandler Handler;
};

// The atom of the device at the data offset, null when there is none (or it was deleted).
INPDX_AtomRecord *INPDX_GetAtom(const INPDX_DeviceRecord *device, uint32_t offset);

// The context of one device's set-up: the data format being built, the atom name counters and
// the device object.
enum : uint32_t {
  INPDX_CountXAxis,
  INPDX_CountYAxis,
  INPDX_CountZAxis,
  INPDX_CountRxAxis,
  INPDX_CountRyAxis,
  INPDX_CountRzAxis,
  INPDX_CountSlider,
  INPDX_CountButton,
  INPDX_CountPOV,
  INPDX_CountNames
};
struct INPDX_EnumContext {
  MEM_SArrayClass<PLAT_InputObjectFormat> Records;
  PLAT_InputDataFormat Format;
  uint32_t Counters[INPDX_CountNames];
  OBJSYS_ObjectIdClass Device;
  uint32_t Failed;  // an atom could not be made: the device's set-up fails
};

// Start-up and clean-up of the module.
uint32_t INPDX_Startup();
uint32_t INPDX_Cleanup();

// Devices.
uint32_t INPDX_EnumDeviceCallback(const PLAT_InputDeviceInstance *instance, void *context);
uint32_t INPDX_CreateDeviceObject(const PLAT_InputDeviceInstance *instance, OBJSYS_ObjectIdClass *parent,
                                  OBJSYS_ObjectIdClass *out);
uint32_t INPDX_SetEventAndHandler(INPDX_DeviceRecord *device);
// Deletes every device object the module made, with its atoms; 1, or 0 when one was not deleted.
uint32_t INPDX_DeleteDevices();
// The object just added below the parent with the name: its newest child of that name, when it is
// of the class (or derives from it). Names need not be unique below an object, and an older one of
// another class is never taken for it. 1 and its id, else 0.
uint32_t INPDX_FindNewChild(OBJSYS_ObjectIdClass *parent, const char *name, const char *className,
                            OBJSYS_ObjectIdClass *out);

// Atoms.
uint32_t INPDX_AddAtom(const PLAT_InputObjectInstance *object, void *context);
uint32_t INPDX_CreateAtomObject(const PLAT_InputObjectInstance *object, INPDX_EnumContext *context,
                                OBJSYS_ObjectIdClass *out);
// The name of a key's scan code, null for codes without one.
const char *INPDX_KeyName(uint32_t code);

// Results of device calls: 1 for a success code (reported unless 0), 0 for a failure (reported).
uint32_t INPDX_PrintResult(const char *operation, int32_t result);
const char *INPDX_GetResultText(int32_t result);

// The activation callback, the data handler every device gets, and the effects of a device's
// force-feedback atoms, made while the device is set up.
uint32_t INPDX_FocusChange(uint32_t active);
INPDX_AtomRecord *INPDX_DefaultHandle(INPDX_DeviceRecord *device);
uint32_t INPDX_CreateDeviceEffects(OBJSYS_ObjectRecord *device);

// The end of the classes' Startup handlers: the parent class's Startup, then the member defaults
// of the class when it is the object's own. 1.
uint32_t INPDX_StartupAs(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                         OBJSYS_MethodBlock *block, const char *className);

// Class handlers.
uint32_t InputDeviceDiClass_Create(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                   OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t InputDeviceDiClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                    OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t InputDeviceDiClass_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                    OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t InputAtomDiClass_Create(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t InputAtomDiClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t InputAtomForceDiClass_Create(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                      OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t InputAtomForceDiClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                       OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t InputAtomForceDiClass_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                       OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
