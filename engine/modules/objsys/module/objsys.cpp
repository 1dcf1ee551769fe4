// The object-system module "objsys": its classes, methods and exports, and the start-up and
// clean-up chains that make and remove the object tree's fixed objects.
#include <cstring>
#include <string>
#include <vector>

#include "kernel/error/error.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/cast/cast.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/filexfer/filexfer.h"
#include "modules/objsys/listing/listing.h"
#include "modules/objsys/login/login.h"
#include "modules/objsys/machine/machine.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/objectid/objectid.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/remote/remote.h"
#include "modules/objsys/reply/reply.h"
#include "modules/objsys/root/root.h"
#include "modules/objsys/transfer/transfer.h"
#include "modules/objsys/update/update.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/module/objsys.h"

namespace {

// Describes the object system to the module glue as tables of classes, methods and exports, and
// supplies the four steps that bring it up and take it down. CreateContext makes the lists that
// registration relies on, StartupObjectSystem builds the fixed objects, CleanupObjectSystem takes
// objects and classes away again, and DestroyContext frees the lists. The steps share keptClasses
// and keptMethods, which carry the glue's record lists over a clean-up so that the module can
// start again. They are declared here because the step macro names them before their definitions.
uint32_t CreateContext();
uint32_t DestroyContext();
uint32_t StartupObjectSystem();
uint32_t CleanupObjectSystem();

}  // namespace

// BaseClass is the parent of the other three, named as text that the compiler does not check, so
// renaming a class means changing these strings too. A method row gives the class, the name
// callers use, the handler and the access level. The level belongs to the row and not to the name:
// "Name" is user level in BaseClass and MachineClass but system level in RootClass. Two exports,
// OBJSYS_ClassPtr and OBJSYS_TransferDriverPtr, publish the address of a variable under an
// explicit name.
MODULE_BEGIN_CLASSES
MODULE_CLASS(BaseClass, "")
MODULE_CLASS(RootClass, "BaseClass")
MODULE_CLASS(MachineClass, "BaseClass")
MODULE_CLASS(NetworkClass, "BaseClass")
MODULE_END_CLASSES

