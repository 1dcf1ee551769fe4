// Access levels of evaluations: the level the evaluating thread runs at, the object its text may change, the budgets of text below the system level, and the checks of the built-ins that reach outside the language.
#pragma once
#include <cstdint>

#include "modules/objsys/block/block.h"
#include "modules/objsys/objectid/objectid.h"

struct ISP_Expression;

// An evaluation runs at the access level of whoever asked for it (the object system's levels:
// 0 system, 1 user, higher ones less still). Local scripts and command lines run at the system
// level, which is every thread's level until a scope sets another: the handler that evaluates
// text from a method block sets the block's level for as long as the text is evaluated.
uint32_t ISP_GetEvaluationLevel();

// Sets the evaluating thread's level for the scope's life and restores the one before. A scope
// never raises the level: inside an evaluation at the user level, a nested scope that asks for
// the system level still runs at the user level. A scope below the system level names the
// object whose own definitions the text may change (its home: the object it was sent to); the
// first such scope on a thread starts the budgets of time and memory that bound the evaluation.
class ISP_EvaluationLevelScope {
 public:
  explicit ISP_EvaluationLevelScope(uint32_t level, const OBJSYS_ObjectIdClass *home = nullptr);
  ~ISP_EvaluationLevelScope();
  ISP_EvaluationLevelScope(const ISP_EvaluationLevelScope &) = delete;
  ISP_EvaluationLevelScope &operator=(const ISP_EvaluationLevelScope &) = delete;

 private:
  uint32_t Before;
  uint32_t HomeBefore;
  uint32_t Started;  // this scope started the budgets
};

// The check of every built-in that reaches outside the language (files, directories, system
// commands, native code, modules): 1 when this thread evaluates at the system level; otherwise it
// reports "<name>, access denied.\n" ("Error", "User") and gives 0, and the built-in fails as it
// does for any other refusal.
uint32_t ISP_CheckSystemLevelDefine(const char *sourceUnit, uint16_t line, const char *function, const char *name);
#define ISP_CheckSystemLevel(name) ISP_CheckSystemLevelDefine(__FILE__, (uint16_t)__LINE__, __func__, (name))

// The check of every change to the definitions of a context (assignment, Block, PrependTo,
// attributes) and of evaluation in another object's context: at the system level 1; below it 1
// only for the evaluation's home object, never for the global context "~/Isp" or the compiler's
// context, else "<name>, access denied.\n" and 0.
uint32_t ISP_CheckContextAccessDefine(const char *sourceUnit, uint16_t line, const char *function,
                                      const OBJSYS_ObjectIdClass *context, const char *name);
#define ISP_CheckContextAccess(context, name) \
  ISP_CheckContextAccessDefine(__FILE__, (uint16_t)__LINE__, __func__, (context), (name))

// Stored code keeps the rights of whoever stored it: below the system level every node of a value
// that is being stored is marked ISP_FlagUserCode (static nodes are shared and stay unmarked). At
// the system level nothing changes: marks the value carries already stay with it.
void ISP_MarkStoredValue(ISP_Expression *value);
// 1 when a node of the tree (its siblings not walked) carries the mark.
uint32_t ISP_HoldsUserCode(const ISP_Expression *tree);

// Evaluates a marked node, met while the thread runs at the system level, at the user level with
// the context it is evaluated in as its home. Out of line: the evaluator's frame stays small.
uint32_t ISP_EvaluateAsUserCode(ISP_Expression *expression, OBJSYS_ObjectIdClass *context, uint32_t depth);

// How many evaluation steps below the system level this thread has had refused (an access check
// that said no, a budget spent), counted from the thread's start: a caller compares the count
// before and after an evaluation to learn whether the evaluation met a refusal for its level.
inline uint32_t ISP_GetRefusalCount();

// Budgets of evaluations below the system level: the time from the start of the outermost such
// scope on the thread, and the pool nodes and text bytes it holds. Once one is spent the
// evaluation reports it once ("Evaluation stopped, time budget of user-level text spent.\n" or
// "..., memory budget ..."), and every further evaluation step of it fails, so that it ends and
// releases what it built. 1 while the budgets hold (always at the system level).
inline uint32_t ISP_CheckBudget();
// Counts pool nodes and text bytes that this thread takes (positive) or gives back (negative)
// while a budget runs. The counts never go below 0: releasing what was there before the
// evaluation began leaves it no more room than it started with, so that one evaluation after
// another never holds more than the budget above what the process held without it.
inline void ISP_CountBudgetNodes(int64_t nodes);
inline void ISP_CountBudgetBytes(int64_t bytes);
// Asked before a copy or a built-in takes nodes and bytes at once: 1 when they fit the memory
// budget (always at the system level); otherwise the budget is spent (reported once) and 0, and
// the copy is never made. Every call also counts as a step of the time budget, so that a long
// copy ends once the time is spent.
inline uint32_t ISP_CheckBudgetFor(uint64_t nodes, uint64_t bytes);
// 1 when a budget of this thread's evaluation has been spent: what fails after that has failed
// for the reason the budget's report gave.
inline uint32_t ISP_BudgetSpent();
// The budgets: microseconds, pool nodes and text bytes; 0 keeps the current value. The defaults
// are half the synchronous-call time-out (a call queued behind a runaway text is still answered
// in time), 4,194,304 nodes and 256 MiB. 1.
uint32_t ISP_SetUserBudgets(uint64_t microseconds, uint64_t nodes, uint64_t bytes);

// What a thread's evaluation may do. Home is the resolved handle of the object whose own
// definitions text below the system level may change; none at the system level.
struct ISP_ThreadAccess {
  uint32_t Level = OBJSYS_LevelSystem;
  uint32_t Home = OBJSYS_HandleNone;
  // The budgets of the outermost scope below the system level; Running while one is.
  uint32_t Running = 0;
  uint32_t Spent = 0;       // a budget is spent and has been reported
  uint32_t Countdown = 0;   // evaluation steps until the clock is read again
  uint64_t Deadline = 0;    // microseconds of the monotonic clock
  int64_t Nodes = 0;        // pool nodes taken less those given back since the start
  int64_t Bytes = 0;        // text bytes, likewise
  uint32_t Refusals = 0;    // refusals below the system level on this thread, counted from its start
};
extern constinit thread_local ISP_ThreadAccess ISP_Access;
// The budget check once a budget runs.
uint32_t ISP_CheckRunningBudget();
inline uint32_t ISP_GetRefusalCount() { return ISP_Access.Refusals; }
inline uint32_t ISP_CheckBudget() { return !ISP_Access.Running || ISP_CheckRunningBudget(); }
uint32_t ISP_CheckRunningBudgetFor(uint64_t nodes, uint64_t bytes);
inline uint32_t ISP_CheckBudgetFor(uint64_t nodes, uint64_t bytes) {
  return !ISP_Access.Running || ISP_CheckRunningBudgetFor(nodes, bytes);
}
inline uint32_t ISP_BudgetSpent() { return ISP_Access.Running && ISP_Access.Spent; }
inline void ISP_CountBudgetNodes(int64_t nodes) {
  if (!ISP_Access.Running) return;
  const int64_t count = ISP_Access.Nodes + nodes;
  ISP_Access.Nodes = count > 0 ? count : 0;
}
inline void ISP_CountBudgetBytes(int64_t bytes) {
  if (!ISP_Access.Running) return;
  const int64_t count = ISP_Access.Bytes + bytes;
  ISP_Access.Bytes = count > 0 ? count : 0;
}
