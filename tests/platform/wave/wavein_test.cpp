// The wave input: buffers filled in order and handed back through the callback, queued again from
// inside it, stopped, reset and closed, on the fake device; its result codes and error texts; and
// the capture of a raw file through SDL's disk driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wave/fake.h"
#include "platform/wave/wave.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

PLAT_WaveFormat Format(uint16_t channels, uint16_t bits, uint32_t rate) {
  const uint16_t align = (uint16_t)(channels * bits / 8);
  return {1, channels, rate, rate * align, align, bits, 0};
}

// What the callback saw, and buffers it queues again when asked.
struct Seen {
  std::mutex Lock;
  std::vector<uint32_t> Messages;
  std::vector<PLAT_WaveHeader *> Done;
  std::vector<std::string> Bytes;  // each done buffer's recorded bytes
  bool Requeue = false;
  uint32_t Requeued = 0;

  size_t DoneCount() {
    std::lock_guard<std::mutex> guard(Lock);
    return Done.size();
  }
};

void Callback(PLAT_WaveIn device, uint32_t message, void *instance, void *param1, void *) {
  Seen *seen = static_cast<Seen *>(instance);
  std::lock_guard<std::mutex> guard(seen->Lock);
  seen->Messages.push_back(message);
  if (message != WIM_DATA) return;
  PLAT_WaveHeader *header = static_cast<PLAT_WaveHeader *>(param1);
  seen->Done.push_back(header);
  seen->Bytes.emplace_back(static_cast<const char *>(header->Data), header->BytesRecorded);
  if (seen->Requeue && PLAT_WaveInAddBuffer(device, header) == MMSYSERR_NOERROR) seen->Requeued++;
}

// A device with its buffers of the given size, prepared and queued.
class WaveInTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (device) {
      {
        std::lock_guard<std::mutex> guard(seen.Lock);
        seen.Requeue = false;
      }
      EXPECT_EQ(PLAT_WaveInReset(device), MMSYSERR_NOERROR);
      for (PLAT_WaveHeader &header : headers) EXPECT_EQ(PLAT_WaveInUnprepareHeader(device, &header), MMSYSERR_NOERROR);
      EXPECT_EQ(PLAT_WaveInClose(device), MMSYSERR_NOERROR);
    }
  }
  uint32_t Open(const PLAT_WaveFormat &format) { return PLAT_WaveInOpen(&device, &format, Callback, &seen); }
  void Queue(uint32_t count, uint32_t bytes) {
    storage.assign(count, std::vector<uint8_t>(bytes));
    headers.assign(count, PLAT_WaveHeader{});
    for (uint32_t i = 0; i < count; i++) {
      headers[i].Data = storage[i].data();
      headers[i].BufferLength = bytes;
      ASSERT_EQ(PLAT_WaveInPrepareHeader(device, &headers[i]), MMSYSERR_NOERROR);
      ASSERT_EQ(PLAT_WaveInAddBuffer(device, &headers[i]), MMSYSERR_NOERROR);
    }
  }
  std::string Joined() {
    std::lock_guard<std::mutex> guard(seen.Lock);
    std::string all;
    for (const std::string &bytes : seen.Bytes) all += bytes;
    return all;
  }

  PLAT_WaveIn device = nullptr;
  Seen seen;
  std::vector<std::vector<uint8_t>> storage;
  std::vector<PLAT_WaveHeader> headers;
};

class FakeWaveIn : public WaveInTest {
 protected:
  void SetUp() override { PLAT_WaveInFakeInstall(); }
  void TearDown() override {
    WaveInTest::TearDown();
    PLAT_WaveInFakeRemove();
  }
  static uint32_t Deliver(const std::string &bytes) { return PLAT_WaveInFakeDeliver(bytes.data(), (uint32_t)bytes.size()); }
};

