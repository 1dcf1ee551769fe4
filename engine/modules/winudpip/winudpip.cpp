// The "winudpip" module: its start-up (the hidden window, the socket layer and its report, the
// socket on port 8183 with the local host report, the machine's name, the driver record, the
// object "~/Network/UdpIp"), its clean-up in the reverse order, the object's class and the
// module's records and imports.
#include <atomic>

#include "kernel/gui/gui.h"
#include "kernel/os/os.h"
#include "kernel/string/string.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/listing/listing.h"
#include "modules/objsys/machine/machine.h"
#include "modules/objsys/remote/remote.h"
#include "modules/shell/shell.h"
#include "modules/winudpip/winudpip_internal.h"
#include "modules/wintcpip/wintcpip.h"

namespace {

const char DriverName[] = "WinSock UDP/IP";
const char ObjectPath[] = "~/Network/UdpIp";
// The socket layer's interface level the driver asks for: 2.0 (low byte the major version).
constexpr uint16_t RequestedVersion = 0x0002;

void Report(ERR_MessageType type, const char *text) {
  winudpip::Report("WINUDPIP_Startup", type, ERR_Administrator, text);
}

// Closes the module's socket, its events cancelled first, with no report.
void CloseSocket() {
  const PLAT_Socket socket = std::atomic_ref<PLAT_Socket>(WINUDPIP_Socket).exchange(PLAT_InvalidSocket);
  if (socket == PLAT_InvalidSocket) return;
  PLAT_AsyncSelect(socket, 0, 0, 0);
  PLAT_CloseSocket(socket);
}

// What a start-up made before it failed, taken back latest first, so that no driver record stays
// without its object and a later start-up (after a restart) begins from nothing: the record, the
// machine's earlier name, the socket (the POSIX socket layer has nothing to stop) and the window.
uint32_t UndoStartup(const char *earlierName, bool installed) {
  if (installed) OBJSYS_RemoveTransferDriver(&WINUDPIP_TransferDriver);
  if (earlierName != nullptr) WINTCPIP_NameMachine(earlierName);
  CloseSocket();
  WINUDPIP_DestroyWindow();
  return 0;
}

void PrintDriverLine(const char *what) {
  GUI_PrintColorDefine(0, what);
  GUI_PrintColorDefine(0, DriverName);
  GUI_PrintColorDefine(0, "\n");
}

}  // namespace

uint32_t WINUDPIP_Startup() {
  if (!WINUDPIP_CreateWindow()) {
    Report(ERR_Error, "Failed to create window.\n");
    return UndoStartup(nullptr, false);
  }
  if (!WINUDPIP_StartupDriver()) {
    Report(ERR_Error, "Failed to startup driver.\n");
    return UndoStartup(nullptr, false);
  }
  // The name the machine had (the TCP driver's may stand), put back when a later step fails.
  char earlier[WINUDPIP_NameSize] = "Machine";
  if (const OBJSYS_ObjectRecord *machine = OBJSYS_GetMachineObject(); machine != nullptr && machine->name != nullptr)
    STR_StringCopyLimit(earlier, machine->name, sizeof(earlier));
  if (!WINTCPIP_NameMachine(WINUDPIP_LocalHostName)) {
    Report(ERR_Error, "Failed to set machine name.\n");
    return UndoStartup(earlier, false);
  }
  if (!OBJSYS_InstallTransferDriver(&WINUDPIP_TransferDriver)) {
    Report(ERR_Error, "Failed to install udp/ip transfer driver.\n");
    return UndoStartup(earlier, false);
  }
  if (!SHL_CallMessageDefine("~/Network/AddObject UdpIp WinUdpIpClass;")) {
    Report(ERR_CriticalError, "Failed to add object.\n");
    return UndoStartup(earlier, true);
  }
  PrintDriverLine("Installed: ");
  return 1;
}

uint32_t WINUDPIP_CreateWindow() {
  const PLAT_Window window =
      WIN_CreateChildWindow("WinSock UDP/IP Menu Name", WS_CHILD, WINUDPIP_WindowProc, 0, 0, 0, 0);
  if (window == 0) {
    winudpip::Report(__func__, ERR_Error, ERR_Developer, "Failed to create window.\n");
    return 0;
  }
  WINUDPIP_Window = window;
  PLAT_ShowWindow(window, 0);  // hidden
  return 1;
}

