// The parser's shared parts: operator rows and markers, the parse stack, the token readers, normalisation, options and start-up.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

// One row of an operator table, or one of the markers.
struct ISP_OperatorEntry {
  const char *Token;           // the operator's characters; null for the markers
  ISP_Expression *HeadSymbol;  // the built-in record that heads the result; set by ISP_ParsStartup
  float Priority;              // binding strength; larger binds tighter
  uint32_t LeftAssociative;    // 1: an operator of equal priority on the left is reduced first
  uint32_t Kind;               // bits 0-1 the form (ISP_Form...); ISP_OperandOptional
};

enum : uint32_t {
  ISP_FormMarker = 0,
  ISP_FormPrefix = 1,
  ISP_FormPostfix = 2,
  ISP_FormInfix = 3,
  ISP_FormMask = 3,
  ISP_OperandOptional = 4  // the operand after this operator may be missing
};

// One entry of the parse stack. The top entry is the operand slot being filled; the entry below
// it holds the pending operator and, for an infix operator, the left operand.
struct ISP_ParsStackEntry {
  ISP_Expression *Operand;         // the operand held here; null while one is expected
  ISP_Expression **Link;           // under a bracket or brace marker: where the next argument goes
  const ISP_OperatorEntry *Operator;  // the operator or marker that follows the operand
};

enum : uint32_t { ISP_ParsStackSize = 4096, ISP_ParsStackInPlace = 256 };

// The parse stack of one ISP_ToExpression call. Its first entries lie in place; a deeper text
// moves it to the heap, where it has ISP_ParsStackSize entries, so that nesting ends with the
// overflow message, never in the native stack. Highest is the highest entry ever pushed: every
// operand that moves is cleared where it was, so a failure releases what entries 1 to Highest
// hold, and nothing twice. Entries move when the stack grows: hold none across a push.
struct ISP_ParsStack {
  ISP_ParsStackEntry *Entries;  // entry 0 the start; ISP_ParsStackSize - 1 the guard, once on the heap
  ISP_ParsStackEntry *Top;
  ISP_ParsStackEntry *Highest;
  uint32_t Capacity;  // entries at Entries
  ISP_ParsStackEntry InPlace[ISP_ParsStackInPlace];
};

// The parser marks each node it builds that has a CompoundExpression below it (or is one) in the
// node's Spare byte, so that normalisation visits those alone and clears the marks as it goes.
// Built-in records and their copies carry 1 there for another reason and are never marked.
inline uint32_t ISP_HasCompoundMark(const ISP_Expression *e) {
  return e && !(e->Flags & (ISP_FlagBuiltIn | ISP_FlagStatic)) && e->Spare;
}

// What a token handler gives back: go on, or fail (after its report, if it has one).
// ISP_ParsNone is a lookup that found nothing and did nothing.
enum : uint32_t { ISP_ParsFailed = 0, ISP_ParsDone = 1, ISP_ParsNone = 2 };

// Builds the operator trees and the markers and prepares the scrambler; 0 after a report.
uint32_t ISP_ParsStartup();
// Releases the operator trees. 1.
uint32_t ISP_ParsCleanup();

// Reduces while the operator below the current entry binds tighter than priority (or as tight,
// for a left-associative one); the entry reached becomes the top. 0 after a report.
uint32_t ISP_PopStack(ISP_ParsStack *stack, float priority, uint32_t leftAssociative);
// Pushes an empty entry. 0 after the overflow report when the guard is reached.
uint32_t ISP_PushStack(ISP_ParsStack *stack);
// The operand position after an operator whose operand may be missing: a prefix operator, or an
// infix operator that closes the missing operand. ISP_ParsNone when neither matches.
uint32_t ISP_ParsOptionalOperand(const char **cursor, ISP_ParsStack *stack);
// The balance pre-check of brackets, braces, parentheses and comment marks. 0 after a report.
uint32_t ISP_IsBallanced(const char *text);

// 1 when the text reads back as exactly one symbol of that name: a letter, then letters, digits
// and underscores.
uint32_t ISP_IsPlainName(const char *name);
// ToSymbol["name"] with a name that is no plain name is how the printer writes such a symbol for
// reading back: the parser turns the call, when it has exactly that form, into the symbol itself,
// so that it reads back as the one symbol in every place, held ones included.
void ISP_ParsQuotedSymbol(ISP_Expression *call);

// Token readers: each makes its atom the top entry's operand and moves the cursor past it;
// on failure the cursor stays at the token and nothing is left behind.
uint32_t ISP_ParsSymbol(const char **cursor, ISP_ParsStackEntry *top);
uint32_t ISP_ParsStringConstant(const char **cursor, ISP_ParsStackEntry *top);
uint32_t ISP_ParsNumericConstant(const char **cursor, ISP_ParsStackEntry *top);

// Flattens the CompoundExpression chains of an expression and gives a lone CompoundExpression
// argument its Null, walking the whole tree. 1; 0 only when a writable copy of a static node
// could not be had (the tree is whole then and can be released).
uint32_t ISP_NormalizeExpression(ISP_Expression *expression);
// The same for a parse result: only the nodes the parser marked are visited.
uint32_t ISP_NormalizeParseResult(ISP_Expression *expression);

// The option PerformBallanceCheck, read at the start of every parse; 0 (False) until set.
uint32_t ISP_GetPerformBallanceCheck();
void ISP_SetPerformBallanceCheck(uint32_t on);

// Line and column of place in text, both from 1, counted as the kernel's PARS_StrPos counts them:
// a line feed ends a line, a carriage return sets the column to 1, a tab adds tabWidth columns,
// any other byte one. 1.
uint32_t ISP_TextPosition(const char *text, const char *place, uint32_t *line, uint32_t *column, uint32_t tabWidth);

// When a script file has a syntax error, SyntaxError[file, line, column] is evaluated in the
// global context through this evaluator. It is none until the evaluator and the global context
// exist; until then nothing is evaluated. Returns the one installed before.
typedef uint32_t (*ISP_ScriptFileEvaluator)(ISP_Expression *expression, OBJSYS_ObjectIdClass *context);
ISP_ScriptFileEvaluator ISP_SetScriptFileEvaluator(ISP_ScriptFileEvaluator evaluator);

// ISP_FileToExpression of the file at the path, naming it in its reports and in SyntaxError by
// the file name (the name the caller was given, when the path was made from it).
uint32_t ISP_FileToExpressionNamed(const char *path, const char *fileName, ISP_Expression **result, uint32_t key);

// 1 when the bytes are a scrambled script file: then *decoded is a new text of the unscrambled
// words and a terminating zero (null after the allocator's report when none could be had), which
// the caller wipes and frees, and *decodedSize its size. 0 for plain text.
uint32_t ISP_DecodeScript(const uint8_t *bytes, uint32_t length, char **decoded, uint32_t *decodedSize, uint32_t key);
