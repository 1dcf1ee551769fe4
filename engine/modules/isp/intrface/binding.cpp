// The binding interface: C functions and variables bound into object contexts as CFunction values, the CFunction built-in, object start-up scripts and hand-built expressions.
#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "kernel/string/string.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/evaluate/quick.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isp/intrface/intrface_internal.h"
#include "modules/isp/isp_internal.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/class/class.h"

namespace {

ISP_Expression *ISP_NewIntegerWord(uint32_t word) {
  const int32_t value = (int32_t)word;
  return ISP_CreateLong(&value);
}

// The words of CFunction[function, data, flag(, compiled, descriptor)]: 1 when the first two
// are Integer atoms.
uint32_t ISP_CFunctionWords(const ISP_Expression *value, uint32_t *function, uint32_t *data) {
  if (!value || !ISP_HasHeadId(value, ISP_IdCFunction) || (value->Flags & ISP_FlagBuiltIn)) return 0;
  const ISP_Expression *f = value->Args;
  const ISP_Expression *d = f ? f->Next : nullptr;
  if (!f || !d || !ISP_HasHeadId(f, ISP_IdInteger) || !ISP_HasHeadId(d, ISP_IdInteger)) return 0;
  *function = f->Length;
  *data = d->Length;
  return 1;
}

// Stores the value as the context's own definition of the name (an existing one is overwritten
// in place, so that its node keeps its address) with the attribute Determined. The value is
// taken over. 1, or 0 after a report, the value released.
uint32_t ISP_DefineOwn(OBJSYS_ObjectIdClass *context, const char *name, ISP_Expression *value) {
  ISP_ContextData *data = ISP_GetContextData(context);
  if (!data) {
    ISP_FreeExpressionDefine(value);
    ISP_ReportNoDefinitions("ISP_DefFunctionInterface");
    return 0;
  }
  const uint32_t keyLength = (uint32_t)std::strlen(name) + 1;
  value->Flags |= ISP_FlagDetermined;
  ISP_EnterContext(data, "ISP_DefFunctionInterface");
  uint32_t stored = 0;
  if (ISP_Expression *existing = ISP_FindDefinition(data, name, keyLength)) {
    stored = ISP_ReplaceExpressionDefine(existing, value);
    if (stored) existing->Flags = value->Flags;
    ISP_FreeExpressionDefine(value);
  } else {
    stored = ISP_AddDefinition(data, name, keyLength, value);
    if (!stored) ISP_FreeExpressionDefine(value);
  }
  ISP_LeaveContext(data, "ISP_DefFunctionInterface");
  ISP_ReleaseContextData(data);
  if (!stored)
    ERR_PushMessage(ERR_Error, ERR_Administrator, "ISP_DefFunctionInterface, Failed to store the definition.\n");
  return stored;
}

}  // namespace

uint32_t ISP_DefFunctionInterface(OBJSYS_ObjectIdClass *context, const char *name, ISP_BoundFunction function,
                                  void *data, ISP_CompiledAccessor compiled, const ISP_Expression *descriptor,
                                  uint32_t flag) {
  if (!context || !name || !function) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "ISP_DefFunctionInterface, Invalid arguments.\n");
    return 0;
  }
  uint32_t functionWord = 0, dataWord = 0;
  if (!ISP_RegisterBinding(function, data, OBJSYS_ResolveRootHandle(context->handle), &functionWord, &dataWord))
    return 0;
  uint32_t compiledWord = 0;
  if (compiled && descriptor && !(compiledWord = ISP_RegisterAddress(ISP_RegistryCompiled, (const void *)compiled)))
    return 0;
  const uint8_t reader = flag ? 1 : 0;
  ISP_Expression *value = ISP_CreateExpression(ISP_StaticExpression(ISP_IdCFunction));
  ISP_Expression *parts[5] = {ISP_NewIntegerWord(functionWord), ISP_NewIntegerWord(dataWord),
                              ISP_CreateBoolean(&reader), compiledWord ? ISP_NewIntegerWord(compiledWord) : nullptr,
                              compiledWord ? ISP_DupExpressionDefine(descriptor) : nullptr};
  const uint32_t count = compiledWord ? 5 : 3;
  bool complete = value != nullptr;
  for (uint32_t i = 0; i < count; i++) complete = complete && parts[i];
  if (!complete) {
    ISP_FreeExpressionDefine(value);
    for (ISP_Expression *part : parts) ISP_FreeExpressionDefine(part);
    return 0;
  }
  ISP_Expression **tail = &value->Args;
  for (uint32_t i = 0; i < count; i++) {
    *tail = parts[i];
    tail = &parts[i]->Next;
  }
  return ISP_DefineOwn(context, name, value);
}

