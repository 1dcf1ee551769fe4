// The input unit's device rules on the fake backend: buffered records and their overflow, the notification flag,
// what acquisition allows and refuses, data formats that are refused, handles, and effects.
#include <gtest/gtest.h>

#include <vector>

#include "platform/input/fake.h"
#include "platform/input/input.h"

namespace {

// Gives each test its own fake backend with one force-feedback joystick, an input object and a
// device handle. The helpers Format, SetBuffer and Read wrap the calls that need a filled-in
// structure and hand back the raw result code, so a test can expect a refusal as easily as a
// success.
class InputUnit : public ::testing::Test {
 protected:
  // The order matters: the fake backend has to be in place before a device is added to it, and the
  // instance number it returns is what PLAT_InputCreateDevice opens. A failed ASSERT here makes
  // gtest skip the test body, but TearDown still runs.
  void SetUp() override {
    PLAT_FakeInputInstall();
    // Only the axis carries DIDOI_FFACTUATOR, which the effect test relies on, and its limits -10
    // and 10 are read back through DIPROP_RANGE. The second button exists so that a post can hit
    // an object that the data format leaves out.
    const PLAT_FakeInputObject objects[] = {
        {PLAT_InputGuidXAxis, 0, PLAT_InputMakeType(DIDFT_ABSAXIS, 0), DIDOI_FFACTUATOR, "X", -10, 10},
        {PLAT_InputGuidButton, 4, PLAT_InputMakeType(DIDFT_PSHBUTTON, 0), 0, "Fire", 0, 0},
        {PLAT_InputGuidButton, 5, PLAT_InputMakeType(DIDFT_PSHBUTTON, 1), 0, "Unformatted", 0, 0},
    };
    instance = PLAT_FakeInputAddDevice(DIDEVTYPE_JOYSTICK, "Stick", "Stick", objects, 3, DIDC_FORCEFEEDBACK);
    ASSERT_EQ(PLAT_InputCreate(nullptr, PLAT_InputVersion, &input), DI_OK);
    ASSERT_EQ(PLAT_InputCreateDevice(input, instance, &device), DI_OK);
  }
  // A test that releases the device itself must set the member to 0, or the handle would be
  // released twice. The fake backend goes last, after the handles opened on it.
  void TearDown() override {
    if (device) PLAT_InputRelease(device);
    PLAT_InputRelease(input);
    PLAT_FakeInputRemove();
  }
  // Records for the axis at 0 and the first button at 4; the second button is left out.
  int32_t Format(uint32_t flags = DIDF_ABSAXIS, uint32_t dataSize = 8,
                 std::vector<PLAT_InputObjectFormat> records = {{0, 0, PLAT_InputMakeType(DIDFT_ABSAXIS, 0), 0},
                                                                {0, 4, PLAT_InputMakeType(DIDFT_PSHBUTTON, 0), 0}}) {
    // The structure only points at the records. They are a by-value parameter, so they outlive the
    // call below.
    PLAT_InputDataFormat format{sizeof(PLAT_InputDataFormat),
                                sizeof(PLAT_InputObjectFormat),
                                flags,
                                dataSize,
                                (uint32_t)records.size(),
                                records.data()};
    return PLAT_InputSetDataFormat(device, &format);
  }
  // The size counts records, not bytes. DIPH_DEVICE with object 0 addresses the device as a whole.
  int32_t SetBuffer(uint32_t size) {
    PLAT_InputPropDword buffer{{sizeof(PLAT_InputPropDword), sizeof(PLAT_InputPropHeader), 0, DIPH_DEVICE}, size};
    return PLAT_InputSetProperty(device, DIPROP_BUFFERSIZE, &buffer.Header);
  }
  // The count goes in as the room available and comes back as the number of records delivered, to
  // which the vector is then cut. Tests look at the records only after DI_OK or DI_BUFFEROVERFLOW.
  int32_t Read(std::vector<PLAT_InputDeviceData> *records, uint32_t room = 16) {
    records->assign(room, {});
    uint32_t n = room;
    const int32_t result = PLAT_InputGetDeviceData(device, sizeof(PLAT_InputDeviceData), records->data(), &n, 0);
    records->resize(n);
    return result;
  }

