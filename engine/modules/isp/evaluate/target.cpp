// Targets of assignments and of the structural built-ins: their index and object expressions evaluated first, then the walk to the place inside a stored value.
#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "modules/isp/evaluate/evaluate_internal.h"
#include "modules/isp/isp_internal.h"

namespace {

// name + ", Part " + n + " does not exist.\n" and the other reports of a walk, "Error", "User".
void ISP_ReportTarget(const char *function, const char *name, const char *text) {
  // The file and line pushed are this helper's own, so the function argument is what tells which
  // locator refused the target.
  GUI_StringClass message;
  message.AddString(name).AddString(text);
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_User, message.GetData());
}

void ISP_ReportMissingPart(const char *function, const char *name, int32_t index) {
  GUI_StringClass message;
  message.AddString(name).AddString(", Part ").AddInt(index).AddString(" does not exist.\n");
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_User, message.GetData());
}

// The target's form: the head's symbol id when it is a built-in record, else none.
uint32_t ISP_TargetForm(const ISP_Expression *target) {
  // ISP_SymbolIdCount matches no case of the switches on this form, so a target that is itself a
  // built-in record falls to their default.
  if (target->Flags & ISP_FlagBuiltIn) return (uint32_t)ISP_SymbolIdCount;
  const ISP_Expression *head = target->Head;
  return (head->Flags & ISP_FlagBuiltIn) ? (uint32_t)head->SymbolId : (uint32_t)ISP_SymbolIdCount;
}

// Resolves the first argument to a node, then steps down once per index: with f[a, g[b]] stored
// under x, Part[x, 2, 1] goes to g[b] and then to b. The place is written only after the last
// step, so a refused walk leaves it as it was. On success a context in held stays entered for the
// caller.
uint32_t ISP_LocatePart(const ISP_TargetFamily *family, ISP_Expression **place, OBJSYS_ObjectIdClass *context,
                        char **key, ISP_ContextData **held) {
  ISP_Expression *of = (*place)->Args;
  if (!of) {
    ISP_WrongNumberOfArgumentsDefine(__FILE__, (uint16_t)__LINE__, family->PartFunction, family->PartName,
                                     "at least 2");
    return 0;
  }
  ISP_Expression *node = of;
  if (!ISP_LocateTarget(family, &node, context, key, held)) return 0;
  if (!node) return 0;  // a name without a definition has no parts
  for (const ISP_Expression *index = of->Next; index; index = index->Next) {
    // This test comes before the index is read, so with DepthCheck even index 0, which otherwise
    // selects the head, is refused on a node without arguments.
    if (family->DepthCheck && !node->Args) {
      ISP_ReportTarget(family->PartFunction, family->PartName,
                       ", Part specification is longer than depth of object.\n");
      goto failed;
    }
    if (!ISP_HasHeadId(index, ISP_IdInteger) || (index->Flags & ISP_FlagBuiltIn)) {
      ISP_ReportTarget(family->PartFunction, "Part", ", Integer expected.\n");
      goto failed;
    }
    const int32_t n = ISP_GetInteger(index);
    if (n == 0) {
      node = node->Head;
      continue;
    }
    ISP_Expression *arg = nullptr;
    if (n > 0 && *held) {
      // Inside a stored value: through its index while nothing may change it.
      arg = ISP_StoredPart(*held, node, (uint32_t)n);
    } else {
      // A negative index ends in the missing-part report; it does not count from the end. For n =
      // 3 the loop follows Next twice.
      arg = n > 0 ? node->Args : nullptr;
      for (int32_t i = 1; arg && i < n; i++) arg = arg->Next;
    }
    if (!arg) {
      ISP_ReportMissingPart(family->PartFunction, family->PartName, n);
      goto failed;
    }
    node = arg;
  }
  *place = node;
  return 1;

failed:
  // Clearing held after leaving keeps the caller from leaving the same context again.
  ISP_LeaveContext(*held, family->PartFunction);
  *held = nullptr;
  return 0;
}

