// The "console" module: its class and methods, the start-up that adds "~/Console" with its delete-object callback,
// the object's start-up, first prompt and clean-up, and the texts the console's units share.
#include "modules/console/console.h"

#include <new>
#include <optional>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/console/console_internal.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/listing/listing.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/root/root.h"
#include "modules/objsys/update/update.h"

// Builds the console object and takes it down again, and holds the flags, text slots and word
// splitter that the line editor and the command methods also use. CON_Startup creates "~/Console",
// keeps its id in CON_ConsoleId and only then hooks object deletion, because the hook is given
// that id's handle. The Startup handler fills the record in steps and undoes them on failure;
// Update draws one first prompt; Cleanup runs the closing script and releases the fields. The
// texts are kernel allocations held in char pointers, where null means nothing is owned.
OBJSYS_ObjectIdClass CON_ConsoleId = {0, 0, 0, 0};
uint32_t CON_KeyFlag = 0;
uint32_t CON_BusyFlag = 0;
uint32_t CON_FirstPromptFlag = 1;

// The copy is made before the old text is freed, so a failed allocation leaves the slot as it was,
// and text may even point into the slot's own string. A null text is stored as "", never as a null
// slot.
uint32_t CON_SetText(char **slot, const char *text) {
  char *copy = STR_StringDup(text != nullptr ? text : "");
  if (copy == nullptr) return 0;
  CON_FreeText(slot);
  *slot = copy;
  return 1;
}

// The slot is null afterwards, so freeing it a second time does nothing.
void CON_FreeText(char **slot) {
  if (*slot != nullptr) MEM_FreeMem(slot);
  *slot = nullptr;
}

// Null or blank text gives no words. The text a "b c"d gives three words: a, then b c, then d,
// since a closing quote ends its word even with no blank behind it. A quote inside an unquoted
// word is an ordinary character, "" yields one empty word, and an unclosed quote runs to the end
// of the text.
std::vector<std::string> CON_SplitWords(const char *text) {
  std::vector<std::string> words;
  const std::string s = text != nullptr ? text : "";
  size_t p = 0;
  for (;;) {
    while (p < s.size() && s[p] == ' ') p++;
    if (p >= s.size()) return words;
    const bool quoted = s[p] == '"';
    if (quoted) p++;
    std::string word;
    for (;;) {
      if (p >= s.size()) break;
      if (s[p] == '\\') {
        if (++p >= s.size()) break;
        word += s[p++];
        continue;
      }
      // What ends a word depends on how it began: inside quotes a blank is text, outside them it
      // separates.
      if (s[p] == (quoted ? '"' : ' ')) {
        p++;
        break;
      }
      word += s[p++];
    }
    words.push_back(word);
  }
}

// The list holds bare pointers, so each text is freed here before Clear drops the entries.
void CON_ClearCandidates(MEM_WriteAccessArrayClass<char *> *guard) {
  for (uint32_t i = 0; i < guard->GetCount(); i++) MEM_FreeMem(&(*guard)[i]);
  guard->Clear();
}

