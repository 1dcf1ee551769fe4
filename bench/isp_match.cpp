// Pattern matching and rules: f[x__, y__, z__] against calls of 50, 100 and 200 arguments (a match, and a search that
// tries every split), and one pass of 5 rules over a tree of about 10^4 nodes beside the same walk by the Lua 5.4
// interpreter over a tree of tables.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "isp_bench_context.h"
#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/evaluate/program/match.h"
#include "modules/isp/isp.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/pars/pars.h"
#include "modules/isp/symbolid/symbolid.h"
#include "modules/objsys/path/path.h"

namespace {

// The rewritten tree: node[t, t, t] to depth 8 (9841 nodes), its 6561 leaves in turn a, b, c, d
// and the leaf's number.
constexpr int TreeDepth = 8;
constexpr int LuaWalks = 20;
const char RuleText[] = "{a -> 1, b -> 2, c -> 3, node[d, d, d] -> dd, node[x:_Integer, y:_, z:_] :> node[y, z, x]}";

OBJSYS_ObjectIdClass StartGlobalContext() { return isp_bench::GlobalContext(); }

ISP_Expression *Parse(const std::string &text) {
  ISP_Expression *e = nullptr;
  ISP_ToExpression(text.c_str(), &e, nullptr, nullptr);
  return e;
}

// f[1, ..., n]
std::string Arguments(int64_t n) {
  std::string text = "f[";
  for (int64_t i = 1; i <= n; i++) text += (i > 1 ? ", " : "") + std::to_string(i);
  return text + "]";
}

// f[x__, y__, z__] against f[1, ..., n] (range 1: 0): the match is found after about n attempts.
// With a 0 after z (range 1: 1) nothing matches and every split of the arguments is tried, about
// n^3 / 6 attempts.
void BM_IspMatchSequences(benchmark::State &state) {
  OBJSYS_ObjectIdClass global = StartGlobalContext();
  ISP_Expression *subject = Parse(Arguments(state.range(0)));
  const bool exhaustive = state.range(1) != 0;
  ISP_Expression *pattern = Parse(exhaustive ? "f[x:__, y:__, z:__, 0]" : "f[x:__, y:__, z:__]");
  uint32_t matched = 0;
  for (auto _ : state) benchmark::DoNotOptimize(matched = ISP_MatchCase(subject, pattern, &global));
  if (matched == exhaustive) state.SkipWithError("the match gave the wrong answer");
  state.SetLabel(exhaustive ? "no match, every split tried" : "match");
  ISP_FreeExpressionDefine(pattern);
  ISP_FreeExpressionDefine(subject);
}
BENCHMARK(BM_IspMatchSequences)->ArgsProduct({{50, 100, 200}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The tree as script text, leaves numbered from 0 in order.
void TreeText(std::string &text, int depth, int &leaf) {
  if (depth == 0) {
    const int i = leaf++;
    static const char *symbols[] = {"a", "b", "c", "d"};
    text += i % 5 < 4 ? symbols[i % 5] : std::to_string(i);
    return;
  }
  text += "node[";
  for (int k = 0; k < 3; k++) {
    if (k) text += ", ";
    TreeText(text, depth - 1, leaf);
  }
  text += "]";
}

// One pass of the 5 rules over a fresh copy of the tree: range 0, the pass alone (the copy is made
// outside the timing); range 1, ReplaceAll[tree, rules] through the evaluator, which evaluates the
// tree and the rules first.
void BM_IspReplaceAllTree(benchmark::State &state) {
  OBJSYS_ObjectIdClass global = StartGlobalContext();
  std::string text;
  int leaf = 0;
  TreeText(text, TreeDepth, leaf);
  ISP_Expression *tree = Parse(text);
  ISP_Expression *rules = Parse(RuleText);
  ISP_Evaluate(rules, &global);
  const bool evaluated = state.range(0) != 0;
  uint32_t changed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ISP_Expression *copy = ISP_DupExpressionDefine(tree);
    ISP_Expression *call = nullptr;
    if (evaluated) {
      call = ISP_CreateExpression(ISP_StaticExpression(ISP_IdReplaceAll));
      call->Args = copy;
      copy->Next = ISP_DupExpressionDefine(rules);
    }
    state.ResumeTiming();
    if (evaluated) {
      ISP_EvaluateDef(call, &global, 0);
      copy = call;
    } else {
      ISP_ReplaceExpressionByList(&copy, rules, &global, 0);
    }
    state.PauseTiming();
    changed = !ISP_SameExpression(copy, tree);
    ISP_FreeExpressionDefine(copy);
    state.ResumeTiming();
  }
  if (!changed) state.SkipWithError("the rules changed nothing");
  state.SetLabel(evaluated ? "ReplaceAll evaluated" : "one pass");
  state.SetItemsProcessed(state.iterations() * 9841);
  ISP_FreeExpressionDefine(rules);
  ISP_FreeExpressionDefine(tree);
}
BENCHMARK(BM_IspReplaceAllTree)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same tree as Lua tables {'node', t, t, t} with string and integer leaves, and the same 5
// rules as a top-down walk that rewrites in place; lua5.4 builds a fresh tree for each walk and
// times the walks alone.
const char LuaTreeWalk[] =
    "local leaf = 0 "
    "local names = {'a', 'b', 'c', 'd'} "
    "local function build(depth) "
    "  if depth == 0 then local i = leaf leaf = leaf + 1 "
    "    if i % 5 < 4 then return names[i % 5 + 1] end return i end "
    "  return {'node', build(depth - 1), build(depth - 1), build(depth - 1)} "
    "end "
    "local function rw(t) "
    "  if type(t) ~= 'table' then "
    "    if t == 'a' then return 1 elseif t == 'b' then return 2 elseif t == 'c' then return 3 end "
    "    return t end "
    "  if t[1] == 'node' and #t == 4 then "
    "    if t[2] == 'd' and t[3] == 'd' and t[4] == 'd' then return 'dd' end "
    "    if math.type(t[2]) == 'integer' then return {'node', t[3], t[4], t[2]} end "
    "  end "
    "  for i = 2, #t do t[i] = rw(t[i]) end "
    "  return t "
    "end "
    "local total = 0 "
    "for k = 1, 20 do leaf = 0 local tree = build(8) local t = os.clock() rw(tree) total = total + os.clock() - t end ";

void BM_LuaTreeWalk(benchmark::State &state) {
  const std::string command = std::string("lua5.4 -e \"") + LuaTreeWalk + "io.write(string.format('%.9f', total / " +
                              std::to_string(LuaWalks) + "))\" 2>/dev/null";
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
  state.SetLabel("one walk, Lua 5.4");
  state.SetItemsProcessed(state.iterations() * 9841);
}
BENCHMARK(BM_LuaTreeWalk)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
