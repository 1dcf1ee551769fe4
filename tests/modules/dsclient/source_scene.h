// A scene of this machine with a sound source mirrored below a Sound node, and WAV resources on files written by the test: the readers started beside the sound client, the source's state and its server's block at hand.
#pragma once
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

inline std::string LittleEndian(uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; i++) out += (char)(uint8_t)(value >> (8 * i));
  return out;
}
// A PCM WAV file of the format with the data bytes given.
inline void WriteWav(const std::filesystem::path &path, uint16_t channels, uint32_t rate, uint16_t bits,
                     const std::string &data) {
  const uint16_t align = (uint16_t)(channels * bits / 8);
  const std::string fmt = LittleEndian(1, 2) + LittleEndian(channels, 2) + LittleEndian(rate, 4) +
                          LittleEndian(rate * align, 4) + LittleEndian(align, 2) + LittleEndian(bits, 2);
  std::string body = "WAVEfmt " + LittleEndian(16, 4) + fmt + "data" + LittleEndian((uint32_t)data.size(), 4) + data;
  if (data.size() & 1) body += '\0';
  std::ofstream(path, std::ios::binary) << "RIFF" << LittleEndian((uint32_t)body.size(), 4) << body;
}

class SourceScene : public SoundScene {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SoundScene::SetUp());
    for (const char *reader : {"resource", "wav"}) ASSERT_NE(EXT_AddModule(reader, EXT_ModeStrict), 0u) << capture.text();
    if (listening)
      ASSERT_NO_FATAL_FAILURE(MirrorTree({"E EntityServerClass", "E/Sound SoundServerClass",
                                          "E/Sound/Src SourceServerClass", "E/Sound/L MicroServerClass",
                                          "E/Sound/L/S TargetSpeakerServerClass"},
                                         {"Sound Ds"}));
    else
      ASSERT_NO_FATAL_FAILURE(MirrorTree(
          {"E EntityServerClass", "E/Sound SoundServerClass", "E/Sound/Src SourceServerClass"}, {"Sound Ds"}));
    ASSERT_EQ(ClassAt("~/Vr/Client/E/Sound/Src"), "SourceDsClientClass");
    if (listening) At("~/Vr/Server/E/Sound/L/S", ("SetMachineName[\"" + MachineName() + "\"]").c_str());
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
  // A WAV resource object below the machine, "~/<name>", on a file of the test's.
  std::string Resource(const std::string &name, uint16_t channels, uint32_t rate, uint16_t bits,
                       const std::string &data) {
    const std::filesystem::path file = dir / (name + ".wav");
    WriteWav(file, channels, rate, bits, data);
    Shell("~/AddObject " + name + " WavClass \"" + file.string() + "\";");
    resources.push_back(name);
    return "~/" + name;
  }
  static std::string Src(const std::string &text) { return At("~/Vr/Server/E/Sound/Src", text.c_str()); }
  static SOURCE_Stream *Stream() { return ((SourceDsClientClass_Record *)Object("~/Vr/Client/E/Sound/Src"))->Stream; }
  static SourceInterfaceData *ServerData() {
    return (SourceInterfaceData *)CLN_LevelBlock(Object("~/Vr/Client/E/Sound/Src"), &SourceDsLevel);
  }
  static bool Has(const std::vector<std::string> &calls, const std::string &call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }

  bool listening = false;  // a listener with a speaker of this machine beside the source
  TempDir dir;
  std::vector<std::string> resources;
};

}  // namespace scene_test
