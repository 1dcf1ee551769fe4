// Method calls from scripts: CallMethod with a text argument and a text answer, CallMethodRaw with packed 4-byte cells.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/evaluate/object/objarg.h"
#include "modules/isp/evaluate/object/objects.h"
#include "modules/isp/evaluate/string/string.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/ispclass.h"
#include "modules/objsys/callmth/callmth.h"

namespace {

// The level a call from this evaluation carries: the built-in's own level (CallMethod the user
// level, CallMethodRaw the system level), never above the evaluation's, which a peer that has not
// checked in holds at the user level.
uint8_t ISP_CallLevel(uint32_t builtinLevel) {
  const uint32_t evaluation = ISP_GetEvaluationLevel();
  const uint32_t level = builtinLevel > evaluation ? builtinLevel : evaluation;
  const uint32_t highest = OBJSYS_BlockLevelMask;
  return (uint8_t)(level > highest ? highest : level);
}

// Scripts never send the methods that carry pointers or drive an object's life cycle: "<name>,
// Method "<method>" is sent by the object system only.\n" and 0.
uint32_t ISP_CheckScriptMethod(const char *name, const char *function, const char *method) {
  const char *localOnly = OBJSYS_GetLocalOnlyMethod(OBJSYS_GetHashCode(method, (uint32_t)std::strlen(method)));
  if (!localOnly) return 1;
  GUI_StringClass text;
  text.AddString(name).AddString(", Method \"").AddString(localOnly).AddString("\" is sent by the object system only.\n");
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, ERR_Error, ERR_User, text.GetData());
  return 0;
}

// The caller of the method: the context object (an unset id when there is none, which the object
// system refuses).
OBJSYS_ObjectIdClass ISP_CallerId(const OBJSYS_ObjectIdClass *context) {
  return context ? *context : OBJSYS_ClearObjectId();
}

// The text of an answer: a payload longer than the tag that begins with it, read up to its first
// zero byte but never past the payload's stated length. 1 with *text a new copy, or null for an
// answer that carries no text; 0 when no copy could be had (the allocator has reported it).
uint32_t ISP_AnswerText(const OBJSYS_MethodBlock *answer, char **text) {
  *text = nullptr;
  const uint32_t tagLength = (uint32_t)sizeof(ISP_NetEvaluateTag);
  if (!answer || answer->length <= tagLength) return 1;
  const uint8_t *payload = OBJSYS_GetBlockPayload(answer);
  if (std::memcmp(payload, ISP_NetEvaluateTag, tagLength) != 0) return 1;
  const char *start = (const char *)payload + tagLength;
  const uint32_t room = answer->length - tagLength;
  const void *end = std::memchr(start, 0, room);
  const uint32_t length = end ? (uint32_t)((const char *)end - start) : room;
  char *copy = (char *)MEM_GetMem(length + 1);
  if (!copy) return 0;
  std::memcpy(copy, start, length);
  copy[length] = 0;
  *text = copy;
  return 1;
}

// A Real as the IEEE single nearest to it (ties to even), written out past the single's range:
// from halfway between its largest value and the next power of two on, that is the infinity of
// the sign.
float ISP_RealToSingle(double value) {
  const double halfway = (double)FLT_MAX + std::ldexp(1.0, 103);
  if (value >= halfway) return INFINITY;
  if (value <= -halfway) return -INFINITY;
  if (value > (double)FLT_MAX) return FLT_MAX;
  if (value < -(double)FLT_MAX) return -FLT_MAX;
  return (float)value;
}

// The cell of one node: 1 with *cell set, 0 when the node adds none.
uint32_t ISP_RawCell(const ISP_Expression *node, uint32_t *cell) {
  if (node->Flags & ISP_FlagBuiltIn) {
    if (node->SymbolId == ISP_IdTrue) {
      *cell = 1;
      return 1;
    }
    if (node->SymbolId == ISP_IdFalse) {
      *cell = 0;
      return 1;
    }
    return 0;
  }
  if (ISP_HasHeadId(node, ISP_IdInteger)) {
    *cell = node->Length;
    return 1;
  }
  if (ISP_HasHeadId(node, ISP_IdReal)) {
    const float single = ISP_RealToSingle(ISP_GetReal(node));
    std::memcpy(cell, &single, sizeof(*cell));
    return 1;
  }
  return 0;
}

uint32_t ISP_AppendCell(ISP_RawCallBlock *block, uint32_t cell) {
  if (block->Header.length > ISP_RawCallRoom - sizeof(cell)) return 0;
  uint8_t *at = block->Payload + block->Header.length;
  for (uint32_t i = 0; i < sizeof(cell); i++) at[i] = (uint8_t)(cell >> (8 * i));
  block->Header.length += sizeof(cell);
  return 1;
}

}  // namespace

