// The update pass over the loaded modules, removal, run-time replacement from a ".mod" file,
// the module system's part of the kernel clean-up and the module report.
#include "kernel/extern/extern.h"
#include "kernel/extern/logo.h"
#include "kernel/extern/report.h"
#include "kernel/extern/stcobj/stcobj.h"
#include "kernel/extern/windll/windll.h"
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include <algorithm>
#include <string>
#include <vector>

namespace {
// Runs the update entries of the loaded modules and takes modules away again, one by one, for
// replacement or all together. EXT_DelModule finds the record, has EXT_CleanupModule run the
// module's cleanup and undo its bindings, frees the file through its driver and drops the record.
// EXT_UpdateModule follows that with a load of the replacement. EXT_CleanupModules repeats strict
// removal in passes, guided by the export use counts, and EXT_Cleanup then logs the kernel off
// before it clears both lists.
MODULE_SymbolNode *EXT_ListOf(MODULE_SymbolNode **head) { return head ? *head : nullptr; }

// The directory a listed module lies in: its directory below the working directory, or the
// directory itself when it is absolute.
std::string EXT_ModuleDirectory(const EXT_ModuleRecord *record) {
  const char *working = FILE_GetWorkingDir();
  std::string directory = record->directory ? record->directory : "";
  if (!directory.empty() && directory[0] == '/') return directory;
  std::string base = working ? working : ".";
  // With working directory /game, the directory mods gives /game/mods and an empty one gives
  // /game.
  return directory.empty() ? base : base + "/" + directory;
}
}  // namespace

// Update.

namespace {
uint32_t EXT_UpdatedCount = 0;
}

uint32_t EXT_GetUpdatedCount() { return EXT_UpdatedCount; }

uint32_t EXT_UpdateModules() {
  EXT_ModuleAccess modules(EXT_ModulePtr, "EXT_UpdateModules");
  uint32_t result = 1, called = 0;
  for (EXT_ModuleRecord *r = modules.First(); r; r = modules.Next()) {
    MODULE_Entry update = reinterpret_cast<MODULE_Entry>(r->baseExports[EXT_BaseUpdate]);
    if (!update) continue;
    // Counts the call before its result is known, so an update that fails is included.
    if (update != EXT_KernelUpdate) called++;
    if (!update()) {
      EXT_Push(ERR_Error, ERR_Administrator, "Failed to update module " + EXT_Quote(r->name) + ".\n");
      result = 0;
    }
  }
  // Stored after the pass, so an update entry that asks for the count gets that of the pass
  // before.
  EXT_UpdatedCount = called;
  return result;
}

uint32_t EXT_Update() {
  // A failed module update is reported but does not fail the caller; the result is 1 either way.
  if (!EXT_UpdateModules()) EXT_Push(ERR_Error, ERR_Administrator, "Failed to update modules.\n");
  return 1;
}

// Removal.

uint32_t EXT_ExportsReleased(EXT_ModuleRecord *record) {
  MODULE_LogListRecord *info = record->Info();
  for (MODULE_SymbolNode *node = info ? EXT_ListOf(info->exportList) : nullptr; node; node = node->next)
    if (node->timesUsed) return 0;
  return 1;
}

uint32_t EXT_CleanupModule(EXT_ModuleRecord *record, uint32_t mode) {
  // Strict mode refuses before anything has changed. Replacement goes ahead despite uses, because
  // EXT_UnbindExports takes the bound ones back below.
  if (mode == EXT_ModeStrict && !EXT_ExportsReleased(record)) {
    EXT_Push(ERR_Warning, ERR_Administrator,
             "Module " + EXT_Quote(record->name) + " is still used by other modules.\n");
    return 0;
  }
  MODULE_Entry cleanup = reinterpret_cast<MODULE_Entry>(record->baseExports[EXT_BaseCleanup]);
  // Runs while the imports are still bound, since a cleanup may call through them. If it fails,
  // the bindings stand and the module stays listed.
  if (!cleanup || !cleanup()) {
    EXT_Push(ERR_Error, ERR_Administrator, "Cleanup failed of module " + EXT_Quote(record->name) + ".\n");
    return 0;
  }
  EXT_UnbindImports(record);
  if (mode == EXT_ModeReplace) EXT_UnbindExports(record);
  return 1;
}

