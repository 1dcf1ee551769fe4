// The bindings of an input object: the set that holds them, and the member BindList that parses InputBind[target,
// "context", parameter] lists and reads them back.
#include <cmath>
#include <initializer_list>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/input/input_internal.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/objsys/handle/handle.h"

namespace {

typedef MEM_WriteAccessDllClass<INP_Binding> INP_BindingGuard;

const char INP_BindingForm[] = "BindList, Binding must be of form InputBind[TargetObject, ContextName, Parameter].\n";

uint32_t INP_RefuseBinding(const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "INP_SetBindList", ERR_Error, ERR_User, text);
  return 0;
}

uint32_t INP_IsIntegerAtom(const ISP_Expression *e) {
  return e && !(e->Flags & ISP_FlagBuiltIn) && ISP_HasHeadId(e, ISP_IdInteger);
}

// n truncated toward zero, taken modulo 2^bits; n finite.
uint32_t INP_TruncatedModulo(double n, double modulus) {
  double rest = std::fmod(std::trunc(n), modulus);
  if (rest < 0) rest += modulus;
  return (uint32_t)rest;
}

// Object[driver, address, handle] of a local object that exists: driver and handle Integers, the
// address a finite Real (its low 32 bits the value truncated, its high 16 bits the value over
// 2^32 truncated), nothing after them. 1 with the id, or 0 after the report.
uint32_t INP_ParseTarget(const ISP_Expression *object, OBJSYS_ObjectIdClass *id) {
  if ((object->Flags & ISP_FlagBuiltIn) || !ISP_HasHeadId(object, ISP_IdObject))
    return INP_RefuseBinding("INP_SetBindList, Object identifier is expected as argument.\n");
  const ISP_Expression *driver = object->Args;
  const ISP_Expression *address = driver ? driver->Next : nullptr;
  const ISP_Expression *handle = address ? address->Next : nullptr;
  const bool form = INP_IsIntegerAtom(driver) && address && !(address->Flags & ISP_FlagBuiltIn) &&
                    ISP_HasHeadId(address, ISP_IdReal) && std::isfinite(ISP_GetReal(address)) &&
                    INP_IsIntegerAtom(handle) && !handle->Next;
  if (!form) return INP_RefuseBinding("INP_SetBindList, Invalid object identifier.\n");
  const double value = ISP_GetReal(address);
  *id = OBJSYS_InitObjectIdParts((uint16_t)driver->Length, INP_TruncatedModulo(value, 4294967296.0),
                                 (uint16_t)INP_TruncatedModulo(value / 4294967296.0, 65536.0), handle->Length);
  // The bound object is evaluated in: it must be one of this machine's, and there.
  if (!OBJSYS_IsObjectIdLocal(*id) || !OBJSYS_LookupObjectHandle(id->handle))
    return INP_RefuseBinding("INP_SetBindList, Invalid object identifier.\n");
  return 1;
}

// One element of the assigned list into a binding (its parameter a new copy). 1, or 0 after the
// report with nothing held.
uint32_t INP_ParseBinding(const ISP_Expression *element, INP_Binding *binding) {
  const ISP_Expression *object = element->Args;
  if (!object) return INP_RefuseBinding(INP_BindingForm);
  if (!INP_ParseTarget(object, &binding->Target)) return 0;
  const ISP_Expression *name = object->Next;
  if (!name || (name->Flags & ISP_FlagBuiltIn) || !ISP_HasHeadId(name, ISP_IdString) || !name->Data)
    return INP_RefuseBinding(INP_BindingForm);
  binding->Context = INP_GetContext(name->Data);
  if (binding->Context == INP_NoContext) {
    GUI_StringClass text;
    text.AddString("BindList, Input context ").AddString(name->Data).AddString(" not found.\n");
    return INP_RefuseBinding(text.GetData() ? text.GetData() : "BindList, Input context not found.\n");
  }
  const ISP_Expression *parameter = name->Next;
  if (parameter && parameter->Next) return INP_RefuseBinding(INP_BindingForm);
  binding->Level = ISP_GetEvaluationLevel();
  binding->Parameter = nullptr;
  if (parameter && !(binding->Parameter = ISP_DupExpressionDefine(parameter))) return 0;
  return 1;
}

// Moves the bindings of from behind those of to; from is left empty. 1, or 0 after the report
// when a node could not be had (the bindings not moved are freed).
uint32_t INP_MoveBindings(INP_BindingList *from, INP_BindingList *to) {
  MEM_WriteAccessDllClass<INP_Binding> source(from, "INP_SetBindList");
  uint32_t moved = 1;
  for (INP_Binding *binding = source.First(); binding; binding = source.Next()) {
    if (moved && to->Append(*binding)) continue;
    moved = 0;
    ISP_FreeExpressionDefine(binding->Parameter);
  }
  source.Clear();
  if (!moved) INP_RefuseBinding("INP_SetBindList, Insufficient memory for binding.\n");
  return moved;
}

