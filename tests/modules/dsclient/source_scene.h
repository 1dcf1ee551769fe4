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
#include "source_heard.h"
#include "support/temp_dir.h"
#include "support/wave_output.h"

namespace scene_test {

// The process's sound output on OpenAL Soft's wave backend: it reads its configuration once, at
// its first use, so every test of a process writes to this file.
inline const std::filesystem::path &WaveOutput() {
  static TempDir dir("source_output");
  static const std::filesystem::path output = [] {
    waveout::Configure(dir / "alsoft.conf", dir / "out.wav");
    return dir / "out.wav";
  }();
  return output;
}

// The reader modules and WAV resource objects below the machine ("~/<name>") on files of the
// test's, for sound clients to bind.
class WavResources {
 public:
  // The modules beside the sound client: 1 when both started.
  static uint32_t Start() {
    for (const char *reader : {"resource", "wav", "winmp3"})
      if (!EXT_AddModule(reader, EXT_ModeStrict)) return 0;
    return 1;
  }
  // The resource objects gone, then the modules (after the sound client that uses them).
  void Remove() {
    for (const std::string &name : names) SHL_CallMessageDefine(("~/DelObject " + name + ";").c_str());
    names.clear();
  }
  static void Stop() {
    for (const char *reader : {"winmp3", "wav", "resource"}) EXT_DelModule(reader, EXT_ModeStrict);
  }
  // A resource of the class on a file that exists; its path "~/<name>".
  std::string AddFile(const std::string &name, const char *className, const std::filesystem::path &file) {
    SHL_CallMessageDefine(("~/AddObject " + name + " " + className + " \"" + file.string() + "\";").c_str());
    names.push_back(name);
    return "~/" + name;
  }
  // A resource on a WAV file of the format and data; its path "~/<name>".
  std::string Add(const std::string &name, uint16_t channels, uint32_t rate, uint16_t bits, const std::string &data) {
    const std::filesystem::path file = dir / (name + ".wav");
    heard::WriteWav(file, channels, rate, bits, data);
    return AddFile(name, "WavClass", file);
  }

 private:
  TempDir dir;
  std::vector<std::string> names;
};

class SourceScene : public SoundScene {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SoundScene::SetUp());
    ASSERT_EQ(WavResources::Start(), 1u) << capture.text();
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
    resources.Remove();
    StopSound();
    WavResources::Stop();
    SoundScene::TearDown();
  }
  std::string Resource(const std::string &name, uint16_t channels, uint32_t rate, uint16_t bits,
                       const std::string &data) {
    return resources.Add(name, channels, rate, bits, data);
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
  WavResources resources;
};

}  // namespace scene_test
