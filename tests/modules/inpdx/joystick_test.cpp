// The input device module on the SDL backend with an SDL virtual joystick: its device and atoms below "~/Input" beside
// the keyboard and the mouse, and the records its axis, hat and button give at the atoms' offsets.
#include <SDL2/SDL.h>

#include <chrono>
#include <map>
#include <thread>

#include "../input/input_test.h"
#include "modules/inpdx/inpdx_internal.h"
#include "platform/input/fake.h"
#include "platform/window/window.h"

namespace inpdx_test {
namespace {

// A virtual joystick with two axes, a hat and four buttons, attached on the video thread.
struct VirtualStick {
  // Stays null until Attach has opened the stick. SetUp asserts on it, and TearDown detaches only
  // when it is set.
  SDL_Joystick *joystick = nullptr;
  // Static with a void pointer so that PLAT_RunOnVideoThread can call it; the argument is the
  // VirtualStick. A failed attach or open is not reported here but leaves the member null.
  static void Attach(void *self) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    // SDL checks this field against its own structure version and refuses the description if they
    // differ, so it has to be set after the zeroing.
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = 2;
    desc.nhats = 1;
    desc.nbuttons = 4;
    desc.name = "Virtual test stick";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index >= 0) static_cast<VirtualStick *>(self)->joystick = SDL_JoystickOpen(index);
  }
  // SDL counts from 0 where the atoms count from 1: axis 1 is YAxis1, hat 0 is POV1 and button 2
  // is Button3. These are the three changes the test waits for.
  static void Move(void *self) {
    SDL_Joystick *joystick = static_cast<VirtualStick *>(self)->joystick;
    SDL_JoystickSetVirtualAxis(joystick, 1, 32767);
    SDL_JoystickSetVirtualHat(joystick, 0, SDL_HAT_LEFT);
    SDL_JoystickSetVirtualButton(joystick, 2, SDL_PRESSED);
  }
  static void Detach(void *self) {
    SDL_Joystick *joystick = static_cast<VirtualStick *>(self)->joystick;
    // Detaching takes a device index, which can shift as joysticks come and go, so the stick is
    // found again by its instance id. The id has to be read before the close, which ends the use
    // of the pointer.
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    SDL_JoystickClose(joystick);
    for (int index = 0; index < SDL_NumJoysticks(); index++)
      if (SDL_JoystickGetDeviceInstanceID(index) == id) SDL_JoystickDetachVirtual(index);
  }
};

class SdlJoystick : public input_test::InputModuleTest {
 protected:
  void SetUp() override {
    // Takes the fake backend out before the base set-up, so that the input calls reach SDL.
    PLAT_FakeInputRemove();
    ASSERT_NO_FATAL_FAILURE(InputModuleTest::SetUp());
    Write("Layout.script", "Null");
    // An interface of the test's own keeps the joysticks up from before the module starts.
    ASSERT_EQ(PLAT_InputCreate(nullptr, PLAT_InputVersion, &input), DI_OK);
    ASSERT_EQ(PLAT_RunOnVideoThread(VirtualStick::Attach, &stick), 1u);
    ASSERT_NE(stick.joystick, nullptr) << SDL_GetError();
  }
  // Undoes SetUp in reverse: the module goes first, while the stick and the interface its device
  // relies on still exist. Each step is guarded because a fatal failure in SetUp still leads here.
  void TearDown() override {
    if (inpdxUp) {
      EXPECT_EQ(EXT_DelModule("inpdx", EXT_ModeStrict), 1u) << capture.text();
    }
    if (stick.joystick) PLAT_RunOnVideoThread(VirtualStick::Detach, &stick);
    if (input) PLAT_InputRelease(input);
    InputModuleTest::TearDown();
  }
  static std::vector<std::string> Children(const char *path) {
    std::vector<std::string> names;
    OBJSYS_ObjectRecord *object = OBJSYS_GetObjectIdObject(Id(path));
    OBJSYS_ChildList children;
    // A missing object gives an empty list, and a child whose id no longer resolves is left out.
    if (object && OBJSYS_CopyChildren(object, &children))
      for (uint32_t i = 0; i < children.Count; i++)
        if (OBJSYS_ObjectRecord *child = OBJSYS_GetObjectIdObject(children.Data[i])) names.push_back(child->name);
    return names;
  }

  PLAT_InputHandle input = 0;
  VirtualStick stick;
  bool inpdxUp = false;
};

