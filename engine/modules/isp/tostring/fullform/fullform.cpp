// The full form: every compound as head[arg,arg], atoms in their fixed texts, and the print wrappers.
#include <charconv>
#include <cmath>
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "modules/isp/isp_internal.h"
#include "modules/isp/pars/pars.h"
#include "modules/isp/tostring/tostring.h"
#include "modules/objsys/path/path.h"

namespace {

ISP_TreeFormPrinter ISP_TreeFormPrinterHook = nullptr;
ISP_PaddedFormReader ISP_PaddedFormReaderHook = nullptr;

// The atom kinds the printer tells apart by the head's symbol id.
enum : uint32_t { ISP_NotAtom = 0, ISP_Atom = 1, ISP_BadObject = 2 };

uint32_t ISP_IsAtomOfId(const ISP_Expression *e, uint8_t id) {
  return e && e->Head && (e->Head->Flags & ISP_FlagBuiltIn) && e->Head->SymbolId == id;
}

// The object id that an Object atom's arguments Integer, Real, Integer form; 0 when they do not.
uint32_t ISP_ObjectIdOf(const ISP_Expression *object, OBJSYS_ObjectIdClass *id) {
  const ISP_Expression *driver = object->Args;
  const ISP_Expression *address = driver ? driver->Next : nullptr;
  const ISP_Expression *handle = address ? address->Next : nullptr;
  if (!ISP_IsAtomOfId(driver, ISP_IdInteger) || !ISP_IsAtomOfId(address, ISP_IdReal) ||
      !ISP_IsAtomOfId(handle, ISP_IdInteger) || handle->Next)
    return 0;
  *id = OBJSYS_ClearObjectId();
  OBJSYS_SetObjectIdDriver(id, (uint16_t)driver->Length);
  ISP_SetObjectIdAddress(id, ISP_GetReal(address));
  OBJSYS_SetObjectIdObject(id, handle->Length);
  return 1;
}

// A Real written with as many digits as give the same double back, always with a point or an
// exponent, in the "C" form whatever the locale; in the builder's field when it has one (as
// PaddedForm asks), never cut.
void ISP_AddReadBackReal(GUI_StringClass &builder, double value) {
  if (std::isnan(value) || std::isinf(value)) {
    builder.AddDouble(value);
    return;
  }
  // The parser reads "-x" as Minus[x], which gives +0.0 for x = 0.0: a negative zero is written
  // as the product that gives it.
  if (value == 0.0 && std::signbit(value)) {
    static const char negativeZero[] = "Times[-1,0.0]";
    ISP_AddPadded(builder, negativeZero, (uint32_t)sizeof(negativeZero) - 1);
    return;
  }
  char text[40];
  const std::to_chars_result written = std::to_chars(text, text + sizeof(text) - 3, value);
  char *end = written.ptr;
  if (!std::memchr(text, '.', (size_t)(end - text)) && !std::memchr(text, 'e', (size_t)(end - text))) {
    *end++ = '.';
    *end++ = '0';
  }
  ISP_AddPadded(builder, text, (uint32_t)(end - text));
}

// A symbol's name; for reading back, a name that the parser would not read as this one symbol is
// written as ToSymbol["name"], which it does.
void ISP_AddSymbolName(GUI_StringClass &builder, const char *name, uint32_t mode) {
  if (mode != ISP_PrintReadBack || ISP_IsPlainName(name)) {
    builder.AddString(name);
    return;
  }
  builder.AddString("ToSymbol[");
  ISP_QuoteString(name, &builder);
  builder.AddChar(']');
}

// An Integer as the builder's appender writes it; in plain decimal without padding, the digits are
// made here at once.
void ISP_AddInteger(GUI_StringClass &builder, int32_t value) {
  if (builder.GetRadix() != 10 || builder.GetWidth() != 0) {
    builder.AddInt(value);
    return;
  }
  char text[12];
  const std::to_chars_result written = std::to_chars(text, text + sizeof(text), value);
  builder.AddBytes(text, (uint32_t)(written.ptr - text));
}

// Appends the prefix and the atom's text. ISP_NotAtom with nothing appended for an expression
// the printer does not write as an atom; ISP_BadObject after the report for an Object atom whose
// arguments are no object id.
uint32_t ISP_AtomText(const ISP_Expression *e, GUI_StringClass &builder, const char *prefix, uint32_t mode) {
  const ISP_Expression *head = e->Head;
  if (!head || !(head->Flags & ISP_FlagBuiltIn)) return ISP_NotAtom;
  if (!*prefix) prefix = nullptr;  // the full form's empty prefix costs nothing
  switch (head->SymbolId) {
    case ISP_IdInteger:
      if (prefix) builder.AddString(prefix);
      ISP_AddInteger(builder, ISP_GetInteger(e));
      return ISP_Atom;
    case ISP_IdReal:
      if (prefix) builder.AddString(prefix);
      if (mode == ISP_PrintReadBack)
        ISP_AddReadBackReal(builder, ISP_GetReal(e));
      else
        ISP_AddDisplayReal(builder, ISP_GetReal(e));
      return ISP_Atom;
    case ISP_IdString:
      if (prefix) builder.AddString(prefix);
      ISP_QuoteString(e->Data, &builder);
      return ISP_Atom;
    case ISP_IdSymbol:
      if (prefix) builder.AddString(prefix);
      ISP_AddSymbolName(builder, e->Data, mode);
      return ISP_Atom;
    case ISP_IdObject: {
      OBJSYS_ObjectIdClass id;
      if (!ISP_ObjectIdOf(e, &id)) {
        ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "ISP_AtomToString", ERR_Error, ERR_User,
                              "ToString, Invalid object identifier.\n");
        return ISP_BadObject;
      }
      if (prefix) builder.AddString(prefix);
      if (!OBJSYS_IsObjectIdValid(id)) {
        builder.AddString("InvalidObject");
        return ISP_Atom;
      }
      char *path = nullptr;
      OBJSYS_CreateObjectPath(&id, &path);
      // The path is quoted: an object's name must not turn into script text when the printed
      // form is read back.
      builder.AddString("GetObject[");
      ISP_QuoteString(path ? path : "", &builder);
      builder.AddString("]");
      if (path) MEM_FreeMem(&path);
      return ISP_Atom;
    }
    default:
      if (!e->Data) return ISP_NotAtom;
      if (prefix) builder.AddString(prefix);
      ISP_RawToString(e, &builder);
      return ISP_Atom;
  }
}

