// Assignment: Set and SetDelayed, and the family that finds the place an assignment changes or the name it defines.
#include "modules/isp/evaluate/assign/assign.h"

#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/string/string.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/evaluate_internal.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isp/isp_internal.h"

namespace {

// The attributes that belong to a symbol rather than to the value it holds: an assignment that
// replaces the value keeps them. Numeric, Constant and Determined describe the value and come
// with the new one.
constexpr uint16_t ISP_SymbolAttributes = ISP_FlagHoldFirst | ISP_FlagHoldRest | ISP_FlagFlat | ISP_FlagOrderless |
                                          ISP_FlagListable | ISP_FlagProtected | ISP_FlagLocked;

void ISP_ReportProtected(const char *name) {
  GUI_StringClass text;
  text.AddString("LeftSymbol, The protected symbol ").AddString(name).AddString(" cannot be modified.\n");
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "ISP_LeftEvaluateSymbol", ERR_Error, ERR_User, text.GetData());
}

// A symbol's place: the stored value where the chain of contexts holds one (its lock kept), the
// name to define otherwise. A protected symbol is refused.
uint32_t ISP_LeftSymbol(ISP_Expression **place, OBJSYS_ObjectIdClass *context, char **key, ISP_ContextData **held) {
  ISP_Expression *symbol = *place;
  if (!ISP_IsUserSymbol(symbol)) return 0;
  *place = nullptr;
  *key = symbol->Data;
  if (!context) return 1;
  ISP_ContextData *data = nullptr;
  OBJSYS_ObjectIdClass foundIn;
  ISP_Expression *value =
      ISP_LookupDefinition(context, symbol->Data, symbol->Length, "ISP_LeftEvaluateSymbol", &data, &foundIn);
  if (!value) return 1;
  if (value->Flags & ISP_FlagProtected) {
    ISP_ReportProtected(symbol->Data);
    ISP_LeaveContext(data, "ISP_LeftEvaluateSymbol");
    return 0;
  }
  *key = nullptr;
  *context = foundIn;
  *place = value;
  *held = data;
  return 1;
}

const ISP_TargetFamily ISP_AssignmentFamily = {ISP_LeftSymbol,
                                               "LeftPart",
                                               "LeftHead",
                                               "LeftContext",
                                               "ISP_LeftEvaluatePart",
                                               "ISP_LeftEvaluateHead",
                                               "ISP_LeftEvaluateContext",
                                               1};

uint32_t ISP_LeftEvaluate(ISP_Expression **place, OBJSYS_ObjectIdClass *context, char **key, uint32_t depth) {
  ISP_PrepareTarget(*place, context, depth);
  ISP_ContextData *held = nullptr;
  return ISP_LocateTarget(&ISP_AssignmentFamily, place, context, key, &held);
}

// 1 when the target names a definition itself (a symbol, perhaps in a Context[...]), not a part
// of one.
uint32_t ISP_NamesDefinition(const ISP_Expression *target) {
  while (!(target->Flags & ISP_FlagBuiltIn) && ISP_HasHeadId(target, ISP_IdContext) && target->Args &&
         target->Args->Next)
    target = target->Args->Next;
  return ISP_IsUserSymbol(target);
}

// What the two assignments differ in.
struct ISP_AssignmentKind {
  const char *Name;
  const char *Owner;
  uint32_t Delayed;
};
const ISP_AssignmentKind ISP_Immediate = {"Set", "ISP_EvaluateSet", 0};
const ISP_AssignmentKind ISP_Delayed = {"SetDelayed", "ISP_EvaluateSetDelayed", 1};