TEST_F(SdlJoystick, AVirtualJoystickGivesItsAtomsAndRecords) {
  ASSERT_EQ(EXT_AddModule("inpdx", EXT_ModeStrict), 1u) << capture.text();
  inpdxUp = true;
  EXPECT_EQ(Children("~/Input"), (std::vector<std::string>{"Keyboard1", "Mouse1", "Joystick1"})) << capture.text();
  EXPECT_EQ(Children("~/Input/Joystick1"),
            (std::vector<std::string>{"XAxis1", "YAxis1", "POV1", "Button1", "Button2", "Button3", "Button4"}));
  const OBJSYS_ObjectIdClass keyboard = Id("~/Input/Keyboard1");
  for (const char *key : {"Escape", "A", "NumpadEnter", "Up", "ControlRight", "Smaller"})
    EXPECT_TRUE(OBJSYS_IsObjectIdValid(Id((std::string("~/Input/Keyboard1/") + key).c_str()))) << key;
  EXPECT_TRUE(OBJSYS_IsObjectIdValid(keyboard));
  EXPECT_EQ(Children("~/Input/Mouse1"), (std::vector<std::string>{"XAxis1", "YAxis1", "ZAxis1", "Button1", "Button2",
                                                                  "Button3", "Button4", "Button5"}));
  EXPECT_EQ(countOf(capture.text(), "Error"), 0) << capture.text();

  auto *device = reinterpret_cast<INPDX_DeviceRecord *>(OBJSYS_GetObjectIdObject(Id("~/Input/Joystick1")));
  ASSERT_NE(device, nullptr);
  // The name is cut to its first 15 characters; the stick was attached as "Virtual test stick".
  EXPECT_STREQ(device->ProductName, "Virtual test st");
  EXPECT_EQ(device->Background, 1u);
  const auto *axis = reinterpret_cast<INPDX_AtomRecord *>(OBJSYS_GetObjectIdObject(Id("~/Input/Joystick1/YAxis1")));
  ASSERT_NE(axis, nullptr);
  // The two ends fix the mapping: Offset is 32768 and Scale 1/65535, so -32768 gives 0 and 32767
  // gives (32767 + 32768) / 65535 = 1.
  EXPECT_FLOAT_EQ((32767.0f + axis->Offset) * axis->Scale, 1.0f);
  EXPECT_FLOAT_EQ((-32768.0f + axis->Offset) * axis->Scale, 0.0f);

  // Read in the background: acquired without the window.
  ASSERT_EQ(PLAT_InputAcquire(device->Device2), DI_OK);
  ASSERT_EQ(PLAT_RunOnVideoThread(VirtualStick::Move, &stick), 1u);
  // The last record of each atom; the joystick's first update may also report its axes' starting
  // positions.
  std::map<std::string, uint32_t> last;
  // Raw record data, before any scaling: the hat is in hundredths of a degree clockwise from up,
  // so left is 27000, and a pressed button is 0x80.
  const std::map<std::string, uint32_t> moved = {{"YAxis1", 32767}, {"POV1", 27000}, {"Button3", 0x80}};
  // Compares values and not just presence, so a starting position of 0 reported for YAxis1 does
  // not end the wait early.
  auto arrived = [&] {
    for (const auto &m : moved)
      if (!last.count(m.first) || last[m.first] != m.second) return false;
    return true;
  };
  // The move reaches the device buffer at a time the test does not control, so it reads repeatedly
  // and fails after 20 seconds instead of hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!arrived()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "records so far: " << last.size();
    PLAT_InputDeviceData records[16];
    // Goes in as the capacity of the array and comes back as the number of records read, so it is
    // set anew on each pass.
    uint32_t count = 16;
    ASSERT_GE(PLAT_InputGetDeviceData(device->Device2, sizeof(PLAT_InputDeviceData), records, &count, 0), 0);
    for (uint32_t i = 0; i < count; i++) {
      const INPDX_AtomRecord *atom = INPDX_GetAtom(device, records[i].Offset);
      ASSERT_NE(atom, nullptr) << "a record at " << records[i].Offset << " without an atom";
      // A later record of the same atom overwrites the earlier one, which leaves the final state
      // by atom name.
      last[reinterpret_cast<const OBJSYS_ObjectRecord *>(atom)->name] = records[i].Data;
    }
    if (!count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Atoms that were not moved, such as XAxis1, may have reported, but only their resting value 0.
  for (const auto &l : last)
    if (!moved.count(l.first)) {
      EXPECT_EQ(l.second, 0u) << l.first;
    }
  EXPECT_EQ(PLAT_InputTestFlag(device->Event), PLAT_InputFlagSet);
}

}  // namespace
}  // namespace inpdx_test
