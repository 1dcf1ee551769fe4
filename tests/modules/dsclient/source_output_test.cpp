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

#include "source_heard.h"
#include "source_scene.h"

namespace scene_test {
namespace {
using heard::Heard;
using heard::Tone;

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
    return heard::Measure(WaveOutput());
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
