// Devices: one object below "~/Input" for each attached keyboard, mouse and joystick, set up with its atoms, data
// format, buffer, cooperative level and notification flag; InputDeviceDiClass's handlers.
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/os/os.h"
#include "kernel/string/string.h"
#include "modules/inpdx/inpdx_internal.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/classes/classes.h"

namespace {

// The row order must match INPDX_KindMouse, INPDX_KindKeyboard and INPDX_KindJoystick, because a
// row's position also picks its counter in INPDX_State.Counters. The last column goes with the
// level beside it: 1 for DISCL_BACKGROUND, 0 for DISCL_FOREGROUND.
const INPDX_DeviceKind INPDX_DeviceKinds[INPDX_KindCount] = {
    {DIDEVTYPE_MOUSE, "Mouse", DISCL_EXCLUSIVE | DISCL_FOREGROUND, 0},
    {DIDEVTYPE_KEYBOARD, "Keyboard", DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, 0},
    {DIDEVTYPE_JOYSTICK, "Joystick", DISCL_EXCLUSIVE | DISCL_BACKGROUND, 1},
};

// The buffer of every device holds this many records.
constexpr uint32_t INPDX_BufferSize = 1024;
// No device's data is larger.
constexpr uint32_t INPDX_MaxDataSize = 0x10000;

// A plain cast that checks no class, so the caller must pass an object that
// InputDeviceDiClass_Create sized as an INPDX_DeviceRecord.
INPDX_DeviceRecord *INPDX_DeviceOf(OBJSYS_ObjectRecord *object) {
  return reinterpret_cast<INPDX_DeviceRecord *>(object);
}

// Pointer distance from the start of the table, so kind must point into INPDX_DeviceKinds and not
// at a copy. The keyboard row gives 1, which is INPDX_KindKeyboard.
uint32_t INPDX_KindIndex(const INPDX_DeviceKind *kind) { return (uint32_t)(kind - INPDX_DeviceKinds); }

// The device's name: its stem and number.
void INPDX_DeviceName(const INPDX_DeviceKind *kind, uint32_t number, GUI_StringClass *name) {
  // Stem "Keyboard" and number 1 give "Keyboard1", the last part of the path "~/Input/Keyboard1"
  // that scripts use.
  name->AddString(kind->Stem).AddUnsigned(number);
}

// "<text> \"<device>\" (\"<instance>\").\n" under the caller's name.
void INPDX_ReportDevice(const char *function, ERR_MessageType type, const char *text, const char *device,
                        const char *instance) {
  GUI_StringClass message;
  message.AddString(text).AddString(" \"").AddString(device).AddString("\" (\"").AddString(instance);
  message.AddString("\").\n");
  // The function name is the caller's, while file and line are those of this helper. Without
  // message text nothing is pushed.
  if (message.GetData())
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, type, ERR_Administrator, message.GetData());
}

// The atom table: the handle of the atom at each data offset of the device's data.
uint32_t INPDX_CreateAtomTable(OBJSYS_ObjectRecord *object, uint32_t dataSize) {
  INPDX_DeviceRecord *device = INPDX_DeviceOf(object);
  // The limit also keeps the byte count below small: 0x10000 entries of 4 bytes are 0x40000 bytes,
  // far from overflowing 32 bits.
  if (dataSize > INPDX_MaxDataSize) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to create atom table.\n");
    return 0;
  }
  // A device without data succeeds without a table.
  if (!dataSize) return 1;
  device->AtomTable = static_cast<uint32_t *>(MEM_GetMem(dataSize * (uint32_t)sizeof(uint32_t)));
  if (!device->AtomTable) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to create atom table.\n");
    return 0;
  }
  // Zero means no atom. Each atom fills just the entry at its own offset: one at offset 4 sets
  // entry 4, and entries 5 to 7 stay 0 unless another atom starts there.
  std::memset(device->AtomTable, 0, dataSize * sizeof(uint32_t));
  device->AtomCount = dataSize;
  OBJSYS_ChildList children;
  // On failure the table stays in the record. The failed set-up then deletes the device object,
  // and its Cleanup frees the table.
  if (!OBJSYS_CopyChildren(object, &children)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to create atom table.\n");
    return 0;
  }
  for (uint32_t i = 0; i < children.Count; i++) {
    OBJSYS_ObjectRecord *child = OBJSYS_GetObjectIdObject(children.Data[i]);
    // Force atoms pass this test too, as their class derives from InputAtomDiClass. The cast below
    // holds for them because INPDX_ForceAtomRecord begins with an INPDX_AtomRecord.
    if (!child || !OBJSYS_IsObjectOf(child, "InputAtomDiClass")) continue;
    const uint32_t offset = reinterpret_cast<INPDX_AtomRecord *>(child)->DataOffset;
    // An offset outside the data is left out, since writing it would run past the end of the
    // table.
    if (offset < dataSize) device->AtomTable[offset] = child->handle;
  }
  return 1;
}

