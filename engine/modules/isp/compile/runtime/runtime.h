// The runtime library of compiled code: texts, numbers as texts, random numbers, printing, system and memory queries and engine objects, exported by name for the code to call.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

// Compiled code reaches these through ExternalReference["<name>"], under the System V calling
// convention: integer, truth, handle and address results in rax, real results in xmm0. A heap
// text is a block of the kernel allocator that its receiver owns: it is freed with ISP_FreeMem,
// or handed back to the language as a _String result, which a String then owns. A heap-text
// result of 0 (memory ran out, after the kernel's message) is no text at all. Object handles are
// those of local objects; the Root's stand-in 0xFFFFFFFF is taken as the Root, and no function
// returns it.

// Texts.
char *ISP_StringDup(const char *text);
uint32_t ISP_StringLen(const char *text);
uint32_t ISP_StringCompare(const char *a, const char *b);
uint32_t ISP_StringMatch(const char *text, const char *pattern);
// Appends tail to the heap text in *holder (0: none yet), the block grown in place. 1; 0 when
// memory runs out, the holder as it was.
uint32_t ISP_StringAdd(char **holder, const char *tail);
void ISP_FreeMem(void *block);

// Numbers as new heap texts, radix 10, six digits after the point.
char *ISP_IntegerToString(int32_t value);
char *ISP_RealToString(double value);
// Right-aligned in a field of the width, blanks on the left.
char *ISP_IntegerToStringPadded(uint32_t width, int32_t value);
char *ISP_RealToStringPadded(uint32_t width, double value);

// Random numbers, printing and the system.
void ISP_SeedRandom(uint32_t seed);
void ISP_SeedRandomTime();
double ISP_Random();
void ISP_Print(const char *text);
void ISP_BreakPoint();
char *ISP_Directory();
// Runs the command line through the system's command processor. Code that an evaluation at the
// user level calls gets "System, access denied.\n" and 0, as the built-in System does.
uint32_t ISP_System(const char *commandLine);
double ISP_AbsoluteTime();
char *ISP_MachineName();
double ISP_CpuSpeed();

// Memory.
uint32_t ISP_CompByteCount();
// The bytes the expression and the siblings after it hold: 32 per node that is not static, plus
// the text of a node that owns one (its length + 1), its head and its arguments counted alike.
uint32_t ISP_ByteCount(const ISP_Expression *expression);
uint32_t ISP_GetRawBytes(uint32_t object);
// The byte count of every definition in the object's context; 0 for an object without one.
uint32_t ISP_GetIspBytes(uint32_t object);
uint32_t ISP_TotalMemory();
uint32_t ISP_TotalPhysicalMemory();

// Engine objects. A handle that names no live object gives "Unknown", 0 or the empty answer.
char *ISP_GetObjectName(uint32_t object);
char *ISP_GetRelativePath(uint32_t target, uint32_t origin);
uint32_t ISP_IsObjectOf(const char *className, uint32_t object);
char *ISP_ClassOf(uint32_t object);
uint32_t ISP_CompDerivedFromQ(const char *baseClass, const char *className);
uint32_t ISP_CompGlobal();
uint32_t ISP_CompRetrieveObject(const char *path);
// Calls the method on the target from the calling object, synchronously, at the access level of
// the evaluation that runs the code. Its nonzero result, or 0 after "CallMethod, Method call
// failed.\n".
uint32_t ISP_CompCallMethod(uint32_t caller, const char *method, uint32_t target);
uint32_t ISP_CompCallMethodParam(uint32_t caller, const char *argument, const char *method, uint32_t target);
