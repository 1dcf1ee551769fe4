// The language module's exports: the expression node, its flags and accessors, the pool and node functions, the printer, the parser.
#pragma once
#include <cstdint>

#include "modules/isp/symbolid/ids.h"
#include "modules/objsys/objectid/objectid.h"

struct GUI_StringClass;

// One node of an expression tree. Every value of the language is a tree of these, taken from
// the expression pool. Whoever holds a tree owns it and gives it back with the pool functions.
struct ISP_Expression {
  ISP_Expression *Next;  // next argument of the parent's chain; null for the last and for non-arguments
  uint8_t SymbolId;      // built-in records (and writable copies of them): the symbol id; otherwise 0
  uint8_t Spare;         // 1 in built-in records, otherwise unused
  uint16_t Flags;        // the ISP_Flag bits below
  uint32_t Length;       // texts: length + 1; Integer atoms: the 32-bit value; raw data: byte count; else 0
  char *Data;            // texts: the zero-terminated text; raw data: the bytes; otherwise null
  ISP_Expression *Head;  // never null: an atom's head is the built-in record of its type
  ISP_Expression *Args;  // first argument, the others follow through Next; null when there are none
  double Real;           // Real atoms: the value (their Length is 0 and Data null)
};

// Bits of ISP_Expression::Flags. HoldFirst to Locked are the symbol attributes.
enum : uint16_t {
  ISP_FlagBuiltIn = 0x0001,   // a built-in symbol record or a writable copy of one
  ISP_FlagStatic = 0x0002,    // lives for the whole run outside the pool: shared, never changed or freed
  ISP_FlagNotOwned = 0x0004,  // Data is not freed with the node and not duplicated by copies
  ISP_FlagHoldFirst = 0x0008,
  ISP_FlagHoldRest = 0x0010,
  ISP_FlagFlat = 0x0020,
  ISP_FlagOrderless = 0x0040,
  ISP_FlagListable = 0x0080,
  ISP_FlagNumeric = 0x0100,
  ISP_FlagConstant = 0x0200,
  ISP_FlagDetermined = 0x0400,
  ISP_FlagProtected = 0x0800,
  ISP_FlagLocked = 0x1000,
  ISP_FlagPrivate = 0x2000,  // the printer writes an atom under such a head as Private
  ISP_FlagDelayed = 0x4000,  // a stored definition value that is evaluated at each use
  // Stored by an evaluation below the system level, or copied from what such an evaluation
  // stored: the node is evaluated at the user level whoever evaluates it.
  ISP_FlagUserCode = 0x8000,
  ISP_AttributeFlags = 0x1FF8
};

// The sizes of a node and of a pool record as scripts see them (ByteCount, pool sizes): the
// designed figures, whatever sizeof says on this machine.
enum : uint32_t { ISP_DesignedNodeBytes = 24, ISP_DesignedRecordBytes = 32 };

inline uint32_t ISP_IsStatic(const ISP_Expression *e) { return (e->Flags & ISP_FlagStatic) != 0; }
inline uint32_t ISP_IsBuiltIn(const ISP_Expression *e) { return (e->Flags & ISP_FlagBuiltIn) != 0; }
// 1 when the head is the built-in record with that id (an Integer, Real, String or Symbol atom,
// or an expression such as List[...] whose head is that record).
inline uint32_t ISP_HasHeadId(const ISP_Expression *e, uint8_t id) {
  return e->Head && (e->Head->Flags & ISP_FlagBuiltIn) && e->Head->SymbolId == id;
}
// Atoms: Integer, Real, String and Symbol atoms (built-in records are Symbol atoms), and any node
// that carries raw data. Everything else is compound.
inline uint32_t ISP_IsAtom(const ISP_Expression *e) {
  if (e->Data) return 1;
  const ISP_Expression *h = e->Head;
  return h && (h->Flags & ISP_FlagBuiltIn) && h->SymbolId >= ISP_IdSymbol && h->SymbolId <= ISP_IdReal;
}
// Integer atoms keep their value in Length, as two's complement.
inline int32_t ISP_GetInteger(const ISP_Expression *e) { return (int32_t)e->Length; }
inline void ISP_SetInteger(ISP_Expression *e, int32_t value) { e->Length = (uint32_t)value; }
inline double ISP_GetReal(const ISP_Expression *e) { return e->Real; }
inline void ISP_SetReal(ISP_Expression *e, double value) { e->Real = value; }

