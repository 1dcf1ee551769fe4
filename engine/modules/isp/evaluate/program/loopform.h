// The compact form of a While loop: a condition and steps of the quick forms made into a sequence of operations over registers and the loop's places, run round after round under one hold of the context that defines its names.
#pragma once
#include <cstdint>
#include <memory>

#include "modules/isp/evaluate/quick.h"

// The most steps a held compound body is evaluated a step at a time with.
inline constexpr uint32_t ISP_StepsMax = 32;

// 1 when the held body is CompoundExpression[s1, ..., sn] (at most ISP_StepsMax steps, none
// static) as the library's evaluator of CompoundExpression would evaluate it, a step at a time.
uint32_t ISP_IsHeldCompound(const ISP_Expression *body);

struct ISP_LoopForm;
struct ISP_LoopFormRelease {
  void operator()(ISP_LoopForm *form) const;
};
using ISP_LoopFormPointer = std::unique_ptr<ISP_LoopForm, ISP_LoopFormRelease>;

// The form of While[condition, body] (body null for a While without one): the condition a
// comparison of quick numbers, the body an assignment x = n of a quick number or a held compound
// of such steps, where a quick number here is a number atom, a user symbol, Plus, Times and Minus
// of quick numbers, Length[x] or Part[x, i] of a user symbol x. Null when the loop is of another
// kind (or no form could be had): the loop runs the ordinary way.
ISP_LoopFormPointer ISP_MakeLoopForm(const ISP_Expression *condition, const ISP_Expression *body);

// How a run of the form ended. GoesOn: a number of rounds ran, and the run is to be called again.
// Done: the condition came out False. AtCondition: the form could not go on at the start of a
// round, nothing of it done. AtStep: the round's condition came out True and its first Step steps
// are done, their values in Numbers; the caller evaluates the rest of the round the ordinary way.
// After AtCondition and AtStep the form may run again at a later round only when Again says so
// (the definitions changed while its names were looked up); Numbers lie in the form.
enum : uint32_t { ISP_LoopGoesOn = 0, ISP_LoopDone = 1, ISP_LoopAtCondition = 2, ISP_LoopAtStep = 3 };
struct ISP_LoopStop {
  uint32_t Step;
  uint32_t Again;
  const ISP_QuickNumber *Numbers;
};
// Runs rounds of the loop as evaluating its condition and body from the held tree would, with the
// places of its names held under their context's lock for the run (other threads read and change
// them between runs).
uint32_t ISP_RunLoopForm(ISP_LoopForm &form, const OBJSYS_ObjectIdClass *context, ISP_LoopStop *stop);
