// Sound sources heard through OpenAL Soft's wave backend, with a listener whose speaker names this machine: a cached sound plays once or loops, a stream plays without a gap and stops itself, a pause continues where it paused, Playing set false stops the output at once, and a placed mono source is heard on its side. The written output is converted by sox and measured here.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "source_scene.h"

namespace scene_test {
namespace {

constexpr double OutputRate = 44100.0;
constexpr size_t Window = 220;  // 5 ms of output

// 16-bit PCM of a sine at half the full amplitude, its frequency the function of the time.
std::string Tone(double seconds, uint32_t rate, uint16_t channels, const std::function<double(double)> &frequency) {
  const size_t frames = (size_t)std::llround(seconds * rate);
  std::string bytes;
  bytes.reserve(frames * channels * 2);
  double phase = 0.0;
  for (size_t i = 0; i < frames; i++) {
    const int16_t sample = (int16_t)std::lround(16384.0 * std::sin(phase));
    phase += 2.0 * M_PI * frequency((double)i / rate) / rate;
    for (uint16_t c = 0; c < channels; c++) bytes += LittleEndian((uint16_t)sample, 2);
  }
  return bytes;
}

// The output as sox converts it (32-bit floats, two channels), measured in 5 ms windows.
struct Heard {
  std::vector<float> Samples;  // interleaved left, right
  std::vector<double> Left, Right;  // each window's RMS
  double Threshold = 0.01;
  bool Loud(size_t w) const { return std::max(Left[w], Right[w]) > Threshold; }
  size_t First() const {
    for (size_t w = 0; w < Left.size(); w++)
      if (Loud(w)) return w;
    return Left.size();
  }
  size_t Last() const {
    for (size_t w = Left.size(); w-- > 0;)
      if (Loud(w)) return w;
    return 0;
  }
  // Seconds of sound heard; seconds of the longest quiet stretch inside it.
  double Sounding() const {
    size_t count = 0;
    for (size_t w = 0; w < Left.size(); w++) count += Loud(w);
    return count * Window / OutputRate;
  }
  double LongestQuiet() const {
    size_t longest = 0, run = 0;
    for (size_t w = First(); w <= Last() && w < Left.size(); w++) {
      run = Loud(w) ? 0 : run + 1;
      longest = std::max(longest, run);
    }
    return longest * Window / OutputRate;
  }
  double After() const { return (Left.size() - 1 - Last()) * Window / OutputRate; }
  // The frequency of the left channel between two times after the sound's start.
  double Frequency(double from, double to) const {
    const size_t start = First() * Window, a = start + (size_t)(from * OutputRate), b = start + (size_t)(to * OutputRate);
    size_t crossings = 0;
    for (size_t i = a + 1; i < b && 2 * i < Samples.size(); i++)
      crossings += (Samples[2 * (i - 1)] < 0.0f) != (Samples[2 * i] < 0.0f);
    return crossings / 2.0 / (to - from);
  }
  // The RMS of each channel over the loud windows.
  std::pair<double, double> Levels() const {
    double l = 0.0, r = 0.0;
    size_t n = 0;
    for (size_t w = 0; w < Left.size(); w++)
      if (Loud(w)) l += Left[w] * Left[w], r += Right[w] * Right[w], n++;
    return {std::sqrt(l / std::max<size_t>(n, 1)), std::sqrt(r / std::max<size_t>(n, 1))};
  }
};

Heard Measure(const std::filesystem::path &wave) {
  Heard heard;
  const std::filesystem::path raw = wave.string() + ".f32";
  const std::string command = "sox \"" + wave.string() + "\" -t f32 -c 2 \"" + raw.string() + "\" 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(raw, std::ios::binary);
  in.seekg(0, std::ios::end);
  heard.Samples.resize((size_t)in.tellg() / sizeof(float));
  in.seekg(0);
  in.read((char *)heard.Samples.data(), (std::streamsize)(heard.Samples.size() * sizeof(float)));
  for (size_t at = 0; at + 2 * Window <= heard.Samples.size(); at += 2 * Window) {
    double l = 0.0, r = 0.0;
    for (size_t i = 0; i < Window; i++) l += heard.Samples[at + 2 * i] * heard.Samples[at + 2 * i],
                                         r += heard.Samples[at + 2 * i + 1] * heard.Samples[at + 2 * i + 1];
    heard.Left.push_back(std::sqrt(l / Window));
    heard.Right.push_back(std::sqrt(r / Window));
  }
  return heard;
}

class SourceOutput : public SourceScene {
 protected:
  void SetUp() override {
    ASSERT_FALSE(WaveOutput().empty());
    recorded = false;
    listening = true;
    ASSERT_NO_FATAL_FAILURE(SourceScene::SetUp());
    ASSERT_NE(DSCLN_DirectSound, 0u) << capture.text();
    // The listener plays from the speaker's first frame on.
    ASSERT_EQ(((MicroDsClientClass_Record *)Object("~/Vr/Client/E/Sound/L"))->Playing, 1u) << capture.text();
  }
  // Frames while the time passes, as the program runs them.
  static void FramesFor(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Frames until the condition holds, at most the seconds; whether it came.
  static bool FramesUntil(const std::function<bool()> &condition, double seconds = 60.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // The seconds of sound played so far, from the buffer's play cursor.
  static double Played() {
    uint32_t play = 0;
    PLAT_SoundBufferGetCurrentPosition(Stream()->SoundBuffer, &play, nullptr);
    return (double)play / Stream()->Format.AvgBytesPerSec;
  }
  // The output of everything so far: the module is stopped, which ends the file.
  Heard Finish() {
    Shell("~/Vr/Client/DelChildren;");
    StopSound();
    return Measure(WaveOutput());
  }
  void Bind(const std::string &name, uint16_t channels, uint32_t rate, const std::string &data) {
    Src("SetResourceObject[\"" + Resource(name, channels, rate, 16, data) + "\"]");
    ASSERT_NE(Stream()->SoundBuffer, 0u) << capture.text();
  }
  // Plays the source until it stops itself (Playing reads False), then a little silence: the
  // output.
  Heard PlayedToItsEnd() {
    Src("SetPlaying[True]");
    EXPECT_TRUE(FramesUntil([] { return ServerData()->Playing == 0; }));
    EXPECT_EQ(Src("GetPlaying[]"), "False");
    FramesFor(0.3);
    return Finish();
  }
  // Six seconds of 48 kHz stereo, its frequency stepping up by 100 Hz each second from 300 Hz.
  static std::string Steps() {
    return Tone(6.0, 48000, 2, [](double t) { return 300.0 + 100.0 * std::floor(t); });
  }
};

// A cached one-shot sound is heard for its length and then silence; Playing reads false.
TEST_F(SourceOutput, ACachedSoundPlaysOnce) {
  ASSERT_NO_FATAL_FAILURE(Bind("Tone", 1, 44100, Tone(1.5, 44100, 1, [](double) { return 440.0; })));
  ASSERT_EQ(Stream()->Cached, 1u);
  const Heard heard = PlayedToItsEnd();
  EXPECT_NEAR(heard.Sounding(), 1.5, 0.05);
  EXPECT_LE(heard.LongestQuiet(), 0.005);
  EXPECT_GE(heard.After(), 0.2);
  EXPECT_NEAR(heard.Frequency(0.1, 1.4), 440.0, 10.0);
}

// With Looping the cached sound sounds on past its length and Playing stays set.
TEST_F(SourceOutput, ALoopingCachedSoundSoundsOn) {
  ASSERT_NO_FATAL_FAILURE(Bind("Tone", 1, 44100, Tone(1.5, 44100, 1, [](double) { return 440.0; })));
  Src("SetLooping[True]");
  Src("SetPlaying[True]");
  FramesFor(3.0);
  EXPECT_EQ(Src("GetPlaying[]"), "True");
  Src("SetPlaying[False]");
  FramesFor(0.2);
  const Heard heard = Finish();
  EXPECT_GT(heard.Sounding(), 2.5);
  EXPECT_LE(heard.LongestQuiet(), 0.005);
}

// A stream of six seconds is heard whole and in order, without a gap, then silence, and the
// source stops itself.
TEST_F(SourceOutput, AStreamPlaysWithoutAGapAndStopsItself) {
  ASSERT_NO_FATAL_FAILURE(Bind("Steps", 2, 48000, Steps()));
  ASSERT_EQ(Stream()->Cached, 0u);
  const Heard heard = PlayedToItsEnd();
  EXPECT_NEAR(heard.Sounding(), 6.0, 0.05);
  EXPECT_LE(heard.LongestQuiet(), 0.005);
  EXPECT_GE(heard.After(), 0.2);
  for (int second = 0; second < 6; second++)
    EXPECT_NEAR(heard.Frequency(second + 0.1, second + 0.9), 300.0 + 100.0 * second, 6.0) << second;
}

// Paused at one second and resumed half a second later, the stream goes on where it paused:
// nothing is lost or heard twice.
TEST_F(SourceOutput, APausedStreamContinuesWhereItPaused) {
  ASSERT_NO_FATAL_FAILURE(Bind("Steps", 2, 48000, Steps()));
  Src("SetPlaying[True]");
  ASSERT_TRUE(FramesUntil([] { return Played() >= 1.0; }));
  Src("SetPausing[True]");
  FramesFor(0.5);
  Src("SetPausing[False]");
  ASSERT_TRUE(FramesUntil([] { return ServerData()->Playing == 0; }));
  FramesFor(0.3);
  const Heard heard = Finish();
  EXPECT_NEAR(heard.Sounding(), 6.0, 0.03);
  EXPECT_NEAR(heard.LongestQuiet(), 0.5, 0.1);
}

// Playing set false while the refill thread waits stops the output at once.
TEST_F(SourceOutput, StoppingDuringARefillWaitEndsTheOutput) {
  ASSERT_NO_FATAL_FAILURE(Bind("Steps", 2, 48000, Steps()));
  Src("SetPlaying[True]");
  ASSERT_TRUE(FramesUntil([] { return Played() >= 1.0; }));
  const double played = Played();
  Src("SetPlaying[False]");
  EXPECT_EQ(Stream()->IsPlaying.load(), 0u);
  FramesFor(0.3);
  const Heard heard = Finish();
  EXPECT_NEAR(heard.Sounding(), played, 0.05);
}

// A mono source at the identity listener's +x is louder on the right by 6 dB at least; out of
// the world both channels are alike.
TEST_F(SourceOutput, AMonoSourceOnTheRightIsHeardOnTheRight) {
  ASSERT_NO_FATAL_FAILURE(Bind("Tone", 1, 44100, Tone(1.0, 44100, 1, [](double) { return 440.0; })));
  At("~/Vr/Server/E/Sound/Src", "SetTMatrix[{{1.0, 0.0, 0.0, 5.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}, "
                                "{0.0, 0.0, 0.0, 1.0}}]");
  Src("SetPlaying[True]");
  ASSERT_TRUE(FramesUntil([] { return ServerData()->Playing == 0; }));
  const auto [left, right] = Finish().Levels();
  EXPECT_GE(20.0 * std::log10(right / left), 6.0) << left << " " << right;
}

TEST_F(SourceOutput, AMonoSourceOutOfTheWorldIsHeardAlike) {
  ASSERT_NO_FATAL_FAILURE(Bind("Tone", 1, 44100, Tone(1.0, 44100, 1, [](double) { return 440.0; })));
  At("~/Vr/Server/E/Sound/Src", "SetTMatrix[{{1.0, 0.0, 0.0, 5.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}, "
                                "{0.0, 0.0, 0.0, 1.0}}]");
  Src("SetInWorld[False]");
  Src("SetPlaying[True]");
  ASSERT_TRUE(FramesUntil([] { return ServerData()->Playing == 0; }));
  const auto [left, right] = Finish().Levels();
  EXPECT_NEAR(20.0 * std::log10(right / left), 0.0, 0.5) << left << " " << right;
}

}  // namespace
}  // namespace scene_test