// Pool functions. A node from ISP_NewExpressionDefine has no field set; the caller sets them all.
// Null only when the pool could not grow and the fatal report was switched off.
ISP_Expression *ISP_NewExpressionDefine();
// Releases the node unless it is static; its siblings are not touched.
void ISP_FreeExpressionDefine(ISP_Expression *node);
// Releases the node and every sibling that follows it, skipping static ones; null does nothing.
void ISP_FreeFullExpressionDefine(ISP_Expression *first);
// Gives the node's record back without touching its data, head or arguments (they were handed
// over to another node). 1; 0 after a report for a node that is not from the pool.
uint32_t ISP_RemoveExpressionDefine(ISP_Expression *node);
// Deep copy of the node alone (static nodes are shared, not copied); the copy's Next is null.
// Null after a report when memory ran out; nothing of a failed copy is left behind.
ISP_Expression *ISP_DupExpressionDefine(const ISP_Expression *node);
// Deep copy of the node and every sibling that follows it.
ISP_Expression *ISP_DupFullExpressionDefine(const ISP_Expression *node);
// A writable shallow copy of a static node (a non-static node is returned as it is).
ISP_Expression *ISP_DynamicExpressionDefine(ISP_Expression *node);
// Makes target a deep copy of source where it stands (its Next and its place in the pool stay).
// 0 after a report when target is static or memory ran out; target is then unchanged.
uint32_t ISP_ReplaceExpressionDefine(ISP_Expression *target, const ISP_Expression *source);

// Typed constructors. A String or Symbol made with notOwned 0 takes the text over and frees it
// with the node; when no node can be had the text stays the caller's.
ISP_Expression *ISP_CreateExpression(ISP_Expression *head);
ISP_Expression *ISP_CreateString(char *text, uint8_t notOwned);
ISP_Expression *ISP_CreateSymbol(char *name, uint8_t notOwned);
ISP_Expression *ISP_CreateBoolean(const uint8_t *value);
ISP_Expression *ISP_CreateULong(const uint32_t *value);
ISP_Expression *ISP_CreateLong(const int32_t *value);
ISP_Expression *ISP_CreateDouble(const double *value);
ISP_Expression *ISP_CreateList();
ISP_Expression *ISP_CreateVector2l(const int32_t *values);
// Object[Integer driver id, Real 48-bit machine address, Integer object handle].
ISP_Expression *ISP_CreateObject(const OBJSYS_ObjectIdClass *id);
// The machine address of an object id as a number: high part × 2^32 + low part.
double ISP_GetObjectIdAddress(const OBJSYS_ObjectIdClass *id);
// Writes the address parts from a number: the low 32 bits of its integer part, and the low 16
// bits of the integer part of its quotient by 2^32. Any value is accepted (NaN gives 0).
void ISP_SetObjectIdAddress(OBJSYS_ObjectIdClass *id, double value);

// The built-in record of the symbol id, or null for an id that no built-in has (and for every
// id while the symbol table is down).
ISP_Expression *ISP_StaticExpression(uint8_t symbolId);

// The full form of the expression as a new text that the caller frees with MEM_FreeMemDefine.
// 1 with the text; 0 with *text null when the text could not be made.
uint32_t ISP_ToString(const ISP_Expression *expression, char **text);
// Appends prefix and the atom's text; 0 with nothing appended for a compound expression and
// (after a report) for an Object atom whose arguments are no object id.
uint32_t ISP_AtomToString(const ISP_Expression *expression, OBJSYS_ObjectIdClass *context, GUI_StringClass *builder,
                          const char *prefix);

// Parsing. ISP_ToExpression reads the text (zero-terminated; it is only read, never written, so
// a constant text parses and several threads may parse one text at once) into one expression,
// stored in *result on success, which the caller owns and releases with the pool functions (it
// may be a static record: Null for an empty text). The context is accepted for the callers'
// sake and not used. On failure the messages have been reported, *result is untouched and
// *errorPosition, when given, points where parsing stopped.
uint32_t ISP_ToExpression(const char *text, ISP_Expression **result, OBJSYS_ObjectIdClass *context,
                          const char **errorPosition);
// Reads a script file whole, plain or scrambled (the key unscrambles; a plain file ignores it),
// and parses it as ISP_ToExpression does. A syntax error in a plain file is reported with the
// file name, line and column.
uint32_t ISP_FileToExpression(const char *fileName, ISP_Expression **result, uint32_t key);