// One step of the printer's work list.
enum : uint8_t {
  ISP_TaskNode,    // print Node in full form
  ISP_TaskArgs,    // print Node and, after a comma, each sibling that follows it; the one at
                   // position Fill (from 1, 0 for none) is a key and shows as <key>
  ISP_TaskText,    // append Text
  ISP_TaskRestore  // put the builder's width and zero fill back
};
struct ISP_PrintTask {
  const ISP_Expression *Node;
  const char *Text;
  uint32_t Width;
  uint32_t Fill;
  uint8_t Kind;
  uint8_t Top;  // the node's outcome is the printer's result
};

// The printer's work list: a stack that starts in place and moves to the heap when nesting is deep.
class ISP_PrintStack {
 public:
  ISP_PrintStack() = default;
  ~ISP_PrintStack() {
    if (Data != Inline) MEM_FreeMem(&Data);
  }
  ISP_PrintStack(const ISP_PrintStack &) = delete;
  ISP_PrintStack &operator=(const ISP_PrintStack &) = delete;

  uint32_t Push(const ISP_PrintTask &task) {
    if (Count == Capacity && !Grow()) return 0;
    Data[Count++] = task;
    return 1;
  }
  uint32_t Pop(ISP_PrintTask *task) {
    if (!Count) return 0;
    *task = Data[--Count];
    return 1;
  }

