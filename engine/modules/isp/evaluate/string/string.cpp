// The string built-ins: joining, measuring, cutting and searching texts, character codes, conversions between texts, symbols and expressions, and wildcard matching.
#include "modules/isp/evaluate/string/string.h"

#include <cstring>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/symbolid/symbolid.h"

namespace {

// Reports the text as an Error at level User under the evaluator's name.
void ISP_ReportString(uint16_t line, const char *function, const char *text) {
  ERR_PushMessageDefine(__FILE__, line, function, ERR_Error, ERR_User, text);
}

// The call becomes a String atom that owns the text, which is taken over (and freed when no node
// can be had). 1; 0 after the pool's report.
uint32_t ISP_AnswerText(ISP_Expression *call, char *text) {
  ISP_Expression *atom = ISP_CreateString(text, 0);
  if (!atom) {
    MEM_FreeMem(&text);
    return 0;
  }
  ISP_MoveResult(call, atom);
  return 1;
}

// A new text of the count bytes at the start.
char *ISP_CopyBytes(const char *start, uint32_t count) {
  char *text = (char *)MEM_GetMem(count + 1);
  if (!text) return nullptr;
  std::memcpy(text, start, count);
  text[count] = 0;
  return text;
}

// Appends a new element to the list whose last link is *tail; 0 when no element was given.
uint32_t ISP_Append(ISP_Expression ***tail, ISP_Expression *element) {
  if (!element) return 0;
  **tail = element;
  *tail = &element->Next;
  return 1;
}

// The list {a, b} of two Integers under a head with a clear flag word.
ISP_Expression *ISP_NewPair(int32_t a, int32_t b) {
  ISP_Expression *pair = ISP_CreateList();
  if (!pair) return nullptr;
  ISP_Expression **tail = &pair->Args;
  if (!ISP_Append(&tail, ISP_CreateLong(&a)) || !ISP_Append(&tail, ISP_CreateLong(&b))) {
    ISP_FreeExpressionDefine(pair);
    return nullptr;
  }
  return pair;
}

// How StringTake and StringDrop differ: which part they keep, their names and their messages.
struct ISP_CutForm {
  const char *Name;
  const char *Function;
  const char *First;  // the message of a count beyond the text from the front
  const char *Last;   // and from the end
  uint32_t Take;      // 1: keep the counted bytes; 0: keep the others
};
const ISP_CutForm ISP_TakeForm = {"StringTake", "ISP_EvaluateStringTake", "StringTake, Cannot take the first ",
                                  "StringTake, Cannot take the last ", 1};
const ISP_CutForm ISP_DropForm = {"StringDrop", "ISP_EvaluateStringDrop", "StringDrop, Cannot drop the first ",
                                  "StringDrop, Cannot drop the last ", 0};

uint32_t ISP_Cut(ISP_Expression *call, const ISP_CutForm &form) {
  const ISP_Expression *text = call->Args;
  if (!text) {
    ISP_WrongNumberOfArgumentsDefine(__FILE__, (uint16_t)__LINE__, form.Function, form.Name, "2");
    return 0;
  }
  if (!ISP_IsStringAtom(text)) return 1;
  const ISP_Expression *count = text->Next;
  if (!count) {
    ISP_WrongNumberOfArgumentsDefine(__FILE__, (uint16_t)__LINE__, form.Function, form.Name, "2");
    return 0;
  }
  if (!ISP_IsInteger(count)) return 1;
  const uint32_t length = STR_StringLen(text->Data);
  const int32_t n = ISP_GetInteger(count);
  // m bytes counted from the front (n >= 0) or from the end; computed unsigned, so that the
  // lowest Integer counts 2147483648 bytes.
  const uint32_t fromEnd = n < 0;
  const uint32_t m = fromEnd ? 0u - (uint32_t)n : (uint32_t)n;
  if (m > length) {
    GUI_StringClass message;
    message.AddString(fromEnd ? form.Last : form.First)
        .AddUnsigned(m)
        .AddString(m == 1 ? " character" : " characters")
        .AddString(" from a string that is only ")
        .AddUnsigned(length)
        .AddString(" long.\n");
    ISP_ReportString((uint16_t)__LINE__, form.Function, message.GetData());
    return 0;
  }
  // The counted bytes lie at the front or at the end; the kept ones are those or the rest.
  const uint32_t countedStart = fromEnd ? length - m : 0;
  const uint32_t keptStart = form.Take ? countedStart : (fromEnd ? 0 : m);
  const uint32_t kept = form.Take ? m : length - m;
  char *result = ISP_CopyBytes(text->Data + keptStart, kept);
  return result ? ISP_AnswerText(call, result) : 0;
}

}  // namespace

