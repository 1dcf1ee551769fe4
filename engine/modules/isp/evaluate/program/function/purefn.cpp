// Pure functions: application of Function in its body form with slots and in its parameter form with names or a
// pattern, and the slot copy.
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/evaluate/evaluate_internal.h"
#include "modules/isp/evaluate/quick.h"
#include "modules/isp/evaluate/stack.h"
#include "modules/isp/evaluate/program/match.h"
#include "modules/isp/isp_internal.h"

namespace {

void ISP_ReportFunction(const char *function, const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_User, text);
}

// A deep copy of what the Slot expression selects in the call: Slot[0] the call's head (the
// Function expression), Slot[n] its n-th argument. Null after a report.
ISP_Expression *ISP_EvaluateSlot(const ISP_Expression *slot, const ISP_Expression *call) {
  const ISP_Expression *index = slot->Args;
  if (!index) {
    ISP_WrongNumberOfArguments("Slot", "1");
    return nullptr;
  }
  if (!call->Args) {
    ISP_ReportFunction(__func__, "Slot, Part specification is longer than depth of object.\n");
    return nullptr;
  }
  if (!ISP_HasHeadId(index, ISP_IdInteger)) {
    ISP_ReportFunction(__func__, "Slot, Positive integer expected as argument.\n");
    return nullptr;
  }
  const int32_t n = ISP_GetInteger(index);
  const ISP_Expression *selected = nullptr;
  if (n == 0) {
    selected = call->Head;
  } else if (n > 0) {
    selected = call->Args;
    for (int32_t i = 1; selected && i < n; i++) selected = selected->Next;
  }
  if (!selected) {
    GUI_StringClass text;
    text.AddString("Slot, Part ").AddInt(n).AddString(" does not exist.\n");
    ISP_ReportFunction(__func__, text.GetData());
    return nullptr;
  }
  return ISP_DupExpressionDefine(selected);
}

uint32_t ISP_CopySlots(const ISP_Expression *node, const ISP_Expression *call, ISP_Expression **copy);

// The copy of one node (its siblings aside): a slot becomes its selection, a nested Function is
// copied as it is, any other node is rebuilt from the copies of its head and arguments.
ISP_Expression *ISP_CopySlotsNode(const ISP_Expression *node, const ISP_Expression *call) {
  if (ISP_IsStatic(node)) return const_cast<ISP_Expression *>(node);
  if (ISP_HasHeadId(node, ISP_IdSlot)) return ISP_EvaluateSlot(node, call);
  if (ISP_HasHeadId(node, ISP_IdFunction)) return ISP_DupExpressionDefine(node);
  ISP_Expression *head = nullptr, *args = nullptr;
  if (!ISP_CopySlots(node->Head, call, &head)) return nullptr;
  if (!ISP_CopySlots(node->Args, call, &args)) {
    ISP_FreeExpressionDefine(head);
    return nullptr;
  }
  // Owned data gets a block of its own; data that is not owned is shared.
  const uint32_t owned = node->Length && ISP_OwnsData(node);
  char *data = owned ? (char *)MEM_GetMem(node->Length) : node->Data;
  if (owned && data) std::memcpy(data, node->Data, node->Length);
  ISP_Expression *copy = data || !owned ? ISP_NewExpressionDefine() : nullptr;
  if (!copy) {
    if (owned && data) MEM_FreeMem(&data);
    ISP_FreeExpressionDefine(head);
    ISP_FreeFullExpressionDefine(args);
    return nullptr;
  }
  *copy = *node;
  copy->Next = nullptr;
  copy->Spare = 0;
  copy->Data = data;
  copy->Head = head;
  copy->Args = args;
  return copy;
}

// Copies the node and its following siblings into *copy (null for none). 0 after a report, with
// nothing of the copy left behind.
uint32_t ISP_CopySlots(const ISP_Expression *node, const ISP_Expression *call, ISP_Expression **copy) {
  *copy = nullptr;
  ISP_Expression **tail = copy;
  for (; node; node = node->Next) {
    ISP_Expression *part = ISP_CopySlotsNode(node, call);
    // A shared static selection that gets siblings must be a writable copy.
    if (part && node->Next && ISP_IsStatic(part)) part = ISP_DynamicExpressionDefine(part);
    if (!part) {
      ISP_FreeFullExpressionDefine(*copy);
      *copy = nullptr;
      return 0;
    }
    *tail = part;
    tail = &part->Next;
  }
  return 1;
}

