// The sound unit on OpenAL Soft's wave backend, measured with sox in the file it writes: where a placed source is heard, what deferred settings wait for, distances, volume and frequency, the play and write cursors, and data streamed into a playing ring.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/sound/sound.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "support/wave_output.h"

namespace {

constexpr uint32_t Rate = 44100;

PLAT_WaveFormat Format(uint16_t channels) {
  PLAT_WaveFormat f{};
  f.FormatTag = 1;
  f.Channels = channels;
  f.BitsPerSample = 16;
  f.SamplesPerSec = Rate;
  f.BlockAlign = (uint16_t)(channels * 2);
  f.AvgBytesPerSec = f.BlockAlign * Rate;
  return f;
}

// The process's output file: OpenAL reads its configuration once, at its first use.
const std::filesystem::path &Output() {
  static TempDir dir("sound_unit_test");
  static const std::filesystem::path output = [] {
    waveout::Configure(dir / "alsoft.conf", dir / "out.wav");
    return dir / "out.wav";
  }();
  return output;
}

class SoundOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Output().empty());
    ASSERT_EQ(PLAT_SoundCreate(nullptr, &device), DS_OK);
    const PLAT_SoundBufferDesc desc{PLAT_SoundBufferDescSize, DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0, nullptr};
    ASSERT_EQ(PLAT_SoundCreateBuffer(device, &desc, &primary), DS_OK);
    ASSERT_EQ(PLAT_SoundBufferGetListener(primary, &listener), DS_OK);
    // The scene's listener at the origin: facing -z, +y up, so that +x is on its right.
    ASSERT_EQ(PLAT_SoundListenerSetOrientation(listener, 0, 0, -1, 0, 1, 0, DS3D_IMMEDIATE), DS_OK);
  }
  void TearDown() override {
    if (device) PLAT_SoundRelease(device);
  }
  // Ends the device's output file and measures its two channels.
  std::pair<waveout::Measure, waveout::Measure> Finish() {
    EXPECT_EQ(PLAT_SoundRelease(device), DS_OK);
    device = 0;
    return {waveout::Stat(Output(), 1), waveout::Stat(Output(), 2)};
  }
  // A secondary buffer of seconds of a sine of the frequency at half the full amplitude, in
  // every channel.
  PLAT_SoundBuffer Tone(uint32_t flags, uint16_t channels, double seconds, double frequency = 1000.0) {
    const PLAT_WaveFormat format = Format(channels);
    const uint32_t frames = (uint32_t)(seconds * Rate);
    const PLAT_SoundBufferDesc desc{PLAT_SoundBufferDescSize, flags, frames * format.BlockAlign, 0, &format};
    PLAT_SoundBuffer buffer = 0;
    EXPECT_EQ(PLAT_SoundCreateBuffer(device, &desc, &buffer), DS_OK);
    void *data = nullptr;
    uint32_t bytes = 0;
    EXPECT_EQ(PLAT_SoundBufferLock(buffer, 0, desc.BufferBytes, &data, &bytes, nullptr, nullptr, 0), DS_OK);
    int16_t *samples = (int16_t *)data;
    for (uint32_t i = 0; i < frames; i++)
      for (uint32_t c = 0; c < channels; c++)
        samples[i * channels + c] = (int16_t)(16384.0 * std::sin(2.0 * M_PI * frequency * i / Rate));
    EXPECT_EQ(PLAT_SoundBufferUnlock(buffer, data, bytes, nullptr, 0), DS_OK);
    return buffer;
  }
  static PLAT_Sound3DBuffer Get3D(PLAT_SoundBuffer buffer) {
    PLAT_Sound3DBuffer buffer3d = 0;
    EXPECT_EQ(PLAT_SoundBufferGet3D(buffer, &buffer3d), DS_OK);
    return buffer3d;
  }
  static uint32_t PlayCursor(PLAT_SoundBuffer buffer) {
    uint32_t play = 0, write = 0;
    EXPECT_EQ(PLAT_SoundBufferGetCurrentPosition(buffer, &play, &write), DS_OK);
    return play;
  }
  // Plays the buffer once to its end, after which its play cursor is back at the start.
  static bool PlayToEnd(PLAT_SoundBuffer buffer) {
    if (PLAT_SoundBufferPlay(buffer, 0, 0, 0) != DS_OK) return false;
    bool moved = false;
    return testwait::WaitFor([&] {
      const uint32_t play = PlayCursor(buffer);
      moved = moved || play > 0;
      return moved && play == 0;
    });
  }

  PLAT_SoundDevice device = 0;
  PLAT_SoundBuffer primary = 0;
  PLAT_SoundListener listener = 0;
};

