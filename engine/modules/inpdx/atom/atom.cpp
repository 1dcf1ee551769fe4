// Atoms: one object below its device for each key, button, axis, slider and hat; their names, kinds and scaling, and
// the record each adds to its device's data format.
#include <cmath>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "modules/inpdx/inpdx_internal.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/classes/classes.h"

namespace {

// Turns the input objects that a device enumeration reports into atom objects below that device.
// INPDX_AddAtom is the enumeration's callback: it sorts the object by kind, has it named and
// created, finds its record, fills in the scaling and appends a matching entry to the data format.
// The enumeration context carries the name counters, the format's size, the records and the
// failure mark from one call to the next. Later code gets from a data offset back to the atom
// through INPDX_GetAtom, which needs the device's atom table to be filled.
struct INPDX_KeyNameEntry {
  uint8_t Code;
  const char *Name;
};
const INPDX_KeyNameEntry INPDX_KeyNames[] = {
    {0x01, "Escape"},
    {0x02, "1"},
    {0x03, "2"},
    {0x04, "3"},
    {0x05, "4"},
    {0x06, "5"},
    {0x07, "6"},
    {0x08, "7"},
    {0x09, "8"},
    {0x0A, "9"},
    {0x0B, "0"},
    {0x0C, "Minus"},
    {0x0D, "Equal"},
    {0x0E, "Backspace"},
    {0x0F, "Tabulator"},
    {0x10, "Q"},
    {0x11, "W"},
    {0x12, "E"},
    {0x13, "R"},
    {0x14, "T"},
    {0x15, "Y"},
    {0x16, "U"},
    {0x17, "I"},
    {0x18, "O"},
    {0x19, "P"},
    {0x1A, "BracketOpen"},
    {0x1B, "BracketClose"},
    {0x1C, "Enter"},
    {0x1D, "ControlLeft"},
    {0x1E, "A"},
    {0x1F, "S"},
    {0x20, "D"},
    {0x21, "F"},
    {0x22, "G"},
    {0x23, "H"},
    {0x24, "J"},
    {0x25, "K"},
    {0x26, "L"},
    {0x27, "Semicolon"},
    {0x28, "Apostrophe1"},
    {0x29, "Apostrophe2"},
    {0x2A, "ShiftLeft"},
    {0x2B, "Backslash"},
    {0x2C, "Z"},
    {0x2D, "X"},
    {0x2E, "C"},
    {0x2F, "V"},
    {0x30, "B"},
    {0x31, "N"},
    {0x32, "M"},
    {0x33, "Comma"},
    {0x34, "Point"},
    {0x35, "Slash"},
    {0x36, "ShiftRight"},
    {0x37, "NumpadTimes"},
    {0x38, "AltLeft"},
    {0x39, "Space"},
    {0x3A, "CapsLock"},
    {0x3B, "F1"},
    {0x3C, "F2"},
    {0x3D, "F3"},
    {0x3E, "F4"},
    {0x3F, "F5"},
    {0x40, "F6"},
    {0x41, "F7"},
    {0x42, "F8"},
    {0x43, "F9"},
    {0x44, "F10"},
    {0x45, "NumLock"},
    {0x46, "ScrollLock"},
    {0x47, "Numpad7"},
    {0x48, "Numpad8"},
    {0x49, "Numpad9"},
    {0x4A, "NumpadMinus"},
    {0x4B, "Numpad4"},
    {0x4C, "Numpad5"},
    {0x4D, "Numpad6"},
    {0x4E, "NumpadPlus"},
    {0x4F, "Numpad1"},
    {0x50, "Numpad2"},
    {0x51, "Numpad3"},
    {0x52, "Numpad0"},
    {0x53, "NumpadPoint"},
    {0x56, "Smaller"},
    {0x57, "F11"},
    {0x58, "F12"},
    {0x9C, "NumpadEnter"},
    {0x9D, "ControlRight"},
    {0xB5, "NumpadDivide"},
    {0xB7, "PrintScreen"},
    {0xB8, "AltRight"},
    {0xC5, "Pause"},
    {0xC7, "Home"},
    {0xC8, "Up"},
    {0xC9, "PageUp"},
    {0xCB, "Left"},
    {0xCD, "Right"},
    {0xCF, "End"},
    {0xD0, "Down"},
    {0xD1, "PageDown"},
    {0xD2, "Insert"},
    {0xD3, "Delete"},
};
// Adding or removing a key means changing this count as well.
static_assert(sizeof(INPDX_KeyNames) / sizeof(INPDX_KeyNames[0]) == 102);

// Names by object type: the stem and the counter it takes a number from.
struct INPDX_AtomStem {
  // Compared with the reported object's type to pick the entry.
  uint32_t Guid;
  const char *Stem;
  // An index into the counters of the enumeration context, so numbers run on through one
  // enumeration and separately for each stem.
  uint32_t Counter;
};
const INPDX_AtomStem INPDX_AtomStems[] = {
    {PLAT_InputGuidXAxis, "XAxis", INPDX_CountXAxis},    {PLAT_InputGuidYAxis, "YAxis", INPDX_CountYAxis},
    {PLAT_InputGuidZAxis, "ZAxis", INPDX_CountZAxis},    {PLAT_InputGuidRxAxis, "RxAxis", INPDX_CountRxAxis},
    {PLAT_InputGuidRyAxis, "RyAxis", INPDX_CountRyAxis}, {PLAT_InputGuidRzAxis, "RzAxis", INPDX_CountRzAxis},
    {PLAT_InputGuidSlider, "Slider", INPDX_CountSlider}, {PLAT_InputGuidButton, "Button", INPDX_CountButton},
    {PLAT_InputGuidPOV, "POV", INPDX_CountPOV},
};

// Hundredths of a degree to radians.
const float INPDX_HatScale = (float)(M_PI / 180.0 * 0.01);

// The atom's name by its object's type: a stem with the next number of its counter, a key's name,
// or the data offset as four upper-case hexadecimal digits.
void INPDX_AtomName(const PLAT_InputObjectInstance *object, INPDX_EnumContext *context, GUI_StringClass *name) {
  for (const INPDX_AtomStem &stem : INPDX_AtomStems)
    if (object->Guid == stem.Guid) {
      // Incremented before use: a counter at 0 gives "XAxis1", the next axis of that type
      // "XAxis2".
      name->AddString(stem.Stem).AddUnsigned(++context->Counters[stem.Counter]);
      return;
    }
  // For a key the data offset is also its key code. A key without a name in the table falls
  // through to the hexadecimal form below.
  if (object->Guid == PLAT_InputGuidKey && object->Offset < 256)
    if (const char *key = INPDX_KeyName(object->Offset)) {
      name->AddString(key);
      return;
    }
  // Offset 0x1A4 becomes "01A4". Only the low 16 bits are used, so the name keeps to four digits.
  name->SetRadix(16).SetFill(1).SetWidth(4).AddUnsigned(object->Offset & 0xFFFF);
}

INPDX_DeviceRecord *INPDX_DeviceOf(const OBJSYS_ObjectIdClass &id) {
  return reinterpret_cast<INPDX_DeviceRecord *>(OBJSYS_GetObjectIdObject(id));
}

// Offset and scale of an absolute axis from its range, so that (raw + offset) * scale runs from 0 at
// the minimum to 1 at the maximum: 0, or a failure after the report.
uint32_t INPDX_ScaleAxis(const PLAT_InputObjectInstance *object, INPDX_EnumContext *context, INPDX_AtomRecord *atom) {
  const INPDX_DeviceRecord *device = INPDX_DeviceOf(context->Device);
  // The object is addressed by its identifier, which is the whole Type value and not just the kind
  // in its low byte.
  PLAT_InputPropRange range{{sizeof(PLAT_InputPropRange), sizeof(PLAT_InputPropHeader), object->Type, DIPH_BYID}, 0, 0};
  if (!INPDX_PrintResult("IDirectInputDevice2::GetProperty()",
                         PLAT_InputGetProperty(device ? device->Device2 : 0, DIPROP_RANGE, &range.Header)))
    return 0;
  atom->Offset = 0.0f;
  atom->Scale = 1.0f;
  // Without a lower bound there is no zero point to shift to, so the raw values are kept with
  // offset 0 and scale 1.
  if (range.Min == DIPROPRANGE_NOMIN) return 1;
  // With a range of -1000 to 1000 the offset is 1000 and the scale 1 / 2000, so a raw 0 reads as
  // 0.5. Without an upper bound only the shift applies and the scale stays 1.
  atom->Offset = -(float)range.Min;
  // A range of one value has no span to divide by: its raw values are kept.
  if (range.Max != DIPROPRANGE_NOMAX && atom->Offset + (float)range.Max != 0.0f)
    atom->Scale = 1.0f / (atom->Offset + (float)range.Max);
  return 1;
}

}  // namespace

