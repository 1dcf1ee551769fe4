// InputKeyClass: input objects with a key layout, the member Layout, the layout answer to GetLayout, and the methods
// Info and SetLayout.
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/string/string.h"
#include "modules/input/input_internal.h"
#include "modules/isp/evaluate/builtin.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/classes/classes.h"

namespace {

// Gives an input object a four-character key layout, kept in the object's own record as
// Char[alt][shift], where 0 stands for no character. The bound member Layout and the SetLayout
// method both write it: the member from a list expression, the method from the text of a call. The
// member's getter, the Info printout and the GetLayout answer read the same four bytes. Start-up
// runs the parent's start-up first and then binds the member to the record's layout.
INP_KeyRecord *INP_KeyOf(OBJSYS_ObjectRecord *object) { return reinterpret_cast<INP_KeyRecord *>(object); }

// Returns 0 so that a setter can report and fail in one statement. The line number reported is the
// one in here, whichever check refused the list.
uint32_t INP_RefuseLayout(const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, "INP_SetKeyLayout", ERR_Error, ERR_User, text);
  return 0;
}

// The member Layout: a list of four Strings of at most one character each, in the order plain,
// Shift, Alt, Alt and Shift; the data word is the object's INP_KeyLayout.
uint32_t INP_SetKeyLayout(ISP_Expression *call, OBJSYS_ObjectIdClass *, uint32_t, void *data) {
  ISP_Expression *argument = call->Args;
  if (!argument) return ISP_SetterArguments("INP_SetKeyLayout");
  if ((argument->Flags & ISP_FlagBuiltIn) || !ISP_HasHeadId(argument, ISP_IdList))
    return INP_RefuseLayout("INP_SetKeyLayout, List expected.\n");
  // Collected here first and copied to the object only once the whole list has passed, so a
  // refused list leaves the old layout in force.
  uint8_t chars[4] = {0, 0, 0, 0};
  const ISP_Expression *element = argument->Args;
  for (uint8_t &c : chars) {
    // A null element means fewer than four entries. The length counts bytes, so a character
    // encoded in several bytes is refused; a String without data counts as empty.
    if (!element || (element->Flags & ISP_FlagBuiltIn) || !ISP_HasHeadId(element, ISP_IdString) ||
        (element->Data && std::strlen(element->Data) > 1))
      return INP_RefuseLayout("KeyLayout, List of 4 one character strings expected.\n");
    c = element->Data ? (uint8_t)element->Data[0] : 0;
    element = element->Next;
  }
  // Anything still left after four entries makes the list too long.
  if (element) return INP_RefuseLayout("KeyLayout, List of 4 one character strings expected.\n");
  INP_KeyLayout *layout = static_cast<INP_KeyLayout *>(data);
  // The index splits into Alt (i / 2) and Shift (i % 2): for {"a", "A", "", "b"}, i = 1 puts 'A'
  // in Char[0][1] and i = 3 puts 'b' in Char[1][1].
  for (uint32_t i = 0; i < 4; i++) layout->Char[i / 2][i % 2] = chars[i];
  ISP_SetterResult(call, argument);
  return 1;
}

// Builds the Strings in the order the setter takes them, so what is read can be assigned back. The
// target is written only after all four exist; on failure the ones already chained are freed and
// it stays as it was.
uint32_t INP_GetKeyLayout(ISP_Expression *target, OBJSYS_ObjectIdClass *, uint32_t, void *data) {
  const INP_KeyLayout *layout = static_cast<const INP_KeyLayout *>(data);
  ISP_Expression *first = nullptr, **tail = &first;
  for (uint32_t i = 0; i < 4; i++) {
    // A 0 byte makes this an empty text, which the setter turns back into 0.
    const char text[2] = {(char)layout->Char[i / 2][i % 2], 0};
    char *copy = STR_StringDup(text);
    ISP_Expression *string = copy ? ISP_CreateString(copy, 0) : nullptr;
    if (!string) {
      // The copy is freed here only when no String was made to hold it.
      if (copy) MEM_FreeMem(&copy);
      ISP_FreeFullExpressionDefine(first);
      return 0;
    }
    *tail = string;
    tail = &string->Next;
  }
  ISP_WriteCallResult(target, ISP_StaticExpression(ISP_IdList), first);
  target->Flags = 0;
  return 1;
}

}  // namespace

