// The operator-priority parser: operator tables and trees, the parse stack and its reductions, the token handlers and ISP_ToExpression.
#include "modules/isp/pars/pars.h"

#include <atomic>
#include <cstring>
#include <limits>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "kernel/memory/tree/tree.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/pars/scramble.h"
#include "modules/isp/symbolid/symbolid.h"
#include "modules/parser/parser.h"

namespace {

// An operator as the program defines it; its head record is looked up at start-up.
struct ISP_OperatorRow {
  const char *Token;
  uint8_t SymbolId;
  float Priority;
  uint32_t LeftAssociative;
  uint32_t Kind;
};

enum : uint32_t { ISP_InfixCount = 25, ISP_PrefixCount = 8 };

constexpr ISP_OperatorRow ISP_InfixRows[ISP_InfixCount] = {
    {"+", ISP_IdPlus, 0.3f, 1, ISP_FormInfix},
    {"-", ISP_IdMinus, 0.31f, 1, ISP_FormInfix},
    {"*", ISP_IdTimes, 0.4f, 1, ISP_FormInfix},
    {"/", ISP_IdDivide, 0.42f, 1, ISP_FormInfix},
    {"^", ISP_IdPower, 0.5f, 0, ISP_FormInfix},
    {"==", ISP_IdEqual, 0.2f, 1, ISP_FormInfix},
    {"!=", ISP_IdUnequal, 0.2f, 1, ISP_FormInfix},
    {"===", ISP_IdSameQ, 0.15f, 1, ISP_FormInfix},
    {"=!=", ISP_IdUnsameQ, 0.15f, 1, ISP_FormInfix},
    {"<", ISP_IdLess, 0.2f, 1, ISP_FormInfix},
    {">", ISP_IdGreater, 0.2f, 1, ISP_FormInfix},
    {"<=", ISP_IdLessEqual, 0.2f, 1, ISP_FormInfix},
    {">=", ISP_IdGreaterEqual, 0.2f, 1, ISP_FormInfix},
    {"&&", ISP_IdAnd, 0.12f, 1, ISP_FormInfix},
    {"||", ISP_IdOr, 0.11f, 1, ISP_FormInfix},
    {"%", ISP_IdPart, 0.8f, 1, ISP_FormInfix},
    {"'", ISP_IdContext, 0.05f, 1, ISP_FormInfix},
    {":", ISP_IdPattern, 0.9f, 0, ISP_FormInfix},
    {"|", ISP_IdAlternatives, 0.1f, 0, ISP_FormInfix},
    {"=", ISP_IdSet, 0.07f, 0, ISP_FormInfix},
    {":=", ISP_IdSetDelayed, 0.07f, 0, ISP_FormInfix},
    {"->", ISP_IdRule, 0.09f, 0, ISP_FormInfix},
    {":>", ISP_IdRuleDelayed, 0.09f, 0, ISP_FormInfix},
    {"-->", ISP_IdRuleEvaluated, 0.09f, 0, ISP_FormInfix},
    {";", ISP_IdCompoundExpression, 0.01f, 1, ISP_FormInfix | ISP_OperandOptional},
};

constexpr ISP_OperatorRow ISP_PrefixRows[ISP_PrefixCount] = {
    {"+", ISP_IdPlus, 0.9f, 0, ISP_FormPrefix},
    {"-", ISP_IdMinus, 0.9f, 0, ISP_FormPrefix},
    {"!", ISP_IdNot, 0.9f, 0, ISP_FormPrefix},
    {"#", ISP_IdSlot, 1.1f, 0, ISP_FormPrefix},
    {"##", ISP_IdSlotSequence, 1.1f, 0, ISP_FormPrefix},
    {"_", ISP_IdBlank, 1.1f, 0, ISP_FormPrefix | ISP_OperandOptional},
    {"__", ISP_IdBlankSequence, 1.1f, 0, ISP_FormPrefix | ISP_OperandOptional},
    {"___", ISP_IdBlankNullSequence, 1.1f, 0, ISP_FormPrefix | ISP_OperandOptional},
};

// The operators as the parser uses them, and the character tree that finds them: its values are
// row numbers from 1.
struct ISP_OperatorTable {
  const ISP_OperatorRow *Rows;
  ISP_OperatorEntry *Entries;
  uint32_t Count;
  MEM_StringTree Tree;
};
ISP_OperatorEntry ISP_InfixOperators[ISP_InfixCount];
ISP_OperatorEntry ISP_PrefixOperators[ISP_PrefixCount];
ISP_OperatorTable ISP_InfixTable = {ISP_InfixRows, ISP_InfixOperators, ISP_InfixCount, {}};
ISP_OperatorTable ISP_PrefixTable = {ISP_PrefixRows, ISP_PrefixOperators, ISP_PrefixCount, {}};

// The markers: operators without a token that stand for a pending opener, the bottom and the top.
enum : uint32_t {
  ISP_StartMarker,
  ISP_ParenthesesMarker,
  ISP_BracketMarker,
  ISP_BraceMarker,
  ISP_GuardMarker,
  ISP_MarkerCount
};
ISP_OperatorEntry ISP_Markers[ISP_MarkerCount];

ISP_Expression *ISP_NullRecord = nullptr;

std::atomic<uint32_t> ISP_PerformBallanceCheckOption{0};

// What closes: a parenthesis, a bracket, a brace, a comma, the end of the text.
enum : uint32_t { ISP_CloseParentheses, ISP_CloseBracket, ISP_CloseBrace, ISP_CloseKomma, ISP_CloseEnd, ISP_CloserCount };

// The message when a closer meets a pending marker that is not its own, by closer and by the
// marker's role (start, parentheses, bracket, brace). Null where the two belong together.
const char *const ISP_MismatchMessages[ISP_CloserCount][4] = {
    {"ToExpression, Syntax, Unexpected error.\n", nullptr, "ToExpression, Syntax, ']' expected, found ')'.\n",
     "ToExpression, Syntax, '}' expected, found ')'.\n"},
    {"ToExpression, Syntax, Unexpected error.\n", "ToExpression, Syntax, ')' expected, found ']'.\n", nullptr,
     "ToExpression, Syntax, '}' expected, found ']'.\n"},
    {"ToExpression, Syntax, Unexpected error.\n", "ToExpression, Syntax, ')' expected, found '}'.\n",
     "ToExpression, Syntax, ']' expected, found '}'.\n", nullptr},
    {"ToExpression, Syntax, end of text expected, found ','.\n", "ToExpression, Syntax, ')' expected, found ','.\n",
     nullptr, nullptr},
    {nullptr, "ToExpression, Syntax, ')' expected, found end of text.\n",
     "ToExpression, Syntax, ']' expected, found end of text.\n",
     "ToExpression, Syntax, '}' expected, found end of text.\n"},
};

uint32_t ISP_ParsReport(const char *function, uint16_t line, const char *text) {
  ERR_PushMessageDefine(__FILE__, line, function, ERR_Error, ERR_User, text);
  return 0;
}
#define ISP_PARS_FAIL(text) ISP_ParsReport(__func__, (uint16_t)__LINE__, (text))

// The mismatch message of a closer for the pending operator.
uint32_t ISP_ReportMismatch(const char *function, uint32_t closer, const ISP_OperatorEntry *pending) {
  const char *text = "ToExpression, Syntax, Unexpected error.\n";
  for (uint32_t role = ISP_StartMarker; role <= ISP_BraceMarker; role++)
    if (pending == &ISP_Markers[role] && ISP_MismatchMessages[closer][role]) text = ISP_MismatchMessages[closer][role];
  return ISP_ParsReport(function, (uint16_t)__LINE__, text);
}

// Walks the operator tree one byte of the text at a time, as far as it has children, and gives
// the operator whose token ends exactly there (null when none does); *end is just after the last
// byte followed. Greedy: it never falls back to a shorter token.
const ISP_OperatorEntry *ISP_SearchOperator(const char *text, const ISP_OperatorTable &table, const char **end) {
  const MEM_StringTreeEntry *entry = table.Tree.Root;
  const char *at = text;
  if (entry)
    for (; *at; at++) {
      const uint32_t slot = table.Tree.Map[(uint8_t)*at];
      const MEM_StringTreeEntry *child = slot && slot < entry->ChildCount ? entry->Children[slot] : nullptr;
      if (!child) break;
      entry = child;
    }
  *end = at;
  const uint32_t row = entry ? entry->Value : 0;
  return row && row <= table.Count ? &table.Entries[row - 1] : nullptr;
}

uint32_t ISP_PushOperator(const ISP_OperatorEntry *op, ISP_ParsStack *stack) {
  const uint32_t form = op->Kind & ISP_FormMask;
  // A left-associative operator first reduces what binds as tight or tighter on its left, a
  // right-associative one only what binds tighter; a prefix operator has no left side.
  if (form != ISP_FormPrefix && !ISP_PopStack(stack, op->Priority, op->LeftAssociative)) return 0;
  if (!ISP_PushStack(stack)) return 0;
  ISP_ParsStackEntry *previous = stack->Top - 1;
  previous->Operator = op;
  if (form == ISP_FormPrefix || form == ISP_FormPostfix) {
    stack->Top->Operand = previous->Operand;
    previous->Operand = nullptr;
  }
  return 1;
}

// Looks the token up in the table and pushes the operator found, the cursor after it.
uint32_t ISP_ParsOperator(const char **cursor, ISP_ParsStack *stack, const ISP_OperatorTable &table) {
  const char *end;
  const ISP_OperatorEntry *op = ISP_SearchOperator(*cursor, table, &end);
  if (!op) return ISP_ParsNone;
  *cursor = end;
  return ISP_PushOperator(op, stack) ? ISP_ParsDone : ISP_ParsFailed;
}

// Before a closer, a comma or "[", the top entry may still wait for its operand. That is allowed
// only after an operator whose operand may be missing; an infix one then gets Null.
uint32_t ISP_CompleteOperand(ISP_ParsStack *stack, const char *function, const char *message) {
  ISP_ParsStackEntry *top = stack->Top;
  if (top->Operand) return 1;
  const ISP_OperatorEntry *pending = top[-1].Operator;
  if (!pending || !(pending->Kind & ISP_OperandOptional)) return ISP_ParsReport(function, (uint16_t)__LINE__, message);
  if ((pending->Kind & ISP_FormMask) == ISP_FormInfix) top->Operand = ISP_NullRecord;
  return 1;
}

// Moves the top entry's operand, as a writable node, to the end of the call or list that the
// entry below it builds.
uint32_t ISP_AppendArgument(ISP_ParsStackEntry *builder) {
  ISP_ParsStackEntry *argument = builder + 1;
  if (!argument->Operand) return 1;
  ISP_Expression *node = ISP_DynamicExpressionDefine(argument->Operand);
  if (!node) return 0;
  argument->Operand = nullptr;
  builder->Operand->Spare |= (uint8_t)ISP_HasCompoundMark(node);
  *builder->Link = node;
  builder->Link = &node->Next;
  return 1;
}

uint32_t ISP_SkipComments(const char **cursor) {
  for (;;) {
    PARS_SkipWhiteSpaceCharacters(cursor);
    const char *at = *cursor;
    if (at[0] == '*' && at[1] == '/') return ISP_PARS_FAIL("Begin of comment (\"/*\") missing.\n");
    if (at[0] != '/' || at[1] != '*') return 1;
    at += 2;
    for (uint32_t depth = 1; depth;) {
      if (!*at) {
        *cursor = at;
        return ISP_PARS_FAIL("End of comment (\"*/\") missing.\n");
      }
      if (at[0] == '/' && at[1] == '*') {
        depth++;
        at += 2;
      } else if (at[0] == '*' && at[1] == '/') {
        depth--;
        at += 2;
      } else {
        at++;
      }
    }
    *cursor = at;
  }
}

uint32_t ISP_ParsParenthesesOpen(const char **cursor, ISP_ParsStack *stack) {
  if (stack->Top->Operand) return ISP_PARS_FAIL("ToExpression, General Syntax, Operand expected, found (.\n");
  stack->Top->Operator = &ISP_Markers[ISP_ParenthesesMarker];
  if (!ISP_PushStack(stack)) return 0;
  ++*cursor;
  return 1;
}

uint32_t ISP_ParsParenthesesClose(const char **cursor, ISP_ParsStack *stack) {
  if (!ISP_CompleteOperand(stack, __func__, "ToExpression, General Syntax, Operator expected, found ).\n") ||
      !ISP_PopStack(stack, 0.0f, 0))
    return 0;
  ISP_ParsStackEntry *inner = stack->Top, *opener = inner - 1;
  if (opener->Operator != &ISP_Markers[ISP_ParenthesesMarker])
    return ISP_ReportMismatch(__func__, ISP_CloseParentheses, opener->Operator);
  // Parentheses leave no trace in the tree.
  opener->Operand = inner->Operand;
  opener->Operator = nullptr;
  inner->Operand = nullptr;
  stack->Top = opener;
  ++*cursor;
  return 1;
}

uint32_t ISP_ParsBracketOpen(const char **cursor, ISP_ParsStack *stack) {
  // The head of f[...] takes everything that binds tighter than 1.0: the prefix #, ##, _, __, ___.
  if (!ISP_CompleteOperand(stack, __func__, "ToExpression, General Syntax, Operator expected, found [.\n") ||
      !ISP_PopStack(stack, 1.0f, 0))
    return 0;
  ISP_ParsStackEntry *top = stack->Top;
  if (!top->Operand) return ISP_PARS_FAIL("ToExpression, Syntax, Unexpected error.\n");
  ISP_Expression *call = ISP_CreateExpression(top->Operand);
  if (!call) return 0;
  call->Spare = (uint8_t)(ISP_HasCompoundMark(call->Head) || ISP_HasHeadId(call, ISP_IdCompoundExpression));
  top->Operand = call;
  top->Link = &call->Args;
  top->Operator = &ISP_Markers[ISP_BracketMarker];
  if (!ISP_PushStack(stack)) return 0;
  ++*cursor;
  return 1;
}

// "]" and "}": the argument in progress ends the call or list that the marker below opened.
uint32_t ISP_ParsCloseArguments(const char **cursor, ISP_ParsStack *stack, uint32_t closer, uint32_t marker,
                                const char *function, const char *afterComma) {
  if (!ISP_PopStack(stack, 0.0f, 0)) return 0;
  ISP_ParsStackEntry *argument = stack->Top, *builder = argument - 1;
  // A comma directly before the closer.
  if (!argument->Operand && builder->Operand && builder->Operand->Args)
    return ISP_ParsReport(function, (uint16_t)__LINE__, afterComma);
  if (builder->Operator != &ISP_Markers[marker]) return ISP_ReportMismatch(function, closer, builder->Operator);
  if (!ISP_AppendArgument(builder)) return 0;
  builder->Link = nullptr;
  builder->Operator = nullptr;
  stack->Top = builder;
  ++*cursor;
  return 1;
}

uint32_t ISP_ParsBracketClose(const char **cursor, ISP_ParsStack *stack) {
  if (!ISP_ParsCloseArguments(cursor, stack, ISP_CloseBracket, ISP_BracketMarker, __func__,
                              "ToExpression, Syntax, Operator expected, found ']'.\n"))
    return 0;
  ISP_ParsQuotedSymbol(stack->Top->Operand);
  return 1;
}

uint32_t ISP_ParsBraceOpen(const char **cursor, ISP_ParsStack *stack) {
  ISP_ParsStackEntry *top = stack->Top;
  if (top->Operand) return ISP_PARS_FAIL("ToExpression, General Syntax, Operand expected, found {.\n");
  ISP_Expression *list = ISP_CreateList();
  if (!list) return 0;
  top->Operand = list;
  top->Link = &list->Args;
  top->Operator = &ISP_Markers[ISP_BraceMarker];
  if (!ISP_PushStack(stack)) return 0;
  ++*cursor;
  return 1;
}

uint32_t ISP_ParsBraceClose(const char **cursor, ISP_ParsStack *stack) {
  return ISP_ParsCloseArguments(cursor, stack, ISP_CloseBrace, ISP_BraceMarker, __func__,
                                "ToExpression, Syntax, Operator expected, found '}'.\n");
}

uint32_t ISP_ParsKomma(const char **cursor, ISP_ParsStack *stack) {
  if (!ISP_CompleteOperand(stack, __func__, "ToExpression, General Syntax, Operator expected, found ,.\n") ||
      !ISP_PopStack(stack, 0.0f, 0))
    return 0;
  ISP_ParsStackEntry *builder = stack->Top - 1;
  if (builder->Operator != &ISP_Markers[ISP_BracketMarker] && builder->Operator != &ISP_Markers[ISP_BraceMarker])
    return ISP_ReportMismatch(__func__, ISP_CloseKomma, builder->Operator);
  // The top entry stays and receives the next argument.
  if (!ISP_AppendArgument(builder)) return 0;
  ++*cursor;
  return 1;
}

// The end of the text: a trailing operator is reduced with its operand missing.
uint32_t ISP_ParsEnd(ISP_ParsStack *stack) {
  if (!ISP_PopStack(stack, 0.0f, 0)) return 0;
  const ISP_OperatorEntry *pending = stack->Top[-1].Operator;
  if (pending == &ISP_Markers[ISP_StartMarker]) return 1;
  return ISP_ReportMismatch(__func__, ISP_CloseEnd, pending);
}

uint32_t ISP_ParsAtom(const char **cursor, ISP_ParsStackEntry *top) {
  top->Operator = nullptr;
  const char c = **cursor;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') return ISP_ParsSymbol(cursor, top);
  if (c == '"') return ISP_ParsStringConstant(cursor, top);
  return ISP_ParsNumericConstant(cursor, top);
}

// Operators and atoms. After an operand only an infix operator may follow (anything else fails
// without a message of its own); in operand position a prefix operator or an atom.
uint32_t ISP_ParsToken(const char **cursor, ISP_ParsStack *stack) {
  ISP_ParsStackEntry *top = stack->Top;
  if (top->Operand) return ISP_ParsOperator(cursor, stack, ISP_InfixTable) == ISP_ParsDone;
  const ISP_OperatorEntry *pending = top[-1].Operator;
  const uint32_t found = pending && (pending->Kind & ISP_OperandOptional) ? ISP_ParsOptionalOperand(cursor, stack)
                                                                           : ISP_ParsOperator(cursor, stack, ISP_PrefixTable);
  if (found == ISP_ParsNone) return ISP_ParsAtom(cursor, top);
  return found == ISP_ParsDone;
}

uint32_t ISP_ParsExpression(const char **cursor, ISP_ParsStack *stack) {
  for (;;) {
    if (!ISP_SkipComments(cursor)) return 0;
    uint32_t ok;
    switch (**cursor) {
      case 0:
        return ISP_ParsEnd(stack);
      case '(':
        ok = ISP_ParsParenthesesOpen(cursor, stack);
        break;
      case ')':
        ok = ISP_ParsParenthesesClose(cursor, stack);
        break;
      case '[':
        ok = ISP_ParsBracketOpen(cursor, stack);
        break;
      case ']':
        ok = ISP_ParsBracketClose(cursor, stack);
        break;
      case ',':
        ok = ISP_ParsKomma(cursor, stack);
        break;
      case '{':
        ok = ISP_ParsBraceOpen(cursor, stack);
        break;
      case '}':
        ok = ISP_ParsBraceClose(cursor, stack);
        break;
      default:
        ok = ISP_ParsToken(cursor, stack);
        break;
    }
    if (!ok) return 0;
  }
}

// Moves the stack from its place to the heap, with room for every entry up to the guard.
uint32_t ISP_MoveStackToHeap(ISP_ParsStack *stack) {
  ISP_ParsStackEntry *entries =
      (ISP_ParsStackEntry *)MEM_GetMem((uint32_t)(ISP_ParsStackSize * sizeof(ISP_ParsStackEntry)));
  if (!entries) return 0;
  std::memcpy(entries, stack->Entries, stack->Capacity * sizeof(ISP_ParsStackEntry));
  entries[ISP_ParsStackSize - 1] = {nullptr, nullptr, &ISP_Markers[ISP_GuardMarker]};
  stack->Top = entries + (stack->Top - stack->Entries);
  stack->Highest = entries + (stack->Highest - stack->Entries);
  stack->Entries = entries;
  stack->Capacity = ISP_ParsStackSize;
  return 1;
}

// Releases every expression the stack still holds.
void ISP_ReleaseStack(ISP_ParsStack *stack) {
  for (ISP_ParsStackEntry *entry = stack->Entries + 1; entry <= stack->Highest; entry++) {
    ISP_ReleaseExpression(entry->Operand);
    entry->Operand = nullptr;
  }
}

}  // namespace

