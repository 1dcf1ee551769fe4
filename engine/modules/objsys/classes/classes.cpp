// The steps of the module glue that every module with classes shares: registering its classes
// and methods with the object system at start-up and removing them at clean-up.
#include "modules/objsys/classes/classes.h"
#include "kernel/error/error.h"
#include "kernel/gui/gui.h"
#include "kernel/gui/guistring.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/path/path.h"
#include <string>

namespace {

// Source of the messages from MODULE_InstallClassMethod, which is given no glue record and so has
// no module name to report under.
const char ModuleSource[] = "shared/module";

// The glue's own failures name the module as their source.
void ReportModule(const MODULE_ClassGlueRecord *glue, uint16_t line, const char *function, const char *text) {
  ERR_PushMessageDefine(glue->name, line, function, ERR_Error, ERR_Administrator, text);
}

// A method that cannot be installed leaves the module unusable: the kernel stops the engine.
uint32_t FailInstall(uint16_t line, const char *before, const char *name) {
  GUI_StringClass text;
  text.AddString(before).AddChar('"').AddString(name ? name : "").AddString("\".\n");
  ERR_PushMessageDefine(ModuleSource, line, "MODULE_InstallClassMethod", ERR_CriticalError, ERR_Administrator,
                        text.GetData());
  return 0;
}

// An absent step counts as a success, so callers need no null test of their own.
uint32_t RunStep(MODULE_Entry step) { return step ? step() : 1; }

}  // namespace

uint32_t MODULE_AddClassList(const MODULE_ClassRecord *record) {
  if (!record) return 1;
  // The list runs from the record written last to the first, so recursing before registering puts
  // parents in first. With IspClass written before IspInterfaceClass, the list starts at
  // IspInterfaceClass, yet IspClass is added first. The depth is one call per class.
  uint32_t result = MODULE_AddClassList(record->next);
  // OBJSYS_AddClass looks up any parent that is not null, so "" must become null or the class
  // would fail with a parent not found.
  const char *parent = record->parent && record->parent[0] ? record->parent : nullptr;
  if (!OBJSYS_AddClass(record->name, parent)) result = 0;
  return result;
}

uint32_t MODULE_InstallClassMethod(const char *className, const char *methodName, OBJSYS_MethodHandler handler,
                                   uint32_t level) {
  OBJSYS_ClassList *list = *OBJSYS_ClassPtr;
  if (!list) return FailInstall((uint16_t)__LINE__, "Failed to get class ", className);
  // The guard lives until the return, so the record found by name cannot be removed by another
  // holder of the lock before the method is added.
  OBJSYS_ClassGuard guard(list, "MODULE_InstallClassMethod");
  OBJSYS_ClassRecord *record = nullptr;
  if (!OBJSYS_GetClass(&guard, className, &record))
    return FailInstall((uint16_t)__LINE__, "Failed to get class ", className);
  if (!OBJSYS_AddMethod(record, methodName, handler, level))
    return FailInstall((uint16_t)__LINE__, "Failed to add method ", methodName);
  return 1;
}

uint32_t MODULE_InstallMethodList(const MODULE_MethodRecord *record) {
  // Methods installed before a failure stay in their class's table; they are freed when that class
  // is deleted.
  for (; record; record = record->next)
    if (!MODULE_InstallClassMethod(record->classRecord->name, record->name, record->handler, record->level)) return 0;
  return 1;
}

uint32_t MODULE_RemoveClassList(const MODULE_ClassRecord *record) {
  for (; record; record = record->next)
    if (!OBJSYS_DelClass(record->name)) return 0;
  return 1;
}

uint32_t MODULE_DelServiceObject(const char *path, uint32_t (*run)(const char *commandLine)) {
  if (path == nullptr || run == nullptr) return 0;
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), id = OBJSYS_ClearObjectId();
  // The id only shows that the object exists; the deletion below goes by path and name.
  if (!OBJSYS_GetObjectByPath(&root, path, &id)) return 1;
  const std::string whole = path;
  // Splits at the last slash: "~/Kernel" gives parent "~" and name "Kernel", so the line run is
  // "~/DelObject Kernel;". A path without a slash leaves the parent empty, and the line starts
  // with "/DelObject".
  const size_t slash = whole.rfind('/');
  const std::string parent = slash == std::string::npos ? std::string() : whole.substr(0, slash);
  const std::string name = slash == std::string::npos ? whole : whole.substr(slash + 1);
  return run((parent + "/DelObject " + name + ";").c_str());
}

uint32_t MODULE_AddServiceObjectDefine(const char *commandLine, const char *path, uint32_t (*run)(const char *),
                                       uint32_t (*find)(OBJSYS_ObjectIdClass *, const char *), OBJSYS_ObjectIdClass *id,
                                       const char *addFailed, const char *getFailed, const char *file, uint16_t line,
                                       const char *function) {
  if (commandLine == nullptr || path == nullptr || run == nullptr || find == nullptr || id == nullptr) return 0;
  // The result is kept only to choose the messages; success depends on the look-up alone.
  const uint32_t added = run(commandLine);
  if (find(id, path)) return 1;
  if (!added) ERR_PushMessageDefine(file, line, function, ERR_CriticalError, ERR_Administrator, addFailed);
  ERR_PushMessageDefine(file, line, function, ERR_CriticalError, ERR_Administrator, getFailed);
  return 0;
}

uint32_t MODULE_StartupClasses(const MODULE_ClassGlueRecord *glue) {
  // Without its own first step (the object system's class list) nothing after it can work.
  if (!RunStep(glue->firstStep)) return 0;
  // The glue holds the address of each list head, not its value, so the lists are read here as
  // they stand after the records have linked themselves.
  MODULE_ClassRecord *classes = glue->classList ? *glue->classList : nullptr;
  MODULE_MethodRecord *methods = glue->methodList ? *glue->methodList : nullptr;
  if (!MODULE_AddClassList(classes)) {
    ReportModule(glue, (uint16_t)__LINE__, "MODEXT_Startup", "Failed to install classes.\n");
    return 0;
  }
  if (!MODULE_InstallMethodList(methods)) {
    ReportModule(glue, (uint16_t)__LINE__, "MODEXT_Startup", "Failed to install class methods.\n");
    return 0;
  }
  // A failed start-up gives 0 even when the classes are then removed without trouble.
  if (RunStep(glue->startup)) return 1;
  if (!MODULE_RemoveClassList(classes))
    ReportModule(glue, (uint16_t)__LINE__, "MODEXT_Startup", "Failed to remove classes.\n");
  return 0;
}

uint32_t MODULE_CleanupClasses(const MODULE_ClassGlueRecord *glue) {
  // The module's own clean-up comes first, while its classes and methods are still registered, so
  // it can still delete its objects through them. A failure is remembered in the result but does
  // not stop the later steps.
  uint32_t result = RunStep(glue->cleanup);
  if (!MODULE_RemoveClassList(glue->classList ? *glue->classList : nullptr)) {
    ReportModule(glue, (uint16_t)__LINE__, "MODEXT_Cleanup", "Failed to remove classes.\n");
    result = 0;
  }
  // Runs even when classes could not be removed; the object system's last step frees those still
  // in the list.
  if (!RunStep(glue->lastStep)) result = 0;
  return result;
}