// The parameter list against the call, which reads {a1, ..., an}: symbols are bound to the
// argument in their place; at the first element that is not a symbol the whole list is matched
// as one pattern against the whole call.
uint32_t ISP_MatchParameters(ISP_Expression *call, const ISP_Expression *parameters, ISP_BindingTable *bindings,
                             OBJSYS_ObjectIdClass *context, uint32_t depth) {
  if (!ISP_HasHeadId(parameters, ISP_IdList) || (parameters->Flags & ISP_FlagBuiltIn)) {
    ISP_ReportFunction("ISP_FillParameters", "Function, Awaiting list of parameters as first argument.\n");
    return 0;
  }
  ISP_Expression *argument = call->Args;
  uint32_t bound = 0;
  for (const ISP_Expression *p = parameters->Args; p; p = p->Next, argument = argument->Next, bound++) {
    if (!argument) {
      GUI_StringClass text;
      text.AddString("Function, Only ").AddUnsigned(bound).AddString(" parameters given.\n");
      ISP_ReportFunction("ISP_FillParameters", text.GetData());
      return 0;
    }
    if (!ISP_HasHeadId(p, ISP_IdSymbol) || !p->Data || p->Args) {
      ISP_MatchState state(context, bindings, depth);
      if (ISP_MatchExpression(call, parameters, &state)) return 1;
      if (!state.Failed) ISP_ReportFunction(__func__, "Function, Arguments do not match.\n");
      return 0;
    }
    // A name given twice fails without a message of its own.
    if (ISP_FindBinding(bindings, p) || !ISP_AddBinding(bindings, p, ISP_Binding{argument, argument->Next})) return 0;
  }
  return 1;
}

// Function[body][args]: the body copied with its slots replaced; the function and the arguments go.
uint32_t ISP_ApplyBodyForm(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  ISP_Expression *body = nullptr;
  if (!ISP_CopySlots(call->Head->Args, call, &body)) return 0;
  ISP_ReleaseExpression(call->Head);
  ISP_FreeFullExpressionDefine(call->Args);
  call->Head = nullptr;
  call->Args = nullptr;
  const uint32_t result = ISP_EvaluateDef(body, context, depth + 1);
  ISP_MoveResult(call, body);
  return result;
}

// A parameter list {p1, ..., pk} of at most ISP_ParameterBindingsMax distinct plain names: its
// names bound to the call's arguments in place, without a bindings table. 0 when the list is of
// another kind (the table and the matcher then take it).
uint32_t ISP_IsPlainParameterList(const ISP_Expression *parameters) {
  if (!ISP_HasHeadId(parameters, ISP_IdList) || (parameters->Flags & ISP_FlagBuiltIn)) return 0;
  uint32_t count = 0;
  for (const ISP_Expression *p = parameters->Args; p; p = p->Next, count++) {
    if (count == ISP_ParameterBindingsMax || !ISP_HasHeadId(p, ISP_IdSymbol) || !p->Data || p->Args) return 0;
    for (const ISP_Expression *q = parameters->Args; q != p; q = q->Next)
      if (q->Length == p->Length && std::memcmp(q->Data, p->Data, p->Length) == 0) return 0;
  }
  return 1;
}

// Binds the plain names of the list to the call's arguments in order.
uint32_t ISP_BindPlainParameters(ISP_Expression *call, const ISP_Expression *parameters,
                                 ISP_ParameterBindings *bindings) {
  ISP_Expression *argument = call->Args;
  bindings->Count = 0;
  for (const ISP_Expression *p = parameters->Args; p; p = p->Next, argument = argument->Next) {
    if (!argument) {
      GUI_StringClass text;
      text.AddString("Function, Only ").AddUnsigned(bindings->Count).AddString(" parameters given.\n");
      ISP_ReportFunction("ISP_FillParameters", text.GetData());
      return 0;
    }
    bindings->Names[bindings->Count] = p;
    bindings->Runs[bindings->Count] = ISP_Binding{argument, argument->Next};
    bindings->Count++;
  }
  return 1;
}

