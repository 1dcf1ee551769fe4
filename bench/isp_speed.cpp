// The interpreter beside Lua 5.4 embedded in the same program: a While loop of a million steps, a
// recursive fib[25], a list grown by PrependTo to 10^4, 10^5 and 10^6 elements, Plus[a, 1, 2.5, b],
// and the expression pool's take and release beside malloc and free on 1 and 4 threads. Every
// language case runs on the pool as it starts (argument 0) and again, after all of them, on a
// worked pool (argument 1).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "isp_bench_calls.h"
#include "isp_bench_context.h"
#include "isp_bench_pool.h"

namespace {

// The language core and the global context "Isp" with a = 2 and b = 3 and the function fib,
// made once for the run.
OBJSYS_ObjectIdClass StartLanguage() {
  static const OBJSYS_ObjectIdClass global = [] {
    OBJSYS_ObjectIdClass id = isp_bench::GlobalContext();
    ISP_EvaluateStringVoid("a = 2; b = 3; fib = Function[{n}, If[n < 2, n, fib[n - 1] + fib[n - 2]]]", &id);
    return id;
  }();
  return global;
}

// Lua 5.4 with the same globals and functions, made once for the run.
lua_State *StartLua() {
  static lua_State *lua = [] {
    lua_State *state = luaL_newstate();
    luaL_openlibs(state);
    const int failed = luaL_dostring(state,
                                     "a = 2 b = 3 "
                                     "function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end "
                                     "function whileloop() i = 0 while i < 1000000 do i = i + 1 end return i end "
                                     "function grow(count) t = {} k = 0 "
                                     "  while k < count do t[#t + 1] = k k = k + 1 end return #t end "
                                     "function plus() return a + 1 + 2.5 + b end");
    if (failed) std::abort();
    return state;
  }();
  return lua;
}

using Calls = isp_bench::Suite<StartLanguage, StartLua>;
constexpr auto Evaluations = Calls::Evaluations;
constexpr auto LuaCalls = Calls::LuaCalls;
constexpr auto Prepare = Calls::Prepare;

// i = 0; While[i < 1000000, i = i + 1]; Lua: the same loop over a global.
void BM_IspWhileLoop(benchmark::State &state) {
  Evaluations(state, "i = 0; While[i < 1000000, i = i + 1]; i", "1000000");
}
void BM_LuaWhileLoop(benchmark::State &state) { LuaCalls(state, "whileloop", -1, 1000000); }

// fib[25] with fib = Function[{n}, If[n < 2, n, fib[n - 1] + fib[n - 2]]]; Lua: a recursive
// global function.
void BM_IspFib25(benchmark::State &state) { Evaluations(state, "fib[25]", "75025"); }
void BM_LuaFib25(benchmark::State &state) { LuaCalls(state, "fib", 25, 75025); }

// x = {}; k = 0; While[k < n, PrependTo[x, k]; k = k + 1]; Lua: t[#t + 1] = k in the same loop.
// The second argument is the list's final length.
void BM_IspPrependToGrowth(benchmark::State &state) {
  const std::string n = std::to_string(state.range(1));
  Evaluations(state, ("x = {}; k = 0; While[k < " + n + ", PrependTo[x, k]; k = k + 1]; k").c_str(), n.c_str());
  ISP_EvaluateStringVoid("x = 0", &ISP_GlobalContextId);
  state.SetComplexityN(state.range(1));
}
void BM_LuaTableGrowth(benchmark::State &state) {
  LuaCalls(state, "grow", state.range(1), state.range(1));
  state.SetComplexityN(state.range(1));
}

// Plus[a, 1, 2.5, b] with a = 2 and b = 3; Lua: the same sum of globals in a function called
// from C.
void BM_IspPlus(benchmark::State &state) { Evaluations(state, "Plus[a, 1, 2.5, b]", "8.500000"); }
void BM_LuaPlus(benchmark::State &state) {
  lua_State *lua = StartLua();
  for (auto _ : state) {
    lua_getglobal(lua, "plus");
    lua_call(lua, 0, 1);
    benchmark::DoNotOptimize(lua_tonumber(lua, -1));
    lua_pop(lua, 1);
  }
}

// A node taken, filled as a constructor fills it, and released; beside glibc's malloc and free.
void FillNode(ISP_Expression *node, ISP_Expression *head) {
  node->Next = nullptr;
  node->SymbolId = 0;
  node->Spare = 0;
  node->Flags = ISP_FlagNumeric | ISP_FlagNotOwned;
  node->Length = 1;
  node->Data = nullptr;
  node->Head = head;
  node->Args = nullptr;
  node->Real = 0.0;
}
void BM_PoolTakeRelease(benchmark::State &state) {
  if (state.thread_index() == 0) Prepare(state);
  ISP_Expression *integer = ISP_StaticExpression(ISP_IdInteger);
  for (auto _ : state) {
    ISP_Expression *node = ISP_NewExpressionDefine();
    FillNode(node, integer);
    benchmark::DoNotOptimize(node);
    ISP_FreeExpressionDefine(node);
  }
  state.SetItemsProcessed(state.iterations());
}
void BM_MallocFree(benchmark::State &state) {
  for (auto _ : state) {
    ISP_Expression *node = (ISP_Expression *)std::malloc(sizeof(ISP_Expression));
    FillNode(node, nullptr);
    benchmark::DoNotOptimize(node);
    std::free(node);
  }
  state.SetItemsProcessed(state.iterations());
}

// Every language case on the fresh pool first, then on the worked one.
void Register(int64_t worked) {
  const char *suffix = worked ? "/worked" : "/fresh";
  auto name = [suffix](const char *base) { return std::string(base) + suffix; };
  benchmark::RegisterBenchmark(name("BM_IspWhileLoop").c_str(), BM_IspWhileLoop)
      ->Arg(worked)->Iterations(3)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(name("BM_IspFib25").c_str(), BM_IspFib25)
      ->Arg(worked)->Iterations(3)->Unit(benchmark::kMillisecond);
  const char *sizes = std::getenv("ISP_BENCH_GROWTH_MAX");
  const int64_t maximum = sizes ? std::atoll(sizes) : 1000000;
  auto *growth = benchmark::RegisterBenchmark(name("BM_IspPrependToGrowth").c_str(), BM_IspPrependToGrowth);
  for (int64_t n = 10000; n <= maximum; n *= 10) growth->Args({worked, n});
  growth->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(name("BM_IspPlus").c_str(), BM_IspPlus)->Arg(worked)->Iterations(1000000);
  benchmark::RegisterBenchmark(name("BM_PoolTakeRelease").c_str(), BM_PoolTakeRelease)
      ->Arg(worked)->Threads(1)->Threads(4)->UseRealTime();
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::RegisterBenchmark("BM_LuaWhileLoop", BM_LuaWhileLoop)->Arg(0)->Iterations(10)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LuaFib25", BM_LuaFib25)->Arg(0)->Iterations(10)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LuaTableGrowth", BM_LuaTableGrowth)
      ->Args({0, 10000})->Args({0, 100000})->Args({0, 1000000})->Iterations(3)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LuaPlus", BM_LuaPlus)->Arg(0)->Iterations(1000000);
  benchmark::RegisterBenchmark("BM_MallocFree", BM_MallocFree)->Arg(0)->Threads(1)->Threads(4)->UseRealTime();
  Register(0);
  Register(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
