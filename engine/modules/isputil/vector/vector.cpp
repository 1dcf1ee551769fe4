// The vector built-ins Distance, Dot, VectorAdd, VectorSub and VectorScale over lists of Reals, formed in the nodes the call already has.
#include <cmath>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isputil/isputil.h"
#include "modules/isputil/isputil_internal.h"

namespace {

inline uint32_t ISPUTIL_IsRealAtom(const ISP_Expression *e) { return ISP_HasHeadId(e, ISP_IdReal); }

// What one pair of elements does: adds to the sum, or writes the first element.
enum class ISPUTIL_PairStep { SquaredDifference, Product, Add, Subtract };

// One function's name and what it does with each pair.
struct ISPUTIL_PairFunction {
  const char *Name;      // the script name, which its messages begin with
  const char *Function;  // the C name, under which they are reported
  ISPUTIL_PairStep Step;
};

const ISPUTIL_PairFunction ISPUTIL_Distance = {"Distance", "ISPUTIL_EvaluateDistance",
                                               ISPUTIL_PairStep::SquaredDifference};
const ISPUTIL_PairFunction ISPUTIL_Dot = {"Dot", "ISPUTIL_EvaluateDot", ISPUTIL_PairStep::Product};
const ISPUTIL_PairFunction ISPUTIL_VectorAdd = {"VectorAdd", "ISPUTIL_EvaluateVectorAdd", ISPUTIL_PairStep::Add};
const ISPUTIL_PairFunction ISPUTIL_VectorSub = {"VectorSub", "ISPUTIL_EvaluateVectorSub", ISPUTIL_PairStep::Subtract};

uint32_t ISPUTIL_RefuseVector(const char *function, const char *name, const char *suffix) {
  return ISPUTIL_RefuseDefine(__FILE__, (uint16_t)__LINE__, function, name, suffix);
}

// The lengths differ: a fault of the script reported at level "Administrator".
uint32_t ISPUTIL_RefuseDimension(const ISPUTIL_PairFunction &f) {
  GUI_StringClass text;
  text.AddString(f.Name).AddString(", Arguments don't have the same dimension.\n");
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, f.Function, ERR_Error, ERR_Administrator,
                        text.GetData() ? text.GetData() : "Arguments don't have the same dimension.\n");
  return 0;
}

// The first list is written in place: one that is shared (static), or that holds a shared
// element, is first replaced in the call by a writable copy.
uint32_t ISPUTIL_WritableFirst(ISP_Expression *call) {
  ISP_Expression *list = call->Args;
  uint32_t shared = ISP_IsStatic(list);
  for (const ISP_Expression *e = list->Args; e && !shared; e = e->Next) shared = ISP_IsStatic(e);
  if (!shared) return 1;
  ISP_Expression *copy = ISP_CreateExpression(list->Head);
  if (!copy) return 0;
  copy->Flags = (uint16_t)(list->Flags & ~ISP_FlagStatic);
  ISP_Expression **tail = &copy->Args;
  for (const ISP_Expression *e = list->Args; e; e = e->Next) {
    ISP_Expression *element =
        ISP_IsStatic(e) ? ISP_DynamicExpressionDefine(const_cast<ISP_Expression *>(e)) : ISP_DupExpressionDefine(e);
    if (!element) {
      ISP_FreeExpressionDefine(copy);
      return 0;
    }
    element->Next = nullptr;
    *tail = element;
    tail = &element->Next;
  }
  copy->Next = list->Next;
  call->Args = copy;
  list->Next = nullptr;
  ISP_FreeExpressionDefine(list);
  return 1;
}

// Distance, Dot, VectorAdd and VectorSub: two lists of Reals walked in step.
uint32_t ISPUTIL_PairWalk(ISP_Expression *call, const ISPUTIL_PairFunction &f) {
  if (!call->Args || !call->Args->Next)
    return ISPUTIL_WrongCountDefine(__FILE__, (uint16_t)__LINE__, f.Function, f.Name, 2);
  if (!ISP_HasHeadId(call->Args, ISP_IdList) || !ISP_HasHeadId(call->Args->Next, ISP_IdList))
    return ISPUTIL_RefuseVector(f.Function, f.Name, ISPUTIL_ListExpected);
  const uint32_t writes = f.Step == ISPUTIL_PairStep::Add || f.Step == ISPUTIL_PairStep::Subtract;
  if (writes && !ISPUTIL_WritableFirst(call)) return 0;
  ISP_Expression *a = call->Args, *b = a->Next;
  ISP_Expression *x = a->Args, *y = b->Args;
  double sum = 0.0;
  for (; x; x = x->Next, y = y->Next) {
    if (!y) return ISPUTIL_RefuseDimension(f);
    if (!ISPUTIL_IsRealAtom(x) || !ISPUTIL_IsRealAtom(y))
      return ISPUTIL_RefuseVector(f.Function, f.Name, ISPUTIL_RealExpected);
    const double p = ISP_GetReal(x), q = ISP_GetReal(y);
    switch (f.Step) {
      case ISPUTIL_PairStep::SquaredDifference:
        sum += (p - q) * (p - q);
        break;
      case ISPUTIL_PairStep::Product:
        sum += p * q;
        break;
      case ISPUTIL_PairStep::Add:
        ISP_SetReal(x, p + q);
        break;
      case ISPUTIL_PairStep::Subtract:
        ISP_SetReal(x, p - q);
        break;
    }
  }
  if (y) return ISPUTIL_RefuseDimension(f);
  if (writes)
    ISP_MoveResult(call, a);
  else
    ISP_WriteRealResult(call, f.Step == ISPUTIL_PairStep::SquaredDifference ? std::sqrt(sum) : sum);
  return 1;
}

}  // namespace

uint32_t ISPUTIL_EvaluateDistance(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *) {
  return ISPUTIL_PairWalk(call, ISPUTIL_Distance);
}
uint32_t ISPUTIL_EvaluateDot(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *) {
  return ISPUTIL_PairWalk(call, ISPUTIL_Dot);
}
uint32_t ISPUTIL_EvaluateVectorAdd(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *) {
  return ISPUTIL_PairWalk(call, ISPUTIL_VectorAdd);
}
uint32_t ISPUTIL_EvaluateVectorSub(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *) {
  return ISPUTIL_PairWalk(call, ISPUTIL_VectorSub);
}

uint32_t ISPUTIL_EvaluateVectorScale(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *) {
  static const char name[] = "VectorScale", function[] = "ISPUTIL_EvaluateVectorScale";
  if (!call->Args || !call->Args->Next)
    return ISPUTIL_WrongCountDefine(__FILE__, (uint16_t)__LINE__, function, name, 2);
  if (!ISP_HasHeadId(call->Args, ISP_IdList)) return ISPUTIL_RefuseVector(function, name, ISPUTIL_ListExpected);
  if (!ISPUTIL_IsRealAtom(call->Args->Next)) return ISPUTIL_RefuseVector(function, name, ISPUTIL_RealExpected);
  if (!ISPUTIL_WritableFirst(call)) return 0;
  ISP_Expression *list = call->Args;
  const double s = ISP_GetReal(list->Next);
  for (ISP_Expression *x = list->Args; x; x = x->Next) {
    if (!ISPUTIL_IsRealAtom(x)) return ISPUTIL_RefuseVector(function, name, ISPUTIL_RealExpected);
    ISP_SetReal(x, ISP_GetReal(x) * s);
  }
  ISP_MoveResult(call, list);
  return 1;
}
