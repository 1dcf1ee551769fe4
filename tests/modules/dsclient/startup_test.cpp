// The sound client's start-up on the recording double: the device lines and the device chosen by SoundDevice, the settings read each on its own, a start without a device, and a second start in the same run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound_scene.h"

namespace scene_test {
namespace {

class SoundStartup : public SoundScene {
 protected:
  SoundStartup() {
    devices = {"Recorded Device", "Other"};
    startModule = false;
  }
  // Starts the module with the settings (script texts); its prints and the unit's calls.
  void Start(const std::string &device, const std::string &frequency = "44100") {
    Global(("BasicSetup = {SoundDevice -> " + device + ", MixingFrequency -> " + frequency + "}").c_str());
    capture.clear();
    PLAT_SoundRecorderClear();
    first = DSCLN_DeviceNumber;
    ASSERT_EQ(StartSound(), 1u) << capture.text();
  }
  void Restart(const std::string &device, const std::string &frequency = "44100") {
    ASSERT_EQ(StopSound(), 1u) << capture.text();
    ASSERT_NO_FATAL_FAILURE(Start(device, frequency));
  }
  // "DirectSound device <n>) : ..." numbered from the start's first number.
  std::string Line(uint32_t offset, const char *text) const {
    return "0:DirectSound device " + std::to_string(first + offset) + ") : " + text + "\n";
  }
  uint32_t first = 0;
};

// Every device is listed with colour 0 after the patch line, the default first; with no device
// named the default one is opened, for the window, at the priority level.
TEST_F(SoundStartup, ListsEveryDeviceAndOpensTheDefaultOne) {
  ASSERT_NO_FATAL_FAILURE(Start("\"\""));
  EXPECT_EQ(capture.colouredText(), "0:[dsclient] startup ...\n0:Patch: InWorld Immediate Version\n" +
                                        Line(0, "\"Recorded Device\" (default)") +
                                        Line(1, "\"Recorded Device\" (openal)") + Line(2, "\"Other\" (openal)"));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Sound.Enumerate()", "Device.Create(null)",
                                               "Device.SetCooperativeLevel(2)"}));
  EXPECT_NE(DSCLN_DirectSound, 0u);
  EXPECT_EQ(DSCLN_MixingFrequency, 44100u);
  EXPECT_NE(DSCLN_SourceMeasure, nullptr);
  EXPECT_NE(DSCLN_MicroMeasure, nullptr);
}

// SoundDevice picks the device by its whole description, the later of two equal ones; a name of
// no device leaves the default one. Each start goes on numbering where the last stopped.
TEST_F(SoundStartup, SoundDevicePicksTheLastDeviceOfThatDescription) {
  ASSERT_NO_FATAL_FAILURE(Start("\"\""));
  const struct {
    const char *setting, *frequency, *opened;
    std::vector<std::string> using_;
  } cases[] = {
      {"\"Other\"", "22050", "Device.Create(\"Other\")", {"Using device Other, 22050 Hz for sound output.\n"}},
      {"\"Recorded Device\"", "44100", "Device.Create(\"Recorded Device\")",
       {"Using device Recorded Device, 44100 Hz for sound output.\n",
        "Using device Recorded Device, 44100 Hz for sound output.\n"}},
      {"\"Oth\"", "44100", "Device.Create(null)", {}},
      {"\"other\"", "44100", "Device.Create(null)", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.setting);
    const uint32_t before = DSCLN_DeviceNumber;
    ASSERT_NO_FATAL_FAILURE(Restart(c.setting, c.frequency));
    EXPECT_EQ(first, before);
    EXPECT_EQ(DSCLN_DeviceNumber, first + 3);
    std::vector<std::string> used;
    for (const std::string &text : capture.pieces())
      if (text.rfind("Using device", 0) == 0) used.push_back(text);
    EXPECT_EQ(used, c.using_);
    EXPECT_TRUE(capture.contains("DirectSound device " + std::to_string(first + 2) + ") : \"Other\" (openal)\n"));
    EXPECT_EQ(Calls()[1], c.opened);
  }
}

