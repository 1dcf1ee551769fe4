// Symbol information: Info and RuleInfo, the entry builders for members, definitions and bound getters.
#include "modules/isp/evaluate/symbol/info.h"

#include <vector>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/isp/compile/compile.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/evaluate/evaluate_internal.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"
#include "modules/objsys/path/path.h"

namespace {

void ISP_Report(uint16_t line, const char *function, const char *text) {
  ERR_PushMessageDefine(__FILE__, line, function, ERR_Error, ERR_User, text);
}

// A new user symbol named by a copy of the text (Determined); null when none can be had.
ISP_Expression *ISP_NewSymbol(const char *name) {
  char *copy = STR_StringDup(name);
  if (!copy) return nullptr;
  ISP_Expression *symbol = ISP_CreateSymbol(copy, 0);
  if (!symbol) MEM_FreeMem(&copy);
  return symbol;
}

// head[first, second] with a static head; null (both released) when no node can be had.
ISP_Expression *ISP_NewPair(uint8_t headId, ISP_Expression *first, ISP_Expression *second) {
  ISP_Expression *pair = first && second ? ISP_CreateExpression(ISP_StaticExpression(headId)) : nullptr;
  if (!pair) {
    ISP_FreeExpressionDefine(first);
    ISP_FreeExpressionDefine(second);
    return nullptr;
  }
  first->Next = second;
  pair->Args = first;
  return pair;
}

// HoldPattern[node]; null (node released) when no node can be had.
ISP_Expression *ISP_NewHoldPattern(ISP_Expression *node) {
  ISP_Expression *hold = node ? ISP_CreateExpression(ISP_StaticExpression(ISP_IdHoldPattern)) : nullptr;
  if (!hold) {
    ISP_FreeExpressionDefine(node);
    return nullptr;
  }
  hold->Args = node;
  return hold;
}

// The entry node becomes the filled node, taken over.
void ISP_FillEntry(ISP_Expression *entry, ISP_Expression *filled) {
  entry->Next = nullptr;
  entry->SymbolId = filled->SymbolId;
  entry->Spare = 0;
  entry->Flags = filled->Flags;
  entry->Length = filled->Length;
  entry->Data = filled->Data;
  entry->Head = filled->Head;
  entry->Args = filled->Args;
  entry->Real = filled->Real;
  ISP_RemoveExpressionDefine(filled);
}

// A new, empty entry node.
ISP_Expression *ISP_NewEntry() {
  ISP_Expression *entry = ISP_NewExpressionDefine();
  if (!entry) return nullptr;
  entry->Next = nullptr;
  entry->SymbolId = 0;
  entry->Spare = 0;
  entry->Flags = 0;
  entry->Length = 0;
  entry->Data = nullptr;
  entry->Head = ISP_StaticExpression(ISP_IdNull);
  entry->Args = nullptr;
  entry->Real = 0.0;
  return entry;
}

void ISP_LinkEntry(ISP_Expression *entry, ISP_InfoState *state) {
  *state->Link = entry;
  state->Link = &entry->Next;
}

// A bound getter: a CFunction value whose third argument is True.
uint32_t ISP_IsBoundGetter(const ISP_Expression *definition) {
  if (!ISP_HasHeadId(definition, ISP_IdCFunction) || (definition->Flags & ISP_FlagBuiltIn)) return 0;
  const ISP_Expression *arg = definition->Args;
  for (uint32_t i = 0; arg && i < 2; i++) arg = arg->Next;
  return arg && ISP_IsTrue(arg);
}

// The value an object definition is restated with: GetObject[path from the context] for a set id,
// the definition itself for an unset one. Null when it is left out.
ISP_Expression *ISP_ObjectValue(const ISP_Expression *definition, ISP_InfoState *state) {
  OBJSYS_ObjectIdClass id = OBJSYS_ClearObjectId();
  if (ISP_ExpressionToObjectId(definition, &id) != ISP_ObjectIdRead) {
    ISP_Report((uint16_t)__LINE__, "ISP_Info", "Info, Invalid object identifier.\n");
    return nullptr;
  }
  if (!OBJSYS_IsObjectIdValid(id)) return ISP_DupExpressionDefine(definition);
  char *path = nullptr;
  OBJSYS_ObjectIdClass from = state->Context;
  if (!OBJSYS_CreateRelativeObjectPath(&from, &id, &path) || !path) return nullptr;
  ISP_Expression *text = ISP_CreateString(path, 0);
  if (!text) {
    MEM_FreeMem(&path);
    return nullptr;
  }
  text->Flags |= ISP_FlagConstant;
  ISP_Expression *lookup = ISP_CreateExpression(ISP_StaticExpression(ISP_IdGetObject));
  if (!lookup) {
    ISP_FreeExpressionDefine(text);
    return nullptr;
  }
  lookup->Args = text;
  return lookup;
}

// Compile[source] of a live compiled function; null when it is left out.
ISP_Expression *ISP_CompiledValue(const ISP_Expression *definition) {
  const ISP_Expression *handle = definition->Args;
  if (!handle) {
    ISP_Report((uint16_t)__LINE__, "ISP_Info", "CompiledFunction, Wrong number of arguments. (1 expected)\n");
    return nullptr;
  }
  if (!ISP_HasHeadId(handle, ISP_IdInteger) || (handle->Flags & ISP_FlagBuiltIn)) {
    ISP_Report((uint16_t)__LINE__, "ISP_Info", "CompiledFunction, Integer expected.\n");
    return nullptr;
  }
  // The Integer is looked up among the live compiled functions, never followed into memory.
  ISP_Expression *source = ISP_CopyCompiledFunctionSource(handle);
  if (!source) {
    ISP_Report((uint16_t)__LINE__, "ISP_Info", "Info, Invalid compiled function handle.\n");
    return nullptr;
  }
  ISP_Expression *compile = ISP_CreateExpression(ISP_StaticExpression(ISP_IdCompile));
  if (!compile) {
    ISP_FreeExpressionDefine(source);
    return nullptr;
  }
  compile->Args = source;
  return compile;
}

// One definition taken out of the store under its lock: its name and a copy of its value, so
// that the entries are built, and bound getters called, with no lock held.
struct ISP_InfoItem {
  char *Name;
  ISP_Expression *Value;
};

uint32_t ISP_VisitMember(const char *name, const ISP_ClassMember *member, void *user) {
  return ISP_InfoMember(name, member ? member->Value : nullptr, static_cast<ISP_InfoState *>(user));
}

// Copies of the context's definitions in table order (ascending name hash, equal hashes in chain
// order). 0 when memory ran out; the copies made are freed then.
uint32_t ISP_TakeDefinitions(ISP_ContextData *data, std::vector<ISP_InfoItem> *items) {
  uint32_t complete = 1;
  ISP_EnterContext(data, "ISP_EvaluateInfo");
  const ISP_DefinitionStore &store = data->Definitions;
  for (uint32_t i = 0; complete && i < store.Count; i++)
    for (const ISP_DefinitionEntry *entry = &store.Data[i]; complete && entry; entry = entry->Next) {
      ISP_InfoItem item{STR_StringDup(entry->Key), ISP_DupExpressionDefine((const ISP_Expression *)entry->Value)};
      if (item.Name && item.Value) {
        items->push_back(item);
        continue;
      }
      if (item.Name) MEM_FreeMem(&item.Name);
      ISP_FreeExpressionDefine(item.Value);
      complete = 0;
    }
  ISP_LeaveContext(data, "ISP_EvaluateInfo");
  return complete;
}

void ISP_FreeItems(std::vector<ISP_InfoItem> *items) {
  for (ISP_InfoItem &item : *items) {
    MEM_FreeMem(&item.Name);
    ISP_FreeExpressionDefine(item.Value);
  }
  items->clear();
}

uint32_t ISP_Describe(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t ruleForm, const char *function) {
  if (!context || !OBJSYS_IsObjectIdLocal(*context)) {
    ISP_Report((uint16_t)__LINE__, function, "Symbol, Only local contexts are supported yet.\n");
    return 0;
  }
  ISP_ContextData *data = ISP_GetContextData(context);
  std::vector<ISP_InfoItem> items;
  const uint32_t taken = !data || ISP_TakeDefinitions(data, &items);
  ISP_ReleaseContextData(data);
  if (!taken) return 0;
  // The call becomes the result: the head CompoundExpression or List, its old arguments dropped.
  ISP_WriteCallResult(call, ISP_StaticExpression(ruleForm ? ISP_IdList : ISP_IdCompoundExpression), nullptr);
  ISP_InfoState state{&call->Args, *context, ruleForm};
  // Members first, read without a lock (member tables are only read once objects start), then
  // the context's own definitions; the parent contexts are not described.
  if (data && data->MemberTable) ISP_VisitMembers(data->MemberTable, &ISP_VisitMember, &state);
  for (const ISP_InfoItem &item : items) ISP_InfoDefinition(item.Name, item.Value, &state);
  ISP_FreeItems(&items);
  return 1;
}

}  // namespace

