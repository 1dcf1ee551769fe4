// Calling native code from the language: an identity NCompiledFunction applied to an Integer 10^6 times, beside the
// same code called through the trampoline alone and beside a direct indirect call of a C++ function.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "kernel/error/error.h"
#include "modules/isp/compile/ncompile/generate.h"
#include "modules/isp/compile/ncompile/ncompile.h"
#include "modules/isp/isp.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/pars/pars.h"
#include "modules/isp/symbolid/symbolid.h"

namespace {

constexpr int64_t Calls = 1000000;

// The language core, and the id of a block whose code gives its one Integer argument back.
uint32_t IdentityCode() {
  static const uint32_t id = [] {
    ERR_Startup();
    ISP_StartupPool();
    ISP_SymbolIdStartup();
    ISP_ParsStartup();
    ISP_Expression *list = nullptr;
    // mov eax, [rsp + 24]; mov rdx, [rsp + 16]; mov [rdx - 4], eax; fldz; ret (the one x87 value
    // that the trampoline reads and drops, so that the call takes no x87 stack fault)
    ISP_ToExpression("{\"8B442418\", \"488B542410\", \"8942FC\", \"D9EEC3\"}", &list, nullptr, nullptr);
    const uint32_t made = list && ISP_GenerateCode(list) ? list->Length : 0;
    ISP_FreeExpressionDefine(list);
    return made;
  }();
  return id;
}

// NCompiledFunction[{_Integer}, _Integer, id][n] evaluated: the call copied from a prepared one,
// its arguments laid out, the code run through the trampoline, the result read back and the call
// rewritten into it, then released.
void BM_NCompiledFunctionIdentity(benchmark::State &state) {
  const uint32_t id = IdentityCode();
  const std::string text = "NCompiledFunction[{_Integer}, _Integer, " + std::to_string((int32_t)id) + "][5]";
  ISP_Expression *prepared = nullptr;
  if (!id || !ISP_ToExpression(text.c_str(), &prepared, nullptr, nullptr)) {
    state.SkipWithError("no compiled code");
    return;
  }
  OBJSYS_ObjectIdClass context = OBJSYS_MakeLocalObjectId(1);
  int64_t sum = 0;
  for (auto _ : state) {
    ISP_Expression *call = ISP_DupExpressionDefine(prepared);
    ISP_EvaluateDef(call, &context, 0);
    sum += ISP_GetInteger(call);
    ISP_FreeExpressionDefine(call);
  }
  if (sum != 5 * state.iterations()) state.SkipWithError("wrong result");
  ISP_FreeExpressionDefine(prepared);
}

// The copy and release of the prepared call alone: what the benchmark above spends around the call.
void BM_CopyAndReleaseCall(benchmark::State &state) {
  IdentityCode();
  ISP_Expression *prepared = nullptr;
  ISP_ToExpression("NCompiledFunction[{_Integer}, _Integer, 1][5]", &prepared, nullptr, nullptr);
  for (auto _ : state) {
    ISP_Expression *call = ISP_DupExpressionDefine(prepared);
    benchmark::DoNotOptimize(call);
    ISP_FreeExpressionDefine(call);
  }
  ISP_FreeExpressionDefine(prepared);
}

// The same code through the trampoline with a laid-out frame: handle, result address, argument.
void BM_TrampolineIdentity(benchmark::State &state) {
  const void *code = ISP_LookupNCompiledCode(IdentityCode());
  if (!code) {
    state.SkipWithError("no compiled code");
    return;
  }
  alignas(16) uint8_t result[16] = {};
  alignas(16) uint64_t frame[3] = {1, (uint64_t)(uintptr_t)(result + sizeof result), 5};
  int64_t sum = 0;
  for (auto _ : state) {
    ISP_CallCode(code, (const double *)(const void *)frame, 3);
    int32_t value;
    std::memcpy(&value, result + sizeof result - 4, 4);
    sum += value;
  }
  if (sum != 5 * state.iterations()) state.SkipWithError("wrong result");
}

int32_t Identity(int32_t value) { return value; }

// The peer: a direct call of a C++ function through a pointer the compiler cannot see through.
void BM_DirectIndirectCall(benchmark::State &state) {
  int32_t (*volatile function)(int32_t) = Identity;
  int64_t sum = 0;
  for (auto _ : state) sum += function(5);
  benchmark::DoNotOptimize(sum);
}

BENCHMARK(BM_NCompiledFunctionIdentity)->Iterations(Calls);
BENCHMARK(BM_CopyAndReleaseCall)->Iterations(Calls);
BENCHMARK(BM_TrampolineIdentity)->Iterations(Calls);
BENCHMARK(BM_DirectIndirectCall)->Iterations(Calls);

}  // namespace

BENCHMARK_MAIN();