uint32_t EXT_FindBackupNumber(const char *name, uint32_t isDirectory, void *highest) {
  uint32_t *number = (uint32_t *)highest;
  if (!isDirectory && name && number && STR_StringCompareLenInsen(name, "backup", 6) && STR_StringLen(name) >= 6) {
    uint32_t value = (uint32_t)STR_AscToInt(name + 6);
    if (value > *number) *number = value;
  }
  return 1;
}

namespace {
uint32_t EXT_FindBackupEntry(const char *name, uint32_t isDirectory, void *context) {
  return EXT_FindBackupNumber(name, isDirectory, context);
}
}  // namespace

uint32_t EXT_DelModule(const char *path, uint32_t mode) {
  EXT_ModuleAccess modules(EXT_ModulePtr, "EXT_DelModule");
  EXT_DriverAccess drivers(EXT_ModuleDriverPtr, "EXT_DelModule");
  // A copy, because the text is used in messages after the record's own texts are freed, and a
  // caller may have passed one of those.
  std::string passed = path ? path : "";
  char *directory, *name, *extension;
  if (!EXT_GetModulePathNameExtension(passed.c_str(), &directory, &name, &extension)) return 0;
  EXT_ShowLogoText("Unloading module ", name);
  MEM_FreeMem(&directory);
  MEM_FreeMem(&name);
  MEM_FreeMem(&extension);

  EXT_ModuleRecord *record = EXT_FindModuleByPath(&modules, passed.c_str());
  // A module that is not listed counts as removed: a warning and success.
  if (!record) {
    EXT_Push(ERR_Warning, ERR_User, "Module " + EXT_Quote(passed.c_str()) + " not found.\n");
    return 1;
  }
  EXT_ModuleDriverRecord *driver = EXT_GetModuleDriver(&drivers, record->extension);
  // The kernel's record has an empty extension and is turned away here; EXT_LogOffKernel removes
  // it.
  if (!driver || !*record->extension) {
    EXT_Push(ERR_Error, ERR_User,
             "No registered module driver for extension " + EXT_Quote(record->extension) + " for module " +
                 EXT_Quote(record->name) + ".\n");
    return 0;
  }
  std::string moduleFile, replacementFile, backupFile;
  // File names are built and the replacement is looked for while the module still runs, so a
  // missing .mod file leaves it untouched. The names also have to be ready before the record's
  // texts are freed.
  if (mode == EXT_ModeReplace) {
    std::string moduleDirectory = EXT_ModuleDirectory(record);
    moduleFile = moduleDirectory + "/" + record->name + "." + record->extension;
    replacementFile = moduleDirectory + "/" + record->name + ".mod";
    if (!FILE_ExistsFile(replacementFile.c_str())) {
      EXT_Push(ERR_Warning, ERR_Developer,
               "New module " + EXT_Quote(replacementFile.c_str()) + " for updating does not exist.\n");
      return 0;
    }
    uint32_t highest = 0;
    FILE_EnumDirectory(moduleDirectory.c_str(), EXT_FindBackupEntry, &highest);
    // With no numbered backup the highest stays 0 and the name is backup1.dll; after 3 it is
    // backup4.dll, so an earlier backup is not overwritten.
    backupFile = moduleDirectory + "/backup" + std::to_string(highest + 1) + ".dll";
  }
  std::string moduleName = record->name;
  if (!EXT_CleanupModule(record, mode)) {
    EXT_Push(ERR_Error, ERR_Administrator, "Failed to cleanup module " + EXT_Quote(moduleName.c_str()) + ".\n");
    return 0;
  }
  // Has to follow the unbinding, which reads symbol nodes through the module's information record;
  // they may go with the file.
  driver->Free(record->handle);
  MEM_FreeMem(&record->name);
  MEM_FreeMem(&record->directory);
  MEM_FreeMem(&record->extension);
  // Deletes the node on which EXT_FindModuleByPath left this access, so do not search through the
  // same access in between.
  if (!modules.DeleteCurrent()) {
    EXT_Push(ERR_FatalError, ERR_Administrator, "Failed to del module " + EXT_Quote(passed.c_str()) + ".\n");
    return 0;
  }
  if (mode != EXT_ModeReplace) return 1;

  // The file in use goes to the backup and the replacement takes its place. When a rename
  // fails, what was moved is moved back and the module in use is loaded again.
  uint32_t movedAway = FILE_RenameFile(moduleFile.c_str(), backupFile.c_str());
  if (movedAway && FILE_RenameFile(replacementFile.c_str(), moduleFile.c_str())) return 1;
  EXT_Push(ERR_Warning, ERR_Developer, "Failed to replace module " + moduleFile + " with " + replacementFile + ".\n");
  if (movedAway) FILE_RenameFile(backupFile.c_str(), moduleFile.c_str());
  // Replace mode binds the importers in other modules again, which lost their slots in the
  // cleanup. The call still returns 0, as the replacement did not happen.
  EXT_AddModule(moduleFile.c_str(), EXT_ModeReplace);
  return 0;
}