uint32_t ISP_IsStringAtom(const ISP_Expression *e) {
  return ISP_HasHeadId(e, ISP_IdString) && e->Data && !e->Args && !(e->Flags & ISP_FlagBuiltIn);
}

namespace {

// How joining a chain of texts ended.
enum : uint32_t { ISP_JoinFailed = 0, ISP_Joined = 1, ISP_JoinNoTexts = 2 };

// The texts of the chain of String atoms from first on, joined into a new text (*text), the
// length first, then the text in one block. ISP_JoinNoTexts when a node of the chain is no String
// atom; ISP_JoinFailed when the text would cross the memory budget of user-level text (reported)
// or could not be had.
uint32_t ISP_JoinTexts(const ISP_Expression *first, char **text) {
  uint64_t total = 0;
  for (const ISP_Expression *arg = first; arg; arg = arg->Next) {
    if (!ISP_IsStringAtom(arg)) return ISP_JoinNoTexts;
    total += STR_StringLen(arg->Data);
  }
  // A text that would cross the memory budget of user-level text is never made.
  if (!ISP_CheckBudgetFor(0, total + 1)) return ISP_JoinFailed;
  char *joined = (char *)MEM_GetMem(total < 0xFFFFFFFFu ? (uint32_t)total + 1 : 0xFFFFFFFFu);
  if (!joined) return ISP_JoinFailed;
  char *at = joined;
  for (const ISP_Expression *arg = first; arg; arg = arg->Next) {
    const uint32_t length = STR_StringLen(arg->Data);
    std::memcpy(at, arg->Data, length);
    at += length;
  }
  *at = 0;
  *text = joined;
  return ISP_Joined;
}

// Apply[StringJoin, x] from x's stored value: its arguments, String atoms that evaluate to
// themselves, joined as StringJoin joins them.
uint32_t ISP_JoinStored(ISP_Expression *call, const ISP_Expression *value) {
  const ISP_BuiltinEntry &row = ISP_SymbolIdTable[ISP_IdStringJoin];
  if (row.Kind != ISP_KindCall || row.Evaluator != ISP_EvaluateStringJoin) return 0;
  for (const ISP_Expression *arg = value->Args; arg; arg = arg->Next)
    if (arg->Flags & ISP_FlagUserCode) return 0;
  char *text = nullptr;
  return ISP_JoinTexts(value->Args, &text) == ISP_Joined && ISP_AnswerText(call, text);
}

const struct ISP_JoinReaderSetter {
  ISP_JoinReaderSetter() { ISP_SetAppliedReader(ISP_IdStringJoin, ISP_JoinStored); }
} ISP_JoinReader;

}  // namespace

uint32_t ISP_EvaluateStringJoin(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  char *text = nullptr;
  switch (ISP_JoinTexts(call->Args, &text)) {
    case ISP_JoinNoTexts:
      return 1;
    case ISP_Joined:
      return ISP_AnswerText(call, text);
    default:
      return 0;
  }
}

uint32_t ISP_EvaluateStringLength(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  const ISP_Expression *text = call->Args;
  if (!text) {
    ISP_WrongNumberOfArguments("StringLength", "1");
    return 0;
  }
  if (!ISP_IsStringAtom(text)) return 1;
  ISP_WriteIntegerResult(call, (int32_t)STR_StringLen(text->Data));
  return 1;
}

uint32_t ISP_EvaluateStringTake(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  return ISP_Cut(call, ISP_TakeForm);
}

uint32_t ISP_EvaluateStringDrop(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  return ISP_Cut(call, ISP_DropForm);
}

uint32_t ISP_EvaluateStringPosition(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  const ISP_Expression *text = call->Args;
  if (!text) {
    ISP_WrongNumberOfArguments("StringPosition", "2-3");
    return 0;
  }
  if (!ISP_IsStringAtom(text)) return 1;
  const ISP_Expression *part = text->Next;
  if (!part) {
    ISP_WrongNumberOfArguments("StringPosition", "2-3");
    return 0;
  }
  if (!ISP_IsStringAtom(part)) return 1;
  ISP_Expression *list = ISP_CreateList();
  if (!list) return 0;
  const uint32_t partLength = STR_StringLen(part->Data);
  ISP_Expression **tail = &list->Args;
  // Each search starts one byte after the last find, so overlapping occurrences count too.
  for (const char *from = text->Data; partLength && *from;) {
    const char *found = STR_StringInString(from, part->Data);
    if (!found) break;
    const uint32_t start = (uint32_t)(found - text->Data) + 1;
    if (!ISP_Append(&tail, ISP_NewPair((int32_t)start, (int32_t)(start + partLength - 1)))) {
      ISP_FreeExpressionDefine(list);
      return 0;
    }
    from = found + 1;
  }
  ISP_MoveResult(call, list);
  return 1;
}

