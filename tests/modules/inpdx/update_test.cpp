// The update of the input devices on the fake backend: buffered records folded into the atoms and sent as "Event"
// blocks, the devices followed through focus changes, polls and their failures, devices that are gone, and bindings
// that delete devices or run updates of their own while the events are sent.
#include <cmath>
#include <cstring>
#include <thread>

#include "inpdx_test.h"

namespace inpdx_test {
namespace {

using input_test::Action;
using input_test::SeenText;

// An "Event" block as an atom received it.
struct Received {
  std::string atom;
  std::vector<uint8_t> bytes;
  INP_EventData event() const {
    INP_EventData e;
    std::memcpy(static_cast<void *>(&e), bytes.data() + INP_EventOffset, sizeof(e));
    return e;
  }
};
std::vector<Received> &Arrived() {
  static std::vector<Received> arrived;
  return arrived;
}
// Installed as the atoms' "Event": keeps the block whole, then dispatches it as the atom's own would.
uint32_t KeepEvent(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                   OBJSYS_MethodBlock *block) {
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(block);
  Arrived().push_back({object->name, std::vector<uint8_t>(bytes, bytes + OBJSYS_BlockHeaderSize + block->length)});
  return OBJSYS_CallParentClassMethod(object, source, classRecord, block);
}

// What arrived, one line per event: the atom, then the analog value or the button's 0 or 1, with the analog and kind
// bytes.
std::string Events() {
  std::string all;
  for (const Received &r : Arrived()) {
    const INP_EventData e = r.event();
    char value[64];
    if (e.Analog)
      std::snprintf(value, sizeof value, "%.6g", (double)INP_GetAnalogValue(e));
    else
      std::snprintf(value, sizeof value, "%u", e.Value);
    all += r.atom + " " + value + " a" + std::to_string(e.Analog) + " k" + std::to_string(e.Kind) + "\n";
  }
  return all;
}

// A keyboard, a mouse and a joystick, the joystick polled; the atoms' events kept as they arrive.
class Update : public InpdxUpdateTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(InpdxUpdateTest::SetUp());
    Arrived().clear();
  }
  void Start(uint32_t joystickCaps = 0) {
    keyboard = Add(DIDEVTYPE_KEYBOARD, "Keyboard", KeyboardObjects());
    mouse = Add(DIDEVTYPE_MOUSE, "Mouse", MouseObjects());
    joystick = Add(DIDEVTYPE_JOYSTICK, "Stick", JoystickObjects(), joystickCaps);
    ASSERT_EQ(StartInpdx(), 1u) << capture.text();
    ASSERT_EQ(MODULE_InstallClassMethod("InputAtomDiClass", "Event", KeepEvent, OBJSYS_LevelSystem), 1u);
    capture.clear();
  }
  static uint32_t Acquired(uint32_t instance) {
    PLAT_FakeInputState state{};
    PLAT_FakeInputGetState(instance, &state);
    return state.Acquired;
  }
  static uint32_t Polls(uint32_t instance) {
    PLAT_FakeInputState state{};
    PLAT_FakeInputGetState(instance, &state);
    return state.Polls;
  }
  static uint32_t KeyType(uint32_t code) { return PLAT_InputMakeType(DIDFT_PSHBUTTON, code); }
  std::string Binding(const OBJSYS_ObjectIdClass &target, const std::string &rest) {
    return "InputBind[" + Script(target) + ", " + rest + "]";
  }

  uint32_t keyboard = 0, mouse = 0, joystick = 0;
};

struct Post {
  uint32_t instance;  // 1 keyboard, 2 mouse, 3 joystick: the order Start attaches them in
  uint32_t type;
  uint32_t data;
};

