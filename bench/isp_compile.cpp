// A compiled Function[#1*#2 + Sin[#1]] called a million times, beside the same function in C++ and in the interpreter, in the same program.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "isp_bench_context.h"
#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/isp/compile/compile.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/isp.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/pars/pars.h"
#include "modules/isp/symbolid/symbolid.h"
#include "modules/objsys/path/path.h"

namespace {

const int64_t Calls = 1000000;
const char FunctionText[] = "Function[#1*#2 + Sin[#1]]";

// The language core with the compiler, made once for the run.
OBJSYS_ObjectIdClass StartLanguageCore() {
  return isp_bench::GlobalContext([] { ISP_CompileTemplateStartup(); });
}

// The arguments of call k: the first moves over a thousand values, so nothing is computed once.
inline double FirstArgument(int64_t k) { return 0.5 + (double)(k & 1023) * 1e-3; }
const double SecondArgument = 3.0;

// The sum of the million results, the same in every run of each peer (up to rounding).
void CheckSum(benchmark::State &state, double sum) {
  double expected = 0.0;
  for (int64_t k = 0; k < (int64_t)state.iterations(); k++)
    expected += FirstArgument(k) * SecondArgument + std::sin(FirstArgument(k));
  if (std::fabs(sum - expected) > 1e-9 * std::fabs(expected)) state.SkipWithError("the calls gave other results");
}

void *CompiledCode(OBJSYS_ObjectIdClass *global, const char *text = FunctionText) {
  ISP_Expression *function = nullptr;
  ISP_ToExpression(text, &function, nullptr, nullptr);
  void *code = ISP_Compile(function, global);
  ISP_FreeExpressionDefine(function);
  return code;
}

// The compiled code through the trampoline, as a module calls the code it compiled.
void BM_CompiledThroughTrampoline(benchmark::State &state) {
  OBJSYS_ObjectIdClass global = StartLanguageCore();
  void *code = CompiledCode(&global);
  if (!code) return state.SkipWithError("the function did not compile");
  double sum = 0.0;
  int64_t k = 0;
  for (auto _ : state) {
    const double arguments[2] = {FirstArgument(k++), SecondArgument};
    sum += ISP_CallCode(code, arguments, 2);
  }
  CheckSum(state, sum);
  ISP_ReleaseCode(code);
}
BENCHMARK(BM_CompiledThroughTrampoline)->Iterations(Calls);

// The trampoline's own share: Function[#1 * #2], whose code is two loads, a product and the return.
void BM_TrampolineWithProduct(benchmark::State &state) {
  OBJSYS_ObjectIdClass global = StartLanguageCore();
  void *code = CompiledCode(&global, "Function[#1*#2]");
  if (!code) return state.SkipWithError("the function did not compile");
  double sum = 0.0;
  int64_t k = 0;
  for (auto _ : state) {
    const double arguments[2] = {FirstArgument(k++), SecondArgument};
    sum += ISP_CallCode(code, arguments, 2);
  }
  benchmark::DoNotOptimize(sum);
  ISP_ReleaseCode(code);
}
BENCHMARK(BM_TrampolineWithProduct)->Iterations(Calls);

// The same with the checks of the argument count and the variables the code uses.
void BM_CompiledChecked(benchmark::State &state) {
  OBJSYS_ObjectIdClass global = StartLanguageCore();
  void *code = CompiledCode(&global);
  if (!code) return state.SkipWithError("the function did not compile");
  double sum = 0.0;
  int64_t k = 0;
  for (auto _ : state) {
    const double arguments[2] = {FirstArgument(k++), SecondArgument};
    double result = 0.0;
    ISP_CallCompiledCode(code, arguments, 2, &result);
    sum += result;
  }
  CheckSum(state, sum);
  ISP_ReleaseCode(code);
}
BENCHMARK(BM_CompiledChecked)->Iterations(Calls);

// The same function in C++, built at -O2 with the program, called through a pointer so that it
// is not folded into the loop.
__attribute__((noinline)) double CppFunction(double a, double b) { return a * b + std::sin(a); }
double (*volatile CppFunctionPointer)(double, double) = CppFunction;

void BM_CppFunction(benchmark::State &state) {
  double sum = 0.0;
  int64_t k = 0;
  for (auto _ : state) sum += CppFunctionPointer(FirstArgument(k++), SecondArgument);
  CheckSum(state, sum);
}
BENCHMARK(BM_CppFunction)->Iterations(Calls);

// The call node of a script, f[a, b] with f = CompiledFunction[h], evaluated whole: the handle
// looked up, the arguments converted, the code run, the node rewritten into the Real. Each call
// works on a fresh copy (timed with it), since evaluation writes the result over the node.
ISP_Expression *CallNode(ISP_Expression *head, double a) {
  ISP_Expression *call = ISP_CreateExpression(head);
  call->Args = ISP_CreateDouble(&a);
  call->Args->Next = ISP_CreateDouble(&SecondArgument);
  return call;
}

// Evaluates head[a, b] on a fresh copy of the head for every iteration and checks the sum.
void EvaluateCalls(benchmark::State &state, ISP_Expression *head, OBJSYS_ObjectIdClass *global) {
  double sum = 0.0;
  int64_t k = 0;
  for (auto _ : state) {
    ISP_Expression *call = CallNode(ISP_DupExpressionDefine(head), FirstArgument(k++));
    ISP_EvaluateDef(call, global, 0);
    sum += ISP_GetReal(call);
    ISP_FreeExpressionDefine(call);
  }
  CheckSum(state, sum);
}

void BM_CompiledFromScript(benchmark::State &state) {
  OBJSYS_ObjectIdClass global = StartLanguageCore();
  ISP_Expression *compiled = nullptr;
  ISP_ToExpression((std::string("Compile[") + FunctionText + "]").c_str(), &compiled, nullptr, nullptr);
  if (!ISP_EvaluateDef(compiled, &global, 0)) return state.SkipWithError("the function did not compile");
  EvaluateCalls(state, compiled, &global);
  ISP_Expression *release = ISP_CreateExpression(ISP_StaticExpression(ISP_IdReleaseCompiledFunction));
  release->Args = compiled;
  ISP_EvaluateDef(release, &global, 0);
  ISP_FreeExpressionDefine(release);
}
BENCHMARK(BM_CompiledFromScript)->Iterations(Calls);

// The interpreter: Function[#1*#2 + Sin[#1]][a, b] evaluated whole, on a fresh copy each time.
void BM_Interpreter(benchmark::State &state) {
  OBJSYS_ObjectIdClass global = StartLanguageCore();
  ISP_Expression *function = nullptr;
  ISP_ToExpression(FunctionText, &function, nullptr, nullptr);
  EvaluateCalls(state, function, &global);
  ISP_FreeExpressionDefine(function);
}
BENCHMARK(BM_Interpreter)->Iterations(Calls);

}  // namespace

BENCHMARK_MAIN();
