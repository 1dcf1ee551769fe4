// The console's line editor: key events asked of the key objects, the layout answers that edit the line, the prompt,
// the execution of an entered line, recall of the previous line and method-name completion.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "kernel/error/error.h"
#include "kernel/gui/gui.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/console/console.h"
#include "modules/console/console_internal.h"
#include "modules/input/input.h"
#include "modules/isp/isp.h"
#include "modules/isp/symbolid/ids.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/root/root.h"

namespace {

OBJSYS_ObjectRecord *Object(ConsoleClass_Record *console) { return reinterpret_cast<OBJSYS_ObjectRecord *>(console); }
OBJSYS_ObjectIdClass SelfId(ConsoleClass_Record *console) { return OBJSYS_MakeLocalObjectId(Object(console)->handle); }
// Whether the console still exists after code that may have deleted it ran.
bool Alive(ConsoleClass_Record *console, const OBJSYS_ObjectIdClass &self) {
  return OBJSYS_GetObjectIdObject(self) == Object(console);
}
std::string Text(const char *text) { return text != nullptr ? text : ""; }

// The line as it is shown and kept, masked as the exec buffer joins it to the text pending there.
// While a line executes its buffer is held apart, and the line is masked on its own.
std::string Shown(ConsoleClass_Record *console) { return CON_MaskLine(console->ExecBuffer, Text(console->Line)); }

void Draw(ConsoleClass_Record *console, const char *tail) {
  const std::string prompt = "\r" + Text(console->ObjectPath) + ">" + Shown(console) + tail;
  GUI_PrintColorDefine(3, prompt.c_str());
}

uint32_t AppendToLine(ConsoleClass_Record *console, const std::string &text) {
  return CON_SetText(&console->Line, (Text(console->Line) + text).c_str());
}

// The exec buffer's text less what the last Enter left pending, put into a buffer of its own;
// the old buffer goes without a report, since its text lives on in the new one. Nothing is
// touched while a line runs or when the buffer no longer ends with that text.
void Withdraw(ConsoleClass_Record *console) {
  if (CON_BusyFlag || console->ExecBuffer == nullptr || console->Pending == nullptr || console->Pending[0] == 0) return;
  const std::string buffer = console->ExecBuffer, pending = console->Pending;
  if (buffer.size() < pending.size() || buffer.compare(buffer.size() - pending.size(), pending.size(), pending) != 0)
    return;
  SHL_ExecBuffer replacement = nullptr;
  if (!SHL_CreateExecBuffer(&replacement)) return;
  OBJSYS_ObjectIdClass start = console->CurrentObject, self = SelfId(console);
  // A part of pending text holds no complete command; simulated, it only sets the scan state.
  SHL_AddExecBufferSimulate(&replacement, &start, &self, buffer.substr(0, buffer.size() - pending.size()).c_str(), 0,
                            1, OBJSYS_LevelUser);
  SHL_DiscardExecBuffer(&console->ExecBuffer);
  console->ExecBuffer = replacement;
  CON_FreeText(&console->Pending);
}

// The part of the appended text that the exec buffer still holds at its end.
std::string LeftPending(const char *buffer, const std::string &line) {
  std::string added;
  for (char c : line)
    if (c != '\n' && c != '\r' && c != '\t') added += c;
  const std::string rest = Text(buffer);
  size_t n = std::min(rest.size(), added.size());
  while (n > 0 && rest.compare(rest.size() - n, n, added, added.size() - n, n) != 0) n--;
  return added.substr(added.size() - n);
}

// "co" and its argument part: ChangeObject called directly, the payload sized to the argument
// and every ";" in it a blank.
void ChangeObjectDirectly(ConsoleClass_Record *console, const char *arguments) {
  std::string argument = Text(arguments);
  std::replace(argument.begin(), argument.end(), ';', ' ');
  const uint32_t size = OBJSYS_BlockHeaderSize + (uint32_t)argument.size() + 1;
  OBJSYS_MethodBlock *block = static_cast<OBJSYS_MethodBlock *>(MEM_GetMem(size));
  if (block == nullptr) return;
  OBJSYS_InitSizedBlock(block, "co", size);
  std::memcpy(OBJSYS_GetBlockPayload(block), argument.c_str(), argument.size() + 1);
  OBJSYS_ObjectIdClass caller = CON_ConsoleId;
  ConsoleClass_ChangeObject(Object(console), &caller, Object(console)->classRecord, block);
  MEM_FreeMem(&block);
}

// The object text path of the current object; after a failure the Root becomes the current
// object, and "Unknown" stands when even its path cannot be made.
void RebuildPath(ConsoleClass_Record *console) {
  char *path = nullptr;
  if (!OBJSYS_CreateObjectPath(&console->CurrentObject, &path)) {
    if (path != nullptr) MEM_FreeMem(&path);
    path = nullptr;
    ERR_PushMessage(ERR_Error, ERR_User, "Failed to create object text path.\n");
    OBJSYS_GetRootObjectId(&console->CurrentObject);
    if (!OBJSYS_CreateObjectPath(&console->CurrentObject, &path)) {
      if (path != nullptr) MEM_FreeMem(&path);
      path = STR_StringDup("Unknown");
    }
  }
  if (path == nullptr) return;
  CON_FreeText(&console->ObjectPath);
  console->ObjectPath = path;
}

void Execute(ConsoleClass_Record *console) {
  if (CON_BusyFlag) return;
  Draw(console, "\n");
  CON_BusyFlag = 1;
  const std::string copy = Text(console->Line);
  const OBJSYS_ObjectIdClass self = SelfId(console);
  if (console->Line != nullptr) console->Line[0] = 0;
  char *path = nullptr, *method = nullptr, *arguments = nullptr;
  if (SHL_ParseMessage(copy.c_str(), &path, &method, &arguments)) {
    std::string pending;
    if (STR_StringCompare(method, "co")) {
      ChangeObjectDirectly(console, arguments);
    } else {
      // The buffer is held here while its commands run, so that a command that deletes the
      // console leaves nothing of it behind.
      SHL_ExecBuffer buffer = console->ExecBuffer;
      console->ExecBuffer = nullptr;
      OBJSYS_ObjectIdClass start = console->CurrentObject, source = self;
      const uint32_t ran = SHL_AddExecBufferSimulate(&buffer, &start, &source, copy.c_str(), 0, 0, OBJSYS_LevelUser);
      if (!ran) GUI_PrintColorDefine(0, "Failed to execute message.\n");
      if (!Alive(console, self)) {
        SHL_DiscardExecBuffer(&buffer);
      } else {
        console->ExecBuffer = buffer;
        pending = LeftPending(buffer, copy);
      }
    }
    for (char **text : {&path, &method, &arguments}) MEM_FreeMem(text);
    if (!Alive(console, self)) {
      CON_BusyFlag = 0;
      return;
    }
    if (!copy.empty()) CON_SetText(&console->Pending, pending.c_str());
  }
  RebuildPath(console);
  CON_Prompt(console, 1);
  CON_BusyFlag = 0;
}

bool IsAtom(const ISP_Expression *e, uint8_t id) { return e != nullptr && !ISP_IsBuiltIn(e) && ISP_HasHeadId(e, id); }

// "Pressed" and "Released": the key object named by the first argument is asked for its layout,
// with the pressed flag and the two marker bytes that its answer carries back.
uint32_t KeyFunction(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t pressed, const char *name) {
  const ISP_Expression *argument = call != nullptr ? call->Args : nullptr;
  if (argument == nullptr) {
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, name, ERR_Error, ERR_Administrator, "Invalid expression.\n");
    return 0;
  }
  if (ISP_IsBuiltIn(argument) || !ISP_HasHeadId(argument, ISP_IdObject)) {
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, name, ERR_Error, ERR_User,
                          (std::string(name) + ", Object identifier is expected as argument.\n").c_str());
    return 0;
  }
  const ISP_Expression *driver = argument->Args;
  const ISP_Expression *address = driver != nullptr ? driver->Next : nullptr;
  const ISP_Expression *handle = address != nullptr ? address->Next : nullptr;
  if (!IsAtom(driver, ISP_IdInteger) || !IsAtom(address, ISP_IdReal) || !IsAtom(handle, ISP_IdInteger) ||
      handle->Next != nullptr) {
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, name, ERR_Error, ERR_User,
                          (std::string(name) + ", Invalid object identifier.\n").c_str());
    return 0;
  }
  INP_EventData event{};
  event.AtomId.driver = (uint16_t)driver->Length;
  ISP_SetObjectIdAddress(&event.AtomId, ISP_GetReal(address));
  event.AtomId.handle = handle->Length;
  event.Value = pressed;
  event.Analog = 0;
  event.Kind = 1;
  INP_EventBlock request;
  INP_InitEventBlock(&request, "GetLayout", event);
  OBJSYS_ObjectIdClass target = event.AtomId, source = context != nullptr ? *context : CON_ConsoleId;
  if (!OBJSYS_CallMethodAsyncId(&target, &source, &request)) {
    ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, name, ERR_Error, ERR_Administrator,
                          "Failed to get key layout.\n");
    return 0;
  }
  return 1;
}

}  // namespace

