// Module records, the kernel symbol table, the drivers, loading, binding, removal and
// replacement, run in-process.
#include "fixture.h"
#include "kernel/extern/extern.h"
#include "kernel/extern/stcobj/stcobj.h"
#include "kernel/extern/symbols.h"
#include "kernel/extern/windll/windll.h"
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

// These symbols belong to modules linked into the test program, so their counters and addresses
// can be checked directly, while other modules are loaded from library files. A module is added by
// name or path, its imports are bound to exports of modules already listed, it is updated, and it
// is removed again. Binding an import or fetching a symbol raises the export's use count, and
// strict removal is refused until those uses are given back. Many tests therefore compare counts
// before and after, and read the printed reports through Take().
extern uint32_t STEST_Updates;
uint32_t STEST_Shared();
uint32_t STEST2_Shared();

namespace {
// The test compares this table with the export list position by position, so a new export has to
// be entered at the same place here. The total is also written as a number in the test and has to
// change with it.
const char *const KernelExportOrder[] = {
    "KRN_IsFirstInstance",
    "KRN_GetProcessInstance",
    "KRN_GetInstanceNr",
    "KRN_GetArchitectureString",
    "KRN_GetOsString",
    "KRN_GetOs",
    "KRN_SetKernelRestart",
    "KRN_SetKernelExit",
    "KRN_GetExecuteInfo",
    "KRN_Process",
    "KRN_Cleanup",
    "KRN_Update",
    "KRN_Startup",
    "OS_StopWave",
    "OS_PlayWave",
    "OS_SetLogoBitmap",
    "OS_SetLogoText",
    "WIN_SetLogoBitmap",
    "WIN_PlayWave",
    "WIN_RemoveActivationCallback",
    "WIN_InstallActivationCallback",
    "WIN_GetClientWindow",
    "WIN_GetMainWindow",
    "WIN_ChildWindowProc",
    "WIN_CreateChildWindow",
    "WD_ThreadDestroy",
    "WD_ThreadCreate",
    "WD_SyncLeave",
    "WD_SyncEnter",
    "WD_Print",
    "SCRIPT_CallFunction",
    "SCRIPT_ExecMessage",
    "SCRIPT_ExecMessageFile",
    "ERR_LevelPtr",
    "ERR_MessageStackPtr",
    "ERR_WriteMessageStack",
    "ERR_MessageAction",
    "ERR_MessageBoxDefine",
    "ERR_PopAllMessages",
    "ERR_PushMessageDefine",
    "ERR_PrintMessage",
    "ERR_MessageDateDefine",
    "ERR_MessageDefine",
    "GUI_TextBufferPtr",
    "GUI_RemoveCallBack",
    "GUI_InstallCallBack",
    "GUI_PrintColorDefine",
    "GUI_PrintDirectDefine",
    "GUI_SimplePrint",
    "EXT_ModulePtr",
    "EXT_ModuleDriverPtr",
    "EXT_FreeSymbol",
    "EXT_GetSymbol",
    "EXT_GetModuleDriver",
    "EXT_GetModuleByPathNameExtension",
    "EXT_GetModulePathNameExtension",
    "EXT_ModuleInfo",
    "EXT_UpdateModule",
    "EXT_DelModule",
    "EXT_AddModule",
    "EXT_RemoveModuleDriver",
    "EXT_InstallModuleDriver",
    "MEM_WalkStringTreeEntry",
    "MEM_WalkStringTree",
    "MEM_SearchStringEntry",
    "MEM_SearchString",
    "MEM_GetSubStringTree",
    "MEM_DelStringEntry",
    "MEM_DelString",
    "MEM_AddStringEntry",
    "MEM_AddString",
    "MEM_RemoveStringTreeEntry",
    "MEM_CreateStringTreeEntry",
    "MEM_CleanupStringTree",
    "MEM_StartupStringTree",
    "MEM_SetStringTreeNodeMapping",
    "MEM_GetFreeMemory",
    "MEM_GetTotalPhysicalMemory",
    "MEM_GetTotalMemory",
    "MEM_MemCompare",
    "MEM_MemMove",
    "MEM_MemCopy",
    "MEM_MemSet",
    "MEM_GetCurrentBytes",
    "MEM_GetMaxPeakBytes",
    "MEM_GetMemoryPtrHead",
    "MEM_FreeAlignedMem",
    "MEM_GetAlignedMem",
    "MEM_GetContextMemoryUsage",
    "MEM_TakeMemorySnapshot",
    "MEM_ResetMemorySnapshot",
    "MEM_FreeMemDefine",
    "MEM_ReGetMemDefine",
    "MEM_GetMemDefine",
    "MEM_CheckHeapPtrDefine",
    "MEM_CheckMemoryPtrDefine",
    "MEM_CheckHeapDefine",
    "MEM_CheckForNotInitMemory",
    "MEM_GetWriteLeaks",
    "MEM_SetWriteLeaks",
    "MEM_SetCurrentContext",
    "MEM_GetCurrentContext",
    "MEM_CleanupContext",
    "MEM_StartupContext",
    "SYNC_LeaveSemaphore",
    "SYNC_EnterSemaphore",
    "SYNC_RemoveSemaphore",
    "SYNC_CreateSemaphore",
    "SYNC_LeaveCriticalSectionDefine",
    "SYNC_EnterCriticalSectionDefine",
    "SYNC_RemoveCriticalSection",
    "SYNC_CreateCriticalSection",
    "SYNC_ResumeThread",
    "SYNC_SuspendThread",
    "SYNC_RemoveThread",
    "SYNC_CreateThread",
    "SYNC_Supported",
    "TOOL_BugHex",
    "TOOL_Bugger",
    "TOOL_BreakPointDirect",
    "TOOL_BreakPoint",
    "TOOL_EnableBreakPoints",
    "TOOL_BreakPointsEnabled",
    "TOOL_ResetInstance",
    "TOOL_Exit",
    "TOOL_GetEnv",
    "TOOL_SysExec",
    "TOOL_System",
    "TOOL_GetRandomValue",
    "TOOL_SetRandomSeed",
    "TOOL_Ceiling",
    "TOOL_Floor",
    "TOOL_Truncate",
    "TOOL_ClampToZero",
    "TOOL_ReturnFalse",
    "TOOL_ReturnTrue",
    "STR_StringAddChar",
    "STR_StringAddDefine",
    "STR_StringCatDefine",
    "STR_StringDupDefine",
    "STR_StringMatchExtendedInsenCompare",
    "STR_StringMatchInsenCompare",
    "STR_StringMatchExtendedCompare",
    "STR_StringMatchNormalCompare",
    "STR_StringMatch",
    "STR_RemoveWhiteSpaceChars",
    "STR_RemoveNewLine",
    "STR_IsAlpha",
    "STR_IsDigit",
    "STR_AscToDouble",
    "STR_AscToInt",
    "STR_StringToDouble",
    "STR_StringToInt",
    "STR_CharInStringRev",
    "STR_CharInString",
    "STR_StringInString",
    "STR_StringCompareLenInsen",
    "STR_StringCompareLen",
    "STR_StringCompareInsen",
    "STR_StringCompare",
    "STR_StringCopyLen",
    "STR_StringCopyLimit",
    "STR_StringCopy",
    "STR_StringLen",
    "FILE_IsDirectory",
    "FILE_EnumDirectory",
    "FILE_MkDir",
    "FILE_ChDir",
    "FILE_GetDir",
    "FILE_GetProjectDir",
    "FILE_GetWorkingDir",
    "FILE_SplitPathFileExtension",
    "FILE_SplitPathFile",
    "FILE_RemoveExtension",
    "FILE_ExistsFile",
    "FILE_DeleteFile",
    "FILE_RenameFile",
    "FILE_EndOfFile",
    "FILE_GetFileLength",
    "FILE_SetFileOffset",
    "FILE_GetFileOffset",
    "FILE_PrintFileDefine",
    "FILE_WriteText",
    "FILE_ReadText",
    "FILE_WriteBinary",
    "FILE_ReadBinary",
    "FILE_CloseFile",
    "FILE_OpenFileDefine",
    "FILE_RemoveParentDir",
    "FILE_RemoveThisDir",
    "FILE_GetLastSlash",
    "FILE_GetFirstSlash",
    "FILE_AdjustPath",
    "FILE_IsSlash",
    "FILE_ConvertSlashToBackslash",
    "FILE_ConvertBackslashToSlash",
    "TIME_GetTime",
    "TIME_GetDate",
    "SYSINFO_IsCapAvailable",
};

// Returns a count and not just yes or no, so a module entered twice shows up as 2.
// STR_StringCompare gives a non-zero value for equal strings, the opposite of strcmp.
uint32_t Listed(const char *name) {
  EXT_ModuleAccess modules(EXT_ModulePtr);
  uint32_t count = 0;
  for (EXT_ModuleRecord *r = modules.First(); r; r = modules.Next())
    if (STR_StringCompare(r->name, name)) count++;
  return count;
}

// Looks the module up by name alone, with directory and extension left null. The access object is
// already closed when the pointer is returned, so use the record only while its module stays
// loaded.
EXT_ModuleRecord *Record(const char *name) {
  EXT_ModuleAccess modules(EXT_ModulePtr);
  return EXT_GetModuleByPathNameExtension(&modules, nullptr, name, nullptr);
}

// The temporary stream is closed at the end of the statement, so the file is complete before the
// test goes on.
void Touch(const fs::path &path, const char *text = "x") { std::ofstream(path) << text; }
}  // namespace

