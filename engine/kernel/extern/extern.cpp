// Module drivers, the loaded-module list, the kernel's log-on, path splitting, loading,
// binding of imports to exports and symbol look-up by name.
#include "kernel/extern/extern.h"
#include "kernel/extern/logo.h"
#include "kernel/extern/report.h"
#include "kernel/extern/symbols.h"
#include "kernel/extern/stcobj/stcobj.h"
#include "kernel/extern/windll/windll.h"
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "platform/system/files.h"

namespace {
// Keeps the installed drivers and the loaded modules in two shared lists and takes a module
// through one path: split its path, let a driver load the file, fetch the base exports, bind its
// imports, run its startup and append its record. The kernel joins that path at EXT_StartupModule,
// with its own functions in place of a driver's symbols. A record is listed after its startup
// succeeded, so imports bind to modules listed earlier. Export nodes count their uses, from bound
// imports and from EXT_GetSymbol alike, and those counts later decide whether a module may go.
// Drivers must be installed before EXT_AddModule can load anything.
EXT_DriverList EXT_Drivers;
EXT_ModuleList EXT_Modules;

const char *const EXT_LookupNames[EXT_BaseCount] = {"MODULE_LogList", "MODULE_Init",    "MODULE_Startup",
                                                    "MODULE_Update",  "MODULE_Cleanup", "MODULE_Finish"};
// The order in which a driver is asked for the base exports.
const uint32_t EXT_LoadOrder[EXT_BaseCount] = {EXT_BaseLogList, EXT_BaseStartup, EXT_BaseUpdate,
                                               EXT_BaseCleanup, EXT_BaseInit,    EXT_BaseFinish};
// A writable array because the record's extension is a plain char pointer. It is no allocator
// block, so the failure paths of EXT_LogOnKernel release the name and directory but not this.
char EXT_EmptyExtension[] = "";

// Accepts a text that was never allocated and leaves null behind, so a failure path may call it on
// outputs that were filled only in part, or twice on the same one.
void EXT_FreeText(char **text) {
  if (*text) MEM_FreeMem(text);
  *text = nullptr;
}

// A record without an information record or a list pointer yields null, which the loops of the
// callers take as an empty list.
MODULE_SymbolNode *EXT_Exports(const EXT_ModuleRecord *record) {
  MODULE_LogListRecord *info = record->Info();
  return info && info->exportList ? *info->exportList : nullptr;
}
MODULE_SymbolNode *EXT_Imports(const EXT_ModuleRecord *record) {
  MODULE_LogListRecord *info = record->Info();
  return info && info->importList ? *info->importList : nullptr;
}
// The match is by exact case, and the STR_ compares answer nonzero for equal, the reverse of
// strcmp. When a list holds a name twice, the node nearer the head hides the other.
MODULE_SymbolNode *EXT_FindNode(MODULE_SymbolNode *list, const char *name) {
  for (MODULE_SymbolNode *node = list; node; node = node->next)
    if (node->name && STR_StringCompare(node->name, name)) return node;
  return nullptr;
}
}  // namespace

EXT_DriverList *const EXT_ModuleDriverPtr = &EXT_Drivers;
EXT_ModuleList *const EXT_ModulePtr = &EXT_Modules;

// Drivers.

uint32_t EXT_InstallModuleDriver(const EXT_ModuleDriverRecord *driver) {
  EXT_DriverAccess drivers(EXT_ModuleDriverPtr, "EXT_InstallModuleDriver");
  if (!driver) return 0;
  // No check for an equal driver is made here; EXT_Startup looks for its two before it starts
  // them. List order matters, since EXT_AddModule tries drivers in it when a path has no
  // extension.
  return drivers.Append(*driver);
}

uint32_t EXT_RemoveModuleDriver(const EXT_ModuleDriverRecord *driver) {
  EXT_DriverAccess drivers(EXT_ModuleDriverPtr, "EXT_RemoveModuleDriver");
  if (!driver) return 0;
  return drivers.Delete(*driver);
}