uint32_t ISP_InfoMember(const char *name, const ISP_Expression *member, ISP_InfoState *state) {
  if (!member || !ISP_HasHeadId(member, ISP_IdCGetDataMethod) || (member->Flags & ISP_FlagBuiltIn)) return 1;
  ISP_Expression *entry = ISP_NewEntry();
  if (!entry) return 1;
  if (ISP_InfoGetter(name, entry, state))
    ISP_LinkEntry(entry, state);
  else
    ISP_FreeExpressionDefine(entry);
  return 1;
}

uint32_t ISP_InfoDefinition(const char *name, const ISP_Expression *definition, ISP_InfoState *state) {
  ISP_Expression *entry = ISP_NewEntry();
  if (!entry) return 1;
  uint32_t filled = 0;
  if (ISP_HasHeadId(definition, ISP_IdCFunction) && !(definition->Flags & ISP_FlagBuiltIn))
    filled = ISP_IsBoundGetter(definition) && ISP_InfoGetter(name, entry, state);
  else
    filled = ISP_Info(name, entry, definition, state);
  if (filled)
    ISP_LinkEntry(entry, state);
  else
    ISP_FreeExpressionDefine(entry);
  return 1;
}

uint32_t ISP_InfoGetter(const char *name, ISP_Expression *entry, ISP_InfoState *state) {
  // name[], evaluated in the context; its outcome is not looked at.
  ISP_Expression *getter = ISP_NewSymbol(name);
  ISP_Expression *call = getter ? ISP_CreateExpression(getter) : nullptr;
  if (!call) {
    ISP_FreeExpressionDefine(getter);
    return 0;
  }
  OBJSYS_ObjectIdClass context = state->Context;
  ISP_EvaluateDef(call, &context, 0);
  ISP_Expression *filled = nullptr;
  if (state->RuleForm) {
    ISP_Expression *pattern = ISP_NewSymbol(name);
    ISP_Expression *patternCall = pattern ? ISP_CreateExpression(pattern) : nullptr;
    if (!patternCall) ISP_FreeExpressionDefine(pattern);
    filled = ISP_NewPair(ISP_IdRule, ISP_NewHoldPattern(patternCall), call);
  } else {
    // The setter's name: the getter's with "S" in place of its first character.
    char *setterName = STR_StringDup(name);
    if (setterName && *setterName) setterName[0] = 'S';
    ISP_Expression *setter = setterName ? ISP_CreateSymbol(setterName, 0) : nullptr;
    if (!setter && setterName) MEM_FreeMem(&setterName);
    filled = setter ? ISP_CreateExpression(setter) : nullptr;
    if (filled) {
      filled->Args = call;
    } else {
      ISP_FreeExpressionDefine(setter);
      ISP_FreeExpressionDefine(call);
    }
  }
  if (!filled) return 0;
  ISP_FillEntry(entry, filled);
  return 1;
}

