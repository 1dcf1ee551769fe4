// The Kernel object's reports: module drivers, modules, objects, classes, text files, the message
// stack, the message levels and the memory figures, answered to the caller line by line.
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/file/file.h"
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"
#include "modules/krnlco/call.h"
#include "modules/krnlco/krnlco.h"
#include "modules/krnlco/krnlco_internal.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/class/class.h"

namespace {

// The names of the message levels, in the order of the level switches.
const char *const LevelNames[ERR_LevelCount] = {"User", "Administrator", "Developer", "Debug"};

// The memory lines: label and figure.
struct MemoryLine {
  // Printed exactly as written; the padding before the colon lines up the figures of the report.
  const char *label;
  // Yields a size in bytes. The 32-bit result limits a line to 4095 mb, and KernelClass_MemoryInfo
  // alone turns bytes into larger units.
  uint32_t (*figure)();
};
// A plain function of the type MemoryLine::figure stores; the result of the call is converted to
// uint32_t on return.
uint32_t CurrentBytes() { return MEM_GetCurrentBytes(); }
uint32_t MaxPeakBytes() { return MEM_GetMaxPeakBytes(); }
// The order here is the order of the printed lines. KernelClass_MemoryInfo takes its loop bounds
// from this table, so a new line needs only a new entry.
const MemoryLine MemoryLines[] = {
    {"Total virtual memory      : ", MEM_GetTotalMemory}, {"Total physical memory     : ", MEM_GetTotalPhysicalMemory},
    {"Free memory               : ", MEM_GetFreeMemory},  {"Current allocated memory  : ", CurrentBytes},
    {"Max peak allocated memory : ", MaxPeakBytes},
};

// A text of a fixed-size field that need not end in a zero byte.
std::string FieldText(const char *field, size_t size) { return std::string(field, strnlen(field, size)); }

// The path to open for a name given to Type: the resolved path when it lies below the kernel's
// working directory, else "" (names outside it, links leading out of it included, are refused).
std::string ResolveBelowWorkingDir(const char *name) {
  namespace fs = std::filesystem;
  const char *workingDir = FILE_GetWorkingDir();
  // Without a working directory there is no base to compare with, so every name is refused rather
  // than every name accepted.
  if (workingDir == nullptr || workingDir[0] == 0 || name[0] == 0) return "";
  // The overloads taking an error code report failure through it instead of throwing; each call
  // overwrites it, hence the test after each one.
  std::error_code error;
  // Links in the existing part of the path are resolved and the rest is only normalised, so a
  // missing file gets through here and fails later at opening.
  const fs::path base = fs::weakly_canonical(fs::path(workingDir), error);
  if (error) return "";
  // A relative name is completed with the current directory of the process; an absolute one stays
  // as it is and must pass the same test below.
  const fs::path absolute = fs::absolute(fs::path(name), error);
  if (error) return "";
  const fs::path file = fs::weakly_canonical(absolute, error);
  if (error) return "";
  // This compares path components only and never looks at the disk, which is why both sides had to
  // be made canonical first. With base /a/b, the file /a/b/c/d.txt gives c/d.txt, /a/x gives ../x
  // and /a/b itself gives a single dot.
  const fs::path relative = file.lexically_relative(base);
  // Whole components are compared, so a file whose name merely begins with two dots is still
  // accepted. The result is empty when the two paths have no common root.
  if (relative.empty() || *relative.begin() == "." || *relative.begin() == "..") return "";
  // The resolved path is returned, not the name as given, so the file opened is the one that was
  // tested.
  return file.string();
}

}  // namespace

uint32_t KernelClass_ModuleDrvList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                   OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const KCO_Call call{object, source, classRecord, block};
  // The access object lives until the function returns, so the replies are sent while the driver
  // list is still held.
  MEM_ReadAccessSllClass<EXT_ModuleDriverRecord> drivers(EXT_ModuleDriverPtr, "KernelClass_ModuleDrvList");
  for (EXT_ModuleDriverRecord *driver = drivers.First(); driver; driver = drivers.Next())
    call.Reply(FieldText(driver->description, sizeof(driver->description)) + " for extension " +
               FieldText(driver->extension, sizeof(driver->extension)) + "\n");
  call.Reply("\n");
  return 1;
}

uint32_t KernelClass_ModuleList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const KCO_Call call{object, source, classRecord, block};
  const char *workingDir = FILE_GetWorkingDir();
  EXT_ModuleAccess modules(EXT_ModulePtr, "KernelClass_ModuleList");
  for (EXT_ModuleRecord *module = modules.First(); module; module = modules.Next()) {
    // A module without a name is still listed, with an empty one.
    const std::string name = module->name ? module->name : "";
    // The loader keeps an empty directory for a module of the working directory itself.
    const std::string directory = module->directory && module->directory[0] ? module->directory : ".";
    // A waiting replacement file "<name>.mod" beside the module marks it, whatever its date.
    const std::string replacement =
        std::string(workingDir ? workingDir : "") + "/" + directory + "/" + name.substr(0, name.find('.')) + ".mod";
    // May be null; the line then shows zeros, so each module gets a line of the same shape.
    const MODULE_LogListRecord *info = module->Info();
    std::string line = name + " (" + directory + ")" + " version ";
    if (info != nullptr) {
      line += std::to_string(info->versionMajor) + "." + std::to_string(info->versionMinor) + "." +
              std::to_string(info->versionBuild);
      line += "  exp " + std::to_string(info->exportCount ? *info->exportCount : 0);
      line += "  imp " + std::to_string(info->importCount ? *info->importCount : 0);
    } else {
      line += "0.0.0  exp 0  imp 0";
    }
    // The name is cut at its first dot: "abc.x.so" in directory "lib" is checked as "lib/abc.mod"
    // below the working directory. A name without a dot is used whole.
    if (FILE_ExistsFile(replacement.c_str())) line += "   module is not uptodate !!!";
    call.Reply(line + "\n");
  }
  return 1;
}

