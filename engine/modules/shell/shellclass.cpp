// The Shell object: the alias and variable lists, ShellClass's methods, and the shell module's start-up, clean-up and
// records.
#include <string>
#include <vector>

#include "kernel/error/error.h"
#include "modules/objsys/listing/listing.h"
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "kernel/sync/sync.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/reply/reply.h"
#include "modules/shell/shell.h"
#include "modules/shell/shell_internal.h"
#include "modules/objsys/classes/classes.h"

namespace {

// Keeps the named aliases and variables that command lines expand, and lets users list, show,
// define and delete them through methods of the Shell object. Alias and Set share one template,
// UnAlias and UnSet another; a ListTexts record supplies the wording and the few differences. A
// new definition is appended first and then tried in a simulated command line, which looks it up
// through SHL_FindAlias or SHL_FindVar, and is deleted again if that trial fails. Both lists are
// module-wide state under one re-entrant lock, which must be held for as long as an entry pointer
// is in use. Start-up clears the lists before creating the Shell object; clean-up deletes the
// object first and empties the lists last.
const char *const ShellSource = "shell";
const char *const ShellObjectName = "Shell";
const char *const ShellClassName = "ShellClass";

// One lock for both lists, taken before either list's own lock.
SYNC_CriticalSectionClass &ListLock() {
  // A function-local static is built on first use, so the lock exists even if another unit's
  // static initialiser asks for it; the two lists below follow the same pattern.
  static SYNC_CriticalSectionClass lock;
  return lock;
}

MEM_SllClass<SHL_AliasEntry> &AliasList() {
  static MEM_SllClass<SHL_AliasEntry> list;
  return list;
}
MEM_SllClass<SHL_VarEntry> &VarList() {
  static MEM_SllClass<SHL_VarEntry> list;
  return list;
}

void Report(uint16_t line, const char *function, ERR_MessageType type, ERR_MessageLevel level,
            const std::string &text) {
  ERR_PushMessageDefine(ShellSource, line, function, type, level, text.c_str());
}

void Reply(OBJSYS_ObjectIdClass *caller, OBJSYS_ObjectRecord *object, OBJSYS_ClassRecord *classRecord,
           OBJSYS_MethodBlock *block, const std::string &text) {
  OBJSYS_PrintDefine(caller, object, classRecord, block, text.c_str());
}

// A missing block or string becomes an empty text, so a command called without arguments counts
// zero words: Alias and Set then list everything, UnAlias and UnSet answer with their usage.
const char *TextOf(const OBJSYS_MethodBlock *block) {
  const char *text = block != nullptr ? OBJSYS_GetBlockString(block) : nullptr;
  return text != nullptr ? text : "";
}

// Runs a text through a temporary exec buffer without calling any method.
uint32_t Trial(const std::string &text) {
  // The text must end in ";", because the exec buffer runs a command only when it meets one
  // outside quotes and comments. With an open quote nothing runs: the result is 1, and removing
  // the buffer reports the leftover text as a warning. A 0 comes from a simulated command that
  // failed, such as nesting that runs too deep.
  SHL_ExecBuffer buffer = nullptr;
  if (!SHL_CreateExecBuffer(&buffer)) return 0;
  const uint32_t result =
      SHL_AddExecBufferSimulate(&buffer, &SHL_ShellObjectId, &SHL_ShellObjectId, text.c_str(), 0, 1, OBJSYS_LevelUser);
  SHL_RemoveExecBuffer(&buffer);
  return result;
}

// The texts in which the alias and variable commands differ.
struct ListTexts {
  const char *kind;      // "Alias" or "Var"
  const char *lowKind;   // "alias" or "var"
  const char *usage;     // of the defining command
  const char *delUsage;  // of the deleting command
  bool isAlias;
};
const ListTexts AliasTexts = {"Alias", "alias", "Usage: Alias [AliasName [Command]]\n", "Usage: UnAlias AliasName\n",
                              true};
const ListTexts VarTexts = {"Var", "var", "Usage: Set [Var [String]]\n", "Usage: UnSet Var\n", false};

// Both entry kinds are a name and a text; the lookups differ only in their list.
template <class Entry>
uint32_t FindEntry(MEM_SllClass<Entry> &list, const char *name, uint32_t length, Entry **out) {
  // The name need not end where the reference ends: for "$hp, left" SHL_FindVar gets a pointer to
  // "hp, left" with length 2. Comparing the lengths as well keeps "hp" from matching an entry
  // named "hpmax". The entry handed out lies in the list itself and this function's read access
  // ends on return, so the caller's SHL_ListLock is what keeps it valid.
  if (name == nullptr) return 0;
  if (length == 0) length = STR_StringLen(name);
  MEM_ReadAccessSllClass<Entry> access(&list, "SHL_FindEntry");
  for (Entry *entry = access.First(); entry != nullptr; entry = access.Next())
    if (STR_StringLen(entry->name) == length && STR_StringCompareLen(entry->name, name, length)) {
      // A null out makes this a plain test for existence.
      if (out != nullptr) *out = entry;
      return 1;
    }
  return 0;
}

void FreeText(char **text) {
  if (*text != nullptr) MEM_FreeMem(text);
  *text = nullptr;
}
void FreeEntry(SHL_AliasEntry *entry) {
  FreeText(&entry->name);
  FreeText(&entry->command);
}
void FreeEntry(SHL_VarEntry *entry) {
  FreeText(&entry->name);
  FreeText(&entry->value);
}
// The two overloads give the templates one way to read the second text, whose field is named
// differently in the two entry types.
const char *TextOfEntry(const SHL_AliasEntry *entry) { return entry->command; }
const char *TextOfEntry(const SHL_VarEntry *entry) { return entry->value; }

// Unlinks and frees the entry with the name; 1 when it was there.
template <class Entry>
uint32_t DeleteEntry(MEM_SllClass<Entry> &list, const char *name) {
  MEM_WriteAccessSllClass<Entry> access(&list, "SHL_DeleteEntry");
  for (Entry *entry = access.First(); entry != nullptr; entry = access.Next())
    if (STR_StringCompare(entry->name, name)) {
      // The text pointers are copied before the unlink and freed only after it succeeds, so a
      // refused deletion leaves the entry whole in the list.
      Entry copy = *entry;
      if (!access.DeleteCurrent()) return 0;
      FreeEntry(&copy);
      return 1;
    }
  return 0;
}

template <class Entry>
void ClearEntries(MEM_SllClass<Entry> &list) {
  MEM_WriteAccessSllClass<Entry> access(&list, "SHL_ClearEntries");
  // The entries are plain pointers without a destructor, so their texts have to be freed before
  // Clear drops the entries. The write access spans both steps, which hides the emptied entries
  // from other users of the list.
  for (Entry *entry = access.First(); entry != nullptr; entry = access.Next()) FreeEntry(entry);
  access.Clear();
}

std::string EntryLine(const char *name, const char *text) { return std::string(name) + ": \"" + text + "\"\n"; }

// Alias and Set: list, show or define; a definition whose trial fails is taken back.
template <class Entry>
uint32_t DefineCommand(MEM_SllClass<Entry> &list, const ListTexts &texts, OBJSYS_ObjectRecord *object,
                       OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block,
                       const char *function) {
  // The number of words selects the action: none lists, one shows, two define, more give the
  // usage. A command or value with spaces must therefore arrive as a single word.
  const OBJSYS_Words words(TextOf(block), 0);
  if (!words.IsValid()) return 0;
  // Held to the end, so the existence test, the append, the trial and a possible removal form one
  // step for other threads. The trial takes the same lock again on this thread, which works
  // because it is re-entrant.
  SHL_ListLock lock;
  if (words.Count() == 0) {
    // The lines are taken first: a caller's Print handler may change the list.
    std::vector<std::string> lines;
    {
      // This access closes with its block, before the first reply is sent.
      MEM_ReadAccessSllClass<Entry> access(&list, function);
      for (Entry *entry = access.First(); entry != nullptr; entry = access.Next())
        lines.push_back(EntryLine(entry->name, TextOfEntry(entry)));
    }
    for (const std::string &line : lines) Reply(source, object, classRecord, block, line);
  } else if (words.Count() == 1) {
    Entry *entry = nullptr;
    // EntryLine builds its own string before Reply is entered, so the entry is no longer needed if
    // the reply leads to a change of the list.
    if (FindEntry(list, words[0], 0, &entry))
      Reply(source, object, classRecord, block, EntryLine(entry->name, TextOfEntry(entry)));
    else
      Reply(source, object, classRecord, block, std::string(texts.kind) + " \"" + words[0] + "\" not found\n");
  } else if (words.Count() == 2) {
    const char *name = words[0];
    // An existing entry is not overwritten; it has to be deleted before the name can be defined
    // anew. The refusal still returns 1, since the user has been answered.
    if (FindEntry<Entry>(list, name, 0, nullptr)) {
      Reply(source, object, classRecord, block, std::string(texts.kind) + " \"" + name + "\" already exists.\n");
      return 1;
    }
    // The local entry owns both copies until Append succeeds; after that they belong to the list.
    Entry entry{STR_StringDup(name), STR_StringDup(words[1])};
    uint32_t added = entry.name != nullptr && TextOfEntry(&entry) != nullptr;
    if (added) {
      // The write access ends before the trial, whose lookups open a read access on the same list.
      MEM_WriteAccessSllClass<Entry> access(&list, function);
      added = access.Append(entry);
    }
    if (!added) {
      // Also covers a half-made entry, since FreeText skips a text that could not be allocated.
      FreeEntry(&entry);
      Report((uint16_t)__LINE__, function, ERR_Error, ERR_Administrator,
             std::string("Failed to add ") + texts.lowKind + " \"" + name + "\"\n");
      return 0;
    }
    // An alias's trial expands its command; a variable's trial substitutes a reference to it.
    const std::string trial = texts.isAlias ? std::string(words[1]) + ";" : std::string("text $") + name + ";";
    // The definition has to be in the list already, or a reference to itself would go unnoticed.
    // With "a" standing for "b", defining "b" as "a" tries "a;", which alternates between the two
    // until depth 16 is refused; "b" is removed and "a" stays. A variable v with the value "$v"
    // fails likewise at the 16th substitution pass. The command still returns 1, as the nesting
    // message has been printed.
    if (!Trial(trial)) DeleteEntry(list, name);
  } else {
    Reply(source, object, classRecord, block, texts.usage);
  }
  return 1;
}

// UnAlias and UnSet.
template <class Entry>
uint32_t DeleteCommand(MEM_SllClass<Entry> &list, const ListTexts &texts, OBJSYS_ObjectRecord *object,
                       OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block,
                       const char *function) {
  const OBJSYS_Words words(TextOf(block), 0);
  if (!words.IsValid()) return 0;
  SHL_ListLock lock;
  if (words.Count() != 1) {
    Reply(source, object, classRecord, block, texts.delUsage);
    return 1;
  }
  const char *name = words[0];
  // Looking first separates an unknown name, which is answered with 1, from an entry that could
  // not be unlinked, which is reported with 0. The lock held over both steps keeps another command
  // from deleting the entry in between.
  if (!FindEntry<Entry>(list, name, 0, nullptr)) {
    Reply(source, object, classRecord, block, std::string(texts.kind) + " \"" + name + "\" not found.\n");
    return 1;
  }
  if (!DeleteEntry(list, name)) {
    Report((uint16_t)__LINE__, function, ERR_Error, ERR_Administrator,
           std::string("Failed to del ") + texts.lowKind + " \"" + name + "\"\n");
    return 0;
  }
  return 1;
}

}  // namespace

