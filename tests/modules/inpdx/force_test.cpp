// Force feedback on the fake backend: the four effects of a force atom made neutral, the nine members converted to
// device units and sent while the main window is active, the stored values sent when the effects start again, the
// results of parameter changes, failed creations and the clean-up.
#include "inpdx_test.h"

namespace inpdx_test {
namespace {

// A polled joystick with force feedback on its X axis; the effects in the order they are made:
// constant force, spring, damper, sine.
class Force : public InpdxUpdateTest {
 protected:
  enum : uint32_t { Constant, Spring, Damper, Sine };
  // The joystick attached and the module started; what the start-up printed is in report.
  void Start() {
    const std::vector<PLAT_FakeInputObject> objects = {
        {PLAT_InputGuidXAxis, 0, PLAT_InputMakeType(DIDFT_ABSAXIS, 0) | DIDFT_FFACTUATOR, DIDOI_FFACTUATOR, "X", 0,
         65535},
        Axis(PLAT_InputGuidYAxis, 4, DIDFT_ABSAXIS, 1, 0, 65535), Button(8, 0)};
    stick = Add(DIDEVTYPE_JOYSTICK, "Wheel", objects, DIDC_FORCEFEEDBACK | DIDC_POLLEDDEVICE);
    ASSERT_EQ(StartInpdx(), 1u) << capture.text();
    atom = Id("~/Input/Joystick1/XAxis1");
    report = capture.text();
    capture.clear();
  }
  static PLAT_FakeInputEffectState Effect(uint32_t index) {
    PLAT_FakeInputEffectState state{};
    EXPECT_EQ(PLAT_FakeInputGetEffect(index, &state), 1u) << index;
    return state;
  }
  static std::vector<int32_t> Parameters(uint32_t index) {
    const PLAT_FakeInputEffectState state = Effect(index);
    return std::vector<int32_t>(state.TypeSpecific, state.TypeSpecific + state.TypeSpecificSize / 4);
  }

  uint32_t stick = 0;
  OBJSYS_ObjectIdClass atom{};
  std::string report;
};

TEST_F(Force, AnActuatorGetsFourNeutralEffectsAndNineMembers) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(ClassOf("~/Input/Joystick1/XAxis1"), "InputAtomForceDiClass");
  EXPECT_EQ(ClassOf("~/Input/Joystick1/YAxis1"), "InputAtomDiClass");
  ASSERT_EQ(PLAT_FakeInputEffectCount(), 4u);
  const struct {
    uint32_t type;
    std::vector<int32_t> parameters;
  } made[] = {{PLAT_InputEffectConstantForce, {0}},
              {PLAT_InputEffectSpring, {0, 0, 0, 10000, 10000, 0}},
              {PLAT_InputEffectDamper, {0, 0, 0, 10000, 10000, 0}},
              {PLAT_InputEffectSine, {0, 0, 0, 1000000}}};
  for (uint32_t i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    const PLAT_FakeInputEffectState e = Effect(i);
    EXPECT_EQ(e.Type, made[i].type);
    EXPECT_EQ(e.Flags, 0x12u) << "Cartesian, axes by offset";
    EXPECT_EQ(e.Axis, 0u);
    EXPECT_EQ(e.Duration, 0xFFFFFFFFu);
    EXPECT_EQ(e.Gain, 10000u);
    EXPECT_EQ(Parameters(i), made[i].parameters);
    EXPECT_EQ(e.SetCount + e.Starts, 0u);
  }
  const struct {
    const char *member, *value;
  } members[] = {{"ConstantForce", "0.000000"}, {"SpringOffset", "0.000000"},   {"SpringCoefficient", "0.000000"},
                 {"DamperOffset", "0.000000"},  {"DamperCoefficient", "0.000000"}, {"SineOffset", "0.000000"},
                 {"SineMagnitude", "0.000000"}, {"SinePhase", "0.000000"},       {"SinePeriod", "1.000000"}};
  for (const auto &m : members) EXPECT_EQ(In(atom, std::string("Get") + m.member + "[]"), m.value) << m.member;

