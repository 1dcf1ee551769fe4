// IspClass: the object record with its evaluation context, the method handlers that parse, evaluate and print script text, and their answers.
#include "modules/isp/ispclass.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/gui/gui.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/pars/pars.h"
#include "modules/isp/tostring/tostring.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/listing/listing.h"

namespace {

// One call of a text method as the dispatcher passed it. The object's record is read only before
// the text is evaluated: the text may delete the object, so that everything after the evaluation
// goes by the handle taken at the start.
struct ISP_MethodCall {
  ISP_MethodCall(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_MethodBlock *block,
                 const char *method)
      : Handle(object->handle), Source(source), Block(block), Method(method) {}
  uint32_t Handle;
  OBJSYS_ObjectIdClass *Source;
  OBJSYS_MethodBlock *Block;
  const char *Method;  // the handler's name, for its reports
};

// The block's text argument. A block whose text does not end inside its payload is refused:
// nothing of it is read, parsed or run.
const char *ISP_ArgumentText(const ISP_MethodCall &call) {
  const char *text = call.Block ? OBJSYS_GetBlockString(call.Block) : nullptr;
  if (!text) {
    GUI_StringClass message;
    message.AddString(call.Method).AddString(", Text argument does not end inside the method block.\n");
    ERR_PushMessageDefine(
        __FILE__, (uint16_t)__LINE__, call.Method, ERR_Error, ERR_Administrator,
        message.GetData() ? message.GetData() : "Text argument does not end inside the method block.\n");
  }
  return text;
}

// The level the caller's text runs at: local scripts and command lines at the system level, a
// caller on another machine at the level its block carries, which the object system has capped
// at what that machine was granted.
uint32_t ISP_CallerLevel(const ISP_MethodCall &call) {
  if (!call.Source || OBJSYS_IsObjectIdLocal(*call.Source)) return OBJSYS_LevelSystem;
  return OBJSYS_GetBlockLevel(call.Block);
}

// The escape letter of each control character that text below the system level shows with a
// backslash; 0 for those shown as "\x" and two hexadecimal digits.
char ISP_ControlLetter(uint8_t c) {
  switch (c) {
    case '\r': return 'r';
    case '\b': return 'b';
    case '\a': return 'a';
    case '\f': return 'f';
    case '\v': return 'v';
    default: return 0;
  }
}
bool ISP_IsShownAsEscape(uint8_t c) { return (c < 0x20 && c != '\n' && c != '\t') || c == 0x7F; }

// "Error at line <l> col <c>\n" for the place where parsing stopped.
void ISP_ErrorText(const char *text, const char *stop, GUI_StringClass &out) {
  uint32_t line = 1, column = 1;
  ISP_TextPosition(text, stop ? stop : text, &line, &column, ISP_MethodTabWidth);
  out.AddString("Error at line ").AddUnsigned(line).AddString(" col ").AddUnsigned(column).AddString("\n");
}

// Sends the answer to the caller as the answer of its call (answer bit, the call's
// synchronous-call id; the call marked asynchronous, so that no acknowledge follows it) and
// releases it. Without a caller nobody waits: the answer is dropped. 0 when it could not be sent;
// the call then gets its acknowledge with the result 0.
uint32_t ISP_SendAnswer(const ISP_MethodCall &call, OBJSYS_MethodBlock *answer) {
  if (!call.Source || !OBJSYS_IsObjectIdValid(*call.Source)) {
    OBJSYS_ReleaseBlock(answer);
    return 1;
  }
  answer->flags |= OBJSYS_BlockAnswer;
  answer->syncId = call.Block->syncId;
  call.Block->flags |= OBJSYS_BlockAsync;
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(call.Handle);
  const uint32_t sent = OBJSYS_CallMethodAsyncId(call.Source, &self, answer);
  OBJSYS_ReleaseBlock(answer);
  if (!sent) {
    call.Block->flags &= (uint8_t)~OBJSYS_BlockAsync;
    GUI_StringClass message;
    message.AddString(call.Method).AddString(", Failed to send the answer.\n");
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, call.Method, ERR_Error, ERR_Administrator,
                          message.GetData() ? message.GetData() : "Failed to send the answer.\n");
  }
  return sent;
}