MODULE_BEGIN_METHODS
MODULE_METHOD(BaseClass, "Create", BaseClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(BaseClass, "Startup", BaseClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(BaseClass, "Update", BaseClass_Update, OBJSYS_LevelSystem)
MODULE_METHOD(BaseClass, "Cleanup", BaseClass_Cleanup, OBJSYS_LevelSystem)
MODULE_METHOD(BaseClass, "Remove", BaseClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(BaseClass, "GetObjectId", BaseClass_GetObjectId, OBJSYS_LevelSystem)
MODULE_METHOD(BaseClass, "GetMethod", BaseClass_GetMethod, OBJSYS_LevelSystem)
MODULE_METHOD(BaseClass, "AddObject", BaseClass_AddObject, OBJSYS_LevelUser)
MODULE_METHOD(BaseClass, "DelObject", BaseClass_DelObject, OBJSYS_LevelUser)
MODULE_METHOD(BaseClass, "DelChildren", BaseClass_DelChildren, OBJSYS_LevelUser)
MODULE_METHOD(BaseClass, "Name", BaseClass_Name, OBJSYS_LevelUser)
MODULE_METHOD(BaseClass, "MethodList", BaseClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(BaseClass, "ObjectList", BaseClass_ObjectList, OBJSYS_LevelUser)
MODULE_METHOD(BaseClass, "MemoryUsageSnapshot", BaseClass_MemoryUsageSnapshot, OBJSYS_LevelUser)
MODULE_METHOD(BaseClass, "MemoryUsage", BaseClass_MemoryUsage, OBJSYS_LevelUser)
MODULE_METHOD(BaseClass, "MemoryList", BaseClass_MemoryList, OBJSYS_LevelUser)
MODULE_METHOD(RootClass, "Create", RootClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(RootClass, "Remove", RootClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(RootClass, "Startup", RootClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(RootClass, "Cleanup", RootClass_Cleanup, OBJSYS_LevelSystem)
MODULE_METHOD(RootClass, "GetObjectId", RootClass_GetObjectId, OBJSYS_LevelSystem)
MODULE_METHOD(RootClass, "AddObject", RootClass_AddObject, OBJSYS_LevelSystem)
MODULE_METHOD(RootClass, "DelObject", RootClass_DelObject, OBJSYS_LevelSystem)
MODULE_METHOD(RootClass, "AddMachine", RootClass_AddMachine, OBJSYS_LevelSystem)
MODULE_METHOD(RootClass, "DelMachine", RootClass_DelMachine, OBJSYS_LevelSystem)
MODULE_METHOD(RootClass, "SetMachine", RootClass_SetMachine, OBJSYS_LevelSystem)
MODULE_METHOD(RootClass, "CheckIn", RootClass_CheckIn, OBJSYS_LevelSystem)
MODULE_METHOD(RootClass, "CheckOut", RootClass_CheckOut, OBJSYS_LevelSystem)
MODULE_METHOD(RootClass, "Name", RootClass_Name, OBJSYS_LevelSystem)
MODULE_METHOD(RootClass, "MethodList", RootClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(RootClass, "Refresh", RootClass_Refresh, OBJSYS_LevelUser)
MODULE_METHOD(RootClass, "Ping", RootClass_Ping, OBJSYS_LevelUser)
MODULE_METHOD(RootClass, "LogIn", RootClass_LogIn, OBJSYS_LevelUser)
MODULE_METHOD(RootClass, "LogOut", RootClass_LogOut, OBJSYS_LevelUser)
MODULE_METHOD(RootClass, "Kick", RootClass_Kick, OBJSYS_LevelUser)
MODULE_METHOD(RootClass, "ObjectList", RootClass_ObjectList, OBJSYS_LevelUser)
MODULE_METHOD(RootClass, "AddShortCut", RootClass_AddShortCut, OBJSYS_LevelUser)
MODULE_METHOD(RootClass, "DelShortCut", RootClass_DelShortCut, OBJSYS_LevelUser)
MODULE_METHOD(RootClass, "ShortCutList", RootClass_ShortCutList, OBJSYS_LevelUser)
MODULE_METHOD(MachineClass, "Create", MachineClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(MachineClass, "Remove", MachineClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(MachineClass, "Startup", MachineClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(MachineClass, "Cleanup", MachineClass_Cleanup, OBJSYS_LevelSystem)
MODULE_METHOD(MachineClass, "Echo", MachineClass_Echo, OBJSYS_LevelSystem)
MODULE_METHOD(MachineClass, "Name", MachineClass_Name, OBJSYS_LevelUser)
MODULE_METHOD(MachineClass, "MethodList", MachineClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(NetworkClass, "Startup", NetworkClass_Startup, OBJSYS_LevelSystem)
MODULE_METHOD(NetworkClass, "Cleanup", NetworkClass_Cleanup, OBJSYS_LevelSystem)
MODULE_METHOD(NetworkClass, "MethodList", NetworkClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(NetworkClass, "DriverList", NetworkClass_DriverList, OBJSYS_LevelUser)
MODULE_METHOD(NetworkClass, "Access", NetworkClass_Access, OBJSYS_LevelUser)
MODULE_METHOD(NetworkClass, "SetPassword", NetworkClass_SetPassword, OBJSYS_LevelUser)
MODULE_METHOD(NetworkClass, "UnSetPassword", NetworkClass_UnSetPassword, OBJSYS_LevelUser)
MODULE_METHOD(NetworkClass, "PutFile", NetworkClass_PutFile, OBJSYS_LevelUser)
MODULE_METHOD(NetworkClass, "CreateFile", NetworkClass_CreateFile, OBJSYS_LevelSystem)
MODULE_METHOD(NetworkClass, "WriteFile", NetworkClass_WriteFile, OBJSYS_LevelSystem)
MODULE_METHOD(NetworkClass, "CloseFile", NetworkClass_CloseFile, OBJSYS_LevelSystem)
MODULE_METHOD(NetworkClass, "SetFileBuffer", NetworkClass_SetFileBuffer, OBJSYS_LevelUser)
MODULE_END_METHODS

MODULE_BEGIN_EXPORTS
MODULE_EXPORT(OBJSYS_GetBlockHashName)
MODULE_EXPORT(OBJSYS_InitStringBlock)
MODULE_EXPORT(OBJSYS_GetRootBaseObject)
MODULE_EXPORT_AS("OBJSYS_ClassPtr", &OBJSYS_ClassPtr)
MODULE_EXPORT(OBJSYS_GetHashCode)
MODULE_EXPORT(OBJSYS_CastDefine)
MODULE_EXPORT(OBJSYS_AddClass)
MODULE_EXPORT(OBJSYS_DelClass)
MODULE_EXPORT(OBJSYS_GetClass)
MODULE_EXPORT(OBJSYS_DelObjectsByClass)
MODULE_EXPORT(OBJSYS_IsBasedOn)
MODULE_EXPORT(OBJSYS_IsClassOf)
MODULE_EXPORT(OBJSYS_IsObjectOf)
MODULE_EXPORT(OBJSYS_AddMethod)
MODULE_EXPORT(OBJSYS_DelMethod)
MODULE_EXPORT(OBJSYS_GetMethod)
MODULE_EXPORT(OBJSYS_SetMethod)
MODULE_EXPORT(OBJSYS_CleanupMethods)
MODULE_EXPORT(OBJSYS_GetNumberOfObjects)
MODULE_EXPORT(OBJSYS_GetBaseClass)
MODULE_EXPORT(OBJSYS_ShowMethodList)
MODULE_EXPORT(OBJSYS_CallLocalClassMethod)
MODULE_EXPORT(OBJSYS_CallParentClassMethod)
MODULE_EXPORT(OBJSYS_CallLocalClassStringMethod)
MODULE_EXPORT(OBJSYS_CallLocalMethod)
MODULE_EXPORT(OBJSYS_CallReceivedMethod)
MODULE_EXPORT(OBJSYS_GetLocalOnlyMethod)
MODULE_EXPORT(OBJSYS_CallMethodAsync)
MODULE_EXPORT(OBJSYS_CallMethodAsyncId)
MODULE_EXPORT(OBJSYS_CallStringMethodAsync)
MODULE_EXPORT(OBJSYS_CallStringMethodAsyncId)
MODULE_EXPORT(OBJSYS_CallMethodSync)
MODULE_EXPORT(OBJSYS_CallMethodSyncId)
MODULE_EXPORT(OBJSYS_CallStringMethodSync)
MODULE_EXPORT(OBJSYS_CallStringMethodSyncId)
MODULE_EXPORT(OBJSYS_ReleaseBlock)
MODULE_EXPORT_AS("OBJSYS_TransferDriverPtr", &OBJSYS_TransferDriverPtr)
MODULE_EXPORT(OBJSYS_InstallTransferDriver)
MODULE_EXPORT(OBJSYS_RemoveTransferDriver)
MODULE_EXPORT(OBJSYS_UpdateTransferDriver)
MODULE_EXPORT(OBJSYS_PostAdjustId)
MODULE_EXPORT(OBJSYS_SendMethodBlock)
MODULE_EXPORT(OBJSYS_ReceiveMethodBlock)
MODULE_EXPORT(OBJSYS_ReceiveMethodBlockOn)
MODULE_EXPORT(OBJSYS_ReceiveAwaitedAnswerOn)
MODULE_EXPORT(OBJSYS_AddDelObjectCallback)
MODULE_EXPORT(OBJSYS_DelDelObjectCallback)
MODULE_EXPORT(OBJSYS_GetObject)
MODULE_EXPORT(OBJSYS_GetObjectByPath)
MODULE_EXPORT(OBJSYS_CreateObjectPartPath)
MODULE_EXPORT(OBJSYS_CreateObjectPath)
MODULE_EXPORT(OBJSYS_CreateRelativeObjectPath)
MODULE_EXPORT(OBJSYS_CreateRelativeObjectPartPath)
MODULE_EXPORT(OBJSYS_GetObjectName)
MODULE_EXPORT(OBJSYS_InstallUpdateCallback)
MODULE_EXPORT(OBJSYS_RemoveUpdateCallback)
MODULE_EXPORT(OBJSYS_GetRootObject)
MODULE_EXPORT(OBJSYS_GetRootObjectId)
MODULE_EXPORT(OBJSYS_GetRootClass)
MODULE_EXPORT(OBJSYS_GetMachineName)
MODULE_EXPORT(OBJSYS_KickMachine)
MODULE_EXPORT(OBJSYS_KickMachineByDriver)
MODULE_EXPORT(OBJSYS_GetPassword)
MODULE_EXPORT(OBJSYS_GetMachineClass)
MODULE_EXPORT(OBJSYS_GetMachineObject)
MODULE_EXPORT(OBJSYS_GetMachineObjectId)
MODULE_EXPORT(OBJSYS_SetAccess)
MODULE_EXPORT(OBJSYS_GetAccess)
MODULE_EXPORT(OBJSYS_SetProtected)
MODULE_EXPORT(OBJSYS_GetProtected)
MODULE_EXPORT(OBJSYS_SetPassword)
MODULE_EXPORT(OBJSYS_CreateStringArray)
MODULE_EXPORT(OBJSYS_CreateWords)
MODULE_EXPORT(OBJSYS_FreeWords)
MODULE_EXPORT(OBJSYS_CreateRecordDefine)
MODULE_EXPORT(OBJSYS_RemoveRecordDefine)
MODULE_EXPORT(OBJSYS_PrintDefine)
MODULE_EXPORT(OBJSYS_PrintAckDefine)
MODULE_EXPORT(OBJSYS_PrintMessageDefine)
MODULE_END_EXPORTS
MODULE_NO_IMPORTS

MODULE_DEFINE_CLASSES_STEPS("objsys", CreateContext, StartupObjectSystem, OBJSYS_UpdateBase, CleanupObjectSystem,
                            DestroyContext)
MODULE_PUBLISH_TABLES(OBJSYS_GetModuleTables)

namespace {

const char Source[] = "objsys";

// The module's record lists are emptied while it is cleaned up, so that the glue's removal of
// classes that follows finds nothing left to remove, and are put back in the very last step:
// a later start-up in the same process registers the classes again.
MODULE_ClassRecord *keptClasses = nullptr;
// Null until the first clean-up has run, which is how CreateContext tells a first start-up from a
// later one. It is saved and put back together with keptClasses, since the method records refer to
// those classes.
MODULE_MethodRecord *keptMethods = nullptr;

// The line and function come from the caller because __LINE__ in here would be the same for every
// message. The line number is narrowed to 16 bits at the call.
void Report(uint16_t line, const char *function, uint32_t type, const std::string &text) {
  ERR_PushMessageDefine(Source, line, function, (ERR_MessageType)type, ERR_Administrator, text.c_str());
}

// The class list, the name-hash weight table, the pending synchronous-call list and the
// per-object update list, before any class is registered.
uint32_t CreateContext() {
  // On a first start-up both pointers are null and the glue's lists are left alone. After an
  // earlier clean-up they point at the saved records, which must be back in place before the
  // classes are registered.
  if (keptClasses != nullptr) MODULE_Glue::MODULE_ClassList = keptClasses;
  if (keptMethods != nullptr) MODULE_Glue::MODULE_MethodList = keptMethods;
  if (!OBJSYS_CreateClassContext()) return 0;
  // From here on a failing step undoes the ones before it, so a return of 0 leaves no context
  // behind.
  if (!OBJSYS_CreateCallMethod()) {
    OBJSYS_DestroyClassContext();
    return 0;
  }
  // The last context to be made, so its failure takes down the two earlier ones, newest first.
  if (!OBJSYS_CreateUpdateContext()) {
    OBJSYS_CleanupCallMethod();
    OBJSYS_DestroyClassContext();
    return 0;
  }
  return 1;
}

// Takes the contexts down in the opposite order to CreateContext. A failure does not stop the
// later steps: it only turns the result to 0, so as much as possible is released.
uint32_t DestroyContext() {
  uint32_t result = OBJSYS_DestroyUpdateContext();
  if (!OBJSYS_CleanupCallMethod()) result = 0;
  if (!OBJSYS_DestroyClassContext()) result = 0;
  // Done whatever the result, and not earlier, because the glue must find the lists empty between
  // CleanupObjectSystem and this step.
  if (keptClasses != nullptr) MODULE_Glue::MODULE_ClassList = keptClasses;
  if (keptMethods != nullptr) MODULE_Glue::MODULE_MethodList = keptMethods;
  return result;
}

// Each step runs only when the one before succeeded. After it the tree holds "Root", its first
// child "Machine" (reached as "~") and the Machine's child "Network".
uint32_t StartupObjectSystem() {
  // The order follows the tree: Machine is a child of Root and Network a child of Machine, so each
  // parent must exist first. The && chain stops at the first 0. Nothing is undone here, so if
  // OBJSYS_StartupMachine fails, the drivers, the base, the shortcut list and the Root are still
  // standing on return.
  return OBJSYS_StartTransferDrivers() && OBJSYS_StartupBase() && OBJSYS_CreateShortcutList() && OBJSYS_StartupRoot() &&
         OBJSYS_StartupMachine() && OBJSYS_StartupNetwork() && OBJSYS_StartupRemote();
}

// Every class still registered: a class of a module that did not remove its own is reported;
// the object system's own classes go silently. Names are copied first, so each deletion works
// on a list that no walk holds.
void DeleteRemainingClasses() {
  std::vector<std::string> names;
  {
    // The inner block ends this guard, and with it the walk, before the first deletion changes the
    // list.
    OBJSYS_ClassGuard guard(*OBJSYS_ClassPtr, "OBJSYS_Cleanup");
    for (OBJSYS_ClassRecord *record = guard.First(); record; record = guard.Next()) names.push_back(record->name);
  }
  for (const std::string &name : names) {
    // Ownership is decided by comparing names with the saved class records. "RootClass" is found
    // there and deleted without a message; a name that is not among them is reported as an error
    // first and then deleted in the same way.
    bool own = false;
    for (const MODULE_ClassRecord *record = keptClasses; record; record = record->next)
      if (name == record->name) own = true;
    if (!own) Report((uint16_t)__LINE__, "OBJSYS_Cleanup", ERR_Error, "Removing remaining class \"" + name + "\"\n.");
    // A class that cannot be deleted gives a warning and the loop goes on with the next one;
    // CleanupObjectSystem does not learn of it.
    if (!OBJSYS_DelClass(name.c_str()))
      Report((uint16_t)__LINE__, "OBJSYS_Cleanup", ERR_Warning, "Failed to del class.\n");
  }
}

// Undoes StartupObjectSystem and then deletes the classes. It returns 0 at the first tree step
// that fails, which skips everything after it and leaves the glue's lists filled.
uint32_t CleanupObjectSystem() {
  // Saved before the first return, while the lists are still full: DeleteRemainingClasses needs
  // them to recognise the module's own classes, and DestroyContext puts them back even after a
  // failed clean-up.
  keptClasses = MODULE_Glue::MODULE_ClassList;
  keptMethods = MODULE_Glue::MODULE_MethodList;
  OBJSYS_ClassList *list = *OBJSYS_ClassPtr;
  // Without a class list there is nothing for the guard below to lock, and no classes to delete.
  if (list == nullptr) return 0;
  // The class-list lock is held for the whole clean-up; it is re-entrant, so the class
  // functions below take it again.
  OBJSYS_ClassGuard hold(list, "OBJSYS_Cleanup");
  // Remote peers lose their way in first: the security check, log-ins and open transfers.
  OBJSYS_CleanupRemote();
  // The results of these closing steps are not looked at, so they cannot keep the tree from being
  // taken down.
  OBJSYS_CleanupLogin();
  OBJSYS_CleanupFileTransfer();
  // Children go before their parents, the reverse of start-up: Network, Machine, then Root. The ||
  // chain stops at the first failure, so the Root is not touched while its Machine could not be
  // removed.
  if (!OBJSYS_CleanupNetwork() || !OBJSYS_CleanupMachine() || !OBJSYS_CleanupRoot() || !OBJSYS_CleanupBase() ||
      !OBJSYS_DestroyShortcutList())
    return 0;
  // The drivers were the first thing started and stay until the tree is gone. The classes come
  // after that, because the objects removed above belong to them.
  OBJSYS_CleanupTransferDrivers();
  DeleteRemainingClasses();
  // Reached only when the tree came down. The records themselves stay reachable through
  // keptClasses and keptMethods.
  MODULE_Glue::MODULE_ClassList = nullptr;
  MODULE_Glue::MODULE_MethodList = nullptr;
  return 1;
}

}  // namespace
