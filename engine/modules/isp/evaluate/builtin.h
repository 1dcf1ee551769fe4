// The frame every built-in evaluator of the library follows: counting and testing arguments, writing numbers, Booleans, Null and calls over the call, taking arguments out.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

// The flag word of every number and Boolean that a built-in writes: Numeric and Constant with
// the text-not-owned bit; a Boolean is a writable copy of True or False.
enum : uint16_t {
  ISP_NumberResultFlags = ISP_FlagNumeric | ISP_FlagConstant | ISP_FlagNotOwned,
};

// The number of arguments along the call's chain.
inline uint32_t ISP_CountArguments(const ISP_Expression *call) {
  uint32_t count = 0;
  for (const ISP_Expression *arg = call->Args; arg; arg = arg->Next) count++;
  return count;
}

// The library's number test looks at the head alone: an Integer or a Real atom. A Rational, a
// symbol, a string or a call is no number.
inline uint32_t ISP_IsInteger(const ISP_Expression *e) { return ISP_HasHeadId(e, ISP_IdInteger); }
inline uint32_t ISP_IsReal(const ISP_Expression *e) { return ISP_HasHeadId(e, ISP_IdReal); }
inline uint32_t ISP_IsNumber(const ISP_Expression *e) { return ISP_IsInteger(e) || ISP_IsReal(e); }
// A number's value as a double (an Integer converted exactly).
inline double ISP_NumberValue(const ISP_Expression *e) {
  return ISP_IsInteger(e) ? (double)ISP_GetInteger(e) : ISP_GetReal(e);
}

// Result writers: the call node becomes the value in place (its Next stays). What the call
// owned goes first: its text, its head unless static and every argument unless static. A result
// that is one of the call's own nodes is taken over with the evaluator's ISP_MoveResult.
void ISP_WriteIntegerResult(ISP_Expression *call, int32_t value);
void ISP_WriteRealResult(ISP_Expression *call, double value);
// A writable copy of True or False: symbol id, flags without the static bit, the shared name,
// head Symbol, no arguments.
void ISP_WriteBooleanResult(ISP_Expression *call, uint32_t value);
// The same with Null.
void ISP_WriteNullResult(ISP_Expression *call);

// The call becomes head[args]: its old parts go, its flags stay. The head and the argument chain
// are the caller's nodes, handed over.
void ISP_WriteCallResult(ISP_Expression *call, ISP_Expression *head, ISP_Expression *args);

// New number nodes with the result flags, for results put in front of remaining arguments.
// Null when the pool could not grow (reported by the pool).
ISP_Expression *ISP_NewIntegerResult(int32_t value);
ISP_Expression *ISP_NewRealResult(double value);

// Releases the argument that *link points at (a static one is only unlinked) and links its
// successor in its place.
void ISP_DropArgument(ISP_Expression **link);

// Arguments taken out of a call one by one and released together, under one hold of the pool
// lock; whatever is still held goes when the holder does.
class ISP_ConsumedArguments {
 public:
  ISP_ConsumedArguments() : First(nullptr), Tail(&First) {}
  ~ISP_ConsumedArguments() { Release(); }
  ISP_ConsumedArguments(const ISP_ConsumedArguments &) = delete;
  ISP_ConsumedArguments &operator=(const ISP_ConsumedArguments &) = delete;

  // Unlinks the argument that *link points at and links its successor in its place. A static
  // argument is shared: it is only unlinked.
  void Take(ISP_Expression **link) {
    ISP_Expression *arg = *link;
    *link = arg->Next;
    if (ISP_IsStatic(arg)) return;
    arg->Next = nullptr;
    *Tail = arg;
    Tail = &arg->Next;
  }
  void Release() {
    ISP_FreeFullExpressionDefine(First);
    First = nullptr;
    Tail = &First;
  }

 private:
  ISP_Expression *First;
  ISP_Expression **Tail;
};

// Links the argument in front of the call's arguments. A static argument put before others is
// linked as a writable copy, since linking writes its Next. 1; 0 when no copy could be had.
uint32_t ISP_PrependSubExpression(ISP_Expression *call, ISP_Expression *argument);