// Takes the function apart for an application: the call's head becomes List, and the
// parameters and the body (anything after it dropped) are handed back, each on its own.
void ISP_TakeParameterForm(ISP_Expression *call, ISP_Expression **parameters, ISP_Expression **body) {
  ISP_Expression *function = call->Head;
  *parameters = function->Args;
  *body = (*parameters)->Next;
  function->Args = nullptr;
  ISP_ReleaseExpression(function);
  call->Head = ISP_StaticExpression(ISP_IdList);
  (*parameters)->Next = nullptr;
  if ((*body)->Next) {
    ISP_FreeFullExpressionDefine((*body)->Next);
    (*body)->Next = nullptr;
  }
}

// The body must stay one expression: a name bound to a run of other than one cannot stand there.
uint32_t ISP_BodyIsOneExpression(const ISP_Expression *body) {
  if (body && !body->Next) return 1;
  uint32_t count = 0;
  for (const ISP_Expression *e = body; e; e = e->Next) count++;
  GUI_StringClass text;
  text.AddString("Function, A sequence of ").AddUnsigned(count).AddString(" expressions cannot stand as the body.\n");
  ISP_ReportFunction("ISP_ApplyParameterForm", text.GetData());
  return 0;
}

// The substituted body, when its binding succeeded, takes the place of the call's arguments and
// is evaluated as the result; otherwise it is released and the call reads {a1, ..., an}.
uint32_t ISP_EvaluateBoundBody(ISP_Expression *call, ISP_Expression *body, uint32_t ok,
                               OBJSYS_ObjectIdClass *context, uint32_t depth) {
  if (!ok) {
    ISP_FreeFullExpressionDefine(body);
    return 0;
  }
  ISP_FreeFullExpressionDefine(call->Args);
  call->Args = nullptr;
  const uint32_t result = ISP_EvaluateDef(body, context, depth + 1);
  ISP_MoveResult(call, body);
  return result;
}

// Function[{p1, ..., pk}, body][args] with plain names: as ISP_ApplyParameterForm.
uint32_t ISP_ApplyPlainParameters(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  ISP_Expression *parameters = nullptr, *body = nullptr;
  ISP_TakeParameterForm(call, &parameters, &body);
  ISP_ParameterBindings bindings;
  uint32_t ok = ISP_BindPlainParameters(call, parameters, &bindings) && ISP_SubstituteParameters(&body, bindings);
  ISP_FreeExpressionDefine(parameters);
  ok = ok && ISP_BodyIsOneExpression(body);
  return ISP_EvaluateBoundBody(call, body, ok, context, depth);
}

// Function[{p1, ..., pk}, body][args]: the function is consumed; its body, with the bound names
// written in, becomes the result. After a failure the call reads {a1, ..., an}.
uint32_t ISP_ApplyParameterForm(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  if (ISP_IsPlainParameterList(call->Head->Args)) return ISP_ApplyPlainParameters(call, context, depth);
  ISP_BindingTable *bindings = ISP_CreateBindings();
  if (!bindings) return 0;
  ISP_Expression *parameters = nullptr, *body = nullptr;
  ISP_TakeParameterForm(call, &parameters, &body);
  uint32_t ok =
      ISP_MatchParameters(call, parameters, bindings, context, depth) && ISP_SubstituteBindings(&body, bindings);
  ISP_FreeExpressionDefine(parameters);
  ok = ok && ISP_BodyIsOneExpression(body);
  ISP_DestroyBindings(bindings);
  return ISP_EvaluateBoundBody(call, body, ok, context, depth);
}