// Works on the caller's access because the result points into the list: use it only while that
// access is held. Of two drivers with one extension the earlier listed is found.
EXT_ModuleDriverRecord *EXT_GetModuleDriver(EXT_DriverAccess *access, const char *extension) {
  if (!access || !extension) return nullptr;
  for (EXT_ModuleDriverRecord *d = access->First(); d; d = access->Next())
    if (STR_StringCompareInsen(d->extension, extension)) return d;
  return nullptr;
}

// Kernel start-up and log-on.

uint32_t EXT_KernelStartup() { return 1; }
// Does no work, but its address matters: EXT_UpdateModules compares update entries with it to
// leave the kernel out of the count.
uint32_t EXT_KernelUpdate() { return 1; }
uint32_t EXT_KernelCleanup() { return 1; }

uint32_t EXT_LogOnKernel() {
  EXT_ModuleAccess modules(EXT_ModulePtr, "EXT_LogOnKernel");
  // Zeroed, so the kernel's handle, file identity and its Init and Finish entries stay null.
  EXT_ModuleRecord record = {};
  record.name = STR_StringDup("kernel");
  record.directory = STR_StringDup("");
  record.extension = EXT_EmptyExtension;
  for (uint32_t i = 0; i < EXT_BaseCount; i++) record.lookupNames[i] = EXT_LookupNames[i];
  record.baseExports[EXT_BaseLogList] = &EXT_KernelLogList;
  record.baseExports[EXT_BaseStartup] = reinterpret_cast<void *>(&EXT_KernelStartup);
  record.baseExports[EXT_BaseUpdate] = reinterpret_cast<void *>(&EXT_KernelUpdate);
  record.baseExports[EXT_BaseCleanup] = reinterpret_cast<void *>(&EXT_KernelCleanup);
  // Strict mode searches listed modules for each import, and the kernel is not listed yet. On an
  // empty list the log-on therefore succeeds only when the kernel's import list is empty.
  if (!record.name || !record.directory || !EXT_StartupModule(&record, EXT_ModeStrict)) {
    EXT_Push(ERR_FatalError, ERR_Administrator, "Failed to log on kernel.\n");
    EXT_FreeText(&record.name);
    EXT_FreeText(&record.directory);
    return 0;
  }
  if (!modules.Append(record)) {
    EXT_Push(ERR_FatalError, ERR_Administrator, "Failed to add kernel.\n");
    EXT_FreeText(&record.name);
    EXT_FreeText(&record.directory);
    return 0;
  }
  return 1;
}

// Installs the drivers and logs the kernel on. A kernel record that is still listed (a
// restart after a clean-up that stopped half-way) is kept, and drivers still installed are
// not installed a second time.
uint32_t EXT_Startup() {
  {
    EXT_DriverAccess drivers(EXT_ModuleDriverPtr, "EXT_Startup");
    uint32_t haveStatic = 0, haveDll = 0;
    for (EXT_ModuleDriverRecord *d = drivers.First(); d; d = drivers.Next()) {
      // The whole record is compared, description and function pointers included, so a different
      // driver that serves the same extension does not count as this one.
      if (MEM_MemCompare(d, &STCOBJ_Driver, sizeof(*d))) haveStatic = 1;
      if (MEM_MemCompare(d, &WINDLL_Driver, sizeof(*d))) haveDll = 1;
    }
    // The access is given up before the driver startups, so this walk no longer holds the list
    // while they run.
    drivers.Close();
    if (!haveStatic && !STCOBJ_Startup()) return 0;
    if (!haveDll && !WINDLL_Startup()) return 0;
  }
  EXT_ModuleAccess modules(EXT_ModulePtr, "EXT_Startup");
  // The empty extension is a real condition here, not a wildcard: a loaded module file called
  // kernel has an extension and is not mistaken for the kernel's record.
  if (EXT_GetModuleByPathNameExtension(&modules, nullptr, "kernel", "")) return 1;
  if (!EXT_LogOnKernel()) {
    EXT_Push(ERR_Error, ERR_Administrator, "Failed to log on kernel.\n");
    return 0;
  }
  return 1;
}

// Paths and look-ups.