// A stored definition (or a part of one) becomes a copy of the value, under the lock of its
// context, which is left here. A definition keeps the attributes of its symbol.
uint32_t ISP_ChangePlace(const ISP_AssignmentKind &kind, ISP_Expression *call, ISP_Expression *place,
                         ISP_Expression *value, uint32_t definition, ISP_ContextData *held) {
  const uint16_t before = place->Flags;
  // A place that cannot be replaced (a static record, such as the head List of a list) fails the
  // assignment.
  if (!ISP_ReplaceExpressionDefine(place, value)) {
    ISP_LeaveContext(held, kind.Owner);
    return 0;
  }
  if (definition) {
    // Attributes that a copied built-in record brought along are the record's own, not the
    // symbol's.
    const uint16_t kept = (before & ISP_FlagBuiltIn) ? (ISP_FlagProtected | ISP_FlagLocked) : ISP_SymbolAttributes;
    place->Flags |= (uint16_t)(before & kept);
  }
  if (kind.Delayed)
    place->Flags |= ISP_FlagDelayed;
  else
    place->Flags &= (uint16_t)~ISP_FlagDelayed;
  ISP_MarkStoredValue(place);
  ISP_LeaveContext(held, kind.Owner);
  ISP_MoveResult(call, value);
  if (kind.Delayed) call->Flags |= ISP_FlagDelayed;
  return 1;
}

// A name whose Set<name> and Get<name> are bound into the object's own context (a variable of the
// object, such as the server root's RealTime) is that variable: "name = value" calls its setter
// with the value, and "name := value", which no setter can take, is refused naming the setter.
// 2 when the name is no such variable and the assignment goes on; else the outcome.
uint32_t ISP_AssignBoundVariable(const ISP_AssignmentKind &kind, ISP_Expression *call, const ISP_Expression *target,
                                 const ISP_Expression *value, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  if (!context || !ISP_IsUserSymbol(target)) return 2;
  const std::string setName = std::string("Set") + target->Data, getName = std::string("Get") + target->Data;
  ISP_ContextData *data = ISP_GetContextData(context);
  if (!data) return 2;
  ISP_BoundCall setter{nullptr, nullptr, nullptr}, getter{nullptr, nullptr, nullptr};
  ISP_EnterContext(data, kind.Owner);
  const ISP_Expression *set = ISP_FindDefinition(data, setName.c_str(), (uint32_t)setName.size() + 1);
  const ISP_Expression *get = ISP_FindDefinition(data, getName.c_str(), (uint32_t)getName.size() + 1);
  const uint32_t bound = set && get && ISP_ResolveCFunction(set, &setter) && ISP_ResolveCFunction(get, &getter);
  ISP_LeaveContext(data, kind.Owner);
  ISP_ReleaseContextData(data);
  if (!bound) return 2;
  if (kind.Delayed) {
    GUI_StringClass text;
    text.AddString(kind.Name)
        .AddString(", ")
        .AddString(target->Data)
        .AddString(" is a variable of the object; it is set with ");
    text.AddString(setName.c_str()).AddString("[value].\n");
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, kind.Owner, ERR_Error, ERR_User, text.GetData());
    return 0;
  }
  // The setter takes the value as the assignment has it, evaluated already.
  ISP_Expression *head = ISP_CreateSymbol(STR_StringDup(setName.c_str()), 0);
  ISP_Expression *setCall = head && head->Data ? ISP_CreateExpression(head) : nullptr;
  ISP_Expression *argument = setCall ? ISP_DupExpressionDefine(value) : nullptr;
  if (!argument) {
    if (!setCall) ISP_FreeExpressionDefine(head);
    ISP_FreeExpressionDefine(setCall);
    return 0;
  }
  setCall->Args = argument;
  if (!setter.Function(setCall, context, depth + 1, setter.Data)) {
    ISP_FreeExpressionDefine(setCall);
    return 0;
  }
  ISP_MoveResult(call, setCall);
  return 1;
}

