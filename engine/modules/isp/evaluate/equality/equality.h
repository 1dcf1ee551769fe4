// The relations between whole expressions: canonical order, three-valued equality and structural identity.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

// Canonical order: 1 when a comes before b, 0 when they take the same place, -1 when a comes
// after b. Numbers come before strings, strings before symbols, symbols before compounds; an
// Integer comes before a Real of equal value. Never -1 both ways, so a sort that swaps
// neighbours only on -1 ends on every input.
int32_t ISP_CompareOrder(const ISP_Expression *a, const ISP_Expression *b);

// Equality: 1 equal, 0 unequal, 2 undecided. Two values differ for certain only when both carry
// Constant; compounds are compared element by element only under a Determined head.
enum : uint32_t { ISP_Unequal = 0, ISP_Equal = 1, ISP_Undecided = 2 };
uint32_t ISP_TestEqual(const ISP_Expression *a, const ISP_Expression *b);

// Structural identity: the same node, atoms of one kind with the same value, or compounds with
// identical heads and identical arguments. 1 or 0.
uint32_t ISP_SameExpression(const ISP_Expression *a, const ISP_Expression *b);

struct OBJSYS_ObjectIdClass;
// The library's evaluator of SameQ (the quick forms stand for it only while it is the one bound).
uint32_t ISP_EvaluateSameQ(ISP_Expression *expression, OBJSYS_ObjectIdClass *context, uint32_t depth);
