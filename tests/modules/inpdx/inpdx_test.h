// The input device module loaded in-process after the input module, as the kernel loads it, on the fake backend of
// the platform's input unit: fake keyboards, mice and joysticks, and the device and atom records the module made.
#pragma once
#include <string>
#include <vector>

#include "../input/input_test.h"
#include "kernel/os/os.h"
#include "modules/inpdx/inpdx_internal.h"
#include "platform/input/fake.h"

namespace inpdx_test {

// Objects of fake devices.
inline PLAT_FakeInputObject Key(uint32_t code, const char *name = "Key") {
  return {PLAT_InputGuidKey, code, PLAT_InputMakeType(DIDFT_PSHBUTTON, code), 0, name, 0, 0};
}
inline PLAT_FakeInputObject Axis(uint32_t guid, uint32_t offset, uint32_t kind, uint32_t instance, int32_t min = 0,
                                 int32_t max = 0, uint32_t flags = 0) {
  return {guid, offset, PLAT_InputMakeType(kind, instance), flags, "Axis", min, max};
}
inline PLAT_FakeInputObject Button(uint32_t offset, uint32_t instance, uint32_t kind = DIDFT_PSHBUTTON) {
  return {PLAT_InputGuidButton, offset, PLAT_InputMakeType(kind, instance), 0, "Button", 0, 0};
}
inline PLAT_FakeInputObject Hat(uint32_t offset, uint32_t instance) {
  return {PLAT_InputGuidPOV, offset, PLAT_InputMakeType(DIDFT_POV, instance), 0, "Hat", 0, 0};
}

// A keyboard with Escape, A, NumpadEnter, Up and the unnamed key 0x54.
inline std::vector<PLAT_FakeInputObject> KeyboardObjects() {
  return {Key(0x01), Key(0x1E), Key(0x9C), Key(0xC8), Key(0x54)};
}
// A mouse: three relative axes and two buttons, 14 bytes of data.
inline std::vector<PLAT_FakeInputObject> MouseObjects() {
  return {Axis(PLAT_InputGuidXAxis, 0, DIDFT_RELAXIS, 0), Axis(PLAT_InputGuidYAxis, 4, DIDFT_RELAXIS, 1),
          Axis(PLAT_InputGuidZAxis, 8, DIDFT_RELAXIS, 2), Button(12, 0), Button(13, 1)};
}
// A joystick: X over 0 to 65535, Y without a minimum, Z from -100 without a maximum, a hat and two
// buttons, 22 bytes of data.
inline std::vector<PLAT_FakeInputObject> JoystickObjects() {
  return {Axis(PLAT_InputGuidXAxis, 0, DIDFT_ABSAXIS, 0, 0, 65535),
          Axis(PLAT_InputGuidYAxis, 4, DIDFT_ABSAXIS, 1, DIPROPRANGE_NOMIN, 100),
          Axis(PLAT_InputGuidZAxis, 8, DIDFT_ABSAXIS, 2, -100, DIPROPRANGE_NOMAX),
          Hat(16, 0),
          Button(20, 0),
          Button(21, 1, DIDFT_TGLBUTTON)};
}

class InpdxTest : public input_test::InputModuleTest {
 protected:
  void SetUp() override {
    PLAT_FakeInputInstall();
    ASSERT_NO_FATAL_FAILURE(InputModuleTest::SetUp());
    Write("Layout.script", "Null");
  }
  void TearDown() override {
    if (inpdxUp) {
      EXPECT_EQ(StopInpdx(), 1u) << capture.text();
    }
    InputModuleTest::TearDown();
    PLAT_FakeInputRemove();
  }
  uint32_t Add(uint32_t type, const char *name, const std::vector<PLAT_FakeInputObject> &objects, uint32_t caps = 0) {
    return PLAT_FakeInputAddDevice(type, name, name, objects.data(), (uint32_t)objects.size(), caps);
  }
  uint32_t StartInpdx() {
    inpdxUp = EXT_AddModule("inpdx", EXT_ModeStrict) != 0;
    return inpdxUp;
  }
  uint32_t StopInpdx() {
    const uint32_t removed = EXT_DelModule("inpdx", EXT_ModeStrict);
    if (removed) inpdxUp = false;
    return removed;
  }
  // The names of the object's children, in order.
  static std::vector<std::string> Children(const char *path) {
    std::vector<std::string> names;
    OBJSYS_ObjectRecord *object = OBJSYS_GetObjectIdObject(Id(path));
    if (!object) return names;
    OBJSYS_ChildList children;
    if (!OBJSYS_CopyChildren(object, &children)) return names;
    for (uint32_t i = 0; i < children.Count; i++)
      if (OBJSYS_ObjectRecord *child = OBJSYS_GetObjectIdObject(children.Data[i])) names.push_back(child->name);
    return names;
  }
  static INPDX_DeviceRecord *Device(const char *path) {
    return reinterpret_cast<INPDX_DeviceRecord *>(OBJSYS_GetObjectIdObject(Id(path)));
  }
  static INPDX_AtomRecord *Atom(const char *path) {
    return reinterpret_cast<INPDX_AtomRecord *>(OBJSYS_GetObjectIdObject(Id(path)));
  }
  static std::string ClassOf(const char *path) {
    OBJSYS_ObjectRecord *object = OBJSYS_GetObjectIdObject(Id(path));
    return object ? object->classRecord->name : "<none>";
  }

  bool inpdxUp = false;
};

}  // namespace inpdx_test