// Gives the located node's own head, not a copy, so a context in held stays entered here too.
uint32_t ISP_LocateHead(const ISP_TargetFamily *family, ISP_Expression **place, OBJSYS_ObjectIdClass *context,
                        char **key, ISP_ContextData **held) {
  ISP_Expression *node = (*place)->Args;
  if (!node) {
    ISP_WrongNumberOfArgumentsDefine(__FILE__, (uint16_t)__LINE__, family->HeadFunction, family->HeadName, "1");
    return 0;
  }
  if (!ISP_LocateTarget(family, &node, context, key, held)) return 0;
  if (!node) return 0;
  *place = node->Head;
  return 1;
}

// Replaces the caller's context id before the inner target is located, so the symbol locator
// receives the object's id. In nested forms the innermost object wins.
uint32_t ISP_LocateContext(const ISP_TargetFamily *family, ISP_Expression **place, OBJSYS_ObjectIdClass *context,
                           char **key, ISP_ContextData **held) {
  const ISP_Expression *object = (*place)->Args;
  ISP_Expression *inner = object ? object->Next : nullptr;
  if (!inner) {
    ISP_WrongNumberOfArgumentsDefine(__FILE__, (uint16_t)__LINE__, family->ContextFunction, family->ContextName, "2");
    return 0;
  }
  OBJSYS_ObjectIdClass id;
  switch (ISP_ExpressionToObjectId(object, &id)) {
    case ISP_ObjectIdNoObject:
      ISP_ReportTarget(family->ContextFunction, family->ContextName, ", Object identifier is expected as argument.\n");
      return 0;
    case ISP_ObjectIdMalformed:
      ISP_ReportTarget(family->ContextFunction, family->ContextName, ", Invalid object identifier.\n");
      return 0;
    default:
      break;
  }
  // The handle is used only once the handle table and the class chain say it names an
  // evaluation context of this machine.
  if (!ISP_IsLocalContext(&id)) {
    ISP_ReportTarget(family->ContextFunction, family->ContextName, ", Invalid object id.\n");
    return 0;
  }
  *context = id;
  *place = inner;
  return ISP_LocateTarget(family, place, context, key, held);
}

}  // namespace

// Must run before ISP_LocateTarget: the locators evaluate nothing, so an index such as i + 1 has
// to be an Integer by the time ISP_LocatePart tests it. The symbol itself is left unevaluated,
// since its name is wanted and not its value.
void ISP_PrepareTarget(ISP_Expression *target, const OBJSYS_ObjectIdClass *context, uint32_t depth) {
  switch (ISP_TargetForm(target)) {
    case ISP_IdPart:
      if (ISP_Expression *of = target->Args) {
        // In Part[Context[obj, Part[x, i]], j], i is evaluated in the context of obj, but j in the
        // outer one.
        ISP_PrepareTarget(of, context, depth);
        for (ISP_Expression *index = of->Next; index; index = index->Next)
          ISP_EvaluateDef(index, const_cast<OBJSYS_ObjectIdClass *>(context), depth);
      }
      return;
    case ISP_IdHead:
      if (target->Args) ISP_PrepareTarget(target->Args, context, depth);
      return;
    case ISP_IdContext: {
      ISP_Expression *object = target->Args;
      if (!object) return;
      ISP_EvaluateDef(object, const_cast<OBJSYS_ObjectIdClass *>(context), depth);
      OBJSYS_ObjectIdClass id;
      // An unusable object is passed over silently here; ISP_LocateContext reads the same node
      // again and reports it.
      if (object->Next && ISP_ExpressionToObjectId(object, &id) == ISP_ObjectIdRead && ISP_IsLocalContext(&id))
        ISP_PrepareTarget(object->Next, &id, depth);
      return;
    }
    default:
      return;
  }
}

uint32_t ISP_LocateTarget(const ISP_TargetFamily *family, ISP_Expression **place, OBJSYS_ObjectIdClass *context,
                          char **key, ISP_ContextData **held) {
  switch (ISP_TargetForm(*place)) {
    case ISP_IdSymbol:
      // The recursion ends here: Part and Head reach their symbol through the first argument,
      // Context through the second.
      return family->LocateSymbol(place, context, key, held);
    case ISP_IdPart:
      return ISP_LocatePart(family, place, context, key, held);
    case ISP_IdHead:
      return ISP_LocateHead(family, place, context, key, held);
    case ISP_IdContext:
      return ISP_LocateContext(family, place, context, key, held);
    default:
      return 0;  // no left expression: refused without a report of its own
  }
}