// A relative path is taken from the current directory; a path below the working directory
// (compared by whole components) is kept relative to it.
uint32_t EXT_GetModulePathNameExtension(const char *path, char **directory, char **name, char **extension) {
  *directory = *name = *extension = nullptr;
  // Works on a copy because the slashes are rewritten in place; a null path is treated as an empty
  // one.
  char *joined = STR_StringDup(path ? path : "");
  if (!joined) return 0;
  FILE_ConvertBackslashToSlash(joined);
  if (joined[0] != '/') {
    char *current = FILE_GetDir();
    if (current) {
      char *prefixed = STR_StringCat(current, "/");
      MEM_FreeMem(&current);
      // When the prefix cannot be built, joined is left as it was and the split goes on with the
      // relative path.
      if (prefixed && STR_StringAdd(&prefixed, joined)) {
        MEM_FreeMem(&joined);
        joined = prefixed;
      } else if (prefixed) {
        MEM_FreeMem(&prefixed);
      }
    }
  }
  const char *rest = joined;
  const char *working = FILE_GetWorkingDir();
  if (working && *working) {
    uint32_t length = STR_StringLen(working);
    while (length > 1 && working[length - 1] == '/') length--;
    // With working directory /game the length is 5. For /game/mods/fx the character at 5 is a
    // slash, so rest becomes mods/fx. For /game2/fx the first 5 characters match too, but the next
    // is 2, so the path stays absolute. A working directory of / has length 1 and its slash is
    // already consumed, which needs the second branch: /fx becomes fx.
    if (STR_StringCompareLen(joined, working, length)) {
      if (joined[length] == '/')
        rest = joined + length + 1;
      else if (length == 1 && working[0] == '/')
        rest = joined + 1;
    }
  }
  uint32_t result;
  // Without a slash the splitter is given no directory output, so an empty text is made here.
  // Callers can then compare and print the directory without a null test.
  if (FILE_GetLastSlash(rest)) {
    result = FILE_SplitPathFileExtension(rest, directory, name, extension);
  } else {
    *directory = STR_StringDup("");
    result = *directory && FILE_SplitPathFileExtension(rest, nullptr, name, extension);
  }
  // rest points into joined, so the block may go only after the split.
  MEM_FreeMem(&joined);
  if (!result) {
    EXT_FreeText(directory);
    EXT_FreeText(name);
    EXT_FreeText(extension);
    return 0;
  }
  return 1;
}

EXT_ModuleRecord *EXT_GetModuleByPathNameExtension(EXT_ModuleAccess *access, const char *directory, const char *name,
                                                   const char *extension) {
  // A null argument matches anything, an empty text matches only an empty field, and case is
  // ignored. The access stays on the record returned, which EXT_DelModule and EXT_LogOffKernel
  // rely on when they call DeleteCurrent.
  if (!access) return nullptr;
  for (EXT_ModuleRecord *r = access->First(); r; r = access->Next()) {
    if (directory && !STR_StringCompareInsen(r->directory, directory)) continue;
    if (name && !STR_StringCompareInsen(r->name, name)) continue;
    if (extension && !STR_StringCompareInsen(r->extension, extension)) continue;
    return r;
  }
  return nullptr;
}

EXT_ModuleRecord *EXT_GetModuleByFileIdentity(EXT_ModuleAccess *access, uint64_t device, uint64_t inode) {
  if (!access) return nullptr;
  // The flag is tested first because a record without an identity holds device 0 and inode 0,
  // which must not count as a match.
  for (EXT_ModuleRecord *r = access->First(); r; r = access->Next())
    if (r->hasFileIdentity && r->fileDevice == device && r->fileInode == inode) return r;
  return nullptr;
}

EXT_ModuleRecord *EXT_FindModuleByPath(EXT_ModuleAccess *access, const char *path) {
  char *directory, *name, *extension;
  if (!EXT_GetModulePathNameExtension(path, &directory, &name, &extension)) return nullptr;
  EXT_ModuleRecord *found = EXT_GetModuleByPathNameExtension(access, directory, name, extension);
  // A path without an extension usually gets its match here: EXT_AddModule stores the driver's
  // extension in the record, so the exact search before fails. The two later searches drop the
  // directory, so a bare name finds a module loaded from elsewhere.
  if (!found) found = EXT_GetModuleByPathNameExtension(access, directory, name, nullptr);
  if (!found) found = EXT_GetModuleByPathNameExtension(access, nullptr, name, extension);
  if (!found) found = EXT_GetModuleByPathNameExtension(access, nullptr, name, nullptr);
  MEM_FreeMem(&directory);
  MEM_FreeMem(&name);
  MEM_FreeMem(&extension);
  return found;
}

