// Compilation of Context[object, body]: the object is found at compilation time and the body is compiled in its context.
#include "kernel/error/error.h"
#include "modules/isp/compile/compile.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/evaluate/evaluate_internal.h"
#include "modules/isp/isp_internal.h"
#include "modules/objsys/objectid/objectid.h"

namespace {

uint32_t ISP_ReportContext(const char *text, ISP_CodeBuffer *code) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "ISP_CompileContext", ERR_Error, ERR_User, text);
  return ISP_CompileFails(code);
}

}  // namespace

// The object argument is evaluated by the interpreter, once, now: Context[GetObject[path], body]
// stays bound to the object the path named when the function was compiled. It is never compiled
// as a value, so it leaves nothing on the x87 stack. On success the Context node becomes its body.
uint32_t ISP_CompileContext(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code) {
  ISP_Expression *object = node->Args;
  ISP_Expression *body = object ? object->Next : nullptr;
  if (!body) {
    ISP_WrongNumberOfArgumentsDefine(__FILE__, (uint16_t)__LINE__, "ISP_CompileContext", "Context", "2");
    return ISP_CompileFails(code);
  }
  if (!ISP_EvaluateDef(object, context, 0)) return ISP_CompileFails(code);
  OBJSYS_ObjectIdClass id = OBJSYS_ClearObjectId();
  switch (ISP_ExpressionToObjectId(object, &id)) {
    case ISP_ObjectIdNoObject:
      return ISP_ReportContext("Context, Object identifier is expected as argument.\n", code);
    case ISP_ObjectIdMalformed:
      return ISP_ReportContext("Context, Invalid object identifier.\n", code);
    default:
      break;
  }
  // A local id must name a live object that has definitions of its own; an id of another
  // machine is left to the body's symbols, which refuse it.
  if (id.handle == OBJSYS_HandleNone || (id.handle == OBJSYS_HandleRoot && !OBJSYS_GetRootBaseObject()) ||
      (id.driver == OBJSYS_DriverLocal && !ISP_IsLocalContext(&id)))
    return ISP_ReportContext("Context, Invalid object id.\n", code);
  if (!ISP_CompileValue(body, &id, code)) return 0;
  ISP_MoveResult(node, body);
  return 1;
}