TEST(KernelSymbolTable, ExportsRunInOrderWithContainersPublished) {
  std::vector<std::string> names;
  for (MODULE_SymbolNode *n = EXT_KernelExportList; n; n = n->next) {
    names.push_back(n->name);
    EXPECT_EQ(n->timesUsed, 0u) << n->name;
    EXPECT_NE(n->address, nullptr) << n->name;
  }
  // Has to stop the test on a mismatch, because the loop below indexes the table with the length
  // of the list.
  ASSERT_EQ(names.size(), sizeof(KernelExportOrder) / sizeof(KernelExportOrder[0]));
  for (size_t i = 0; i < names.size(); i++) EXPECT_EQ(names[i], KernelExportOrder[i]) << i;
  EXPECT_EQ(EXT_KernelExportCount, 199u);
  EXPECT_EQ(EXT_KernelLogList.versionMajor, 1u);
  EXPECT_EQ(EXT_KernelLogList.versionBuild, 5u);
  // importList points to the head pointer of a list; a null head means that the kernel imports
  // nothing.
  EXPECT_EQ(*EXT_KernelLogList.importList, nullptr);

  // For these two data exports the address is the container itself, not the address of the pointer
  // variable that refers to it.
  const struct {
    const char *name;
    const void *container;
  } data[] = {{"EXT_ModulePtr", EXT_ModulePtr}, {"EXT_ModuleDriverPtr", EXT_ModuleDriverPtr}};
  for (const auto &d : data)
    for (MODULE_SymbolNode *n = EXT_KernelExportList; n; n = n->next)
      if (STR_StringCompare(n->name, d.name)) {
        EXPECT_EQ(n->address, d.container) << d.name;
      }
}