// Each setting is read on its own: one of the wrong type is reported at the user level and the
// other is still taken; a frequency not read keeps the last one read, a device name not read
// leaves the default device (the clean-up let the last name go).
TEST_F(SoundStartup, EachSettingIsReadOnItsOwn) {
  const struct {
    const char *device, *frequency;
    std::vector<const char *> reports;
    uint32_t frequencyAfter;
    const char *opened;
  } cases[] = {
      {"5", "22050", {"\"GetSettings\", String expected.\n"}, 22050, "Device.Create(null)"},
      {"\"Other\"", "\"fast\"", {"\"GetSettings\", Integer expected.\n"}, 22050, "Device.Create(\"Other\")"},
      {"Nothing",
       "11025.0",
       {"\"GetSettings\", String expected.\n", "\"GetSettings\", Integer expected.\n"},
       22050,
       "Device.Create(null)"},
      {"\"Other\"", "11025", {}, 11025, "Device.Create(\"Other\")"},
  };
  bool started = false;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + c.frequency);
    if (started) {
      ASSERT_NO_FATAL_FAILURE(Restart(c.device, c.frequency));
    } else {
      ASSERT_NO_FATAL_FAILURE(Start(c.device, c.frequency));
    }
    started = true;
    EXPECT_EQ(DSCLN_MixingFrequency, c.frequencyAfter);
    EXPECT_EQ(countOf(capture.text(), "\"GetSettings\""), (int)c.reports.size()) << capture.text();
    for (const char *report : c.reports) EXPECT_TRUE(capture.contains(report)) << capture.text();
    EXPECT_EQ(Calls()[1], c.opened);
  }
}

// Without a device the module starts all the same, silent: the failing step's report and the
// start-up's; a device whose level could not be set is given back.
TEST_F(SoundStartup, StartsSilentWithoutADevice) {
  const struct {
    const char *failing, *report;
    std::vector<std::string> calls;
  } cases[] = {
      {"Sound.Enumerate", "DSCLN_StartupDirectSound, Failed to enumerate devices.\n", {"Sound.Enumerate()"}},
      {"Device.Create",
       "DSCLN_StartupDirectSound, Failed to create direct sound interface.\n",
       {"Sound.Enumerate()", "Device.Create(null)"}},
      {"Device.SetCooperativeLevel",
       "DSCLN_StartupDirectSound, Failed to set cooperative level.\n",
       {"Sound.Enumerate()", "Device.Create(null)", "Device.SetCooperativeLevel(2)", "Device.Release()"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.failing);
    ASSERT_EQ(StopSound(), 1u);
    PLAT_SoundRecorderFail(c.failing, DSERR_NODRIVER);
    ASSERT_NO_FATAL_FAILURE(Start("\"\""));
    PLAT_SoundRecorderFail(c.failing, DS_OK);
    EXPECT_TRUE(capture.contains(std::string("Error, Administrator, ") + c.report)) << capture.text();
    EXPECT_TRUE(capture.contains("Error, Administrator, DSCLN_Startup, Failed to startup DirectSound.\n")) << capture.text();
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(DSCLN_DirectSound, 0u);
    EXPECT_EQ(DSCLN_IsStarted(), 1u);
  }
  // A selected speaker's listener answers its Play and stays silent.
  ASSERT_NO_FATAL_FAILURE(MirrorTree({"E EntityServerClass", "E/Sound SoundServerClass", "E/Sound/L MicroServerClass",
                                      "E/Sound/L/S TargetSpeakerServerClass"},
                                     {"Sound Ds"}));
  At("~/Vr/Server/E/Sound/L/S", ("SetMachineName[\"" + MachineName() + "\"]").c_str());
  capture.clear();
  EXPECT_EQ(Frame(), 1u);
  EXPECT_EQ(Frame(), 1u);
  EXPECT_EQ(Calls(), std::vector<std::string>{});
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(((TargetSpeakerDsClientClass_Record *)Object("~/Vr/Client/E/Sound/L/S"))->Playing, 1u);
}

}  // namespace
}  // namespace scene_test