uint32_t ISP_Info(const char *name, ISP_Expression *entry, const ISP_Expression *definition, ISP_InfoState *state) {
  ISP_Expression *value = nullptr;
  if (ISP_HasHeadId(definition, ISP_IdObject) && !(definition->Flags & ISP_FlagBuiltIn))
    value = ISP_ObjectValue(definition, state);
  else if (ISP_HasHeadId(definition, ISP_IdCompiledFunction) && !(definition->Flags & ISP_FlagBuiltIn))
    value = ISP_CompiledValue(definition);
  else
    value = ISP_DupExpressionDefine(definition);
  if (!value) return 0;
  // The restated value is an ordinary expression: the store's delayed mark stays with the store.
  const uint32_t delayed = (definition->Flags & ISP_FlagDelayed) != 0;
  value->Flags &= (uint16_t)~ISP_FlagDelayed;
  if (ISP_IsStatic(value)) value = ISP_DynamicExpressionDefine(value);
  ISP_Expression *symbol = value ? ISP_NewSymbol(name) : nullptr;
  ISP_Expression *filled = nullptr;
  if (state->RuleForm)
    filled = ISP_NewPair(delayed ? ISP_IdRuleDelayed : ISP_IdRule, ISP_NewHoldPattern(symbol), value);
  else
    filled = ISP_NewPair(delayed ? ISP_IdSetDelayed : ISP_IdSet, symbol, value);
  if (!filled) return 0;
  ISP_FillEntry(entry, filled);
  return 1;
}

uint32_t ISP_EvaluateInfo(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t) {
  return ISP_Describe(call, context, 0, "ISP_EvaluateInfo");
}

uint32_t ISP_EvaluateRuleInfo(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t) {
  return ISP_Describe(call, context, 1, "ISP_EvaluateRuleInfo");
}

static const ISP_EvaluatorBinding ISP_InfoEvaluators[] = {{ISP_IdInfo, ISP_EvaluateInfo},
                                                          {ISP_IdRuleInfo, ISP_EvaluateRuleInfo}};
ISP_BIND_EVALUATORS(ISP_InfoEvaluators);