// Loading.

uint32_t EXT_AddModule(const char *path, uint32_t mode) {
  // The module list is taken before the driver list, as in EXT_DelModule. Keep that order, or two
  // threads could each wait for the list the other holds. The functions called below open the
  // module list again on the same thread, so its lock has to allow nesting.
  EXT_ModuleAccess modules(EXT_ModulePtr, "EXT_AddModule");
  EXT_DriverAccess drivers(EXT_ModuleDriverPtr, "EXT_AddModule");
  char *directory, *name, *extension;
  // Returns without fail(): for a null path the three texts were never set, and a failed split has
  // already released them.
  if (!path || !EXT_GetModulePathNameExtension(path, &directory, &name, &extension)) {
    EXT_Push(ERR_Error, ERR_Administrator, "Failed to load module " + EXT_Quote(path) + ".\n");
    return 0;
  }
  // Captures by reference, so it releases the current texts, including an extension replaced
  // further down. It must not run once the record is appended, because the list's record then
  // holds these pointers.
  auto fail = [&]() {
    EXT_FreeText(&directory);
    EXT_FreeText(&name);
    EXT_FreeText(&extension);
    return 0u;
  };
  EXT_ShowLogoText("Loading module ", name);

  EXT_ModuleDriverRecord *driver = nullptr;
  void *handle = nullptr;
  uint64_t device = 0, inode = 0;
  uint32_t hasIdentity = 0;
  // With an extension, one driver is chosen by it and gets the path as given. Without one, each
  // driver's extension is tried in turn.
  if (*extension) {
    hasIdentity = PLAT_GetFileIdentity(path, &device, &inode);
    // Names catch the same path; the identity catches the same file reached through a link or
    // another spelling.
    if (EXT_GetModuleByPathNameExtension(&modules, directory, name, extension) ||
        (hasIdentity && EXT_GetModuleByFileIdentity(&modules, device, inode))) {
      EXT_Push(ERR_Error, ERR_User, "Module " + EXT_Quote(name) + " (" + directory + ") already loaded.\n");
      return fail();
    }
    // Modules are found by their names: a second module of a loaded module's name, from
    // another file, is not loaded beside it.
    if (EXT_ModuleRecord *other = EXT_GetModuleByPathNameExtension(&modules, nullptr, name, nullptr)) {
      EXT_Push(ERR_Error, ERR_User,
               "Module " + EXT_Quote(name) + " (" + directory + ") not loaded: a module of that name is loaded from " +
                   EXT_Quote(*other->directory ? other->directory : ".") + ".\n");
      return fail();
    }
    driver = EXT_GetModuleDriver(&drivers, extension);
    if (!driver) {
      EXT_Push(ERR_Error, ERR_User,
               "No registered module driver for extension " + EXT_Quote(extension) + " for module " + EXT_Quote(name) +
                   ".\n");
      return fail();
    }
    handle = driver->Load(path);
  } else {
    // A module listed under this name is not started twice (a restart after a clean-up that
    // stopped half-way finds its modules still loaded).
    if (EXT_GetModuleByPathNameExtension(&modules, directory, name, nullptr)) {
      EXT_Push(ERR_Error, ERR_User, "Module " + EXT_Quote(name) + " (" + directory + ") already loaded.\n");
      return fail();
    }
    for (EXT_ModuleDriverRecord *d = drivers.First(); d; d = drivers.Next()) {
      // For path mods/fx and a driver extension of dll this tries mods/fx.dll.
      std::string tried = std::string(path) + "." + d->extension;
      const uint32_t hasTriedIdentity = PLAT_GetFileIdentity(tried.c_str(), &device, &inode);
      // The same file under another name (a link) is loaded already.
      if (hasTriedIdentity && EXT_GetModuleByFileIdentity(&modules, device, inode)) {
        EXT_Push(ERR_Error, ERR_User, "Module " + EXT_Quote(name) + " (" + directory + ") already loaded.\n");
        return fail();
      }
      // The first driver that returns a handle wins, and a failed try just moves on. Device and
      // inode are overwritten in each round, so the loop must stop here for them to belong to the
      // loaded file.
      if ((handle = d->Load(tried.c_str()))) {
        driver = d;
        hasIdentity = hasTriedIdentity;
        break;
      }
    }
    if (!driver) {
      EXT_Push(ERR_Error, ERR_User, "Driver for module " + EXT_Quote(name) + " not found.\n");
      return fail();
    }
    // Replaces the empty extension with that of the driver that loaded the file. EXT_DelModule
    // finds the driver again through this text and refuses a record whose extension is empty.
    MEM_FreeMem(&extension);
    extension = STR_StringDup(driver->extension);
    if (!extension) {
      driver->Free(handle);
      return fail();
    }
  }
  // Reached with null only from the branch with an extension; the search above sets driver
  // together with a handle.
  if (!handle) {
    EXT_Push(ERR_Error, ERR_Administrator, "Failed to load module " + EXT_Quote(path) + ".\n");
    return fail();
  }

  EXT_ModuleRecord record = {};
  record.name = name;
  record.directory = directory;
  record.extension = extension;
  record.handle = handle;
  record.hasFileIdentity = hasIdentity;
  record.fileDevice = device;
  record.fileInode = inode;
  for (uint32_t i = 0; i < EXT_BaseCount; i++) record.lookupNames[i] = EXT_LookupNames[i];
  if (!EXT_LoadBaseExports(&record, driver)) {
    EXT_Push(ERR_Error, ERR_Administrator, "Failed to load base exports of module " + EXT_Quote(name) + ".\n");
    driver->Free(handle);
    return fail();
  }
  // Startup runs before the record is listed, so look-ups made during it do not find this module.
  // On failure the imports are already unbound again, and the file can be released.
  if (!EXT_StartupModule(&record, mode)) {
    EXT_Push(ERR_Error, ERR_Administrator, "Failed to startup module " + EXT_Quote(name) + ".\n");
    driver->Free(handle);
    return fail();
  }
  if (!modules.Append(record)) {
    EXT_Push(ERR_FatalError, ERR_Administrator, "Failed to add module " + EXT_Quote(name) + ".\n");
    return 0;
  }
  return 1;
}

