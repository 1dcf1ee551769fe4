// AudioInClass on the fake capture device: the level table, the script functions' messages, the
// window lengths and bins of the measures over frames the test captured, and the capture record's
// reads and closing.
#include "audioin_test.h"

#include <atomic>
#include <thread>

#include "kernel/memory/memory.h"
#include "support/wait.h"

namespace audioin_test {
namespace {

std::string User(const std::string &text) { return "Error, User, " + text; }

constexpr double Pi = 3.14159265358979323846;

// A cosine of amplitude a at bin k of an m-frame window, whose first frame is the ring's frame
// 8192 - m, so that the latest m frames hold whole periods.
auto Cosine(double a, uint32_t k, uint32_t m) {
  return [=](uint32_t i) { return a * std::cos(2.0 * Pi * k * ((double)i - (8192.0 - m)) / m); };
}
auto Constant(double value) {
  return [=](uint32_t) { return value; };
}

TEST_F(AudioInTest, TheLevelTableRisesLogarithmicallyToFullScale) {
  EXPECT_EQ(AUDIOIN_LevelTable[0], 0);
  EXPECT_EQ(AUDIOIN_LevelTable[16384], 52413);
  EXPECT_EQ(AUDIOIN_LevelTable[65535], 65535);
  for (uint32_t k : {1u, 2u, 10u, 100u, 1000u, 5000u, 32768u, 40000u, 60000u, 65534u})
    EXPECT_EQ(AUDIOIN_LevelTable[k],
              (uint16_t)std::floor(65535.0L * std::log1p(1000.0L * k / 65535.0L) / std::log(1001.0L)))
        << k;
}

// Every refusal is one Error at the user level and leaves the call as it was; a refused rate
// keeps the running one.
TEST_F(AudioInTest, TheScriptFunctionsRefuseWrongArguments) {
  const struct {
    const char *text, *after, *report;
  } cases[] = {
      {"Start[]", "Start[]", "Start, Wrong number of arguments. (1 expected)\n"},
      {"Start[44100.0]", "Start[44100.000000]", "Start, Integer expected.\n"},
      {"Start[4999]", "Start[4999]", "Start, Invalid sampling rate given (4999).\n"},
      {"Start[48001]", "Start[48001]", "Start, Invalid sampling rate given (48001).\n"},
      {"Start[-5]", "Start[-5]", "Start, Invalid sampling rate given (-5).\n"},
      {"GetVU[]", "GetVU[]", "GetVU, Wrong number of arguments. (1 expected)\n"},
      {"GetVU[\"x\"]", "GetVU[\"x\"]", "GetVU, Real expected.\n"},
      {"GetVU[Rational[3, 2.5]]", "GetVU[Rational[3,2.500000]]", "GetVU, Integer expected.\n"},
      {"GetFrequency[]", "GetFrequency[]", "GetFrequency, Wrong number of arguments. (1 expected)\n"},
      {"GetFrequency[Rational[1.5, 2]]", "GetFrequency[Rational[1.500000,2]]", "GetFrequency, Integer expected.\n"},
      {"GetFrequency[1000, x]", "GetFrequency[1000,x]", "GetFrequency, Real expected.\n"},
  };
  ASSERT_EQ(At("Start[48000]"), "Start[48000]");
  for (const auto &c : cases) {
    EXPECT_EQ(At(c.text), c.after) << c.text;
    EXPECT_EQ(Reports(), User(c.report)) << c.text;
  }
  EXPECT_EQ(Record()->SamplingRate, 48000u);
}

// The lowest and the highest rate open the device in 16-bit stereo at that rate; "Stop" closes it.
TEST_F(AudioInTest, StartOpensTheDeviceAtTheRateAndStopClosesIt) {
  for (uint32_t rate : {5000u, 48000u}) {
    const std::string start = "Start[" + std::to_string(rate) + "]";
    EXPECT_EQ(At(start), start);
    EXPECT_EQ(capture.text(), "") << "a start that opens the device succeeds";
    EXPECT_EQ(PLAT_WaveInFakeOpenCount(), 1u) << "a second start closes the first device";
    const PLAT_WaveFormat format = PLAT_WaveInFakeFormat();
    EXPECT_EQ(format.SamplesPerSec, rate);
    EXPECT_EQ(format.Channels, 2);
    EXPECT_EQ(format.BitsPerSample, 16);
    EXPECT_EQ(format.BlockAlign, 4);
    EXPECT_EQ(format.AvgBytesPerSec, rate * 4);
    EXPECT_EQ(Record()->SamplingRate, rate);
    EXPECT_EQ(Record()->Capture->RingCapacity, 32768u);
    EXPECT_EQ(Record()->Capture->BufferCount, 16u);
    EXPECT_EQ(Record()->Capture->BufferSize, 2048u);
  }
  EXPECT_EQ(At("Stop[]"), "Stop[]");
  EXPECT_EQ(PLAT_WaveInFakeOpenCount(), 0u);
  EXPECT_EQ(Record()->Capture->RingCapacity, 0u);
}

// The window is rate / T frames rounded up, at most the ring; T = 0 and a T that is not finite
// take the ring, a T below 0 takes nothing.
TEST_F(AudioInTest, TheWindowLengthIsTheRateOverTRoundedUpAndBounded) {
  const double nan = std::nan(""), inf = INFINITY;
  const struct {
    uint32_t rate;
    double t;
    uint32_t frames;
  } cases[] = {{44100, 16.0, 2757}, {44100, 1.0, 8192},   {48000, 22.05, 2177}, {44100, 15.99, 2758},
               {48000, 20.0, 2400}, {48000, 1e300, 1},    {48000, 1e-300, 8192}, {44100, 0.0, 8192},
               {44100, nan, 8192},  {44100, inf, 8192},   {44100, -1.0, 0},      {44100, -inf, 0},
               {0, 16.0, 0}};
  for (const auto &c : cases) EXPECT_EQ(AUDIOIN_WindowFrames(c.rate, c.t), c.frames) << c.rate << " " << c.t;
}

// GetVU averages exactly the latest rate / T frames: at 44,100 frames per second, T = 16 reaches
// only the silent last 2,757 frames, a T that takes one frame more reaches the loud ones before.
// A Rational is its quotient; one with the denominator 0 takes the ring or, below 0, nothing.
TEST_F(AudioInTest, GetVUTakesTheLatestFramesOfItsWindow) {
  ASSERT_EQ(At("Start[44100]"), "Start[44100]");
  ASSERT_NO_FATAL_FAILURE(Deliver(Frames(
      8192, [](uint32_t i) { return i < 8192 - 2757 ? 32767 : 0; }, Constant(0))));
  const struct {
    const char *text;
    bool loud;
  } cases[] = {{"GetVU[16]", false},          {"GetVU[16.]", false},           {"GetVU[Rational[32, 2]]", false},
               {"GetVU[15.99]", true},         {"GetVU[1]", true},              {"GetVU[0]", true},
               {"GetVU[Rational[1, 0]]", true}, {"GetVU[Rational[0, 0]]", true}, {"GetVU[Rational[-1, 0]]", false},
               {"GetVU[-2.5]", false}};
  for (const auto &c : cases) {
    const Pair pair = Measure(c.text);
    ASSERT_EQ(pair.ok, 1u) << c.text << pair.text;
    EXPECT_EQ(pair.left > 0.0, c.loud) << c.text << " " << pair.left;
    EXPECT_EQ(pair.right, 0.0) << c.text;
  }
  // The whole ring: the mean square of the loud frames over 8,192.
  const Pair ring = Measure("GetVU[1]");
  EXPECT_DOUBLE_EQ(ring.left, Level((8192.0 - 2757) * std::floor(32767.0 * 32767.0 / 8192)));
}

// Silence gives 0, full scale about 1, and before any start nothing is read.
TEST_F(AudioInTest, GetVUOfSilenceFullScaleAndBeforeTheStart) {
  const Pair before = Measure("GetVU[16]");
  EXPECT_EQ(before.ok, 1u) << before.text;
  EXPECT_EQ(before.left, 0.0);
  EXPECT_EQ(before.right, 0.0);
  ASSERT_EQ(At("Start[48000]"), "Start[48000]");
  ASSERT_NO_FATAL_FAILURE(Deliver(Frames(8192, Constant(0), Constant(0))));
  Pair pair = Measure("GetVU[10]");
  EXPECT_EQ(pair.left, 0.0);
  EXPECT_EQ(pair.right, 0.0);
  ASSERT_NO_FATAL_FAILURE(Deliver(Frames(
      8192, [](uint32_t i) { return i % 2 ? 32767 : -32768; }, [](uint32_t i) { return i % 96 < 48 ? 32767 : -32767; })));
  pair = Measure("GetVU[10]");
  EXPECT_GT(pair.left, 0.9999);
  EXPECT_LE(pair.left, 1.0);
  EXPECT_GT(pair.right, 0.9999);
}

// GetFrequency[1000] at 48,000 frames per second with the default T measures 2,177 frames, bins
// of 22.05 Hz, bin 45: a cosine at bin 45 gives its amplitude / (32768 x sqrt 2), one at bin 46
// nothing. A frequency at or above half the rate, or below 0, takes the top bin m / 2.
TEST_F(AudioInTest, GetFrequencyMeasuresTheBinOfTheFrequency) {
  ASSERT_EQ(At("Start[48000]"), "Start[48000]");
  const uint32_t m = 2177;
  ASSERT_NO_FATAL_FAILURE(Deliver(Frames(8192, Cosine(32767, 45, m), Cosine(16384, 46, m))));
  Pair pair = Measure("GetFrequency[1000]");
  ASSERT_EQ(pair.ok, 1u) << pair.text;
  EXPECT_NEAR(pair.left, 32767 / 32768.0 / std::sqrt(2.0), 1e-4);
  EXPECT_NEAR(pair.right, 0.0, 1e-4);
  EXPECT_NEAR(Measure("GetFrequency[1014]").left, pair.left, 1e-12) << "bin 45 reaches to 1,014.2 Hz";
  EXPECT_LT(Measure("GetFrequency[1015]").left, 1e-4) << "bin 46";
  EXPECT_NEAR(Measure("GetFrequency[Rational[2030, 2]]").right, 16384 / 32768.0 / std::sqrt(2.0), 1e-4);
  EXPECT_NEAR(Measure("GetFrequency[1000, 22.05]").left, pair.left, 1e-12);

  ASSERT_NO_FATAL_FAILURE(Deliver(Frames(8192, Cosine(32767, m / 2, m), Cosine(32767, m / 2 - 1, m))));
  for (const char *text : {"GetFrequency[30000]", "GetFrequency[24000]", "GetFrequency[-5]"}) {
    pair = Measure(text);
    EXPECT_NEAR(pair.left, 32767 / 32768.0 / std::sqrt(2.0), 1e-3) << text;
    EXPECT_LT(pair.right, 0.05) << text;
  }
  EXPECT_LT(Measure("GetFrequency[23935]").left, 0.05) << "bin 1,087";
  // No frame: both sums are 0.
  pair = Measure("GetFrequency[1000, -1]");
  EXPECT_EQ(pair.left, 0.0);
  EXPECT_EQ(pair.right, 0.0);
}

// A long window's bins are rate / m wide, not cut to whole hertz: at 48,000 frames per second over
// 8,192 frames 1 kHz is bin 170 (996 Hz, where whole hertz would give bin 200 at 1,172 Hz), and at
// 5,000 frames per second over 8,192 frames (bins under 1 Hz) it is bin 1,638.
TEST_F(AudioInTest, ALongWindowMeasuresTheBinOfTheFrequencyAsked) {
  const struct {
    const char *start, *measure;
    uint32_t bin, wrong;
  } cases[] = {{"Start[48000]", "GetFrequency[1000, 1]", 170, 200}, {"Start[5000]", "GetFrequency[1000, 0.5]", 1638, 4096}};
  for (const auto &c : cases) {
    ASSERT_EQ(At(c.start), c.start);
    ASSERT_NO_FATAL_FAILURE(Deliver(Frames(8192, Cosine(32767, c.bin, 8192), Cosine(32767, c.wrong, 8192))));
    const Pair pair = Measure(c.measure);
    EXPECT_NEAR(pair.left, 32767 / 32768.0 / std::sqrt(2.0), 1e-4) << c.measure;
    EXPECT_LT(pair.right, 1e-4) << c.measure;
  }
}

// A device that does not open is reported once with the reason for its result, and "Start"
// fails; the object stays closed.
TEST_F(AudioInTest, StartFailsWhenTheDeviceDoesNotOpen) {
  const struct {
    uint32_t result;
    const char *reason;
  } cases[] = {{MMSYSERR_NODRIVER, "There is no device driver present\n"},
               {MMSYSERR_ALLOCATED, "The devices is already allocated\n"},
               {WAVERR_BADFORMAT, "The format is not supported\n"},
               {WAVERR_SYNC, "The device is syncronous\n"},
               {MMSYSERR_ERROR, "General error (1\n"}};
  for (const auto &c : cases) {
    PLAT_WaveInFakeFail(c.result);
    EXPECT_EQ(At("Start[22050]"), "Start[22050]");
    EXPECT_EQ(Reports(), User(std::string("Failed to open a WaveIn devive: ") + c.reason));
    EXPECT_EQ(Record()->Capture->Device, nullptr);
    const Pair pair = Measure("GetVU[1]");
    EXPECT_EQ(pair.left + pair.right, 0.0);
  }
  PLAT_WaveInFakeFail(MMSYSERR_NOERROR);
  OBJSYS_ObjectIdClass context = mic;
  ISP_Expression *start = nullptr;
  ASSERT_EQ(ISP_ToExpression("f[22050]", &start, &context, nullptr), 1u);
  PLAT_WaveInFakeFail(MMSYSERR_NODRIVER);
  EXPECT_EQ(AudioIn_Start(start, &context, 0, Record()), 0u);
  PLAT_WaveInFakeFail(MMSYSERR_NOERROR);
  EXPECT_EQ(AudioIn_Start(start, &context, 0, Record()), 1u);
  ISP_FreeExpressionDefine(start);
}

// Without a capture record the measures give {0., 0.}, "Start" fails without a device and
// "Stop" has nothing to do.
TEST_F(AudioInTest, WithoutACaptureRecordTheMeasuresAreZero) {
  WaveInClass_Destroy(&Record()->Capture);
  OBJSYS_ObjectIdClass context = mic;
  for (const char *text : {"f[44100]", "f[5000]"}) {
    ISP_Expression *call = nullptr;
    ASSERT_EQ(ISP_ToExpression(text, &call, &context, nullptr), 1u);
    EXPECT_EQ(AudioIn_Start(call, &context, 0, Record()), 0u) << text;
    EXPECT_EQ(AudioInClass_Stop(call, &context, 0, Record()), 1u) << text;
    ISP_FreeExpressionDefine(call);
  }
  EXPECT_EQ(PLAT_WaveInFakeOpenCount(), 0u);
  for (const char *text : {"GetVU[16]", "GetFrequency[1000]", "GetFrequency[1000, 1]"}) {
    const Pair pair = Measure(text);
    EXPECT_EQ(pair.ok, 1u) << text << pair.text;
    EXPECT_EQ(pair.left, 0.0) << text;
    EXPECT_EQ(pair.right, 0.0) << text;
  }
}

// The latest-frames read is bounded by the ring's frames, not its bytes, and gives the latest
// frames oldest first across the ring's wrap; the consuming read gives every frame once in order.
TEST_F(AudioInTest, TheReadsGiveTheLatestFramesAndEveryFrameOnce) {
  ASSERT_EQ(At("Start[8000]"), "Start[8000]");
  WaveInClass *record = Record()->Capture;
  // 8,192 + 1,000 frames: the ring wraps; frame i holds i and -i.
  const std::vector<int16_t> frames = Frames(9216, [](uint32_t i) { return i; }, [](uint32_t i) { return -(int)i; });
  ASSERT_NO_FATAL_FAILURE(Deliver(frames));
  EXPECT_EQ(record->Overruns, 2u) << "the 17th and 18th buffer overran";
  EXPECT_EQ(record->Filled, 32768u);
  std::vector<int16_t> out(2 * 10000 + 2, 7);
  EXPECT_EQ(WaveInClass_ReadLatest(record, out.data(), 10000), 8192u);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2 * 8192, frames.begin() + 2 * 1024));
  EXPECT_EQ(out[2 * 8192], 7) << "nothing is written beyond the ring's frames";
  EXPECT_EQ(WaveInClass_ReadLatest(record, out.data(), 3), 3u);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 6, frames.end() - 6));
  EXPECT_EQ(record->Filled, 32768u) << "the latest-frames read consumes nothing";

  EXPECT_EQ(WaveInClass_Read(record, out.data(), 8000), 8000u);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2 * 8000, frames.begin() + 2 * 1024));
  EXPECT_EQ(record->Filled, 192u * 4);
}