// The data format of the records the atoms added, and the buffer of 1024 records.
uint32_t INPDX_SetDataFormat(INPDX_DeviceRecord *device, INPDX_EnumContext *context) {
  PLAT_InputDataFormat &format = context->Format;
  format.Size = sizeof(PLAT_InputDataFormat);
  format.ObjectSize = sizeof(PLAT_InputObjectFormat);
  // DirectInput requires a data size that is a multiple of four, so it is rounded up: 13 becomes
  // 16, and 12 stays 12.
  format.DataSize = (format.DataSize + 3) & ~3u;
  format.ObjectCount = context->Records.Count;
  // The format points at the context's own array, so the records must not be released before
  // PLAT_InputSetDataFormat has returned.
  format.Objects = context->Records.Data;
  if (!INPDX_PrintResult("IDirectInputDevice2::SetDataFormat()", PLAT_InputSetDataFormat(device->Device2, &format)))
    return 0;
  // DIPH_DEVICE with object 0 addresses the device as a whole. DirectInput takes the buffer size
  // as a number of records, not bytes, and accepts it only while the device is not acquired.
  PLAT_InputPropDword buffer{{sizeof(PLAT_InputPropDword), sizeof(PLAT_InputPropHeader), 0, DIPH_DEVICE},
                             INPDX_BufferSize};
  return INPDX_PrintResult("IDirectInputDevice2::SetProperty()",
                           PLAT_InputSetProperty(device->Device2, DIPROP_BUFFERSIZE, &buffer.Header));
}

uint32_t INPDX_SetCooperativeLevel(INPDX_DeviceRecord *device, const INPDX_DeviceKind *kind) {
  device->Background = (uint16_t)kind->Background;
  return INPDX_PrintResult("IDirectInputDevice2::SetCooperativeLevel()",
                           PLAT_InputSetCooperativeLevel(device->Device2, WIN_GetMainWindow(), kind->Level));
}

// Auto-centring off; keyboards, mice and joysticks without force feedback do not have it.
uint32_t INPDX_SetAutoCenter(INPDX_DeviceRecord *device) {
  PLAT_InputPropDword off{{sizeof(PLAT_InputPropDword), sizeof(PLAT_InputPropHeader), 0, DIPH_DEVICE}, 0};
  const int32_t result = PLAT_InputSetProperty(device->Device2, DIPROP_AUTOCENTER, &off.Header);
  // An unsupported property counts as success and is not reported. Other results go through
  // INPDX_PrintResult, so a real failure still stops the set-up.
  return result == DIERR_UNSUPPORTED ? 1 : INPDX_PrintResult("SetProperty(Autocenter)", result);
}

// Steps three to eleven of a device's set-up, on the object made for it: 1, or 0 after the report.
uint32_t INPDX_SetupDevice(const PLAT_InputDeviceInstance *instance, const INPDX_DeviceKind *kind,
                           INPDX_EnumContext *context) {
  OBJSYS_ObjectRecord *object = OBJSYS_GetObjectIdObject(context->Device);
  if (!object) return 0;
  INPDX_DeviceRecord *device = INPDX_DeviceOf(object);
  // ProductName has 16 bytes, so its size is passed as the limit for names of any length.
  STR_StringCopyLimit(device->ProductName, instance->ProductName, sizeof(device->ProductName));
  device->DeviceType = kind->TypeCode;
  // Both handles go straight into the record, so that Cleanup can release whichever were made when
  // a later step fails. The second call needs the first one's handle and is skipped if that
  // failed.
  if (!INPDX_PrintResult("IDirectInput::CreateDevice()",
                         PLAT_InputCreateDevice(INPDX_State.Input, instance->Instance, &device->Device)) ||
      !INPDX_PrintResult("IDirectInputDevice::QueryInterface()",
                         PLAT_InputQueryInterface(device->Device, &device->Device2)))
    return 0;
  // The enumeration can succeed as a call although an atom could not be made, which is why
  // context->Failed is tested as well.
  if (!INPDX_PrintResult(
          "IDirectInputDevice2::EnumObjects()",
          PLAT_InputEnumObjects(device->Device2, INPDX_AddAtom, context, DIDFT_AXIS | DIDFT_BUTTON | DIDFT_POV)) ||
      context->Failed)
    return 0;
  // The order matters: the atom table is sized from DataSize before INPDX_SetDataFormat rounds it
  // up. With 13 bytes of data, AtomCount is 13 while the device is given 16.
  if (!INPDX_CreateAtomTable(object, context->Format.DataSize) || !INPDX_SetDataFormat(device, context) ||
      !INPDX_SetCooperativeLevel(device, kind) || !INPDX_SetAutoCenter(device))
    return 0;
  // The effects' failures are reported and do not stop the set-up.
  INPDX_CreateDeviceEffects(object);
  return INPDX_SetEventAndHandler(device);
}

}  // namespace