// 1 when no node of the tree (of at most a few hundred nodes) is a slot: its slot copy is then a
// plain copy.
uint32_t ISP_HasNoSlots(const ISP_Expression *tree) {
  const ISP_Expression *pending[256];
  uint32_t count = 0, seen = 0;
  pending[count++] = tree;
  while (count) {
    const ISP_Expression *node = pending[--count];
    if (++seen > 256) return 0;
    if (ISP_HasHeadId(node, ISP_IdSlot) || ISP_HasHeadId(node, ISP_IdSlotSequence)) return 0;
    if (ISP_IsStatic(node) || ISP_IsBuiltInRecord(node)) continue;
    if (node->Head) {
      if (count == 256) return 0;
      pending[count++] = node->Head;
    }
    for (const ISP_Expression *arg = node->Args; arg; arg = arg->Next) {
      if (count == 256) return 0;
      pending[count++] = arg;
    }
  }
  return 1;
}

// f[] with f's immediate definition Function[body] and no slot in the body: the body copied
// alone from the stored definition (the slot copy of a body without slots), evaluated one level
// deeper as the application of the copied value would evaluate it; a body that is a quick step
// (x = number) is done straight, its number the call's value. The body is read from the value's
// shadow, made at the first call and kept while the value stays as it is, so that a quick step
// takes no copy and the lock is let go of before it runs.
uint32_t ISP_ApplyStoredBody(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  ISP_Expression *symbol = call->Head;
  ISP_QuickNumber number;
  // The same call made here before, remembered by the context with what its look-ups found.
  if (ISP_RunRememberedStep(symbol, context, depth + 1, &number)) {
    ISP_WriteQuickNumber(call, number);
    return ISP_StoredDone;
  }
  const uint64_t generation = ISP_CurrentGeneration();
  ISP_ContextData *held = nullptr;
  OBJSYS_ObjectIdClass foundIn;
  const ISP_Expression *function =
      ISP_LookupDefinitionToRead(context, symbol->Data, symbol->Length, "ISP_EvaluateSymbol", &held, &foundIn);
  if (!function) return ISP_StoredNotApplied;
  const ISP_Expression *head = function->Head;
  const ISP_Expression *body = function->Args;
  const uint32_t fits = !(function->Flags & (ISP_FlagDelayed | ISP_FlagBuiltIn | ISP_FlagUserCode |
                                             ISP_FlagHoldFirst | ISP_FlagHoldRest)) &&
                        !function->Data && head && ISP_IsBuiltInRecord(head) && head->SymbolId == ISP_IdFunction &&
                        !(head->Flags & ISP_FlagUserCode) && body && !body->Next && !ISP_IsStatic(body);
  // A function of the evaluation's own context whose body is a step on a name of that context
  // runs straight from the stored body, under the lock the look-up holds; the context remembers
  // the call for the next time.
  ISP_Expression *place = nullptr;
  if (fits && OBJSYS_ResolveRootHandle(foundIn.handle) == OBJSYS_ResolveRootHandle(context->handle) &&
      ISP_QuickStepInHeld(body, context, held, depth + 1, &number, &place)) {
    ISP_RememberStep(held, symbol->Data, symbol->Length, function, place, generation);
    ISP_LeaveContext(held, "ISP_EvaluateSymbol");
    ISP_WriteQuickNumber(call, number);
    return ISP_StoredDone;
  }
  // Only a body without slots is ever given a shadow here: one found needs no walk for slots.
  ISP_Shadow *shadow = fits ? ISP_TakeShadow(held, function, body, 0) : nullptr;
  const uint32_t noSlots = shadow || (fits && ISP_HasNoSlots(body));
  if (noSlots && !shadow) shadow = ISP_TakeShadow(held, function, body, 1);
  // Without a shadow (one too large or owning a text, a value that may change now) the body is
  // copied from the stored value itself.
  ISP_Expression *copy = noSlots && !shadow ? ISP_DupExpressionDefine(body) : nullptr;
  ISP_LeaveContext(held, "ISP_EvaluateSymbol");
  if (!noSlots) return ISP_StoredNotApplied;
  if (shadow) {
    const ISP_Expression *stands = ISP_ShadowNode(shadow);
    const uint32_t quick = ISP_QuickStep(stands, context, depth + 1, &number);
    if (!quick) copy = ISP_DupExpressionDefine(stands);
    ISP_ReleaseShadow(shadow);
    if (quick) {
      ISP_WriteQuickNumber(call, number);
      return ISP_StoredDone;
    }
  } else if (copy && ISP_QuickStep(copy, context, depth + 1, &number)) {
    ISP_FreeExpressionDefine(copy);
    ISP_WriteQuickNumber(call, number);
    return ISP_StoredDone;
  }
  if (!copy) return ISP_StoredNotApplied;
  ISP_ReleaseExpression(symbol);
  call->Head = nullptr;
  const uint32_t result = ISP_EvaluateDef(copy, context, depth + 1);
  ISP_MoveResult(call, copy);
  return result ? ISP_StoredDone : ISP_StoredFailed;
}

}  // namespace

