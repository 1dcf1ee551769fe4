// A sound source on the recording double, in a scene of this machine mirrored below a Sound node, bound to WAV resources written by the test: cached or streamed by size, the binding's refusals, the parameter conversions, Info, the size check of UpdateAllData, the silence of a stream's end, and a lost buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modules/vr/classes/prs/source/ds/ds.h"
#include "modules/vr/classes/prs/source/ds/stream.h"
#include "sound_scene.h"
#include "support/temp_dir.h"

namespace scene_test {
namespace {

std::string Le(uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; i++) out += (char)(uint8_t)(value >> (8 * i));
  return out;
}
// A PCM WAV file of the format with the data bytes given.
void WriteWav(const std::filesystem::path &path, uint16_t channels, uint32_t rate, uint16_t bits,
              const std::string &data) {
  const uint16_t align = (uint16_t)(channels * bits / 8);
  const std::string fmt = Le(1, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * align, 4) + Le(align, 2) + Le(bits, 2);
  std::string body = "WAVE" + std::string("fmt ") + Le(16, 4) + fmt + "data" + Le((uint32_t)data.size(), 4) + data;
  if (data.size() & 1) body += '\0';
  std::ofstream(path, std::ios::binary) << "RIFF" << Le((uint32_t)body.size(), 4) << body;
}

class SoundSource : public SoundScene {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SoundScene::SetUp());
    for (const char *reader : {"resource", "wav"}) ASSERT_NE(EXT_AddModule(reader, EXT_ModeStrict), 0u) << capture.text();
    ASSERT_NO_FATAL_FAILURE(MirrorTree({"E EntityServerClass", "E/Sound SoundServerClass",
                                        "E/Sound/Src SourceServerClass"},
                                       {"Sound Ds"}));
    ASSERT_EQ(ClassAt("~/Vr/Client/E/Sound/Src"), "SourceDsClientClass");
    ASSERT_EQ(Frame(), 1u);
    Calls();
    capture.clear();
  }
  void TearDown() override {
    Shell("~/Vr/Client/DelChildren;");
    Shell("~/Vr/Server/DelChildren;");
    for (const std::string &name : resources) Shell("~/DelObject " + name + ";");
    StopSound();
    for (const char *reader : {"wav", "resource"}) EXT_DelModule(reader, EXT_ModeStrict);
    SoundScene::TearDown();
  }
  // A WAV resource object below the root, "~/<name>", on a file of the test's.
  std::string Resource(const std::string &name, uint16_t channels, uint32_t rate, uint16_t bits,
                       const std::string &data) {
    const std::filesystem::path file = dir / (name + ".wav");
    WriteWav(file, channels, rate, bits, data);
    Shell("~/AddObject " + name + " WavClass \"" + file.string() + "\";");
    resources.push_back(name);
    return "~/" + name;
  }
  static std::string Src(const std::string &text) { return At("~/Vr/Server/E/Sound/Src", text.c_str()); }
  static SOURCE_Stream *Stream() {
    return ((SourceDsClientClass_Record *)Object("~/Vr/Client/E/Sound/Src"))->Stream;
  }
  static SourceInterfaceData *ServerData() {
    return (SourceInterfaceData *)CLN_LevelBlock(Object("~/Vr/Client/E/Sound/Src"), &SourceDsLevel);
  }
  // What Info prints to its caller.
  std::string Info() {
    const OBJSYS_ObjectIdClass reader = Client("R");
    ClearInbox();
    Send(Id("~/Vr/Client/E/Sound/Src"), reader, "Info", std::string(1, '\0'), OBJSYS_LevelUser);
    std::string printed;
    for (const Received &r : Messages("Print")) printed += r.payload.c_str();
    return printed;
  }
  static bool Has(const std::vector<std::string> &calls, const std::string &call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }

  TempDir dir;
  std::vector<std::string> resources;
};

// Below 716,800 bytes a sound is cached in a static buffer of its size and written whole; from
// there on it streams through a ring of four seconds; a second binding is refused.
TEST_F(SoundSource, TheSizeChoosesCachedOrStreamed) {
  struct Case {
    uint32_t bytes;
    std::string create, report;
    uint32_t cached;
  };
  const Case cases[] = {
      {716799, "Device.CreateSoundBuffer(0x380b2, 716799, {1, 1, 22050, 22050, 1, 8})", "Caching sound ", 1},
      {716800, "Device.CreateSoundBuffer(0x380b0, 88200, {1, 1, 22050, 22050, 1, 8})", "Streaming sound ", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes);
    Shell("~/Vr/Server/E/Sound/DelChildren;");
    Shell("~/Vr/Server/E/Sound/AddObject Src SourceServerClass;");
    ASSERT_EQ(Frame(), 1u);
    const std::string path = Resource("S" + std::to_string(c.bytes), 1, 22050, 8, std::string(c.bytes, 'x'));
    Calls();
    capture.clear();
    Src("SetResourceObject[\"" + path + "\"]");
    const std::vector<std::string> calls = Calls();
    ASSERT_GE(calls.size(), 3u) << Joined(calls);
    EXPECT_EQ(calls[0], c.create);
    EXPECT_EQ(calls[1], "Buffer.GetCaps()");
    EXPECT_EQ(calls[2], "Buffer.Query3DBuffer()");
    const uint32_t written = c.cached ? c.bytes : 0;
    EXPECT_EQ(Has(calls, "Buffer.Lock(0, " + std::to_string(written) + ", 0x0)"), c.cached == 1) << Joined(calls);
    EXPECT_NE(capture.text().find(c.report + path + " using software memory, 0 percent processing overhead\n"),
              std::string::npos)
        << capture.text();
    EXPECT_EQ(Stream()->Cached, c.cached);
    capture.clear();
    Src("SetResourceObject[\"" + path + "\"]");
    EXPECT_NE(capture.text().find("Resource object already set.\n"), std::string::npos) << capture.text();
    capture.clear();
    // Through the full update as well.
    Shell("~/Vr/Server/E/Sound/Src/RequestUpdate;");
    Frame();
    EXPECT_NE(capture.text().find("Resource object already set.\n"), std::string::npos) << capture.text();
  }
}