const INPDX_DeviceKind *INPDX_KindOf(uint32_t type) {
  // DirectInput keeps the subtype in the second byte, so it is masked off: 0x0403 gives 3,
  // DIDEVTYPE_KEYBOARD.
  for (const INPDX_DeviceKind &kind : INPDX_DeviceKinds)
    if (kind.TypeCode == (type & 0xFF)) return &kind;
  return nullptr;
}

uint32_t INPDX_CreateDeviceObject(const PLAT_InputDeviceInstance *instance, OBJSYS_ObjectIdClass *parent,
                                  OBJSYS_ObjectIdClass *out) {
  const INPDX_DeviceKind *kind = INPDX_KindOf(instance->Type);
  if (!kind) return 0;
  GUI_StringClass name;
  // The counter is raised before use, so the first device of a kind gets number 1.
  INPDX_DeviceName(kind, ++INPDX_State.Counters[INPDX_KindIndex(kind)], &name);
  GUI_StringClass line;
  // AddObject takes the new object's name and class in one string, such as "Mouse1
  // InputDeviceDiClass".
  line.AddString(name.GetData()).AddString(" InputDeviceDiClass");
  if (!name.GetData() || !line.GetData() ||
      !OBJSYS_CallStringMethodAsyncId(parent, parent, "AddObject", line.GetData(), 0, OBJSYS_LevelSystem)) {
    INPDX_ReportDevice(__func__, ERR_Error, "Failed to add input device object", name.GetData(),
                       instance->InstanceName);
    return 0;
  }
  // The call above is tested just for success, so the new object's id is found by its name among
  // the parent's children.
  if (!INPDX_FindNewChild(parent, name.GetData(), "InputDeviceDiClass", out)) {
    INPDX_ReportDevice(__func__, ERR_Error, "Failed to get input device object", name.GetData(),
                       instance->InstanceName);
    return 0;
  }
  return 1;
}

// A device whose set-up fails part-way is deleted with what it made, and gives its number back, so
// that the devices after it are made and numbered as if it were not attached.
uint32_t INPDX_EnumDeviceCallback(const PLAT_InputDeviceInstance *instance, void *parentId) {
  OBJSYS_ObjectIdClass *parent = static_cast<OBJSYS_ObjectIdClass *>(parentId);
  INPDX_EnumContext context;
  // The data size starts at 0, the size of a format without atoms. The structure sizes, record
  // count and record pointer are filled in by INPDX_SetDataFormat.
  context.Format = {0, 0, DIDF_RELAXIS, 0, 0, nullptr};
  std::memset(context.Counters, 0, sizeof(context.Counters));
  context.Failed = 0;
  if (!INPDX_CreateDeviceObject(instance, parent, &context.Device)) return DIENUM_CONTINUE;
  // Not null here, as INPDX_CreateDeviceObject returns 1 only after finding the kind of the same
  // type.
  const INPDX_DeviceKind *kind = INPDX_KindOf(instance->Type);
  if (INPDX_SetupDevice(instance, kind, &context)) return DIENUM_CONTINUE;
  context.Records.Release();
  GUI_StringClass name;
  // The counter still holds this device's number, so this rebuilds the name it was created under.
  INPDX_DeviceName(kind, INPDX_State.Counters[INPDX_KindIndex(kind)], &name);
  INPDX_ReportDevice(__func__, ERR_Error, "Failed to set up input device", name.GetData(), instance->InstanceName);
  // The number is given back only once the object is gone, or the next device would share its
  // name. If Joystick2 fails and is deleted, the counter drops to 1 and the next joystick becomes
  // Joystick2.
  if (OBJSYS_DelObjectById(&context.Device, parent)) INPDX_State.Counters[INPDX_KindIndex(kind)]--;
  return DIENUM_CONTINUE;
}

