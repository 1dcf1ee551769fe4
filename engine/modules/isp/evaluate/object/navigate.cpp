// Navigation of the object tree from scripts: objects by path, the context object and the global context, children, names and relative paths.
#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/evaluate/object/objarg.h"
#include "modules/isp/evaluate/object/objects.h"
#include "modules/isp/evaluate/string/string.h"
#include "modules/isp/isp_internal.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/path/path.h"

namespace {

// The node becomes the object identifier of the id. 0 when no node could be had (the pool has
// reported it).
uint32_t ISP_AnswerObject(ISP_Expression *node, const OBJSYS_ObjectIdClass *id) {
  ISP_Expression *object = ISP_CreateObject(id);
  if (!object) return 0;
  ISP_MoveResult(node, object);
  return 1;
}

// The call becomes a String atom that takes the text over; the text is freed when no node can be
// had.
uint32_t ISP_AnswerText(ISP_Expression *call, char *text) {
  ISP_Expression *atom = ISP_CreateString(text, 0);
  if (!atom) {
    MEM_FreeMem(&text);
    return 0;
  }
  ISP_MoveResult(call, atom);
  return 1;
}

// "Failed to retrieve object name.\n", pushed at the administrator's level.
void ISP_ReportNoName(uint16_t line, const char *function) {
  ERR_PushMessageDefine(__FILE__, line, function, ERR_Error, ERR_Administrator, "Failed to retrieve object name.\n");
}

}  // namespace

uint32_t ISP_EvaluateGetObject(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t) {
  const ISP_Expression *path = call->Args;
  if (!path) {
    ISP_WrongNumberOfArguments("GetObject", "1");
    return 0;
  }
  if (!ISP_IsStringAtom(path)) {
    ISP_ObjectReport("GetObject", ", String expected as argument.\n");
    return 0;
  }
  OBJSYS_ObjectIdClass start = context ? *context : OBJSYS_ClearObjectId(), found = OBJSYS_ClearObjectId();
  if (!OBJSYS_GetObjectByPath(&start, path->Data, &found)) {
    GUI_StringClass message;
    message.AddString("GetObject, Failed to find object \"").AddString(path->Data).AddString("\".\n");
    ERR_PushMessage(ERR_Error, ERR_User, message.GetData());
    return 0;
  }
  return ISP_AnswerObject(call, &found);
}

uint32_t ISP_EvaluateThis(ISP_Expression *symbol, OBJSYS_ObjectIdClass *context, uint32_t) {
  const OBJSYS_ObjectIdClass self = context ? *context : OBJSYS_ClearObjectId();
  return ISP_AnswerObject(symbol, &self);
}

uint32_t ISP_EvaluateGlobal(ISP_Expression *symbol, OBJSYS_ObjectIdClass *, uint32_t) {
  return ISP_AnswerObject(symbol, ISP_GetGlobal());
}

uint32_t ISP_EvaluateGetChildren(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  if (!call->Args) {
    ISP_WrongNumberOfArguments("GetChildren", "1");
    return 0;
  }
  OBJSYS_ObjectIdClass id;
  if (!ISP_ObjectArgument("GetChildren", call->Args, &id)) return 0;
  // Only a live object of this machine has a child list here to read.
  OBJSYS_ObjectRecord *object = ISP_LocalObject(&id);
  if (!object) {
    ISP_ObjectReport("GetChildren", ", Invalid object id.\n");
    return 0;
  }
  // A copy taken under the child list's lock, so that children added or deleted meanwhile
  // leave the walk alone.
  OBJSYS_ChildList children;
  ISP_Expression *list = OBJSYS_CopyChildren(object, &children) ? ISP_CreateList() : nullptr;
  if (!list) {
    ISP_ObjectReport("GetChildren", ", Failed to read the children.\n");
    return 0;
  }
  ISP_Expression **tail = &list->Args;
  for (uint32_t i = 0; i < children.Count; i++) {
    ISP_Expression *child = ISP_CreateObject(&children.Data[i]);
    if (!child) {
      ISP_FreeExpressionDefine(list);
      return 0;
    }
    *tail = child;
    tail = &child->Next;
  }
  ISP_MoveResult(call, list);
  return 1;
}

uint32_t ISP_EvaluateGetObjectName(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  if (!call->Args) {
    ISP_WrongNumberOfArguments("GetObjectName", "1");
    return 0;
  }
  OBJSYS_ObjectIdClass id;
  if (!ISP_ObjectArgument("GetObjectName", call->Args, &id)) return 0;
  char *name = nullptr;
  if (!OBJSYS_GetObjectName(&id, &name)) {
    if (name) MEM_FreeMem(&name);
    ISP_ReportNoName((uint16_t)__LINE__, __func__);
    return 0;
  }
  return ISP_AnswerText(call, name);
}

uint32_t ISP_EvaluateGetRelativePath(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  const ISP_Expression *from = call->Args;
  const ISP_Expression *to = from ? from->Next : nullptr;
  if (!to) {
    ISP_WrongNumberOfArguments("GetRelativePath", "2");
    return 0;
  }
  OBJSYS_ObjectIdClass fromId, toId;
  if (!ISP_ObjectArgument("GetRelativePath", from, &fromId) || !ISP_ObjectArgument("GetRelativePath", to, &toId))
    return 0;
  char *path = nullptr;
  if (!OBJSYS_CreateRelativeObjectPath(&fromId, &toId, &path)) {
    if (path) MEM_FreeMem(&path);
    ISP_ReportNoName((uint16_t)__LINE__, __func__);
    return 0;
  }
  return ISP_AnswerText(call, path);
}

static const ISP_EvaluatorBinding ISP_NavigationEvaluators[] = {
    {ISP_IdGetObject, ISP_EvaluateGetObject},
    {ISP_IdThis, ISP_EvaluateThis},
    {ISP_IdGlobal, ISP_EvaluateGlobal},
    {ISP_IdGetChildren, ISP_EvaluateGetChildren},
    {ISP_IdGetObjectName, ISP_EvaluateGetObjectName},
    {ISP_IdGetRelativePath, ISP_EvaluateGetRelativePath},
};
ISP_BIND_EVALUATORS(ISP_NavigationEvaluators);