uint32_t CON_PressedFunc(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t, void *) {
  return KeyFunction(call, context, 1, "CON_PressedFunc");
}

uint32_t CON_ReleasedFunc(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t, void *) {
  return KeyFunction(call, context, 0, "CON_ReleasedFunc");
}

uint32_t CON_Prompt(ConsoleClass_Record *console, uint32_t mode) {
  console->CompletionActive = 0;
  switch (mode) {
    case 1:
      Draw(console, "");
      break;
    case 2:
      Draw(console, " \b");
      break;
    case 3:
      Execute(console);
      break;
    case 5:
      Withdraw(console);
      break;
    default:
      break;
  }
  return 1;
}

// The answer of a key object of this machine (the console's own repeats come from the key too);
// any other caller is not heard, so that no peer types into the console.
CON_HANDLER(SetLayout) {
  (void)classRecord;
  ConsoleClass_Record *console = reinterpret_cast<ConsoleClass_Record *>(object);
  if (source == nullptr || !OBJSYS_IsObjectIdLocal(*source) || block == nullptr ||
      block->length < INP_LayoutPayloadSize)
    return 1;
  OBJSYS_ObjectRecord *key = OBJSYS_GetObjectIdObject(*source);
  if (key == nullptr || !OBJSYS_IsObjectOf(key, "InputKeyClass")) return 1;
  INP_LayoutBlock answer;
  std::memcpy(static_cast<void *>(&answer), block, sizeof(answer));
  if (answer.Event.Analog != 0 || answer.Event.Kind == 0) return 1;
  const std::string name(answer.Name, strnlen(answer.Name, sizeof(answer.Name)));
  const uint32_t pressed = answer.Event.Value != 0;
  if (pressed) CON_KeyFlag = 1;
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  if (console->Repeater) {
    if (pressed) {
      OBJSYS_ObjectIdClass from = *source;
      INP_AddRepeater(&self, &from, block, CON_RepeatPeriod);
    } else {
      INP_DelRepeater(&self);
    }
  }
  const std::string line = Text(console->Line), previous = Text(console->PreviousLine);
  if (name == "ShiftLeft" || name == "ShiftRight") {
    console->Shift = pressed;
  } else if (name == "AltLeft" || name == "AltRight") {
    console->Alt = pressed;
  } else if (!pressed) {
    // Only Shift and Alt act on a release.
  } else if (name == "Enter") {
    if (!line.empty()) CON_SetText(&console->PreviousLine, Shown(console).c_str());
    CON_Prompt(console, 3);
  } else if (name == "Backspace") {
    if (!line.empty()) {
      console->Line[line.size() - 1] = 0;
      CON_Prompt(console, 2);
    }
  } else if (name == "F1" || name == "F3") {
    if (line.size() < previous.size())
      AppendToLine(console, name == "F1" ? previous.substr(line.size(), 1) : previous.substr(line.size()));
    // F3 takes the pending text back out of the buffer before the line is drawn, since the line
    // is masked as the buffer joins it: drawn behind its own pending text, a recalled password
    // command would be hidden.
    if (name == "F3") CON_Prompt(console, 5);
    CON_Prompt(console, 1);
    if (name == "F1") CON_Prompt(console, 4);
  } else if (name == "Escape") {
    CON_SetText(&console->Line, "");
    CON_Prompt(console, 1);
  } else if (name == "Tabulator") {
    if (!line.empty()) CON_AutoComplete(console);
  } else {
    const uint8_t character = answer.Layout[INP_LayoutIndex(console->Alt, console->Shift)];
    if (character != 0) {
      AppendToLine(console, std::string(1, (char)character));
      CON_Prompt(console, 1);
    }
  }
  return 1;
}