namespace {

ConsoleClass_Record *Console(OBJSYS_ObjectRecord *object) { return reinterpret_cast<ConsoleClass_Record *>(object); }

// Frees every text and the candidate list of the console (the list under its write guard).
void CON_FreeFields(ConsoleClass_Record *console) {
  // Null slots are skipped, which lets a half-finished Startup use this routine too.
  for (char **text : {&console->Line, &console->PreviousLine, &console->ObjectPath, &console->CompletionPath,
                      &console->CompletionMethod, &console->CompletionArguments, &console->Pending})
    CON_FreeText(text);
  if (MEM_ArrayClass<char *> *list = console->Candidates) {
    {
      // The inner scope releases the list's lock before the list itself is destroyed below.
      MEM_WriteAccessArrayClass<char *> guard(list);
      CON_ClearCandidates(&guard);
    }
    // The list was built by placement new in kernel memory, so its destructor is called by hand
    // and the memory is returned separately.
    list->~MEM_ArrayClass<char *>();
    MEM_FreeMem(&list);
    console->Candidates = nullptr;
  }
}

// Before an object is deleted: when it is the console's current object, its parent becomes the
// current object; 0, which refuses the deletion, when the parent cannot be found.
uint32_t CON_DelObjectCallback(OBJSYS_ObjectIdClass *id, uint32_t user) {
  // The user value is the console's handle, given when the callback was installed. If no object
  // has that handle any more, the deletion is simply allowed.
  OBJSYS_ObjectRecord *object = OBJSYS_GetObjectIdObject(OBJSYS_MakeLocalObjectId(user));
  if (object == nullptr || id == nullptr) return 1;
  ConsoleClass_Record *console = Console(object);
  const OBJSYS_ObjectIdClass deleted = OBJSYS_CopyObjectId(*id);
  const OBJSYS_ObjectIdClass current = OBJSYS_CopyObjectId(console->CurrentObject);
  // All four parts of the id must match; any difference means another object is going, and the
  // current object stays.
  if (deleted.driver != current.driver || deleted.addressWord != current.addressWord ||
      deleted.addressHalf != current.addressHalf || deleted.handle != current.handle)
    return 1;
  // The parent is looked up now, while the object still exists and ".." can be resolved from it.
  OBJSYS_ObjectIdClass start = deleted, parent = OBJSYS_ClearObjectId();
  if (!OBJSYS_GetObjectByPath(&start, "..", &parent)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to get object by path.\n");
    return 0;
  }
  // ObjectPath keeps the old text here; the editor rebuilds it after an entered line has run.
  console->CurrentObject = parent;
  return 1;
}

const CON_CallbackCalls CON_ObjectSystemCalls = {OBJSYS_AddDelObjectCallback, OBJSYS_DelDelObjectCallback};
CON_CallbackCalls CON_Callbacks = CON_ObjectSystemCalls;

}  // namespace

// The table is copied, so the caller's struct need not outlive the call.
void CON_SetCallbackCalls(const CON_CallbackCalls *calls) { CON_Callbacks = calls ? *calls : CON_ObjectSystemCalls; }

CON_HANDLER(Create) {
  (void)object, (void)source, (void)classRecord;
  return OBJSYS_CreateRecord(block, sizeof(ConsoleClass_Record), "ConsoleClass_Create, Insufficient memory for object.\n");
}

CON_HANDLER(Remove) {
  (void)object, (void)source, (void)classRecord;
  return OBJSYS_RemoveRecord(block);
}

CON_HANDLER(MethodList) { return OBJSYS_ListClassMethods(object, source, classRecord, block); }

// The parent makes the object a script context, in which "Pressed" and "Released" are bound;
// then the current object becomes "~" and "const.cmd" runs from it. What a failed start-up made
// is freed again, since the object goes without a "Cleanup".
CON_HANDLER(Startup) {
  ConsoleClass_Record *console = Console(object);
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  ISP_DefFunctionInterface(&self, "Pressed", CON_PressedFunc, nullptr, nullptr, nullptr, 0);
  ISP_DefFunctionInterface(&self, "Released", CON_ReleasedFunc, nullptr, nullptr, nullptr, 0);
  SHL_CreateExecBuffer(&console->ExecBuffer);
  if (!SHL_GetObjectDefine(&console->CurrentObject, "~")) {
    ERR_PushMessage(ERR_CriticalError, ERR_Administrator, "Failed to get machine object.\n");
    SHL_RemoveExecBuffer(&console->ExecBuffer);
    return 0;
  }
  // The path is made from CurrentObject, so "~" must have been resolved first.
  if (!OBJSYS_CreateObjectPath(&console->CurrentObject, &console->ObjectPath)) {
    ERR_PushMessage(ERR_CriticalError, ERR_Administrator, "Failed to create object text path.\n");
    CON_FreeText(&console->ObjectPath);
    SHL_RemoveExecBuffer(&console->ExecBuffer);
    return 0;
  }
  void *list = MEM_GetMem((uint32_t)sizeof(MEM_ArrayClass<char *>));
  if (list != nullptr) console->Candidates = new (list) MEM_ArrayClass<char *>();
  // The null test on the list comes first and the chain stops at the first failure; the slots not
  // reached are still null from Create, so CON_FreeFields can release whatever exists. Pending is
  // left null until a line is entered.
  if (list == nullptr || !CON_SetText(&console->Line, "") || !CON_SetText(&console->PreviousLine, "") ||
      !CON_SetText(&console->CompletionPath, "") || !CON_SetText(&console->CompletionMethod, "") ||
      !CON_SetText(&console->CompletionArguments, "")) {
    ERR_PushMessage(ERR_CriticalError, ERR_Administrator, "Insufficient memory for console texts.\n");
    CON_FreeFields(console);
    SHL_RemoveExecBuffer(&console->ExecBuffer);
    return 0;
  }
  console->Repeater = console->Shift = console->Alt = console->CompletionActive = console->CompletionIndex = 0;
  // The script runs once the texts and the list exist, as its commands may reach this console. Its
  // failure is only a warning, and the console starts without it.
  if (!SHL_ExecMessageFile(&console->CurrentObject, &self, "const.cmd"))
    ERR_PushMessage(ERR_Warning, ERR_Administrator, "Failed to execute msg file \"const.cmd\".\n");
  // Installed last, so no failed start-up leaves an update callback behind.
  OBJSYS_InstallUpdateCallback(&self, classRecord);
  return 1;
}