uint32_t ISP_DefStrFunctionInterface(OBJSYS_ObjectIdClass *context, const char *name, ISP_BoundFunction function,
                                     void *data, ISP_CompiledAccessor compiled, const char *descriptor, uint32_t flag) {
  ISP_Expression *parsed = nullptr;
  if (compiled && descriptor) {
    parsed = ISP_EvaluateString(descriptor, context);
    if (!parsed) ERR_PushMessage(ERR_Error, ERR_User, "Syntax error in FunctionType string.\n");
  }
  const uint32_t bound = ISP_DefFunctionInterface(context, name, function, data, compiled, parsed, flag);
  ISP_FreeExpressionDefine(parsed);
  return bound;
}

uint32_t ISP_DefStrInterface(OBJSYS_ObjectIdClass *context, const char *name, void *variable, const char *defaultText,
                             ISP_BoundFunction getter, ISP_BoundFunction setter, ISP_CompiledAccessor compiledGetter,
                             ISP_CompiledAccessor compiledSetter, const char *typeText) {
  ISP_Expression *defaultValue = ISP_EvaluateString(defaultText, context);
  if (!defaultValue) {
    ERR_PushMessage(ERR_Error, ERR_User, "Syntax error in DefaultValue string.\n");
    return 0;
  }
  ISP_Expression *type = nullptr;
  if (typeText) {
    type = ISP_EvaluateString(typeText, context);
    if (!type) ERR_PushMessage(ERR_Error, ERR_User, "Syntax error in Type string.\n");
  }
  const uint32_t bound =
      ISP_DefInterface(context, name, variable, defaultValue, getter, setter, compiledGetter, compiledSetter, type);
  ISP_FreeExpressionDefine(defaultValue);
  ISP_FreeExpressionDefine(type);
  return bound;
}

uint32_t ISP_ResolveCFunction(const ISP_Expression *value, ISP_BoundCall *call) {
  uint32_t functionWord = 0, dataWord = 0;
  if (!ISP_CFunctionWords(value, &functionWord, &dataWord)) return 0;
  ISP_BoundCall found{nullptr, nullptr, nullptr};
  if (!ISP_LookupBinding(functionWord, dataWord, &found.Function, &found.Data)) return 0;
  const ISP_Expression *flag = value->Args->Next->Next;
  const ISP_Expression *compiled = flag ? flag->Next : nullptr;
  void *address = nullptr;
  if (compiled && ISP_HasHeadId(compiled, ISP_IdInteger) &&
      ISP_LookupAddress(ISP_RegistryCompiled, compiled->Length, &address))
    found.Compiled = (ISP_CompiledAccessor)address;
  *call = found;
  return 1;
}

// CFunction[function, data, ...][arguments]: calls the bound function with the whole call and
// its data word. Words that name no live binding call nothing.
static uint32_t ISP_EvaluateCFunction(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth) {
  ISP_BoundCall bound;
  if (!ISP_ResolveCFunction(call->Head, &bound)) {
    ERR_PushMessage(ERR_Error, ERR_User, "CFunction, Function is not bound.\n");
    return 0;
  }
  return bound.Function(call, context, depth + 1, bound.Data);
}

static uint32_t ISP_EvaluateCFunction(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);

