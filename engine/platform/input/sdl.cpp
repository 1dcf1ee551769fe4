// The SDL backend of the input unit: one keyboard and one mouse while the window system is up
// (SDL merges every keyboard and mouse), one joystick per SDL joystick with the effects of its
// haptic device, and their events taken from the video service thread's pump. Every SDL call
// runs on that thread.
#include <SDL2/SDL.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>

#include "platform/input/internal.h"
#include "platform/input/sdl.h"
#include "platform/window/hook.h"

using namespace platinput;

namespace {

// Turns SDL's keyboard, mouse, joystick and haptic interfaces into the device model and events
// that the input core expects. The core calls in through the Sdl table; entries that need SDL's
// joystick or haptic state pass a task to the video thread, which alone touches the open handles.
// Events travel the other way: Hook receives raw SDL events on that thread and posts them under
// the instance numbers used here. The Describe functions and Hook must agree on each object's kind
// and number, or data would reach the wrong object. Opening the backend has to come before
// joysticks, and an open joystick before its effects.
enum : uint32_t { KeyboardInstance = 1, MouseInstance = 2, JoystickInstanceBase = 0x10000 };

// Keys at the device's scan codes; keys not listed report nothing.
struct KeyCode {
  SDL_Scancode Sdl;
  // Serves as the object's number and as its byte offset in the keyboard's data. 0 is not usable,
  // because PLAT_InputScanCodeOf returns it for an unlisted key.
  uint8_t Code;
};
// Read in both directions: DescribeKeyboard goes from code to SDL key, PLAT_InputScanCodeOf from
// SDL key to code. Each key and each code may therefore stand here once only; with a code listed
// twice, the later row would give the object its name while both keys reported to it.
const KeyCode Keys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64},
    {SDL_SCANCODE_F14, 0x65},
    {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
    {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_MUTE, 0xA0},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
    {SDL_SCANCODE_VOLUMEUP, 0xB0},
    {SDL_SCANCODE_KP_COMMA, 0xB3},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},
    {SDL_SCANCODE_POWER, 0xDE},
    {SDL_SCANCODE_SLEEP, 0xDF},
};

// Where a joystick's objects lie in its own data: axes X, Y, Z, Rx, Ry, Rz and two sliders,
// four hats, 128 buttons; more of them report nothing.
enum : uint32_t { JoystickAxes = 8, JoystickHats = 4, JoystickButtons = 128, HatBase = 32, ButtonBase = 48 };
// The two sliders share an identifier, so only their offsets and type words tell them apart.
const uint32_t AxisGuids[JoystickAxes] = {PLAT_InputGuidXAxis,  PLAT_InputGuidYAxis,  PLAT_InputGuidZAxis,
                                          PLAT_InputGuidRxAxis, PLAT_InputGuidRyAxis, PLAT_InputGuidRzAxis,
                                          PLAT_InputGuidSlider, PLAT_InputGuidSlider};
const char *const AxisNames[JoystickAxes] = {"X Axis",     "Y Axis",     "Z Axis", "X Rotation",
                                             "Y Rotation", "Z Rotation", "Slider", "Slider"};
// The offsets run 0, 4, 8 up to 28 for axis 7, which ends exactly where the hats begin at 32.
uint32_t AxisOffset(uint32_t axis) { return axis < 6 ? 4 * axis : 24 + 4 * (axis - 6); }

// The mouse: three relative axes (the wheel in steps of 120) and five buttons.
enum : uint32_t { MouseButtons = 5, MouseButtonBase = 12, WheelStep = 120 };
// Indexed by the number that MouseButtonOf yields, not by SDL's button number.
const char *const MouseButtonNames[MouseButtons] = {"Left Button", "Right Button", "Middle Button", "Button 4",
                                                    "Button 5"};
// SDL's buttons 1 to 5 (left, middle, right, X1, X2) as the mouse's buttons (left, right, middle,
// 4, 5); -1 for none.
const int8_t MouseButtonOf[6] = {-1, 0, 2, 1, 3, 4};

// A hat's reading in hundredths of a degree clockwise from north, by SDL's hat bits (up 1, right 2,
// down 4, left 8); centred for no bit and for bits that contradict each other.
constexpr uint32_t Centred = PLAT_InputHatCentred;
// Up and right are bits 1 and 2, so index 3 reads 4500; down and left are 4 and 8, so index 12
// reads 22500. Index 5, up with down, is centred.
const uint32_t HatReadings[16] = {Centred, 0,     9000,    4500,    18000, Centred, 13500,   Centred,
                                  27000,   31500, Centred, Centred, 22500, Centred, Centred, Centred};