uint32_t ISP_EvaluateToCharacterCode(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  const ISP_Expression *text = call->Args;
  if (!text) {
    ISP_WrongNumberOfArguments("ToCharacterCode", "1");
    return 0;
  }
  if (!ISP_IsStringAtom(text)) {
    ISP_ReportString((uint16_t)__LINE__, __func__, "ToCharacterCode, String expected.\n");
    return 0;
  }
  ISP_Expression *list = ISP_CreateList();
  if (!list) return 0;
  ISP_Expression **tail = &list->Args;
  for (const char *c = text->Data; *c; c++) {
    const int32_t code = (int8_t)*c;
    if (!ISP_Append(&tail, ISP_CreateLong(&code))) {
      ISP_FreeExpressionDefine(list);
      return 0;
    }
  }
  ISP_MoveResult(call, list);
  return 1;
}

uint32_t ISP_EvaluateFromCharacterCode(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  const ISP_Expression *list = call->Args;
  if (!list) {
    ISP_WrongNumberOfArguments("FramCharacterCode", "1");
    return 0;
  }
  if (!ISP_HasHeadId(list, ISP_IdList) || (list->Flags & ISP_FlagBuiltIn)) {
    ISP_ReportString((uint16_t)__LINE__, __func__, "FromCharacterCode, List expected.\n");
    return 0;
  }
  // Every element is checked; the text ends at the first code whose low byte is zero.
  uint32_t count = 0, length = 0;
  for (const ISP_Expression *code = list->Args; code; code = code->Next) {
    if (!ISP_IsInteger(code)) {
      ISP_ReportString((uint16_t)__LINE__, __func__, "FramCharacterCode, Integer expected.\n");
      return 0;
    }
    if (length == count && (uint8_t)code->Length) length++;
    count++;
  }
  char *text = (char *)MEM_GetMem(length + 1);
  if (!text) return 0;
  const ISP_Expression *code = list->Args;
  for (uint32_t i = 0; i < length; i++, code = code->Next) text[i] = (char)(uint8_t)code->Length;
  text[length] = 0;
  return ISP_AnswerText(call, text);
}

uint32_t ISP_EvaluateToString(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  const ISP_Expression *value = call->Args;
  if (!value) {
    ISP_WrongNumberOfArguments("ToString", "1");
    return 0;
  }
  char *text = nullptr;
  ISP_ToString(value, &text);
  if (!text && !(text = STR_StringDup(""))) return 0;
  return ISP_AnswerText(call, text);
}

uint32_t ISP_EvaluateToSymbol(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  ISP_Expression *name = call->Args;
  if (!name) {
    ISP_WrongNumberOfArguments("ToSymbol", "1");
    return 0;
  }
  if (!ISP_IsStringAtom(name)) return 1;
  // The call takes the name's text over with its ownership; a shared node keeps its text, and the
  // call gets a copy of its own.
  char *text = name->Data;
  uint32_t length = name->Length;
  uint16_t notOwned = name->Flags & ISP_FlagNotOwned;
  const uint32_t takeOver = !ISP_IsStatic(name) && ISP_IsPoolNode(name);
  if (!takeOver) {
    if (!(text = STR_StringDup(name->Data))) return 0;
    length = STR_StringLen(text) + 1;
    notOwned = 0;
  }
  if (call->Head && !ISP_IsStatic(call->Head)) ISP_ReleaseExpression(call->Head);
  if (ISP_OwnsData(call)) MEM_FreeMem(&call->Data);
  ISP_Expression *rest = name->Next;
  if (takeOver) ISP_RemoveExpressionDefine(name);
  ISP_FreeFullExpressionDefine(rest);
  call->Head = ISP_StaticExpression(ISP_IdSymbol);
  call->Args = nullptr;
  call->Data = text;
  call->Length = length;
  call->Real = 0.0;
  // The name of a built-in gives that built-in: its id and flag word (without the static flag).
  if (const ISP_BuiltinEntry *builtin = ISP_FindBuiltin(text)) {
    call->SymbolId = builtin->Record->SymbolId;
    call->Flags = (uint16_t)((builtin->Record->Flags & ~(ISP_FlagStatic | ISP_FlagNotOwned)) | notOwned);
  } else {
    call->SymbolId = 0;
    call->Flags = (uint16_t)((call->Flags & ~ISP_FlagNotOwned) | notOwned);
  }
  return 1;
}

