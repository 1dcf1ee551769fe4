// Rule application: one top-down pass of a rule list over an expression, ReplaceAll, ReplaceRepeated and ReplaceList.
#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/evaluate/program/match.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/stack.h"
#include "modules/isp/isp_internal.h"

namespace {

// ReplaceRepeated ends after this many passes when the rules still change the expression.
const uint32_t ISP_ReplaceRepeatedPasses = 4096;

// What one pass needs at every place. Stopped: a search or an evaluation was cut off (too many
// choice points, the recursion limit, memory); the pass ends and the built-in fails.
struct ISP_Pass {
  const ISP_Expression *Rules;
  OBJSYS_ObjectIdClass *Context;
  uint32_t Depth;
  uint32_t Mode;
  ISP_BindingTable *Bindings;
  uint32_t Stopped;
};

uint32_t ISP_IsRule(const ISP_Expression *e) {
  const ISP_Expression *head = e->Head;
  return (head->Flags & ISP_FlagBuiltIn) && head->SymbolId >= ISP_IdRule && head->SymbolId <= ISP_IdRuleEvaluated;
}
uint32_t ISP_IsRuleEvaluated(const ISP_Expression *rule) { return ISP_HasHeadId(rule, ISP_IdRuleEvaluated); }

// Evaluates every expression of the run in place, one level deeper (the right side of a
// RuleEvaluated); the success of each is not looked at. 0 at the recursion limit.
uint32_t ISP_EvaluateReplacement(ISP_Expression *run, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  if (!run) return 1;
  if (depth >= ISP_GetRecursionLimit()) {
    ISP_ReportRecursionLimit("RuleEvaluated");
    return 0;
  }
  for (ISP_Expression *e = run; e; e = e->Next) ISP_EvaluateDef(e, context, depth + 1);
  return 1;
}

// A fresh copy of the right side with the bindings written in: a run of any length (a name bound
// to a run stands for all of it). Every node but the last is writable, so the run can be linked.
// 0 after a report.
uint32_t ISP_BuildReplacement(const ISP_Expression *right, const ISP_BindingTable *bindings, ISP_Expression **run) {
  *run = ISP_DupExpressionDefine(right);
  if (!*run) return 0;
  if (ISP_SubstituteBindings(run, bindings)) return 1;
  ISP_FreeFullExpressionDefine(*run);
  *run = nullptr;
  return 0;
}

// Links rest behind the run and gives the slot behind it; a static last node becomes a writable
// copy first. Null when no copy could be had (the run is then released).
ISP_Expression **ISP_LinkRun(ISP_Expression **slot, ISP_Expression *rest) {
  ISP_Expression **last = slot;
  while ((*last)->Next) last = &(*last)->Next;
  if (rest && ISP_IsStatic(*last)) {
    ISP_Expression *copy = ISP_DynamicExpressionDefine(*last);
    if (!copy) return nullptr;
    *last = copy;
  }
  (*last)->Next = rest;
  return &(*last)->Next;
}

uint32_t ISP_RunLength(const ISP_Expression *run) {
  uint32_t count = 0;
  for (; run; run = run->Next) count++;
  return count;
}

enum : uint32_t { ISP_RuleNoMatch, ISP_RuleApplied, ISP_RuleDone };

// Tries one rule at the place in *slot. Applied: the place holds the replacement (*after is the
// slot behind it) and *result says whether it counts. Done: the place is left as it was and its
// parts are not visited (a malformed rule, a replacement that cannot stand there). single: the
// place must keep exactly one expression (the top of the pass, a head).
uint32_t ISP_ApplyRule(ISP_Expression **slot, const ISP_Expression *rule, ISP_Pass *pass, uint32_t single,
                       ISP_Expression ***after, uint32_t *result) {
  const ISP_Expression *left = rule->Args;
  const ISP_Expression *right = left ? left->Next : nullptr;
  if (!right) {
    ISP_WrongNumberOfArguments("Rule", "2");
    return ISP_RuleDone;
  }
  ISP_Expression *e = *slot;
  ISP_EmptyBindings(pass->Bindings);
  uint32_t matched = 0;
  {
    ISP_MatchState state(pass->Context, pass->Bindings, pass->Depth);
    matched = ISP_MatchExpression(e, left, &state);
    pass->Stopped = state.Failed;
  }
  if (!matched) return pass->Stopped ? ISP_RuleDone : ISP_RuleNoMatch;

  ISP_Expression *run = nullptr;
  if (!ISP_BuildReplacement(right, pass->Bindings, &run)) return ISP_RuleDone;
  const uint32_t count = ISP_RunLength(run);
  if (single && count != 1) {
    GUI_StringClass text;
    text.AddString("Replace, A sequence of ")
        .AddUnsigned(count)
        .AddString(" expressions cannot replace one expression.\n");
    ERR_PushMessage(ERR_Error, ERR_User, text.GetData());
    ISP_FreeFullExpressionDefine(run);
    return ISP_RuleDone;
  }
  if (ISP_IsRuleEvaluated(rule) && !ISP_EvaluateReplacement(run, pass->Context, pass->Depth)) {
    ISP_FreeFullExpressionDefine(run);
    pass->Stopped = 1;
    return ISP_RuleDone;
  }
  *result = pass->Mode == 0 || count != 1 || !ISP_SameExpression(e, run);
  ISP_Expression *rest = e->Next;
  if (!run) {
    *slot = rest;
    *after = slot;
  } else {
    *slot = run;
    if (!(*after = ISP_LinkRun(slot, rest))) {
      *slot = e;
      ISP_FreeFullExpressionDefine(run);
      pass->Stopped = 1;
      return ISP_RuleDone;
    }
  }
  ISP_FreeExpressionDefine(e);
  return ISP_RuleApplied;
}

// The pass at one place: the first rule that matches replaces it, and the replacement is not
// entered; otherwise its head (unless it is a symbol) and then its arguments are visited. A
// replacement that is a run inside an argument list is passed over whole. *after becomes the slot
// behind what now stands in *slot.
uint32_t ISP_ReplaceAt(ISP_Expression **slot, ISP_Pass *pass, uint32_t single, ISP_Expression ***after) {
  ISP_Expression *e = *slot;
  *after = &e->Next;
  for (const ISP_Expression *rule = pass->Rules->Args; rule; rule = rule->Next) {
    if (!ISP_IsRule(rule)) {
      ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "ISP_ReplaceExpressionByList", ERR_Error, ERR_User,
                            "Replace, Only rules must be given to replace.\n");
      return 0;
    }
    uint32_t result = 0;
    const uint32_t outcome = ISP_ApplyRule(slot, rule, pass, single, after, &result);
    if (outcome == ISP_RuleApplied) return result;
    if (outcome == ISP_RuleDone) return 0;
  }
  // Static nodes are built-in records, symbols whose parts are never visited.
  if (ISP_IsStatic(e)) return 0;
  // Nesting deeper than the stack holds, or a pass past the budget of user-level text, ends it.
  if (!ISP_CheckBudget() || !ISP_CheckStack("Replace")) {
    pass->Stopped = 1;
    return 0;
  }
  uint32_t result = 0;
  if (!ISP_HasHeadId(e, ISP_IdSymbol)) {
    ISP_Expression **ignored = nullptr;
    result |= ISP_ReplaceAt(&e->Head, pass, 1, &ignored);
  }
  for (ISP_Expression **link = &e->Args; *link && !pass->Stopped;) {
    ISP_Expression **next = nullptr;
    result |= ISP_ReplaceAt(link, pass, 0, &next);
    link = next;
  }
  return result;
}

