// Access levels of evaluations: the evaluating thread's level and home object, its scopes, the marks of stored code, the budgets of user-level text and the checks of built-ins.
#include "modules/isp/evaluate/access.h"

#include <atomic>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/kernel.h"
#include "modules/isp/evaluate/comp/compctx.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/isp_internal.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/handle/handle.h"

constinit thread_local ISP_ThreadAccess ISP_Access;

namespace {

// The budgets; the clock is read once per this many evaluation steps.
std::atomic<uint64_t> ISP_BudgetTime{OBJSYS_SyncTimeOut / 2};
std::atomic<uint64_t> ISP_BudgetNodes{4u << 20};
std::atomic<uint64_t> ISP_BudgetBytes{256u << 20};
constexpr uint32_t ISP_ClockInterval = 256;
// Text bytes that weigh as one evaluation step when a copy asks for them.
constexpr uint64_t ISP_BytesPerStep = 4096;

uint64_t ISP_Now() {
  uint64_t now = 0;
  KRN_GetMonotonicTime(&now);
  return now;
}

uint32_t ISP_ReportDenied(const char *sourceUnit, uint16_t line, const char *function, const char *name) {
  GUI_StringClass text;
  ISP_Access.Refusals++;
  text.AddString(name).AddString(", access denied.\n");
  ERR_PushMessageDefine(sourceUnit, line, function, ERR_Error, ERR_User, text.GetData());
  return 0;
}

uint32_t ISP_SpendBudget(const char *what) {
  ISP_Access.Spent = 1;
  ISP_Access.Refusals++;
  GUI_StringClass text;
  text.AddString("Evaluation stopped, ").AddString(what).AddString(" budget of user-level text spent.\n");
  ERR_PushMessage(ERR_Error, ERR_User, text.GetData());
  return 0;
}

}  // namespace

uint32_t ISP_GetEvaluationLevel() { return ISP_Access.Level; }

ISP_EvaluationLevelScope::ISP_EvaluationLevelScope(uint32_t level, const OBJSYS_ObjectIdClass *home)
    : Before(ISP_Access.Level), HomeBefore(ISP_Access.Home), Started(0) {
  if (level <= OBJSYS_LevelSystem && ISP_Access.Level <= OBJSYS_LevelSystem) return;
  if (level > ISP_Access.Level) ISP_Access.Level = level;
  // Text sent to an object may change that object; so may code marked as a user's, in the context
  // it is evaluated in.
  if (level > OBJSYS_LevelSystem)
    ISP_Access.Home = home ? OBJSYS_ResolveRootHandle(home->handle) : (uint32_t)OBJSYS_HandleNone;
  if (!ISP_Access.Running) {
    ISP_Access.Running = 1;
    ISP_Access.Spent = 0;
    ISP_Access.Countdown = ISP_ClockInterval;
    ISP_Access.Deadline = ISP_Now() + ISP_BudgetTime.load(std::memory_order_relaxed);
    ISP_Access.Nodes = 0;
    ISP_Access.Bytes = 0;
    Started = 1;
  }
}

ISP_EvaluationLevelScope::~ISP_EvaluationLevelScope() {
  ISP_Access.Level = Before;
  ISP_Access.Home = HomeBefore;
  if (Started) {
    ISP_Access.Running = 0;
    ISP_Access.Spent = 0;
  }
}

uint32_t ISP_CheckSystemLevelDefine(const char *sourceUnit, uint16_t line, const char *function, const char *name) {
  if (ISP_Access.Level <= OBJSYS_LevelSystem) return 1;
  return ISP_ReportDenied(sourceUnit, line, function, name);
}

uint32_t ISP_CheckContextAccessDefine(const char *sourceUnit, uint16_t line, const char *function,
                                      const OBJSYS_ObjectIdClass *context, const char *name) {
  if (ISP_Access.Level <= OBJSYS_LevelSystem) return 1;
  const uint32_t handle = context ? OBJSYS_ResolveRootHandle(context->handle) : (uint32_t)OBJSYS_HandleNone;
  const uint32_t global = OBJSYS_ResolveRootHandle(ISP_GlobalContextId.handle);
  const uint32_t compiler = OBJSYS_ResolveRootHandle(ISP_CompilerContext.handle);
  if (handle != OBJSYS_HandleNone && handle == ISP_Access.Home && handle != global && handle != compiler) return 1;
  return ISP_ReportDenied(sourceUnit, line, function, name);
}

void ISP_MarkStoredValue(ISP_Expression *value) {
  if (ISP_Access.Level <= OBJSYS_LevelSystem || !value) return;
  std::vector<ISP_Expression *> pending{value};
  while (!pending.empty()) {
    ISP_Expression *node = pending.back();
    pending.pop_back();
    if (ISP_IsStatic(node)) continue;
    node->Flags |= ISP_FlagUserCode;
    if (node->Head) pending.push_back(node->Head);
    for (ISP_Expression *arg = node->Args; arg; arg = arg->Next) pending.push_back(arg);
  }
}

uint32_t ISP_HoldsUserCode(const ISP_Expression *tree) {
  if (!tree) return 0;
  std::vector<const ISP_Expression *> pending{tree};
  while (!pending.empty()) {
    const ISP_Expression *node = pending.back();
    pending.pop_back();
    if (node->Flags & ISP_FlagUserCode) return 1;
    if (ISP_IsStatic(node)) continue;
    if (node->Head) pending.push_back(node->Head);
    for (const ISP_Expression *arg = node->Args; arg; arg = arg->Next) pending.push_back(arg);
  }
  return 0;
}

uint32_t ISP_EvaluateAsUserCode(ISP_Expression *expression, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  ISP_EvaluationLevelScope level(OBJSYS_LevelUser, context);
  return ISP_EvaluateDef(expression, context, depth);
}

uint32_t ISP_CheckRunningBudgetFor(uint64_t nodes, uint64_t bytes) {
  ISP_ThreadAccess &access = ISP_Access;
  if (access.Spent) return 0;
  // What the evaluation holds (never below 0) and what it asks for, against the budgets.
  const uint64_t nodeBudget = ISP_BudgetNodes.load(std::memory_order_relaxed);
  const uint64_t byteBudget = ISP_BudgetBytes.load(std::memory_order_relaxed);
  const uint64_t heldNodes = (uint64_t)access.Nodes, heldBytes = (uint64_t)access.Bytes;
  if (heldNodes > nodeBudget || nodes > nodeBudget - heldNodes || heldBytes > byteBudget ||
      bytes > byteBudget - heldBytes)
    return ISP_SpendBudget("memory");
  // A request for much at once weighs as the steps it takes to fill it, so that a few large
  // copies read the clock as often as many small steps do.
  const uint64_t weight = 1 + nodes + bytes / ISP_BytesPerStep;
  if (weight < access.Countdown) {
    access.Countdown -= (uint32_t)weight;
    return 1;
  }
  access.Countdown = ISP_ClockInterval;
  if (ISP_Now() >= access.Deadline) return ISP_SpendBudget("time");
  return 1;
}

uint32_t ISP_CheckRunningBudget() { return ISP_CheckRunningBudgetFor(0, 0); }


uint32_t ISP_SetUserBudgets(uint64_t microseconds, uint64_t nodes, uint64_t bytes) {
  if (microseconds) ISP_BudgetTime.store(microseconds, std::memory_order_relaxed);
  if (nodes) ISP_BudgetNodes.store(nodes, std::memory_order_relaxed);
  if (bytes) ISP_BudgetBytes.store(bytes, std::memory_order_relaxed);
  return 1;
}