TEST(KernelSymbolTable, StaticModulesAreLinkedBeforeMain) {
  // found collects one bit per module: 1 for stest and 2 for stest2, so 3 means that both are
  // linked in. count steps once per node, whatever its name, and has to agree with the list's own
  // counter.
  uint32_t count = 0, found = 0;
  for (MODULE_DescriptorRecord *d = MODULE_StaticModuleList.head; d; d = d->next, count++) {
    if (STR_StringCompare(d->name, "stest")) {
      found |= 1;
      EXPECT_NE(d->update, nullptr);
    }
    if (STR_StringCompare(d->name, "stest2")) {
      found |= 2;
      // A null update entry is valid; a module may have nothing to do on an update.
      EXPECT_EQ(d->update, nullptr);
    }
  }
  EXPECT_EQ(found, 3u);
  EXPECT_EQ(count, MODULE_StaticModuleList.count);
}

TEST_F(ModuleSystem, KernelIsListedFirstAndStartingAgainAddsNothing) {
  EXPECT_EQ(EXT_Startup(), 1u);  // as a restart after a clean-up that stopped half-way does
  EXPECT_EQ(Listed("kernel"), 1u);
  EXT_DriverAccess drivers(EXT_ModuleDriverPtr);
  // Still two after the second start, so the drivers were not installed twice.
  EXPECT_EQ(drivers.GetCount(), 2u);
  EXPECT_STREQ(drivers.First()->extension, "obj");
  EXPECT_STREQ(drivers.Next()->extension, "dll");
  // Ends the access to the driver list before EXT_DelModule is called, which would otherwise run
  // with it still open.
  drivers.Close();
  // The kernel's record has an empty extension, and no driver answers to that, so the removal
  // fails and the kernel stays listed.
  EXPECT_EQ(EXT_DelModule("kernel", EXT_ModeStrict), 0u);
  EXPECT_NE(Take().find("No registered module driver for extension \"\" for module \"kernel\".\n"), std::string::npos);
  EXPECT_EQ(Listed("kernel"), 1u);
}

