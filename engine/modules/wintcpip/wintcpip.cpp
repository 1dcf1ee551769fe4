// The "wintcpip" module: its start-up (the host list, the hidden window, the socket layer and its
// report, the local host, the machine's name, the driver record, the object "~/Network/TcpIp"),
// its clean-up in the reverse order, and the module's records, exports and imports.
#include <new>

#include "kernel/gui/gui.h"
#include "kernel/gui/guistring.h"
#include "kernel/os/os.h"
#include "kernel/string/string.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/machine/machine.h"
#include "modules/objsys/remote/remote.h"
#include "modules/shell/shell.h"
#include "modules/wintcpip/wintcpip_internal.h"

namespace {

const char DriverName[] = "WinSock TCP/IP";
const char ObjectPath[] = "~/Network/TcpIp";
// The socket layer's interface level the driver asks for: 2.0 (low byte the major version).
constexpr uint16_t RequestedVersion = 0x0002;

void Report(ERR_MessageType type, const char *text) {
  wintcpip::Report("WINTCPIP_Startup", type, ERR_Administrator, text);
}

// Takes back what a start-up made before it failed, latest first, so that a later start-up
// (after a restart) begins from nothing: no second window, no driver record of this one.
uint32_t UndoStartup(bool named, bool installed) {
  WINTCPIP_StopNameLookups();
  if (installed) OBJSYS_RemoveTransferDriver(&WINTCPIP_TransferDriver);
  if (named) SHL_CallMessageDefine("~/Name Machine;");
  WINTCPIP_DestroyWindow();
  delete WINTCPIP_HostList;
  WINTCPIP_HostList = nullptr;
  return 0;
}

void PrintLine(const GUI_StringClass &line) { GUI_PrintColorDefine(0, line.GetData()); }

// Removes and frees every record of the list, under its lock, with the receive buffers they hold.
void EmptyList() {
  WINTCPIP_HostGuard guard(WINTCPIP_HostList, "WINTCPIP_EmptyList");
  for (WINTCPIP_HostRecord *host = guard.First(); host != nullptr; host = guard.Next())
    if (host->receiveBuffer != nullptr) MEM_FreeMem(&host->receiveBuffer);
  guard.Clear();
  wintcpip::DropCutBlocks();
}

}  // namespace

uint32_t WINTCPIP_Startup() {
  // A list left by a clean-up that stopped early is emptied and used again.
  if (WINTCPIP_HostList != nullptr) {
    EmptyList();
  } else {
    WINTCPIP_HostList = new (std::nothrow) WINTCPIP_HostListClass();
    if (WINTCPIP_HostList == nullptr) {
      Report(ERR_Error, "Insufficient memory for host list.\n");
      return 0;
    }
  }
  WINTCPIP_StartNameLookups();
  if (!WINTCPIP_CreateWindow()) {
    Report(ERR_Error, "Failed to create window.\n");
    return UndoStartup(false, false);
  }
  if (!WINTCPIP_StartupDriver()) {
    Report(ERR_Error, "Failed to startup driver.\n");
    return UndoStartup(false, false);
  }
  if (!WINTCPIP_NameMachine(WINTCPIP_ListenHost.name)) {
    Report(ERR_Error, "Failed to set machine name.\n");
    return UndoStartup(true, false);
  }
  if (!OBJSYS_InstallTransferDriver(&WINTCPIP_TransferDriver)) {
    Report(ERR_Error, "Failed to install tcp/ip transfer driver.\n");
    return UndoStartup(true, false);
  }
  if (!SHL_CallMessageDefine("~/Network/AddObject TcpIp WinTcpIpClass;")) {
    Report(ERR_CriticalError, "Failed to add object.\n");
    return UndoStartup(true, true);
  }
  GUI_PrintColorDefine(0, "Installed: ");
  GUI_PrintColorDefine(0, DriverName);
  GUI_PrintColorDefine(0, "\n");
  return 1;
}

uint32_t WINTCPIP_CreateWindow() {
  const PLAT_Window window =
      WIN_CreateChildWindow("WinSock TCP/IP Menu Name", WS_CHILD, WINTCPIP_WindowProc, 0, 0, 0, 0);
  if (window == 0) return 0;
  WINTCPIP_Window = window;
  PLAT_ShowWindow(window, 0);  // hidden
  return 1;
}

uint32_t WINTCPIP_StartupDriver() {
  PLAT_SocketLayerInfo info;
  if (PLAT_StartupSockets(RequestedVersion, &info) != 0) {
    wintcpip::ReportSocketError(__func__, ERR_Error, ERR_User, "Failed to startup WinSock, #");
    return 0;
  }
  WINTCPIP_PrintWinSockInfo(&info);
  WINTCPIP_ListenHost.socket = PLAT_InvalidSocket;
  WINTCPIP_GetLocalHostInfo(&WINTCPIP_ListenHost);
  return 1;
}