  uint32_t instance = 0;
  PLAT_InputHandle input = 0, device = 0;
};

// With a buffer of 3, the values 5, 6, 7 and 8 are posted: 8 finds no room. A read of two gives 5
// and 6 with the overflow code, the next gives 7 with DI_OK, and the one after that is empty.
TEST_F(InputUnit, RecordsAreBufferedWhileAcquiredAndAnOverflowIsReportedOnce) {
  ASSERT_EQ(Format(), DI_OK);
  ASSERT_EQ(SetBuffer(3), DI_OK);
  const PLAT_InputFlag flag = PLAT_InputCreateFlag();
  ASSERT_EQ(PLAT_InputSetEventNotification(device, flag), DI_OK);
  std::vector<PLAT_InputDeviceData> records;
  EXPECT_EQ(Read(&records), DIERR_NOTACQUIRED);
  // The fake returns 0 for a post that reaches no device buffer. The offset-4 button is in the
  // format, so only the missing acquisition can stop this one.
  EXPECT_EQ(PLAT_FakeInputPost(instance, PLAT_InputMakeType(DIDFT_PSHBUTTON, 0), 0x80), 0u) << "not acquired";
  ASSERT_EQ(PLAT_InputAcquire(device), DI_OK);
  EXPECT_EQ(PLAT_InputTestFlag(flag), PLAT_InputFlagClear);
  EXPECT_EQ(PLAT_FakeInputPost(instance, PLAT_InputMakeType(DIDFT_PSHBUTTON, 1), 0x80), 0u) << "not in the format";
  EXPECT_EQ(PLAT_InputTestFlag(flag), PLAT_InputFlagClear);
  for (uint32_t data : {5u, 6u, 7u, 8u}) PLAT_FakeInputPost(instance, PLAT_InputMakeType(DIDFT_ABSAXIS, 0), data);
  EXPECT_EQ(PLAT_InputTestFlag(flag), PLAT_InputFlagSet);
  // Testing the flag also clears it, and four posts leave a single signal, so a reader must drain
  // the buffer rather than read one record per signal.
  EXPECT_EQ(PLAT_InputTestFlag(flag), PLAT_InputFlagClear);
  EXPECT_EQ(Read(&records, 2), DI_BUFFEROVERFLOW) << "the fourth record found the buffer full";
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].Offset, 0u);
  EXPECT_EQ(records[0].Data, 5u);
  EXPECT_LT(records[0].Sequence, records[1].Sequence);
  EXPECT_EQ(Read(&records), DI_OK) << "reported once";
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Data, 7u);
  // An empty buffer is a success with zero records, not an error.
  EXPECT_EQ(Read(&records), DI_OK);
  EXPECT_TRUE(records.empty());
  // Acquiring again starts with an empty buffer.
  PLAT_FakeInputPost(instance, PLAT_InputMakeType(DIDFT_PSHBUTTON, 0), 0x80);
  // One button record is still unread here; the empty read after the second acquire shows that it
  // was dropped.
  EXPECT_EQ(PLAT_InputUnacquire(device), DI_OK);
  EXPECT_EQ(PLAT_InputUnacquire(device), DI_NOEFFECT);
  EXPECT_EQ(PLAT_InputAcquire(device), DI_OK);
  EXPECT_EQ(PLAT_InputAcquire(device), DI_NOEFFECT);
  EXPECT_EQ(Read(&records), DI_OK);
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(PLAT_InputPoll(device), DI_NOEFFECT) << "the device needs no polling";
  PLAT_InputUnacquire(device);
  EXPECT_EQ(PLAT_InputPoll(device), DIERR_NOTACQUIRED);
  EXPECT_EQ(PLAT_InputCloseFlag(flag), 1u);
  EXPECT_EQ(PLAT_InputTestFlag(flag), PLAT_InputFlagFailed);
  EXPECT_EQ(PLAT_InputCloseFlag(flag), 0u);
}

