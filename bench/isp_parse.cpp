// Parse rate of the script parser on a generated 10 MB script (definitions, lists, rules, calls, numbers, strings, comments): in memory, with the balance pre-check, and read from a plain or scrambled file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernel/error/error.h"
#include "modules/isp/isp.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/pars/pars.h"
#include "modules/isp/pars/scramble.h"
#include "modules/isp/symbolid/symbolid.h"

namespace {

void StartLanguageCore() {
  static const bool started = [] {
    ERR_Startup();
    ISP_StartupPool();
    ISP_SymbolIdStartup();
    ISP_ParsStartup();
    return true;
  }();
  (void)started;
}

// Statements as a scene script holds them, numbered so that names and numbers vary, until the
// text reaches the size.
std::string GenerateScript(size_t bytes) {
  std::string text;
  text.reserve(bytes + 512);
  char line[512];
  for (unsigned i = 0; text.size() < bytes; i++) {
    std::snprintf(line, sizeof line,
                  "/* object %u */\n"
                  "Box%u = {Name -> \"box \\\"%u\\\"\", Position -> {%u.25, -%u.5, 3e2}, Size -> 0x%X, Visible -> True};\n"
                  "Move%u[x_, y_Integer] := If[x > y && !Visible, x^2 + y/3 - 1, {x, y}];\n"
                  "\tAngle%u = Sin[Pi * %u / 180] * Degree;\n",
                  i, i, i, i % 1000, i % 97, i & 0xFFFF, i, i, i % 360);
    text += line;
  }
  return text;
}

const std::string &Script() {
  static const std::string script = GenerateScript(10u << 20);
  return script;
}

// The text parsed in memory; the argument switches the balance pre-check on.
void BM_ParseScript10MB(benchmark::State &state) {
  StartLanguageCore();
  const std::string &script = Script();
  ISP_SetPerformBallanceCheck((uint32_t)state.range(0));
  for (auto _ : state) {
    ISP_Expression *result = nullptr;
    if (!ISP_ToExpression(script.c_str(), &result, nullptr, nullptr)) {
      state.SkipWithError("the script did not parse");
      break;
    }
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    ISP_FreeExpressionDefine(result);
    state.ResumeTiming();
  }
  ISP_SetPerformBallanceCheck(0);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)script.size());
  state.counters["script_bytes"] = (double)script.size();
}
BENCHMARK(BM_ParseScript10MB)->ArgName("balance_check")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same script as a file, plain or scrambled, read whole and parsed.
void BM_ReadScriptFile10MB(benchmark::State &state) {
  StartLanguageCore();
  const std::string &script = Script();
  const bool scrambled = state.range(0) != 0;
  const uint32_t key = 0x1234567u;
  std::string bytes = script;
  if (scrambled) {
    const uint32_t marker = ISP_ScrambledFileMarker();
    bytes = {(char)(marker >> 24), (char)(marker >> 16), (char)(marker >> 8), (char)marker};
    for (size_t i = 0; i < script.size(); i += 4) {
      uint32_t word = 0;
      for (size_t b = 0; b < 4 && i + b < script.size(); b++) word |= (uint32_t)(uint8_t)script[i + b] << (8 * b);
      const uint32_t stored = ISP_ScrambleWord(word, key);
      for (int b = 0; b < 4; b++) bytes += (char)(stored >> (8 * b));
    }
  }
  char name[] = "/tmp/isp_parse_bench_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size()) {
    state.SkipWithError("the script file could not be written");
    return;
  }
  close(fd);
  for (auto _ : state) {
    ISP_Expression *result = nullptr;
    if (!ISP_FileToExpression(name, &result, key)) {
      state.SkipWithError("the script file did not parse");
      break;
    }
    benchmark::DoNotOptimize(result);
    state.PauseTiming();
    ISP_FreeExpressionDefine(result);
    state.ResumeTiming();
  }
  unlink(name);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)script.size());
}
BENCHMARK(BM_ReadScriptFile10MB)->ArgName("scrambled")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
