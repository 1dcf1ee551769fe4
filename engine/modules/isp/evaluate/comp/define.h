// Storage of members that scripts define, the initialisation of external symbols of compiled code, and the own value of
// InvalidObject.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

struct EXT_ModuleDriverRecord;

// The storage of a member defined by a script: one kernel heap block holding the record and its
// data, which Define hands to the member's accessors. Size is what SizeOf[type] gave in the
// compiler context; the data bytes are not set here.
struct ISP_DefineDataRecord {
  ISP_Expression *TypeList;  // {type}: a List over a copy of the evaluated type, owned
  uint32_t Size;
  alignas(8) uint8_t Data[8];  // Size bytes (at least the room of this array)
};

// Evaluates the type in place in the context, then SizeOf[copy of the type] there, and makes the
// record of that many bytes. 0 after a message ("Define, Integer expected.\n" when SizeOf gives no
// Integer, a refusal of a negative size, or the allocation's failure). The record belongs to the
// caller, who releases it with ISP_FreeDefineData.
ISP_DefineDataRecord *ISP_InitDefineDataIn(ISP_Expression *type, OBJSYS_ObjectIdClass *context);
// The same in the compiler's context "~/Isp/Compiler", whose scripts define SizeOf: the storage the
// Define built-in asks for.
ISP_DefineDataRecord *ISP_InitDefineData(ISP_Expression *type);
void ISP_FreeDefineData(ISP_DefineDataRecord *record);

// The room of the argument area an initialisation function receives, in bytes.
enum : uint32_t { ISP_ExternalArgumentArea = 61440 };
// The initialisation function of an external symbol, "<symbol>Init", exported by the symbol's
// module. It receives the argument area as the 32-bit callee of the design found it on its stack:
// from the lowest address up, the script's arguments in reverse order (an Integer as 4 bytes, a
// Real as 8), then the 4-byte address of the symbol's copy in the generated code; and the number
// of bytes laid out.
typedef void (*ISP_ExternalInitFunction)(const uint8_t *arguments, uint32_t byteCount);
// Calls the module's initialisation function of the symbol with the copy's address and the
// arguments from first on (none: nothing is looked up or called, 1). Compound arguments are
// skipped; any other atom but an Integer or Real answers 0 without a message. 0 after a message
// when the function is missing or the arguments do not fit the area.
uint32_t ISP_InitExternalSymbol(EXT_ModuleDriverRecord *driver, void *module, const char *symbol, uint32_t copyAddress,
                                ISP_Expression *first);

// The own value of the symbol InvalidObject: the object value of the all-zero id, Object[0, 0., 0].
uint32_t ISP_EvaluateInvalidObject(ISP_Expression *node, OBJSYS_ObjectIdClass *context, uint32_t depth);
