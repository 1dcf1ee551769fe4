// The input device module's devices on the fake backend: the objects below "~/Input" and what is set on each device,
// devices of other kinds, devices whose set-up fails, a second start, the start-up's own failures and the clean-up.
#include "inpdx_test.h"

namespace inpdx_test {
namespace {

using Devices = InpdxTest;

TEST_F(Devices, EveryKeyboardMouseAndJoystickBecomesADeviceWithItsAtoms) {
  const uint32_t keyboard = Add(DIDEVTYPE_KEYBOARD, "Keyboard", KeyboardObjects());
  const uint32_t mouse = Add(DIDEVTYPE_MOUSE, "Mouse", MouseObjects());
  const uint32_t first = Add(DIDEVTYPE_JOYSTICK, "A stick with a long product name", JoystickObjects());
  const uint32_t second = Add(DIDEVTYPE_JOYSTICK | 0x0100, "Stick B", JoystickObjects());
  ASSERT_EQ(StartInpdx(), 1u) << capture.text();
  EXPECT_TRUE(capture.contains("[inpdx] startup ...\n")) << capture.text();
  EXPECT_FALSE(capture.contains("Error")) << capture.text();
  EXPECT_FALSE(capture.contains("Warning")) << capture.text();
  EXPECT_EQ(Children("~/Input"), (std::vector<std::string>{"Keyboard1", "Mouse1", "Joystick1", "Joystick2"}));
  EXPECT_EQ(Children("~/Input/Keyboard1"), (std::vector<std::string>{"Escape", "A", "NumpadEnter", "Up", "0054"}));
  EXPECT_EQ(Children("~/Input/Mouse1"), (std::vector<std::string>{"XAxis1", "YAxis1", "ZAxis1", "Button1", "Button2"}));
  for (const char *stick : {"~/Input/Joystick1", "~/Input/Joystick2"})
    EXPECT_EQ(Children(stick), (std::vector<std::string>{"XAxis1", "YAxis1", "ZAxis1", "POV1", "Button1", "Button2"}))
        << stick;
  EXPECT_EQ(ClassOf("~/Input/Joystick2"), "InputDeviceDiClass");
  EXPECT_EQ(ClassOf("~/Input/Keyboard1/A"), "InputAtomDiClass");

  // Level, buffer, notification and the fields of the device records.
  const struct {
    const char *path;
    uint32_t instance, type, level, background;
    const char *product;
  } devices[] = {
      {"~/Input/Keyboard1", keyboard, DIDEVTYPE_KEYBOARD, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, 0, "Keyboard"},
      {"~/Input/Mouse1", mouse, DIDEVTYPE_MOUSE, DISCL_EXCLUSIVE | DISCL_FOREGROUND, 0, "Mouse"},
      {"~/Input/Joystick1", first, DIDEVTYPE_JOYSTICK, DISCL_EXCLUSIVE | DISCL_BACKGROUND, 1, "A stick with a "},
      {"~/Input/Joystick2", second, DIDEVTYPE_JOYSTICK, DISCL_EXCLUSIVE | DISCL_BACKGROUND, 1, "Stick B"},
  };
  for (const auto &d : devices) {
    SCOPED_TRACE(d.path);
    const INPDX_DeviceRecord *device = Device(d.path);
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(device->ProductName, d.product);
    EXPECT_EQ(device->DeviceType, d.type);
    EXPECT_EQ(device->Background, d.background);
    EXPECT_EQ(device->Polled, 0u);
    EXPECT_NE(device->Device, 0u);
    EXPECT_NE(device->Device2, 0u);
    EXPECT_EQ(device->Handler, &INPDX_DefaultHandle);
    PLAT_FakeInputState state;
    ASSERT_EQ(PLAT_FakeInputGetState(d.instance, &state), 1u);
    EXPECT_EQ(state.Level, d.level);
    EXPECT_EQ(state.Window, WIN_GetMainWindow());
    EXPECT_EQ(state.BufferSize, 1024u);
    EXPECT_EQ(state.Notification, device->Event);
    EXPECT_NE(device->Event, 0u);
    EXPECT_EQ(state.Acquired, 0u) << "acquired only when the main window becomes active";
  }
  // The atom table finds each atom at its data offset.
  const INPDX_DeviceRecord *stick = Device("~/Input/Joystick2");
  EXPECT_EQ(stick->AtomCount, 22u);
  EXPECT_EQ(INPDX_GetAtom(stick, 16), Atom("~/Input/Joystick2/POV1"));
  EXPECT_EQ(INPDX_GetAtom(stick, 21), Atom("~/Input/Joystick2/Button2"));
  EXPECT_EQ(INPDX_GetAtom(stick, 12), nullptr);
  EXPECT_EQ(INPDX_GetAtom(stick, 22), nullptr);
  // An atom deleted on its own is not reached through the table any more.
  ASSERT_EQ(Shell("~/Input/Joystick2/DelObject POV1;"), 1u) << capture.text();
  EXPECT_EQ(INPDX_GetAtom(stick, 16), nullptr);
}

// A device of another type code gets no object and no message; a device with no objects gets an
// empty data format.
TEST_F(Devices, OtherDeviceTypesAreSkippedSilently) {
  Add(DIDEVTYPE_DEVICE, "Tablet", {Button(0, 0)});
  Add(0x15, "Something", {Button(0, 0)});
  const uint32_t empty = Add(DIDEVTYPE_JOYSTICK, "Empty", {});
  ASSERT_EQ(StartInpdx(), 1u) << capture.text();
  EXPECT_EQ(Children("~/Input"), (std::vector<std::string>{"Joystick1"}));
  EXPECT_EQ(capture.text(), "[inpdx] startup ...\n");
  PLAT_FakeInputState state;
  ASSERT_EQ(PLAT_FakeInputGetState(empty, &state), 1u);
  EXPECT_EQ(state.FormatSet, 1u);
  EXPECT_EQ(state.DataSize, 0u);
  EXPECT_EQ(Device("~/Input/Joystick1")->AtomTable, nullptr);
}

// A device whose set-up fails at any step is deleted with its atoms and a report, and gives its
// number back: the next one is made as Joystick1.
TEST_F(Devices, ADeviceThatFailsPartWayIsLeftOutAndTheNextIsMade) {
  const struct {
    uint32_t operation;
    int32_t result;
    const char *text;
  } cases[] = {
      {PLAT_FakeOpCreateDevice, DIERR_DEVICENOTREG, "\"IDirectInput::CreateDevice()\" The device or device instance"},
      {PLAT_FakeOpQueryInterface, DIERR_NOINTERFACE, "\"IDirectInputDevice::QueryInterface()\" The specified"},
      {PLAT_FakeOpEnumObjects, DIERR_GENERIC, "\"IDirectInputDevice2::EnumObjects()\" An undetermined"},
      {PLAT_FakeOpGetRange, DIERR_NOTFOUND, "\"IDirectInputDevice2::GetProperty()\" The requested object"},
      {PLAT_FakeOpSetDataFormat, DIERR_INVALIDPARAM, "\"IDirectInputDevice2::SetDataFormat()\" An invalid"},
      {PLAT_FakeOpSetBufferSize, DIERR_OUTOFMEMORY, "\"IDirectInputDevice2::SetProperty()\" The DirectInput"},
      {PLAT_FakeOpSetCooperativeLevel, DIERR_OTHERAPPHASPRIO, "\"IDirectInputDevice2::SetCooperativeLevel()\""},
      {PLAT_FakeOpSetAutoCenter, DIERR_GENERIC, "\"SetProperty(Autocenter)\" An undetermined"},
      {PLAT_FakeOpGetCapabilities, DIERR_GENERIC, "\"IDirectInterface2::GetCapabilities()\" An undetermined"},
      {PLAT_FakeOpSetEventNotification, DIERR_ACQUIRED, "\"IDirectInputInterface2::SetEventNotification()\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    PLAT_FakeInputInstall();
    const uint32_t broken = Add(DIDEVTYPE_JOYSTICK, "Broken", JoystickObjects());
    const uint32_t good = Add(DIDEVTYPE_JOYSTICK, "Good", JoystickObjects());
    PLAT_FakeInputSetResult(broken, c.operation, c.result);
    capture.clear();
    ASSERT_EQ(StartInpdx(), 1u) << capture.text();
    EXPECT_TRUE(capture.contains(c.text)) << capture.text();
    EXPECT_TRUE(capture.contains("Failed to set up input device \"Joystick1\" (\"Broken\").\n")) << capture.text();
    EXPECT_EQ(Children("~/Input"), (std::vector<std::string>{"Joystick1"}));
    EXPECT_STREQ(Device("~/Input/Joystick1")->ProductName, "Good");
    PLAT_FakeInputState state;
    EXPECT_EQ(PLAT_FakeInputGetState(broken, &state), 0u) << "the broken device was closed";
    EXPECT_EQ(PLAT_FakeInputGetState(good, &state), 1u);
    ASSERT_EQ(StopInpdx(), 1u) << capture.text();
  }
}

// The auto-centre switch that keyboards, mice and joysticks without force feedback do not have
// is passed over; a device with force feedback gets it switched off.
TEST_F(Devices, AutoCentringIsSwitchedOffWhereTheDeviceHasIt) {
  const uint32_t plain = Add(DIDEVTYPE_JOYSTICK, "Plain", JoystickObjects());
  const uint32_t forced = Add(DIDEVTYPE_JOYSTICK, "Forced", JoystickObjects(), DIDC_FORCEFEEDBACK | DIDC_POLLEDDEVICE);
  ASSERT_EQ(StartInpdx(), 1u) << capture.text();
  EXPECT_FALSE(capture.contains("Autocenter")) << capture.text();
  PLAT_FakeInputState state;
  ASSERT_EQ(PLAT_FakeInputGetState(plain, &state), 1u);
  EXPECT_EQ(state.AutoCenter, 1u);
  ASSERT_EQ(PLAT_FakeInputGetState(forced, &state), 1u);
  EXPECT_EQ(state.AutoCenter, 0u);
  EXPECT_EQ(Device("~/Input/Joystick1")->Polled, 0u);
  EXPECT_EQ(Device("~/Input/Joystick2")->Polled, 1u);
}

// A second start after a clean-up numbers from 1 again; the clean-up deletes the devices and
// closes them, and leaves other objects below "~/Input" alone.
TEST_F(Devices, ACleanUpDeletesOnlyTheDevicesAndTheNextStartGivesKeyboard1Again) {
  const uint32_t keyboard = Add(DIDEVTYPE_KEYBOARD, "Keyboard", KeyboardObjects());
  ASSERT_EQ(StartInpdx(), 1u) << capture.text();
  ASSERT_EQ(Shell("~/Input/AddObject Console InputKeyClass;"), 1u) << capture.text();
  capture.clear();
  ASSERT_EQ(StopInpdx(), 1u) << capture.text();
  EXPECT_EQ(capture.text(), "[inpdx] cleanup ...\n");
  EXPECT_EQ(Children("~/Input"), (std::vector<std::string>{"Console"}));
  PLAT_FakeInputState state;
  EXPECT_EQ(PLAT_FakeInputGetState(keyboard, &state), 0u);
  ASSERT_EQ(StartInpdx(), 1u) << capture.text();
  EXPECT_EQ(Children("~/Input"), (std::vector<std::string>{"Console", "Keyboard1"}));
  EXPECT_TRUE(OBJSYS_IsObjectIdValid(Id("~/Input/Keyboard1/Up")));
}

// An object of another class that already holds a device's name is left alone, and the device
// is made beside it; a device whose flag cannot be closed is reported at its clean-up.
TEST_F(Devices, AnOlderObjectOfTheSameNameIsNeverTakenForTheDevice) {
  Add(DIDEVTYPE_KEYBOARD, "Keyboard", KeyboardObjects());
  ASSERT_EQ(Shell("~/Input/AddObject Keyboard1 InputKeyClass;"), 1u) << capture.text();
  const OBJSYS_ObjectIdClass older = Id("~/Input/Keyboard1");
  ASSERT_EQ(StartInpdx(), 1u) << capture.text();
  EXPECT_EQ(Children("~/Input"), (std::vector<std::string>{"Keyboard1", "Keyboard1"}));
  OBJSYS_ObjectRecord *input = OBJSYS_GetObjectIdObject(Id("~/Input"));
  OBJSYS_ChildList children;
  ASSERT_EQ(OBJSYS_CopyChildren(input, &children), 1u);
  ASSERT_EQ(children.Count, 2u);
  EXPECT_EQ(children.Data[0].handle, older.handle);
  const auto *device = reinterpret_cast<INPDX_DeviceRecord *>(OBJSYS_GetObjectIdObject(children.Data[1]));
  EXPECT_EQ(std::string(reinterpret_cast<const OBJSYS_ObjectRecord *>(device)->classRecord->name),
            "InputDeviceDiClass");
  EXPECT_EQ(OBJSYS_GetChildCount(OBJSYS_GetObjectIdObject(children.Data[1])), 5u);
  EXPECT_EQ(OBJSYS_GetChildCount(OBJSYS_GetObjectIdObject(older)), 0u);
  ASSERT_EQ(PLAT_InputCloseFlag(device->Event), 1u);
  capture.clear();
  ASSERT_EQ(StopInpdx(), 1u) << capture.text();
  EXPECT_TRUE(capture.contains("Failed to close event handle for device  \"Keyboard1\" (\"Keyboard\")\n"))
      << capture.text();
  EXPECT_EQ(Children("~/Input"), (std::vector<std::string>{"Keyboard1"}));
  EXPECT_EQ(Id("~/Input/Keyboard1").handle, older.handle);
}

// The start-up's own failures: it fails, and takes down the devices it made, so that the glue
// removes the classes again.
TEST_F(Devices, AFailedStartUpTakesDownWhatItMade) {
  Add(DIDEVTYPE_KEYBOARD, "Keyboard", KeyboardObjects());
  const struct {
    uint32_t operation;
    int32_t result;
    const char *text;
  } cases[] = {
      {PLAT_FakeOpCreate, DIERR_OUTOFMEMORY, "\"DirectInputCreate()\" The DirectInput subsystem couldn't allocate"},
      {PLAT_FakeOpEnumDevices, DIERR_GENERIC, "\"IDirectInput::EnumDevices()\" An undetermined error occurred"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    PLAT_FakeInputSetResult(0, c.operation, c.result);
    capture.clear();
    EXPECT_EQ(StartInpdx(), 0u);
    EXPECT_TRUE(capture.contains(c.text)) << capture.text();
    EXPECT_FALSE(capture.contains("Failed to remove classes")) << capture.text();
    EXPECT_EQ(Children("~/Input"), std::vector<std::string>{});
    PLAT_FakeInputSetResult(0, c.operation, 0);
  }
  ASSERT_EQ(StartInpdx(), 1u) << capture.text();
  EXPECT_EQ(Children("~/Input"), (std::vector<std::string>{"Keyboard1"}));
}

// "Layout.script" runs in the global context after every device and atom exists; without it the
// module starts all the same.
TEST_F(Devices, LayoutScriptRunsOnceTheAtomsExistAndIsNotNeeded) {
  Add(DIDEVTYPE_KEYBOARD, "Keyboard", KeyboardObjects());
  Write("Layout.script", "Context[GetObject[\"~/Input/Keyboard1/A\"], SetLayout[{\"a\", \"A\", \"\", \"\"}]]");
  ASSERT_EQ(StartInpdx(), 1u) << capture.text();
  EXPECT_EQ(In(Id("~/Input/Keyboard1/A"), "GetLayout[]"), "List[\"a\",\"A\",\"\",\"\"]") << capture.text();
  ASSERT_EQ(StopInpdx(), 1u);
  std::filesystem::remove(dir / "Layout.script");
  capture.clear();
  ASSERT_EQ(StartInpdx(), 1u) << capture.text();
  EXPECT_TRUE(capture.contains("Layout.script")) << capture.text();
  EXPECT_EQ(In(Id("~/Input/Keyboard1/A"), "GetLayout[]"), "List[\"\",\"\",\"\",\"\"]");
}

}  // namespace
}  // namespace inpdx_test
