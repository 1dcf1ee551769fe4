// The language beyond numbers beside Lua 5.4 embedded in the same program: Length of a
// stored list of 10^5 beside #t, a loop over a list of 10^4 by Part[x, k] beside t[k], Map of a
// Function in both forms over 10^5 elements beside a loop that fills a table (with the first call
// on a fresh pool timed apart from the second), dispatch on the type of the argument, a While loop
// beside a loop over a Lua local, Apply[StringJoin] of 10^4 strings beside table.concat, and Sort
// of 10^5 Integers beside table.sort. Every language case runs on the pool as it starts
// (argument 0) and again, after all of them, on a worked pool (argument 1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>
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

// BM_IspSort writes this number out as 100000 in its language text, so a new length has to be
// changed there too, or Part asks for the wrong element.
const int ListLength = 100000;  // Length, Map, Sort
const int LoopLength = 10000;   // Part loop, StringJoin
// The Lua text takes this constant, while the text in BM_IspDispatch spells out 100000; the two
// have to change together or the checked count no longer matches.
const int DispatchCalls = 100000;

// The list text {0, 1, ..., n - 1}; shuffled: the same numbers in a random order.
std::string ListText(int n, bool shuffled = false) {
  std::vector<int> values(n);
  for (int i = 0; i < n; i++) values[i] = i;
  if (shuffled) {
    // The fixed seed gives the same order in every run of the program, so the sort times of two
    // runs stay comparable.
    std::mt19937 random(11);
    std::shuffle(values.begin(), values.end(), random);
  }
  std::string text = "{";
  for (int i = 0; i < n; i++) {
    if (i) text += ",";
    text += std::to_string(values[i]);
  }
  return text + "}";
}

// The strings repeat after a hundred: s0 to s99, then s0 again. StringJoinLength counts on this
// form, one letter and the digits of i % 100.
std::string StringListText(int n) {
  std::string text = "{";
  for (int i = 0; i < n; i++) {
    if (i) text += ",";
    text += "\"s" + std::to_string(i % 100) + "\"";
  }
  return text + "}";
}

// The global context with the stored lists and the functions, made once for the run.
OBJSYS_ObjectIdClass StartLanguage() {
  // The first caller pays for parsing and storing the lists. Suite's Prepare calls this before the
  // timed loop and before the pool is worked, so the set-up is not timed and the stored lists are
  // built on the fresh pool.
  static const OBJSYS_ObjectIdClass global = [] {
    OBJSYS_ObjectIdClass id = isp_bench::GlobalContext();
    ISP_EvaluateStringVoid(("big = " + ListText(ListLength) + ";").c_str(), &id);
    ISP_EvaluateStringVoid(("small = " + ListText(LoopLength) + ";").c_str(), &id);
    ISP_EvaluateStringVoid(("shuffled = " + ListText(ListLength, true) + ";").c_str(), &id);
    ISP_EvaluateStringVoid(("strings = " + StringListText(LoopLength) + ";").c_str(), &id);
    // The type tests in g are nested, Integer first, then Real, with 0 for anything else; Lua's g
    // tests in the same order. fib calls itself by its stored name, so both definitions have to
    // stay in the context for the whole run.
    ISP_EvaluateStringVoid(
        "g = Function[{x}, If[SameQ[Head[x], Integer], x + 1, If[SameQ[Head[x], Real], x * 2.0, 0]]]; "
        "fib = Function[{n}, If[n < 2, n, fib[n - 1] + fib[n - 2]]]",
        &id);
    return id;
  }();
  return global;
}