uint32_t ISP_PushStack(ISP_ParsStack *stack) {
  const uint32_t index = (uint32_t)(stack->Top - stack->Entries) + 1;
  if (index == ISP_ParsStackSize - 1)
    return ISP_PARS_FAIL("ToExpression, Pop stack overflow. Too many nested operators used.\n");
  if (index == stack->Capacity && !ISP_MoveStackToHeap(stack)) return 0;
  ISP_ParsStackEntry *next = stack->Entries + index;
  next->Operand = nullptr;
  next->Link = nullptr;
  next->Operator = nullptr;
  stack->Top = next;
  if (next > stack->Highest) stack->Highest = next;
  return 1;
}

uint32_t ISP_PopStack(ISP_ParsStack *stack, float priority, uint32_t leftAssociative) {
  ISP_ParsStackEntry *current = stack->Top;
  for (;;) {
    ISP_ParsStackEntry *below = current - 1;
    const ISP_OperatorEntry *op = below->Operator;
    if (!op || !(leftAssociative ? op->Priority >= priority : op->Priority > priority)) break;
    if (below == stack->Entries)
      return ISP_PARS_FAIL("ToExpression, Pop stack underflow, probably because parentheses were not opened correctly.\n");
    // below holds the operator and, for an infix one, the left operand; current the right one.
    ISP_Expression *right = current->Operand;
    ISP_Expression *result = ISP_CreateExpression(op->HeadSymbol);
    if (!result) return 0;
    if ((op->Kind & ISP_FormMask) == ISP_FormInfix && below->Operand) {
      ISP_Expression *left = ISP_DynamicExpressionDefine(below->Operand);
      if (!left) {
        ISP_FreeExpressionDefine(result);
        return 0;
      }
      left->Next = right;
      result->Args = left;
    } else {
      result->Args = right;
    }
    result->Spare = (uint8_t)(ISP_HasCompoundMark(below->Operand) || ISP_HasCompoundMark(right) ||
                              op->HeadSymbol->SymbolId == ISP_IdCompoundExpression);
    below->Operand = result;
    below->Operator = nullptr;
    current->Operand = nullptr;
    current->Link = nullptr;
    current = below;
  }
  stack->Top = current;
  return 1;
}