uint32_t KernelClass_ObjectCount(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const KCO_Call call{object, source, classRecord, block};
  call.Reply("There exist " + std::to_string(OBJSYS_GetNumberOfObjects()) + " local objects.\n");
  return 1;
}

uint32_t KernelClass_ClassList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const KCO_Call call{object, source, classRecord, block};
  OBJSYS_ClassList *list = *OBJSYS_ClassPtr;
  // Before the list exists there is nothing to guard or to print, and the request still counts as
  // answered.
  if (list == nullptr) return 1;
  OBJSYS_ClassGuard classes(list, "KernelClass_ClassList");
  for (OBJSYS_ClassRecord *record = classes.First(); record; record = classes.Next()) {
    call.Reply(std::string(record->name) + " ");
    // Follows the parent links up to the class without one. A class C derived from B, itself
    // derived from A, gives "C => B => A", put together from several replies and ended by the
    // single line break after the loop.
    for (const OBJSYS_ClassRecord *parent = record->parent; parent; parent = parent->parent) {
      call.Reply("=> ");
      call.Reply(std::string(parent->name) + " ");
    }
    call.Reply("\n");
  }
  return 1;
}

uint32_t KernelClass_Type(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block) {
  const KCO_Call call{object, source, classRecord, block};
  const OBJSYS_Words words(call.block);
  // Only words that cannot be read give 0; wrong usage and a file that cannot be opened are told
  // to the caller by a reply and return 1.
  if (!words.IsValid()) return 0;
  if (words.Count() != 1) {
    call.Reply("Usage: Type TextFile\n");
    return 1;
  }
  // Quotes the name as the caller gave it and serves both failures below, so a refused path reads
  // the same as a missing file.
  const std::string failed = std::string("Failed to open file \"") + words[0] + "\".\n";
  const std::string path = ResolveBelowWorkingDir(words[0]);
  if (path.empty()) {
    call.Reply(failed);
    return 1;
  }
  FILE_Handle *file = FILE_OpenFile(path.c_str(), FILE_ModeRead | FILE_ModeText);
  if (file == nullptr) {
    call.Reply(failed);
    return 1;
  }
  // The text is passed on piece by piece, so the memory needed does not grow with the file.
  char piece[1024];
  while (FILE_ReadText(piece, sizeof(piece), file)) call.Reply(piece);
  FILE_CloseFile(file);
  return 1;
}

uint32_t KernelClass_MessageStack(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const KCO_Call call{object, source, classRecord, block};
  const char banner[] = "\n*** message stack ***\n\n";
  // Taken before the banner and held to the end, so the test for an empty stack and the walk see
  // the stack under one access.
  MEM_ReadAccessSllClass<ERR_MessageRecord> stack(ERR_MessageStackPtr, "KernelClass_MessageStack");
  call.Reply(banner);
  if (stack.IsEmpty()) call.Reply("(empty)\n");
  for (ERR_MessageRecord *record = stack.First(); record; record = stack.Next()) ERR_PrintMessage(record);
  call.Reply(banner);
  return 1;
}

uint32_t KernelClass_MessageLevel(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const KCO_Call call{object, source, classRecord, block};
  const OBJSYS_Words words(call.block);
  if (!words.IsValid()) return 0;
  // No words lists the levels, two words set one; any other number gets the usage line before the
  // levels are locked for writing.
  if (words.Count() != 0 && words.Count() != 2) {
    call.Reply("Usage: MessageLevel levelname on|off\n");
    return 1;
  }
  MEM_WriteAccessArrayClass<uint32_t> levels(ERR_LevelPtr, "KernelClass_MessageLevel");
  // The index runs over both the level switches and LevelNames, so the shorter of the two sets the
  // limit.
  const uint32_t count = levels.GetCount() < ERR_LevelCount ? levels.GetCount() : ERR_LevelCount;
  if (words.Count() == 0) {
    for (uint32_t i = 0; i < count; i++)
      call.Reply(std::string("Level  ") + LevelNames[i] + "  " + (levels[i] ? "on" : "off") + "\n");
    return 1;
  }
  const std::string name = words[0], state = words[1];
  // The comparison is exact and depends on case: "Debug" is found, "debug" ends in the reply after
  // the loop. An unknown switch word leaves the level as it was.
  for (uint32_t i = 0; i < count; i++) {
    if (name != LevelNames[i]) continue;
    if (state == "on")
      levels[i] = 1;
    else if (state == "off")
      levels[i] = 0;
    else
      call.Reply("Unknown switch \"" + state + "\".\n");
    return 1;
  }
  call.Reply("Levelname \"" + name + "\" not found.\n");
  return 1;
}

uint32_t KernelClass_MemoryInfo(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const KCO_Call call{object, source, classRecord, block};
  uint64_t figures[sizeof(MemoryLines) / sizeof(MemoryLines[0])];
  // All figures are read before the first reply is built, since the strings of the replies
  // allocate memory themselves and could shift the figures still to be read.
  for (size_t i = 0; i < sizeof(figures) / sizeof(figures[0]); i++) figures[i] = MemoryLines[i].figure();
  // Both numbers state the whole size, each rounded down: 1610612736 bytes print as "1536 mb,
  // 1572864 kb".
  for (size_t i = 0; i < sizeof(figures) / sizeof(figures[0]); i++)
    call.Reply(std::string(MemoryLines[i].label) + std::to_string(figures[i] >> 20) + " mb, " +
               std::to_string(figures[i] >> 10) + " kb\n");
  return 1;
}