// One batch of records between two updates, and the events it gives.
TEST_F(Update, RecordsFoldIntoOneEventPerAtomAndEveryButtonChangeIsAnEvent) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(Focus(1), 1u) << capture.text();
  capture.clear();
  const uint32_t mx = PLAT_InputMakeType(DIDFT_RELAXIS, 0), jx = PLAT_InputMakeType(DIDFT_ABSAXIS, 0);
  const uint32_t hat = PLAT_InputMakeType(DIDFT_POV, 0), push = PLAT_InputMakeType(DIDFT_PSHBUTTON, 0);
  const uint32_t toggle = PLAT_InputMakeType(DIDFT_TGLBUTTON, 1), mb = PLAT_InputMakeType(DIDFT_PSHBUTTON, 0);
  const struct {
    const char *what;
    std::vector<Post> posts;
    std::string events;
  } cases[] = {
      {"relative movements add up", {{2, mx, 3}, {2, mx, (uint32_t)-1}}, "XAxis1 2 a1 k0\n"},
      {"the last position wins", {{3, jx, 100}, {3, jx, 65535}}, "XAxis1 1 a1 k1\n"},
      {"a hat reading", {{3, hat, 27000}}, "POV1 4.71239 a1 k1\n"},
      {"the centred hat", {{3, hat, PLAT_InputHatCentred}}, "POV1 -0.000174533 a1 k1\n"},
      {"a hat past 327.68 degrees", {{3, hat, 33000}}, "POV1 5.75959 a1 k1\n"},
      {"a tap is a press and a release", {{3, push, 0x80}, {3, push, 0}}, "Button1 1 a0 k1\nButton1 0 a0 k1\n"},
      {"a toggle pressed twice", {{3, toggle, 0x80}, {3, toggle, 0}, {3, toggle, 0x80}, {3, toggle, 0}},
       "Button2 0 a0 k0\n"},
      {"a toggle pressed once", {{3, toggle, 0x80}, {3, toggle, 0}}, "Button2 1 a0 k0\n"},
      {"keys go in the order of their records",
       {{1, KeyType(0x01), 0x80}, {1, KeyType(0x1E), 0x80}, {1, KeyType(0x1E), 0}, {1, KeyType(0x01), 0}},
       "Escape 1 a0 k1\nA 1 a0 k1\nA 0 a0 k1\nEscape 0 a0 k1\n"},
      {"movements between a button's changes",
       {{2, mx, 3}, {2, mb, 0x80}, {2, mx, 2}, {2, mb, 0}, {2, mx, 1}},
       "XAxis1 5 a1 k0\nButton1 1 a0 k1\nButton1 0 a0 k1\nXAxis1 1 a1 k0\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Arrived().clear();
    for (const Post &p : c.posts) ASSERT_EQ(PLAT_FakeInputPost(p.instance, p.type, p.data), 1u);
    EXPECT_EQ(INPDX_Update(), 1u);
    EXPECT_EQ(Events(), c.events);
    // Everything was sent: the next update has nothing.
    Arrived().clear();
    EXPECT_EQ(INPDX_Update(), 1u);
    EXPECT_EQ(Events(), "");
  }
  EXPECT_EQ(capture.text(), "");
  // The exact values of the hat.
  Arrived().clear();
  PLAT_FakeInputPost(joystick, hat, 27000);
  INPDX_Update();
  PLAT_FakeInputPost(joystick, hat, PLAT_InputHatCentred);
  INPDX_Update();
  ASSERT_EQ(Arrived().size(), 2u);
  EXPECT_FLOAT_EQ(INP_GetAnalogValue(Arrived()[0].event()), (float)(3 * M_PI / 2));
  EXPECT_FLOAT_EQ(INP_GetAnalogValue(Arrived()[1].event()), (float)(-M_PI / 18000));
}

