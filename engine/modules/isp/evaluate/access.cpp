// Access levels of evaluations: the evaluating thread's level, its scopes, and the system-level check of built-ins.
#include "modules/isp/evaluate/access.h"

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "modules/objsys/block/block.h"

namespace {

constinit thread_local uint32_t ISP_EvaluationLevel = OBJSYS_LevelSystem;

}  // namespace

uint32_t ISP_GetEvaluationLevel() { return ISP_EvaluationLevel; }

ISP_EvaluationLevelScope::ISP_EvaluationLevelScope(uint32_t level) : Before(ISP_EvaluationLevel) {
  if (level > ISP_EvaluationLevel) ISP_EvaluationLevel = level;
}

ISP_EvaluationLevelScope::~ISP_EvaluationLevelScope() { ISP_EvaluationLevel = Before; }

uint32_t ISP_CheckSystemLevelDefine(const char *sourceUnit, uint16_t line, const char *function, const char *name) {
  if (ISP_EvaluationLevel <= OBJSYS_LevelSystem) return 1;
  GUI_StringClass text;
  text.AddString(name).AddString(", access denied.\n");
  ERR_PushMessageDefine(sourceUnit, line, function, ERR_Error, ERR_User, text.GetData());
  return 0;
}
