// Evaluating one text in a context: the entry points through which modules run a line of script.
#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/pars/pars.h"

namespace {

// Columns of a tab in the position of a syntax error, as the answers of the IspClass methods
// count them.
const uint32_t ISP_TextTabWidth = 8;

}  // namespace

OBJSYS_ObjectIdClass *ISP_GetGlobal() { return &ISP_GlobalContextId; }

ISP_Expression *ISP_EvaluateString(const char *text, OBJSYS_ObjectIdClass *context) {
  if (!text) text = "";
  ISP_Expression *expression = nullptr;
  const char *stop = nullptr;
  if (!ISP_ToExpression(text, &expression, context, &stop)) {
    uint32_t line = 1, column = 1;
    ISP_TextPosition(text, stop ? stop : text, &line, &column, ISP_TextTabWidth);
    GUI_StringClass message;
    message.AddString("ISP_EvaluateString, Syntax error at line ").AddUnsigned(line).AddString(", column ");
    message.AddUnsigned(column).AddString(".\n");
    ERR_PushMessage(ERR_Error, ERR_User, message.GetData() ? message.GetData() : "ISP_EvaluateString, Syntax error.\n");
    return nullptr;
  }
  ISP_Evaluate(expression, context);
  return expression;
}

uint32_t ISP_EvaluateStringVoid(const char *text, OBJSYS_ObjectIdClass *context) {
  ISP_Expression *result = ISP_EvaluateString(text, context);
  if (!result) return 0;
  ISP_FreeExpressionDefine(result);
  return 1;
}