uint32_t ISP_EvaluateToExpression(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t) {
  const ISP_Expression *text = call->Args;
  if (!text) {
    ISP_WrongNumberOfArguments("ToExpression", "1");
    return 0;
  }
  if (!ISP_IsStringAtom(text)) return 1;
  ISP_Expression *parsed = nullptr;
  const char *stop = nullptr;
  if (!ISP_ToExpression(text->Data, &parsed, context, &stop)) {
    // Where the parser names no place (a refused balance check), the whole text is shown.
    GUI_StringClass message;
    message.AddString("ToExpression, Syntax error at ").AddString(stop ? stop : text->Data).AddString(" \n");
    ISP_ReportString((uint16_t)__LINE__, __func__, message.GetData());
    return 0;
  }
  ISP_MoveResult(call, parsed);
  return 1;
}

uint32_t ISP_EvaluateStringMatchQ(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t) {
  const ISP_Expression *text = call->Args;
  if (!text) {
    ISP_WrongNumberOfArguments("StringMatchQ", "2");
    return 0;
  }
  if (!ISP_IsStringAtom(text)) return 1;
  const ISP_Expression *pattern = text->Next;
  if (!pattern) {
    ISP_WrongNumberOfArguments("StringMatchQ", "2");
    return 0;
  }
  if (!ISP_IsStringAtom(pattern)) return 1;
  // Each option is checked whole (form, name, value) before the next; the last one counts.
  uint32_t ignoreCase = 0;
  for (const ISP_Expression *option = pattern->Next; option; option = option->Next) {
    const ISP_Expression *name = option->Args;
    const ISP_Expression *value = name ? name->Next : nullptr;
    const uint32_t rule = (ISP_HasHeadId(option, ISP_IdRule) || ISP_HasHeadId(option, ISP_IdRuleDelayed)) &&
                          !(option->Flags & ISP_FlagBuiltIn);
    if (!rule || !name || !ISP_HasHeadId(name, ISP_IdSymbol) || !name->Data || name->Args || !value) {
      ISP_ReportString((uint16_t)__LINE__, __func__, "StringMatchQ, Option rule expected.\n");
      return 0;
    }
    if (!STR_StringCompare(name->Data, "IgnoreCase")) {
      GUI_StringClass message;
      message.AddString("StringMatchQ, Unkown option \"").AddString(name->Data).AddString("\".\n");
      ISP_ReportString((uint16_t)__LINE__, __func__, message.GetData());
      return 0;
    }
    if (ISP_IsTrue(value)) {
      ignoreCase = 1;
    } else if (ISP_IsFalse(value)) {
      ignoreCase = 0;
    } else {
      ISP_ReportString((uint16_t)__LINE__, __func__, "StringMatchQ_Option_IgnoreCase, Boolean expected.\n");
      return 0;
    }
  }
  const uint32_t match = STR_StringMatch(text->Data, pattern->Data,
                                         ignoreCase ? STR_StringMatchInsenCompare : STR_StringMatchNormalCompare);
  ISP_WriteBooleanResult(call, match);
  return 1;
}

static const ISP_EvaluatorBinding ISP_StringEvaluators[] = {
    {ISP_IdStringJoin, ISP_EvaluateStringJoin},
    {ISP_IdStringLength, ISP_EvaluateStringLength},
    {ISP_IdStringTake, ISP_EvaluateStringTake},
    {ISP_IdStringDrop, ISP_EvaluateStringDrop},
    {ISP_IdStringPosition, ISP_EvaluateStringPosition},
    {ISP_IdToCharacterCode, ISP_EvaluateToCharacterCode},
    {ISP_IdFromCharacterCode, ISP_EvaluateFromCharacterCode},
    {ISP_IdToString, ISP_EvaluateToString},
    {ISP_IdToSymbol, ISP_EvaluateToSymbol},
    {ISP_IdToExpression, ISP_EvaluateToExpression},
    {ISP_IdStringMatchQ, ISP_EvaluateStringMatchQ},
};
ISP_BIND_EVALUATORS(ISP_StringEvaluators);