uint32_t WINUDPIP_StartupDriver() {
  PLAT_SocketLayerInfo info;
  if (PLAT_StartupSockets(RequestedVersion, &info) != 0) {
    winudpip::ReportSocketError(__func__, ERR_Error, ERR_User, "Failed to startup WinSock, #");
    return 0;
  }
  WINTCPIP_PrintWinSockInfo(&info);
  if (!WINUDPIP_StartupLocalHost(&WINUDPIP_Socket, &WINUDPIP_AddressTemplate, WINUDPIP_Port, WINUDPIP_Window)) {
    winudpip::Report(__func__, ERR_Error, ERR_Administrator, "Failed to startup local host.\n");
    return 0;
  }
  return 1;
}

uint32_t WINUDPIP_StartupLocalHost(PLAT_Socket *place, PLAT_SocketAddress *address, uint16_t port,
                                   PLAT_Window window) {
  if (place == nullptr || address == nullptr) return 0;
  const PLAT_Socket socket = PLAT_OpenSocket(PLAT_SocketDatagram, PLAT_ProtocolUdp);
  std::atomic_ref<PLAT_Socket>(*place).store(socket);
  const auto fail = [](const char *text) {
    winudpip::Report("WINUDPIP_StartupLocalHost", ERR_Error, ERR_Administrator, text);
    return 0u;
  };
  const auto failWithCode = [](const char *text) {
    winudpip::ReportSocketError("WINUDPIP_StartupLocalHost", ERR_Error, ERR_Administrator, text);
    return 0u;
  };
  if (socket == PLAT_InvalidSocket) return failWithCode("Failed to create socket, #");
  if (PLAT_SetSocketOption(socket, PLAT_OptionBroadcast, 1) != 0) return fail("Failed to enable broadcasting.\n");
  if (PLAT_SetSocketOption(socket, PLAT_OptionReuseAddress, 1) != 0)
    return fail("Failed to enable reusing of addr.\n");
  if (PLAT_AsyncSelect(socket, window, WINUDPIP_SocketMessage, PLAT_NetRead) != 0)
    return failWithCode("Failed to deactivate blocking, #");
  *address = PLAT_SocketAddress{};
  address->Family = PLAT_AddressFamilyInet;
  address->Port = PLAT_HostToNetShort(port);
  address->Address = PLAT_AddressAny;
  if (PLAT_BindSocket(socket, address) != 0) return failWithCode("Failed to bind socket, #");
  if (PLAT_SetSocketOption(socket, PLAT_OptionSendBuffer, WINUDPIP_SendBuffer) != 0)
    return fail("Failed to set send buffer size.\n");
  if (PLAT_SetSocketOption(socket, PLAT_OptionReceiveBuffer, WINUDPIP_ReceiveBuffer) != 0)
    return fail("Failed to set recv buffer size.\n");
  // "Please wait...", the host name, its look-up and the adapter lines.
  return WINTCPIP_PrintLocalHostInfo(WINUDPIP_LocalHostName, sizeof(WINUDPIP_LocalHostName), __func__);
}

uint32_t WINUDPIP_Cleanup() {
  // A user may have deleted the object already; then there is nothing to delete.
  if (!MODULE_DelServiceObject(ObjectPath, SHL_CallMessageDefine))
    winudpip::Report(__func__, ERR_CriticalError, ERR_Administrator, "Failed to del object.\n");
  if (!WINUDPIP_CleanupDriver())
    winudpip::Report(__func__, ERR_Error, ERR_Administrator, "Failed to cleanup driver.\n");
  if (!OBJSYS_RemoveTransferDriver(&WINUDPIP_TransferDriver))
    winudpip::Report(__func__, ERR_Error, ERR_Administrator, "Failed to remove transfer driver.\n");
  WINUDPIP_DestroyWindow();
  if (!SHL_CallMessageDefine("~/Name Machine;")) {
    winudpip::Report(__func__, ERR_Error, ERR_Administrator, "Failed to set machine name.\n");
    return 0;
  }
  PrintDriverLine("Removed: ");
  return 1;
}