// Deliveries of any size fill the queued buffers in order; each full one comes back with
// WIM_DATA, done and no longer queued. Bytes beyond the queued buffers are lost; a buffer queued
// again from inside the callback is filled again.
TEST_F(FakeWaveIn, FillsTheQueuedBuffersInOrder) {
  ASSERT_EQ(Open(Format(2, 16, 48000)), MMSYSERR_NOERROR);
  EXPECT_EQ(PLAT_WaveInFakeFormat().SamplesPerSec, 48000u);
  ASSERT_NO_FATAL_FAILURE(Queue(2, 4));
  EXPECT_EQ(Deliver("ab"), 0u) << "nothing is captured before the start";
  ASSERT_EQ(PLAT_WaveInStart(device), MMSYSERR_NOERROR);
  EXPECT_EQ(Deliver("abc"), 1u);
  EXPECT_EQ(seen.DoneCount(), 0u);
  EXPECT_EQ(Deliver("defghijkl"), 1u);
  EXPECT_EQ(Joined(), "abcdefgh");
  ASSERT_EQ(seen.Done, (std::vector<PLAT_WaveHeader *>{&headers[0], &headers[1]}));
  for (const PLAT_WaveHeader &header : headers) {
    EXPECT_EQ(header.BytesRecorded, 4u);
    EXPECT_EQ(header.Flags, (uint32_t)(WHDR_PREPARED | WHDR_DONE));
  }
  EXPECT_EQ(seen.Messages, (std::vector<uint32_t>{WIM_OPEN, WIM_DATA, WIM_DATA}));

  seen.Requeue = true;
  ASSERT_EQ(PLAT_WaveInAddBuffer(device, &headers[0]), MMSYSERR_NOERROR);
  ASSERT_EQ(PLAT_WaveInAddBuffer(device, &headers[1]), MMSYSERR_NOERROR);
  EXPECT_EQ(Deliver("mnopqrstuvwxyz"), 1u);
  EXPECT_EQ(Joined(), "abcdefghmnopqrstuvwx");
  EXPECT_EQ(seen.Requeued, 3u);
  EXPECT_EQ(headers[1].BytesRecorded, 2u) << "the requeued buffer takes the rest";
}

// A stop hands back the buffer that holds bytes and keeps the empty ones; nothing is captured
// until the next start. A reset hands back every queued buffer in order; a device closes only
// with an empty queue, and a queued buffer is not unprepared.
TEST_F(FakeWaveIn, StopAndResetHandTheBuffersBack) {
  ASSERT_EQ(Open(Format(1, 8, 8000)), MMSYSERR_NOERROR);
  ASSERT_NO_FATAL_FAILURE(Queue(3, 4));
  ASSERT_EQ(PLAT_WaveInStart(device), MMSYSERR_NOERROR);
  Deliver("ab");
  ASSERT_EQ(PLAT_WaveInStop(device), MMSYSERR_NOERROR);
  EXPECT_EQ(Joined(), "ab");
  EXPECT_EQ(seen.Done, (std::vector<PLAT_WaveHeader *>{&headers[0]}));
  EXPECT_EQ(Deliver("cd"), 0u);
  ASSERT_EQ(PLAT_WaveInStop(device), MMSYSERR_NOERROR);
  EXPECT_EQ(seen.DoneCount(), 1u) << "no empty buffer comes back from a stop";

  EXPECT_EQ(PLAT_WaveInUnprepareHeader(device, &headers[1]), (uint32_t)WAVERR_STILLPLAYING);
  EXPECT_EQ(PLAT_WaveInClose(device), (uint32_t)WAVERR_STILLPLAYING);
  ASSERT_EQ(PLAT_WaveInReset(device), MMSYSERR_NOERROR);
  EXPECT_EQ(seen.Done, (std::vector<PLAT_WaveHeader *>{&headers[0], &headers[1], &headers[2]}));
  EXPECT_EQ(headers[2].BytesRecorded, 0u);
  EXPECT_EQ(headers[2].Flags, (uint32_t)(WHDR_PREPARED | WHDR_DONE));
  for (PLAT_WaveHeader &header : headers) ASSERT_EQ(PLAT_WaveInUnprepareHeader(device, &header), MMSYSERR_NOERROR);
  ASSERT_EQ(PLAT_WaveInClose(device), MMSYSERR_NOERROR);
  device = nullptr;
  EXPECT_EQ(seen.Messages.back(), (uint32_t)WIM_CLOSE);
  EXPECT_EQ(PLAT_WaveInFakeOpenCount(), 0u);
}

