// Class queries: whether an object is of a class, the name of its class, and whether one class derives from another.
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/evaluate/object/objarg.h"
#include "modules/isp/evaluate/object/objects.h"
#include "modules/isp/evaluate/string/string.h"
#include "modules/isp/isp_internal.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/class/class.h"

namespace {

// The first argument as a live object of this machine; 0 after the built-in's report.
OBJSYS_ObjectRecord *ISP_QueriedObject(const char *name, const ISP_Expression *argument, const char *function) {
  OBJSYS_ObjectIdClass id;
  // A malformed argument is reported inside this call, so no second message is added here. The
  // function name is handed in by the built-in because __func__ at this point would name the
  // helper.
  if (!ISP_ObjectArgumentDefine(__FILE__, (uint16_t)__LINE__, function, name, argument, &id)) return nullptr;
  // A well-formed identifier can still belong to another machine or to an object that has gone, so
  // this step needs a report of its own.
  OBJSYS_ObjectRecord *object = ISP_LocalObject(&id);
  if (!object) ISP_ObjectReportDefine(__FILE__, (uint16_t)__LINE__, function, name, ", Invalid object identifier.\n");
  return object;
}

// A copy of the name of the object's class, read under the class-list lock.
char *ISP_ClassNameOf(const OBJSYS_ObjectRecord *object) {
  OBJSYS_ClassList *list = *OBJSYS_ClassPtr;
  if (!list) return nullptr;
  // The guard lives until the function returns, so the name is duplicated before the lock is
  // released and the caller never holds a pointer into the class record.
  OBJSYS_ClassGuard guard(list, "ISP_EvaluateClassOf");
  const OBJSYS_ClassRecord *record = object->classRecord;
  return record && record->name ? STR_StringDup(record->name) : nullptr;
}

}  // namespace

// The object is resolved before the second argument is looked for, so a call with one bad argument
// reports the identifier, not the argument count.
uint32_t ISP_EvaluateIsObjectOf(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  const ISP_Expression *object = call->Args;
  if (!object) {
    ISP_WrongNumberOfArguments("IsObjectOf", "2");
    return 0;
  }
  OBJSYS_ObjectRecord *record = ISP_QueriedObject("IsObjectOf", object, __func__);
  if (!record) return 0;
  const ISP_Expression *className = object->Next;
  if (!className) {
    ISP_WrongNumberOfArguments("IsObjectOf", "2");
    return 0;
  }
  // A class name that is not a string atom is no error: the call is left as it stands and counts
  // as evaluated. DerivedFromQ, in contrast, fails with a report.
  if (!ISP_IsStringAtom(className)) return 1;
  ISP_WriteBooleanResult(call, OBJSYS_IsObjectOf(record, className->Data));
  return 1;
}

uint32_t ISP_EvaluateClassOf(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  if (!call->Args) {
    ISP_WrongNumberOfArguments("ClassOf", "1");
    return 0;
  }
  const OBJSYS_ObjectRecord *record = ISP_QueriedObject("ClassOf", call->Args, __func__);
  if (!record) return 0;
  // The copy belongs to this function until a String atom takes it over. A null name and a failed
  // atom both end in the report below.
  char *name = ISP_ClassNameOf(record);
  ISP_Expression *result = name ? ISP_CreateString(name, 0) : nullptr;
  if (!result) {
    // Without an atom nobody has taken the text, so it is freed here; after success it must not
    // be.
    if (name) MEM_FreeMem(&name);
    ISP_ObjectReport("ClassOf", ", Failed to get the name of the class.\n");
    return 0;
  }
  ISP_MoveResult(call, result);
  return 1;
}

// Works on two class names alone, with no object involved. Each argument is checked for presence
// and then for type before the next, so DerivedFromQ[5] reports the expected string, not the
// count.
uint32_t ISP_EvaluateDerivedFromQ(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  const ISP_Expression *derived = call->Args;
  if (!derived) {
    ISP_WrongNumberOfArguments("DerivedFromQ", "2");
    return 0;
  }
  if (!ISP_IsStringAtom(derived)) {
    ISP_ObjectReport("DerivedFromQ", ", String expected.\n");
    return 0;
  }
  const ISP_Expression *base = derived->Next;
  if (!base) {
    ISP_WrongNumberOfArguments("DerivedFromQ", "2");
    return 0;
  }
  if (!ISP_IsStringAtom(base)) {
    ISP_ObjectReport("DerivedFromQ", ", String expected.\n");
    return 0;
  }
  ISP_WriteBooleanResult(call, OBJSYS_IsClassOf(derived->Data, base->Data));
  return 1;
}

static const ISP_EvaluatorBinding ISP_ClassQueryEvaluators[] = {
    {ISP_IdIsObjectOf, ISP_EvaluateIsObjectOf},
    {ISP_IdClassOf, ISP_EvaluateClassOf},
    {ISP_IdDerivedFromQ, ISP_EvaluateDerivedFromQ},
};
ISP_BIND_EVALUATORS(ISP_ClassQueryEvaluators);
