// The sound unit's rules on the recording double: the enumeration's order, the log and the failures a test asks for, handles that go stale with their device, the regions of a lock, and the calls it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sound/recorder.h"
#include "platform/sound/sound.h"

namespace {

// Runs the sound unit's calls against the recording double, so results, handles and the call log
// can be checked exactly. The fixture installs the recorder with two named devices before it
// creates a device, and removes it after that device is released. Tests make their buffers on this
// one device and compare result codes, the recorder's list of calls or the bytes a lock hands out.
// A format's derived fields come from its channels, bits and rate: 2 channels of 16 bits at 44100
// give a block of 4 bytes and 176400 bytes a second.
PLAT_WaveFormat Format(uint16_t channels, uint16_t bits, uint32_t rate) {
  PLAT_WaveFormat f{};
  f.FormatTag = 1;
  f.Channels = channels;
  f.BitsPerSample = bits;
  f.SamplesPerSec = rate;
  f.BlockAlign = (uint16_t)(channels * bits / 8);
  f.AvgBytesPerSec = f.BlockAlign * rate;
  return f;
}

class SoundUnit : public ::testing::Test {
 protected:
  // The recorder goes in before the device is created, so that the creation already runs on the
  // double and is logged there. The two names are the devices the enumeration lists, and "Second"
  // is also opened by name.
  void SetUp() override {
    PLAT_SoundRecorderInstall({"First", "Second"});
    ASSERT_EQ(PLAT_SoundCreate(nullptr, &device), DS_OK);
  }
  void TearDown() override {
    // A test that releases the device itself sets the handle to 0, because a second release of the
    // same handle is answered with DSERR_INVALIDPARAM.
    if (device) PLAT_SoundRelease(device);
    PLAT_SoundRecorderRemove();
  }
  // Hands the result back unchecked, so that the same helper serves buffers that must be made and
  // those that must be refused. The description points at the caller's format, which has to
  // outlive the call.
  PLAT_SoundResult Secondary(uint32_t flags, uint32_t bytes, const PLAT_WaveFormat &format, PLAT_SoundBuffer *out) {
    const PLAT_SoundBufferDesc desc{PLAT_SoundBufferDescSize, flags, bytes, 0, &format};
    return PLAT_SoundCreateBuffer(device, &desc, out);
  }
  PLAT_SoundDevice device = 0;
};

struct Listed {
  std::vector<std::string> lines;
  // 0 lets the enumeration run to its end: the count is compared after a line is added, so it is
  // at least 1 and does not match.
  uint32_t stopAfter = 0;
};
// The context is the test's Listed. A null identifier is written as "null" so that the default
// device can be told from a listed one. The answer turns 0 on the line that brings the count to
// stopAfter.
uint32_t Collect(const char *identifier, const char *description, const char *module, void *context) {
  Listed *listed = (Listed *)context;
  listed->lines.push_back(std::string(identifier ? identifier : "null") + "|" + description + "|" + module);
  return listed->lines.size() != listed->stopAfter;
}

// The default device comes first, without an identifier; then every listed device, the default
// one among them, in the backend's order. A callback that answers 0 ends the enumeration.
TEST_F(SoundUnit, EnumeratesTheDefaultDeviceFirstThenEveryListedOne) {
  Listed all;
  ASSERT_EQ(PLAT_SoundEnumerate(Collect, &all), DS_OK);
  EXPECT_EQ(all.lines, (std::vector<std::string>{"null|First|default", "First|First|openal", "Second|Second|openal"}));
  Listed two;
  // The full list has three lines, so ending at two shows that the callback's 0 was obeyed rather
  // than the list running out.
  two.stopAfter = 2;
  ASSERT_EQ(PLAT_SoundEnumerate(Collect, &two), DS_OK);
  EXPECT_EQ(two.lines.size(), 2u);
  EXPECT_EQ(PLAT_SoundEnumerate(nullptr, nullptr), DSERR_INVALIDPARAM);
}

// Every call is logged with its arguments, the failing ones too; a named call fails until the
// test takes the failure back.
TEST_F(SoundUnit, LogsEveryCallAndFailsTheNamedOnes) {
  // Drops the Device.Create that SetUp logged, so that the list compared below starts with this
  // test's own calls.
  PLAT_SoundRecorderClear();
  const PLAT_SoundBufferDesc desc{PLAT_SoundBufferDescSize, DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, 0, nullptr};
  PLAT_SoundBuffer primary = 0;
  PLAT_SoundListener listener = 0;
  ASSERT_EQ(PLAT_SoundCreateBuffer(device, &desc, &primary), DS_OK);
  ASSERT_EQ(PLAT_SoundBufferGetListener(primary, &listener), DS_OK);
  // The call is named as the log writes it, without its arguments. The failure stays set until the
  // same name is given DS_OK, and both commits appear in the log, the failed one and the good one.
  PLAT_SoundRecorderFail("Listener.CommitDeferredSettings", DSERR_GENERIC);
  EXPECT_EQ(PLAT_SoundListenerSetDopplerFactor(listener, 0.5f, DS3D_DEFERRED), DS_OK);
  EXPECT_EQ(PLAT_SoundListenerCommitDeferredSettings(listener), DSERR_GENERIC);
  PLAT_SoundRecorderFail("Listener.CommitDeferredSettings", DS_OK);
  EXPECT_EQ(PLAT_SoundListenerCommitDeferredSettings(listener), DS_OK);
  const PLAT_WaveFormat format = Format(2, 16, 44100);
  EXPECT_EQ(PLAT_SoundBufferSetFormat(primary, &format), DS_OK);
  // Flags are logged in hex: the primary flag 0x1 and the 3-D control 0x10 make 0x11. The 1 after
  // the Doppler factor is DS3D_DEFERRED, and the format reads tag, channels, rate, bytes a second,
  // block and bits.
  EXPECT_EQ(PLAT_SoundRecorderCalls(),
            (std::vector<std::string>{"Device.CreateSoundBuffer(0x11, 0, none)", "Buffer.QueryListener()",
                                      "Listener.SetDopplerFactor(0.5, 1)", "Listener.CommitDeferredSettings()",
                                      "Listener.CommitDeferredSettings()",
                                      "Buffer.SetFormat({1, 2, 44100, 176400, 4, 16})"}));
  PLAT_SoundRecorderFail("Device.Create", DSERR_NODRIVER);
  PLAT_SoundDevice second = 0;
  EXPECT_EQ(PLAT_SoundCreate("Second", &second), DSERR_NODRIVER);
  EXPECT_EQ(second, 0u);
  EXPECT_EQ(PLAT_SoundRecorderCalls().back(), "Device.Create(\"Second\")");
}

// A device's release takes its buffers and interfaces with it; their handles then fail cleanly.
// A buffer lives on while one of its interfaces does.
TEST_F(SoundUnit, HandlesGoStaleWithTheirDevice) {
  const PLAT_WaveFormat mono = Format(1, 16, 22050);
  PLAT_SoundBuffer buffer = 0;
  PLAT_Sound3DBuffer buffer3d = 0;
  ASSERT_EQ(Secondary(DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME, 4410, mono, &buffer), DS_OK);
  ASSERT_EQ(PLAT_SoundBufferGet3D(buffer, &buffer3d), DS_OK);
  // Gives up the buffer's own handle while the 3-D interface still holds the buffer: the handle is
  // refused from here on, the interface goes on working.
  ASSERT_EQ(PLAT_SoundBufferRelease(buffer), DS_OK);
  EXPECT_EQ(PLAT_SoundBufferPlay(buffer, 0, 0, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(PLAT_Sound3DSetPosition(buffer3d, 1.0f, 0.0f, 0.0f, DS3D_IMMEDIATE), DS_OK);
  // The variable now names a second buffer, so the device's release is tested on both kinds: one
  // kept only by its interface and one still held by its own handle.
  ASSERT_EQ(Secondary(DSBCAPS_CTRLVOLUME, 4410, mono, &buffer), DS_OK);
  ASSERT_EQ(PLAT_SoundRelease(device), DS_OK);
  EXPECT_EQ(PLAT_Sound3DSetPosition(buffer3d, 1.0f, 0.0f, 0.0f, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
  EXPECT_EQ(PLAT_SoundBufferSetVolume(buffer, -100), DSERR_INVALIDPARAM);
  EXPECT_EQ(PLAT_SoundRelease(device), DSERR_INVALIDPARAM);
  device = 0;
}

// A lock hands out the bytes from the offset on and, past the ring's end, the rest from its
// start; what was written stays for the next lock; one lock at a time, given back as it came.
TEST_F(SoundUnit, LocksUpToTwoRegionsOfTheRing) {
  const PLAT_WaveFormat format = Format(1, 8, 8000);
  PLAT_SoundBuffer buffer = 0;
  ASSERT_EQ(Secondary(DSBCAPS_STATIC, 100, format, &buffer), DS_OK);
  void *first = nullptr, *second = nullptr;
  uint32_t firstBytes = 0, secondBytes = 0;
  // 30 bytes from offset 90 of a 100-byte ring: 10 up to the end (90 to 99), then 20 from the
  // start (0 to 19).
  ASSERT_EQ(PLAT_SoundBufferLock(buffer, 90, 30, &first, &firstBytes, &second, &secondBytes, 0), DS_OK);
  EXPECT_EQ(firstBytes, 10u);
  EXPECT_EQ(secondBytes, 20u);
  ASSERT_NE(second, nullptr);
  // 8-bit samples are unsigned, so silence is the midpoint 0x80, not 0.
  EXPECT_EQ(((uint8_t *)first)[0], 0x80) << "an 8-bit buffer starts silent";
  std::memset(first, 1, firstBytes);
  std::memset(second, 2, secondBytes);
  void *other = nullptr;
  uint32_t otherBytes = 0;
  EXPECT_EQ(PLAT_SoundBufferLock(buffer, 0, 10, &other, &otherBytes, nullptr, nullptr, 0), DSERR_INVALIDCALL);
  // The regions given back in swapped order are refused and the lock stays held, which is why the
  // unlock after it still succeeds.
  EXPECT_EQ(PLAT_SoundBufferUnlock(buffer, second, secondBytes, first, firstBytes), DSERR_INVALIDPARAM);
  ASSERT_EQ(PLAT_SoundBufferUnlock(buffer, first, firstBytes, second, secondBytes), DS_OK);
  // With DSBLOCK_ENTIREBUFFER the byte count of 0 is not used: the whole ring comes back as one
  // region.
  ASSERT_EQ(PLAT_SoundBufferLock(buffer, 0, 0, &first, &firstBytes, &second, &secondBytes, DSBLOCK_ENTIREBUFFER),
            DS_OK);
  EXPECT_EQ(firstBytes, 100u);
  EXPECT_EQ(secondBytes, 0u);
  const uint8_t *ring = (const uint8_t *)first;
  // Byte 19 is the last of the wrapped region, byte 20 was never written and is still silent, and
  // byte 95 lies in the first region.
  EXPECT_EQ(ring[19], 2);
  EXPECT_EQ(ring[20], 0x80);
  EXPECT_EQ(ring[95], 1);
  EXPECT_EQ(PLAT_SoundBufferUnlock(buffer, first, firstBytes, nullptr, 0), DS_OK);
  // The lock was given back just above, so these two are refused for their ranges: offsets end at
  // 99, and a lock cannot be longer than the ring.
  EXPECT_EQ(PLAT_SoundBufferLock(buffer, 100, 1, &first, &firstBytes, &second, &secondBytes, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(PLAT_SoundBufferLock(buffer, 0, 101, &first, &firstBytes, &second, &secondBytes, 0), DSERR_INVALIDPARAM);
}

// The calls a buffer refuses: what its flags do not allow, values out of their ranges, formats
// that cannot be played, and calls of the wrong kind of buffer.
TEST_F(SoundUnit, RefusesWhatTheBufferCannotDo) {
  const PLAT_WaveFormat mono = Format(1, 16, 44100), bad = Format(3, 16, 44100);
  PLAT_SoundBuffer plain = 0, full = 0, primary = 0;
  PLAT_Sound3DBuffer buffer3d = 0;
  PLAT_SoundListener listener = 0;
  ASSERT_EQ(Secondary(0, 4410, mono, &plain), DS_OK);
  // Has every control the cases need, so a bad value is refused for its range and not for a
  // missing flag; the plain buffer has none, for the opposite cases.
  ASSERT_EQ(Secondary(DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY, 4410, mono, &full), DS_OK);
  ASSERT_EQ(PLAT_SoundBufferGet3D(full, &buffer3d), DS_OK);
  const PLAT_SoundBufferDesc primaryDesc{PLAT_SoundBufferDescSize, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
  ASSERT_EQ(PLAT_SoundCreateBuffer(device, &primaryDesc, &primary), DS_OK);
  PLAT_SoundBuffer unused = 0;
  // Only the size field is wrong; the rest would describe a valid buffer.
  const PLAT_SoundBufferDesc wrongSize{24, 0, 4410, 0, &mono};
  // The calls run while the table is being built, from top to bottom, and the loop below only
  // compares their stored results. The rows expecting DS_OK mark values that must still be
  // accepted.
  const struct {
    const char *what;
    PLAT_SoundResult result, expected;
  } cases[] = {
      {"volume without its control", PLAT_SoundBufferSetVolume(plain, -100), DSERR_CONTROLUNAVAIL},
      {"frequency without its control", PLAT_SoundBufferSetFrequency(plain, 22050), DSERR_CONTROLUNAVAIL},
      {"a 3-D interface without its control", PLAT_SoundBufferGet3D(plain, &buffer3d), DSERR_NOINTERFACE},
      {"a listener without its control", PLAT_SoundBufferGetListener(primary, &listener), DSERR_NOINTERFACE},
      {"a volume above 0", PLAT_SoundBufferSetVolume(full, 1), DSERR_INVALIDPARAM},
      {"a volume below -10000", PLAT_SoundBufferSetVolume(full, -10001), DSERR_INVALIDPARAM},
      {"a frequency below 100", PLAT_SoundBufferSetFrequency(full, 99), DSERR_INVALIDPARAM},
      {"the buffer's own frequency", PLAT_SoundBufferSetFrequency(full, DSBFREQUENCY_ORIGINAL), DS_OK},
      {"three channels", Secondary(0, 4410, bad, &unused), DSERR_BADFORMAT},
      {"fewer than 4 bytes", Secondary(0, 3, mono, &unused), DSERR_INVALIDPARAM},
      {"a description of another size", PLAT_SoundCreateBuffer(device, &wrongSize, &unused), DSERR_INVALIDPARAM},
      {"a format for a secondary buffer", PLAT_SoundBufferSetFormat(full, &mono), DSERR_INVALIDCALL},
      {"a play cursor of the primary buffer", PLAT_SoundBufferSetCurrentPosition(primary, 0), DSERR_UNSUPPORTED},
      {"a play cursor past the end", PLAT_SoundBufferSetCurrentPosition(full, 4410), DSERR_INVALIDPARAM},
      {"a reserved word", PLAT_SoundBufferPlay(full, 1, 0, 0), DSERR_INVALIDPARAM},
      {"a cone angle above 360", PLAT_Sound3DSetConeAngles(buffer3d, 10, 361, DS3D_DEFERRED), DSERR_INVALIDPARAM},
      {"a mode of none", PLAT_Sound3DSetMode(buffer3d, 3, DS3D_IMMEDIATE), DSERR_INVALIDPARAM},
      {"a distance of 0", PLAT_Sound3DSetMinDistance(buffer3d, 0.0f, DS3D_DEFERRED), DSERR_INVALIDPARAM},
      {"an endless distance", PLAT_Sound3DSetMaxDistance(buffer3d, 1.0f / 0.0f, DS3D_DEFERRED), DSERR_INVALIDPARAM},
      {"an apply word of 2", PLAT_Sound3DSetPosition(buffer3d, 0.0f, 0.0f, 0.0f, 2), DSERR_INVALIDPARAM},
      {"a cooperative level of 0", PLAT_SoundSetCooperativeLevel(device, 0, 0), DSERR_INVALIDPARAM},
      {"the priority level", PLAT_SoundSetCooperativeLevel(device, 0, DSSCL_PRIORITY), DS_OK},
  };
  for (const auto &c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  // The overhead starts at 99, so the 0 checked below shows that the call wrote the field. The
  // flags come back with DSBCAPS_LOCSOFTWARE added to those the buffer was made with.
  PLAT_SoundBufferCaps caps{PLAT_SoundBufferCapsSize, 0, 0, 0, 99};
  ASSERT_EQ(PLAT_SoundBufferGetCaps(full, &caps), DS_OK);
  EXPECT_EQ(caps.Flags, DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY | DSBCAPS_LOCSOFTWARE);
  EXPECT_EQ(caps.BufferBytes, 4410u);
  EXPECT_EQ(caps.PlayCpuOverhead, 0u);
}

}  // namespace