// The size is that of the key record, which the cast in INP_KeyOf relies on.
uint32_t InputKeyClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                              OBJSYS_MethodBlock *block) {
  return OBJSYS_CreateRecord(block, sizeof(INP_KeyRecord), "InputKeyClass_Create, Insufficient memory for object.\n");
}

uint32_t InputKeyClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  ISP_DefStrInterface(&self, "Layout", &INP_KeyOf(object)->Layout, "{\"\", \"\", \"\", \"\"}", INP_GetKeyLayout,
                      INP_SetKeyLayout, nullptr, nullptr, nullptr);
  return 1;
}

// The answer goes to the caller as a "SetLayout" call at the system level, with the request's
// synchronous-call id and event record; the request gets no acknowledge.
uint32_t InputKeyClass_GetLayout(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                                 OBJSYS_MethodBlock *block) {
  INP_EventData event;
  if (!INP_ReadEventData(block, &event)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Invalid layout request block.\n");
    return 0;
  }
  INP_LayoutBlock answer;
  std::memset(static_cast<void *>(&answer), 0, sizeof(answer));
  OBJSYS_InitBlock(&answer, "SetLayout", sizeof(answer), 0, 0, OBJSYS_LevelSystem);
  answer.syncId = block->syncId;
  STR_StringCopyLimit(answer.Name, object->name ? object->name : "", sizeof(answer.Name));
  std::memcpy(answer.Layout, &INP_KeyOf(object)->Layout, sizeof(answer.Layout));
  answer.Event = event;
  // Set before the send, so it also holds when the answer cannot be delivered.
  block->flags |= OBJSYS_BlockAsync;
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  if (!source || !OBJSYS_CallMethodAsyncId(source, &self, &answer)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to call method to set layout.\n");
    return 0;
  }
  return 1;
}

uint32_t InputKeyClass_Info(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                            OBJSYS_MethodBlock *block) {
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  const INP_KeyLayout &layout = INP_KeyOf(object)->Layout;
  for (uint32_t alt = 0; alt < 2; alt++)
    for (uint32_t shift = 0; shift < 2; shift++) {
      const char c = (char)layout.Char[alt][shift];
      GUI_StringClass text;
      text.AddString("char[").AddUnsigned(alt).AddString("][").AddUnsigned(shift).AddString("] = \"");
      // A 0 is left out, so an unset entry prints as empty quotes.
      if (c) text.AddChar(c);
      text.AddString("\"\n");
      if (text.GetData()) OBJSYS_PrintDefine(source, object, classRecord, block, text.GetData());
    }
  return 1;
}

uint32_t InputKeyClass_SetLayout(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  // A text that does not end inside its stated payload (one from another machine) cannot be split.
  const char *text = OBJSYS_GetBlockString(block);
  // A call without any payload counts as empty text: it has no words and gets the usage line
  // instead of the error.
  if (!text && block->length == 0) text = "";
  const OBJSYS_Words words(text ? text : "", 0);
  if (!text || !words.IsValid()) {
    ERR_PushMessage(ERR_Error, ERR_Administrator,
                    "InputDeviceAtomKeyClass_SetLayout, Failed to create string array.\n");
    return 0;
  }
  if (words.Count() != 4) {
    OBJSYS_PrintDefine(source, object, classRecord, block,
                       "Usage: SetLayout \"char[0][0]\" \"char[0][1]\" \"char[1][0]\" \"char [1][1]\"\n");
    return 0;
  }
  INP_KeyLayout &layout = INP_KeyOf(object)->Layout;
  // Just the first byte of each word is stored, so "ab" gives 'a', where the member Layout would
  // refuse it.
  for (uint32_t i = 0; i < 4; i++) layout.Char[i / 2][i % 2] = (uint8_t)words[i][0];
  return 1;
}
