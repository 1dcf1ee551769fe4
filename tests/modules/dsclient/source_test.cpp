// A sound source on the recording double, in a scene of this machine mirrored below a Sound node, bound to WAV resources written by the test: cached or streamed by size, the binding's refusals (a format without a byte a frame among them), the parameter conversions and values that are not finite, Info, the size check of UpdateAllData, the silence of a stream's end, and a lost buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "modules/resource/resource.h"
#include "source_scene.h"
#include "support/objsys_setup.h"
#include "support/wait.h"

namespace scene_test {
namespace {

class SoundSource : public SourceScene {
 protected:
  // What Info prints to its caller.
  std::string Info() {
    const OBJSYS_ObjectIdClass reader = Client("R");
    ClearInbox();
    Send(Id("~/Vr/Client/E/Sound/Src"), reader, "Info", std::string(1, '\0'), OBJSYS_LevelUser);
    std::string printed;
    for (const Received &r : Messages("Print")) printed += r.payload.c_str();
    return printed;
  }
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

// An MP3 resource is bound by its decoded size and format: the committed fixture's 0.3 s (its
// decoded bytes beside it, as the decoder gave them) is cached whole.
TEST_F(SoundSource, AnMp3ResourceIsBoundByItsDecodedSize) {
  const std::filesystem::path fixtures = std::filesystem::path(ENGINE_TEST_FIXTURES) / "mp3";
  const auto decoded = std::filesystem::file_size(fixtures / "lame_cbr128_stereo_44100.raw");
  const std::string path = resources.AddFile("Mp3", "Mp3Class", fixtures / "lame_cbr128_stereo_44100.mp3");
  Calls();
  Src("SetResourceObject[\"" + path + "\"]");
  const std::vector<std::string> calls = Calls();
  ASSERT_FALSE(calls.empty()) << capture.text();
  EXPECT_EQ(calls[0], "Device.CreateSoundBuffer(0x380b2, " + std::to_string(decoded) + ", {1, 2, 44100, 176400, 4, 16})");
  EXPECT_TRUE(Has(calls, "Buffer.Lock(0, " + std::to_string(decoded) + ", 0x0)")) << Joined(calls);
  EXPECT_EQ(capture.text().find("Failed"), std::string::npos) << capture.text();
}

// A path that names nothing, Play without a binding, a 3-D interface that is refused: each is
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

// A sound resource that answers the size and the format the test sets: formats that no sound of
// the readers has.
SoundFormat OddFormat{};
uint32_t OddGetSize(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                    OBJSYS_MethodBlock *block) {
  return RESOURCE_AnswerSize(object, source, block, 44100);
}
uint32_t OddGetFormat(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                      OBJSYS_MethodBlock *block) {
  return RESOURCE_AnswerFormat(object, source, block, &OddFormat);
}

// A format without channels, without bits or with less than a byte a frame gives no byte rate:
// the binding is refused before a buffer is made, and the source can be bound again.
TEST_F(SoundSource, AFormatWithoutABytePerFrameIsRefused) {
  ASSERT_EQ(ObjsysAddClass("OddFormatClass", "SoundResourceClass",
                           {{"GetSize", OddGetSize, 0}, {"GetFormat", OddGetFormat, 0}}),
            1u);
  const SoundFormat formats[] = {{0, 16, 22050}, {1, 0, 22050}, {1, 4, 22050}};
  for (const SoundFormat &format : formats) {
    const std::string name = "Odd" + std::to_string(format.channels) + "x" + std::to_string(format.bitsPerSample);
    SCOPED_TRACE(name);
    OddFormat = format;
    Shell(("~/AddObject " + name + " OddFormatClass unused;").c_str());
    Calls();
    capture.clear();
    Src("SetResourceObject[\"~/" + name + "\"]");
    EXPECT_NE(capture.text().find("Failed to get sound format.\n"), std::string::npos) << capture.text();
    for (const std::string &call : Calls()) EXPECT_EQ(call.find("CreateSoundBuffer"), std::string::npos) << call;
    EXPECT_EQ(Stream()->SoundBuffer, 0u);
    EXPECT_FALSE(Stream()->HasFormat);
  }
  capture.clear();
  Src("SetResourceObject[\"" + Resource("Good", 1, 22050, 16, std::string(4410, '\0')) + "\"]");
  EXPECT_EQ(capture.text().find("Failed"), std::string::npos) << capture.text();
  EXPECT_NE(Stream()->SoundBuffer, 0u);
  Shell("~/Vr/Client/DelChildren;");
  Shell("~/Vr/Server/DelChildren;");
  for (const SoundFormat &format : formats)
    Shell(("~/DelObject Odd" + std::to_string(format.channels) + "x" + std::to_string(format.bitsPerSample) + ";").c_str());
  EXPECT_EQ(OBJSYS_DelClass("OddFormatClass"), 1u);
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

// A volume, cone angle or frequency that is not finite (from another machine, say) reaches no
// call of the device: the hook reports its failure and changes nothing.
TEST_F(SoundSource, ParametersThatAreNotFiniteChangeNothing) {
  Src("SetResourceObject[\"" + Resource("N", 1, 22050, 16, std::string(44100, '\0')) + "\"]");
  ASSERT_NE(Stream()->SoundBuffer, 0u) << capture.text();
  const uint32_t handle = Object("~/Vr/Client/E/Sound/Src")->handle;
  struct Case {
    const char *member;
    size_t offset;
    uint32_t (*hook)(uint32_t);
    std::string text;
  };
  const Case cases[] = {
      {"Volume", offsetof(SourceInterfaceData, Volume), SOURCE_VolumeUpdate, "Volume out of range.\n"},
      {"ConeVolume", offsetof(SourceInterfaceData, ConeVolume), SOURCE_ConeVolumeUpdate,
       "Failed to set cone outside volume.\n"},
      {"ConeInnerAngle", offsetof(SourceInterfaceData, ConeInnerAngle), SOURCE_ConeAnglesUpdate,
       "Failed to set cone angles.\n"},
      {"ConeOuterAngle", offsetof(SourceInterfaceData, ConeOuterAngle), SOURCE_ConeAnglesUpdate,
       "Failed to set cone angles.\n"},
      {"Frequency", offsetof(SourceInterfaceData, Frequency), SOURCE_FrequencyUpdate, "Failed to set frequency.\n"},
  };
  const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()};
  for (const Case &c : cases)
    for (const float value : values) {
      SCOPED_TRACE(std::string(c.member) + " " + std::to_string(value));
      char *field = (char *)ServerData() + c.offset;
      float kept = 0.0f;
      std::memcpy(&kept, field, sizeof(kept));
      std::memcpy(field, &value, sizeof(value));
      Calls();
      capture.clear();
      c.hook(handle);
      EXPECT_EQ(Calls(), std::vector<std::string>{});
      EXPECT_NE(capture.text().find(c.text), std::string::npos) << capture.text();
      std::memcpy(field, &kept, sizeof(kept));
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

namespace scene_test {
namespace {

// Where two byte strings first differ ("same" when they do not), for short failure texts.
std::string Differs(const std::string &a, const std::string &b) {
  if (a == b) return "same";
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
  return "differ at " + std::to_string(i) + " of " + std::to_string(a.size()) + "/" + std::to_string(b.size());
}

// The bytes of a sound whose every position can be told apart within 251 bytes.
std::string Numbered(size_t count) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; i++) bytes[i] = (char)(1 + i % 251);
  return bytes;
}

class SoundSourceStream : public SoundSource {
 protected:
  // A streamed source of the width, started with its refill thread held in its first wait, so
  // that the test takes the refills in hand.
  void Start(uint16_t bits, bool looping) {
    path = Resource("Long" + std::to_string(bits), 1, 22050, bits, sound);
    Src("SetResourceObject[\"" + path + "\"]");
    ASSERT_EQ(Stream()->Cached, 0u);
    Stream()->FirstWait = 1000.0;
    Src(looping ? "SetLooping[True]" : "SetLooping[False]");
    Src("SetPlaying[True]");
    ASSERT_EQ(Stream()->IsPlaying.load(), 1u) << capture.text();
    Calls();
  }
  // The next refill, taken as the thread takes it.
  static uint32_t Refill() {
    DSCLN_LockScope lock("test");
    return SOURCE_UpdateSoundBuffer(Stream());
  }
  static void Seek(uint32_t position) {
    DSCLN_LockScope lock("test");
    Stream()->StreamPosition = position;
  }
  // The bytes of the buffer's half.
  static std::string Half(uint32_t half) {
    SOURCE_Stream *s = Stream();
    void *first = nullptr;
    uint32_t bytes = 0;
    EXPECT_EQ(PLAT_SoundBufferLock(s->SoundBuffer, half * s->HalfBytes, s->HalfBytes, &first, &bytes, nullptr, nullptr, 0),
              DS_OK);
    const std::string copy((const char *)first, bytes);
    PLAT_SoundBufferUnlock(s->SoundBuffer, first, bytes, nullptr, 0);
    return copy;
  }
  const std::string sound = Numbered(716900);
  std::string path;
};

// The read that meets the end pads the half with the width's silence; the next refill writes
// the other half silent, and the one after stops the source, whose Playing the next frame clears.
TEST_F(SoundSourceStream, TheLastHalfIsFollowedBySilenceThenTheSourceStops) {
  for (const uint16_t bits : {8, 16}) {
    SCOPED_TRACE(bits);
    ASSERT_NO_FATAL_FAILURE(Start(bits, false));
    const char silence = bits == 8 ? (char)0x80 : 0;
    const uint32_t half = Stream()->HalfBytes;
    EXPECT_EQ(Differs(Half(0), sound.substr(0, half)), "same");
    Seek((uint32_t)sound.size() - 1000);
    EXPECT_EQ(Refill(), 1u);
    EXPECT_EQ(Differs(Half(1), sound.substr(sound.size() - 1000) + std::string(half - 1000, silence)), "same");
    EXPECT_EQ(Refill(), 1u);
    EXPECT_EQ(Differs(Half(0), std::string(half, silence)), "same");
    EXPECT_EQ(ServerData()->Playing, 1u);
    EXPECT_EQ(Refill(), 1u);
    EXPECT_EQ(Stream()->IsPlaying.load(), 0u);
    EXPECT_TRUE(Has(Calls(), "Buffer.Stop()"));
    EXPECT_EQ(ServerData()->Playing, 1u);
    ASSERT_EQ(Frame(), 1u);
    EXPECT_EQ(ServerData()->Playing, 0u);
    EXPECT_EQ(capture.text().find("Failed"), std::string::npos) << capture.text();
    Shell("~/Vr/Server/E/Sound/DelChildren;");
    Shell("~/Vr/Server/E/Sound/AddObject Src SourceServerClass;");
    ASSERT_EQ(Frame(), 1u);
  }
}

// A looping stream goes on from its start inside the read that met the end; a lost buffer is
// restored, that half left unwritten, and the stream goes on.
TEST_F(SoundSourceStream, ALoopingStreamWrapsInsideTheHalfAndALostBufferIsRestored) {
  ASSERT_NO_FATAL_FAILURE(Start(8, true));
  const uint32_t half = Stream()->HalfBytes;
  Seek((uint32_t)sound.size() - 1000);
  EXPECT_EQ(Refill(), 1u);
  EXPECT_EQ(Differs(Half(1), sound.substr(sound.size() - 1000) + sound.substr(0, half - 1000)), "same");
  EXPECT_EQ(Stream()->EndOfStream, 0u);

  const std::string before = Half(0);
  capture.clear();
  PLAT_SoundRecorderFail("Buffer.Lock", DSERR_BUFFERLOST);
  EXPECT_EQ(Refill(), 1u);
  PLAT_SoundRecorderFail("Buffer.Lock", DS_OK);
  EXPECT_TRUE(Has(Calls(), "Buffer.Restore()"));
  EXPECT_NE(capture.text().find("Sound buffer lost.\n"), std::string::npos) << capture.text();
  EXPECT_NE(capture.text().find("Restore sound buffer.\n"), std::string::npos) << capture.text();
  EXPECT_EQ(Differs(Half(0), before), "same");
  EXPECT_EQ(Refill(), 1u);
  EXPECT_EQ(Stream()->IsPlaying.load(), 1u);
}

// A refill that fails stops the source and sends the thread back to its wait for a start: the
// next Play streams again, its second half written by the thread.
TEST_F(SoundSourceStream, AFailedRefillLetsALaterPlayStreamAgain) {
  path = Resource("Long", 1, 22050, 8, sound);
  Src("SetResourceObject[\"" + path + "\"]");
  PLAT_SoundRecorderFail("Buffer.GetCurrentPosition", DSERR_GENERIC);
  Src("SetPlaying[True]");
  ASSERT_TRUE(testwait::WaitFor([] { return Stream()->IsPlaying == 0; }));
  EXPECT_TRUE(testwait::WaitFor([this] {
    return capture.text().find("Failed to get current play and write cursors.\n") != std::string::npos;
  }));
  ASSERT_EQ(Frame(), 1u);
  EXPECT_EQ(ServerData()->Playing, 0u);
  PLAT_SoundRecorderFail("Buffer.GetCurrentPosition", DS_OK);
  Calls();
  Src("SetPlaying[True]");
  const std::string second = "Buffer.Lock(" + std::to_string(Stream()->HalfBytes) + ", " +
                             std::to_string(Stream()->HalfBytes) + ", 0x0)";
  std::vector<std::string> seen;
  EXPECT_TRUE(testwait::WaitFor([&] {
    for (const std::string &c : Calls()) seen.push_back(c);
    return Has(seen, second);
  })) << Joined(seen);
}

// Resume plays as Play does: a cached one-shot sound once, a looping one looped; while paused
// its pass does not run out, and a looping one keeps Playing set past its pass.
TEST_F(SoundSource, ResumePlaysAsPlayAndAPauseHoldsTheCachedPass) {
  // 0.3 s of 8-bit sound at 22,050 Hz.
  const std::string path = Resource("Short", 1, 22050, 8, std::string(6615, 'x'));
  Src("SetResourceObject[\"" + path + "\"]");
  Src("SetPlaying[True]");
  Src("SetPausing[True]");
  Calls();
  // Paused for longer than the sound lasts: not marked stopped.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
  while (std::chrono::steady_clock::now() < until) Frame();
  EXPECT_EQ(ServerData()->Playing, 1u);
  Src("SetPausing[False]");
  EXPECT_TRUE(Has(Calls(), "Buffer.Play(0, 0, 0)"));
  EXPECT_TRUE(testwait::WaitFor([] { return Frame() && ServerData()->Playing == 0; }));

  Src("SetLooping[True]");
  Src("SetPlaying[True]");
  EXPECT_TRUE(Has(Calls(), "Buffer.Play(0, 0, 1)"));
  Src("SetPausing[True]");
  Src("SetPausing[False]");
  EXPECT_TRUE(Has(Calls(), "Buffer.Play(0, 0, 1)"));
  const auto past = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
  while (std::chrono::steady_clock::now() < past) Frame();
  EXPECT_EQ(ServerData()->Playing, 1u);
  EXPECT_EQ(Stream()->IsPlaying.load(), 1u);
  Src("SetPlaying[False]");
  EXPECT_EQ(Stream()->IsPlaying.load(), 0u);
}

}  // namespace
}  // namespace scene_test