void WINTCPIP_PrintWinSockInfo(const PLAT_SocketLayerInfo *info) {
  if (info == nullptr) return;
  GUI_StringClass version, description, status;
  version.AddString("WinSock version : ")
      .AddUnsigned(info->Version & 0xFF)
      .AddString(".")
      .AddUnsigned(info->Version >> 8)
      .AddString("\n");
  description.AddString("Description     : ").AddString(info->Description).AddString("\n");
  status.AddString("System status   : ").AddString(info->SystemStatus).AddString("\n");
  PrintLine(version);
  PrintLine(description);
  PrintLine(status);
}

uint32_t WINTCPIP_PrintLocalHostInfo(char *name, uint32_t size, const char *reporter) {
  if (name == nullptr || size == 0) return 0;
  GUI_PrintColorDefine(0, "Please wait...\n");
  // A name that cannot be read leaves the text as it was.
  char read[WINTCPIP_NameSize];
  if (PLAT_GetHostName(read, sizeof(read)) == 0) STR_StringCopyLimit(name, read, size);
  GUI_StringClass local;
  local.AddString("Local host : ").AddString(name).AddString("\n");
  PrintLine(local);
  PLAT_HostRecord host;
  if (!PLAT_ResolveHost(name, &host)) {
    wintcpip::Report(reporter, ERR_Error, ERR_Administrator, "Failed to get local host by name.\n");
    return 0;
  }
  for (uint32_t i = 0; i < host.Count; i++) {
    char dotted[16];
    PLAT_FormatAddress(host.Addresses[i], dotted);
    GUI_StringClass line;
    line.AddString("Adapter ").AddUnsigned(i + 1).AddString(", ip adr ").AddString(dotted).AddString("\n");
    PrintLine(line);
  }
  return 1;
}

uint32_t WINTCPIP_GetLocalHostInfo(WINTCPIP_HostRecord *record) {
  if (record == nullptr) return 0;
  return WINTCPIP_PrintLocalHostInfo(record->name, sizeof(record->name), __func__);
}

uint32_t WINTCPIP_NameMachine(const char *name) {
  // The name goes to the machine object as the text of its "Name" call: a host name that holds
  // ";", blanks or quotes stays one name and can never start a command line of its own.
  OBJSYS_ObjectIdClass machine = OBJSYS_ClearObjectId();
  OBJSYS_GetMachineObjectId(&machine);
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  OBJSYS_MethodBlock *answer = nullptr;
  uint32_t named = OBJSYS_CallStringMethodSyncId(&machine, &root, "Name", name != nullptr ? name : "",
                                                 OBJSYS_LevelSystem, &answer);
  // The handler's result comes back as the acknowledge's value.
  if (named && answer != nullptr && answer->length == sizeof(OBJSYS_ValueBlock) - OBJSYS_BlockHeaderSize &&
      static_cast<const OBJSYS_ValueBlock *>(answer)->value == 0)
    named = 0;
  if (answer != nullptr) OBJSYS_ReleaseBlock(answer);
  return named;
}

uint32_t WINTCPIP_Cleanup() {
  WINTCPIP_StopNameLookups();
  // A user may have deleted the object already; then there is nothing to delete.
  if (!MODULE_DelServiceObject(ObjectPath, SHL_CallMessageDefine))
    wintcpip::Report(__func__, ERR_CriticalError, ERR_Administrator, "Failed to del object.\n");
  if (!WINTCPIP_CleanupDriver())
    wintcpip::Report(__func__, ERR_Error, ERR_Administrator, "Failed to cleanup driver.\n");
  if (!OBJSYS_RemoveTransferDriver(&WINTCPIP_TransferDriver))
    wintcpip::Report(__func__, ERR_Error, ERR_Administrator, "Failed to remove tcp/ip transfer driver.\n");
  WINTCPIP_DestroyWindow();
  if (!SHL_CallMessageDefine("~/Name Machine;")) {
    wintcpip::Report(__func__, ERR_Error, ERR_Administrator, "Failed to set machine name.\n");
    return 0;
  }
  if (WINTCPIP_HostList != nullptr) {
    EmptyList();
    delete WINTCPIP_HostList;
    WINTCPIP_HostList = nullptr;
  }
  GUI_PrintColorDefine(0, "Removed: ");
  GUI_PrintColorDefine(0, DriverName);
  GUI_PrintColorDefine(0, "\n");
  return 1;
}