TEST_F(Update, TheEventBlockHasItsFortyFourBytes) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Focus(1);
  PLAT_FakeInputPost(joystick, PLAT_InputMakeType(DIDFT_POV, 0), 9000);
  PLAT_FakeInputPost(joystick, PLAT_InputMakeType(DIDFT_PSHBUTTON, 0), 0x80);
  ASSERT_EQ(INPDX_Update(), 1u);
  ASSERT_EQ(Arrived().size(), 2u);
  const struct {
    const char *atom;
    uint32_t value;
    uint8_t analog, kind;
  } expected[] = {{"POV1", 0, 1, 1}, {"Button1", 1, 0, 1}};
  for (size_t i = 0; i < 2; i++) {
    SCOPED_TRACE(expected[i].atom);
    const std::vector<uint8_t> &b = Arrived()[i].bytes;
    ASSERT_EQ(b.size(), 44u);
    auto word = [&](size_t at) { return (uint32_t)b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24; };
    EXPECT_EQ(Arrived()[i].atom, expected[i].atom);
    EXPECT_EQ(word(0), OBJSYS_GetHashCode("Event", 5));
    EXPECT_EQ(word(4), 21u);
    EXPECT_EQ(word(8), 0u) << "synchronous-call id";
    EXPECT_EQ(word(12), 0u) << "target handle";
    EXPECT_EQ(word(16), 0u) << "source handle";
    EXPECT_EQ(b[20] | b[21] << 8, 0) << "reserved word";
    EXPECT_EQ(b[22], 0x60) << "level 0, no answer, asynchronous, stream channel";
    EXPECT_EQ(b[23], 0) << "pad";
    EXPECT_EQ(b[24] | b[25] << 8, 0xFFFF) << "a local atom";
    for (size_t at = 26; at < 32; at++) EXPECT_EQ(b[at], 0) << "machine address byte " << at;
    const std::string path = std::string("~/Input/Joystick1/") + expected[i].atom;
    EXPECT_EQ(word(32), Id(path.c_str()).handle);
    if (expected[i].analog)
      EXPECT_FLOAT_EQ(INP_GetAnalogValue(Arrived()[i].event()), (float)(M_PI / 2));
    else
      EXPECT_EQ(word(36), expected[i].value);
    EXPECT_EQ(b[40], expected[i].analog);
    EXPECT_EQ(b[41], expected[i].kind);
    EXPECT_EQ(b[42], 0);
    EXPECT_EQ(b[43], 0);
  }
}

// Without the focus only the joystick, a background device, is read; the keyboard and the mouse
// are released and come back on activation, which also acquires the joystick where it was not.
TEST_F(Update, WithoutTheFocusOnlyTheJoystickIsReadAndActivationBringsTheOthersBack) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const uint32_t key = KeyType(0x1E), button = PLAT_InputMakeType(DIDFT_PSHBUTTON, 0);
  EXPECT_EQ(Acquired(keyboard) + Acquired(mouse) + Acquired(joystick), 0u) << "nothing before the first activation";
  ASSERT_EQ(Focus(1), 1u);
  EXPECT_EQ(capture.text(), "Information, User, Focus Change in.\n");
  EXPECT_EQ(Acquired(keyboard) + Acquired(mouse) + Acquired(joystick), 3u);
  PLAT_FakeInputPost(keyboard, key, 0x80);
  PLAT_FakeInputPost(joystick, button, 0x80);
  INPDX_Update();
  EXPECT_EQ(Events(), "A 1 a0 k1\nButton1 1 a0 k1\n");

  capture.clear();
  Arrived().clear();
  ASSERT_EQ(Focus(0), 1u);
  EXPECT_EQ(capture.text(), "Information, User, Focus Change out.\n");
  EXPECT_EQ(Acquired(keyboard), 0u);
  EXPECT_EQ(Acquired(mouse), 0u);
  EXPECT_EQ(Acquired(joystick), 1u);
  EXPECT_EQ(PLAT_FakeInputPost(keyboard, key, 0), 0u) << "a released keyboard buffers nothing";
  PLAT_FakeInputPost(joystick, button, 0);
  INPDX_Update();
  EXPECT_EQ(Events(), "Button1 0 a0 k1\n");

  // A record that a device still holds when the focus goes waits until it comes back, and is
  // then dropped with the rest of its buffer.
  Arrived().clear();
  ASSERT_EQ(Focus(1), 1u);
  PLAT_FakeInputPost(keyboard, key, 0);
  PLAT_FakeInputPost(mouse, PLAT_InputMakeType(DIDFT_RELAXIS, 1), 4);
  INPDX_Update();
  EXPECT_EQ(Events(), "A 0 a0 k1\nYAxis1 4 a1 k0\n");
  EXPECT_EQ(countOf(capture.text(), "Error"), 0) << capture.text();
}

