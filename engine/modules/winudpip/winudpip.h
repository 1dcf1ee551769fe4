// The UDP transfer driver "WinSock UDP/IP": one datagram socket on port 8183 whose read events
// reach a hidden window, the walk of the method blocks that a datagram holds, the functions that
// the object system calls through the driver record, the object "~/Network/UdpIp"
// (WinUdpIpClass) and the module's start-up and clean-up. The socket layer's report, the local
// host report, the machine's renaming and the window pump are the TCP driver's exports.
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/os/net.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/objectid/objectid.h"
#include "modules/objsys/transfer/transfer.h"

struct OBJSYS_ObjectRecord;
struct OBJSYS_ClassRecord;

enum : uint32_t {
  WINUDPIP_Port = 8183,
  WINUDPIP_DriverId = 1,
  WINUDPIP_Channel = 0,
  WINUDPIP_NameSize = 64,  // a host name of at most 63 characters and its terminator
  // The socket's read events, as window messages to the hidden window.
  WINUDPIP_SocketMessage = WM_USER + 1,
  WINUDPIP_SendBuffer = 32768,
  WINUDPIP_ReceiveBuffer = 65536,
  // The datagrams that one read takes at most; more wait for the next read event.
  WINUDPIP_MaxDatagrams = 16
};

// The module state: written by the start-up and the clean-up on the main thread only.
// The module's socket, PLAT_InvalidSocket while there is none.
extern PLAT_Socket WINUDPIP_Socket;
// Family IPv4, port 8183 in network byte order, address "any"; a send works on its own copy.
extern PLAT_SocketAddress WINUDPIP_AddressTemplate;
// The hidden window that receives the socket's events, 0 while there is none.
extern std::atomic<PLAT_Window> WINUDPIP_Window;
// The local host's name as the socket layer gives it.
extern char WINUDPIP_LocalHostName[WINUDPIP_NameSize];
// The driver record the module installs: "WinSock UDP/IP", driver id 1, channel 0.
extern OBJSYS_TransferDriverRecord WINUDPIP_TransferDriver;

// One datagram that a read took: its sender's IPv4 address (network byte order) and its length.
struct WINUDPIP_Datagram {
  uint32_t address;
  uint32_t length;
};

intptr_t WINUDPIP_WindowProc(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// One read event: reads what waits and hands every block of it to the object system, sender by
// sender. Empty datagrams are taken off the socket and dropped.
uint32_t WINUDPIP_ReceiveMethodBlock(PLAT_Socket socket);
// Reads the datagrams that wait, one after another into the buffer, while each fits in the room
// left (a datagram that does not fit waits for the next read; one that fits no buffer at all is
// dropped with "#90"), at most maxDatagrams of them; their senders and lengths go to datagrams,
// their number to *count and the bytes read to *read. Empty datagrams are dropped.
uint32_t WINUDPIP_ReceiveData(PLAT_Socket socket, uint8_t *buffer, uint32_t wanted, WINUDPIP_Datagram *datagrams,
                              uint32_t maxDatagrams, uint32_t *count, uint32_t *read);

// The driver functions.
uint32_t WINUDPIP_SendMethodBlock(OBJSYS_MethodBlock *block, OBJSYS_ObjectIdClass *target, uint32_t mode);
uint32_t WINUDPIP_SendData(PLAT_Socket socket, const PLAT_SocketAddress *to, const void *data, uint32_t count);
uint32_t WINUDPIP_AdjustObjectId(OBJSYS_ObjectIdClass *id, OBJSYS_ObjectIdClass *requester);
uint32_t WINUDPIP_AddressToString(OBJSYS_ObjectIdClass *id, char **text);
uint32_t WINUDPIP_Pump();
// 1 for a thread other than the window's, where the window's thread hands blocks in; 0 on it.
uint32_t WINUDPIP_HasOwnThread();

// The object's handlers (WinUdpIpClass, parent BaseClass).
uint32_t WinUdpIpClass_Create(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t WinUdpIpClass_Remove(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t WinUdpIpClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);

// The module's start-up and clean-up and their steps. A start-up that fails takes back what its
// earlier steps made (the socket, the window, the machine's name, the driver record).
uint32_t WINUDPIP_Startup();
uint32_t WINUDPIP_CreateWindow();
uint32_t WINUDPIP_StartupDriver();
// Opens and binds the socket on the port with its options and read events to the window, then
// prints the local host report; 0 after the failing step's message, the socket left open in
// *socket.
uint32_t WINUDPIP_StartupLocalHost(PLAT_Socket *socket, PLAT_SocketAddress *address, uint16_t port, PLAT_Window window);
uint32_t WINUDPIP_Cleanup();
uint32_t WINUDPIP_CleanupDriver();
uint32_t WINUDPIP_CleanupLocalHost(PLAT_Socket *socket, PLAT_Window window);
uint32_t WINUDPIP_DestroyWindow();