lua_State *StartLua() {
  // One Lua state serves all the Lua cases and is kept until the process ends, so globals set by
  // one case remain for the next.
  static lua_State *lua = [] {
    lua_State *state = luaL_newstate();
    luaL_openlibs(state);
    // Lua tables start at 1, hence i - 1: big holds 0 to 99999, the same values as the language's
    // list.
    std::string setup = "big = {} for i = 1, " + std::to_string(ListLength) + " do big[i] = i - 1 end ";
    setup += "small = {} for i = 1, " + std::to_string(LoopLength) + " do small[i] = i - 1 end ";
    setup += "strings = {} for i = 1, " + std::to_string(LoopLength) + " do strings[i] = 's' .. ((i - 1) % 100) end ";
    // A shuffle from the end down, with j between 1 and i. r stays below 2^31, so its product with
    // the multiplier stays below 2^62 and fits Lua's 64-bit integers. The order differs from that
    // of the language's list, but the numbers are the same.
    setup += "local r = 11 shuffled = {} for i = 1, " + std::to_string(ListLength) +
             " do shuffled[i] = i - 1 end "
             "for i = #shuffled, 2, -1 do r = (r * 1103515245 + 12345) % 2147483648 "
             "local j = r % i + 1 shuffled[i], shuffled[j] = shuffled[j], shuffled[i] end ";
    // partloop and dispatch leave k and s global, like the variables of the language's loops,
    // while whilelocal uses a local. sort works on a copy because table.sort sorts in place;
    // without it, every call after the first would get a sorted table. Each function called by a
    // benchmark returns an integer, which LuaCalls compares.
    setup +=
        "function len() return #big end "
        "function partloop() k = 1 s = 0 while k <= #small do s = s + small[k] k = k + 1 end return s end "
        "function mapf() local f = function(v) return v * 2 + 1 end local r = {} "
        "  for i = 1, #big do r[i] = f(big[i]) end return #r end "
        "function g(x) local t = math.type(x) if t == 'integer' then return x + 1 "
        "  elseif t == 'float' then return x * 2.0 else return 0 end end "
        "function dispatch() k = 0 s = 0 while k < " + std::to_string(DispatchCalls) +
        " do s = s + g(k) k = k + 1 end return k end "
        "function whilelocal() local i = 0 while i < 1000000 do i = i + 1 end return i end "
        "function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end "
        "function concat() return #table.concat(strings) end "
        "function sort() local c = table.move(shuffled, 1, #shuffled, 1, {}) table.sort(c) return c[#c] end ";
    // A nonzero result means that the text failed to compile or run, with the message on top of
    // the stack. No Lua case can work without these functions, so the program stops.
    if (luaL_dostring(state, setup.c_str())) {
      std::fprintf(stderr, "%s\n", lua_tostring(state, -1));
      std::abort();
    }
    return state;
  }();
  return lua;
}

using Calls = isp_bench::Suite<StartLanguage, StartLua>;
constexpr auto Evaluations = Calls::Evaluations;
constexpr auto LuaCalls = Calls::LuaCalls;
constexpr auto Prepare = Calls::Prepare;

// The sum of 0 to 9999 is 10000 * 9999 / 2 = 49995000, which fits in 32 bits, so the language's
// loop can be checked by its sum.
const std::string LoopSum = std::to_string((int64_t)LoopLength * (LoopLength - 1) / 2);
// Each hundred strings have 10 * 2 + 90 * 3 = 290 characters, so 10000 strings give 29000.
const std::string StringJoinLength = [] {
  size_t n = 0;
  for (int i = 0; i < LoopLength; i++) n += 1 + std::to_string(i % 100).size();
  return std::to_string(n);
}();

void BM_IspLength(benchmark::State &state) { Evaluations(state, "Length[big]", std::to_string(ListLength).c_str()); }
void BM_LuaLength(benchmark::State &state) { LuaCalls(state, "len", -1, ListLength); }

void BM_IspPartLoop(benchmark::State &state) {
  // k and s live in the shared context, so the text resets them in each evaluation. Part counts
  // from 1, and the closing s makes the sum the result.
  Evaluations(state, "k = 1; s = 0; While[k <= Length[small], s = s + Part[small, k]; k = k + 1]; s", LoopSum.c_str());
}
void BM_LuaPartLoop(benchmark::State &state) { LuaCalls(state, "partloop", -1, (int64_t)LoopLength * (LoopLength - 1) / 2); }

void BM_IspMapNamed(benchmark::State &state) {
  // Length reduces the mapped list to one number, which keeps the check short: it proves the count
  // of elements, not their values.
  Evaluations(state, "Length[Map[Function[{v}, v*2 + 1], big]]", std::to_string(ListLength).c_str());
}
void BM_IspMapSlot(benchmark::State &state) {
  Evaluations(state, "Length[Map[Function[#1*2 + 1], big]]", std::to_string(ListLength).c_str());
}
void BM_LuaMap(benchmark::State &state) { LuaCalls(state, "mapf", -1, ListLength); }

