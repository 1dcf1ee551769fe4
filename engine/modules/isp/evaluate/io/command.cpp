// Printing to the engine's text output and running command lines of the system: Print and System.
#include "kernel/error/error.h"
#include "kernel/gui/gui.h"
#include "kernel/memory/memory.h"
#include "kernel/tool/tool.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/io/directory.h"
#include "modules/isp/evaluate/io/io.h"
#include "modules/isp/evaluate/string/string.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/ispclass.h"
#include "modules/isp/symbolid/symbolid.h"

namespace {

const uint32_t ISP_PrintColour = 0;

void ISP_Report(uint16_t line, const char *function, const char *text) {
  ERR_PushMessageDefine(__FILE__, line, function, ERR_Error, ERR_User, text);
}

}  // namespace

uint32_t ISP_EvaluatePrint(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  const ISP_Expression *value = call->Args;
  if (!value) {
    ISP_WrongNumberOfArguments("Print", "1");
    return 0;
  }
  // The first argument alone, in full form, then a line end; it reaches every output callback,
  // the text-line buffer and the log. Below the system level control characters show as escapes.
  char *text = nullptr;
  if (!ISP_ToString(value, &text)) return 0;
  ISP_PrintForLevel(ISP_PrintColour, text, ISP_GetEvaluationLevel());
  GUI_PrintColorDefine(ISP_PrintColour, "\n");
  MEM_FreeMem(&text);
  ISP_WriteNullResult(call);
  return 1;
}

uint32_t ISP_EvaluateSystem(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  if (!ISP_CheckSystemLevel("System")) return 0;
  const ISP_Expression *command = call->Args;
  if (!command) {
    ISP_WrongNumberOfArguments("System", "1");
    return 0;
  }
  if (!ISP_IsStringAtom(command)) {
    ISP_Report((uint16_t)__LINE__, __func__, "System, File name string expected as first argument.\n");
    return 0;
  }
  // Running the command line is the job: its text goes to the command processor as the script
  // wrote it, in the process's current directory. The command's own exit code is not looked at;
  // a command processor that could not be run fails the call.
  // Inside a script file the command runs in the file's directory, the one Directory[] answers.
  if (!TOOL_System(command->Data, ISP_GetScriptDirectory())) {
    ISP_Report((uint16_t)__LINE__, __func__, "System, Failed to run the command line.\n");
    return 0;
  }
  ISP_WriteNullResult(call);
  return 1;
}

static const ISP_EvaluatorBinding ISP_CommandEvaluators[] = {{ISP_IdPrint, ISP_EvaluatePrint},
                                                             {ISP_IdSystem, ISP_EvaluateSystem}};
ISP_BIND_EVALUATORS(ISP_CommandEvaluators);