TEST_F(ModuleSystem, StaticModuleLoadsUpdatesReportsAndUnloads) {
  // No extension is given, yet the record ends up with "obj", taken from the driver that found the
  // module. The directory is empty, which is why the "already loaded" message further down shows
  // empty brackets.
  ASSERT_EQ(EXT_AddModule("stest", EXT_ModeStrict), 1u) << Take();
  EXT_ModuleRecord *r = Record("stest");
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->extension, "obj");
  EXPECT_STREQ(r->directory, "");
  // The counter lives in the module's own code inside this program, so only the difference is
  // checked.
  uint32_t before = STEST_Updates;
  EXPECT_EQ(EXT_Update(), 1u);
  EXPECT_EQ(STEST_Updates, before + 1);
  // The kernel is listed as well but is not counted as updated.
  EXPECT_EQ(EXT_GetUpdatedCount(), 1u);
  ASSERT_EQ(EXT_AddModule("stest2.obj", EXT_ModeStrict), 1u);
  EXPECT_EQ(EXT_Update(), 1u);
  EXPECT_EQ(EXT_GetUpdatedCount(), 1u);  // stest2 has no update entry

  // Throws away earlier output, because the next check compares the whole text and not just a part
  // of it.
  Take();
  EXPECT_EQ(EXT_ModuleInfo("stest"), 1u);
  EXPECT_EQ(Take(), "Module \"stest\"\n1) Export: \"STEST_Value\"\n2) Export: \"STEST_Shared\"\n");
  EXPECT_EQ(EXT_AddModule("stest", EXT_ModeStrict), 0u);
  EXPECT_NE(Take().find("Module \"stest\" () already loaded.\n"), std::string::npos);

  EXPECT_EQ(EXT_DelModule("stest", EXT_ModeStrict), 1u);
  EXPECT_EQ(Listed("stest"), 0u);
  // Removing a module that is not loaded succeeds with a warning, whereas loading one twice fails.
  EXPECT_EQ(EXT_DelModule("stest", EXT_ModeStrict), 1u);
  EXPECT_NE(Take().find("Warning, User, Module \"stest\" not found.\n"), std::string::npos);
}