uint32_t WINUDPIP_CleanupDriver() {
  uint32_t result = 1;
  // Driver id 1 is the TCP driver's too: the machines reached over TCP are kicked as well.
  OBJSYS_KickMachineByDriver(WINUDPIP_DriverId, 1);
  if (!WINUDPIP_CleanupLocalHost(&WINUDPIP_Socket, WINUDPIP_Window)) {
    winudpip::Report(__func__, ERR_Error, ERR_Administrator, "Failed to cleanup local host.\n");
    result = 0;
  }
  // The POSIX socket layer has no clean-up of its own: there is nothing that could fail here.
  return result;
}

uint32_t WINUDPIP_CleanupLocalHost(PLAT_Socket *place, PLAT_Window) {
  if (place == nullptr) return 0;
  // From here on, an event of the socket that still waits in the window's queue is passed over.
  const PLAT_Socket socket = std::atomic_ref<PLAT_Socket>(*place).exchange(PLAT_InvalidSocket);
  if (socket == PLAT_InvalidSocket) return 1;
  uint32_t result = 1;
  if (PLAT_AsyncSelect(socket, 0, 0, 0) != 0) {
    winudpip::ReportSocketError(__func__, ERR_Error, ERR_Administrator, "Faild to deactivate notification, #");
    result = 0;
  }
  if (PLAT_CloseSocket(socket) != 0) {
    winudpip::ReportSocketError(__func__, ERR_Error, ERR_Administrator, "Failed to close listen socket, #");
    result = 0;
  }
  return result;
}

uint32_t WINUDPIP_DestroyWindow() {
  const PLAT_Window window = WINUDPIP_Window.exchange(0);
  // From another thread the platform has the window's own thread destroy it.
  if (window != 0) PLAT_DestroyWindow(window);
  return 1;
}

uint32_t WinUdpIpClass_Create(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                              OBJSYS_MethodBlock *block) {
  return OBJSYS_CreateRecord(block, sizeof(OBJSYS_ObjectRecord), "WinUdpIpClass_Create, Insufficient memory for object.\n");
}

uint32_t WinUdpIpClass_Remove(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                              OBJSYS_MethodBlock *block) {
  return OBJSYS_RemoveRecord(block);
}

uint32_t WinUdpIpClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  return OBJSYS_ListClassMethods(object, source, classRecord, block);
}

MODULE_BEGIN_CLASSES
MODULE_CLASS(WinUdpIpClass, "BaseClass")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_METHOD(WinUdpIpClass, "Create", WinUdpIpClass_Create, OBJSYS_LevelSystem)
MODULE_METHOD(WinUdpIpClass, "Remove", WinUdpIpClass_Remove, OBJSYS_LevelSystem)
MODULE_METHOD(WinUdpIpClass, "MethodList", WinUdpIpClass_MethodList, OBJSYS_LevelUser)
MODULE_END_METHODS
MODULE_NO_EXPORTS
// What the driver calls of the object system, the shell and the TCP driver's shared reports.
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
MODULE_IMPORT(OBJSYS_GetMachineObject)
MODULE_IMPORT(OBJSYS_InstallTransferDriver)
MODULE_IMPORT(OBJSYS_RemoveTransferDriver)
MODULE_IMPORT(OBJSYS_ReceiveMethodBlockOn)
MODULE_IMPORT(OBJSYS_KickMachineByDriver)
MODULE_IMPORT(SHL_CallMessageDefine)
MODULE_IMPORT(WINTCPIP_PrintWinSockInfo)
MODULE_IMPORT(WINTCPIP_PrintLocalHostInfo)
MODULE_IMPORT(WINTCPIP_NameMachine)
MODULE_IMPORT(WINTCPIP_PumpWindow)
MODULE_END_IMPORTS
MODULE_DEFINE_CLASSES("winudpip", WINUDPIP_Startup, nullptr, WINUDPIP_Cleanup)