uint32_t ISP_ParsOptionalOperand(const char **cursor, ISP_ParsStack *stack) {
  const char *prefixEnd, *infixEnd;
  const ISP_OperatorEntry *prefix = ISP_SearchOperator(*cursor, ISP_PrefixTable, &prefixEnd);
  const ISP_OperatorEntry *infix = ISP_SearchOperator(*cursor, ISP_InfixTable, &infixEnd);
  const ISP_OperatorEntry *pending = stack->Top[-1].Operator;
  if (prefix && (!infix || prefix->Priority >= pending->Priority)) {
    *cursor = prefixEnd;
    return ISP_PushOperator(prefix, stack) ? ISP_ParsDone : ISP_ParsFailed;
  }
  if (!infix) return ISP_ParsNone;
  // The infix operator closes the missing operand: the pending infix operator gets Null for it.
  *cursor = infixEnd;
  if ((pending->Kind & ISP_FormMask) == ISP_FormInfix) stack->Top->Operand = ISP_NullRecord;
  return ISP_PushOperator(infix, stack) ? ISP_ParsDone : ISP_ParsFailed;
}

uint32_t ISP_IsBallanced(const char *text) {
  int64_t parentheses = 0, brackets = 0, braces = 0, comments = 0;
  for (const char *at = text; *at; at++) {
    if (comments == 0) switch (*at) {
        case '(': parentheses++; break;
        case ')': parentheses--; break;
        case '[': brackets++; break;
        case ']': brackets--; break;
        case '{': braces++; break;
        case '}': braces--; break;
        default: break;
      }
    if (at[0] == '/' && at[1] == '*') {
      comments++;
      at++;
    } else if (at[0] == '*' && at[1] == '/') {
      comments--;
      at++;
      if (comments < 0) return ISP_PARS_FAIL("ToExpression, Comment closed without previous comment open.\n");
    }
    if (parentheses < 0) return ISP_PARS_FAIL("ToExpression, Parentheeses closed without opending '(' .\n");
    if (brackets < 0) return ISP_PARS_FAIL("ToExpression, Bracket closed without opending '[' .\n");
    if (braces < 0) return ISP_PARS_FAIL("ToExpression, Brace closed without opending '{' .\n");
  }
  uint32_t ballanced = 1;
  if (parentheses) ballanced = ISP_PARS_FAIL("ToExpression, Parentheeses not ballanced\n");
  if (brackets) ballanced = ISP_PARS_FAIL("ToExpression, Bracket not ballanced\n");
  if (braces) ballanced = ISP_PARS_FAIL("ToExpression, Brace not ballanced\n");
  return ballanced;
}