// Take this lock before opening an access on either list; the reverse order could leave two
// threads waiting for each other.
SHL_ListLock::SHL_ListLock() { ListLock().Enter(); }
SHL_ListLock::~SHL_ListLock() { ListLock().Leave(); }

uint32_t SHL_FindAlias(const char *name, SHL_AliasEntry **entry) { return FindEntry(AliasList(), name, 0, entry); }

uint32_t SHL_FindVar(const char *name, uint32_t length, SHL_VarEntry **entry) {
  return FindEntry(VarList(), name, length, entry);
}

uint32_t ShellClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                           OBJSYS_MethodBlock *block) {
  const std::string text = std::string(ShellClassName) + "_Create, " + "Insufficient memory for object.\n";
  // The record has the plain object size: a Shell object carries no data of its own, and further
  // objects of this class would work on the same two lists.
  return OBJSYS_CreateRecordDefine(block, sizeof(OBJSYS_ObjectRecord), ShellSource, (uint16_t)__LINE__, __func__,
                                   text.c_str());
}

uint32_t ShellClass_Remove(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                           OBJSYS_MethodBlock *block) {
  return OBJSYS_RemoveRecord(block);
}

uint32_t ShellClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  return OBJSYS_ListClassMethods(object, source, classRecord, block);
}