uint32_t EXT_UpdateModule(const char *path) {
  // Held over removal and re-load, so other users of the list lock do not see the list without the
  // module.
  EXT_ModuleAccess modules(EXT_ModulePtr, "EXT_UpdateModule");
  EXT_ModuleRecord *record = EXT_FindModuleByPath(&modules, path);
  if (!record) {
    EXT_Push(ERR_Error, ERR_Administrator, "Module " + EXT_Quote(path) + " not found.\n");
    return 0;
  }
  // The re-load names no extension, so the drivers are tried in order.
  std::string reload = EXT_ModuleDirectory(record) + "/" + record->name;
  if (!EXT_DelModule(reload.c_str(), EXT_ModeReplace)) {
    EXT_Push(ERR_Error, ERR_Developer, "Failed to del module " + EXT_Quote(path) + ".\n");
    return 0;
  }
  if (!EXT_AddModule(reload.c_str(), EXT_ModeReplace)) {
    EXT_Push(ERR_FatalError, ERR_Developer, "Failed to re-add module " + EXT_Quote(path) + ".\n");
    return 0;
  }
  return 1;
}

// Clean-up, in load order. A module that modules still loaded use waits until they are gone:
// each pass removes the modules whose exports no other module uses, and a module that cannot
// be removed at all is reported and stays; the clean-up goes on.
uint32_t EXT_CleanupModules() {
  EXT_ModuleAccess modules(EXT_ModulePtr, "EXT_CleanupModules");
  uint32_t result = 1;
  std::vector<std::string> failed;
  for (uint32_t lastPass = 0;;) {
    // Names are copied first and removed after the walk, since deleting a node during it would
    // disturb the list being walked.
    std::vector<std::string> names;
    uint32_t waiting = 0;
    for (EXT_ModuleRecord *record = modules.First(); record; record = modules.Next()) {
      if (STR_StringCompare(record->name, "kernel")) continue;
      if (std::find(failed.begin(), failed.end(), record->name) != failed.end()) continue;
      // If B imports from A, the first pass removes B and leaves A waiting; B's unbinding lowers
      // A's count, and the second pass removes A.
      if (lastPass || EXT_ExportsReleased(record))
        names.push_back(record->name);
      else
        waiting++;
    }
    uint32_t removed = 0;
    for (const std::string &name : names) {
      if (EXT_DelModule(name.c_str(), EXT_ModeStrict)) {
        removed++;
        continue;
      }
      EXT_Push(ERR_Error, ERR_Administrator, "Failed to remove remaining module " + EXT_Quote(name.c_str()) + ".\n");
      failed.push_back(name);
      result = 0;
    }
    if (lastPass || !waiting) break;
    // Nothing came free in this pass: the modules still waiting are tried, and reported, once.
    if (!removed) lastPass = 1;
  }
  return result;
}