uint32_t ISP_GetPerformBallanceCheck() { return ISP_PerformBallanceCheckOption.load(std::memory_order_relaxed); }
void ISP_SetPerformBallanceCheck(uint32_t on) { ISP_PerformBallanceCheckOption.store(on, std::memory_order_relaxed); }

uint32_t ISP_ToExpression(const char *text, ISP_Expression **result, OBJSYS_ObjectIdClass *, const char **errorPosition) {
  if (!text || !result) {
    if (errorPosition) *errorPosition = text;
    return ISP_PARS_FAIL("ToExpression, General syntax error.\n");
  }
  if (!ISP_InfixTable.Tree.Root || !ISP_PrefixTable.Tree.Root) {
    if (errorPosition) *errorPosition = text;
    ERR_PushMessage(ERR_Error, ERR_Administrator, "ToExpression, The operator tables are not set up.\n");
    return 0;
  }
  if (ISP_GetPerformBallanceCheck() && !ISP_IsBallanced(text)) {
    if (errorPosition) *errorPosition = text;
    return 0;
  }
  // Entries above the top are set as they are pushed; the start and guard entries stay as set.
  ISP_ParsStack stack;
  stack.Entries = stack.InPlace;
  stack.Capacity = ISP_ParsStackInPlace;
  stack.Entries[0] = {nullptr, nullptr, &ISP_Markers[ISP_StartMarker]};
  stack.Entries[1] = {nullptr, nullptr, nullptr};
  stack.Top = stack.Highest = &stack.Entries[1];

  const char *cursor = text;
  uint32_t ok = ISP_ParsExpression(&cursor, &stack);
  ISP_Expression *expression = nullptr;
  if (ok) {
    expression = stack.Top->Operand;
    stack.Top->Operand = nullptr;
    if (!expression) {
      expression = ISP_NullRecord;
    } else if (!ISP_NormalizeParseResult(expression)) {
      ISP_ReleaseExpression(expression);
      ok = 0;
    }
  }
  ISP_ReleaseStack(&stack);
  if (stack.Entries != stack.InPlace) MEM_FreeMem(&stack.Entries);
  if (!ok) {
    if (errorPosition) *errorPosition = cursor;
    return 0;
  }
  *result = expression;
  return 1;
}