uint32_t ISP_EvaluateFunction(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  if (depth >= ISP_GetRecursionLimit()) {
    ISP_ReportRecursionLimit("Function");
    return 0;
  }
  // Function[] has neither body nor parameter list.
  const ISP_Expression *first = call->Head->Args;
  if (!first) {
    ISP_WrongNumberOfArguments("Function", "1 or 2");
    return 0;
  }
  return first->Next ? ISP_ApplyParameterForm(call, context, depth) : ISP_ApplyBodyForm(call, context, depth);
}

namespace {

// 1 when a call of the user symbol at the depth may be applied straight from its stored Function:
// the quick forms may run, the symbol is not stored code, the depth is below the limit and
// Function and Symbol are bound to their own evaluators.
uint32_t ISP_MayApplyStored(const ISP_Expression *symbol, uint32_t depth) {
  if (!ISP_QuickAllowed() || (symbol->Flags & ISP_FlagUserCode) || depth >= ISP_GetRecursionLimit()) return 0;
  const ISP_BuiltinEntry &row = ISP_SymbolIdTable[ISP_IdFunction];
  return row.Kind == ISP_KindCallOfCall && row.Evaluator == ISP_EvaluateFunction &&
         ISP_SymbolIdTable[ISP_IdSymbol].Evaluator == ISP_EvaluateSymbol;
}

}  // namespace

uint32_t ISP_EvaluateRememberedCall(const ISP_Expression *call, OBJSYS_ObjectIdClass *context) {
  // What the evaluation of a copy of f[] checks on its way to the stored Function (a member of
  // the object is never remembered by a context that holds a definition of f); an evaluation
  // under a budget takes the ordinary way, which counts its steps.
  const ISP_Expression *symbol = call->Head;
  if (!context || ISP_Access.Running || (call->Flags & (ISP_FlagUserCode | ISP_FlagBuiltIn)) || call->Args ||
      call->Data || !symbol || (symbol->Flags & ISP_FlagBuiltIn) || !ISP_IsUserSymbol(symbol) || !ISP_StackRoomLeft() ||
      !ISP_MayApplyStored(symbol, 0))
    return 0;
  ISP_QuickNumber number;
  return ISP_RunRememberedStep(symbol, context, 1, &number);
}