// The table by code is built once, on the first call. Codes missing from the key list, and those
// of 256 and above, give null, so callers must test the result.
const char *INPDX_KeyName(uint32_t code) {
  static const char *const *table = [] {
    // Static because the pointer to it outlives the lambda; it also starts with all entries null.
    static const char *names[256] = {};
    for (const INPDX_KeyNameEntry &entry : INPDX_KeyNames) names[entry.Code] = entry.Name;
    return names;
  }();
  return code < 256 ? table[code] : nullptr;
}

// Null for a missing device or table, an offset beyond the table, or an offset whose handle is 0.
INPDX_AtomRecord *INPDX_GetAtom(const INPDX_DeviceRecord *device, uint32_t offset) {
  if (!device || !device->AtomTable || offset >= device->AtomCount || !device->AtomTable[offset]) return nullptr;
  return reinterpret_cast<INPDX_AtomRecord *>(
      OBJSYS_GetObjectIdObject(OBJSYS_MakeLocalObjectId(device->AtomTable[offset])));
}

uint32_t INPDX_CreateAtomObject(const PLAT_InputObjectInstance *object, INPDX_EnumContext *context,
                                OBJSYS_ObjectIdClass *out) {
  GUI_StringClass name;
  INPDX_AtomName(object, context, &name);
  GUI_StringClass line;
  // The method takes one text with the object's name and its class, such as "XAxis1
  // InputAtomDiClass". Objects flagged as force-feedback actuators get the force class instead.
  line.AddString(name.GetData()).AddString(" ");
  line.AddString((object->Flags & DIDOI_FFACTUATOR) ? "InputAtomForceDiClass" : "InputAtomDiClass");
  OBJSYS_ObjectIdClass device = context->Device;
  if (!name.GetData() || !line.GetData() ||
      !OBJSYS_CallStringMethodAsyncId(&device, &device, "AddObject", line.GetData(), 0, OBJSYS_LevelSystem)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to add input atom object\n");
    return 0;
  }
  // The call above reports only success or failure, so the new object's id is looked up by its
  // name below the device.
  if (!INPDX_FindNewChild(&device, name.GetData(), "InputAtomDiClass", out)) {
    GUI_StringClass text;
    text.AddString("Failed to get atom object").AddString(" \"").AddString(name.GetData()).AddString("\".\n");
    ERR_PushMessage(ERR_Error, ERR_Administrator, text.GetData() ? text.GetData() : "Failed to get atom object\n");
    return 0;
  }
  return 1;
}