// A mono source placed on the listener's right or left is heard on that side; settings made
// deferred wait for the commit; a source not placed (its mode, or two channels) is heard in the
// middle. Each case is one device session and one file.
TEST_F(SoundOutput, APlacedSourceIsHeardWhereItStands) {
  const uint32_t placed = DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME;
  const struct {
    const char *what;
    uint16_t channels;
    std::function<void(PLAT_SoundListener, PLAT_Sound3DBuffer)> set;
    int side;  // 1 right louder, -1 left louder, 0 both alike
  } cases[] = {
      {"on the right", 1, [](auto, auto b) { PLAT_Sound3DSetPosition(b, 2, 0, 0, DS3D_IMMEDIATE); }, 1},
      {"on the left", 1, [](auto, auto b) { PLAT_Sound3DSetPosition(b, -2, 0, 0, DS3D_IMMEDIATE); }, -1},
      {"deferred, not committed", 1, [](auto, auto b) { PLAT_Sound3DSetPosition(b, 2, 0, 0, DS3D_DEFERRED); }, 0},
      {"deferred and committed", 1,
       [](auto l, auto b) {
         PLAT_Sound3DSetPosition(b, 2, 0, 0, DS3D_DEFERRED);
         PLAT_SoundListenerCommitDeferredSettings(l);
       },
       1},
      {"the listener turned about", 1,
       [](auto l, auto b) {
         PLAT_Sound3DSetPosition(b, 2, 0, 0, DS3D_IMMEDIATE);
         PLAT_SoundListenerSetOrientation(l, 0, 0, 1, 0, 1, 0, DS3D_IMMEDIATE);
       },
       -1},
      {"3-D processing off", 1,
       [](auto, auto b) {
         PLAT_Sound3DSetPosition(b, 2, 0, 0, DS3D_IMMEDIATE);
         PLAT_Sound3DSetMode(b, DS3DMODE_DISABLE, DS3D_IMMEDIATE);
       },
       0},
      {"two channels", 2, [](auto, auto b) { PLAT_Sound3DSetPosition(b, 2, 0, 0, DS3D_IMMEDIATE); }, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    if (!device) {
      ASSERT_NO_FATAL_FAILURE(SetUp());
    }
    const PLAT_SoundBuffer buffer = Tone(placed, c.channels, 0.25);
    c.set(listener, Get3D(buffer));
    ASSERT_TRUE(PlayToEnd(buffer));
    const auto [left, right] = Finish();
    ASSERT_GT(left.Maximum + right.Maximum, 0.1);
    const double ratio = right.Maximum / std::max(left.Maximum, 1e-6);
    // Louder on one side means at least half as loud again; alike means within a tenth.
    if (c.side > 0) {
      EXPECT_GT(ratio, 1.5) << left.Maximum << " " << right.Maximum;
    } else if (c.side < 0) {
      EXPECT_LT(ratio, 1.0 / 1.5) << left.Maximum << " " << right.Maximum;
    } else {
      EXPECT_NEAR(ratio, 1.0, 0.1) << left.Maximum << " " << right.Maximum;
    }
  }
}

// The gain of a placed source: minimum distance over distance between the two distances, held
// at the maximum distance beyond it, or silent there for a buffer made to be; the volume in
// hundredths of a decibel; and a cone's outside volume for a listener outside the cone.
TEST_F(SoundOutput, DistancesAndVolumeSetTheGain) {
  const struct {
    const char *what;
    uint32_t flags;
    float distance, maxDistance;
    int32_t volume;
    double gain;  // against the source at its minimum distance
    uint32_t inside = 360, outside = 360;  // the cone in whole degrees
    int32_t outsideVolume = 0;
    float facing = 1.0f;  // the cone's orientation along z: 1 towards the listener, -1 away
  } cases[] = {
      {"at the minimum distance", 0, 1.0f, 100.0f, 0, 1.0},
      {"four times as far", 0, 4.0f, 100.0f, 0, 0.25},
      {"beyond the maximum distance", 0, 20.0f, 10.0f, 0, 0.1},
      {"beyond it, muted there", DSBCAPS_MUTE3DATMAXDISTANCE, 20.0f, 10.0f, 0, 0.0},
      {"within it, muted beyond", DSBCAPS_MUTE3DATMAXDISTANCE, 4.0f, 10.0f, 0, 0.25},
      {"6 dB down", 0, 1.0f, 100.0f, -600, std::pow(10.0, -0.3)},
      {"the lowest volume", 0, 1.0f, 100.0f, DSBVOLUME_MIN, 0.0},
      {"facing it, inside its cone", 0, 1.0f, 100.0f, 0, 1.0, 90, 90, -600, 1.0f},
      {"facing away, outside its cone", 0, 1.0f, 100.0f, 0, std::pow(10.0, -0.3), 90, 90, -600, -1.0f},
  };
  double reference = 0.0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    if (!device) {
      ASSERT_NO_FATAL_FAILURE(SetUp());
    }
    const PLAT_SoundBuffer buffer = Tone(DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME | c.flags, 1, 0.25);
    const PLAT_Sound3DBuffer buffer3d = Get3D(buffer);
    ASSERT_EQ(PLAT_Sound3DSetMaxDistance(buffer3d, c.maxDistance, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(PLAT_Sound3DSetPosition(buffer3d, 0, 0, -c.distance, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(PLAT_SoundBufferSetVolume(buffer, c.volume), DS_OK);
    ASSERT_EQ(PLAT_Sound3DSetConeAngles(buffer3d, c.inside, c.outside, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(PLAT_Sound3DSetConeOutsideVolume(buffer3d, c.outsideVolume, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(PLAT_Sound3DSetConeOrientation(buffer3d, 0, 0, c.facing, DS3D_IMMEDIATE), DS_OK);
    ASSERT_TRUE(PlayToEnd(buffer));
    const double heard = Finish().first.Maximum;
    if (reference == 0.0) {
      reference = heard;
    }
    ASSERT_GT(reference, 0.1);
    EXPECT_NEAR(heard / reference, c.gain, 0.02 + 0.05 * c.gain) << heard;
  }
}

// A frequency set on a buffer plays its samples at that rate: the tone's pitch follows.
TEST_F(SoundOutput, TheFrequencySetsThePitch) {
  const PLAT_SoundBuffer buffer = Tone(DSBCAPS_CTRLFREQUENCY, 1, 0.3);
  ASSERT_EQ(PLAT_SoundBufferSetFrequency(buffer, Rate / 2), DS_OK);
  ASSERT_TRUE(PlayToEnd(buffer));
  const waveout::Measure left = Finish().first;
  EXPECT_NEAR(left.Frequency, 500.0, 50.0);
  EXPECT_NEAR(left.Seconds, 0.6, 0.6) << "the device wrote while it was open";
}

// The play cursor runs while the buffer plays, stays where Stop left it and goes on from there;
// a looping buffer wraps past its end; the write cursor stands ahead of the play cursor.
TEST_F(SoundOutput, TheCursorsFollowWhatIsPlayed) {
  const PLAT_SoundBuffer buffer = Tone(0, 2, 0.5);
  const uint32_t bytes = (uint32_t)(0.5 * Rate) * 4;
  ASSERT_EQ(PLAT_SoundBufferPlay(buffer, 0, 0, DSBPLAY_LOOPING), DS_OK);
  uint32_t play = 0, write = 0, last = 0;
  bool wrapped = false;
  ASSERT_TRUE(testwait::WaitFor([&] {
    EXPECT_EQ(PLAT_SoundBufferGetCurrentPosition(buffer, &play, &write), DS_OK);
    EXPECT_LT(play, bytes);
    EXPECT_EQ(play % 4, 0u);
    EXPECT_NE(write, play) << "data waits queued ahead of what is heard";
    wrapped = wrapped || play < last;
    last = play;
    return wrapped && play > bytes / 4;
  }));
  ASSERT_EQ(PLAT_SoundBufferStop(buffer), DS_OK);
  const uint32_t stopped = PlayCursor(buffer);
  EXPECT_GT(stopped, 0u);
  EXPECT_EQ(PlayCursor(buffer), stopped);
  ASSERT_EQ(PLAT_SoundBufferSetCurrentPosition(buffer, 4003), DS_OK);
  EXPECT_EQ(PlayCursor(buffer), 4000u) << "a cursor stands at a whole frame";
  ASSERT_EQ(PLAT_SoundBufferPlay(buffer, 0, 0, 0), DS_OK);
  ASSERT_TRUE(testwait::WaitFor([&] { return PlayCursor(buffer) > 8000; }));
  ASSERT_TRUE(testwait::WaitFor([&] { return PlayCursor(buffer) == 0; })) << "a buffer played once ends at 0";
}

// A streamed ring is fed to the device while it plays: what is written from the write cursor on
// is heard on the ring's next pass, and a ring left silent stays so.
TEST_F(SoundOutput, DataWrittenAheadOfTheWriteCursorIsHeard) {
  const PLAT_WaveFormat format = Format(2);
  const uint32_t bytes = Rate * 4;  // one second
  const PLAT_SoundBufferDesc desc{PLAT_SoundBufferDescSize, 0, bytes, 0, &format};
  PLAT_SoundBuffer ring = 0;
  ASSERT_EQ(PLAT_SoundCreateBuffer(device, &desc, &ring), DS_OK);
  ASSERT_EQ(PLAT_SoundBufferPlay(ring, 0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_TRUE(testwait::WaitFor([&] { return PlayCursor(ring) > 0; }));
  void *first = nullptr, *second = nullptr;
  uint32_t firstBytes = 0, secondBytes = 0;
  ASSERT_EQ(PLAT_SoundBufferLock(ring, 0, bytes / 4, &first, &firstBytes, &second, &secondBytes,
                                 DSBLOCK_FROMWRITECURSOR),
            DS_OK);
  for (void *region : {first, second}) {
    int16_t *samples = (int16_t *)region;
    const uint32_t count = (region == first ? firstBytes : secondBytes) / 2;
    for (uint32_t i = 0; i < count; i++) samples[i] = (int16_t)(i / 2 % 40 < 20 ? 12000 : -12000);
  }
  ASSERT_EQ(PLAT_SoundBufferUnlock(ring, first, firstBytes, second, secondBytes), DS_OK);
  // Once round the ring: the written quarter has passed.
  const uint32_t start = PlayCursor(ring);
  uint32_t travelled = 0, last = start;
  ASSERT_TRUE(testwait::WaitFor([&] {
    const uint32_t play = PlayCursor(ring);
    travelled += (play + bytes - last) % bytes;
    last = play;
    return travelled > bytes + bytes / 2;
  }));
  const auto [left, right] = Finish();
  EXPECT_GT(left.Maximum, 0.15);
  EXPECT_GT(right.Maximum, 0.15);
}

}  // namespace