// The focus callback runs on the main window thread: it only leaves the flag and a request, and
// the update on the main thread acquires the devices.
TEST_F(Update, AFocusChangeOnAnotherThreadIsFollowedByTheNextUpdate) {
  ASSERT_NO_FATAL_FAILURE(Start());
  std::thread window([] { INPDX_FocusChange(1); });
  window.join();
  EXPECT_EQ(Acquired(keyboard), 0u);
  ASSERT_EQ(INPDX_Update(), 1u);
  EXPECT_EQ(Acquired(keyboard) + Acquired(mouse) + Acquired(joystick), 3u);
  EXPECT_EQ(capture.text(), "Information, User, Focus Change in.\n");

  // The window loses the foreground between the callback and the update (it is being closed):
  // the keyboard and the mouse stay released without an error, the joystick is acquired, and
  // the next activation brings the others back.
  Focus(0);
  capture.clear();
  std::thread late([] { INPDX_FocusChange(1); });
  late.join();
  PLAT_FakeInputSetForeground(0);
  ASSERT_EQ(INPDX_Update(), 1u);
  EXPECT_EQ(Acquired(keyboard) + Acquired(mouse), 0u);
  EXPECT_EQ(Acquired(joystick), 1u);
  EXPECT_EQ(capture.text(), "Information, User, Focus Change in.\n");
  PLAT_FakeInputSetForeground(1);
  ASSERT_EQ(Focus(1), 1u);
  EXPECT_EQ(Acquired(keyboard) + Acquired(mouse) + Acquired(joystick), 3u);
}

// More records than the buffer holds: the overflow is reported as a warning and every record
// read is still sent; here each press and release of one key is an event of its own.
TEST_F(Update, AnOverflowIsAWarningAndTheRecordsReadAreSent) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Focus(1);
  capture.clear();
  for (uint32_t i = 0; i < 1030; i++) PLAT_FakeInputPost(keyboard, KeyType(0x1E), i % 2 ? 0 : 0x80);
  ASSERT_EQ(INPDX_Update(), 1u);
  EXPECT_EQ(capture.text(),
            "Warning, Administrator, \"IDirectInputDevice2::GetDeviceData()\" The operation had no effect or the "
            "device buffer overflowed and some input was lost.\n");
  ASSERT_EQ(Arrived().size(), 1024u);
  for (size_t i = 0; i < Arrived().size(); i++) ASSERT_EQ(Arrived()[i].event().Value, i % 2 ? 0u : 1u) << i;
}

TEST_F(Update, WithoutDevicesTheUpdateDoesNothing) {
  ASSERT_EQ(StartInpdx(), 1u);
  capture.clear();
  EXPECT_EQ(INPDX_Update(), 1u);
  EXPECT_EQ(INPDX_FocusChange(1), 1u);
  EXPECT_EQ(INPDX_Update(), 1u);
  EXPECT_EQ(capture.text(), "Information, User, Focus Change in.\n");
}

// A record of an atom that is gone is reported and skipped; a flag that fails is reported and
// fails the pass.
TEST_F(Update, RecordsWithoutAnAtomAndFlagsThatFailAreReported) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Focus(1);
  ASSERT_EQ(Shell("~/Input/Keyboard1/DelObject A;"), 1u);
  capture.clear();
  PLAT_FakeInputPost(keyboard, KeyType(0x1E), 0x80);
  PLAT_FakeInputPost(keyboard, KeyType(0x01), 0x80);
  EXPECT_EQ(INPDX_Update(), 1u);
  EXPECT_EQ(capture.text(), "Error, Administrator, Unkown input event occured.\n");
  EXPECT_EQ(Events(), "Escape 1 a0 k1\n");

  capture.clear();
  ASSERT_EQ(PLAT_InputCloseFlag(Device("~/Input/Mouse1")->Event), 1u);
  EXPECT_EQ(INPDX_Update(), 0u);
  EXPECT_EQ(capture.text(), "Error, Administrator, Wait for event failed\n");
}