// Settings are refused while the device is acquired; a foreground device is acquired only while
// the window is active; a device needs a data format to be acquired.
TEST_F(InputUnit, AcquisitionFollowsTheLevelAndLocksTheSettings) {
  EXPECT_EQ(PLAT_InputAcquire(device), DIERR_INVALIDPARAM) << "no data format";
  ASSERT_EQ(Format(), DI_OK);
  // The level needs exactly one of each pair: this call names both exclusive and nonexclusive, the
  // next names neither foreground nor background.
  EXPECT_EQ(PLAT_InputSetCooperativeLevel(device, 7, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
            DIERR_INVALIDPARAM);
  EXPECT_EQ(PLAT_InputSetCooperativeLevel(device, 7, DISCL_EXCLUSIVE), DIERR_INVALIDPARAM);
  ASSERT_EQ(PLAT_InputSetCooperativeLevel(device, 7, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
  PLAT_FakeInputSetForeground(0);
  EXPECT_EQ(PLAT_InputAcquire(device), DIERR_OTHERAPPHASPRIO);
  PLAT_FakeInputSetForeground(1);
  ASSERT_EQ(PLAT_InputAcquire(device), DI_OK);
  // The same format was accepted above, so the refusal comes from the acquisition alone.
  EXPECT_EQ(Format(), DIERR_ACQUIRED);
  EXPECT_EQ(SetBuffer(8), DIERR_ACQUIRED);
  EXPECT_EQ(PLAT_InputSetCooperativeLevel(device, 7, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DIERR_ACQUIRED);
  EXPECT_EQ(PLAT_InputSetEventNotification(device, 0), DIERR_ACQUIRED);
  std::vector<PLAT_InputDeviceData> records;
  // The only SetBuffer call was refused, so the device still has no buffer and buffered reading is
  // an error even while acquired.
  EXPECT_EQ(Read(&records), DIERR_NOTBUFFERED);
  PLAT_FakeInputState state;
  ASSERT_EQ(PLAT_FakeInputGetState(instance, &state), 1u);
  EXPECT_EQ(state.Acquired, 1u);
  EXPECT_EQ(state.Window, 7u);
}

// The device is never acquired in this test, so each refusal is about the format itself. In the
// "past the end" case the data has bytes 0 to 7, and a button at offset 8 falls just outside.
TEST_F(InputUnit, DataFormatsThatNameNoObjectOrDoNotFitAreRefused) {
  const uint32_t axis = PLAT_InputMakeType(DIDFT_ABSAXIS, 0), fire = PLAT_InputMakeType(DIDFT_PSHBUTTON, 0);
  const struct {
    const char *what;
    uint32_t flags, dataSize;
    std::vector<PLAT_InputObjectFormat> records;
  } cases[] = {
      {"both axis modes", DIDF_ABSAXIS | DIDF_RELAXIS, 8, {}},
      {"a size not a multiple of 4", DIDF_ABSAXIS, 6, {}},
      {"no such object", DIDF_ABSAXIS, 8, {{0, 0, PLAT_InputMakeType(DIDFT_ABSAXIS, 9), 0}}},
      {"an object twice", DIDF_ABSAXIS, 8, {{0, 0, axis, 0}, {0, 4, axis, 0}}},
      {"past the end", DIDF_ABSAXIS, 8, {{0, 8, fire, 0}}},
      {"an axis not on 4 bytes", DIDF_ABSAXIS, 8, {{0, 2, axis, 0}}},
  };
  for (const auto &c : cases) EXPECT_EQ(Format(c.flags, c.dataSize, c.records), DIERR_INVALIDPARAM) << c.what;
  // Offset 3 is the last byte of a 4-byte packet, which a button may use although an axis may not.
  EXPECT_EQ(Format(DIDF_RELAXIS, 4, {{0, 3, fire, 0}}), DI_OK) << "a button takes one byte anywhere";
  // The range of the absolute axis, by its type word; other objects have none.
  PLAT_InputPropRange range{{sizeof(range), sizeof(PLAT_InputPropHeader), axis, DIPH_BYID}, 0, 0};
  // The range belongs to the device object, not to the format: the format accepted last holds only
  // a button, yet the axis still answers.
  ASSERT_EQ(PLAT_InputGetProperty(device, DIPROP_RANGE, &range.Header), DI_OK);
  EXPECT_EQ(range.Min, -10);
  EXPECT_EQ(range.Max, 10);
  // The two errors differ: the button exists but has no range, while the device has no POV at all.
  range.Header.Object = fire;
  EXPECT_EQ(PLAT_InputGetProperty(device, DIPROP_RANGE, &range.Header), DIERR_UNSUPPORTED);
  range.Header.Object = PLAT_InputMakeType(DIDFT_POV, 0);
  EXPECT_EQ(PLAT_InputGetProperty(device, DIPROP_RANGE, &range.Header), DIERR_NOTFOUND);
}

// A device lives while a handle names it; released handles fail cleanly.
TEST_F(InputUnit, ADeviceClosesWithItsLastHandleAndStaleHandlesFail) {
  // The second handle names the same open device, so releasing the first one must not close it.
  PLAT_InputHandle second = 0;
  ASSERT_EQ(PLAT_InputQueryInterface(device, &second), DI_OK);
  EXPECT_NE(second, device);
  ASSERT_EQ(PLAT_InputRelease(device), DI_OK);
  PLAT_FakeInputState state;
  EXPECT_EQ(PLAT_FakeInputGetState(instance, &state), 1u) << "still open through the second handle";
  EXPECT_EQ(Format(), DIERR_INVALIDPARAM) << "through the released handle";
  EXPECT_EQ(PLAT_InputRelease(device), DIERR_INVALIDPARAM);
  ASSERT_EQ(PLAT_InputRelease(second), DI_OK);
  EXPECT_EQ(PLAT_FakeInputGetState(instance, &state), 0u);
  // The handle is already released; zero keeps TearDown from releasing it again. The failed
  // creation below must leave it at 0 for the same reason.
  device = 0;
  EXPECT_EQ(PLAT_InputCreateDevice(input, 99, &device), DIERR_DEVICENOTREG);
  EXPECT_EQ(device, 0u);
  EXPECT_EQ(PLAT_InputCreate(nullptr, 0x0700, &second), DIERR_INVALIDPARAM);
}

// Effects act on an actuator; parameters reach the device only while it is acquired in
// exclusive mode, and starting needs it.
TEST_F(InputUnit, EffectsAreMadeOnActuatorsAndPlayWhileAcquiredExclusively) {
  // DIEFF_OBJECTOFFSETS makes the effect name its axes by their offset in the data, so the format
  // has to be set first: 0 is the X axis and 4 the button.
  ASSERT_EQ(Format(), DI_OK);
  const uint32_t axes[1] = {0};
  const int32_t directions[1] = {0};
  // The effect holds a pointer to this structure, so changing Magnitude later changes what the
  // next PLAT_InputEffectSetParameters call passes on.
  PLAT_InputConstantForce force{0};
  PLAT_InputEffect effect{sizeof(PLAT_InputEffect),
                          DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS,
                          INFINITE_DURATION,
                          0,
                          DI_FFNOMINALMAX,
                          DIEB_NOTRIGGER,
                          0,
                          1,
                          axes,
                          directions,
                          nullptr,
                          sizeof(force),
                          &force};
  PLAT_InputHandle made = 0;
  EXPECT_EQ(PLAT_InputCreateEffect(device, PLAT_InputEffectSpring, &effect, &made), DIERR_INVALIDPARAM)
      << "a condition takes 24 bytes";
  const uint32_t button[1] = {4};
  effect.Axes = button;
  EXPECT_EQ(PLAT_InputCreateEffect(device, PLAT_InputEffectConstantForce, &effect, &made), DIERR_INVALIDPARAM)
      << "not an actuator";
  effect.Axes = axes;
  ASSERT_EQ(PLAT_InputCreateEffect(device, PLAT_InputEffectConstantForce, &effect, &made), DI_OK);
  force.Magnitude = 5000;
  // DI_DOWNLOADSKIPPED is not a failure: the call is accepted, but the device is not acquired and
  // so gets nothing yet.
  EXPECT_EQ(PLAT_InputEffectSetParameters(made, &effect, DIEP_TYPESPECIFICPARAMS | DIEP_NORESTART), DI_DOWNLOADSKIPPED);
  EXPECT_EQ(PLAT_InputEffectStart(made, 1, 0), DIERR_NOTEXCLUSIVEACQUIRED);
  ASSERT_EQ(PLAT_InputSetCooperativeLevel(device, 0, DISCL_EXCLUSIVE | DISCL_BACKGROUND), DI_OK);
  ASSERT_EQ(PLAT_InputAcquire(device), DI_OK);
  force.Magnitude = -2500;
  EXPECT_EQ(PLAT_InputEffectSetParameters(made, &effect, DIEP_TYPESPECIFICPARAMS | DIEP_NORESTART), DI_OK);
  EXPECT_EQ(PLAT_InputEffectStart(made, 1, 0), DI_OK);
  PLAT_FakeInputEffectState state;
  // A count of 1 also shows that the two refused creations left no effect behind.
  ASSERT_EQ(PLAT_FakeInputEffectCount(), 1u);
  ASSERT_EQ(PLAT_FakeInputGetEffect(0, &state), 1u);
  EXPECT_EQ(state.Type, (uint32_t)PLAT_InputEffectConstantForce);
  EXPECT_EQ(state.Instance, instance);
  // The value is the one set while acquired, not the earlier 5000.
  EXPECT_EQ(state.TypeSpecific[0], -2500);
  EXPECT_EQ(state.SetCount, 2u);
  EXPECT_EQ(state.LastSetFlags, (uint32_t)(DIEP_TYPESPECIFICPARAMS | DIEP_NORESTART));
  EXPECT_EQ(state.Starts, 1u);
  EXPECT_EQ(state.Loaded, 1u);
  EXPECT_EQ(PLAT_InputEffectUnload(made), DI_OK);
  ASSERT_EQ(PLAT_InputRelease(made), DI_OK);
  // The fake keeps its record of an effect after the release, so index 0 can still be inspected,
  // while the handle itself is refused below.
  ASSERT_EQ(PLAT_FakeInputGetEffect(0, &state), 1u);
  EXPECT_EQ(state.Loaded, 0u);
  EXPECT_EQ(state.Released, 1u);
  EXPECT_EQ(PLAT_InputEffectStart(made, 1, 0), DIERR_INVALIDPARAM);
}

}  // namespace