uint32_t WINTCPIP_CleanupDriver() {
  if (WINTCPIP_HostList == nullptr) return 0;
  uint32_t result = 1;
  WINTCPIP_HostGuard guard(WINTCPIP_HostList, __func__);
  OBJSYS_KickMachineByDriver(WINTCPIP_DriverId, 1);
  // Each disconnect removes its record through the guard, which then stands on the next one.
  WINTCPIP_HostRecord *host = guard.First();
  while (host != nullptr) {
    char name[WINTCPIP_NameSize];
    STR_StringCopyLimit(name, host->name, sizeof(name));
    const uint32_t before = guard.GetCount();
    if (!WINTCPIP_Disconnect(&guard, WINTCPIP_Window, 1, host)) {
      GUI_StringClass message;
      message.AddString("Failed to disconnect \"").AddString(name).AddString("\".\n");
      wintcpip::Report(__func__, ERR_Warning, ERR_Administrator, message.GetData());
      result = 0;
    }
    // A record that could not be removed is passed over.
    host = guard.GetCount() < before ? guard.Element() : guard.Next();
  }
  if (WINTCPIP_ListenHost.socket != PLAT_InvalidSocket &&
      !WINTCPIP_CleanupListen(&WINTCPIP_ListenHost, WINTCPIP_Window)) {
    wintcpip::Report(__func__, ERR_Error, ERR_Administrator, "Failed to cleanup listen handling.\n");
    result = 0;
  }
  // The POSIX socket layer has no clean-up of its own: there is nothing that could fail here.
  return result;
}

MODULE_BEGIN_CLASSES
MODULE_CLASS(WinTcpIpClass, "BaseClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(WinTcpIpClass, "Create", WinTcpIpClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(WinTcpIpClass, "Remove", WinTcpIpClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(WinTcpIpClass, "MethodList", WinTcpIpClass_MethodList, OBJSYS_LevelUser)
MODULE_METHOD(WinTcpIpClass, "StartListen", WinTcpIpClass_StartListen, OBJSYS_LevelUser)
MODULE_METHOD(WinTcpIpClass, "StopListen", WinTcpIpClass_StopListen, OBJSYS_LevelUser)
MODULE_METHOD(WinTcpIpClass, "Connect", WinTcpIpClass_Connect, OBJSYS_LevelUser)
MODULE_METHOD(WinTcpIpClass, "ConnectWait", WinTcpIpClass_ConnectWait, OBJSYS_LevelUser)
MODULE_METHOD(WinTcpIpClass, "Disconnect", WinTcpIpClass_Disconnect, OBJSYS_LevelUser)
MODULE_METHOD(WinTcpIpClass, "List", WinTcpIpClass_List, OBJSYS_LevelUser)
MODULE_METHOD(WinTcpIpClass, "Reset", WinTcpIpClass_Reset, OBJSYS_LevelUser)
MODULE_END_METHODS
// The reports, the renaming and the window pump that the UDP driver shares.
MODULE_BEGIN_EXPORTS
MODULE_EXPORT(WINTCPIP_PrintWinSockInfo)
MODULE_EXPORT(WINTCPIP_PrintLocalHostInfo)
MODULE_EXPORT(WINTCPIP_NameMachine)
MODULE_EXPORT(WINTCPIP_PumpWindow)
MODULE_END_EXPORTS
// What the driver calls of the object system and the shell.
MODULE_BEGIN_IMPORTS
MODULE_IMPORT(OBJSYS_ClassPtr)
MODULE_IMPORT(OBJSYS_GetClass)
MODULE_IMPORT(OBJSYS_AddClass)
MODULE_IMPORT(OBJSYS_AddMethod)
MODULE_IMPORT(OBJSYS_DelClass)
MODULE_IMPORT(OBJSYS_ShowMethodList)
MODULE_IMPORT(OBJSYS_CreateRecordDefine)
MODULE_IMPORT(OBJSYS_RemoveRecordDefine)
MODULE_IMPORT(OBJSYS_GetObjectByPath)
MODULE_IMPORT(OBJSYS_PrintDefine)
MODULE_IMPORT(OBJSYS_CallStringMethodSyncId)
MODULE_IMPORT(OBJSYS_CallStringMethodAsyncId)
MODULE_IMPORT(OBJSYS_ReleaseBlock)
MODULE_IMPORT(OBJSYS_GetMachineObjectId)
MODULE_IMPORT(OBJSYS_InstallTransferDriver)
MODULE_IMPORT(OBJSYS_RemoveTransferDriver)
MODULE_IMPORT(OBJSYS_ReceiveMethodBlockOn)
MODULE_IMPORT(OBJSYS_ReceiveAwaitedAnswerOn)
MODULE_IMPORT(OBJSYS_KickMachine)
MODULE_IMPORT(OBJSYS_KickMachineByDriver)
MODULE_IMPORT(SHL_CallMessageDefine)
MODULE_END_IMPORTS
MODULE_DEFINE_CLASSES("wintcpip", WINTCPIP_Startup, nullptr, WINTCPIP_Cleanup)