TEST_F(ModuleSystem, DllModuleBindsUpdatesAndUnloads) {
  std::string path = TestDll("testmod");
  // Starting value for two checks: one more use while the module is loaded, and the same number
  // again after its removal.
  uint32_t printUses = KernelUses("GUI_PrintColorDefine");
  ASSERT_EQ(EXT_AddModule(path.c_str(), EXT_ModeStrict), 1u) << Take();
  EXPECT_NE(Take().find("[testmod] startup\n"), std::string::npos);  // printed through its import
  EXPECT_EQ(KernelUses("GUI_PrintColorDefine"), printUses + 1);
  // EXT_GetSymbol adds a use that EXT_FreeSymbol has to give back. The returned pointers lead into
  // the library and must not be called once it is unloaded.
  auto isBound = (uint32_t(*)())EXT_GetSymbol("TESTMOD_IsBound");
  auto updates = (uint32_t(*)())EXT_GetSymbol("TESTMOD_GetUpdates");
  ASSERT_TRUE(isBound && updates);
  EXPECT_EQ(isBound(), 1u);
  EXT_Update();
  EXT_Update();
  EXPECT_EQ(updates(), 2u);

  // Strict removal is refused while its exports are in use.
  EXPECT_EQ(EXT_DelModule("testmod", EXT_ModeStrict), 0u);
  EXPECT_NE(Take().find("Module \"testmod\" is still used by other modules.\n"), std::string::npos);
  EXPECT_EQ(EXT_FreeSymbol("TESTMOD_IsBound"), 1u);
  EXPECT_EQ(EXT_FreeSymbol("TESTMOD_GetUpdates"), 1u);
  EXPECT_EQ(EXT_FreeSymbol("TESTMOD_GetUpdates"), 0u);  // no use left: the count stays 0

  EXPECT_EQ(EXT_AddModule(path.c_str(), EXT_ModeStrict), 0u);
  std::string directory = fs::path(path).parent_path().string();
  EXPECT_NE(Take().find("Module \"testmod\" (" + directory + ") already loaded.\n"), std::string::npos);
  // The full path names the same module as the bare name did in the refused removal above; this
  // time no use is left to block it.
  EXPECT_EQ(EXT_DelModule(path.c_str(), EXT_ModeStrict), 1u) << Take();
  EXPECT_EQ(Listed("testmod"), 0u);
  EXPECT_EQ(KernelUses("GUI_PrintColorDefine"), printUses);
}

// The cases fail at different stages: a missing base export, a failing startup, no driver that
// finds the module, an unknown extension, and a file that is not a library. With "broken.dll" the
// driver is fixed by the extension and the load error is reported; plain "broken" ends in "not
// found" although the file exists.
TEST_F(ModuleSystem, BadModulesAreRefusedAndLeaveNothingListed) {
  Touch(dir / "broken.dll", "not a shared object");
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {TestDll("nocleanup"), "Failed to load base exports of module \"nocleanup\".\n"},
      {TestDll("failstart"), "Error, Administrator, Startup failed of module \"failstart\".\n"},
      {"nosuch", "Error, User, Driver for module \"nosuch\" not found.\n"},
      {"nosuch.zip", "No registered module driver for extension \"zip\" for module \"nosuch\".\n"},
      {"broken.dll", "Failed to load module \"broken.dll\".\n"},
      {"broken", "Driver for module \"broken\" not found.\n"},
  };
  uint32_t printUses = KernelUses("GUI_PrintColorDefine");
  for (const auto &c : cases) {
    EXPECT_EQ(EXT_AddModule(c.path.c_str(), EXT_ModeStrict), 0u) << c.path;
    EXPECT_NE(Take().find(c.message), std::string::npos) << c.path;
    EXPECT_EQ(KernelUses("GUI_PrintColorDefine"), printUses) << c.path;  // imports given back
  }
  EXT_ModuleAccess modules(EXT_ModulePtr);
  // The one remaining entry is the kernel.
  EXPECT_EQ(modules.GetCount(), 1u);
}

TEST_F(ModuleSystem, AnOrdinalInPlaceOfANameFindsNothing) {
  // Module files here export by name only; a small number is never read as a name.
  const char *ordinal = reinterpret_cast<const char *>(static_cast<uintptr_t>(7));
  EXPECT_EQ(STCOBJ_GetSymbol(MODULE_StaticModuleList.head, ordinal), nullptr);
  // Loaded straight through the driver function, so there is no module record to clean it up and
  // the test has to free the handle itself.
  void *library = WINDLL_Load(TestDll("testmod").c_str());
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(WINDLL_GetSymbol(library, ordinal), nullptr);
  // A real name is found through the same handle, so the null above is due to the ordinal and not
  // to a bad library.
  EXPECT_NE(WINDLL_GetSymbol(library, "MODULE_Startup"), nullptr);
  WINDLL_Free(library);
}