// One pass over the expression in *slot. *stopped: the pass was cut off.
uint32_t ISP_RunPass(ISP_Expression **slot, const ISP_Expression *rules, OBJSYS_ObjectIdClass *context, uint32_t mode,
                     uint32_t depth, ISP_BindingTable *bindings, uint32_t *stopped) {
  ISP_Pass pass = {rules, context, depth, mode, bindings, 0};
  ISP_Expression **after = nullptr;
  const uint32_t result = ISP_ReplaceAt(slot, &pass, 1, &after);
  *stopped = pass.Stopped;
  return result;
}

// The call takes over the rewritten subject; after a failure the subject goes back into the call
// as its first argument, so that the report shows how far the rewriting went.
uint32_t ISP_FinishReplace(ISP_Expression *call, ISP_Expression *subject, uint32_t ok) {
  if (ok) {
    ISP_MoveResult(call, subject);
    return 1;
  }
  if (ISP_IsStatic(subject)) subject = ISP_DynamicExpressionDefine(subject);
  if (subject) {
    subject->Next = call->Args;
    call->Args = subject;
  }
  return 0;
}

// ReplaceAll[expr, rules] and ReplaceRepeated[expr, rules]: the subject is taken out of the call
// and rewritten alone; the rule list stays in the call until the result replaces it.
uint32_t ISP_Replace(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, uint32_t repeated) {
  ISP_Expression *subject = call->Args;
  call->Args = subject->Next;
  subject->Next = nullptr;
  const ISP_Expression *rules = call->Args;
  ISP_BindingTable *bindings = ISP_CreateBindings();
  if (!bindings) return ISP_FinishReplace(call, subject, 0);
  uint32_t stopped = 0;
  if (!repeated) {
    ISP_RunPass(&subject, rules, context, 0, depth, bindings, &stopped);
  } else {
    uint32_t passes = 0;
    while (ISP_RunPass(&subject, rules, context, 1, depth, bindings, &stopped) && !stopped) {
      if (++passes == ISP_ReplaceRepeatedPasses) {
        GUI_StringClass text;
        text.AddString("ReplaceRepeated, Rules still change the expression after ")
            .AddUnsigned(ISP_ReplaceRepeatedPasses)
            .AddString(" passes.\n");
        ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "ISP_EvaluateReplaceRepeated", ERR_Error, ERR_User,
                              text.GetData());
        stopped = 1;
        break;
      }
    }
  }
  ISP_DestroyBindings(bindings);
  return ISP_FinishReplace(call, subject, !stopped);
}