uint32_t ISP_Assign(const ISP_AssignmentKind &kind, ISP_Expression *call, OBJSYS_ObjectIdClass *context,
                    uint32_t depth) {
  ISP_Expression *target = call->Args;
  ISP_Expression *value = target ? target->Next : nullptr;
  if (!value) {
    ISP_WrongNumberOfArgumentsDefine(__FILE__, (uint16_t)__LINE__, kind.Owner, kind.Name, "2");
    return 0;
  }
  const uint32_t variable = ISP_AssignBoundVariable(kind, call, target, value, context, depth);
  if (variable != 2) return variable;
  OBJSYS_ObjectIdClass id = *context;
  ISP_PrepareTarget(target, &id, depth);
  ISP_Expression *place = target;
  char *key = nullptr;
  ISP_ContextData *held = nullptr;
  if (!ISP_LocateTarget(&ISP_AssignmentFamily, &place, &id, &key, &held)) {
    if (!kind.Delayed)
      ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, kind.Owner, ERR_Error, ERR_User,
                            "Set, Only left expressions can be assigned to.\n");
    return 0;
  }
  // Text below the system level changes only the definitions of the object it was sent to.
  if (!ISP_CheckContextAccessDefine(__FILE__, (uint16_t)__LINE__, kind.Owner, &id, kind.Name)) {
    if (place) ISP_LeaveContext(held, kind.Owner);
    return 0;
  }
  if (place) return ISP_ChangePlace(kind, call, place, value, ISP_NamesDefinition(target), held);

  // A new name goes into the context the assignment runs in (or the one a Context[...] named).
  ISP_ContextData *data = ISP_GetContextData(&id);
  if (!data) {
    ISP_NoDefinitionsDefine(__FILE__, (uint16_t)__LINE__, kind.Owner, kind.Name);
    return 0;
  }
  const uint32_t keyLength = (uint32_t)std::strlen(key) + 1;
  ISP_EnterContext(data, kind.Owner);
  // Another thread may have defined the name since the search: the look and the insertion are
  // made under one hold of the lock, so that a store never holds a name twice.
  if (ISP_Expression *existing = ISP_FindDefinition(data, key, keyLength)) {
    uint32_t changed = 0;
    if (!(existing->Flags & ISP_FlagProtected)) {
      changed = ISP_ChangePlace(kind, call, existing, value, 1, data);
    } else {
      ISP_ReportProtected(key);
      ISP_LeaveContext(data, kind.Owner);
    }
    ISP_ReleaseContextData(data);
    return changed;
  }
  ISP_Expression *stored = ISP_DynamicExpressionDefine(ISP_DupExpressionDefine(value));
  if (!stored) {
    ISP_LeaveContext(data, kind.Owner);
    ISP_ReleaseContextData(data);
    return 0;
  }
  if (kind.Delayed)
    stored->Flags |= ISP_FlagDelayed;
  else
    stored->Flags &= (uint16_t)~ISP_FlagDelayed;
  ISP_MarkStoredValue(stored);
  if (!ISP_AddDefinition(data, key, keyLength, stored)) {
    ISP_FreeExpressionDefine(stored);
    ISP_LeaveContext(data, kind.Owner);
    ISP_ReleaseContextData(data);
    return 0;
  }
  ISP_MoveResult(call, value);
  if (kind.Delayed) call->Flags |= ISP_FlagDelayed;
  ISP_LeaveContext(data, kind.Owner);
  ISP_ReleaseContextData(data);
  return 1;
}

}  // namespace

uint32_t ISP_LeftEvaluateSymbol(ISP_Expression **place, OBJSYS_ObjectIdClass *context, char **key) {
  return ISP_LeftEvaluate(place, context, key, 0);
}
uint32_t ISP_LeftEvaluatePart(ISP_Expression **place, OBJSYS_ObjectIdClass *context, char **key) {
  return ISP_LeftEvaluate(place, context, key, 0);
}
uint32_t ISP_LeftEvaluateHead(ISP_Expression **place, OBJSYS_ObjectIdClass *context, char **key) {
  return ISP_LeftEvaluate(place, context, key, 0);
}
uint32_t ISP_LeftEvaluateContext(ISP_Expression **place, OBJSYS_ObjectIdClass *context, char **key) {
  return ISP_LeftEvaluate(place, context, key, 0);
}

uint32_t ISP_LeftEvaluateSymbolDef(ISP_Expression **place, OBJSYS_ObjectIdClass *context, char **key, uint32_t depth) {
  return ISP_LeftEvaluate(place, context, key, depth);
}

uint32_t ISP_EvaluateSet(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  return ISP_Assign(ISP_Immediate, call, context, depth);
}

uint32_t ISP_EvaluateSetDelayed(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  return ISP_Assign(ISP_Delayed, call, context, depth);
}

static const ISP_EvaluatorBinding ISP_AssignEvaluators[] = {{ISP_IdSet, ISP_EvaluateSet},
                                                            {ISP_IdSetDelayed, ISP_EvaluateSetDelayed}};
ISP_BIND_EVALUATORS(ISP_AssignEvaluators);