uint32_t EXT_LoadBaseExports(EXT_ModuleRecord *record, const EXT_ModuleDriverRecord *driver) {
  for (uint32_t i = 0; i < EXT_BaseCount; i++) {
    uint32_t slot = EXT_LoadOrder[i];
    // Results are stored by slot, not by round: round 1 asks for slot 2, MODULE_Startup.
    record->baseExports[slot] = driver->GetSymbol(record->handle, record->lookupNames[slot]);
  }
  // The log list, startup and cleanup are required. Init, Update and Finish may be null, and the
  // update pass skips a module without an update entry.
  return record->baseExports[EXT_BaseLogList] && record->baseExports[EXT_BaseStartup] &&
         record->baseExports[EXT_BaseCleanup];
}

uint32_t EXT_StartupModule(EXT_ModuleRecord *record, uint32_t mode) {
  // Strict mode checks all imports before it binds one, so a refusal leaves no use counts to take
  // back. In the other mode an import without an exporter stays unbound.
  if (mode == EXT_ModeStrict && !EXT_ResolveSymbols(record)) {
    EXT_Push(ERR_Error, ERR_User, "Failed to resolve all symbols for module " + EXT_Quote(record->name) + ".\n");
    return 0;
  }
  // Comes before startup, which may already call through the import slots.
  EXT_BindImports(record);
  MODULE_Entry startup = reinterpret_cast<MODULE_Entry>(record->baseExports[EXT_BaseStartup]);
  if (!startup || !startup()) {
    EXT_Push(ERR_Error, ERR_Administrator, "Startup failed of module " + EXT_Quote(record->name) + ".\n");
    EXT_UnbindImports(record);
    return 0;
  }
  // Fills import slots in listed modules that lost their target when EXT_UnbindExports ran for the
  // replaced module. It waits for a successful startup, so nobody is bound to a module that did
  // not start.
  if (mode == EXT_ModeReplace) EXT_BindExports(record);
  return 1;
}