// The first frame after the console started draws its prompt.
CON_HANDLER(Update) {
  (void)source, (void)classRecord, (void)block;
  if (CON_FirstPromptFlag) {
    ConsoleClass_Record *console = Console(object);
    // The line is emptied in place, keeping its allocation, so the first prompt shows no typed
    // text.
    if (console->Line != nullptr) console->Line[0] = 0;
    CON_Prompt(console, 1);
    CON_FirstPromptFlag = 0;
  }
  return 1;
}

// "concl.cmd" runs from the Root while the candidate list is held, then everything goes.
CON_HANDLER(Cleanup) {
  ConsoleClass_Record *console = Console(object);
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  {
    // Optional because the list may be null; otherwise the write lock is held until the end of
    // this block.
    std::optional<MEM_WriteAccessArrayClass<char *>> guard;
    if (console->Candidates != nullptr) guard.emplace(console->Candidates);
    OBJSYS_RemoveUpdateCallback(&self, classRecord);
    OBJSYS_ObjectIdClass root = OBJSYS_ClearObjectId();
    OBJSYS_GetRootObjectId(&root);
    SHL_ExecMessageFile(&root, &self, "concl.cmd");
    CON_RemoveExecBuffer(&console->ExecBuffer);
    if (guard) CON_ClearCandidates(&*guard);
  }
  // This takes the list's write guard itself, so it must come after the block above has let go of
  // it.
  CON_FreeFields(console);
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}

uint32_t CON_Startup() {
  if (!SHL_CallMessageDefine("~/AddObject Console ConsoleClass;")) {
    ERR_PushMessage(ERR_CriticalError, ERR_Administrator, "Failed to add object.\n");
    return 0;
  }
  if (!SHL_GetObjectDefine(&CON_ConsoleId, "~/Console")) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Failed to get console object.\n");
    return 0;
  }
  // The handle, not a record pointer, is registered, so the callback can find out that the console
  // is gone.
  if (!CON_Callbacks.Add(CON_DelObjectCallback, CON_ConsoleId.handle)) {
    ERR_PushMessage(ERR_CriticalError, ERR_Administrator, "Failed to install delete object callback.\n");
    // Nothing of the start-up stays, so that the glue can remove the class again.
    SHL_CallMessageDefine("~/DelObject Console;");
    CON_ConsoleId = OBJSYS_ClearObjectId();
    return 0;
  }
  return 1;
}

uint32_t CON_Cleanup() {
  // The callback goes first, so deleting the console below does not pass through it. If it cannot
  // be removed, the object is left in place; a failed deletion, by contrast, is only reported and
  // still returns 1.
  if (!CON_Callbacks.Del(CON_DelObjectCallback)) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Failed to remove delete object callback.\n");
    return 0;
  }
  if (!SHL_CallMessageDefine("~/DelObject Console;"))
    ERR_PushMessage(ERR_CriticalError, ERR_Administrator, "Failed to del object.\n");
  return 1;
}