uint32_t CON_AutoComplete(ConsoleClass_Record *console) {
  MEM_ArrayClass<char *> *list = console->Candidates;
  if (list == nullptr) return 0;
  if (console->CompletionActive) {
    {
      MEM_ReadAccessArrayClass<char *> guard(list);
      const uint32_t count = guard.GetCount();
      console->CompletionIndex = count > 0 ? (console->CompletionIndex + 1) % count : 0;
    }
    CON_SetCompletion(console);
    return 1;
  }
  char *path = nullptr, *method = nullptr, *arguments = nullptr;
  if (!SHL_ParseMessage(Text(console->Line).c_str(), &path, &method, &arguments)) return 0;
  CON_FreeText(&console->CompletionPath);
  CON_FreeText(&console->CompletionMethod);
  CON_FreeText(&console->CompletionArguments);
  console->CompletionPath = path;
  console->CompletionMethod = method;
  console->CompletionArguments = arguments;
  OBJSYS_ObjectIdClass start = console->CurrentObject, target = OBJSYS_ClearObjectId();
  if (!OBJSYS_GetObjectByPath(&start, path, &target)) return 0;
  MEM_WriteAccessArrayClass<char *> guard(list);
  CON_ClearCandidates(&guard);
  OBJSYS_MethodBlock *answer = nullptr;
  if (!OBJSYS_CallStringMethodSync(&target, Object(console), "GetMethod", method, OBJSYS_LevelSystem, &answer)) {
    if (answer != nullptr) OBJSYS_ReleaseBlock(answer);
    return 0;
  }
  if (answer != nullptr) {
    const char *payload = reinterpret_cast<const char *>(OBJSYS_GetBlockPayload(answer));
    const uint32_t length = answer->length;
    for (uint32_t at = 0; at < length;) {
      const size_t size = strnlen(payload + at, length - at);
      char *rest = static_cast<char *>(MEM_GetMem((uint32_t)size + 1));
      if (rest != nullptr) {
        std::memcpy(rest, payload + at, size);
        rest[size] = 0;
      }
      if (rest == nullptr || !guard.Append(rest)) {
        if (rest != nullptr) MEM_FreeMem(&rest);
        ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to add method to list.\n");
        OBJSYS_ReleaseBlock(answer);
        return 0;
      }
      at += (uint32_t)size + 1;
    }
    OBJSYS_ReleaseBlock(answer);
  }
  guard.Close();
  console->CompletionActive = 1;
  console->CompletionIndex = 0;
  CON_SetCompletion(console);
  return 1;
}

uint32_t CON_SetCompletion(ConsoleClass_Record *console) {
  if (console->Candidates == nullptr) return 1;
  std::string line;
  {
    MEM_ReadAccessArrayClass<char *> guard(console->Candidates);
    if (guard.IsEmpty()) return 1;
    if (console->CompletionIndex >= guard.GetCount()) console->CompletionIndex = 0;
    const std::string path = Text(console->CompletionPath);
    line = path + (path.empty() ? "" : "/") + Text(console->CompletionMethod) + guard[console->CompletionIndex];
  }
  const std::string arguments = Text(console->CompletionArguments);
  if (!arguments.empty()) line += " " + arguments;
  CON_SetText(&console->Line, line.c_str());
  CON_Prompt(console, 1);
  console->CompletionActive = 1;
  return 1;
}