uint32_t ISP_EvaluateReplaceAll(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  if (!call->Args || !call->Args->Next) {
    ISP_WrongNumberOfArguments("ReplaceAll", "2");
    return 0;
  }
  return ISP_Replace(call, context, depth, 0);
}

uint32_t ISP_EvaluateReplaceRepeated(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  if (!call->Args || !call->Args->Next) {
    ISP_WrongNumberOfArguments("ReplaceRepeated", "2");
    return 0;
  }
  return ISP_Replace(call, context, depth, 1);
}

// Every successful attempt of one rule against the subject, in the order of the search: each
// gives the right side with that attempt's bindings, appended at *tail (a run whole). Any call
// with two arguments serves as a rule. 0 after a report.
uint32_t ISP_ReplaceListMore(ISP_Expression *subject, const ISP_Expression *rule, OBJSYS_ObjectIdClass *context,
                             uint32_t depth, ISP_BindingTable *bindings, ISP_Expression ***tail) {
  const ISP_Expression *left = rule->Args;
  const ISP_Expression *right = left ? left->Next : nullptr;
  if (!right) {
    ISP_WrongNumberOfArguments("Rule", "2");
    return 0;
  }
  ISP_MatchState state(context, bindings, depth);
  do {
    ISP_EmptyBindings(bindings);
    state.ChoiceCount = 0;
    state.AddedCount = 0;
    if (!ISP_MatchAttempt(subject, left, &state)) continue;
    ISP_Expression *run = nullptr;
    if (!ISP_BuildReplacement(right, bindings, &run)) return 0;
    if (ISP_IsRuleEvaluated(rule) && !ISP_EvaluateReplacement(run, context, depth)) {
      ISP_FreeFullExpressionDefine(run);
      return 0;
    }
    if (!run) continue;
    // Results follow one another: a static node among them must be a writable copy.
    **tail = run;
    for (ISP_Expression **link = *tail; *link; link = &(*link)->Next) {
      if (ISP_IsStatic(*link)) {
        ISP_Expression *copy = ISP_DynamicExpressionDefine(*link);
        if (!copy) return 0;
        *link = copy;
      }
      *tail = &(*link)->Next;
    }
  } while (state.ChoiceCount > 0 && !state.Failed);
  return !state.Failed;
}

// ReplaceList[expr, rules]: the list of every replacement of expr itself, rule by rule. A
// malformed rule leaves the call as it was.
uint32_t ISP_EvaluateReplaceList(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  ISP_Expression *subject = call->Args;
  const ISP_Expression *rules = subject ? subject->Next : nullptr;
  if (!rules) {
    ISP_WrongNumberOfArguments("ReplaceList", "2");
    return 0;
  }
  ISP_BindingTable *bindings = ISP_CreateBindings();
  if (!bindings) return 0;
  ISP_Expression *results = nullptr;
  ISP_Expression **tail = &results;
  uint32_t ok = 1;
  for (const ISP_Expression *rule = rules->Args; rule && ok; rule = rule->Next)
    ok = ISP_ReplaceListMore(subject, rule, context, depth, bindings, &tail);
  ISP_DestroyBindings(bindings);
  *tail = nullptr;
  if (!ok) {
    ISP_FreeFullExpressionDefine(results);
    return 0;
  }
  ISP_WriteCallResult(call, ISP_StaticExpression(ISP_IdList), results);
  return 1;
}

const ISP_EvaluatorBinding ISP_RuleEvaluators[] = {{ISP_IdReplaceAll, ISP_EvaluateReplaceAll},
                                                   {ISP_IdReplaceRepeated, ISP_EvaluateReplaceRepeated},
                                                   {ISP_IdReplaceList, ISP_EvaluateReplaceList}};

}  // namespace

uint32_t ISP_ReplaceExpressionByList(ISP_Expression **slot, const ISP_Expression *rules, OBJSYS_ObjectIdClass *context,
                                     uint32_t mode, uint32_t depth) {
  ISP_BindingTable *bindings = ISP_CreateBindings();
  if (!bindings) return 0;
  uint32_t stopped = 0;
  const uint32_t result = ISP_RunPass(slot, rules, context, mode, depth, bindings, &stopped);
  ISP_DestroyBindings(bindings);
  return result && !stopped;
}

ISP_BIND_EVALUATORS(ISP_RuleEvaluators);