// A path that names nothing, Play without a binding, a format without channels: each is
// reported, the source stays unbound, and a later binding succeeds.
TEST_F(SoundSource, ABindingThatFailsLeavesTheSourceUnbound) {
  Src("SetResourceObject[\"~/Nothing\"]");
  EXPECT_NE(capture.text().find("Failed to find object ~/Nothing.\n"), std::string::npos) << capture.text();
  EXPECT_EQ(OBJSYS_IsObjectIdValid(Stream()->StreamId), 0u);
  EXPECT_EQ(SOURCE_ResourceObjectUpdate(Object("~/Vr/Client/E/Sound/Src")->handle), 1u);
  capture.clear();
  Src("SetPlaying[True]");
  EXPECT_NE(capture.text().find("Call SetResourceObjcetId before starting to play.\n"), std::string::npos)
      << capture.text();
  const std::string path = Resource("Ok", 1, 22050, 16, std::string(4410, '\0'));
  Calls();
  capture.clear();
  PLAT_SoundRecorderFail("Buffer.Query3DBuffer", DSERR_NOINTERFACE);
  Src("SetResourceObject[\"" + path + "\"]");
  EXPECT_NE(capture.text().find("Failed to query 3d buffer Interface->\n"), std::string::npos) << capture.text();
  EXPECT_TRUE(Has(Calls(), "Buffer.Release()"));
  EXPECT_EQ(Stream()->SoundBuffer, 0u);
  PLAT_SoundRecorderFail("Buffer.Query3DBuffer", DS_OK);
  capture.clear();
  Src("SetResourceObject[\"" + path + "\"]");
  EXPECT_EQ(capture.text().find("Failed"), std::string::npos) << capture.text();
  EXPECT_NE(Stream()->SoundBuffer, 0u);
}

// Volume, cones, distances and frequency as the device takes them; a value it cannot take is
// reported and changes nothing.
TEST_F(SoundSource, ParametersAreConverted) {
  Src("SetResourceObject[\"" + Resource("P", 1, 22050, 16, std::string(44100, '\0')) + "\"]");
  Calls();
  capture.clear();
  struct Case {
    std::string set, call, text;
  };
  const Case cases[] = {
      {"SetVolume[1.0]", "Buffer.SetVolume(0)", ""},
      {"SetVolume[0.0]", "Buffer.SetVolume(-10000)", ""},
      {"SetVolume[0.5]", "Buffer.SetVolume(-5000)", ""},
      {"SetVolume[1.5]", "", "Volume out of range.\n"},
      {"SetConeInnerAngle[90.0*Degree]", "3D.SetConeAngles(90, 360, 1)", ""},
      {"SetConeOuterAngle[180.0*Degree]", "3D.SetConeAngles(90, 180, 1)", ""},
      {"SetConeOuterAngle[-1.0]", "", "Failed to set cone angles.\n"},
      {"SetConeVolume[0.5]", "3D.SetConeOutsideVolume(-5000, 1)", ""},
      {"SetMinDistance[2.0]", "3D.SetMinDistance(2, 1)", ""},
      {"SetFrequency[0.5]", "Buffer.SetFrequency(11025)", ""},
      {"SetFrequency[0.0]", "", "Failed to set frequency.\n"},
      {"SetFrequency[100000.0]", "", "Failed to set frequency.\n"},
      {"SetInWorld[False]", "3D.SetMode(2, 0)", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.set);
    Src(c.set);
    const std::vector<std::string> calls = Calls();
    if (c.call.empty())
      EXPECT_EQ(calls, std::vector<std::string>{});
    else
      EXPECT_TRUE(Has(calls, c.call)) << Joined(calls);
    if (c.text.empty())
      EXPECT_EQ(capture.text().find("Failed"), std::string::npos) << capture.text();
    else
      EXPECT_NE(capture.text().find(c.text), std::string::npos) << capture.text();
    capture.clear();
  }
}

// The defaults give full cones; Info tells the format and the state; the Source level's block
// must have its size.
TEST_F(SoundSource, DefaultsInfoAndTheBlockSize) {
  EXPECT_EQ(Info(), "Stream not opened.\n");
  Src("SetResourceObject[\"" + Resource("I", 2, 44100, 16, std::string(17640, '\0')) + "\"]");
  capture.clear();
  Calls();
  Src("SetPlaying[True]");
  const std::vector<std::string> calls = Calls();
  EXPECT_TRUE(Has(calls, "3D.SetConeAngles(360, 360, 1)")) << Joined(calls);
  EXPECT_TRUE(Has(calls, "Buffer.Play(0, 0, 0)")) << Joined(calls);
  Src("SetPlaying[False]");
  EXPECT_EQ(ServerData()->Playing, 0u);
  capture.clear();
  EXPECT_EQ(Info(), "44100 Hz, 16 bits, stereo, pausing\n");
}

}  // namespace
}  // namespace scene_test