// Binding. Every walker holds the module-list lock; an import binds to the first export of
// that name in load order, and a second exporter of the name is reported, not bound.

uint32_t EXT_ResolveSymbols(EXT_ModuleRecord *record) {
  EXT_ModuleAccess modules(EXT_ModulePtr, "EXT_ResolveSymbols");
  uint32_t result = 1;
  // Goes on after a miss, so one call reports each unresolved name. Nothing is bound or counted
  // here.
  for (MODULE_SymbolNode *import = EXT_Imports(record); import; import = import->next) {
    uint32_t found = 0;
    for (EXT_ModuleRecord *m = modules.First(); m && !found; m = modules.Next())
      if (EXT_FindNode(EXT_Exports(m), import->name)) found = 1;
    if (!found) {
      GUI_PrintColorDefine(0, ("Failed to resolve symbol " + EXT_Quote(import->name) + ".\n").c_str());
      result = 0;
    }
  }
  return result;
}

uint32_t EXT_BindImports(EXT_ModuleRecord *record) {
  EXT_ModuleAccess modules(EXT_ModulePtr, "EXT_BindImports");
  // The record's imports must be unbound on entry, since EXT_BindSymbol reports a fatal error for
  // one already bound.
  for (MODULE_SymbolNode *import = EXT_Imports(record); import; import = import->next) {
    MODULE_SymbolNode *first = nullptr;
    for (EXT_ModuleRecord *m = modules.First(); m; m = modules.Next()) {
      MODULE_SymbolNode *exportNode = EXT_FindNode(EXT_Exports(m), import->name);
      if (!exportNode) continue;
      if (!first) {
        first = exportNode;
        EXT_BindSymbol(import, exportNode);
      } else if (exportNode != first) {
        EXT_Push(ERR_Warning, ERR_Developer,
                 "Symbol " + EXT_Quote(import->name) + " of module " + EXT_Quote(record->name) +
                     " is exported again by module " + EXT_Quote(m->name) + "; the first export is bound.\n");
      }
    }
  }
  return 1;
}

uint32_t EXT_BindExports(EXT_ModuleRecord *record) {
  EXT_ModuleAccess modules(EXT_ModulePtr, "EXT_BindExports");
  // Called before the record is listed, so the walk covers the other modules and not the record
  // itself.
  for (EXT_ModuleRecord *m = modules.First(); m; m = modules.Next())
    for (MODULE_SymbolNode *import = EXT_Imports(m); import; import = import->next) {
      if (import->timesUsed) continue;  // already bound to an export listed earlier
      if (MODULE_SymbolNode *exportNode = EXT_FindNode(EXT_Exports(record), import->name))
        EXT_BindSymbol(import, exportNode);
    }
  return 1;
}

// Gives back the imports of the record: each bound import is unbound from the export it was
// bound to (the one whose address its slot holds).
uint32_t EXT_UnbindImports(EXT_ModuleRecord *record) {
  EXT_ModuleAccess modules(EXT_ModulePtr, "EXT_UnbindImports");
  for (MODULE_SymbolNode *import = EXT_Imports(record); import; import = import->next) {
    if (!import->timesUsed) continue;
    void *bound = import->address ? *(void **)import->address : nullptr;
    MODULE_SymbolNode *target = nullptr;
    // Name and address must both match, because several modules may export the name and only the
    // one actually bound may have its count lowered. If that exporter is no longer listed, target
    // stays null and just the import is cleared.
    for (EXT_ModuleRecord *m = modules.First(); m && !target; m = modules.Next()) {
      MODULE_SymbolNode *exportNode = EXT_FindNode(EXT_Exports(m), import->name);
      if (exportNode && exportNode->address == bound) target = exportNode;
    }
    EXT_UnbindSymbol(import, target);
  }
  return 1;
}

