// The language's benchmarks beside Lua: a parsed text evaluated afresh in every iteration with its result checked, and a Lua function called from C with its integer result checked.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include <lua.hpp>

#include "kernel/memory/memory.h"
#include "isp_bench_pool.h"
#include "modules/isp/isp.h"

namespace isp_bench {

inline ISP_Expression *Parse(const char *text) {
  ISP_Expression *e = nullptr;
  ISP_ToExpression(text, &e, nullptr, nullptr);
  return e;
}

inline std::string Printed(const ISP_Expression *e) {
  char *text = nullptr;
  ISP_ToString(e, &text);
  std::string printed = text ? text : "";
  if (text) MEM_FreeMem(&text);
  return printed;
}

// Evaluates a fresh copy of the parsed text in the context in each iteration (the copy and its
// release are timed with it), then once more, untimed, to check the result's full form.
inline void Evaluations(benchmark::State &state, OBJSYS_ObjectIdClass context, const char *text,
                        const char *expected) {
  ISP_Expression *expression = Parse(text);
  for (auto _ : state) {
    ISP_Expression *copy = ISP_DupExpressionDefine(expression);
    ISP_EvaluateDef(copy, &context, 0);
    benchmark::DoNotOptimize(copy->Length);
    ISP_FreeExpressionDefine(copy);
  }
  ISP_Expression *check = ISP_DupExpressionDefine(expression);
  ISP_EvaluateDef(check, &context, 0);
  const std::string printed = Printed(check);
  ISP_FreeExpressionDefine(check);
  if (printed != expected) state.SkipWithError(("another result: " + printed.substr(0, 200)).c_str());
  ISP_FreeExpressionDefine(expression);
}

// The Lua function called once per iteration with an optional integer argument (none when it is
// below 0); its integer result is checked unless the expected one is below 0.
inline void LuaCalls(benchmark::State &state, lua_State *lua, const char *function, int64_t argument,
                     int64_t expected) {
  int64_t result = 0;
  for (auto _ : state) {
    lua_getglobal(lua, function);
    int arguments = 0;
    if (argument >= 0) {
      lua_pushinteger(lua, argument);
      arguments = 1;
    }
    lua_call(lua, arguments, 1);
    result = lua_tointeger(lua, -1);
    lua_pop(lua, 1);
  }
  if (expected >= 0 && result != expected)
    state.SkipWithError(("Lua gave another result: " + std::to_string(result)).c_str());
}

// A benchmark program's calls over its own start of the language and of Lua: Prepare starts the
// language and, when the benchmark's argument asks for it, works the pool first (the label says
// which); Evaluations and LuaCalls as above, in the started language and Lua.
template <OBJSYS_ObjectIdClass (*StartLanguage)(), lua_State *(*StartLua)()>
struct Suite {
  static void Prepare(benchmark::State &state) {
    StartLanguage();
    if (state.range(0)) WorkPool();
    state.SetLabel(PoolLabel(state.range(0)));
  }
  static void Evaluations(benchmark::State &state, const char *text, const char *expected) {
    Prepare(state);
    isp_bench::Evaluations(state, StartLanguage(), text, expected);
  }
  static void LuaCalls(benchmark::State &state, const char *function, int64_t argument, int64_t expected) {
    isp_bench::LuaCalls(state, StartLua(), function, argument, expected);
  }
};

}  // namespace isp_bench