TEST_F(ModuleSystem, ImportBindsToTheFirstExporterAndUnbindingClearsTheSlot) {
  ASSERT_EQ(EXT_AddModule("stest", EXT_ModeStrict), 1u);
  ASSERT_EQ(EXT_AddModule("stest2", EXT_ModeStrict), 1u);
  // In an import node the address says where to store the result: binding writes the export's
  // address into slot, and unbinding sets it back to null.
  void *slot = nullptr;
  MODULE_SymbolNode import = {"STEST_Shared", &slot, 0, nullptr};
  MODULE_SymbolNode *imports = &import;
  // Both number pointers in info refer to this zero, although the import list holds one node. The
  // calls below still find that node by following the list.
  uint32_t none = 0;
  MODULE_SymbolNode *noExports = nullptr;
  MODULE_LogListRecord info = {1, 23, 35, &none, &noExports, &none, &imports};
  // A hand-made record that is never added to the module list. Only the name and the log list are
  // filled in, and the name is a literal, so it must not be passed to anything that frees it.
  EXT_ModuleRecord record = {};
  record.name = (char *)"importer";
  record.baseExports[EXT_BaseLogList] = &info;

  Take();
  // Resolving comes first and checks that the names can be found; binding then fills the slots.
  EXPECT_EQ(EXT_ResolveSymbols(&record), 1u);
  EXPECT_EQ(EXT_BindImports(&record), 1u);
  // stest was added before stest2, so its function is the one bound. The other exporter only leads
  // to the warning checked below.
  EXPECT_EQ(slot, (void *)&STEST_Shared);
  EXPECT_EQ(import.timesUsed, 1u);
  std::string report = Take();
  EXPECT_NE(report.find("Warning, Developer, Symbol \"STEST_Shared\""), std::string::npos) << report;
  EXPECT_EQ(report.find("rebind"), std::string::npos) << report;
  EXPECT_EQ(EXT_DelModule("stest", EXT_ModeStrict), 0u);  // its export is bound

  EXPECT_EQ(EXT_UnbindImports(&record), 1u);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(import.timesUsed, 0u);
  EXPECT_EQ(EXT_DelModule("stest", EXT_ModeStrict), 1u) << Take();

  import.name = "NOT_Exported";
  Take();
  // A name that nobody exports makes resolving fail, and the exact comparison shows that nothing
  // else is printed.
  EXPECT_EQ(EXT_ResolveSymbols(&record), 0u);
  EXPECT_EQ(Take(), "Failed to resolve symbol \"NOT_Exported\".\n");
}

// The working directory is cut off the front only where a whole component ends. With /tmp/a as
// working directory, /tmp/a/sub/test.dll gives "sub", but /tmp/ashop/x.dll keeps "/tmp/ashop".
// Only the last dot starts the extension, so a.b.dll has the name "a.b", and a backslash separates
// like a slash.
TEST_F(ModuleSystem, PathsAreSplitByWholeComponents) {
  std::string w = dir.string();
  fs::create_directories(dir / "sub");
  const struct {
    std::string path, directory, name, extension;
  } cases[] = {
      {"math", "", "math", ""},
      {"sub/test.dll", "sub", "test", "dll"},
      {w + "/sub/test.dll", "sub", "test", "dll"},
      {w + "shop/x.dll", w + "shop", "x", "dll"},
      {"/opt/mods/a.b.dll", "/opt/mods", "a.b", "dll"},
      {"sub\\win.dll", "sub", "win", "dll"},
  };
  for (const auto &c : cases) {
    char *d, *n, *e;
    // Has to stop the test on failure, since the three pointers are not initialised before the
    // call.
    ASSERT_EQ(EXT_GetModulePathNameExtension(c.path.c_str(), &d, &n, &e), 1u) << c.path;
    EXPECT_EQ(std::string(d), c.directory) << c.path;
    EXPECT_EQ(std::string(n), c.name) << c.path;
    EXPECT_EQ(std::string(e), c.extension) << c.path;
    // The caller owns all three strings, also the empty ones.
    MEM_FreeMem(&d);
    MEM_FreeMem(&n);
    MEM_FreeMem(&e);
  }
}