// Takes the record's exports back from every other module's bound imports.
uint32_t EXT_UnbindExports(EXT_ModuleRecord *record) {
  EXT_ModuleAccess modules(EXT_ModulePtr, "EXT_UnbindExports");
  for (MODULE_SymbolNode *exportNode = EXT_Exports(record); exportNode; exportNode = exportNode->next)
    for (EXT_ModuleRecord *m = modules.First(); m; m = modules.Next()) {
      // Skips the record itself. Names are compared as text here, whereas the record's operator==
      // compares the name pointers.
      if (m->handle == record->handle && STR_StringCompare(m->name, record->name)) continue;
      MODULE_SymbolNode *import = EXT_FindNode(EXT_Imports(m), exportNode->name);
      // The address test leaves alone an import of this name that is bound to another module's
      // export.
      if (import && import->timesUsed && import->address && *(void **)import->address == exportNode->address)
        EXT_UnbindSymbol(import, exportNode);
    }
  return 1;
}

void EXT_BindSymbol(MODULE_SymbolNode *import, MODULE_SymbolNode *exportNode) {
  if (!import || !exportNode) return;
  // A second bind is refused because overwriting the slot would lose track of the first export,
  // whose count could then not be given back.
  if (import->timesUsed) {
    EXT_Push(ERR_FatalError, ERR_Developer, "Failed to rebind symbol " + EXT_Quote(import->name) + ".\n");
    return;
  }
  import->timesUsed = 1;
  // An import without a slot receives no address but still counts as a use of the export.
  if (import->address) *(void **)import->address = exportNode->address;
  exportNode->timesUsed++;
}

// Unbinding clears the slot too, so that a call through an unbound import cannot reach a
// module that is gone.
void EXT_UnbindSymbol(MODULE_SymbolNode *import, MODULE_SymbolNode *exportNode) {
  if (!import) return;
  if (!import->timesUsed) {
    EXT_Push(ERR_Error, ERR_Developer, "Symbol " + EXT_Quote(import->name) + " already unbound.\n");
    return;
  }
  import->timesUsed = 0;
  if (import->address) *(void **)import->address = nullptr;
  // Null means the exporter was not found; the import is already cleared and there is no count to
  // lower.
  if (!exportNode) return;
  // The counter is unsigned: lowering 0 would give 4294967295, and the module would look used from
  // then on.
  if (exportNode->timesUsed)
    exportNode->timesUsed--;
  else
    EXT_Push(ERR_FatalError, ERR_Developer, "Symbol " + EXT_Quote(exportNode->name) + " TimesUsed counter is zero.\n");
}

// Symbols by name.

namespace {
// Searches in load order, so a look-up by name yields the same exporter that a new import would be
// bound to.
MODULE_SymbolNode *EXT_FindExport(EXT_ModuleAccess *modules, const char *name) {
  for (EXT_ModuleRecord *m = modules->First(); m; m = modules->Next())
    if (MODULE_SymbolNode *node = EXT_FindNode(EXT_Exports(m), name)) return node;
  return nullptr;
}
}  // namespace

void *EXT_GetSymbol(const char *name) {
  EXT_ModuleAccess modules(EXT_ModulePtr, "EXT_GetSymbol");
  MODULE_SymbolNode *node = name ? EXT_FindExport(&modules, name) : nullptr;
  if (!node) {
    EXT_Push(ERR_Warning, ERR_Developer, std::string("Symbol ") + (name ? name : "") + " has not been found.\n");
    return nullptr;
  }
  // The use stays until EXT_FreeSymbol is called with the same name, and meanwhile strict removal
  // of the exporting module is refused.
  node->timesUsed++;
  return node->address;
}

// Releases one use; a count that is already 0 stays 0 and the call fails.
uint32_t EXT_FreeSymbol(const char *name) {
  EXT_ModuleAccess modules(EXT_ModulePtr, "EXT_FreeSymbol");
  MODULE_SymbolNode *node = name ? EXT_FindExport(&modules, name) : nullptr;
  if (!node) {
    EXT_Push(ERR_Warning, ERR_Developer, std::string("Symbol ") + (name ? name : "") + " has not been found.\n");
    return 0;
  }
  if (!node->timesUsed) {
    EXT_Push(ERR_Warning, ERR_Developer, "Symbol " + EXT_Quote(name) + " TimesUsed counter is zero.\n");
    return 0;
  }
  // Call this once for each successful EXT_GetSymbol. Bound imports share the counter, so an extra
  // call would take away a use that still stands.
  node->timesUsed--;
  return 1;
}