uint32_t ShellClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                            OBJSYS_MethodBlock *block) {
  // The parent's result is dropped, so start-up of the object reports success either way.
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  return 1;
}

uint32_t ShellClass_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                            OBJSYS_MethodBlock *block) {
  // The parent's clean-up runs first, while SHL_ShellObjectId still names this object. The id is
  // then reset only if it is this very object; deleting another object of the class leaves it
  // alone, and during SHL_Cleanup it is the Root's id already.
  OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  // The shell's own object goes (a user deleted it): the command lines of the modules run as the
  // Root again, as before the object existed, so that no answer is sent to an object that is gone.
  if (object != nullptr && object->handle != 0 && SHL_ShellObjectId.driver == OBJSYS_DriverLocal &&
      SHL_ShellObjectId.handle == object->handle)
    SHL_ShellObjectId = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  return 1;
}

uint32_t ShellClass_Exec(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                         OBJSYS_MethodBlock *block) {
  const char *name = TextOf(block);
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  // Paths in the file resolve from the Root, while the calls carry the id of whoever sent Exec. A
  // file that could not be run is answered with a message, and the method itself still succeeds.
  if (!SHL_ExecMessageFile(&root, source, name))
    Reply(source, object, classRecord, block, std::string("Failed to exec file \"") + name + "\"\n");
  return 1;
}

