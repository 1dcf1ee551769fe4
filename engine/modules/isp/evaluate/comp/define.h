// Storage of members that scripts define, the initialisation of external symbols of compiled code, and the own value of InvalidObject.
#pragma once
#include <cstdint>

#include "modules/isp/intrface/intrface.h"
#include "modules/isp/isp.h"

// The storage of a member defined by a script (ISP_DefineDataRecord, its value bytes behind it).
// Evaluates the type in place in the context, then SizeOf[copy of the type] there, and makes the
// record with that many value bytes, not set here. 0 after a message ("Define, Integer expected.\n" when SizeOf gives
// no Integer, a refusal of a negative size, or the allocation's failure). The record belongs to the caller, who
// releases it with ISP_FreeDefineData.
ISP_DefineDataRecord *ISP_InitDefineDataIn(ISP_Expression *type, OBJSYS_ObjectIdClass *context);
// The same in the compiler's context "~/Isp/Compiler", whose scripts define SizeOf: the storage the
// Define built-in asks for.
ISP_DefineDataRecord *ISP_InitDefineData(ISP_Expression *type);
void ISP_FreeDefineData(ISP_DefineDataRecord *record);

// Define[name, type, default]: a typed variable of the context, read with Get<name>[] and written
// with Set<name>[value], in native form in a record sized by SizeOf; the call becomes the default.
uint32_t ISP_EvaluateDefine(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
// Start-up and clean-up step of the language: the records of every Define go when it stops.
inline uint32_t ISP_StartDefineRecords() { return 1; }
uint32_t ISP_ReleaseDefineRecords();

// The own value of the symbol InvalidObject: the object value of the all-zero id, Object[0, 0., 0].
uint32_t ISP_EvaluateInvalidObject(ISP_Expression *node, OBJSYS_ObjectIdClass *context, uint32_t depth);