// Evaluates the expression in place in the context of the object the id names: the head first,
// then the arguments its Hold attributes leave free, then the evaluator of the built-in that
// governs it. 1 on success; 0 after the reports, the expression left partly evaluated (still a
// valid tree). depth counts the definitions and functions entered so far.
uint32_t ISP_EvaluateDef(ISP_Expression *expression, OBJSYS_ObjectIdClass *context, uint32_t depth);
// ISP_EvaluateDef from depth 0, for callers that look only at the expression and the reports. 1.
uint32_t ISP_Evaluate(ISP_Expression *expression, OBJSYS_ObjectIdClass *context);

// Evaluating one text, and the global context.
// The id of the global context "~/Isp" (all zero while the language is down).
OBJSYS_ObjectIdClass *ISP_GetGlobal();
// Parses the text and evaluates it in place in the context; the result, which the caller
// releases with the pool functions (it may be a static record), or null when the text did not
// parse ("ISP_EvaluateString, Syntax error at line <l>, column <c>.\n" after the parser's report).
ISP_Expression *ISP_EvaluateString(const char *text, OBJSYS_ObjectIdClass *context);
// The same, the result released: 0 when the text did not parse, else 1 whatever the evaluation did.
uint32_t ISP_EvaluateStringVoid(const char *text, OBJSYS_ObjectIdClass *context);

// Native compilation. A pure function Function[body] of numbers becomes x86-64 machine code with
// x87 arithmetic. Code is called through ISP_CallCompiledCode (or, for code that holds no
// variables of a context, the trampoline ISP_CallCode) and nothing else: its calling convention
// is the compiler's own, not the C one.

// The record of a compiled function: what a handle CompiledFunction[h] names, and what members
// of the Function value type embed. The tag is ISP_CompiledFunctionTag while the record holds a
// compiled function.
enum : uint32_t { ISP_CompiledFunctionTag = 0xFEC0DF1D };
struct ISP_CompiledFunctionRecord {
  void *Code;              // from ISP_Compile, owned: released with ISP_ReleaseCode
  ISP_Expression *Source;  // a copy of the function as it was compiled, owned
  uint32_t Tag;
};

// At most this many arguments are passed to compiled code.
enum : uint32_t { ISP_CompiledArgumentSlots = 8192 };

// The trampoline, the one way from C++ into machine code:
//   double ISP_CallCode(const void *code, const double *arguments, uint32_t count)
// copies the count doubles onto its own stack (argument k, from 1, lies at rsp + 8k when the code
// starts, the return address at rsp), sets the x87 control word 0x027F (round to nearest, the
// 53-bit precision of a double, exceptions masked) and the MXCSR 0x1F80, calls the code with the x87 stack empty,
// and gives back the one value the code leaves in st0. Whatever the code did, it restores rbx,
// r12-r15, the direction flag and the caller's control words and leaves the x87 stack empty;
// code that leaves other than one value gives the NaN 0xFFF8000000000000. The code must keep rbp,
// return with rsp where it found it, and may change every other register. count is at most
// ISP_CompiledArgumentSlots. It checks nothing else: code whose bindings must be checked first is
// called through ISP_CallCompiledCode.
extern "C" double ISP_CallCode(const void *code, const double *arguments, uint32_t count);

// Compiles Function[body] in the context (its symbols resolve there at compilation time) and
// gives the code, owned by the caller and released with ISP_ReleaseCode; null after the reports.
// The function may come back changed where the compiler rewrote a node (a symbol whose value is
// no number stands as that value; Context[o, body] as its body).
void *ISP_Compile(ISP_Expression *function, OBJSYS_ObjectIdClass *context);
// Releases code from ISP_Compile (null does nothing). Code that other compiled code calls stays
// mapped until that code is released too.
void ISP_ReleaseCode(void *code);
// Calls code from ISP_Compile with count arguments: *result is its value. 0 after a report when
// fewer arguments are given than the function reads or more than ISP_CompiledArgumentSlots, or
// when a definition that the code reads or writes is no longer the one it was compiled against
// (removed, or holding another type, or protected since).
uint32_t ISP_CallCompiledCode(const void *code, const double *arguments, uint32_t count, double *result);
// 1 when ISP_CallCompiledCode would take the code with count arguments as the definitions it
// reads stand now, without a report: for a caller that was refused once and looks again quietly
// before it calls once more. (Whether the evaluation may write what the code writes is checked at
// the call.)
uint32_t ISP_CompiledCodeCallable(const void *code, uint32_t count);

// The compiler's start-up step: the compile table and the constants of the templates. 1.
uint32_t ISP_CompileTemplateStartup();
// Releases every compiled function that scripts made (their handles no longer name anything);
// the language's clean-up runs it before the expression pool goes. 1.
uint32_t ISP_CompileCleanup();
