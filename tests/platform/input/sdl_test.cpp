// The SDL backend of the input unit with SDL events pushed into the video thread's pump: keys at their scan codes
// without the system's repeats, the mouse's relative axes, wheel and buttons, and the notification flag.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/input/input.h"
#include "platform/input/fake.h"
#include "platform/input/sdl.h"

namespace {

struct Record {
  uint32_t offset, data;
  bool operator==(const Record &other) const { return offset == other.offset && data == other.data; }
};
std::ostream &operator<<(std::ostream &out, const Record &r) {
  return out << "{0x" << std::hex << r.offset << ", 0x" << r.data << std::dec << "}";
}

class SdlInput : public ::testing::Test {
 protected:
  void SetUp() override {
    PLAT_FakeInputRemove();
    ASSERT_EQ(PLAT_WindowSystemAvailable(), 1u);
    ASSERT_EQ(PLAT_InputCreate(nullptr, PLAT_InputVersion, &input), DI_OK);
  }
  void TearDown() override {
    for (PLAT_InputHandle device : devices) PLAT_InputRelease(device);
    if (flag) PLAT_InputCloseFlag(flag);
    PLAT_InputRelease(input);
  }
  // The first attached device of the type code, opened with every object in its data format at
  // its own offset, buffered, read in the background and acquired.
  PLAT_InputHandle Open(uint32_t type) {
    PLAT_InputDeviceInstance found{};
    found.Instance = 0;
    PLAT_InputEnumDevices(
        input, type,
        [](const PLAT_InputDeviceInstance *instance, void *context) -> uint32_t {
          *static_cast<PLAT_InputDeviceInstance *>(context) = *instance;
          return DIENUM_STOP;
        },
        &found, DIEDFL_ATTACHEDONLY);
    EXPECT_NE(found.Instance, 0u) << "no device of type " << type;
    PLAT_InputHandle device = 0;
    EXPECT_EQ(PLAT_InputCreateDevice(input, found.Instance, &device), DI_OK);
    devices.push_back(device);
    std::vector<PLAT_InputObjectFormat> records;
    uint32_t size = 0;
    struct Walk {
      std::vector<PLAT_InputObjectFormat> *records;
      uint32_t *size;
    } walk{&records, &size};
    PLAT_InputEnumObjects(
        device,
        [](const PLAT_InputObjectInstance *object, void *context) -> uint32_t {
          Walk *w = static_cast<Walk *>(context);
          w->records->push_back({0, object->Offset, object->Type, 0});
          *w->size = std::max(*w->size, object->Offset + 4);
          return DIENUM_CONTINUE;
        },
        &walk, DIDFT_ALL);
    PLAT_InputDataFormat format{sizeof(PLAT_InputDataFormat),
                                sizeof(PLAT_InputObjectFormat),
                                DIDF_RELAXIS,
                                (size + 3) & ~3u,
                                (uint32_t)records.size(),
                                records.data()};
    EXPECT_EQ(PLAT_InputSetDataFormat(device, &format), DI_OK);
    PLAT_InputPropDword buffer{{sizeof(PLAT_InputPropDword), sizeof(PLAT_InputPropHeader), 0, DIPH_DEVICE}, 64};
    EXPECT_EQ(PLAT_InputSetProperty(device, DIPROP_BUFFERSIZE, &buffer.Header), DI_OK);
    EXPECT_EQ(PLAT_InputSetCooperativeLevel(device, 0, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DI_OK);
    if (!flag) flag = PLAT_InputCreateFlag();
    EXPECT_EQ(PLAT_InputSetEventNotification(device, flag), DI_OK);
    EXPECT_EQ(PLAT_InputAcquire(device), DI_OK);
    return device;
  }
  // The device's records until there are count of them, waiting for the pump (at most 20 s).
  static std::vector<Record> Take(PLAT_InputHandle device, size_t count) {
    std::vector<Record> records;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (records.size() < count && std::chrono::steady_clock::now() < deadline) {
      PLAT_InputDeviceData data[16];
      uint32_t n = 16;
      EXPECT_GE(PLAT_InputGetDeviceData(device, sizeof(PLAT_InputDeviceData), data, &n, 0), 0);
      for (uint32_t i = 0; i < n; i++) records.push_back({data[i].Offset, data[i].Data});
      if (!n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return records;
  }
  static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
  static SDL_Event KeyEvent(SDL_Scancode code, bool down, uint8_t repeat = 0) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = code;
    return event;
  }

  PLAT_InputHandle input = 0;
  std::vector<PLAT_InputHandle> devices;
  PLAT_InputFlag flag = 0;
};

// Keys report at the device's scan codes (the extended keys with 0x80), 0x80 down and 0 up; a
// repeat of a held key gives no record.
TEST_F(SdlInput, KeysReportAtTheirScanCodesWithoutRepeats) {
  const PLAT_InputHandle keyboard = Open(DIDEVTYPE_KEYBOARD);
  EXPECT_EQ(PLAT_InputTestFlag(flag), PLAT_InputFlagClear);
  for (SDL_Scancode code : {SDL_SCANCODE_UP, SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_RCTRL, SDL_SCANCODE_A}) {
    Push(KeyEvent(code, true));
    Push(KeyEvent(code, true, 1));
    Push(KeyEvent(code, false));
  }
  // A key without a scan code reports nothing.
  Push(KeyEvent(SDL_SCANCODE_AC_BOOKMARKS, true));
  Push(KeyEvent(SDL_SCANCODE_ESCAPE, true));
  const std::vector<Record> expected = {{0xC8, 0x80}, {0xC8, 0},    {0x9C, 0x80}, {0x9C, 0},   {0x9D, 0x80},
                                        {0x9D, 0},    {0x1E, 0x80}, {0x1E, 0},    {0x01, 0x80}};
  EXPECT_EQ(Take(keyboard, expected.size()), expected);
  EXPECT_EQ(PLAT_InputTestFlag(flag), PLAT_InputFlagSet);
  EXPECT_EQ(PLAT_InputTestFlag(flag), PLAT_InputFlagClear) << "the flag resets itself";
  EXPECT_EQ(PLAT_InputScanCodeOf(SDL_SCANCODE_AC_BOOKMARKS), 0u);
}

// The mouse reports its movement relatively on X and Y, the wheel on Z in steps of 120, and its
// buttons in the order left, right, middle.
TEST_F(SdlInput, TheMouseReportsMovementWheelAndButtons) {
  const PLAT_InputHandle mouse = Open(DIDEVTYPE_MOUSE);
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.xrel = 3;
  motion.motion.yrel = -2;
  Push(motion);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 1;
  Push(wheel);
  wheel.wheel.y = 2;
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  Push(wheel);
  for (uint8_t button : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE}) {
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = button;
    click.button.state = SDL_PRESSED;
    Push(click);
    click.type = SDL_MOUSEBUTTONUP;
    click.button.state = SDL_RELEASED;
    Push(click);
  }
  const std::vector<Record> expected = {{0, 3},  {4, (uint32_t)-2}, {8, 120}, {8, (uint32_t)-240}, {12, 0x80},
                                        {12, 0}, {13, 0x80},        {13, 0},  {14, 0x80},          {14, 0}};
  EXPECT_EQ(Take(mouse, expected.size()), expected);
}

}  // namespace
