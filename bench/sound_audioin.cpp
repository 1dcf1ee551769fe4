// The audio input's frequency measure over 8,192 frames: the script function "GetFrequency" of an
// AudioInClass object on the fake capture device, its computation alone, and beside them a
// Goertzel filter of the same bin over the same frames, the usual way to take one bin.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_modules.h"
#include "modules/AudioIn/AudioIn.h"
#include "modules/isp/isp.h"
#include "modules/shell/shell.h"
#include "platform/wave/fake.h"

namespace {

constexpr uint32_t Rate = 48000, Frames = 8192;
constexpr double Frequency = 1000.0;

// Two channels of a tone near 1 kHz with a little of another.
const std::vector<int16_t> &Input() {
  static const std::vector<int16_t> frames = [] {
    std::vector<int16_t> f(2 * Frames);
    for (uint32_t i = 0; i < Frames; i++) {
      f[2 * i] = (int16_t)(20000 * std::sin(2 * M_PI * 1000.0 * i / Rate) + 3000 * std::sin(2 * M_PI * 3100.0 * i / Rate));
      f[2 * i + 1] = (int16_t)(10000 * std::cos(2 * M_PI * 990.0 * i / Rate));
    }
    return f;
  }();
  return frames;
}

// The object "~/Mic", started at 48 kHz on the fake device with a full ring.
AudioInClass_Record *Microphone() {
  static AudioInClass_Record *record = [] {
    PLAT_WaveInFakeInstall();
    BENCH_StartModules("bench_audioin", {"measure", "objsys", "shell", "isp", "isputil", "AudioIn"});
    SHL_CallMessageDefine("~/AddObject Mic AudioInClass;~/Mic/ConEvaluate Start[48000];");
    PLAT_WaveInFakeDeliver(Input().data(), (uint32_t)(Input().size() * sizeof(int16_t)));
    return reinterpret_cast<AudioInClass_Record *>(OBJSYS_GetObjectIdObject(BENCH_Path("~/Mic")));
  }();
  return record;
}

void BM_GetFrequencyScriptFunction(benchmark::State &state) {
  AudioInClass_Record *record = Microphone();
  OBJSYS_ObjectIdClass context = BENCH_Path("~/Mic");
  ISP_Expression *source = nullptr;
  ISP_ToExpression("GetFrequency[1000, 1]", &source, &context, nullptr);
  for (auto _ : state) {
    ISP_Expression *call = ISP_DupExpressionDefine(source);
    AudioIn_GetFrequency(call, &context, 0, record);
    benchmark::DoNotOptimize(call->Args->Real);
    ISP_FreeExpressionDefine(call);
  }
  ISP_FreeExpressionDefine(source);
}
BENCHMARK(BM_GetFrequencyScriptFunction)->Unit(benchmark::kMicrosecond);

void BM_GetFrequencyComputation(benchmark::State &state) {
  const std::vector<int16_t> &frames = Input();
  double strengths[2];
  for (auto _ : state) {
    AUDIOIN_Strengths(frames.data(), Frames, Rate, Frequency, strengths);
    benchmark::DoNotOptimize(strengths);
  }
}
BENCHMARK(BM_GetFrequencyComputation)->Unit(benchmark::kMicrosecond);

// The same bin (the one of rate / m hertz that holds the frequency) through Goertzel's recurrence.
void BM_GoertzelSameBin(benchmark::State &state) {
  const std::vector<int16_t> &frames = Input();
  const uint32_t bin = (uint32_t)std::floor(Frequency * Frames / Rate);
  const double coefficient = 2.0 * std::cos(2.0 * M_PI * bin / Frames);
  double strengths[2];
  for (auto _ : state) {
    // Both channels in one pass, as the measure takes them.
    double s1[2] = {0.0, 0.0}, s2[2] = {0.0, 0.0};
    for (uint32_t i = 0; i < Frames; i++)
      for (uint32_t channel = 0; channel < 2; channel++) {
        const double s = frames[2 * i + channel] + coefficient * s1[channel] - s2[channel];
        s2[channel] = s1[channel];
        s1[channel] = s;
      }
    for (uint32_t channel = 0; channel < 2; channel++) {
      const double power = s1[channel] * s1[channel] + s2[channel] * s2[channel] - coefficient * s1[channel] * s2[channel];
      strengths[channel] = std::sqrt(power) * std::sqrt(2.0) / 32768.0 / Frames;
    }
    benchmark::DoNotOptimize(strengths);
  }
}
BENCHMARK(BM_GoertzelSameBin)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
