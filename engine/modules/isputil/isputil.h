// The "isputil" module's exports: the extended value types (getters, creators, setters, compiled access), the vector built-ins and the hash test class.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

struct MODULE_ClassGlueRecord;
struct OBJSYS_ClassRecord;
struct OBJSYS_MethodBlock;
struct OBJSYS_ObjectRecord;

// Accessor shapes. A setter takes the call whose first argument is the value (evaluated by the
// caller), writes the plain value at value and turns the call into that argument: 1, or 0 after
// one message under the setter's name with the call unchanged (elements converted before the
// refused one stay written). A getter rewrites the target in place into the script form of the
// plain value at value, keeping its Next: 1, or 0 (the target unchanged). Neither reads the
// context or the depth; ISP_SetFunction compiles in the context.
//
// Compiled access: CompGet writes component i of the plain value into slot i + 1 counted down
// from slots (the address just past the value's slots): 8-byte doubles for every floating-point
// component (floats widened), 4-byte words for Vector2l. CompSet reads them back (doubles
// narrowed to the nearest float). Comp gives the type pattern, null for a type without compiled
// access (whose CompGet and CompSet do nothing).

// Float: one f32, read as a Real.
uint32_t ISP_GetFloat(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_SetFloat(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
ISP_Expression *ISP_CreateFloat(const float *value);
void ISP_CompGetFloat(void *slots, void *value);
void ISP_CompSetFloat(void *value, void *slots);
const char *ISP_CompFloat();

// Rational: i32 numerator, i32 denominator; Rational[n, d] (also for d = 1). The creator gives
// the Integer n for d = 1.
uint32_t ISP_GetRational(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_SetRational(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
ISP_Expression *ISP_CreateRational(const int32_t *value);
void ISP_CompGetRational(void *slots, void *value);
void ISP_CompSetRational(void *value, void *slots);
const char *ISP_CompRational();

// Vectors: lists of Integers (Vector2l) or Reals. A number element of a setter is a Real, an
// Integer or a Rational of two Integers (numerator over a signed denominator).
uint32_t ISP_GetVector2l(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_GetVector2f(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_GetVector3f(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_GetVector4f(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_GetVector2d(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_GetVector3d(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_SetVector2l(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_SetVector2f(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_SetVector3f(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_SetVector4f(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_SetVector2d(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_SetVector3d(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
ISP_Expression *ISP_CreateVector3f(const float *values);
ISP_Expression *ISP_CreateVector4f(const float *values);
ISP_Expression *ISP_CreateVector3d(const double *values);
void ISP_CompGetVector2l(void *slots, void *value);
void ISP_CompSetVector2l(void *value, void *slots);
const char *ISP_CompVector2l();
void ISP_CompGetVector2f(void *slots, void *value);
void ISP_CompSetVector2f(void *value, void *slots);
const char *ISP_CompVector2f();
void ISP_CompGetVector3f(void *slots, void *value);
void ISP_CompSetVector3f(void *value, void *slots);
const char *ISP_CompVector3f();
void ISP_CompGetVector4f(void *slots, void *value);
void ISP_CompSetVector4f(void *value, void *slots);
const char *ISP_CompVector4f();
void ISP_CompGetVector2d(void *slots, void *value);
void ISP_CompSetVector2d(void *value, void *slots);
const char *ISP_CompVector2d();
void ISP_CompGetVector3d(void *slots, void *value);
void ISP_CompSetVector3d(void *value, void *slots);
const char *ISP_CompVector3d();
// Vector4d (4 doubles) has compiled access only.
void ISP_CompGetVector4d(void *slots, void *value);
void ISP_CompSetVector4d(void *value, void *slots);
const char *ISP_CompVector4d();

// Matrix3d: 9 doubles, Matrix4f: 16 floats, row by row; lists of rows.
uint32_t ISP_GetMatrix3d(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_GetMatrix4f(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_SetMatrix3d(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_SetMatrix4f(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
void ISP_CompGetMatrix3d(void *slots, void *value);
void ISP_CompSetMatrix3d(void *value, void *slots);
const char *ISP_CompMatrix3d();
void ISP_CompGetMatrix4f(void *slots, void *value);
void ISP_CompSetMatrix4f(void *value, void *slots);
const char *ISP_CompMatrix4f();

// Quatf: 4 floats, scalar part first; {s, {x, y, z}}.
uint32_t ISP_GetQuatf(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_SetQuatf(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
void ISP_CompGetQuatf(void *slots, void *value);
void ISP_CompSetQuatf(void *value, void *slots);
const char *ISP_CompQuatf();

// Class: a pointer to a registered class's record (OBJSYS_ClassRecord *), named by a String. The
// record is valid only while its class stays registered: the getter looks the pointer up among
// the registered classes before it reads the name, and refuses one that is no longer there.
uint32_t ISP_GetClass(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_SetClass(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
void ISP_CompGetClass(void *slots, void *value);
void ISP_CompSetClass(void *value, void *slots);
const char *ISP_CompClass();

// Function: an embedded compiled-function record (ISP_CompiledFunctionRecord); read as
// Compile[source]. The setter compiles in the context and replaces the function the record held
// only once the new one has compiled (0, the record as it was, when it does not); the record's
// owner releases the code with ISP_ReleaseCode and the source with the pool.
uint32_t ISP_GetFunction(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_SetFunction(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
void ISP_CompGetFunction(void *slots, void *value);
void ISP_CompSetFunction(void *value, void *slots);
const char *ISP_CompFunction();

// ULongGroup: a 32-bit set; the list of the n (1 to 32) whose bit n - 1 is set.
uint32_t ISP_GetULongGroup(ISP_Expression *target, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
uint32_t ISP_SetULongGroup(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
void ISP_CompGetULongGroup(void *slots, void *value);
void ISP_CompSetULongGroup(void *value, void *slots);
const char *ISP_CompULongGroup();

// SymbolName: a char * naming a symbol. The setter gives the variable a heap copy of the name,
// which it marks as its own; it frees the text the variable held only when that is such a copy,
// so a variable may start with a constant name or null. The owner releases the last copy with
// ISP_FreeSymbolName, which leaves any other text alone.
uint32_t ISP_SetSymbolName(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);
void ISP_FreeSymbolName(char **variable);

// The vector built-ins, bound in the global context: lists of Reals (no other numbers taken).
// Distance and Dot give a Real; VectorAdd, VectorSub and VectorScale give the first list with its
// elements combined in place.
uint32_t ISPUTIL_EvaluateDistance(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);
uint32_t ISPUTIL_EvaluateDot(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);
uint32_t ISPUTIL_EvaluateVectorAdd(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);
uint32_t ISPUTIL_EvaluateVectorSub(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);
uint32_t ISPUTIL_EvaluateVectorScale(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);

// The module's own start-up (after its class and methods are installed) and clean-up. 1.
uint32_t ISPUTIL_Startup();
uint32_t ISPUTIL_Cleanup();

// The module's class, method and export tables, for tests that install what ships.
const MODULE_ClassGlueRecord *ISPUTIL_GetModuleTables();