// The base class named here matches the first member of ConsoleClass_Record. Methods meant for
// command lines are registered at the user level; those that drive the object's life, its frames
// and its key answers need the system level.
MODULE_BEGIN_CLASSES
MODULE_CLASS(ConsoleClass, "IspInterfaceClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(ConsoleClass, "Create", ConsoleClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(ConsoleClass, "Remove", ConsoleClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(ConsoleClass, "MethodList", ConsoleClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(ConsoleClass, "Startup", ConsoleClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(ConsoleClass, "Update", ConsoleClass_Update, OBJSYS_LevelSystem)
MODULE_METHOD(ConsoleClass, "Cleanup", ConsoleClass_Cleanup, OBJSYS_LevelSystem)
MODULE_METHOD(ConsoleClass, "SetLayout", ConsoleClass_SetLayout, OBJSYS_LevelSystem)
MODULE_METHOD(ConsoleClass, "ChangeObject", ConsoleClass_ChangeObject, OBJSYS_LevelUser)
MODULE_METHOD(ConsoleClass, "Exec", ConsoleClass_Exec, OBJSYS_LevelUser)
MODULE_METHOD(ConsoleClass, "Print", ConsoleClass_Print, OBJSYS_LevelUser)
MODULE_METHOD(ConsoleClass, "Repeater", ConsoleClass_Repeater, OBJSYS_LevelUser)
MODULE_METHOD(ConsoleClass, "Pause", ConsoleClass_Pause, OBJSYS_LevelUser)
MODULE_END_METHODS
MODULE_NO_EXPORTS
// What the module and its glue call of the object system, the shell, the language and input.
MODULE_BEGIN_IMPORTS
MODULE_IMPORT(OBJSYS_ClassPtr)
MODULE_IMPORT(OBJSYS_GetClass)
MODULE_IMPORT(OBJSYS_AddClass)
MODULE_IMPORT(OBJSYS_AddMethod)
MODULE_IMPORT(OBJSYS_DelClass)
MODULE_IMPORT(OBJSYS_GetObjectByPath)
MODULE_IMPORT(OBJSYS_CreateObjectPath)
MODULE_IMPORT(OBJSYS_GetRootObjectId)
MODULE_IMPORT(OBJSYS_CallParentClassMethod)
MODULE_IMPORT(OBJSYS_CallLocalClassMethod)
MODULE_IMPORT(OBJSYS_CallMethodAsyncId)
MODULE_IMPORT(OBJSYS_CallStringMethodSync)
MODULE_IMPORT(OBJSYS_ReleaseBlock)
MODULE_IMPORT(OBJSYS_GetHashCode)
MODULE_IMPORT(OBJSYS_GetBlockHashName)
MODULE_IMPORT(OBJSYS_IsObjectOf)
MODULE_IMPORT(OBJSYS_CreateWords)
MODULE_IMPORT(OBJSYS_FreeWords)
MODULE_IMPORT(OBJSYS_PrintDefine)
MODULE_IMPORT(OBJSYS_AddDelObjectCallback)
MODULE_IMPORT(OBJSYS_DelDelObjectCallback)
MODULE_IMPORT(OBJSYS_InstallUpdateCallback)
MODULE_IMPORT(OBJSYS_RemoveUpdateCallback)
MODULE_IMPORT(OBJSYS_CreateRecordDefine)
MODULE_IMPORT(OBJSYS_RemoveRecordDefine)
MODULE_IMPORT(OBJSYS_ShowMethodList)
MODULE_IMPORT(SHL_CallMessageDefine)
MODULE_IMPORT(SHL_GetObjectDefine)
MODULE_IMPORT(SHL_ExecMessageFile)
MODULE_IMPORT(SHL_CreateExecBufferDefine)
MODULE_IMPORT(SHL_AddExecBufferSimulate)
MODULE_IMPORT(SHL_RemoveExecBuffer)
MODULE_IMPORT(SHL_ParseMessage)
MODULE_IMPORT(ISP_DefFunctionInterface)
MODULE_IMPORT(INP_AddRepeater)
MODULE_IMPORT(INP_DelRepeater)
MODULE_END_IMPORTS
MODULE_DEFINE_CLASSES("console", CON_Startup, nullptr, CON_Cleanup)
MODULE_PUBLISH_TABLES(CON_GetModuleTables)