 private:
  uint32_t Grow() {
    const uint64_t bytes = (uint64_t)Capacity * 2 * sizeof(ISP_PrintTask);
    if (bytes > 0xFFFFFFFFu) return 0;
    ISP_PrintTask *grown = (ISP_PrintTask *)MEM_GetMem((uint32_t)bytes);
    if (!grown) return 0;
    std::memcpy(grown, Data, (size_t)Count * sizeof(ISP_PrintTask));
    if (Data != Inline) MEM_FreeMem(&Data);
    Data = grown;
    Capacity *= 2;
    return 1;
  }

  ISP_PrintTask Inline[64];
  ISP_PrintTask *Data = Inline;
  uint32_t Count = 0;
  uint32_t Capacity = 64;
};

ISP_PrintTask ISP_NodeTask(const ISP_Expression *node, uint8_t top) { return {node, nullptr, 0, 0, ISP_TaskNode, top}; }
ISP_PrintTask ISP_ArgsTask(const ISP_Expression *node, uint32_t key) {
  return {node, nullptr, 0, key, ISP_TaskArgs, 0};
}
// Texts of the work list are one or two characters; their length rides in Width.
ISP_PrintTask ISP_TextTask(const char *text) { return {nullptr, text, text[1] ? 2u : 1u, 0, ISP_TaskText, 0}; }

// The full form of one node: wrappers, atoms, compounds. What remains to print is pushed on the
// work list (last first). Returns the node's outcome: 0 for a wrapper without an argument.
uint32_t ISP_PrintNode(const ISP_PrintTask &task, OBJSYS_ObjectIdClass *context, GUI_StringClass &builder,
                       uint32_t mode, ISP_PrintStack &work, uint32_t *complete) {
  const ISP_Expression *e = task.Node;
  const ISP_Expression *head = e->Head;
  // Print wrappers are known by the head's symbol id alone.
  const uint8_t wrapper = head ? head->SymbolId : 0;
  if (wrapper == ISP_IdFullForm || wrapper == ISP_IdTreeForm || wrapper == ISP_IdPaddedForm) {
    const char *name = wrapper == ISP_IdFullForm ? "FullForm" : wrapper == ISP_IdTreeForm ? "TreeForm" : "PaddedForm";
    if (!e->Args) {
      ISP_WrongNumberOfArgumentsDefine(__FILE__, (uint16_t)__LINE__, "ISP_ToStringFullForm", name, "1");
      return 0;
    }
    if (wrapper == ISP_IdFullForm) {
      *complete &= work.Push(ISP_NodeTask(e->Args, task.Top));
      return 1;
    }
    if (wrapper == ISP_IdTreeForm && ISP_TreeFormPrinterHook)
      return ISP_TreeFormPrinterHook(e->Args, context, &builder, "", mode);
    if (wrapper == ISP_IdPaddedForm && ISP_PaddedFormReaderHook) {
      *complete &= work.Push({nullptr, nullptr, builder.GetWidth(), builder.GetFill(), ISP_TaskRestore, 0});
      ISP_PaddedFormReaderHook(e->Args->Next, &builder);
      *complete &= work.Push(ISP_NodeTask(e->Args, 0));
      return 1;
    }
    // Without its printer the wrapper prints as the compound it is.
  }
  if (ISP_AtomText(e, builder, "", mode) == ISP_Atom) return 1;
  if (head && (head->Flags & ISP_FlagPrivate)) {
    *complete &= work.Push(ISP_TextTask(">>"));
    *complete &= work.Push(ISP_NodeTask(head, 0));
    builder.AddBytes("<<", 2);
    return 1;
  }
  *complete &= work.Push(ISP_TextTask("]"));
  if (e->Args) *complete &= work.Push(ISP_ArgsTask(e->Args, mode == ISP_PrintDisplay ? ISP_KeyArgumentPosition(e) : 0));
  *complete &= work.Push(ISP_TextTask("["));
  if (head) *complete &= work.Push(ISP_NodeTask(head, 0));
  return 1;
}

}  // namespace