uint32_t EXT_LogOffKernel() {
  EXT_ModuleAccess modules(EXT_ModulePtr, "EXT_LogOffKernel");
  EXT_ModuleRecord *record = EXT_GetModuleByPathNameExtension(&modules, nullptr, "kernel", nullptr);
  if (!record) {
    EXT_Push(ERR_CriticalError, ERR_Administrator, "Kernel module not found.\n");
    return 0;
  }
  // Strict, so the kernel stays while any of its exports is in use; the modules have to be cleaned
  // up first.
  if (!EXT_CleanupModule(record, EXT_ModeStrict)) {
    EXT_Push(ERR_CriticalError, ERR_Administrator, "Failed to cleanup kernel.\n");
    return 0;
  }
  MEM_FreeMem(&record->name);
  MEM_FreeMem(&record->directory);
  if (!modules.DeleteCurrent()) {
    EXT_Push(ERR_CriticalError, ERR_Administrator, "Failed to del kernel.\n");
    return 0;
  }
  return 1;
}

uint32_t EXT_Cleanup() {
  if (!EXT_CleanupModules()) EXT_Push(ERR_Error, ERR_Administrator, "Failed to cleanup modules.\n");
  // The drivers are needed to free modules, so they go after them. If the kernel stays, the
  // function returns with the drivers still installed, a state EXT_Startup accepts.
  if (!EXT_LogOffKernel()) return 0;
  WINDLL_Cleanup();
  if (!STCOBJ_Cleanup()) return 0;
  {
    EXT_ModuleAccess modules(EXT_ModulePtr, "EXT_Cleanup");
    modules.Clear();
  }
  {
    EXT_DriverAccess drivers(EXT_ModuleDriverPtr, "EXT_Cleanup");
    drivers.Clear();
  }
  return 1;
}

// The report.

uint32_t EXT_ModuleInfo(const char *path) {
  EXT_ModuleAccess modules(EXT_ModulePtr, "EXT_ModuleInfo");
  EXT_ModuleRecord *record = path ? EXT_FindModuleByPath(&modules, path) : nullptr;
  if (!record) {
    EXT_Push(ERR_Error, ERR_User, "Module " + EXT_Quote(path) + " not found.\n");
    return 0;
  }
  EXT_PrintModuleInfo(record);
  return 1;
}

void EXT_PrintModuleInfo(EXT_ModuleRecord *record) {
  EXT_ModuleAccess modules(EXT_ModulePtr, "EXT_PrintModuleInfo");
  GUI_PrintColorDefine(0, ("Module " + EXT_Quote(record->name) + "\n").c_str());
  MODULE_LogListRecord *info = record->Info();
  // Numbers start at 1 for the imports and again for the exports. Without an information record
  // just the heading is printed.
  uint32_t number = 1;
  for (MODULE_SymbolNode *n = info ? EXT_ListOf(info->importList) : nullptr; n; n = n->next)
    GUI_PrintColorDefine(0, (std::to_string(number++) + ") Import: " + EXT_Quote(n->name) + "\n").c_str());
  number = 1;
  for (MODULE_SymbolNode *n = info ? EXT_ListOf(info->exportList) : nullptr; n; n = n->next)
    GUI_PrintColorDefine(0, (std::to_string(number++) + ") Export: " + EXT_Quote(n->name) + "\n").c_str());
}
