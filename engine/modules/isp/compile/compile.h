// What the compiler's units share: the code buffer with its appends, patches and x87 depth count, the compile table and its handler shape, the templates and their constant block, and what finished code relies on.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

enum : uint32_t {
  ISP_FpuRegisters = 8,         // the x87 register stack
  ISP_CodeLimit = 16u << 20,    // the longest code one compilation may produce
  ISP_NoJump = 0xFFFFFFFFu,     // no comparison's jump is waiting for its target
  ISP_AddressField = 2,         // where a template's 64-bit address lies: after the movabs opcode
  ISP_CodeHeaderBytes = 16      // before the code in its block: the block's bookkeeping
};

struct ISP_CodeUses;

// The code of one compilation while it grows. Offsets into Data stay valid across appends,
// addresses do not. Besides the bytes it counts the x87 values that the code so far leaves
// pending (every compiled expression leaves one, a comparison none), the most registers it
// needs at once, and the highest argument slot it reads.
struct ISP_CodeBuffer {
  uint32_t Length;
  uint8_t *Data;      // a kernel heap block of Length bytes; null while empty
  uint32_t Limit;     // the longest the code may grow
  uint32_t Depth;     // x87 values pending at the end of the code
  uint32_t Peak;      // the most x87 registers in use at any point
  uint32_t MaxSlot;   // the highest slot read; 0 for none
  uint32_t Failed;    // a failure was reported: later depth faults are not reported again
  uint32_t Nesting;   // expressions being compiled inside one another
  uint32_t Jump;      // offset of the displacement of the comparison just appended, or ISP_NoJump
  const ISP_Expression *Condition;  // the condition of the If being compiled
  const ISP_Expression *Statement;  // the element of a sequence whose value is dropped
  const ISP_Expression *Function;   // the pure function being compiled
  ISP_CodeUses *Uses;               // the definitions and compiled functions the code relies on
};

void ISP_StartCodeBuffer(ISP_CodeBuffer *code, uint32_t limit);
void ISP_FreeCodeBuffer(ISP_CodeBuffer *code);

// Appends the bytes. 0 after a report when the buffer would pass its limit or its block cannot
// grow; the buffer is then unchanged.
uint32_t ISP_AppendCode(ISP_CodeBuffer *code, const void *bytes, uint32_t count);
// Writes value little-endian at data + length - distance, or at data + offset. 1.
uint32_t ISP_PatchCodeFromEnd(ISP_CodeBuffer *code, uint32_t distance, uint32_t value);
uint32_t ISP_PatchCodeAt(ISP_CodeBuffer *code, uint32_t offset, uint32_t value);
// Writes the 64-bit address into the template that starts at the offset. 1.
uint32_t ISP_PatchAddress(ISP_CodeBuffer *code, uint32_t templateOffset, const void *address);

// The length of a template record and its bytes.
uint32_t ISP_TemplateLength(const uint8_t *record);
// Appends a template that takes values from the x87 stack and leaves values on it, using extra
// registers at most above those that are pending when it starts. 0 after a report when that
// would need more than the eight registers, or when the buffer cannot grow.
uint32_t ISP_EmitTemplate(ISP_CodeBuffer *code, const uint8_t *record, uint32_t takes, uint32_t leaves,
                          uint32_t extra);
// 0 after a report when more registers than there are would be in use at once: count above those
// pending now. 1 otherwise.
uint32_t ISP_NeedRegisters(ISP_CodeBuffer *code, uint32_t count);
// Marks the compilation failed (the reports were made).
inline uint32_t ISP_CompileFails(ISP_CodeBuffer *code) {
  code->Failed = 1;
  return 0;
}

// What finished code relies on. A binding is a definition whose value node the code reads or
// writes by address: the context that holds it, its name and its type when compiled. A callee is
// code that the code calls directly, kept mapped while the caller exists.
enum : uint32_t { ISP_BindInteger = 1, ISP_BindReal = 2, ISP_BindStore = 4 };
// Records the binding (once per value node; a store makes it a written one). 0 after a report
// when memory runs out.
uint32_t ISP_AddBinding(ISP_CodeBuffer *code, const OBJSYS_ObjectIdClass *context, const char *name,
                        uint32_t keyLength, const ISP_Expression *value, uint32_t kind);
// Records code that the code calls: a reference is taken, and the callee's bindings become the
// caller's. 0 after a report when memory runs out (no reference is then kept).
uint32_t ISP_AddCallee(ISP_CodeBuffer *code, void *callee);
// Maps the code with what it relies on, read and execute only, and gives the address of its first
// byte; the buffer is emptied. low: the block lies in the lowest 2 GB, for code whose own
// addresses must fit a 32-bit Integer. Null after a report. The code is the caller's, released
// with ISP_ReleaseCode; its block is found from the code address alone.
void *ISP_FinishCode(ISP_CodeBuffer *code, uint32_t low);
// A further reference to finished code; ISP_ReleaseCode drops one.
void ISP_AcquireCode(void *code);
// The most x87 registers the code needs, and the highest argument slot it reads.
uint32_t ISP_CodePeak(const void *code);
uint32_t ISP_CodeSlots(const void *code);

// The shape of every compile handler: the node being compiled (the call, the built-in symbol
// node, the atom or the user symbol), the context its symbols resolve in, the code. 1, or 0
// after a report.
typedef uint32_t (*ISP_CompileHandler)(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code);