// A string block named after the method holding the tag (when given) and the text.
OBJSYS_MethodBlock *ISP_TextAnswer(const char *method, const uint8_t *tag, uint32_t tagLength, const char *text) {
  const size_t textLength = std::strlen(text);
  if (textLength > 0xFFFFFFFFu - OBJSYS_BlockHeaderSize - tagLength - 1) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Insufficient memory for string block.\n");
    return nullptr;
  }
  const uint32_t size = OBJSYS_BlockHeaderSize + tagLength + (uint32_t)textLength + 1;
  void *memory = MEM_GetMem(size);
  if (!memory) return nullptr;
  OBJSYS_MethodBlock *block = new (memory) OBJSYS_MethodBlock;
  OBJSYS_InitBlock(block, method, size, 0, 1, OBJSYS_LevelSystem);
  uint8_t *payload = OBJSYS_GetBlockPayload(block);
  if (tagLength) std::memcpy(payload, tag, tagLength);
  std::memcpy(payload + tagLength, text, textLength + 1);
  return block;
}

uint32_t ISP_AnswerText(const ISP_MethodCall &call, const char *method, const uint8_t *tag, uint32_t tagLength,
                        const char *text) {
  OBJSYS_MethodBlock *answer = ISP_TextAnswer(method, tag, tagLength, text ? text : "");
  if (!answer) return 0;
  return ISP_SendAnswer(call, answer);
}

// How a text method treats the parsed text and what it answers.
enum : uint32_t { ISP_ParseOnly = 0, ISP_Evaluated = 1 };
struct ISP_TextMethod {
  const char *Name;    // the method, which names its answer block
  uint32_t Evaluate;   // ISP_Evaluated: the text is evaluated in the object's context first
  uint32_t Mode;       // how Reals are printed
  const uint8_t *Tag;  // bytes in front of a printed result, null for none
};
const ISP_TextMethod ISP_ToExpressionMethod = {"ToExpression", ISP_ParseOnly, ISP_PrintDisplay, nullptr};
const ISP_TextMethod ISP_StringEvaluateMethod = {"StringEvaluate", ISP_Evaluated, ISP_PrintDisplay, nullptr};
const ISP_TextMethod ISP_NetEvaluateMethod = {"NetEvaluate", ISP_Evaluated, ISP_PrintReadBack, ISP_NetEvaluateTag};

// Parses the call's text and, for the evaluating methods, evaluates it in the object's context
// at the caller's level. 1 with *expression (the caller releases it) or, for a text that does
// not parse, with *expression null and the error text in error; 0 when the block was refused.
uint32_t ISP_ParseAndEvaluate(const ISP_MethodCall &call, uint32_t evaluate, ISP_Expression **expression,
                              GUI_StringClass &error) {
  *expression = nullptr;
  const char *text = ISP_ArgumentText(call);
  if (!text) return 0;
  OBJSYS_ObjectIdClass context = OBJSYS_MakeLocalObjectId(call.Handle);
  const char *stop = nullptr;
  if (!ISP_ToExpression(text, expression, &context, &stop)) {
    *expression = nullptr;
    ISP_ErrorText(text, stop, error);
    return 1;
  }
  if (evaluate) {
    ISP_EvaluationLevelScope level(ISP_CallerLevel(call), &context);
    ISP_Evaluate(*expression, &context);
  }
  return 1;
}

// ToExpression, StringEvaluate and NetEvaluate: the printed expression, or the error text.
uint32_t ISP_RunTextMethod(const ISP_MethodCall &call, const ISP_TextMethod &method) {
  ISP_Expression *expression = nullptr;
  GUI_StringClass error;
  if (!ISP_ParseAndEvaluate(call, method.Evaluate, &expression, error)) return 0;
  if (!expression) return ISP_AnswerText(call, method.Name, nullptr, 0, error.GetData());
  char *printed = nullptr;
  if (method.Mode == ISP_PrintReadBack)
    ISP_ToStringReadBack(expression, &printed);
  else
    ISP_ToString(expression, &printed);
  ISP_FreeExpressionDefine(expression);
  if (!printed) {
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, call.Method, ERR_Error, ERR_Administrator,
                          "Failed to print the result.\n");
    return 0;
  }
  const uint32_t answered =
      ISP_AnswerText(call, method.Name, method.Tag, method.Tag ? sizeof(ISP_NetEvaluateTag) : 0, printed);
  MEM_FreeMem(&printed);
  return answered;
}

// The values the raw answer holds for a node: 0 or 1 of them, in *value.
uint32_t ISP_RawValue(const ISP_Expression *node, uint32_t *value) {
  if (node->Flags & ISP_FlagBuiltIn) {
    if (node->SymbolId == ISP_IdTrue)
      *value = 1;
    else if (node->SymbolId == ISP_IdFalse)
      *value = 0;
    else
      return 0;
    return 1;
  }
  if (ISP_HasHeadId(node, ISP_IdInteger)) {
    *value = node->Length;
    return 1;
  }
  if (ISP_HasHeadId(node, ISP_IdReal)) {
    const float real = (float)ISP_GetReal(node);
    std::memcpy(value, &real, sizeof(*value));
    return 1;
  }
  return 0;
}