// The return value only says whether the enumeration goes on. A failure is passed to the caller
// through context->Failed, which must be read after the enumeration.
uint32_t INPDX_AddAtom(const PLAT_InputObjectInstance *object, void *enumContext) {
  INPDX_EnumContext *context = static_cast<INPDX_EnumContext *>(enumContext);
  // The low byte of Type holds the kind; the full value is still needed for the format record and
  // the range query.
  const uint32_t kind = object->Type & 0xFF;
  // The room that the object's value takes in the device data: one byte for a button, four for an
  // axis or a hat, and 0 for a kind that is not handled.
  const uint32_t bytes = kind == INPDX_PushButton || kind == INPDX_ToggleButton                          ? 1
                         : kind == INPDX_RelativeAxis || kind == INPDX_AbsoluteAxis || kind == INPDX_Hat ? 4
                                                                                                         : 0;
  // An object of no known kind has no place in the data format and no value: it gets no atom.
  if (!bytes) {
    GUI_StringClass text;
    text.AddString("Input object \"").AddString(object->Name).AddString("\" of unknown type 0x");
    text.SetRadix(16).SetFill(1).SetWidth(2).AddUnsigned(kind).AddString(" skipped.\n");
    if (text.GetData()) ERR_PushMessage(ERR_Warning, ERR_Administrator, text.GetData());
    return DIENUM_CONTINUE;
  }
  OBJSYS_ObjectIdClass id;
  if (!INPDX_CreateAtomObject(object, context, &id)) {
    context->Failed = 1;
    return DIENUM_STOP;
  }
  // The scaling and offset are written straight into the object's record, so the atom must exist
  // before this point.
  INPDX_AtomRecord *atom = reinterpret_cast<INPDX_AtomRecord *>(OBJSYS_GetObjectIdObject(id));
  if (!atom) {
    context->Failed = 1;
    return DIENUM_STOP;
  }
  atom->Kind = kind;
  // Neutral values that leave the raw reading as it is; only absolute axes and hats replace them
  // below.
  atom->Offset = 0.0f;
  atom->Scale = 1.0f;
  if (kind == INPDX_AbsoluteAxis) {
    // The flag belongs to the whole format, so one absolute axis sets it for the device, and no
    // later object takes it back.
    context->Format.Flags = DIDF_ABSAXIS;
    if (!INPDX_ScaleAxis(object, context, atom)) {
      context->Failed = 1;
      return DIENUM_STOP;
    }
  } else if (kind == INPDX_Hat) {
    // A hat reading of 9000, a quarter turn in hundredths of a degree, becomes about 1.571
    // radians. The offset stays 0.
    atom->Scale = INPDX_HatScale;
  }
  // The size grows to the end of the furthest value, whatever the order of the objects: with size
  // 16, a button at offset 20 makes it 21.
  if (object->Offset + bytes > context->Format.DataSize) context->Format.DataSize = object->Offset + bytes;
  // The record repeats the reported offset and type, so the device places this object's value at
  // the offset that the atom stores below.
  if (!context->Records.Append(PLAT_InputObjectFormat{0, object->Offset, object->Type, 0})) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to add object.\n");
    context->Failed = 1;
    return DIENUM_STOP;
  }
  atom->DataOffset = object->Offset;
  // A new atom starts outside the pending chain and unlisted.
  atom->NextPending = nullptr;
  atom->Listed = 0;
  return DIENUM_CONTINUE;
}

uint32_t InputAtomDiClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                                 OBJSYS_MethodBlock *block) {
  // The size is that of the full atom record, which lets the casts from object to INPDX_AtomRecord
  // reach its own fields.
  return OBJSYS_CreateRecord(block, sizeof(INPDX_AtomRecord),
                             "InputAtomDiClass_Create, Insufficient memory for object.\n");
}

uint32_t InputAtomDiClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  // Cleared before the shared start-up runs, so that nothing called from there finds an undefined
  // value.
  reinterpret_cast<INPDX_AtomRecord *>(object)->Pending = 0;
  return INPDX_StartupAs(object, source, classRecord, block, "InputAtomDiClass");
}
