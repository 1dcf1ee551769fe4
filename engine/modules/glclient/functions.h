// The compiled functions that client objects hold as members (a modifier's vertex functions, a particle swarm's forces and colours): their records changed only while no frame computes with them, and their calls of a frame, a refused one reported once.
#pragma once
#include <cstdint>

struct ISP_CompiledFunctionRecord;
struct ISP_Expression;
struct OBJSYS_ObjectIdClass;

// Held while a frame computes with the functions of any client object and while a function
// record changes: the code that a record held is released only once no frame calls it.
class GLCLN_FunctionGuard {
 public:
  GLCLN_FunctionGuard();
  ~GLCLN_FunctionGuard();
  GLCLN_FunctionGuard(const GLCLN_FunctionGuard &) = delete;
  GLCLN_FunctionGuard &operator=(const GLCLN_FunctionGuard &) = delete;
};

// The record takes the function (an empty record leaves it without one); the function it held
// is released.
void GLCLN_ReplaceFunction(ISP_CompiledFunctionRecord *record, const ISP_CompiledFunctionRecord &with);
// The accessors of a Function member: ISP_SetFunction and ISP_GetFunction with the record
// changed and read under the guard. The setter keeps the function in force when the new one does
// not compile (0, after the compiler's report).
uint32_t GLCLN_SetFunction(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t GLCLN_GetFunction(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);

// The code of the record for this frame's calls with count arguments, under the guard: null when
// the record holds none, or when its code was refused before (refused holds it) and the language
// still refuses it, looked at quietly so that a refusal is reported once; refused is cleared once
// the code may be called again or was replaced.
const void *GLCLN_FrameFunction(const ISP_CompiledFunctionRecord &record, const void **refused, uint32_t count);
// Calls the code with the count arguments: 1 with its value. 0 when the language refuses the call
// (after its report); refused then holds the code, so that the frames after it pass it over.
uint32_t GLCLN_CallFrameFunction(const void *code, const double *arguments, uint32_t count, double *result,
                                 const void **refused);
