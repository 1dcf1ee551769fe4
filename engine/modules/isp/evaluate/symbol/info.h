// Symbol information: Info and RuleInfo restate a context's definitions and its class's member values as expressions.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

// What the entry builders pass along: where the next entry is linked, the context described, and
// whether entries are rules (RuleInfo) or assignments (Info).
struct ISP_InfoState {
  ISP_Expression **Link;
  OBJSYS_ObjectIdClass Context;
  uint32_t RuleForm;
};

// Appends the getter entry of a data member (a member value whose head is CGetDataMethod, named
// "Get" + member); other members add nothing. 1.
uint32_t ISP_InfoMember(const char *name, const ISP_Expression *member, ISP_InfoState *state);
// Appends the entry of one definition: a bound getter (a CFunction value marked True) as its
// current value, an object as the path to it, a compiled function as the Compile of its source,
// any other value as a copy; a definition that cannot be restated adds nothing. 1.
uint32_t ISP_InfoDefinition(const char *name, const ISP_Expression *definition, ISP_InfoState *state);
// Fills the entry from the current value of the getter of that name: S[value] (S the name with
// "S" for its first character), or Rule[HoldPattern[name[]], value]. The getter is called in the
// state's context; a getter that fails gives its unevaluated call. 1; 0 when no node can be had.
uint32_t ISP_InfoGetter(const char *name, ISP_Expression *entry, ISP_InfoState *state);
// Fills the entry for a stored definition: Set, SetDelayed, Rule or RuleDelayed of the name and
// the value. 1; 0 when the definition is left out (after its report, if any).
uint32_t ISP_Info(const char *name, ISP_Expression *entry, const ISP_Expression *definition, ISP_InfoState *state);

uint32_t ISP_EvaluateInfo(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateRuleInfo(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