// The first Map in the run against the second: the first call grows the fresh pool. Times of
// both are counters; the benchmark's own time is the two together.
void BM_IspMapFirstCall(benchmark::State &state) {
  // This case skips Prepare and reads no argument, as it is registered without one.
  OBJSYS_ObjectIdClass global = StartLanguage();
  ISP_Expression *expression = isp_bench::Parse("Map[Function[{v}, v*2 + 1], big]");
  double times[2] = {0, 0};
  for (auto _ : state) {
    // Both calls belong to one iteration. A further iteration would overwrite the times, which is
    // why the case is registered with exactly one.
    for (double &t : times) {
      ISP_Expression *copy = ISP_DupExpressionDefine(expression);
      // The clock starts after the copy is made, so each time covers evaluation and release only.
      const auto start = std::chrono::steady_clock::now();
      ISP_EvaluateDef(copy, &global, 0);
      ISP_FreeExpressionDefine(copy);
      t = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
  }
  state.counters["first_ms"] = times[0];
  state.counters["second_ms"] = times[1];
  ISP_FreeExpressionDefine(expression);
}

// k is always an Integer, so g takes its first branch each time. The full sum would be 5000050000,
// too large for 32 bits.
void BM_IspDispatch(benchmark::State &state) {
  // The sum wraps in 32 bits; the loop's count is checked.
  Evaluations(state, "k = 0; s = 0; While[k < 100000, s = s + g[k]; k = k + 1]; k", std::to_string(DispatchCalls).c_str());
}
void BM_LuaDispatch(benchmark::State &state) {
  LuaCalls(state, "dispatch", -1, DispatchCalls);
}

void BM_IspWhileLoop(benchmark::State &state) {
  Evaluations(state, "i = 0; While[i < 1000000, i = i + 1]; i", "1000000");
}
void BM_LuaWhileLocal(benchmark::State &state) { LuaCalls(state, "whilelocal", -1, 1000000); }
// One evaluation makes 242785 calls of fib, so this mostly measures the cost of a call.
void BM_IspFib25(benchmark::State &state) { Evaluations(state, "fib[25]", "75025"); }
void BM_LuaFib25(benchmark::State &state) { LuaCalls(state, "fib", 25, 75025); }

void BM_IspStringJoin(benchmark::State &state) {
  Evaluations(state, "StringLength[Apply[StringJoin, strings]]", StringJoinLength.c_str());
}
void BM_LuaConcat(benchmark::State &state) { LuaCalls(state, "concat", -1, std::atoll(StringJoinLength.c_str())); }

void BM_IspSort(benchmark::State &state) {
  // The last element of the sorted list is its largest, 99999.
  Evaluations(state, "Part[Sort[shuffled], 100000]", std::to_string(ListLength - 1).c_str());
}
void BM_LuaSort(benchmark::State &state) { LuaCalls(state, "sort", -1, ListLength - 1); }

// The argument reaches Prepare as state.range(0) and decides whether the pool is worked; the
// suffix only marks the name. Fixed iteration counts give the fresh and the worked case the same
// amount of work.
void Register(int64_t worked) {
  const char *suffix = worked ? "/worked" : "/fresh";
  auto name = [suffix](const char *base) { return std::string(base) + suffix; };
  // Registered ahead of everything else, so that no other case has grown the pool before it.
  if (!worked)
    benchmark::RegisterBenchmark("BM_IspMapFirstCall", BM_IspMapFirstCall)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(name("BM_IspLength").c_str(), BM_IspLength)->Arg(worked)->Iterations(1000000);
  benchmark::RegisterBenchmark(name("BM_IspPartLoop").c_str(), BM_IspPartLoop)
      ->Arg(worked)->Iterations(5)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(name("BM_IspMapNamed").c_str(), BM_IspMapNamed)
      ->Arg(worked)->Iterations(5)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(name("BM_IspMapSlot").c_str(), BM_IspMapSlot)
      ->Arg(worked)->Iterations(5)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(name("BM_IspDispatch").c_str(), BM_IspDispatch)
      ->Arg(worked)->Iterations(3)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(name("BM_IspWhileLoop").c_str(), BM_IspWhileLoop)
      ->Arg(worked)->Iterations(3)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(name("BM_IspFib25").c_str(), BM_IspFib25)
      ->Arg(worked)->Iterations(3)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(name("BM_IspStringJoin").c_str(), BM_IspStringJoin)
      ->Arg(worked)->Iterations(20)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(name("BM_IspSort").c_str(), BM_IspSort)
      ->Arg(worked)->Iterations(5)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char **argv) {
  // Cases run in the order of registration. Working the pool lasts for the rest of the process, so
  // the fresh cases have to come before Register(1).
  Register(0);
  benchmark::RegisterBenchmark("BM_LuaLength", BM_LuaLength)->Iterations(1000000);
  benchmark::RegisterBenchmark("BM_LuaPartLoop", BM_LuaPartLoop)->Iterations(20)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LuaMap", BM_LuaMap)->Iterations(10)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LuaDispatch", BM_LuaDispatch)->Iterations(10)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LuaWhileLocal", BM_LuaWhileLocal)->Iterations(10)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LuaFib25", BM_LuaFib25)->Iterations(10)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LuaConcat", BM_LuaConcat)->Iterations(100)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LuaSort", BM_LuaSort)->Iterations(5)->Unit(benchmark::kMillisecond);
  Register(1);
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the library's own flags, so whatever is left is unknown and ends the
  // program before a case runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