// Calls visit for every value node of the expression in walk order: depth first, a node before
// its arguments, heads not walked. The nesting is kept on the heap, the siblings in a loop.
template <class Visit>
void ISP_WalkValues(const ISP_Expression *expression, Visit visit) {
  struct Pending {
    const ISP_Expression *Node;
    uint32_t Chain;  // the node's siblings follow it
  };
  std::vector<Pending> pending{{expression, 0}};
  while (!pending.empty()) {
    const Pending item = pending.back();
    pending.pop_back();
    // The siblings wait behind the node's arguments.
    if (item.Chain && item.Node->Next) pending.push_back({item.Node->Next, 1});
    uint32_t value;
    if (ISP_RawValue(item.Node, &value)) visit(value);
    if (item.Node->Args) pending.push_back({item.Node->Args, 1});
  }
}

}  // namespace

uint32_t ISP_DynamicGrowBlock(OBJSYS_MethodBlock **block, uint32_t size) {
  const uint64_t grown = (uint64_t)OBJSYS_BlockHeaderSize + (*block)->length + size;
  void *bigger = grown <= 0xFFFFFFFFu ? MEM_ReGetMem(block, (uint32_t)grown) : nullptr;
  if (!bigger) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to reallocate memory for raw data block.\n");
    OBJSYS_ReleaseBlock(*block);
    *block = nullptr;
    return 0;
  }
  *block = (OBJSYS_MethodBlock *)bigger;
  return 1;
}

uint32_t ISP_BuildDynamicRawBlock(const ISP_Expression *expression, OBJSYS_MethodBlock **block) {
  void *memory = MEM_GetMem(OBJSYS_BlockHeaderSize);
  if (!memory) {
    *block = nullptr;
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to reallocate memory for raw data block.\n");
    return 0;
  }
  *block = new (memory) OBJSYS_MethodBlock;
  OBJSYS_InitNamedBlock(*block, "BinEvaluate");
  if (!expression) return 1;
  // The values are counted first, so that the block grows once to its whole size.
  uint64_t count = 0;
  ISP_WalkValues(expression, [&count](uint32_t) { count++; });
  if (!count) return 1;
  if (count * 4 > 0xFFFFFFFFu - OBJSYS_BlockHeaderSize) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to reallocate memory for raw data block.\n");
    OBJSYS_ReleaseBlock(*block);
    *block = nullptr;
    return 0;
  }
  if (!ISP_DynamicGrowBlock(block, (uint32_t)(count * 4))) return 0;
  uint8_t *payload = OBJSYS_GetBlockPayload(*block);
  uint32_t at = 0;
  ISP_WalkValues(expression, [payload, &at](uint32_t value) {
    for (uint32_t i = 0; i < 4; i++) payload[at + i] = (uint8_t)(value >> (8 * i));
    at += 4;
  });
  (*block)->length = at;
  return 1;
}

char *ISP_VisibleControlText(const char *text) {
  GUI_StringClass builder;
  builder.AddString("");
  if (text) {
    // Runs of characters shown as they are go in one piece.
    const char *run = text;
    for (const char *c = text; *c; c++) {
      const uint8_t code = (uint8_t)*c;
      if (!ISP_IsShownAsEscape(code)) continue;
      builder.AddBytes(run, (uint32_t)(c - run));
      static const char digits[] = "0123456789ABCDEF";
      const char letter = ISP_ControlLetter(code);
      const char escape[4] = {'\\', letter ? letter : 'x', digits[code >> 4], digits[code & 15]};
      builder.AddBytes(escape, letter ? 2 : 4);
      run = c + 1;
    }
    builder.AddString(run);
  }
  if (!builder.GetData()) return nullptr;
  builder.keepFlag = 1;
  return builder.GetData();
}

uint32_t ISP_PrintForLevel(uint32_t colour, const char *text, uint32_t level) {
  if (!text) return 1;
  if (level == OBJSYS_LevelSystem) return GUI_PrintColorDefine(colour, text);
  char *shown = ISP_VisibleControlText(text);
  if (!shown) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Insufficient memory for string.\n");
    return 0;
  }
  const uint32_t printed = GUI_PrintColorDefine(colour, shown);
  MEM_FreeMem(&shown);
  return printed;
}