namespace {

// StartupObject[] evaluated in the object's context applies the defaults as
// ISP_EvaluateStartupObject does, straight away, where that is all its evaluation would do: the
// quick forms may run, CFunction runs bindings, and the name that the look-up from the context
// finds is an immediate binding of it, as the language's start-up made it. 0 when that is not
// so; nothing has happened then.
uint32_t ISP_RunStartupBinding(const char *name, OBJSYS_ObjectIdClass *id) {
  const ISP_BuiltinEntry &row = ISP_SymbolIdTable[ISP_IdCFunction];
  if (!ISP_QuickAllowed() || row.Kind != ISP_KindCallOfCall || row.Evaluator != ISP_EvaluateCFunction) return 0;
  // A context that has stored nothing since it started (a new object's, as a rule) holds no
  // definition of the name: the look-up starts at its parent, where what it finds is remembered
  // for the next object with that parent, as the walk from the object would go on there.
  // The parent and the start's generation are read under the pin alone: both are set before
  // the context is entered in the table and stay while it is pinned (only the last unpin empties
  // it), and the lock would not keep a store from coming right after it is left.
  OBJSYS_ObjectIdClass from = *id;
  const MEM_HTableCore *members = nullptr;
  if (ISP_ContextData *own = ISP_GetContextData(id)) {
    const OBJSYS_ObjectIdClass *parent =
        own->StartGeneration == ISP_CurrentGeneration() && !ISP_IsParentCut(id->handle) ? own->Parent : nullptr;
    if (parent) from = *parent;
    members = own->MemberTable;
    ISP_ReleaseContextData(own);
  }
  ISP_ContextData *held = nullptr;
  const ISP_Expression *value = ISP_LookupDefinitionToRead(&from, name, (uint32_t)std::strlen(name) + 1,
                                                           "ISP_EvaluateSymbol", &held, nullptr);
  if (!value) return 0;
  ISP_BoundCall bound{nullptr, nullptr, nullptr};
  const uint32_t library = !(value->Flags & (ISP_FlagDelayed | ISP_FlagUserCode)) && value->Head &&
                           !(value->Head->Flags & ISP_FlagUserCode) && ISP_ResolveCFunction(value, &bound) &&
                           bound.Function == ISP_EvaluateStartupObject;
  ISP_LeaveContext(held, "ISP_EvaluateSymbol");
  if (!library) return 0;
  // The call's Null result would go with the call: the defaults are applied without one.
  ISP_ApplyStartupDefaults(id, members);
  return 1;
}

}  // namespace

uint32_t ISP_StartupObject(OBJSYS_ObjectRecord *object, const char *className) {
  if (!object) return 1;
  if (className && (!object->classRecord || className[0] != object->classRecord->name[0] ||
                    !STR_StringCompare(className, object->classRecord->name)))
    return 1;
  OBJSYS_ObjectIdClass id = OBJSYS_MakeLocalObjectId(object->handle);
  // The name shared with every parsed StartupObject, so that its look-ups are remembered.
  static const char *const shared = ISP_ShareName("StartupObject", 13);
  const char *name = shared ? shared : "StartupObject";
  if (ISP_RunStartupBinding(name, &id)) return 1;
  ISP_Expression *head = ISP_CreateSymbol((char *)name, 1);
  ISP_Expression *startup = head ? ISP_CreateExpression(head) : nullptr;
  if (!startup) {
    ISP_FreeExpressionDefine(head);
    return 1;
  }
  ISP_Evaluate(startup, &id);
  ISP_FreeExpressionDefine(startup);
  return 1;
}

uint32_t ISP_AppendSubExpression(ISP_Expression *parent, ISP_Expression *argument) {
  ISP_Expression **link = &parent->Args;
  if (*link) {
    while ((*link)->Next) link = &(*link)->Next;
    if (ISP_IsStatic(*link)) {
      ISP_Expression *copy = ISP_DynamicExpressionDefine(*link);
      if (!copy) return 0;
      *link = copy;
    }
    link = &(*link)->Next;
  }
  *link = argument;
  return 1;
}

uint32_t ISP_DelSubExpressions(ISP_Expression *expression) {
  ISP_FreeFullExpressionDefine(expression->Args);
  expression->Args = nullptr;
  return 1;
}

uint32_t ISP_InsertLevelExpression(ISP_Expression *parent, ISP_Expression *child, ISP_Expression *node) {
  ISP_Expression **link = &parent->Args;
  while (*link && *link != child) link = &(*link)->Next;
  if (!*link) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "ISP_InsertLevelExpression, Child expression not found in parent.\n");
    return 0;
  }
  ISP_Expression *after = child->Next;
  ISP_Expression *inner = child;
  if (ISP_IsStatic(child) && node->Args) {
    inner = ISP_DynamicExpressionDefine(child);
    if (!inner) return 0;
  }
  node->Next = after;
  *link = node;
  // A static child is written only where it must be: a copy of it goes in front of arguments.
  if (inner == child && child->Next) child->Next = nullptr;
  if (node->Args) inner->Next = node->Args;
  node->Args = inner;
  return 1;
}

static const ISP_EvaluatorBinding ISP_BindingEvaluators[] = {{ISP_IdCFunction, ISP_EvaluateCFunction}};
ISP_BIND_EVALUATORS(ISP_BindingEvaluators);
