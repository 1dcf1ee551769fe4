// Parse rate of the script parser: a generated 10 MB script of definitions, lists, rules, calls, numbers, strings and comments.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "kernel/error/error.h"
#include "modules/isp/isp.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/pars/pars.h"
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

void BM_ParseScript10MB(benchmark::State &state) {
  StartLanguageCore();
  const std::string script = GenerateScript(10u << 20);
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
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)script.size());
  state.counters["script_bytes"] = (double)script.size();
}
BENCHMARK(BM_ParseScript10MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
