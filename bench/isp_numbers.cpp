// The language's arithmetic and comparison, Plus[a, 1, 2.5, b] and Less[i, n] a million times each, beside Lua 5.4 doing the same in the same program.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "isp_bench_context.h"
#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/isp.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/pars/pars.h"
#include "modules/isp/symbolid/symbolid.h"
#include "modules/objsys/path/path.h"

namespace {

const int64_t Evaluations = 1000000;

// The values the variables hold in both languages.
const int32_t A = 2, B = 3, I = 7, N = 100;

// The language core with the global context "Isp" holding a = 2, b = 3, i = 7 and n = 100,
// made once for the run.
OBJSYS_ObjectIdClass StartLanguageCore() {
  static const OBJSYS_ObjectIdClass global = [] {
    OBJSYS_ObjectIdClass id = isp_bench::GlobalContext();
    ISP_Expression *definitions = nullptr;
    ISP_ToExpression("a = 2; b = 3; i = 7; n = 100", &definitions, nullptr, nullptr);
    ISP_EvaluateDef(definitions, &id, 0);
    ISP_FreeExpressionDefine(definitions);
    return id;
  }();
  return global;
}

ISP_Expression *Integer(int32_t value) { return ISP_CreateLong(&value); }

ISP_Expression *CallOf(uint8_t head, std::initializer_list<ISP_Expression *> args) {
  ISP_Expression *call = ISP_CreateExpression(ISP_StaticExpression(head));
  ISP_Expression **tail = &call->Args;
  for (ISP_Expression *arg : args) {
    *tail = arg;
    tail = &arg->Next;
  }
  return call;
}

// The calls as the built-in's evaluator receives them, with the variables' values in place.
ISP_Expression *PlusCall() {
  const double real = 2.5;
  return CallOf(ISP_IdPlus, {Integer(A), Integer(1), ISP_CreateDouble(&real), Integer(B)});
}
ISP_Expression *LessCall() { return CallOf(ISP_IdLess, {Integer(I), Integer(N)}); }

// The whole evaluation of the parsed text in the global context: the symbols looked up, then the
// built-in. Each works on a fresh copy, since evaluation writes the result over the expression;
// the copy and its release are timed with it.
void WholeEvaluations(benchmark::State &state, const char *text, const char *result) {
  OBJSYS_ObjectIdClass global = StartLanguageCore();
  ISP_Expression *expression = nullptr;
  ISP_ToExpression(text, &expression, nullptr, nullptr);
  for (auto _ : state) {
    ISP_Expression *copy = ISP_DupExpressionDefine(expression);
    ISP_EvaluateDef(copy, &global, 0);
    benchmark::DoNotOptimize(copy->Length);
    ISP_FreeExpressionDefine(copy);
  }
  ISP_Expression *check = ISP_DupExpressionDefine(expression);
  ISP_EvaluateDef(check, &global, 0);
  char *printed = nullptr;
  ISP_ToString(check, &printed);
  if (!printed || std::strcmp(printed, result) != 0) state.SkipWithError("the evaluation gave another result");
  if (printed) MEM_FreeMem(&printed);
  ISP_FreeExpressionDefine(check);
  ISP_FreeExpressionDefine(expression);
}

void BM_IspPlusEvaluation(benchmark::State &state) { WholeEvaluations(state, "Plus[a, 1, 2.5, b]", "8.500000"); }
BENCHMARK(BM_IspPlusEvaluation)->Iterations(Evaluations);
void BM_IspLessEvaluation(benchmark::State &state) { WholeEvaluations(state, "Less[i, n]", "True"); }
BENCHMARK(BM_IspLessEvaluation)->Iterations(Evaluations);

// The built-in alone, called on the call as it arrives with the symbols' values in place. Each
// call works on a fresh copy; the copy and its release are timed with it.
void EvaluatorCalls(benchmark::State &state, ISP_Expression *(*make)(), uint8_t id) {
  StartLanguageCore();
  ISP_Expression *call = make();
  const ISP_EvaluatorFunction evaluate = ISP_SymbolIdTable[id].Evaluator;
  OBJSYS_ObjectIdClass context = ISP_GlobalContextId;
  for (auto _ : state) {
    ISP_Expression *copy = ISP_DupExpressionDefine(call);
    evaluate(copy, &context, 0);
    benchmark::DoNotOptimize(copy->Length);
    ISP_FreeExpressionDefine(copy);
  }
  ISP_FreeExpressionDefine(call);
}

void BM_IspPlusEvaluator(benchmark::State &state) { EvaluatorCalls(state, PlusCall, ISP_IdPlus); }
BENCHMARK(BM_IspPlusEvaluator)->Iterations(Evaluations);
void BM_IspLessEvaluator(benchmark::State &state) { EvaluatorCalls(state, LessCall, ISP_IdLess); }
BENCHMARK(BM_IspLessEvaluator)->Iterations(Evaluations);

// The copy and release alone, the share of the figures above that is not the built-in's.
void BM_IspPlusCopyRelease(benchmark::State &state) {
  StartLanguageCore();
  ISP_Expression *call = PlusCall();
  for (auto _ : state) {
    ISP_Expression *copy = ISP_DupExpressionDefine(call);
    benchmark::ClobberMemory();
    ISP_FreeExpressionDefine(copy);
  }
  ISP_FreeExpressionDefine(call);
}
BENCHMARK(BM_IspPlusCopyRelease)->Iterations(Evaluations);

// Lua 5.4 with a, b, i and n as globals, as the language's symbols are names looked up in a
// context. Called from C once per evaluation, as the engine would call a script function.
lua_State *StartLua() {
  lua_State *lua = luaL_newstate();
  luaL_openlibs(lua);
  luaL_dostring(lua,
                "a = 2 b = 3 i = 7 n = 100 "
                "function plus() return a + 1 + 2.5 + b end "
                "function less() return i < n end "
                "function plusloop(count) local r for k = 1, count do r = a + 1 + 2.5 + b end return r end "
                "function lessloop(count) local r for k = 1, count do r = i < n end return r end");
  return lua;
}

void LuaCalls(benchmark::State &state, const char *function) {
  lua_State *lua = StartLua();
  for (auto _ : state) {
    lua_getglobal(lua, function);
    lua_call(lua, 0, 1);
    benchmark::DoNotOptimize(lua_toboolean(lua, -1));
    lua_pop(lua, 1);
  }
  lua_close(lua);
}

void BM_LuaPlusCall(benchmark::State &state) { LuaCalls(state, "plus"); }
BENCHMARK(BM_LuaPlusCall)->Iterations(Evaluations);
void BM_LuaLessCall(benchmark::State &state) { LuaCalls(state, "less"); }
BENCHMARK(BM_LuaLessCall)->Iterations(Evaluations);

// The same million evaluations as one loop inside Lua; the time shown is per evaluation.
void LuaLoop(benchmark::State &state, const char *function) {
  lua_State *lua = StartLua();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    lua_getglobal(lua, function);
    lua_pushinteger(lua, Evaluations);
    lua_call(lua, 1, 1);
    lua_pop(lua, 1);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(elapsed.count() / (double)Evaluations);
  }
  lua_close(lua);
}

void BM_LuaPlusLoop(benchmark::State &state) { LuaLoop(state, "plusloop"); }
BENCHMARK(BM_LuaPlusLoop)->Iterations(10)->UseManualTime();
void BM_LuaLessLoop(benchmark::State &state) { LuaLoop(state, "lessloop"); }
BENCHMARK(BM_LuaLessLoop)->Iterations(10)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