// ---------------------------------------------------------------------------------------------
// What the backend keeps of SDL, touched only on the video thread.
struct SdlState {
  // Each flag records that its subsystem started, so that SdlClose quits only what SdlOpen brought
  // up, and the joystick and haptic paths stay shut otherwise.
  bool JoysticksUp = false, HapticUp = false;
  // One entry for each successful SdlOpenDevice, since SDL counts opens and wants as many closes.
  // An instance whose last handle closes is erased, so being in the map means being open.
  std::map<uint32_t, std::vector<SDL_Joystick *>> Joysticks;  // open handles by instance
  std::map<uint32_t, SDL_Haptic *> Haptics;                   // by instance, opened with its first effect
};
SdlState &P() {
  static SdlState *state = new SdlState;  // never destroyed: the video thread may run while the process ends
  return *state;
}

void Hook(const void *raw);

// Runs the task on the video thread, with the hook installed; false when there is no such thread.
bool OnVideoThread(const std::function<void()> &task) {
  // The hook goes in with the first task and is not taken out by SdlClose, so Hook may run while
  // no joystick is open.
  static std::once_flag installed;
  std::call_once(installed, [] { PLAT_SetDeviceEventHook(Hook); });
  // The task is passed by address and the callers' lambdas capture locals by reference, so this
  // relies on the call returning only after the task has run. The captureless lambda is what
  // converts to a plain function pointer.
  return PLAT_RunOnVideoThread([](void *user) { (*static_cast<const std::function<void()> *>(user))(); },
                               const_cast<std::function<void()> *>(&task)) != 0;
}

// ---------------------------------------------------------------------------------------------
const Backend *Self();

// SDL's instance id stays with a joystick while it is connected, unlike its device index, which
// can shift when another is plugged in. Id 3 becomes 0x10003, clear of the keyboard's 1 and the
// mouse's 2.
uint32_t JoystickInstance(SDL_JoystickID id) { return JoystickInstanceBase + (uint32_t)id; }

// The device of a joystick event, 0 for one the engine did not open.
uint32_t OpenedJoystick(SDL_JoystickID id) {
  // Reads the map without a lock, which holds only because Hook runs on the video thread.
  const uint32_t instance = JoystickInstance(id);
  return P().Joysticks.count(instance) ? instance : 0;
}