  // Activation starts every effect with the parameters its members hold.
  ASSERT_EQ(Focus(1), 1u);
  for (uint32_t i = 0; i < 4; i++) {
    EXPECT_EQ(Effect(i).SetCount, 1u) << i;
    EXPECT_EQ(Effect(i).Starts, 1u) << i;
    EXPECT_EQ(Parameters(i), made[i].parameters) << i;
  }
  EXPECT_EQ(capture.text(), "Information, User, Focus Change in.\n");
  // The clean-up unloads and releases them.
  ASSERT_EQ(StopInpdx(), 1u);
  for (uint32_t i = 0; i < 4; i++) {
    EXPECT_EQ(Effect(i).Released, 1u) << i;
    EXPECT_EQ(Effect(i).Loaded, 0u) << i;
  }
}

TEST_F(Force, MembersAreSentInDeviceUnitsWhileTheWindowIsActive) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(Focus(1), 1u);
  capture.clear();
  const struct {
    const char *assignment;
    uint32_t effect;
    std::vector<int32_t> sent;
  } cases[] = {
      {"SetConstantForce[0.5]", Constant, {5000}},
      {"SetConstantForce[-0.25]", Constant, {-2500}},
      {"SetConstantForce[1.5]", Constant, {15000}},
      {"SetConstantForce[0.99999]", Constant, {9999}},
      {"SetConstantForce[10000000000.0]", Constant, {2147483647}},
      {"SetSpringOffset[0.1]", Spring, {1000, 0, 0, 10000, 10000, 0}},
      {"SetSpringCoefficient[0.3]", Spring, {1000, 3000, 3000, 10000, 10000, 0}},
      {"SetDamperCoefficient[-0.5]", Damper, {0, -5000, -5000, 10000, 10000, 0}},
      {"SetSinePhase[3.14159265358979]", Sine, {0, 0, 18000, 1000000}},
      {"SetSinePeriod[0.02]", Sine, {0, 0, 18000, 19999}},
      {"SetSineMagnitude[0.75]", Sine, {7500, 0, 18000, 19999}},
      {"SetSineOffset[-0.1]", Sine, {7500, -1000, 18000, 19999}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.assignment);
    const uint32_t before = Effect(c.effect).SetCount;
    EXPECT_FALSE(Refused(In(atom, c.assignment)));
    EXPECT_EQ(Effect(c.effect).SetCount, before + 1);
    EXPECT_EQ(Effect(c.effect).LastSetFlags, 0x40000100u) << "type-specific parameters, no restart";
    EXPECT_EQ(Parameters(c.effect), c.sent);
  }
  EXPECT_EQ(capture.text(), "");
}

// While the window is inactive a value is only stored; the next activation sends it before the
// effect starts again, and so does the re-acquisition of a lost device.
TEST_F(Force, ValuesAssignedWithoutTheFocusAreSentWhenTheEffectsStartAgain) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(Focus(1), 1u);
  ASSERT_EQ(Focus(0), 1u);
  EXPECT_EQ(In(atom, "SetConstantForce[0.25]"), "0.250000");
  EXPECT_EQ(In(atom, "GetConstantForce[]"), "0.250000");
  EXPECT_EQ(Effect(Constant).SetCount, 1u) << "nothing sent";
  EXPECT_EQ(Parameters(Constant), std::vector<int32_t>{0});
  ASSERT_EQ(Focus(1), 1u);
  EXPECT_EQ(Parameters(Constant), std::vector<int32_t>{2500});
  EXPECT_EQ(Effect(Constant).Starts, 2u);

  ASSERT_EQ(Focus(0), 1u);
  In(atom, "SetSpringOffset[-0.5]");
  EXPECT_EQ(Parameters(Spring), (std::vector<int32_t>{0, 0, 0, 10000, 10000, 0}));
  PLAT_FakeInputSetResult(stick, PLAT_FakeOpPoll, DIERR_INPUTLOST);
  Tick()++;
  EXPECT_EQ(INPDX_Update(), 1u) << capture.text();
  PLAT_FakeInputSetResult(stick, PLAT_FakeOpPoll, 0);
  EXPECT_EQ(Parameters(Spring), (std::vector<int32_t>{-5000, 0, 0, 10000, 10000, 0}));
  EXPECT_EQ(Effect(Spring).Starts, 3u);
  EXPECT_EQ(countOf(capture.text(), "Error"), 0) << capture.text();
}

// Parameters stored but not downloaded (3) are no failure and give no message; another failure is
// reported and the assignment fails (the language reports the failed call), its value stored.
TEST_F(Force, ParametersNotDownloadedAreSilentAndOtherFailuresAreReported) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(Focus(1), 1u);
  capture.clear();
  PLAT_FakeInputSetResult(stick, PLAT_FakeOpSetParameters, DI_DOWNLOADSKIPPED);
  EXPECT_EQ(In(atom, "SetConstantForce[0.5]"), "0.500000");
  EXPECT_EQ(capture.text(), "");
  PLAT_FakeInputSetResult(stick, PLAT_FakeOpSetParameters, DIERR_GENERIC);
  In(atom, "SetSinePeriod[2.0]");
  EXPECT_EQ(capture.text(),
            "Error, Administrator, \"IDirectInputEffect::SetParemter()\" An undetermined error occurred inside the "
            "DirectInput subsystem.\nError, User, Error at  2.000000 .\n");
  EXPECT_EQ(In(atom, "GetSinePeriod[]"), "2.000000");
  PLAT_FakeInputSetResult(stick, PLAT_FakeOpSetParameters, 0);
}

// Effects that cannot be made are reported one by one; the device works, and the members only
// store their values.
TEST_F(Force, EffectsThatCannotBeMadeLeaveTheMembersStoringOnly) {
  PLAT_FakeInputSetResult(1, PLAT_FakeOpCreateEffect, DIERR_DEVICEFULL);
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string full = "Error, Administrator, \"DirectInputDevice2::CreateEffect()\" The device is full.\n";
  EXPECT_EQ(report, "[inpdx] startup ...\n" + full + full + full + full);
  EXPECT_EQ(PLAT_FakeInputEffectCount(), 0u);
  ASSERT_EQ(Focus(1), 1u);
  EXPECT_EQ(In(atom, "SetConstantForce[0.5]"), "0.500000");
  EXPECT_EQ(capture.text(), "Information, User, Focus Change in.\n");
}

}  // namespace
}  // namespace inpdx_test
