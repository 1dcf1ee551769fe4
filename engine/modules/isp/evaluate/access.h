// Access levels of evaluations: the level the evaluating thread runs at, and the check of the built-ins that reach outside the language.
#pragma once
#include <cstdint>

// An evaluation runs at the access level of whoever asked for it (the object system's levels:
// 0 system, 1 user, higher ones less still). Local scripts and command lines run at the system
// level, which is every thread's level until a scope sets another: the handler that evaluates
// text from a method block sets the block's level for as long as the text is evaluated.
uint32_t ISP_GetEvaluationLevel();

// Sets the evaluating thread's level for the scope's life and restores the one before. A scope
// never raises the level: inside an evaluation at the user level, a nested scope that asks for
// the system level still runs at the user level.
class ISP_EvaluationLevelScope {
 public:
  explicit ISP_EvaluationLevelScope(uint32_t level);
  ~ISP_EvaluationLevelScope();
  ISP_EvaluationLevelScope(const ISP_EvaluationLevelScope &) = delete;
  ISP_EvaluationLevelScope &operator=(const ISP_EvaluationLevelScope &) = delete;

 private:
  uint32_t Before;
};

// The check of every built-in that reaches outside the language (files, directories, system
// commands, native code, modules): 1 when this thread evaluates at the system level; otherwise it
// reports "<name>, access denied.\n" ("Error", "User") and gives 0, and the built-in fails as it
// does for any other refusal.
uint32_t ISP_CheckSystemLevelDefine(const char *sourceUnit, uint16_t line, const char *function, const char *name);
#define ISP_CheckSystemLevel(name) ISP_CheckSystemLevelDefine(__FILE__, (uint16_t)__LINE__, __func__, (name))
