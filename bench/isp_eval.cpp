// The evaluator: a While loop of a million steps that counts a symbol up, beside the same loop run by the Lua 5.4
// interpreter, and Length of a 100000-element list held in a symbol, read from the store beside read from a copy.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "isp_bench_context.h"
#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/isp.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"
#include "modules/objsys/path/path.h"

namespace {

constexpr int32_t LoopSteps = 1000000;
constexpr int32_t ListLength = 100000;

// Integer stand-ins for Plus and Less while the arithmetic built-ins are not bound.
uint32_t BenchPlus(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  uint32_t sum = 0;
  for (const ISP_Expression *arg = call->Args; arg; arg = arg->Next) {
    if (!ISP_HasHeadId(arg, ISP_IdInteger)) return 1;
    sum += arg->Length;
  }
  ISP_MoveResult(call, ISP_CreateULong(&sum));
  return 1;
}
uint32_t BenchLess(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  const ISP_Expression *a = call->Args, *b = a ? a->Next : nullptr;
  if (!b || !ISP_HasHeadId(a, ISP_IdInteger) || !ISP_HasHeadId(b, ISP_IdInteger)) return 1;
  const uint8_t less = ISP_GetInteger(a) < ISP_GetInteger(b);
  ISP_MoveResult(call, ISP_CreateBoolean(&less));
  return 1;
}
const ISP_EvaluatorBinding BenchArithmetic[] = {{ISP_IdPlus, BenchPlus}, {ISP_IdLess, BenchLess}};
ISP_EvaluatorUnit BenchArithmeticUnit = {"BenchArithmetic", BenchArithmetic, 2, nullptr};

// The language core and the global context "Isp", made once for the run.
OBJSYS_ObjectIdClass StartGlobalContext() {
  return isp_bench::GlobalContext([] {
    if (!ISP_SymbolIdTable[ISP_IdPlus].Evaluator && !ISP_SymbolIdTable[ISP_IdLess].Evaluator)
      ISP_RegisterEvaluators(&BenchArithmeticUnit);
  });
}

ISP_Expression *Symbol(const char *name) { return ISP_CreateSymbol(const_cast<char *>(name), 1); }
ISP_Expression *Integer(int32_t value) { return ISP_CreateLong(&value); }
ISP_Expression *Call(uint8_t id, ISP_Expression *a, ISP_Expression *b = nullptr) {
  ISP_Expression *call = ISP_CreateExpression(ISP_StaticExpression(id));
  call->Args = a;
  a->Next = b;
  return call;
}
void Evaluate(ISP_Expression *e, OBJSYS_ObjectIdClass *context) {
  ISP_EvaluateDef(e, context, 0);
  ISP_FreeExpressionDefine(e);
}

// i = 0; While[i < 1000000, i = i + 1]
void BM_IspWhileLoop(benchmark::State &state) {
  OBJSYS_ObjectIdClass global = StartGlobalContext();
  for (auto _ : state) {
    Evaluate(Call(ISP_IdSet, Symbol("i"), Integer(0)), &global);
    Evaluate(Call(ISP_IdWhile, Call(ISP_IdLess, Symbol("i"), Integer(LoopSteps)),
                  Call(ISP_IdSet, Symbol("i"), Call(ISP_IdPlus, Symbol("i"), Integer(1)))),
             &global);
  }
  ISP_Expression *i = Symbol("i");
  ISP_EvaluateDef(i, &global, 0);
  if (!ISP_HasHeadId(i, ISP_IdInteger) || ISP_GetInteger(i) != LoopSteps) state.SkipWithError("the loop did not count");
  ISP_FreeExpressionDefine(i);
  state.SetItemsProcessed(state.iterations() * LoopSteps);
}
BENCHMARK(BM_IspWhileLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same loop run by lua5.4, which times it itself, so that its start-up is left out.
void RunLua(benchmark::State &state, const char *loop) {
  const std::string command = std::string("lua5.4 -e \"local t = os.clock() ") + loop +
                              " io.write(string.format('%.9f', os.clock() - t))\" 2>/dev/null";
  for (auto _ : state) {
    FILE *pipe = popen(command.c_str(), "r");
    char answer[64] = {0};
    const bool read = pipe && std::fgets(answer, sizeof answer, pipe) != nullptr;
    const int status = pipe ? pclose(pipe) : -1;
    if (!read || status != 0) {
      state.SkipWithError("lua5.4 did not run (scripts/install-deps.sh installs it)");
      return;
    }
    state.SetIterationTime(std::strtod(answer, nullptr));
  }
  state.SetItemsProcessed(state.iterations() * LoopSteps);
}
void BM_LuaWhileLoopGlobal(benchmark::State &state) { RunLua(state, "i = 0 while i < 1000000 do i = i + 1 end"); }
void BM_LuaWhileLoopLocal(benchmark::State &state) { RunLua(state, "local i = 0 while i < 1000000 do i = i + 1 end"); }
BENCHMARK(BM_LuaWhileLoopGlobal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LuaWhileLoopLocal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// x = {0, 1, ..., 99999}, then Length[x] read from the store (range 1) or, with the reader
// taken away, from the copy that evaluating x makes (range 0).
void BM_LengthOfStoredList(benchmark::State &state) {
  OBJSYS_ObjectIdClass global = StartGlobalContext();
  ISP_Expression *list = ISP_CreateList();
  ISP_Expression **tail = &list->Args;
  for (int32_t i = 0; i < ListLength; i++) {
    *tail = Integer(i);
    tail = &(*tail)->Next;
  }
  Evaluate(Call(ISP_IdSet, Symbol("x"), list), &global);
  const ISP_ReaderFunction reader = state.range(0) ? nullptr : ISP_SetReader(ISP_IdLength, nullptr);
  int32_t length = 0;
  for (auto _ : state) {
    ISP_Expression *call = Call(ISP_IdLength, Symbol("x"));
    ISP_EvaluateDef(call, &global, 0);
    length = ISP_GetInteger(call);
    ISP_FreeExpressionDefine(call);
  }
  if (reader) ISP_SetReader(ISP_IdLength, reader);
  if (length != ListLength) state.SkipWithError("Length gave another count");
  state.SetLabel(state.range(0) ? "read from the store" : "read from a copy");
  Evaluate(Call(ISP_IdSet, Symbol("x"), Integer(0)), &global);
}
BENCHMARK(BM_LengthOfStoredList)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
