// The access level of the evaluation that runs on a thread, and the check of the built-ins that reach outside the language.
#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "modules/isp/isp_internal.h"

namespace {

thread_local uint32_t ISP_ThreadLevel = ISP_LevelSystem;

}  // namespace

uint32_t ISP_GetEvaluationLevel() { return ISP_ThreadLevel; }

ISP_EvaluationLevelScope::ISP_EvaluationLevelScope(uint32_t level) : Previous(ISP_ThreadLevel) {
  if (level > ISP_ThreadLevel) ISP_ThreadLevel = level;
}

ISP_EvaluationLevelScope::~ISP_EvaluationLevelScope() { ISP_ThreadLevel = Previous; }

uint32_t ISP_CheckAccessDefine(const char *sourceUnit, uint16_t line, const char *function, const char *name) {
  if (ISP_ThreadLevel == ISP_LevelSystem) return 1;
  GUI_StringClass text;
  text.AddString(name).AddString(", Access denied.\n");
  ERR_PushMessageDefine(sourceUnit, line, function, ERR_Error, ERR_User, text.GetData());
  return 0;
}
