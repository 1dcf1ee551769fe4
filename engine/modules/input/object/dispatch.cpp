// Event dispatch: the event expressions Pressed, Released and Analog built from their prototypes and evaluated in the
// bound objects' contexts.
#include <initializer_list>

#include "kernel/error/error.h"
#include "modules/input/input_internal.h"
#include "modules/isp/evaluate/access.h"
#include "modules/objsys/handle/handle.h"

namespace {

// The prototypes, made by the module's start-up: Pressed[], Released[] and Analog[0.].
ISP_Expression *INP_PressedPrototype = nullptr;
ISP_Expression *INP_ReleasedPrototype = nullptr;
ISP_Expression *INP_AnalogPrototype = nullptr;

// Dispatches nested on this thread. A binding whose function sends the event on again would
// otherwise nest until the stack ends.
enum : uint32_t { INP_MaxDispatchNesting = 64 };
thread_local uint32_t INP_DispatchNesting = 0;

// A head symbol over a constant name, neither copied nor freed.
ISP_Expression *INP_Prototype(const char *name) {
  ISP_Expression *head = ISP_CreateSymbol(const_cast<char *>(name), 1);
  ISP_Expression *prototype = head ? ISP_CreateExpression(head) : nullptr;
  if (!prototype) ISP_FreeExpressionDefine(head);
  return prototype;
}

// The event's expression for one binding: Analog[value, source, parameter] for an analog event,
// else Pressed[source, parameter] or Released[source, parameter]; without a parameter the last
// argument is left out. Null when memory ran out.
ISP_Expression *INP_EventExpression(const INP_EventData &event, const ISP_Expression *parameter) {
  const ISP_Expression *prototype = event.Analog  ? INP_AnalogPrototype
                                    : event.Value ? INP_PressedPrototype
                                                  : INP_ReleasedPrototype;
  ISP_Expression *expression = prototype ? ISP_DupExpressionDefine(prototype) : nullptr;
  ISP_Expression *source = expression ? ISP_CreateObject(&event.AtomId) : nullptr;
  ISP_Expression *copy = source && parameter ? ISP_DupExpressionDefine(parameter) : nullptr;
  if (!source || (parameter && !copy)) {
    ISP_FreeExpressionDefine(expression);
    ISP_FreeExpressionDefine(source);
    return nullptr;
  }
  source->Next = copy;
  if (event.Analog) {
    ISP_SetReal(expression->Args, (double)INP_GetAnalogValue(event));
    expression->Args->Next = source;
  } else {
    expression->Args = source;
  }
  return expression;
}

// The end of a dispatch, with the set's lock held: the outermost one puts an assigned list in
// force. 1 when the set was orphaned and is now to be freed by the caller, once the lock is let go.
uint32_t INP_EndDispatch(INP_BindingSet *set) {
  if (--set->Dispatching) return 0;
  if (set->Orphaned) return 1;
  if (INP_BindingList *pending = set->Pending) {
    set->Pending = nullptr;
    INP_ClearBindings(&set->List);
    MEM_WriteAccessDllClass<INP_Binding> from(pending, "INP_DispatchEvent");
    for (INP_Binding *binding = from.First(); binding; binding = from.Next())
      if (!set->List.Append(*binding)) {
        ISP_FreeExpressionDefine(binding->Parameter);
        ERR_PushMessage(ERR_Error, ERR_Administrator, "INP_SetBindList, Insufficient memory for binding.\n");
      }
    from.Clear();
    from.Close();
    INP_DeleteRecord(pending);
  }
  return 0;
}

}  // namespace

uint32_t INP_CreateEventExpressions() {
  INP_FreeEventExpressions();
  INP_PressedPrototype = INP_Prototype("Pressed");
  INP_ReleasedPrototype = INP_Prototype("Released");
  INP_AnalogPrototype = INP_Prototype("Analog");
  const double zero = 0.0;
  ISP_Expression *value = INP_AnalogPrototype ? ISP_CreateDouble(&zero) : nullptr;
  if (value) INP_AnalogPrototype->Args = value;
  if (INP_PressedPrototype && INP_ReleasedPrototype && value) return 1;
  INP_FreeEventExpressions();
  ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to create event expressions.\n");
  return 0;
}

void INP_FreeEventExpressions() {
  for (ISP_Expression **prototype : {&INP_PressedPrototype, &INP_ReleasedPrototype, &INP_AnalogPrototype}) {
    ISP_FreeExpressionDefine(*prototype);
    *prototype = nullptr;
  }
}

uint32_t INP_DispatchEvent(INP_InputRecord *record, const INP_EventData &event) {
  INP_BindingSet *set = record->Bindings;
  if (!set) return 0;
  if (INP_DispatchNesting >= INP_MaxDispatchNesting) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Too many nested input events.\n");
    return 0;
  }
  INP_DispatchNesting++;
  uint32_t orphaned = 0;
  {
    // Held while the expressions are evaluated: a list assigned meanwhile on this thread waits in
    // the set, and one assigned on another thread waits for the lock.
    MEM_WriteAccessDllClass<INP_Binding> guard(&set->List, "INP_DispatchEvent");
    set->Dispatching++;
    for (const INP_Binding *binding = guard.Last(); binding; binding = guard.Next()) {
      if (!INP_IsActiveContext(binding->Context)) continue;
      // A target deleted since the list was assigned is left out.
      OBJSYS_ObjectIdClass target = binding->Target;
      if (!OBJSYS_LookupObjectHandle(target.handle)) continue;
      ISP_Expression *expression = INP_EventExpression(event, binding->Parameter);
      if (!expression) continue;
      {
        // The bindings run with no more rights than the evaluation that assigned them had.
        ISP_EvaluationLevelScope level(binding->Level);
        ISP_Evaluate(expression, &target);
      }
      ISP_FreeExpressionDefine(expression);
    }
    orphaned = INP_EndDispatch(set);
  }
  if (orphaned) INP_DestroyBindingSet(set);
  INP_DispatchNesting--;
  return 1;
}