uint32_t ISP_ApplyStoredFunction(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  ISP_Expression *symbol = call->Head;
  if (!ISP_MayApplyStored(symbol, depth)) return ISP_StoredNotApplied;
  // The arguments are numbers, symbols that hold numbers and sums, products and differences of
  // them: reading them changes nothing, so they are read first, without a lock held, and written
  // in once the definition is known to evaluate them.
  ISP_QuickNumber values[ISP_ParameterBindingsMax];
  uint32_t count = 0;
  for (const ISP_Expression *arg = call->Args; arg; arg = arg->Next, count++)
    if (count == ISP_ParameterBindingsMax || ISP_IsStatic(arg) || !ISP_QuickNumberOf(arg, context, &values[count], depth))
      return ISP_StoredNotApplied;
  if (!count) return ISP_ApplyStoredBody(call, context, depth);

  ISP_ContextData *held = nullptr;
  const ISP_Expression *function =
      ISP_LookupDefinitionToRead(context, symbol->Data, symbol->Length, "ISP_EvaluateSymbol", &held, nullptr);
  if (!function) return ISP_StoredNotApplied;
  // The copy of the value would carry its flags: no Hold attribute, no mark of stored code, and
  // the head Function itself (whose evaluator then applies it).
  const ISP_Expression *head = function->Head;
  const ISP_Expression *parameters = function->Args;
  const ISP_Expression *body = parameters ? parameters->Next : nullptr;
  if ((function->Flags & (ISP_FlagDelayed | ISP_FlagBuiltIn | ISP_FlagUserCode | ISP_FlagHoldFirst |
                          ISP_FlagHoldRest)) ||
      function->Data || !head || !ISP_IsBuiltInRecord(head) || head->SymbolId != ISP_IdFunction ||
      (head->Flags & ISP_FlagUserCode) || !body || body->Next || !ISP_IsPlainParameterList(parameters) ||
      ISP_CountArguments(parameters) != count) {
    ISP_LeaveContext(held, "ISP_EvaluateSymbol");
    return ISP_StoredNotApplied;
  }
  count = 0;
  for (ISP_Expression *arg = call->Args; arg; arg = arg->Next) ISP_WriteQuickNumber(arg, values[count++]);
  // The cached form of the definition computes the value without any copy; when it gives up on
  // the way, the call is applied from a copy with forms switched off below it.
  uint32_t formsOff = 0;
  switch (ISP_ApplyCachedForm(call, function, held, context, depth)) {
    case ISP_FormApplied:
      return ISP_StoredDone;
    case ISP_FormAbandoned:
      // The lock went with the try: the definition is looked up again.
      formsOff = 1;
      function =
          ISP_LookupDefinitionToRead(context, symbol->Data, symbol->Length, "ISP_EvaluateSymbol", &held, nullptr);
      if (!function) return ISP_StoredNotApplied;
      parameters = function->Args;
      body = parameters ? parameters->Next : nullptr;
      if ((function->Flags & (ISP_FlagDelayed | ISP_FlagBuiltIn | ISP_FlagUserCode | ISP_FlagHoldFirst |
                              ISP_FlagHoldRest)) ||
          function->Data || function->Head != head || !body || body->Next ||
          !ISP_IsPlainParameterList(parameters) || ISP_CountArguments(parameters) != count) {
        ISP_LeaveContext(held, "ISP_EvaluateSymbol");
        return ISP_StoredNotApplied;
      }
      break;
    default:
      break;
  }
  ISP_ParameterBindings bindings;
  bindings.Count = 0;
  ISP_Expression *argument = call->Args;
  for (const ISP_Expression *p = parameters->Args; p; p = p->Next, argument = argument->Next) {
    bindings.Names[bindings.Count] = p;
    bindings.Runs[bindings.Count] = ISP_Binding{argument, argument->Next};
    bindings.Count++;
  }
  ISP_Expression *copy = nullptr;
  const uint32_t made = ISP_CopyWithParameters(body, bindings, &copy);
  ISP_LeaveContext(held, "ISP_EvaluateSymbol");
  if (made == ISP_CopyNotMade) return ISP_StoredNotApplied;
  // As the application of the copied value: the call reads {a1, ..., an} once the function is
  // consumed, and then becomes the value of the body.
  ISP_ReleaseExpression(symbol);
  call->Head = ISP_StaticExpression(ISP_IdList);
  if (made == ISP_CopyFailed) return ISP_StoredFailed;
  ISP_FreeFullExpressionDefine(call->Args);
  call->Args = nullptr;
  uint32_t result = 0;
  if (formsOff) {
    ISP_QuickOffScope off;
    result = ISP_EvaluateDef(copy, context, depth + 1);
  } else {
    result = ISP_EvaluateDef(copy, context, depth + 1);
  }
  ISP_MoveResult(call, copy);
  return result ? ISP_StoredDone : ISP_StoredFailed;
}

ISP_Expression *ISP_SubstituteSlots(const ISP_Expression *node, const ISP_Expression *call) {
  ISP_Expression *copy = nullptr;
  return ISP_CopySlots(node, call, &copy) ? copy : nullptr;
}

static const ISP_EvaluatorBinding ISP_PureFunctionEvaluators[] = {{ISP_IdFunction, ISP_EvaluateFunction}};
ISP_BIND_EVALUATORS(ISP_PureFunctionEvaluators);