// Translates one SDL event into at most two posts. Each post names its object by kind and number,
// as the Describe functions assigned them; event types not handled here are ignored.
void Hook(const void *raw) {
  const SDL_Event &event = *static_cast<const SDL_Event *>(raw);
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // Held keys report once: the system's own repeats are not passed on.
      if (event.key.repeat) break;
      // A code of 0 means the key is not in Keys, and nothing is posted for it.
      if (const uint32_t code = PLAT_InputScanCodeOf(event.key.keysym.scancode))
        Post(Self(), KeyboardInstance, PLAT_InputMakeType(DIDFT_PSHBUTTON, code),
             event.type == SDL_KEYDOWN ? 0x80u : 0u);
      break;
    case SDL_MOUSEMOTION:
      // Each axis is an object of its own, so a diagonal move makes two posts and an unmoved axis
      // none. The cast keeps the sign in two's complement: -3 travels as 0xFFFFFFFD.
      if (event.motion.xrel)
        Post(Self(), MouseInstance, PLAT_InputMakeType(DIDFT_RELAXIS, 0), (uint32_t)event.motion.xrel);
      if (event.motion.yrel)
        Post(Self(), MouseInstance, PLAT_InputMakeType(DIDFT_RELAXIS, 1), (uint32_t)event.motion.yrel);
      break;
    case SDL_MOUSEWHEEL: {
      // SDL reports the opposite sign when the system flips the wheel, so it is turned back here.
      // A flipped y of -2 gives 2 steps and posts 240.
      const int32_t steps = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
      if (steps)
        Post(Self(), MouseInstance, PLAT_InputMakeType(DIDFT_RELAXIS, 2), (uint32_t)(steps * (int32_t)WheelStep));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // The bound keeps the index inside the six-entry table. SDL's right button, 3, becomes 1;
      // button 6 and above become -1 and are dropped.
      const int32_t button = event.button.button < 6 ? MouseButtonOf[event.button.button] : -1;
      if (button >= 0)
        Post(Self(), MouseInstance, PLAT_InputMakeType(DIDFT_PSHBUTTON, (uint32_t)button),
             event.type == SDL_MOUSEBUTTONDOWN ? 0x80u : 0u);
      break;
    }
    case SDL_JOYAXISMOTION:
      // The 16-bit position is widened as a signed number before the cast, so -32768 posts as
      // 0xFFFF8000 and reads back as the same negative value.
      if (const uint32_t instance = OpenedJoystick(event.jaxis.which))
        Post(Self(), instance, PLAT_InputMakeType(DIDFT_ABSAXIS, event.jaxis.axis),
             (uint32_t)(int32_t)event.jaxis.value);
      break;
    case SDL_JOYHATMOTION:
      // The mask keeps the index within the sixteen readings whatever bits the event carries.
      if (const uint32_t instance = OpenedJoystick(event.jhat.which))
        Post(Self(), instance, PLAT_InputMakeType(DIDFT_POV, event.jhat.hat), HatReadings[event.jhat.value & 15]);
      break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      if (const uint32_t instance = OpenedJoystick(event.jbutton.which))
        Post(Self(), instance, PLAT_InputMakeType(DIDFT_PSHBUTTON, event.jbutton.button),
             event.type == SDL_JOYBUTTONDOWN ? 0x80u : 0u);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------
ObjectModel MakeObject(uint32_t guid, uint32_t offset, uint32_t type, const char *name) {
  // Min and Max stay 0 here; DescribeJoystick sets them afterwards for its absolute axes.
  ObjectModel object;
  object.Instance = {guid, offset, type, 0, {}};
  CopyName(object.Instance.Name, sizeof(object.Instance.Name), name ? name : "");
  return object;
}

void DescribeKeyboard(DeviceModel *model) {
  model->Instance.Type = DIDEVTYPE_KEYBOARD;
  CopyName(model->Instance.InstanceName, sizeof(model->Instance.InstanceName), "Keyboard");
  CopyName(model->Instance.ProductName, sizeof(model->Instance.ProductName), "Keyboard");
  // Inverts the table, so that the objects come out in ascending code order whatever the order of
  // the rows. A code is one byte, so 256 slots hold them all.
  uint32_t codes[256] = {0};
  for (const KeyCode &key : Keys) codes[key.Code] = (uint32_t)key.Sdl;
  for (uint32_t code = 0; code < 256; code++) {
    // SDL's scancode 0 is its unknown key, so 0 can mark a code without a key.
    if (!codes[code]) continue;
    // The code is both the offset and the number: the A key, code 0x1E, lies at byte 30 and has
    // the type word 0x1E04.
    model->Objects.push_back(MakeObject(PLAT_InputGuidKey, code, PLAT_InputMakeType(DIDFT_PSHBUTTON, code),
                                        SDL_GetScancodeName((SDL_Scancode)codes[code])));
    model->Buttons++;
  }
}

void DescribeMouse(DeviceModel *model) {
  model->Instance.Type = DIDEVTYPE_MOUSE;
  CopyName(model->Instance.InstanceName, sizeof(model->Instance.InstanceName), "Mouse");
  CopyName(model->Instance.ProductName, sizeof(model->Instance.ProductName), "Mouse");
  const uint32_t guids[3] = {PLAT_InputGuidXAxis, PLAT_InputGuidYAxis, PLAT_InputGuidZAxis};
  const char *const names[3] = {"X Axis", "Y Axis", "Wheel"};
  // Axis numbers 0, 1 and 2 are the ones Hook posts for x, y and the wheel. They take four bytes
  // each, at 0, 4 and 8, so the one-byte buttons start at 12.
  for (uint32_t axis = 0; axis < 3; axis++)
    model->Objects.push_back(MakeObject(guids[axis], 4 * axis, PLAT_InputMakeType(DIDFT_RELAXIS, axis), names[axis]));
  for (uint32_t button = 0; button < MouseButtons; button++)
    model->Objects.push_back(MakeObject(PLAT_InputGuidButton, MouseButtonBase + button,
                                        PLAT_InputMakeType(DIDFT_PSHBUTTON, button), MouseButtonNames[button]));
  model->Axes = 3;
  model->Buttons = MouseButtons;
}

// On the video thread: the open joystick described.
void DescribeJoystick(SDL_Joystick *joystick, DeviceModel *model) {
  const char *name = SDL_JoystickName(joystick);
  model->Instance.Type = DIDEVTYPE_JOYSTICK;
  CopyName(model->Instance.InstanceName, sizeof(model->Instance.InstanceName), name ? name : "Joystick");
  CopyName(model->Instance.ProductName, sizeof(model->Instance.ProductName), name ? name : "Joystick");
  // SDL_JoystickIsHaptic can also answer with a negative error, so the test is for SDL_TRUE and
  // not merely for non-zero.
  const bool haptic = P().HapticUp && SDL_JoystickIsHaptic(joystick) == SDL_TRUE;
  if (haptic) model->CapsFlags |= DIDC_FORCEFEEDBACK;
  // SDL returns a negative count on failure. It is raised to 0 before the unsigned cast, as -1
  // would otherwise become a huge number and be cut to eight axes that do not exist.
  const uint32_t axes = std::min<uint32_t>((uint32_t)std::max(SDL_JoystickNumAxes(joystick), 0), JoystickAxes);
  for (uint32_t axis = 0; axis < axes; axis++) {
    // The first two axes of a joystick with force feedback carry its effects.
    const bool actuator = haptic && axis < 2;
    // With force feedback, axis 1 gets the type word 0x01000102: kind 0x02, number 1 and the
    // actuator bit.
    ObjectModel object = MakeObject(
        AxisGuids[axis], AxisOffset(axis),
        PLAT_InputMakeType(DIDFT_ABSAXIS, axis) | (actuator ? (uint32_t)DIDFT_FFACTUATOR : 0u), AxisNames[axis]);
    if (actuator) object.Instance.Flags |= DIDOI_FFACTUATOR;
    // The range is that of SDL's raw values, because Hook posts positions without scaling them.
    object.Min = SDL_JOYSTICK_AXIS_MIN;
    object.Max = SDL_JOYSTICK_AXIS_MAX;
    model->Objects.push_back(object);
  }
  const uint32_t hats = std::min<uint32_t>((uint32_t)std::max(SDL_JoystickNumHats(joystick), 0), JoystickHats);
  // Four hats of four bytes fill offsets 32 to 47, and the buttons follow from 48 to 175. Raising
  // a limit without moving the bases would make objects overlap.
  for (uint32_t hat = 0; hat < hats; hat++)
    model->Objects.push_back(MakeObject(PLAT_InputGuidPOV, HatBase + 4 * hat, PLAT_InputMakeType(DIDFT_POV, hat),
                                        ("Hat " + std::to_string(hat)).c_str()));
  const uint32_t buttons = std::min<uint32_t>((uint32_t)std::max(SDL_JoystickNumButtons(joystick), 0), JoystickButtons);
  for (uint32_t button = 0; button < buttons; button++)
    model->Objects.push_back(MakeObject(PLAT_InputGuidButton, ButtonBase + button,
                                        PLAT_InputMakeType(DIDFT_PSHBUTTON, button),
                                        ("Button " + std::to_string(button)).c_str()));
  // The clamped counts are stored, so they agree with the objects listed above.
  model->Axes = axes;
  model->POVs = hats;
  model->Buttons = buttons;
}

int32_t SdlOpen() {
  // Without the window system there is no device, which is no failure.
  OnVideoThread([] {
    SdlState &p = P();
    // Joysticks read their events while the window is in the background too.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // A subsystem that fails to start only leaves its flag false. SdlOpen still succeeds, and the
    // keyboard and mouse work without it.
    p.JoysticksUp = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    // Without this SDL would not queue joystick events, and Hook would see none.
    if (p.JoysticksUp) SDL_JoystickEventState(SDL_ENABLE);
    p.HapticUp = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
  });
  return DI_OK;
}

void SdlClose() {
  OnVideoThread([] {
    SdlState &p = P();
    // The order matters: haptic devices were opened from joysticks, so they close first, then the
    // joysticks, and the subsystems quit last.
    for (auto &haptic : p.Haptics) SDL_HapticClose(haptic.second);
    p.Haptics.clear();
    for (auto &open : p.Joysticks)
      for (SDL_Joystick *joystick : open.second) SDL_JoystickClose(joystick);
    p.Joysticks.clear();
    if (p.HapticUp) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    if (p.JoysticksUp) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    // With both flags cleared, a further close does not quit the subsystems a second time.
    p.HapticUp = p.JoysticksUp = false;
  });
}

void SdlList(std::vector<DeviceModel> *devices) {
  devices->clear();
  // Without a window system the list stays empty, joysticks included.
  if (!PLAT_WindowSystemAvailable()) return;
  DeviceModel keyboard, mouse;
  keyboard.Instance.Instance = KeyboardInstance;
  DescribeKeyboard(&keyboard);
  mouse.Instance.Instance = MouseInstance;
  DescribeMouse(&mouse);
  devices->push_back(keyboard);
  devices->push_back(mouse);
  OnVideoThread([&] {
    if (!P().JoysticksUp) return;
    for (int index = 0; index < SDL_NumJoysticks(); index++) {
      DeviceModel joystick;
      // The joystick is listed without being opened, so this entry has only its number, type and
      // names. Objects, counts and the force-feedback flag are filled in when SdlOpenDevice opens
      // it.
      joystick.Instance.Instance = JoystickInstance(SDL_JoystickGetDeviceInstanceID(index));
      joystick.Instance.Type = DIDEVTYPE_JOYSTICK;
      const char *name = SDL_JoystickNameForIndex(index);
      CopyName(joystick.Instance.InstanceName, sizeof(joystick.Instance.InstanceName), name ? name : "Joystick");
      CopyName(joystick.Instance.ProductName, sizeof(joystick.Instance.ProductName), name ? name : "Joystick");
      devices->push_back(joystick);
    }
  });
}

int32_t SdlOpenDevice(uint32_t instance, DeviceModel *model) {
  model->Instance.Instance = instance;
  if (instance == KeyboardInstance || instance == MouseInstance) {
    if (!PLAT_WindowSystemAvailable()) return DIERR_DEVICENOTREG;
    if (instance == KeyboardInstance)
      DescribeKeyboard(model);
    else
      DescribeMouse(model);
    return DI_OK;
  }
  // Stands when the joysticks are not up or the loop finds no match, as for one unplugged since it
  // was listed.
  int32_t result = DIERR_DEVICENOTREG;
  const bool ran = OnVideoThread([&] {
    SdlState &p = P();
    if (!p.JoysticksUp) return;
    for (int index = 0; index < SDL_NumJoysticks(); index++) {
      // SDL opens by index, and indexes may have changed since the enumeration, so the instance is
      // looked up afresh.
      if (JoystickInstance(SDL_JoystickGetDeviceInstanceID(index)) != instance) continue;
      SDL_Joystick *joystick = SDL_JoystickOpen(index);
      if (!joystick) {
        result = DIERR_GENERIC;
        return;
      }
      // From here on OpenedJoystick knows the instance, and Hook passes its events on.
      p.Joysticks[instance].push_back(joystick);
      DescribeJoystick(joystick, model);
      result = DI_OK;
      return;
    }
  });
  // When the task could not run, nothing is known about the device, so the answer is a general
  // failure and not a missing device.
  return ran ? result : DIERR_GENERIC;
}

// On the video thread: the haptic device of the joystick, with its effects.
void CloseHaptic(uint32_t instance) {
  auto haptic = P().Haptics.find(instance);
  // The usual case for a joystick on which no effect was uploaded, since the haptic device opens
  // only on demand.
  if (haptic == P().Haptics.end()) return;
  SDL_HapticClose(haptic->second);
  P().Haptics.erase(haptic);
}

void SdlCloseDevice(uint32_t instance) {
  if (instance == KeyboardInstance || instance == MouseInstance) return;
  OnVideoThread([&] {
    auto open = P().Joysticks.find(instance);
    if (open == P().Joysticks.end()) return;
    // The haptic device is shared by all handles of the instance, so it goes only with the last
    // one, and before the joystick it was opened from.
    if (open->second.size() == 1) CloseHaptic(instance);
    SDL_JoystickClose(open->second.back());
    open->second.pop_back();
    // Erasing the empty entry makes Hook drop later events of this joystick.
    if (open->second.empty()) P().Joysticks.erase(open);
  });
}

// A null window is refused first, so it cannot match when no window is in front.
bool SdlIsForeground(PLAT_Window window) { return window && PLAT_GetForegroundWindow() == window; }

// The exclusive mouse holds the pointer while it is acquired: relative motion in the focused
// window, except in one with controls of its own, whose clicks reach them.
void SdlAcquired(uint32_t instance, uint32_t level, bool acquired) {
  // Other devices, and a mouse shared with other programs, leave the pointer alone. The release
  // comes with the same level, so a hold taken here is also ended here.
  if (instance != MouseInstance || !(level & DISCL_EXCLUSIVE)) return;
  OnVideoThread([&] { PLAT_HoldPointer(acquired ? 1 : 0); });
}

// ---------------------------------------------------------------------------------------------
// Force feedback: each effect is one of SDL's haptic effects on the joystick's haptic device, the
// effect's number kept in the state (plus one, 0 for none). Forces on the nominal scale of 10000
// become SDL's 16-bit levels.
int16_t Level(int64_t nominal) {
  // 10000 gives 32767, -5000 gives -16383, and 20000 is cut to 32767. The product needs 64 bits:
  // in 32 it would overflow for forces beyond about 65538.
  return (int16_t)std::clamp<int64_t>(nominal * 32767 / DI_FFNOMINALMAX, INT16_MIN, INT16_MAX);
}
// The unsigned counterpart for saturations and dead band: 5000 gives 32767, 10000 gives 65535, and
// negative values become 0.
uint16_t Share(int64_t nominal) { return (uint16_t)std::clamp<int64_t>(nominal * 65535 / DI_FFNOMINALMAX, 0, 65535); }

// On the video thread: the haptic device of the joystick, opened when first needed.
SDL_Haptic *HapticOf(uint32_t instance) {
  SdlState &p = P();
  if (p.Haptics.count(instance)) return p.Haptics[instance];
  auto open = p.Joysticks.find(instance);
  // Effects need the haptic subsystem and an open joystick; without either, Upload reports them as
  // unsupported.
  if (!p.HapticUp || open == p.Joysticks.end() || open->second.empty()) return nullptr;
  SDL_Haptic *haptic = SDL_HapticOpenFromJoystick(open->second.front());
  // A failed open is not stored, so the next effect tries again.
  if (haptic) p.Haptics[instance] = haptic;
  return haptic;
}

// The SDL effect of the state: its kind, its axis (the offset of one of the first two axes) and
// its parameters, without end.
bool Describe(const EffectState &state, SDL_HapticEffect *effect) {
  // SDL_HapticEffect is a union. Zeroing all of it leaves delay, envelope and trigger fields at
  // nothing for whichever member is filled below.
  SDL_zerop(effect);
  SDL_HapticDirection direction;
  SDL_zero(direction);
  direction.type = SDL_HAPTIC_CARTESIAN;
  // The state holds a data offset, so 0 is axis 0 and 4 is axis 1. The cap at 2 keeps the index
  // inside SDL's three-element arrays.
  const uint32_t axis = std::min<uint32_t>(state.Axis / 4, 2);
  direction.dir[axis] = 1;
  const int32_t *values = state.TypeSpecific;
  switch (state.Type) {
    case PLAT_InputEffectConstantForce:
      effect->type = SDL_HAPTIC_CONSTANT;
      effect->constant.direction = direction;
      effect->constant.length = SDL_HAPTIC_INFINITY;
      effect->constant.level = Level(values[0]);
      return true;
    case PLAT_InputEffectSpring:
    case PLAT_InputEffectDamper: {
      // The values follow the field order of PLAT_InputCondition, its positive side becoming SDL's
      // right and its negative side the left. Only the chosen axis is filled; the others stay zero
      // and exert no force.
      SDL_HapticCondition &condition = effect->condition;
      condition.type = state.Type == PLAT_InputEffectSpring ? SDL_HAPTIC_SPRING : SDL_HAPTIC_DAMPER;
      condition.direction = direction;
      condition.length = SDL_HAPTIC_INFINITY;
      condition.center[axis] = Level(values[0]);
      condition.right_coeff[axis] = Level(values[1]);
      condition.left_coeff[axis] = Level(values[2]);
      // Saturations are unsigned in the record. Without the cast, one above 0x7FFFFFFF would count
      // as negative and be clamped to 0 instead of to full.
      condition.right_sat[axis] = Share((uint32_t)values[3]);
      condition.left_sat[axis] = Share((uint32_t)values[4]);
      condition.deadband[axis] = Share(values[5]);
      return true;
    }
    case PLAT_InputEffectSine: {
      SDL_HapticPeriodic &periodic = effect->periodic;
      periodic.type = SDL_HAPTIC_SINE;
      periodic.direction = direction;
      periodic.length = SDL_HAPTIC_INFINITY;
      periodic.magnitude = Level((uint32_t)values[0]);
      periodic.offset = Level(values[1]);
      // Both sides count hundredths of a degree. The remainder brings 45000 to 9000 and keeps the
      // phase within 16 bits.
      periodic.phase = (uint16_t)((uint32_t)values[2] % 36000);
      // SDL wants milliseconds in 16 bits: 50000 becomes 50, and very long periods stop at 65535.
      periodic.period = (uint16_t)std::min<uint32_t>((uint32_t)values[3] / 1000, 65535);
      return true;
    }
    default:
      return false;
  }
}

// On the video thread: the effect uploaded, new or changed.
int32_t Upload(EffectState *state) {
  SDL_Haptic *haptic = HapticOf(state->Instance);
  SDL_HapticEffect effect;
  if (!haptic || !Describe(*state, &effect)) return DIERR_UNSUPPORTED;
  // A non-zero Native means SDL already holds the effect, so it is changed in place under its
  // number, Native less one.
  if (state->Native) return SDL_HapticUpdateEffect(haptic, (int)state->Native - 1, &effect) == 0 ? DI_OK : DIERR_GENERIC;
  // The query returns a bit mask in which each effect type has its own bit, so a kind the hardware
  // lacks is refused before SDL is asked to make it.
  if (!(SDL_HapticQuery(haptic) & effect.type)) return DIERR_UNSUPPORTED;
  const int made = SDL_HapticNewEffect(haptic, &effect);
  if (made < 0) return DIERR_GENERIC;
  // SDL numbers effects from 0, so the first is kept as 1. On failure Native stays 0, and a later
  // start tries the upload again.
  state->Native = (uintptr_t)made + 1;
  return DI_OK;
}

int32_t SdlUploadEffect(EffectState *state) {
  // This result stands if the video thread cannot run the task.
  int32_t result = DIERR_GENERIC;
  OnVideoThread([&] { result = Upload(state); });
  return result;
}

int32_t SdlStartEffect(EffectState *state, uint32_t iterations) {
  int32_t result = DIERR_GENERIC;
  OnVideoThread([&] {
    // An effect that is not with SDL, as after an unload, is uploaded first, so starting it needs
    // no separate call.
    result = state->Native ? DI_OK : Upload(state);
    if (result == DI_OK && SDL_HapticRunEffect(P().Haptics[state->Instance], (int)state->Native - 1, iterations) != 0)
      result = DIERR_GENERIC;
  });
  return result;
}

void SdlUnloadEffect(EffectState *state) {
  OnVideoThread([&] {
    // Looks the device up and does not use HapticOf, which would open it just to unload. If it is
    // closed already, its effects went with it and only Native is left to reset.
    auto haptic = P().Haptics.find(state->Instance);
    if (state->Native && haptic != P().Haptics.end()) SDL_HapticDestroyEffect(haptic->second, (int)state->Native - 1);
    // Zero makes the next update or start create the effect anew rather than use a destroyed
    // number.
    state->Native = 0;
  });
}

// SdlUploadEffect serves both creation and update, with Native deciding which it is. The Result
// slot is null because SDL forces no results, so it has to be tested before a call.
const Backend Sdl = {SdlOpen,         SdlClose,    SdlList,         SdlOpenDevice,   SdlCloseDevice, nullptr,
                     SdlIsForeground, SdlAcquired, SdlUploadEffect, SdlUploadEffect, SdlStartEffect, SdlUnloadEffect};

// Lets Hook name the table ahead of its definition: the table refers to functions that install
// Hook, and Hook needs the table's address.
const Backend *Self() { return &Sdl; }

}  // namespace

const Backend *platinput::SdlBackend() { return &Sdl; }

uint32_t PLAT_InputScanCodeOf(uint32_t sdlScancode) {
  // Built once, on the first call, and not freed. The parentheses zero the array, so keys missing
  // from Keys give 0; SDL_SCANCODE_RCTRL gives 0x9D.
  static const auto *table = [] {
    auto *codes = new uint8_t[SDL_NUM_SCANCODES]();
    for (const KeyCode &key : Keys) codes[key.Sdl] = key.Code;
    return codes;
  }();
  // Numbers beyond SDL's range answer 0 like unlisted keys, rather than reading past the table.
  return sdlScancode < SDL_NUM_SCANCODES ? table[sdlScancode] : 0;
}