uint32_t ShellClass_Alias(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block) {
  return DefineCommand(AliasList(), AliasTexts, object, source, classRecord, block, __func__);
}

uint32_t ShellClass_UnAlias(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                            OBJSYS_MethodBlock *block) {
  return DeleteCommand(AliasList(), AliasTexts, object, source, classRecord, block, __func__);
}

uint32_t ShellClass_Set(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                        OBJSYS_MethodBlock *block) {
  return DefineCommand(VarList(), VarTexts, object, source, classRecord, block, __func__);
}

uint32_t ShellClass_UnSet(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block) {
  return DeleteCommand(VarList(), VarTexts, object, source, classRecord, block, __func__);
}

uint32_t SHL_Startup() {
  {
    SHL_ListLock lock;
    ClearEntries(AliasList());
    ClearEntries(VarList());
  }
  // AddObject needs a caller that exists, so the Root stands in until the Shell object has been
  // made.
  SHL_ShellObjectId = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  // Gives "~/AddObject Shell ShellClass;", which parses into path "~", method "AddObject" and
  // arguments "Shell ShellClass". Without the ";" the text would stay pending and no object would
  // be added.
  const std::string add = std::string("~/AddObject ") + ShellObjectName + " " + ShellClassName + ";";
  if (!SHL_CallMessageDefine(add.c_str())) {
    Report((uint16_t)__LINE__, __func__, ERR_CriticalError, ERR_Administrator, "Failed to add object.\n");
    return 0;
  }
  // The lookup fills a local id, so a failure leaves SHL_ShellObjectId at the Root instead of a
  // partly written value.
  OBJSYS_ObjectIdClass shell = OBJSYS_ClearObjectId();
  if (!SHL_GetObjectDefine(&shell, (std::string("~/") + ShellObjectName).c_str())) {
    Report((uint16_t)__LINE__, __func__, ERR_CriticalError, ERR_Administrator, "Failed to get shell object.\n");
    return 0;
  }
  SHL_ShellObjectId = shell;
  return 1;
}