ISP_TreeFormPrinter ISP_SetTreeFormPrinter(ISP_TreeFormPrinter printer) {
  const ISP_TreeFormPrinter previous = ISP_TreeFormPrinterHook;
  ISP_TreeFormPrinterHook = printer;
  return previous;
}

ISP_PaddedFormReader ISP_SetPaddedFormReader(ISP_PaddedFormReader reader) {
  const ISP_PaddedFormReader previous = ISP_PaddedFormReaderHook;
  ISP_PaddedFormReaderHook = reader;
  return previous;
}

uint32_t ISP_ToStringFullFormMode(const ISP_Expression *expression, OBJSYS_ObjectIdClass *context,
                                  GUI_StringClass *builder, uint32_t mode) {
  if (!expression || !builder) return 0;
  // Siblings are walked in a loop and nesting through the work list, so the native stack does
  // not bound the depth of what can be printed.
  ISP_PrintStack work;
  uint32_t result = 1, complete = 1;
  ISP_PrintTask task = ISP_NodeTask(expression, 1);
  // The text exists from here on; a builder that cannot grow gives its text up, which shows as
  // a missing or shorter text after a step.
  builder->AddString("");
  do {
    const uint32_t before = builder->length;
    switch (task.Kind) {
      case ISP_TaskNode: {
        const uint32_t outcome = ISP_PrintNode(task, context, *builder, mode, work, &complete);
        if (task.Top) result = outcome;
        break;
      }
      case ISP_TaskArgs:
        if (task.Node->Next) {
          complete &= work.Push(ISP_ArgsTask(task.Node->Next, task.Fill > 1 ? task.Fill - 1 : 0));
          complete &= work.Push(ISP_TextTask(","));
        }
        if (task.Fill == 1)
          builder->AddString(ISP_HiddenKeyText);
        else
          ISP_PrintNode(ISP_NodeTask(task.Node, 0), context, *builder, mode, work, &complete);
        break;
      case ISP_TaskText:
        builder->AddBytes(task.Text, task.Width);
        break;
      case ISP_TaskRestore:
        builder->SetWidth(task.Width).SetFill(task.Fill);
        break;
    }
    if (!builder->GetData() || builder->length < before) complete = 0;
  } while (complete && work.Pop(&task));
  // A text that lost a part, or whose work list could not grow, is given up whole.
  if (!complete) builder->Clear();
  return result;
}

uint32_t ISP_ToStringFullForm(const ISP_Expression *expression, OBJSYS_ObjectIdClass *context,
                              GUI_StringClass *builder) {
  return ISP_ToStringFullFormMode(expression, context, builder, ISP_PrintDisplay);
}

uint32_t ISP_AtomToString(const ISP_Expression *expression, OBJSYS_ObjectIdClass *, GUI_StringClass *builder,
                          const char *prefix) {
  return ISP_AtomToStringMode(expression, builder, prefix, ISP_PrintDisplay);
}

uint32_t ISP_AtomToStringMode(const ISP_Expression *expression, GUI_StringClass *builder, const char *prefix,
                              uint32_t mode) {
  if (!expression || !builder) return 0;
  return ISP_AtomText(expression, *builder, prefix ? prefix : "", mode) == ISP_Atom;
}

const char ISP_HiddenKeyText[] = "<key>";

uint32_t ISP_KeyArgumentPosition(const ISP_Expression *expression) {
  const ISP_Expression *head = expression ? expression->Head : nullptr;
  if (!head || !(head->Flags & ISP_FlagBuiltIn) || !ISP_HasHeadId(head, ISP_IdSymbol)) return 0;
  return head->SymbolId == ISP_IdGet ? 2 : head->SymbolId == ISP_IdEncode ? 3 : 0;
}