// The binding as InputBind[Object[...], "context", parameter]; null when memory ran out.
ISP_Expression *INP_BindingExpression(const INP_Binding &binding) {
  ISP_Expression *head = ISP_CreateSymbol((char *)"InputBind", 1);
  ISP_Expression *element = head ? ISP_CreateExpression(head) : nullptr;
  if (!element) {
    ISP_FreeExpressionDefine(head);
    return nullptr;
  }
  char *name = INP_CopyContextName(binding.Context);
  ISP_Expression *object = ISP_CreateObject(&binding.Target);
  ISP_Expression *context = name ? ISP_CreateString(name, 0) : nullptr;
  ISP_Expression *parameter = binding.Parameter ? ISP_DupExpressionDefine(binding.Parameter) : nullptr;
  if (name && !context) MEM_FreeMem(&name);
  if (!object || !context || (binding.Parameter && !parameter)) {
    for (ISP_Expression *e : {element, object, context, parameter}) ISP_FreeExpressionDefine(e);
    return nullptr;
  }
  element->Args = object;
  object->Next = context;
  context->Next = parameter;
  return element;
}

}  // namespace

INP_BindingSet *INP_CreateBindingSet() { return INP_NewRecord<INP_BindingSet>("Failed to create bind list.\n"); }

void INP_ClearBindings(INP_BindingList *list) {
  for (INP_BindingList::Node *node = list->Head.Next; node != &list->End; node = node->Next)
    ISP_FreeExpressionDefine(node->Element.Parameter);
  list->ClearUnlocked();
}

void INP_DestroyBindingSet(INP_BindingSet *set) {
  if (!set) return;
  {
    INP_BindingGuard guard(&set->List, "INP_DestroyBindingSet");
    INP_ClearBindings(&set->List);
    if (INP_BindingList *pending = set->Pending) {
      set->Pending = nullptr;
      INP_ClearBindings(pending);
      INP_DeleteRecord(pending);
    }
  }
  INP_DeleteRecord(set);
}

uint32_t INP_ReleaseBindingSet(INP_InputRecord *record) {
  INP_BindingSet *set = record->Bindings;
  if (!set) return 1;
  {
    INP_BindingGuard guard(&set->List, "INP_ReleaseBindingSet");
    record->Bindings = nullptr;
    if (set->Dispatching) {
      set->Orphaned = 1;
      return 1;
    }
  }
  INP_DestroyBindingSet(set);
  return 1;
}

uint32_t INP_SetBindList(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *data) {
  INP_InputRecord *record = static_cast<INP_InputRecord *>(data);
  ISP_Expression *argument = call->Args;
  if (!argument) return ISP_SetterArguments("INP_SetBindList");
  if ((argument->Flags & ISP_FlagBuiltIn) || !ISP_HasHeadId(argument, ISP_IdList))
    return INP_RefuseBinding("INP_SetBindList, List expected.\n");
  // Parsed whole first: a refused element leaves the bindings in force as they were.
  INP_BindingList parsed;
  uint32_t complete = 1;
  for (const ISP_Expression *element = argument->Args; element && complete; element = element->Next) {
    INP_Binding binding{};
    if (!INP_ParseBinding(element, &binding)) {
      complete = 0;
    } else if (!parsed.Append(binding)) {
      ISP_FreeExpressionDefine(binding.Parameter);
      complete = INP_RefuseBinding("INP_SetBindList, Insufficient memory for binding.\n");
    }
  }
  INP_BindingSet *set = record ? record->Bindings : nullptr;
  if (complete && !set) complete = INP_RefuseBinding("INP_SetBindList, Object has no bind list.\n");
  if (!complete) {
    INP_ClearBindings(&parsed);
    return 0;
  }
  {
    INP_BindingGuard guard(&set->List, "INP_SetBindList");
    // While the bindings are walked they stay; the new ones take over when the walk ends.
    INP_BindingList *into = &set->List;
    if (set->Dispatching) {
      if (!set->Pending)
        set->Pending = INP_NewRecord<INP_BindingList>("INP_SetBindList, Insufficient memory for binding.\n");
      if (!set->Pending) {
        INP_ClearBindings(&parsed);
        return 0;
      }
      into = set->Pending;
    }
    INP_ClearBindings(into);
    if (!INP_MoveBindings(&parsed, into)) return 0;
  }
  ISP_SetterResult(call, argument);
  return 1;
}

uint32_t INP_GetBindList(ISP_Expression *target, OBJSYS_ObjectIdClass *, uint32_t, void *data) {
  INP_InputRecord *record = static_cast<INP_InputRecord *>(data);
  INP_BindingSet *set = record ? record->Bindings : nullptr;
  if (!set) return 0;
  ISP_Expression *first = nullptr, **tail = &first;
  {
    INP_BindingGuard guard(&set->List, "INP_GetBindList");
    for (const INP_Binding *binding = guard.First(); binding; binding = guard.Next()) {
      ISP_Expression *element = INP_BindingExpression(*binding);
      if (!element) {
        ISP_FreeFullExpressionDefine(first);
        ERR_PushMessage(ERR_Error, ERR_Administrator, "INP_GetBindList, Insufficient memory for binding.\n");
        return 0;
      }
      *tail = element;
      tail = &element->Next;
    }
  }
  ISP_WriteCallResult(target, ISP_StaticExpression(ISP_IdList), first);
  target->Flags = 0;
  return 1;
}