uint32_t IspClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                         OBJSYS_MethodBlock *block) {
  void **slot = static_cast<void **>(static_cast<OBJSYS_PointerBlock *>(block)->pointer);
  void *record = MEM_GetMem((uint32_t)sizeof(ISP_ObjectRecord));
  if (!record) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "IspClass_Create, Insufficient memory for object.\n");
    return 0;
  }
  // Cleared: until its Startup made the context (its lock), the object is no evaluation context.
  std::memset(record, 0, sizeof(ISP_ObjectRecord));
  *slot = record;
  return 1;
}

uint32_t IspClass_Remove(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                         OBJSYS_MethodBlock *block) {
  MEM_FreeMem(static_cast<OBJSYS_PointerBlock *>(block)->pointer);
  return 1;
}

uint32_t IspClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                             OBJSYS_MethodBlock *block) {
  return OBJSYS_ListClassMethods(object, source, classRecord, block);
}

uint32_t IspClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                          OBJSYS_MethodBlock *) {
  // The members of the nearest class of the object's chain that has any; looked up once, here.
  MEM_HTableCore *members = nullptr;
  for (const OBJSYS_ClassRecord *c = object->classRecord; c && !members; c = c->parent)
    members = ISP_FindClassMembers(c->name);
  return ISP_StartupContext(object, members, &ISP_GlobalContextId);
}

uint32_t IspClass_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                          OBJSYS_MethodBlock *) {
  return ISP_CleanupContext(object);
}

uint32_t IspClass_Print(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                        OBJSYS_MethodBlock *block) {
  const char *text = ISP_ArgumentText(ISP_MethodCall(object, source, block, "IspClass_Print"));
  if (!text) return 0;
  // The level its block carries: a peer's is capped at what its machine was granted, and a reply
  // that an object sends with the object system's print is a user-level block.
  ISP_PrintForLevel(0, text, OBJSYS_GetBlockLevel(block));
  return 1;
}

uint32_t IspClass_ToExpression(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                               OBJSYS_MethodBlock *block) {
  return ISP_RunTextMethod(ISP_MethodCall(object, source, block, "IspClass_ToExpression"), ISP_ToExpressionMethod);
}

uint32_t IspClass_StringEvaluate(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                                 OBJSYS_MethodBlock *block) {
  return ISP_RunTextMethod(ISP_MethodCall(object, source, block, "IspClass_StringEvaluate"), ISP_StringEvaluateMethod);
}

uint32_t IspClass_NetEvaluate(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                              OBJSYS_MethodBlock *block) {
  return ISP_RunTextMethod(ISP_MethodCall(object, source, block, "IspClass_NetEvaluate"), ISP_NetEvaluateMethod);
}

uint32_t IspClass_BinEvaluate(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                              OBJSYS_MethodBlock *block) {
  const ISP_MethodCall call(object, source, block, "IspClass_BinEvaluate");
  ISP_Expression *expression = nullptr;
  GUI_StringClass error;
  if (!ISP_ParseAndEvaluate(call, ISP_Evaluated, &expression, error)) return 0;
  // A text that does not parse gives an empty raw answer: the caller waits for a raw block.
  OBJSYS_MethodBlock *answer = nullptr;
  const uint32_t built = ISP_BuildDynamicRawBlock(expression, &answer);
  ISP_FreeExpressionDefine(expression);
  if (!built) return 0;
  return ISP_SendAnswer(call, answer);
}

uint32_t IspClass_ConEvaluate(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                              OBJSYS_MethodBlock *block) {
  const ISP_MethodCall call(object, source, block, "IspClass_ConEvaluate");
  // The text ran at the lower of its caller's level and the level of the evaluation that called.
  const uint32_t level = std::max(ISP_CallerLevel(call), ISP_GetEvaluationLevel());
  ISP_Expression *expression = nullptr;
  GUI_StringClass error;
  if (!ISP_ParseAndEvaluate(call, ISP_Evaluated, &expression, error)) return 0;
  if (!expression) {
    GUI_PrintColorDefine(0, error.GetData() ? error.GetData() : "");
    return 1;
  }
  char *printed = nullptr;
  ISP_ToString(expression, &printed);
  ISP_FreeExpressionDefine(expression);
  if (!printed) {
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, call.Method, ERR_Error, ERR_Administrator,
                          "Failed to print the result.\n");
    return 0;
  }
  GUI_StringClass line;
  line.AddString("\n ").AddString(printed).AddChar('\n');
  MEM_FreeMem(&printed);
  ISP_PrintForLevel(0, line.GetData() ? line.GetData() : "", level);
  return 1;
}
