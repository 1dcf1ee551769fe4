// The list unit's exports: Join, which other units call to join the element chains of expressions under one head.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

// Join[e1, e2, ...]: the call becomes one expression with the common head of its arguments and
// all their elements in order; with no arguments the empty List. The arguments' nodes are taken
// over, not copied. 0 after a report, the call as it was, when an argument is an atom or when
// two heads differ ("Heads must be the same.\n").
uint32_t ISP_Join(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