// The next number is one above the highest found on a file. backup2.dll gives 2, Backup7.txt gives
// 7 as neither case nor extension matters, and backup9 is a directory and is passed over, so the
// old library becomes backup8.dll. repl.mod then takes the name repl.dll.
TEST_F(ModuleSystem, ReplacementTakesTheNextBackupNumber) {
  fs::copy_file(TestDll("testmod"), dir / "repl.dll");
  fs::copy_file(TestDll("testmod"), dir / "repl.mod");
  Touch(dir / "backup2.dll");
  Touch(dir / "Backup7.txt");
  fs::create_directory(dir / "backup9");
  ASSERT_EQ(EXT_AddModule("repl.dll", EXT_ModeStrict), 1u) << Take();
  EXPECT_EQ(EXT_UpdateModule("repl"), 1u) << Take();
  EXPECT_TRUE(fs::exists(dir / "backup8.dll"));
  EXPECT_TRUE(fs::exists(dir / "repl.dll"));
  EXPECT_FALSE(fs::exists(dir / "repl.mod"));
  EXPECT_EQ(Listed("repl"), 1u);
  EXPECT_STREQ(Record("repl")->extension, "dll");

  // Without a replacement file the module stays loaded.
  EXPECT_EQ(EXT_UpdateModule("repl"), 0u);
  EXPECT_NE(Take().find("New module \"" + dir.string() + "/repl.mod\" for updating does not exist.\n"),
            std::string::npos);
  EXPECT_EQ(Listed("repl"), 1u);
}

TEST_F(ModuleSystem, RemainingModuleThatCannotBeRemovedIsReportedNotFatal) {
  ASSERT_EQ(EXT_AddModule("stest", EXT_ModeStrict), 1u);
  // Holds a use of the export on purpose, which keeps the clean-up from removing stest.
  ASSERT_NE(EXT_GetSymbol("STEST_Value"), nullptr);
  Take();
  EXPECT_EQ(EXT_CleanupModules(), 0u);
  EXPECT_NE(Take().find("Error, Administrator, Failed to remove remaining module \"stest\".\n"), std::string::npos);
  EXPECT_EQ(Listed("stest"), 1u);
  EXPECT_EQ(EXT_FreeSymbol("STEST_Value"), 1u);
  // With the use given back, a second clean-up finishes the job; the kernel itself stays listed.
  EXPECT_EQ(EXT_CleanupModules(), 1u);
  EXPECT_EQ(Listed("stest"), 0u);
  EXPECT_EQ(Listed("kernel"), 1u);
}

TEST_F(ModuleSystem, FailedReplacementRenameKeepsTheModuleInUse) {
  fs::copy_file(TestDll("testmod"), dir / "repl.dll");
  fs::copy_file(TestDll("testmod"), dir / "repl.mod");
  // No file carries a backup number here, so the next one is 1, and the rename to backup1.dll runs
  // into this directory.
  fs::create_directory(dir / "backup1.dll");  // directories do not count, so the rename meets it
  ASSERT_EQ(EXT_AddModule("repl.dll", EXT_ModeStrict), 1u) << Take();
  EXPECT_EQ(EXT_UpdateModule("repl"), 0u);
  std::string report = Take();
  EXPECT_NE(report.find("Warning, Developer, Failed to replace module " + dir.string() + "/repl.dll with " +
                        dir.string() + "/repl.mod.\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(Listed("repl"), 1u) << report;
  EXPECT_TRUE(fs::is_regular_file(dir / "repl.dll"));
  EXPECT_TRUE(fs::is_regular_file(dir / "repl.mod"));
  // Being listed is not enough: the module must also answer calls. One update gives a count of 1.
  auto updates = (uint32_t(*)())EXT_GetSymbol("TESTMOD_GetUpdates");
  ASSERT_NE(updates, nullptr);
  EXT_Update();
  EXPECT_EQ(updates(), 1u);
  // Gives back the use taken above, which would otherwise block a strict removal.
  EXT_FreeSymbol("TESTMOD_GetUpdates");
}