uint32_t ISP_AppendRawValues(const ISP_Expression *expression, ISP_RawCallBlock *block) {
  // Each pending chain is walked whole, its cells first; the argument chains of its nodes are
  // then taken last sibling first, each to its end before the next. Kept on the heap, so that
  // deep nesting costs no stack.
  std::vector<const ISP_Expression *> pending;
  if (expression) pending.push_back(expression);
  while (!pending.empty()) {
    const ISP_Expression *chain = pending.back();
    pending.pop_back();
    for (const ISP_Expression *node = chain; node; node = node->Next) {
      uint32_t cell;
      if (ISP_RawCell(node, &cell) && !ISP_AppendCell(block, cell)) return 0;
      if (node->Args) pending.push_back(node->Args);
    }
  }
  return 1;
}

uint32_t ISP_EvaluateCallMethod(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t) {
  const ISP_Expression *object = call->Args;
  if (!object) {
    ISP_WrongNumberOfArguments("CallMethod", "2 or 3");
    return 0;
  }
  OBJSYS_ObjectIdClass target;
  if (!ISP_ObjectArgument("CallMethod", object, &target)) return 0;
  const ISP_Expression *method = object->Next;
  if (!method) {
    ISP_WrongNumberOfArguments("CallMethod", "2 or 3");
    return 0;
  }
  if (!ISP_IsStringAtom(method)) {
    ISP_ObjectReport("CallMethod", ", Method string expected as second argument.\n");
    return 0;
  }
  const ISP_Expression *parameter = method->Next;
  const char *text = "";
  if (parameter) {
    if (parameter->Next) {
      ISP_ObjectReport("CallMethod", ", Wrong number of arguments (2 or 3 expected).\n");
      return 0;
    }
    if (!ISP_IsStringAtom(parameter)) {
      ISP_ObjectReport("CallMethod", ", Parameter string expected as third argument.\n");
      return 0;
    }
    text = parameter->Data;
  }
  if (!ISP_CheckScriptMethod("CallMethod", __func__, method->Data)) return 0;
  OBJSYS_ObjectIdClass caller = ISP_CallerId(context);
  OBJSYS_MethodBlock *answer = nullptr;
  if (!OBJSYS_CallStringMethodSyncId(&target, &caller, method->Data, text, ISP_CallLevel(OBJSYS_LevelUser),
                                     &answer)) {
    if (answer) OBJSYS_ReleaseBlock(answer);
    ISP_ObjectReport("CallMethod", ", Method call failed.\n");
    return 0;
  }
  char *answered = nullptr;
  const uint32_t read = ISP_AnswerText(answer, &answered);
  if (answer) OBJSYS_ReleaseBlock(answer);
  if (!read) return 0;
  if (!answered) {
    ISP_WriteNullResult(call);
    return 1;
  }
  ISP_Expression *result = ISP_CreateString(answered, 0);
  if (!result) {
    MEM_FreeMem(&answered);
    return 0;
  }
  ISP_MoveResult(call, result);
  return 1;
}

uint32_t ISP_EvaluateCallMethodRaw(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t) {
  const ISP_Expression *object = call->Args;
  if (!object) {
    ISP_WrongNumberOfArguments("CallMethodRaw", "2 or 3");
    return 0;
  }
  OBJSYS_ObjectIdClass target;
  if (!ISP_ObjectArgument("CallMethodRaw", object, &target)) return 0;
  const ISP_Expression *method = object->Next;
  if (!method) {
    ISP_WrongNumberOfArguments("CallMethodRaw", "2 or 3");
    return 0;
  }
  if (!ISP_IsStringAtom(method)) {
    ISP_ObjectReport("CallMethodRaw", ", Method string expected as second argument.\n");
    return 0;
  }
  if (!ISP_CheckScriptMethod("CallMethodRaw", __func__, method->Data)) return 0;
  ISP_RawCallBlock block{};
  block.Header.nameHash = OBJSYS_GetHashCode(method->Data, (uint32_t)std::strlen(method->Data));
  block.Header.flags = (uint8_t)(OBJSYS_BlockAsync | OBJSYS_BlockChannel | ISP_CallLevel(OBJSYS_LevelSystem));
  // Values beyond the block's room are refused before anything is sent.
  if (!ISP_AppendRawValues(method->Next, &block)) {
    ISP_ObjectReport("CallMethodRaw", ", Values do not fit the raw call block (64 values at most).\n");
    return 0;
  }
  OBJSYS_ObjectIdClass caller = ISP_CallerId(context);
  if (!OBJSYS_CallMethodAsyncId(&target, &caller, &block.Header)) {
    ISP_ObjectReport("CallMethodRaw", ", Method call failed.\n");
    return 0;
  }
  ISP_WriteNullResult(call);
  return 1;
}

static const ISP_EvaluatorBinding ISP_MethodCallEvaluators[] = {
    {ISP_IdCallMethod, ISP_EvaluateCallMethod},
    {ISP_IdCallMethodRaw, ISP_EvaluateCallMethodRaw},
};
ISP_BIND_EVALUATORS(ISP_MethodCallEvaluators);