// The results of wrong calls and of refused opens, and the error texts.
TEST_F(FakeWaveIn, RefusesWrongCallsWithTheirResults) {
  PLAT_WaveIn none = nullptr;
  for (const PLAT_WaveFormat &bad : {Format(3, 16, 44100), Format(2, 24, 44100), Format(2, 16, 0),
                                     PLAT_WaveFormat{3, 2, 44100, 176400, 4, 16, 0},
                                     PLAT_WaveFormat{1, 2, 44100, 176400, 2, 16, 0}})
    EXPECT_EQ(PLAT_WaveInOpen(&none, &bad, Callback, &seen), (uint32_t)WAVERR_BADFORMAT) << bad.Channels;
  for (uint32_t result : {MMSYSERR_ALLOCATED, MMSYSERR_NODRIVER, MMSYSERR_ERROR}) {
    PLAT_WaveInFakeFail(result);
    EXPECT_EQ(Open(Format(2, 16, 44100)), result);
    EXPECT_EQ(device, nullptr);
  }
  PLAT_WaveInFakeFail(MMSYSERR_NOERROR);
  ASSERT_EQ(Open(Format(2, 16, 44100)), MMSYSERR_NOERROR);
  std::vector<uint8_t> bytes(8);
  PLAT_WaveHeader header{bytes.data(), 8, 0, 0, 0, 0};
  EXPECT_EQ(PLAT_WaveInAddBuffer(device, &header), (uint32_t)WAVERR_UNPREPARED);
  ASSERT_EQ(PLAT_WaveInPrepareHeader(device, &header), MMSYSERR_NOERROR);
  ASSERT_EQ(PLAT_WaveInAddBuffer(device, &header), MMSYSERR_NOERROR);
  EXPECT_EQ(PLAT_WaveInAddBuffer(device, &header), (uint32_t)WAVERR_STILLPLAYING);
  ASSERT_EQ(PLAT_WaveInReset(device), MMSYSERR_NOERROR);
  EXPECT_EQ(PLAT_WaveInStart(nullptr), (uint32_t)MMSYSERR_INVALHANDLE);

  char text[64];
  const struct {
    uint32_t result, answer;
    const char *text;
  } texts[] = {{MMSYSERR_ALLOCATED, MMSYSERR_NOERROR, "The devices is already allocated"},
               {MMSYSERR_NODRIVER, MMSYSERR_NOERROR, "There is no device driver present"},
               {WAVERR_BADFORMAT, MMSYSERR_NOERROR, "The format is not supported"},
               {WAVERR_SYNC, MMSYSERR_NOERROR, "The device is syncronous"},
               {MMSYSERR_ERROR, MMSYSERR_BADERRNUM, ""}};
  for (const auto &t : texts) {
    EXPECT_EQ(PLAT_WaveInGetErrorText(t.result, text, sizeof(text)), t.answer) << t.result;
    EXPECT_STREQ(text, t.text);
  }
  EXPECT_EQ(PLAT_WaveInGetErrorText(MMSYSERR_NODRIVER, text, 6), MMSYSERR_NOERROR);
  EXPECT_STREQ(text, "There");
}

// SDL's disk driver captures a raw file: the buffers, queued again as they come back, hold the
// file's bytes in order. Without a capture driver the open answers MMSYSERR_NODRIVER.
class SdlWaveIn : public WaveInTest {
 protected:
  void TearDown() override {
    WaveInTest::TearDown();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILEIN");
  }
  TempDir temp{"wavein_test"};
};

TEST_F(SdlWaveIn, CapturesTheDiskDriversFileInOrder) {
  ASSERT_TRUE(temp.Made());
  std::string file;
  for (uint32_t i = 0; i < 8192; i++) {
    const uint16_t left = (uint16_t)(i * 3), right = (uint16_t)(0x8000 ^ i);
    for (uint16_t sample : {left, right}) file += {(char)(sample & 0xFF), (char)(sample >> 8)};
  }
  std::ofstream(temp / "in.raw", std::ios::binary) << file;
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILEIN", temp.Path("in.raw").c_str(), 1);
  ASSERT_EQ(Open(Format(2, 16, 48000)), MMSYSERR_NOERROR);
  ASSERT_NO_FATAL_FAILURE(Queue(4, 2048));
  seen.Lock.lock();
  seen.Requeue = true;
  seen.Lock.unlock();
  ASSERT_EQ(PLAT_WaveInStart(device), MMSYSERR_NOERROR);
  ASSERT_TRUE(testwait::WaitFor([&] { return seen.DoneCount() >= 8; }));
  ASSERT_EQ(PLAT_WaveInStop(device), MMSYSERR_NOERROR);
  const std::string captured = Joined();
  ASSERT_GE(captured.size(), 8u * 2048u);
  EXPECT_TRUE(captured.compare(0, 8 * 2048, file, 0, 8 * 2048) == 0);
}

TEST_F(SdlWaveIn, WithoutACaptureDriverTheOpenFindsNoDriver) {
  setenv("SDL_AUDIODRIVER", "none", 1);
  EXPECT_EQ(Open(Format(2, 16, 48000)), (uint32_t)MMSYSERR_NODRIVER);
  EXPECT_EQ(device, nullptr);
}

}  // namespace
