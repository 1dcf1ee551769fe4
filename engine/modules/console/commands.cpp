// The console's methods for other code and command lines: ChangeObject, Exec, Print, Repeater and Pause.
#include <string>

#include "kernel/error/error.h"
#include "kernel/gui/gui.h"
#include "kernel/kernel.h"
#include "modules/console/console.h"
#include "modules/console/console_internal.h"
#include "modules/input/input.h"
#include "modules/isp/ispclass.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/reply/reply.h"

namespace {

ConsoleClass_Record *Console(OBJSYS_ObjectRecord *object) { return reinterpret_cast<ConsoleClass_Record *>(object); }

// The highest colour number of the print function.
constexpr uint32_t CON_LastColour = 12;

}  // namespace

// The path is taken whole, whatever its length: a path cut short could name another object.
CON_HANDLER(ChangeObject) {
  (void)source, (void)classRecord;
  ConsoleClass_Record *console = Console(object);
  const char *text = OBJSYS_GetBlockString(block);
  if (text == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to create string array.\n");
    return 0;
  }
  const std::vector<std::string> words = CON_SplitWords(text);
  if (words.size() != 1) {
    GUI_PrintColorDefine(0, "Usage: ChangeObject objectpath\n");
    return 0;
  }
  OBJSYS_ObjectIdClass start = console->CurrentObject, id = OBJSYS_ClearObjectId();
  if (OBJSYS_GetObjectByPath(&start, words[0].c_str(), &id)) {
    console->CurrentObject = id;
    return 1;
  }
  GUI_PrintColorDefine(0, ("Invalid object path \"" + words[0] + "\".\n").c_str());
  return 1;
}

// The file named by the whole argument text runs from the current object, "~/Console" being its
// caller.
CON_HANDLER(Exec) {
  (void)source, (void)classRecord;
  ConsoleClass_Record *console = Console(object);
  const char *text = OBJSYS_GetBlockString(block);
  const std::string name = text != nullptr ? text : "";
  OBJSYS_ObjectIdClass start = console->CurrentObject, caller = CON_ConsoleId;
  if (text != nullptr && SHL_ExecMessageFile(&start, &caller, name.c_str())) return 1;
  ERR_PushMessage(ERR_Error, ERR_User, ("Failed to execute message file \"" + name + "\".\n").c_str());
  return 0;
}

// The block's reserved word is the colour; a word past the colour table prints in colour 0. Text
// of a caller below the system level (a peer's, or a reply, which objects send at the user level)
// shows its control characters other than line feed and tab as escapes, so that it cannot move
// back over or erase the lines and the prompt already shown.
CON_HANDLER(Print) {
  (void)object, (void)source, (void)classRecord;
  const char *text = OBJSYS_GetBlockString(block);
  if (text == nullptr) return 0;
  ISP_PrintForLevel(block->reserved <= CON_LastColour ? block->reserved : 0, text, OBJSYS_GetBlockLevel(block));
  return 1;
}

CON_HANDLER(Repeater) {
  ConsoleClass_Record *console = Console(object);
  const OBJSYS_Words words(block);
  if (!words.IsValid()) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to create string array.\n");
    return 0;
  }
  if (words.Count() != 1) {
    const char *name = OBJSYS_GetBlockHashName(block, classRecord);
    const std::string usage = std::string("Usage: ") + (name != nullptr ? name : "Repeater") + " on|off|status\n";
    OBJSYS_PrintDefine(source, object, classRecord, block, usage.c_str());
    return 0;
  }
  const std::string word = words[0];
  std::string reply;
  if (word == "on") {
    console->Repeater = 1;
    reply = "Repeater enabled.\n";
  } else if (word == "off") {
    console->Repeater = 0;
    reply = "Repeater disabled.\n";
  } else if (word == "status") {
    reply = std::string("Repeater is ") + (console->Repeater ? "en" : "dis") + "abled.\n";
  } else {
    reply = "Invalid option.\n";
  }
  OBJSYS_PrintDefine(source, object, classRecord, block, reply.c_str());
  if (!console->Repeater) {
    OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
    INP_DelRepeater(&self);
  }
  return 1;
}

// Whole kernel frames run inside the call until a key reaches the console or the kernel stops;
// they run only on the main thread, where the frames belong.
CON_HANDLER(Pause) {
  if (!KRN_IsMainThread()) {
    ERR_PushMessage(ERR_Error, ERR_User, "Pause is refused: it waits only on the main thread.\n");
    return 0;
  }
  OBJSYS_PrintDefine(source, object, classRecord, block, "Press any key to continue...\n");
  CON_KeyFlag = 0;
  while (!CON_KeyFlag)
    if (!KRN_Update()) break;
  return 1;
}
