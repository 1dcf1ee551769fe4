// The input device module's atoms on the fake backend: names from the key table and by kind, the data formats the
// atoms make, the scaling of axes and hats, force-feedback atoms, and objects of no known kind.
#include <cmath>

#include "inpdx_test.h"

namespace inpdx_test {
namespace {

using Atoms = InpdxTest;

TEST_F(Atoms, KeysAreNamedByTheTableAndOtherCodesByFourHexDigits) {
  const struct {
    uint32_t code;
    const char *name;
  } keys[] = {
      {0x01, "Escape"},      {0x0B, "0"},           {0x0F, "Tabulator"}, {0x28, "Apostrophe1"}, {0x29, "Apostrophe2"},
      {0x37, "NumpadTimes"}, {0x53, "NumpadPoint"}, {0x56, "Smaller"},   {0x9C, "NumpadEnter"}, {0x9D, "ControlRight"},
      {0xB7, "PrintScreen"}, {0xD3, "Delete"},      {0x54, "0054"},      {0x00, "0000"},        {0xFF, "00FF"},
      {0x1FF, "01FF"},
  };
  std::vector<PLAT_FakeInputObject> objects;
  for (const auto &k : keys) objects.push_back(Key(k.code));
  // An object of a kind without a stem is named by its offset too.
  objects.push_back({PLAT_InputGuidUnknown, 0x3A, PLAT_InputMakeType(DIDFT_PSHBUTTON, 0x3A), 0, "Other", 0, 0});
  Add(DIDEVTYPE_KEYBOARD, "Keyboard", objects);
  ASSERT_EQ(StartInpdx(), 1u) << capture.text();
  std::vector<std::string> expected;
  for (const auto &k : keys) expected.push_back(k.name);
  expected.push_back("003A");
  EXPECT_EQ(Children("~/Input/Keyboard1"), expected);
  // The table names 102 codes.
  uint32_t named = 0;
  for (uint32_t code = 0; code < 256; code++) named += INPDX_KeyName(code) != nullptr;
  EXPECT_EQ(named, 102u);
  EXPECT_EQ(INPDX_KeyName(256), nullptr);
}

// Relative axes only keep the flags at 2, one absolute axis makes them 1; the data size is the
// largest end of an atom's data raised to a multiple of 4, the atom table has the size unraised.
TEST_F(Atoms, TheDataFormatFollowsTheAtoms) {
  const struct {
    const char *path;
    std::vector<PLAT_FakeInputObject> objects;
    uint32_t flags, dataSize, records, tableSize;
  } cases[] = {
      {"~/Input/Mouse1", MouseObjects(), DIDF_RELAXIS, 16, 5, 14},
      {"~/Input/Joystick1", JoystickObjects(), DIDF_ABSAXIS, 24, 6, 22},
      {"~/Input/Joystick2",
       {Button(0, 0), Axis(PLAT_InputGuidXAxis, 4, DIDFT_ABSAXIS, 0, -5, 5), Button(8, 1)},
       DIDF_ABSAXIS,
       12,
       3,
       9},
      {"~/Input/Keyboard1", KeyboardObjects(), DIDF_RELAXIS, 204, 5, 201},
  };
  std::vector<uint32_t> instances;
  for (const auto &c : cases)
    instances.push_back(Add(c.path[8] == 'M'   ? DIDEVTYPE_MOUSE
                            : c.path[8] == 'J' ? DIDEVTYPE_JOYSTICK
                                               : DIDEVTYPE_KEYBOARD,
                            c.path, c.objects));
  ASSERT_EQ(StartInpdx(), 1u) << capture.text();
  for (size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE(cases[i].path);
    PLAT_FakeInputState state;
    ASSERT_EQ(PLAT_FakeInputGetState(instances[i], &state), 1u);
    EXPECT_EQ(state.FormatFlags, cases[i].flags);
    EXPECT_EQ(state.DataSize, cases[i].dataSize);
    EXPECT_EQ(state.FormatObjects, cases[i].records);
    ASSERT_NE(Device(cases[i].path), nullptr);
    EXPECT_EQ(Device(cases[i].path)->AtomCount, cases[i].tableSize);
  }
}

// (raw + offset) * scale: an axis over 0 to 65535 runs from 0 to 1, one without a minimum keeps
// its raw values, one from -100 without a maximum reads raw + 100, and a hat reading of 9000 is
// pi/2; buttons and relative axes keep their data.
TEST_F(Atoms, AxesAndHatsAreScaledByTheirKindAndRange) {
  Add(DIDEVTYPE_JOYSTICK, "Stick", JoystickObjects());
  Add(DIDEVTYPE_MOUSE, "Mouse", MouseObjects());
  ASSERT_EQ(StartInpdx(), 1u) << capture.text();
  const struct {
    const char *path;
    uint32_t kind;
    int32_t raw;
    double value;
  } cases[] = {
      {"~/Input/Joystick1/XAxis1", INPDX_AbsoluteAxis, 0, 0.0},
      {"~/Input/Joystick1/XAxis1", INPDX_AbsoluteAxis, 65535, 1.0},
      {"~/Input/Joystick1/XAxis1", INPDX_AbsoluteAxis, 32768, 32768.0 / 65535.0},
      {"~/Input/Joystick1/YAxis1", INPDX_AbsoluteAxis, -70000, -70000.0},
      {"~/Input/Joystick1/ZAxis1", INPDX_AbsoluteAxis, -100, 0.0},
      {"~/Input/Joystick1/ZAxis1", INPDX_AbsoluteAxis, 250, 350.0},
      {"~/Input/Joystick1/POV1", INPDX_Hat, 9000, M_PI / 2},
      {"~/Input/Joystick1/POV1", INPDX_Hat, 27000, 3 * M_PI / 2},
      {"~/Input/Joystick1/Button1", INPDX_PushButton, 1, 1.0},
      {"~/Input/Joystick1/Button2", INPDX_ToggleButton, 1, 1.0},
      {"~/Input/Mouse1/XAxis1", INPDX_RelativeAxis, -3, -3.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.raw));
    const INPDX_AtomRecord *atom = Atom(c.path);
    ASSERT_NE(atom, nullptr);
    EXPECT_EQ(atom->Kind, c.kind);
    EXPECT_NEAR(((float)c.raw + atom->Offset) * atom->Scale, c.value, 1e-5 * std::max(1.0, std::fabs(c.value)));
    EXPECT_EQ(atom->Pending, 0u);
    EXPECT_EQ(atom->Listed, 0u);
    EXPECT_EQ(atom->NextPending, nullptr);
  }
  EXPECT_EQ(Atom("~/Input/Joystick1/POV1")->DataOffset, 16u);
}

// An actuator becomes a force-feedback atom whatever its kind; an object of no known kind (two
// kind bits) gets no atom and no name, with a report, and the others are made.
TEST_F(Atoms, ActuatorsBecomeForceAtomsAndObjectsOfNoKnownKindAreSkipped) {
  Add(DIDEVTYPE_JOYSTICK, "Stick",
      {Axis(PLAT_InputGuidXAxis, 0, DIDFT_ABSAXIS, 0, -10, 10, DIDOI_FFACTUATOR),
       {PLAT_InputGuidButton, 4, PLAT_InputMakeType(DIDFT_RELAXIS | DIDFT_ABSAXIS, 1), 0, "Odd", 0, 0},
       {PLAT_InputGuidButton, 5, PLAT_InputMakeType(DIDFT_PSHBUTTON, 2), DIDOI_FFACTUATOR, "Trigger", 0, 0},
       Button(6, 3)},
      DIDC_FORCEFEEDBACK);
  ASSERT_EQ(StartInpdx(), 1u) << capture.text();
  EXPECT_EQ(Children("~/Input/Joystick1"), (std::vector<std::string>{"XAxis1", "Button1", "Button2"}));
  EXPECT_EQ(ClassOf("~/Input/Joystick1/XAxis1"), "InputAtomForceDiClass");
  EXPECT_EQ(ClassOf("~/Input/Joystick1/Button1"), "InputAtomForceDiClass");
  EXPECT_EQ(ClassOf("~/Input/Joystick1/Button2"), "InputAtomDiClass");
  EXPECT_EQ(countOf(capture.text(), "Input object \"Odd\" of unknown type 0x03 skipped.\n"), 1) << capture.text();
  EXPECT_EQ(countOf(capture.text(), "Error"), 0) << capture.text();
  // A force atom is an atom like the others: a key with bindings and a layout.
  EXPECT_EQ(In(Id("~/Input/Joystick1/XAxis1"), "GetLayout[]"), "List[\"\",\"\",\"\",\"\"]");
  EXPECT_EQ(Atom("~/Input/Joystick1/XAxis1")->Kind, INPDX_AbsoluteAxis);
  EXPECT_EQ(Device("~/Input/Joystick1")->AtomCount, 7u);
}

}  // namespace
}  // namespace inpdx_test