uint32_t ISP_ParsStartup() {
  ISP_ParsCleanup();
  if (!MEM_StartupStringTree(&ISP_InfixTable.Tree, MEM_StringTreeAllCharacters) ||
      !MEM_StartupStringTree(&ISP_PrefixTable.Tree, MEM_StringTreeAllCharacters)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "ISP_Startup, Failed to startup operator tree.\n");
    return 0;
  }
  ISP_PrepareScrambler();
  for (ISP_OperatorTable *table : {&ISP_InfixTable, &ISP_PrefixTable})
    for (uint32_t i = 0; i < table->Count; i++) {
      const ISP_OperatorRow &row = table->Rows[i];
      table->Entries[i] = {row.Token, ISP_StaticExpression(row.SymbolId), row.Priority, row.LeftAssociative, row.Kind};
      // An operator without its head record (the symbol table is not up) could build nothing.
      if (!table->Entries[i].HeadSymbol || !MEM_AddString(&table->Tree, row.Token, i + 1)) {
        ERR_PushMessage(ERR_Error, ERR_Administrator, "ISP_Startup, Failed to add operator.\n");
        return 0;
      }
    }
  const float infinity = std::numeric_limits<float>::infinity();
  ISP_Markers[ISP_StartMarker] = {nullptr, nullptr, -infinity, 0, ISP_FormMarker};
  ISP_Markers[ISP_ParenthesesMarker] = {nullptr, nullptr, 0.0f, 0, ISP_FormMarker};
  ISP_Markers[ISP_BracketMarker] = {nullptr, nullptr, 0.0f, 0, ISP_FormMarker};
  ISP_Markers[ISP_BraceMarker] = {nullptr, nullptr, 0.0f, 0, ISP_FormMarker};
  ISP_Markers[ISP_GuardMarker] = {nullptr, nullptr, infinity, 0, ISP_FormMarker};
  ISP_NullRecord = ISP_StaticExpression(ISP_IdNull);
  return 1;
}

uint32_t ISP_ParsCleanup() {
  for (ISP_OperatorTable *table : {&ISP_InfixTable, &ISP_PrefixTable})
    if (table->Tree.Root) MEM_CleanupStringTree(&table->Tree);
  return 1;
}