// A polled device is polled once the tick has moved on, across the tick's wrap too. A failure is
// reported when it begins and not again while it lasts: the joystick polled before it is ever
// acquired, and a lost joystick that cannot be acquired again, which fails one pass.
TEST_F(Update, PollsFollowTheTickAndTheirFailuresAreReportedOnce) {
  ASSERT_NO_FATAL_FAILURE(Start(DIDC_POLLEDDEVICE));
  EXPECT_EQ(Device("~/Input/Joystick1")->Polled, 1u);
  EXPECT_EQ(Device("~/Input/Keyboard1")->Polled, 0u);
  const std::string notAcquired =
      "Error, Administrator, \"IDirectInputDevice2::Poll()\" The operation cannot be performed unless the device is "
      "acquired.\n";
  EXPECT_EQ(INPDX_Update(), 1u);
  EXPECT_EQ(capture.text(), notAcquired);
  for (uint32_t pass = 0; pass < 3; pass++) {
    Tick()++;
    EXPECT_EQ(INPDX_Update(), 1u);
  }
  EXPECT_EQ(Polls(joystick), 4u);
  EXPECT_EQ(capture.text(), notAcquired) << "reported once";

  // Polled only when the tick has moved on; the tick wraps round.
  Focus(1);
  const uint32_t before = Polls(joystick);
  INPDX_Update();
  EXPECT_EQ(Polls(joystick), before) << "the same tick";
  Tick() = 0xFFFFFFFE;
  INPDX_Update();
  Tick() = 3;
  INPDX_Update();
  EXPECT_EQ(Polls(joystick), before + 2);

  // Lost, and not to be had again: one report and one failed pass; then back.
  capture.clear();
  PLAT_FakeInputSetResult(joystick, PLAT_FakeOpPoll, DIERR_INPUTLOST);
  PLAT_FakeInputSetResult(joystick, PLAT_FakeOpAcquire, DIERR_OTHERAPPHASPRIO);
  Tick()++;
  EXPECT_EQ(INPDX_Update(), 0u);
  for (uint32_t pass = 0; pass < 3; pass++) {
    Tick()++;
    EXPECT_EQ(INPDX_Update(), 1u);
  }
  EXPECT_EQ(capture.text(),
            "Error, Administrator, \"IDirectInputDevice2::Acquire()\" Another application has a higher priority level, "
            "preventing this call from succeeding or the specified property cannot be changed.\n");
  PLAT_FakeInputSetResult(joystick, PLAT_FakeOpAcquire, 0);
  PLAT_FakeInputSetResult(joystick, PLAT_FakeOpPoll, 0);
  capture.clear();
  for (uint32_t pass = 0; pass < 2; pass++) {
    Tick()++;
    EXPECT_EQ(INPDX_Update(), 1u);
  }
  EXPECT_EQ(capture.text(), "");
  // A new failure after the recovery is reported again.
  PLAT_FakeInputSetResult(joystick, PLAT_FakeOpPoll, DIERR_INPUTLOST);
  PLAT_FakeInputSetResult(joystick, PLAT_FakeOpAcquire, DIERR_OTHERAPPHASPRIO);
  Tick()++;
  EXPECT_EQ(INPDX_Update(), 0u);
  PLAT_FakeInputSetResult(joystick, PLAT_FakeOpAcquire, 0);
}