uint32_t INPDX_SetEventAndHandler(INPDX_DeviceRecord *device) {
  PLAT_InputCaps caps;
  std::memset(&caps, 0, sizeof(caps));
  // DirectInput reads the size to learn which structure it was handed, so it must be set before
  // the call.
  caps.Size = sizeof(caps);
  if (!INPDX_PrintResult("IDirectInterface2::GetCapabilities()", PLAT_InputGetCapabilities(device->Device2, &caps)))
    return 0;
  device->Polled = (caps.Flags & DIDC_POLLEDDEVICE) ? 1 : 0;
  // Stored in the record at once, so that Cleanup closes the flag if the notification call below
  // fails.
  device->Event = PLAT_InputCreateFlag();
  if (!device->Event) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to create event for device.\n");
    return 0;
  }
  if (!INPDX_PrintResult("IDirectInputInterface2::SetEventNotification()",
                         PLAT_InputSetEventNotification(device->Device2, device->Event)))
    return 0;
  // Set last, after every step that can fail.
  device->Handler = INPDX_DefaultHandle;
  return 1;
}

uint32_t INPDX_FindNewChild(OBJSYS_ObjectIdClass *parent, const char *name, const char *className,
                            OBJSYS_ObjectIdClass *out) {
  OBJSYS_ObjectRecord *object = parent ? OBJSYS_GetObjectIdObject(*parent) : nullptr;
  OBJSYS_ChildList children;
  if (!object || !name || !OBJSYS_CopyChildren(object, &children)) return 0;
  // Runs from the last child to the first, so the newest match is met first. With three children
  // it visits 2, 1 and 0, and with none the body does not run.
  for (uint32_t i = children.Count; i-- > 0;) {
    OBJSYS_ObjectRecord *child = OBJSYS_GetObjectIdObject(children.Data[i]);
    if (!child || !child->name || std::strcmp(child->name, name) != 0) continue;
    // The search ends at the newest child of that name even if its class is wrong, instead of
    // falling back to an older one.
    if (!OBJSYS_IsObjectOf(child, className)) return 0;
    *out = children.Data[i];
    return 1;
  }
  return 0;
}

uint32_t INPDX_DeleteDevices() {
  OBJSYS_ObjectRecord *input = OBJSYS_GetObjectIdObject(INPDX_State.InputObject);
  // Without the input object there is nothing to delete, which counts as success.
  if (!input) return 1;
  OBJSYS_ChildList children;
  // The loop walks a copy because deleting a device changes the parent's own list of children.
  if (!OBJSYS_CopyChildren(input, &children)) return 0;
  uint32_t result = 1;
  for (uint32_t i = 0; i < children.Count; i++) {
    OBJSYS_ObjectRecord *child = OBJSYS_GetObjectIdObject(children.Data[i]);
    // Children of other classes are left alone. A failed deletion is remembered in the result, and
    // the remaining devices are still tried.
    if (child && OBJSYS_IsObjectOf(child, "InputDeviceDiClass") &&
        !OBJSYS_DelObjectById(&children.Data[i], &INPDX_State.InputObject))
      result = 0;
  }
  return result;
}

uint32_t InputDeviceDiClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                                   OBJSYS_MethodBlock *block) {
  return OBJSYS_CreateRecord(block, sizeof(INPDX_DeviceRecord),
                             "InputDeviceDiClass_Create, Insufficient memory for object.\n");
}

uint32_t INPDX_StartupAs(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                         OBJSYS_MethodBlock *block, const char *className) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  ISP_StartupObject(object, className);
  return 1;
}

uint32_t InputDeviceDiClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                    OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  return INPDX_StartupAs(object, source, classRecord, block, "InputDeviceDiClass");
}

// Also for a device whose set-up stopped part-way: only what was made is released.
uint32_t InputDeviceDiClass_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                    OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  INPDX_DeviceRecord *device = INPDX_DeviceOf(object);
  if (device->AtomTable) MEM_FreeMem(&device->AtomTable);
  device->AtomTable = nullptr;
  device->AtomCount = 0;
  // Device2 goes before the Device it was queried from. Each is unacquired, released and set to
  // zero, so a second pass would skip it.
  for (PLAT_InputHandle *handle : {&device->Device2, &device->Device}) {
    if (!*handle) continue;
    PLAT_InputUnacquire(*handle);
    PLAT_InputRelease(*handle);
    *handle = 0;
  }
  // Closed after both handles are released, because the device was told to signal this flag.
  if (device->Event && !PLAT_InputCloseFlag(device->Event)) {
    GUI_StringClass text;
    text.AddString("Failed to close event handle for device ").AddString(" \"").AddString(object->name);
    text.AddString("\" (\"").AddString(device->ProductName).AddString("\")\n");
    if (text.GetData()) ERR_PushMessage(ERR_Error, ERR_Administrator, text.GetData());
  }
  device->Event = 0;
  device->Handler = nullptr;
  // The parent's Cleanup comes last, since the steps above still use the device's fields and the
  // object's name.
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}
