// Object identifiers taken from the arguments of the object built-ins: the form test, the built-ins' reports and the step to a live local object.
#include "modules/isp/evaluate/object/objarg.h"

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "modules/isp/evaluate/evaluate_internal.h"
#include "modules/objsys/handle/handle.h"

uint32_t ISP_ObjectReportDefine(const char *sourceUnit, uint16_t line, const char *function, const char *name,
                                const char *text) {
  GUI_StringClass message;
  // The text brings its own comma and line end: "ClassOf" with ", Invalid object identifier.\n"
  // gives "ClassOf, Invalid object identifier.\n".
  message.AddString(name).AddString(text);
  return ERR_PushMessageDefine(sourceUnit, line, function, ERR_Error, ERR_User, message.GetData());
}

uint32_t ISP_ObjectArgumentDefine(const char *sourceUnit, uint16_t line, const char *function, const char *name,
                                  const ISP_Expression *argument, OBJSYS_ObjectIdClass *id) {
  // The source position and function passed on are the caller's, so a report points at the
  // built-in's code. Every result other than the two named ones counts as an invalid identifier.
  switch (ISP_ExpressionToObjectId(argument, id)) {
    case ISP_ObjectIdRead:
      return 1;
    case ISP_ObjectIdNoObject:
      ISP_ObjectReportDefine(sourceUnit, line, function, name, ", Object identifier is expected as argument.\n");
      return 0;
    default:
      ISP_ObjectReportDefine(sourceUnit, line, function, name, ", Invalid object identifier.\n");
      return 0;
  }
}

OBJSYS_ObjectRecord *ISP_LocalObject(const OBJSYS_ObjectIdClass *id) {
  // The machine is checked first because a handle has meaning only in its own machine's table; a
  // foreign one could match an unrelated object here.
  if (!OBJSYS_IsObjectIdLocal(*id)) return nullptr;
  return OBJSYS_LookupObjectHandle(id->handle);
}