// A consuming read that waits for frames returns, with what it had, when the record closes.
TEST_F(AudioInTest, AWaitingReadReturnsWhenTheRecordCloses) {
  ASSERT_EQ(At("Start[8000]"), "Start[8000]");
  WaveInClass *record = Record()->Capture;
  ASSERT_NO_FATAL_FAILURE(Deliver(Frames(512, Constant(5), Constant(6))));
  std::atomic<uint32_t> read{~0u};
  std::vector<int16_t> out(2 * 1024);
  std::thread reader([&] { read = WaveInClass_Read(record, out.data(), 1024); });
  ASSERT_TRUE(testwait::WaitFor([&] { return record->Filled == 0; }));
  EXPECT_EQ(read.load(), ~0u);
  EXPECT_EQ(At("Stop[]"), "Stop[]");
  reader.join();
  EXPECT_EQ(read.load(), 512u);
  EXPECT_EQ(out[2 * 511 + 1], 6);
}

// Closing takes the buffers back: one that holds a part of a capture is handed back by the reset,
// and neither copied nor queued again, so that the device closes with nothing queued.
TEST_F(AudioInTest, ClosingCopiesNothingAndQueuesNothingAgain) {
  const uint32_t bytes = MEM_GetCurrentBytes();
  ASSERT_EQ(At("Start[8000]"), "Start[8000]");
  ASSERT_NO_FATAL_FAILURE(Deliver(Frames(8192, Constant(100), Constant(100))));
  ASSERT_NO_FATAL_FAILURE(Deliver(Frames(100, Constant(-9), Constant(-9))));
  WaveInClass *record = Record()->Capture;
  const uint32_t position = record->WritePosition;
  EXPECT_EQ(At("Stop[]"), "Stop[]");
  EXPECT_EQ(PLAT_WaveInFakeOpenCount(), 0u);
  EXPECT_EQ(record->WritePosition, position) << "the partly filled buffer was not copied";
  EXPECT_EQ(record->Buffers, nullptr);
  EXPECT_EQ(record->Ring, nullptr);
  EXPECT_EQ(MEM_GetCurrentBytes(), bytes);
  EXPECT_EQ(At("Stop[]"), "Stop[]") << "a closed record closes again";
}

}  // namespace
}  // namespace audioin_test