// A row of the compile table, by the symbol id of a node's base symbol: the handler, how many
// head links lie between the node and that symbol (0 the symbol itself, 1 f[args], 2 f[..][args]),
// and which arguments the dispatcher leaves to the handler.
enum : uint32_t { ISP_CompileHoldFirst = 0x8, ISP_CompileHoldRest = 0x10, ISP_CompileHoldAll = 0x18 };
struct ISP_CompileEntry {
  ISP_CompileHandler Handler;
  uint32_t Depth;
  uint32_t HoldBits;
};
extern ISP_CompileEntry ISP_CompileTable[256];

// Compiles the node into the code: its arguments as its row's hold bits allow, then its
// handler. A node that no row handles is refused. Every part is compiled even after one failed,
// so that each fault is reported; the result is 0 when any failed.
uint32_t ISP_CompileExpression(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code);
// The same for a sub-expression whose value the caller needs: 0 unless it left exactly one value.
uint32_t ISP_CompileValue(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code);

// The handlers.
uint32_t ISP_CompileFunction(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code);
uint32_t ISP_CompileSlot(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code);
uint32_t ISP_CompileCompiledFunction(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code);
uint32_t ISP_CompileCompoundExpression(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code);
uint32_t ISP_CompileIf(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code);
uint32_t ISP_CompileInteger(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code);
uint32_t ISP_CompileReal(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code);
uint32_t ISP_CompileRational(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code);
uint32_t ISP_CompileSymbol(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code);
uint32_t ISP_CompileSet(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code);
uint32_t ISP_CompileContext(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code);
// A user symbol standing as the head of a call: a value that is no number replaces it (so that
// g[x] with g a compiled function becomes a call of it); a number is left for the dispatcher to
// refuse. 0 after a report.
uint32_t ISP_CompileHeadSymbol(ISP_Expression *node, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code);
// The loads and stores of a definition's value node.
uint32_t ISP_CompileLoadInteger(ISP_Expression *value, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code);
uint32_t ISP_CompileLoadReal(ISP_Expression *value, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code);
uint32_t ISP_CompileStoreInteger(ISP_Expression *value, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code);
uint32_t ISP_CompileStoreReal(ISP_Expression *value, OBJSYS_ObjectIdClass *context, ISP_CodeBuffer *code);
// The rows of the arithmetic, constants and comparisons, written into the table at start-up.
void ISP_InstallMathRows();

// The code of the compiled function that the handle names, with a reference taken for the
// caller (ISP_ReleaseCode drops it); null when the handle is no Integer naming a live record.
void *ISP_AcquireCompiledFunctionCode(const ISP_Expression *handle);
// A copy of the source of the compiled function that the handle names, which the caller owns
// (Info restates the function by it); null when the handle is no Integer naming a live record.
ISP_Expression *ISP_CopyCompiledFunctionSource(const ISP_Expression *handle);

// The templates: records of a 32-bit length and the bytes, in the program's read-only data.
extern "C" const uint8_t ISP_TemplateReturn[], ISP_TemplateSlotLoad[], ISP_TemplateCall[], ISP_TemplatePush[],
    ISP_TemplateDrop[], ISP_TemplateJump[], ISP_TemplateLoadInteger[], ISP_TemplateLoadReal[],
    ISP_TemplateLoadExtended[], ISP_TemplateRealConstant[], ISP_TemplateIntegerConstant[], ISP_TemplateStoreReal[],
    ISP_TemplateStoreInteger[], ISP_TemplatePlus[], ISP_TemplateMinus[], ISP_TemplateTimes[], ISP_TemplateDivide[],
    ISP_TemplateNegate[], ISP_TemplateZero[], ISP_TemplateOne[], ISP_TemplateAbs[],
    ISP_TemplateSqrt[], ISP_TemplateLog[], ISP_TemplateExp[], ISP_TemplateSin[], ISP_TemplateCos[],
    ISP_TemplateArcSin[], ISP_TemplateArcCos[], ISP_TemplateFloor[], ISP_TemplateMod[], ISP_TemplatePower[],
    ISP_TemplateRandom[], ISP_TemplateLess[], ISP_TemplateGreater[], ISP_TemplateLessEqual[],
    ISP_TemplateGreaterEqual[], ISP_TemplateEqual[], ISP_TemplateUnequal[];

// The constants that templates read at run time, at one address for the life of the program.
// The random state and the zero word above it are read together as one 64-bit integer.
struct ISP_FpuConstantBlock {
  uint32_t RandomState;   // 0xFFFFFFFE at program start; every Random draw changes it
  uint32_t HighWord;      // 0
  double RandomDivisor;   // 4294967294: draws are (state - 1) / divisor, strictly inside (0, 1)
  long double Infinity;   // the 80-bit extended reals, each in 16 bytes
  long double Indeterminate;
  long double E;
  double PiDouble;        // Pi and e as the interpreter's doubles, which compiled code loads
  double EDouble;
};
static_assert(sizeof(long double) == 16, "the extended reals of the constant block take 16 bytes each");
extern ISP_FpuConstantBlock ISP_FpuConstants;
// Sets every field of the constant block but the random state.
void ISP_InitFpuConstants();
// The functions that the Sin and Cos templates call: the C library's, in place on a double.
void ISP_CompiledSin(double *x);
void ISP_CompiledCos(double *x);
