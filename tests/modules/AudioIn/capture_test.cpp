// AudioInClass on SDL's disk driver, which captures a raw file the test wrote: starts and stops
// while the capture callback runs.
#include <atomic>
#include <fstream>

#include "audioin_test.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace audioin_test {
namespace {

class DiskCapture : public AudioInTest {
 protected:
  DiskCapture() { fake = false; }
  void SetUp() override {
    ASSERT_TRUE(temp.Made());
    // Two seconds at 48,000 frames per second: full scale 1 kHz on the left, half scale on the right.
    const std::vector<int16_t> frames = Frames(
        96000, [](uint32_t i) { return 32767.0 * std::sin(2.0 * M_PI * 1000.0 * i / 48000.0); },
        [](uint32_t i) { return 16384.0 * std::sin(2.0 * M_PI * 1000.0 * i / 48000.0); });
    std::ofstream(temp / "in.raw", std::ios::binary)
        .write(reinterpret_cast<const char *>(frames.data()), (std::streamsize)(frames.size() * sizeof(int16_t)));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", temp.Path("in.raw").c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(AudioInTest::SetUp());
  }
  void TearDown() override {
    AudioInTest::TearDown();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILEIN");
  }
  uint32_t Deliveries() const { return std::atomic_ref<uint32_t>(Record()->Capture->DataEvent).load(); }
  TempDir temp{"audioin_capture"};
};

// A hundred starts and stops, each while the capture callback delivers: every device closes.
TEST_F(DiskCapture, StartsAndStopsWhileTheCallbackRuns) {
  for (int cycle = 0; cycle < 100; cycle++) {
    ASSERT_EQ(At("Start[48000]"), "Start[48000]") << cycle;
    const uint32_t before = Deliveries();
    ASSERT_TRUE(testwait::WaitFor([&] { return Deliveries() > before; })) << cycle;
    ASSERT_EQ(At("Stop[]"), "Stop[]") << cycle;
    ASSERT_EQ(Record()->Capture->Device, nullptr);
  }
  EXPECT_EQ(Reports(), "");
}

}  // namespace
}  // namespace audioin_test