uint32_t SHL_Cleanup() {
  // Nonzero while a method called by the shell is still running, for instance when clean-up is
  // reached from a shell command. The test comes before any change, so a refused clean-up leaves
  // the object and the lists in place.
  if (SHL_ShellActive.load() != 0) {
    Report((uint16_t)__LINE__, __func__, ERR_Warning, ERR_User, "Shell is still active.\n");
    return 0;
  }
  uint32_t result = 1;
  // The Shell object cannot be the caller of its own deletion: the answer would go to an
  // object that no longer exists. From here on the shell's commands run as the Root.
  SHL_ShellObjectId = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  // The deletion is given SHL_CallMessageDefine to run command text with, so the exec buffer code
  // must still work here. A failure is remembered in the result but does not stop the lists from
  // being freed.
  if (!MODULE_DelServiceObject((std::string("~/") + ShellObjectName).c_str(), SHL_CallMessageDefine)) {
    Report((uint16_t)__LINE__, __func__, ERR_CriticalError, ERR_Administrator, "Failed to del object.\n");
    result = 0;
  }
  // Taken only now, so the list lock is not held by this function while the object is being
  // deleted.
  SHL_ListLock lock;
  ClearEntries(AliasList());
  ClearEntries(VarList());
  return result;
}

// The quoted names are what a command line calls, so a new command needs a row here as well as its
// function. Message files run at OBJSYS_LevelUser, the level given to the listing, Exec, alias and
// variable methods; the methods of the object's life cycle are registered at OBJSYS_LevelSystem,
// the level SHL_CallMessageDefine uses.
MODULE_BEGIN_CLASSES
MODULE_CLASS(ShellClass, "BaseClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(ShellClass, "Create", ShellClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(ShellClass, "Remove", ShellClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(ShellClass, "MethodList", ShellClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(ShellClass, "Startup", ShellClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(ShellClass, "Cleanup", ShellClass_Cleanup, OBJSYS_LevelSystem)
MODULE_METHOD(ShellClass, "Exec", ShellClass_Exec, OBJSYS_LevelUser)
MODULE_METHOD(ShellClass, "Alias", ShellClass_Alias, OBJSYS_LevelUser)
MODULE_METHOD(ShellClass, "UnAlias", ShellClass_UnAlias, OBJSYS_LevelUser)
MODULE_METHOD(ShellClass, "Set", ShellClass_Set, OBJSYS_LevelUser)
MODULE_METHOD(ShellClass, "UnSet", ShellClass_UnSet, OBJSYS_LevelUser)
MODULE_END_METHODS
MODULE_BEGIN_EXPORTS
MODULE_EXPORT(SHL_CallMessageDefine)
MODULE_EXPORT(SHL_GetObjectDefine)
MODULE_EXPORT(SHL_ParseMessage)
MODULE_EXPORT(SHL_CreateExecBufferDefine)
MODULE_EXPORT(SHL_RemoveExecBuffer)
MODULE_EXPORT(SHL_DiscardExecBuffer)
MODULE_EXPORT(SHL_FlushExecBuffer)
MODULE_EXPORT(SHL_ExecMessageSimulate)
MODULE_EXPORT(SHL_AddExecBufferSimulate)
MODULE_EXPORT(SHL_ExecMessageFile)
MODULE_END_EXPORTS
// The object system's exports that the shell and its glue call.
MODULE_BEGIN_IMPORTS
MODULE_IMPORT(OBJSYS_ClassPtr)
MODULE_IMPORT(OBJSYS_GetClass)
MODULE_IMPORT(OBJSYS_AddClass)
MODULE_IMPORT(OBJSYS_AddMethod)
MODULE_IMPORT(OBJSYS_DelClass)
MODULE_IMPORT(OBJSYS_GetObjectByPath)
MODULE_IMPORT(OBJSYS_CallStringMethodSyncId)
MODULE_IMPORT(OBJSYS_CallParentClassMethod)
MODULE_IMPORT(OBJSYS_ReleaseBlock)
MODULE_IMPORT(OBJSYS_GetHashCode)
MODULE_IMPORT(OBJSYS_CreateWords)
MODULE_IMPORT(OBJSYS_FreeWords)
MODULE_IMPORT(OBJSYS_CreateRecordDefine)
MODULE_IMPORT(OBJSYS_RemoveRecordDefine)
MODULE_IMPORT(OBJSYS_PrintDefine)
MODULE_IMPORT(OBJSYS_ShowMethodList)
MODULE_END_IMPORTS
MODULE_DEFINE_CLASSES("shell", SHL_Startup, nullptr, SHL_Cleanup)
MODULE_PUBLISH_TABLES(SHL_GetModuleTables)
