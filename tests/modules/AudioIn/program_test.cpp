// The whole program on the shipped default project with SDL's disk driver capturing a raw 16-bit
// stereo file of the test's: the measures of a tone, of silence and of a full-scale square half a
// second after "Start", "GetVU" before it, and a start without a capture driver.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace {

class CaptureProgram : public ProgramRun {
 protected:
  CaptureProgram() : ProgramRun("audioin_program_test", "MSGFILE_CYCLE") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", (temp->Dir() / "in.raw").c_str(), 1);
    CopyDefaultProject();
  }
  void TearDown() override {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILEIN");
    ProgramRun::TearDown();
  }
  // Two seconds at 48,000 frames per second, each channel a function of the frame's index.
  void Input(const std::function<double(uint32_t)> &left, const std::function<double(uint32_t)> &right) {
    std::vector<int16_t> frames;
    for (uint32_t i = 0; i < 96000; i++) {
      frames.push_back((int16_t)std::lround(left(i)));
      frames.push_back((int16_t)std::lround(right(i)));
    }
    std::ofstream(temp->Dir() / "in.raw", std::ios::binary)
        .write(reinterpret_cast<const char *>(frames.data()), (std::streamsize)(frames.size() * sizeof(int16_t)));
  }
  // The object "~/Mic" measures GetVU before its start, starts at 48 kHz and, once half a second
  // has passed and the whole ring holds the input (GetVU[1] of the left channel at least the
  // level given, within 30 s), shows {GetFrequency[1000, 20], GetVU[1]}.
  void Script(double leftLevel) {
    char level[32];
    std::snprintf(level, sizeof(level), "%.6f", leftLevel);
    Write("cycle1.msg",
          "~/AddObject Mic AudioInClass;\n"
          "~/Mic/ConEvaluate GetVU[20];\n"
          "~/Mic/ConEvaluate Start[48000];\n"
          "~/Mic/ConEvaluate CompoundExpression[t0 = AbsoluteTime[], While[Or[AbsoluteTime[] - t0 < 0.5, "
          "And[AbsoluteTime[] - t0 < 30., First[GetVU[1]] < " +
              std::string(level) + "]]], {GetFrequency[1000, 20], GetVU[1]}];\n");
    Write("frame5.msg", "~/Kernel/Exit;\n");
  }
  // The four numbers of the shown {{f left, f right}, {vu left, vu right}}.
  std::vector<double> Measured() {
    const std::string log = Log();
    const std::string mark = "\n List[List[";
    const size_t at = log.find(mark);
    double v[4];
    if (at == std::string::npos ||
        std::sscanf(log.c_str() + at + mark.size(), "%lf,%lf],List[%lf,%lf]]\n", &v[0], &v[1], &v[2], &v[3]) != 4)
      return {};
    return {v[0], v[1], v[2], v[3]};
  }
  // The level table's value for a mean square, by the test's own formula.
  static double Level(double meanSquare) {
    const double index = std::min(std::floor(meanSquare / 16384.0), 65535.0);
    return std::floor(65535.0 * std::log1p(1000.0 * index / 65535.0) / std::log(1001.0)) / 65535.0;
  }
};

// Full scale 1 kHz on the left, half scale on the right: the bin of 1 kHz gives the tone's
// root-mean-square value over full scale, and GetVU the table's level of its mean square.
// Before the start GetVU gives {0., 0.}.
TEST_F(CaptureProgram, MeasuresACapturedTone) {
  auto tone = [](double a) { return [a](uint32_t i) { return a * std::sin(2.0 * M_PI * 1000.0 * i / 48000.0); }; };
  Input(tone(32767), tone(16384));
  const double left = Level(32767.0 * 32767.0 / 2), right = Level(16384.0 * 16384.0 / 2);
  Script(left - 0.0005);
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"[AudioIn] startup ...\n", "\n List[0.000000,0.000000]\n", "[AudioIn] cleanup ...\n"})) << Log();
  const std::vector<double> measured = Measured();
  ASSERT_EQ(measured.size(), 4u) << Log();
  EXPECT_NEAR(measured[0], 0.707, 0.707 * 0.02);
  EXPECT_NEAR(measured[1], 0.354, 0.354 * 0.02);
  EXPECT_NEAR(measured[2], left, 0.001);
  EXPECT_NEAR(measured[3], right, 0.001);
  EXPECT_EQ(Count("Error"), 0u) << Log();
}

// Silence gives {0., 0.} for both measures, a full-scale square wave a level of about 1.
TEST_F(CaptureProgram, MeasuresSilenceAndAFullScaleSquare) {
  Input([](uint32_t) { return 0.0; }, [](uint32_t) { return 0.0; });
  Script(0.0);
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_EQ(Measured(), (std::vector<double>{0.0, 0.0, 0.0, 0.0})) << Log();

  auto square = [](uint32_t i) { return i % 48 < 24 ? 32767.0 : -32767.0; };
  Input(square, square);
  Script(0.9999);
  EXPECT_EQ(Run(), 1) << Log();
  const std::vector<double> measured = Measured();
  ASSERT_EQ(measured.size(), 4u) << Log();
  EXPECT_GT(measured[2], 0.9999);
  EXPECT_GT(measured[3], 0.9999);
  EXPECT_EQ(Count("Error"), 0u) << Log();
}

// Without a capture driver the start is reported and fails; the engine runs on and stops.
TEST_F(CaptureProgram, StartFailsWithoutACaptureDriver) {
  setenv("SDL_AUDIODRIVER", "none", 1);
  Write("cycle1.msg", "~/AddObject Mic AudioInClass;\n~/Mic/ConEvaluate Start[48000];\n");
  Write("frame3.msg", "~/Mic/ConEvaluate GetVU[20];\n");
  Write("frame5.msg", "~/Kernel/Exit;\n");
  EXPECT_EQ(Run(), 1) << Log();
  EXPECT_TRUE(InOrder({"Error, User, Failed to open a WaveIn devive: There is no device driver present\n",
                       "Error, User, Error at  ", "\n List[0.000000,0.000000]\n", "[AudioIn] cleanup ...\n"}))
      << Log();
  EXPECT_EQ(Count("Failed to open a WaveIn devive"), 1u) << Log();
}

}  // namespace