// A device object that a script made (never set up) and a device deleted by a script are passed
// over, and the clean-up takes the one that is left without touching fields it never had.
TEST_F(Update, DevicesThatAreGoneOrWereNeverSetUpArePassedOver) {
  ASSERT_NO_FATAL_FAILURE(Start(DIDC_POLLEDDEVICE));
  ASSERT_EQ(Shell("~/Input/AddObject Odd InputDeviceDiClass;"), 1u) << capture.text();
  Focus(1);
  ASSERT_EQ(Shell("~/Input/DelObject Joystick1;"), 1u) << capture.text();
  capture.clear();
  PLAT_FakeInputPost(keyboard, KeyType(0x01), 0x80);
  Tick()++;
  EXPECT_EQ(INPDX_Update(), 1u);
  EXPECT_EQ(Events(), "Escape 1 a0 k1\n");
  EXPECT_EQ(Focus(0), 1u);
  EXPECT_EQ(Focus(1), 1u);
  EXPECT_EQ(countOf(capture.text(), "Error"), 0) << capture.text();
  EXPECT_EQ(StopInpdx(), 1u);
  EXPECT_EQ(capture.text().find("Error"), std::string::npos) << capture.text();
  EXPECT_FALSE(OBJSYS_IsObjectIdValid(Id("~/Input/Odd")));
}

// A binding that deletes the keyboard while its events are sent: the events still queued for its
// atoms go nowhere, and the other devices' events go on.
TEST_F(Update, ABindingThatDeletesItsDeviceEndsItsEvents) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Focus(1);
  const OBJSYS_ObjectIdClass probe = Probe("P");
  In(Id("~/Input/Keyboard1/A"), "SetBindList[{" + Binding(probe, "\"Global\", a") + "}]");
  Action() = [](ISP_Expression *, OBJSYS_ObjectIdClass *) { SHL_CallMessageDefine("~/Input/DelObject Keyboard1;"); };
  PLAT_FakeInputPost(keyboard, KeyType(0x1E), 0x80);
  PLAT_FakeInputPost(keyboard, KeyType(0x01), 0x80);
  PLAT_FakeInputPost(keyboard, KeyType(0x1E), 0);
  PLAT_FakeInputPost(mouse, PLAT_InputMakeType(DIDFT_PSHBUTTON, 1), 0x80);
  EXPECT_EQ(INPDX_Update(), 1u);
  Action() = nullptr;
  EXPECT_EQ(Events(), "A 1 a0 k1\nButton2 1 a0 k1\n");
  EXPECT_EQ(SeenText(), "P Pressed[" + Path("Input/Keyboard1/A") + ",a]\n");
  EXPECT_FALSE(OBJSYS_IsObjectIdValid(Id("~/Input/Keyboard1")));
  EXPECT_EQ(INPDX_Update(), 1u);
}

// A binding that runs frames itself (as a pause waiting for a key does) runs updates nested in the
// outer one: the events still queued go out first, then those of records that came meanwhile.
TEST_F(Update, UpdatesNestedInABindingKeepTheOrderOfTheRecords) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Focus(1);
  const OBJSYS_ObjectIdClass probe = Probe("P");
  In(Id("~/Input/Keyboard1"), "SetBindList[{" + Binding(probe, "\"Global\"") + "}]");
  static uint32_t nested;
  nested = 0;
  Action() = [](ISP_Expression *, OBJSYS_ObjectIdClass *) {
    if (nested++) return;
    PLAT_FakeInputPost(1, PLAT_InputMakeType(DIDFT_PSHBUTTON, 0xC8), 0x80);
    INPDX_Update();
  };
  PLAT_FakeInputPost(keyboard, KeyType(0x1E), 0x80);
  PLAT_FakeInputPost(keyboard, KeyType(0x1E), 0);
  PLAT_FakeInputPost(keyboard, KeyType(0x01), 0x80);
  EXPECT_EQ(INPDX_Update(), 1u);
  Action() = nullptr;
  EXPECT_EQ(Events(), "A 1 a0 k1\nA 0 a0 k1\nEscape 1 a0 k1\nUp 1 a0 k1\n");
  const std::string kb = "Input/Keyboard1/";
  EXPECT_EQ(SeenText(), "P Pressed[" + Path(kb + "A") + "]\nP Released[" + Path(kb + "A") + "]\nP Pressed[" +
                            Path(kb + "Escape") + "]\nP Pressed[" + Path(kb + "Up") + "]\n");
}

}  // namespace
}  // namespace inpdx_test
