// The TCP transfer driver "WinSock TCP/IP": its connections (the host list), the listening socket,
// the hidden window whose procedure receives every socket event, the framing of method blocks on
// the stream, the functions that the object system calls through the driver record, the transfer
// object "~/Network/TcpIp" (WinTcpIpClass) and the module's start-up and clean-up. The report of
// the socket layer, of the local host and the renaming of the machine after the host are the
// module's exports, which the UDP driver shares.
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel/memory/contain/contain.h"
#include "kernel/os/net.h"
#include "modules/objsys/block/block.h"
#include "modules/objsys/objectid/objectid.h"
#include "modules/objsys/transfer/transfer.h"

struct OBJSYS_ObjectRecord;
struct OBJSYS_ClassRecord;

enum : uint32_t {
  WINTCPIP_Port = 8182,
  WINTCPIP_DriverId = 1,
  WINTCPIP_Channel = 1,
  WINTCPIP_NameSize = 64,  // a host name of at most 63 characters and its terminator
  // The socket events, as window messages to the hidden window: the listening socket and the
  // sockets accepted from it, and the outgoing sockets.
  WINTCPIP_ListenMessage = WM_USER + 1,
  WINTCPIP_ConnectMessage = WM_USER + 2,
  // Names that reverse look-ups found for accepted peers are waiting to be given to their records.
  WINTCPIP_NameMessage = WM_USER + 3,
  // A whole block that the poller thread cut from a stream waits to be handed in (one message for
  // each block, in the order they were cut; the first parameter is the socket).
  WINTCPIP_BlockMessage = WM_USER + 4,
  WINTCPIP_ListenEvents = PLAT_NetRead | PLAT_NetWrite | PLAT_NetAccept | PLAT_NetClose,
  WINTCPIP_ConnectEvents = PLAT_NetRead | PLAT_NetWrite | PLAT_NetConnect | PLAT_NetClose,
  // Connections the system holds for the listener until it accepts them: enough that a burst of
  // connects waits for the window thread instead of being dropped.
  WINTCPIP_ListenBacklog = 128,
  // The most connections one accept event takes; more make the next event.
  WINTCPIP_AcceptsPerEvent = 64,
  WINTCPIP_ListenSendBuffer = 8192,
  WINTCPIP_ListenReceiveBuffer = 16384,
  // The largest payload a received block may state; a longer one closes its connection.
  WINTCPIP_MaxPayload = 16u << 20,
  // How long a block may wait for room in its socket (the synchronous-call time-out), and how
  // long a completed connect may wait to become writable, in milliseconds.
  WINTCPIP_SendTimeOut = 5000,
  WINTCPIP_ConnectTimeOut = 10000
};

// The state of a connection, shown by its text in the connection list.
enum : uint32_t { WINTCPIP_StateWaiting = 0, WINTCPIP_StateConnected = 1, WINTCPIP_StateAccepted = 2 };

// One connection. Records live in the host list (filled in a scratch record and copied in) and
// are touched only under its lock.
struct WINTCPIP_HostRecord {
  char name[WINTCPIP_NameSize];      // the peer's host name (the local host's in the listening record)
  uint32_t state;                    // WINTCPIP_State...
  PLAT_Socket socket;                // PLAT_InvalidSocket for none
  PLAT_SocketAddress localAddress;   // this side's address of the connection
  PLAT_SocketAddress remoteAddress;  // the peer's; its IPv4 address names the peer's machine
  uint32_t headerPending;            // 1 while the next bytes begin a block header, 0 in a payload
  uint8_t *receiveBuffer;            // the block being received, header then payload; null before the first
  uint32_t received;                 // bytes of that block in the buffer
  uint32_t capacity;                 // size of the buffer
  uint32_t bytesSent;
  uint32_t bytesReceived;
  uint32_t blocksSent;
  uint32_t blocksReceived;
  uint64_t connection;  // this connection's number, never 0 and never given twice in a process
};

typedef MEM_DllClass<WINTCPIP_HostRecord> WINTCPIP_HostListClass;
typedef MEM_WriteAccessDllClass<WINTCPIP_HostRecord> WINTCPIP_HostGuard;

// The connections in the order they were made; every access goes through its write guard. Made
// by the module's start-up, null before.
extern WINTCPIP_HostListClass *WINTCPIP_HostList;
// The listening socket's record (not in the list): its name, socket and bound address.
extern WINTCPIP_HostRecord WINTCPIP_ListenHost;
// The hidden window that receives the socket events, 0 while there is none.
extern std::atomic<PLAT_Window> WINTCPIP_Window;
// The driver record the module installs: "WinSock TCP/IP", driver id 1, channel 1.
extern OBJSYS_TransferDriverRecord WINTCPIP_TransferDriver;

// Connections and socket events.
uint32_t WINTCPIP_StartupListen(WINTCPIP_HostRecord *listenHost, uint16_t port, PLAT_Window window);
uint32_t WINTCPIP_CleanupListen(WINTCPIP_HostRecord *listenHost, PLAT_Window window);
// Starts a connection to the host (a name or a dotted address) and lists it "waiting for
// connection"; the connect event completes it. The caller holds the guard.
uint32_t WINTCPIP_Connect(WINTCPIP_HostGuard *guard, PLAT_Window window, const char *host,
                          WINTCPIP_HostRecord *scratch);
// Completes the listed outgoing connection on its connect event, which carries the connect's
// error code; a connect that failed drops the record and closes its socket.
uint32_t WINTCPIP_CreateConnection(PLAT_Socket socket, WINTCPIP_HostRecord *record, uint32_t error);
// Takes the next incoming connection into the scratch record, named by the peer's dotted address
// (the reverse look-up runs apart, see WINTCPIP_LookUpName); 1 with no socket in the record when
// there was nothing to accept.
uint32_t WINTCPIP_AcceptConnection(PLAT_Socket listenSocket, WINTCPIP_HostRecord *scratch);
// Looks the accepted connection's peer up in reverse on a thread of its own, so that a slow
// resolver never holds up the window thread; the name found replaces the record's dotted address
// once the window thread gets it, if the connection is still listed.
void WINTCPIP_LookUpName(uint64_t connection, uint32_t address);
// The look-ups' results are taken while the module runs, and dropped from its clean-up on.
void WINTCPIP_StartNameLookups();
void WINTCPIP_StopNameLookups();
// Closes the listed connection and removes its record, kicking the peer's machine (kick 1 tells
// the peer). The caller holds the guard; a guard that stands on the record moves on.
uint32_t WINTCPIP_Disconnect(WINTCPIP_HostGuard *guard, PLAT_Window window, uint32_t kick, WINTCPIP_HostRecord *record);
uint32_t WINTCPIP_DisconnectBySocket(PLAT_Window window, uint32_t kick, PLAT_Socket socket);
// The first record with the socket, the guard left standing on it; null when none.
WINTCPIP_HostRecord *WINTCPIP_FindHostBySocket(WINTCPIP_HostGuard *guard, PLAT_Socket socket);
intptr_t WINTCPIP_WindowProc(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);
uint32_t WINTCPIP_DestroyWindow();

// Receiving: one read event moves one connection on by at most one block.
uint32_t WINTCPIP_ReceiveMethodBlock(PLAT_Window window, PLAT_Socket socket);
uint32_t WINTCPIP_ReceiveData(PLAT_Socket socket, uint8_t *buffer, uint32_t wanted, uint32_t *read);
// The reader of the driver's connections on the poller thread (PLAT_SocketReader): cuts the
// bytes that wait into whole blocks with the checks of WINTCPIP_ReceiveMethodBlock, hands an answer
// that a waiting call takes to that call, and leaves every other block to the window thread
// (WINTCPIP_BlockMessage); declines, leaving the stream to the window thread's read event, while
// another thread holds the host list and wherever that receive has something to report.
uint32_t WINTCPIP_ReadBlocks(PLAT_Socket socket, uint32_t broken);
// On the window thread, for a block message: hands the next block that the poller thread cut to
// the object system as a read event hands its block (the counters grown first); 1, or 0 after the
// report of a block the object system refused.
uint32_t WINTCPIP_HandInBlock();

// The driver functions.
uint32_t WINTCPIP_SendMethodBlock(OBJSYS_MethodBlock *block, OBJSYS_ObjectIdClass *target, uint32_t mode);
// Writes all bytes, waiting at most WINTCPIP_SendTimeOut for room; *broken (when given) is set
// when the stream can carry no further block (the bound ran out, or a block was cut short).
uint32_t WINTCPIP_SendData(PLAT_Socket socket, const void *data, uint32_t count, uint32_t *broken = nullptr);
uint32_t WINTCPIP_AdjustObjectId(OBJSYS_ObjectIdClass *id, OBJSYS_ObjectIdClass *requester);
uint32_t WINTCPIP_AddressToString(OBJSYS_ObjectIdClass *id, char **text);
uint32_t WINTCPIP_Pump();
// 1 for a thread other than the window's, where the window's thread hands blocks in; 0 on it.
uint32_t WINTCPIP_HasOwnThread();
// The first record whose peer has the IPv4 address (network byte order), the guard left
// standing on it; null when none.
WINTCPIP_HostRecord *WINTCPIP_FindHostByAddress(WINTCPIP_HostGuard *guard, uint32_t address);

// The transfer object's handlers (WinTcpIpClass, parent BaseClass). The methods that take a host
// take the whole argument text, unsplit, as its name; texts are answered to the caller.
uint32_t WinTcpIpClass_Create(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t WinTcpIpClass_Remove(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t WinTcpIpClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t WinTcpIpClass_StartListen(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                   OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t WinTcpIpClass_StopListen(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
// Starts a connection; 1 whatever became of it.
uint32_t WinTcpIpClass_Connect(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
// Starts a connection, then runs frames until a machine of that name is known (1) or 10 s have
// passed or the kernel stops (0). Frames run only on the main thread: called on another thread
// it starts the connection and answers 0 with a warning at once.
uint32_t WinTcpIpClass_ConnectWait(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                   OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t WinTcpIpClass_Disconnect(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                  OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
// One answered line per connection: "Local <a> <=> remote <b>, <name>, <state>, <n> bytes/<m>
// blocks sent, <k> bytes/<l> blocks received".
uint32_t WinTcpIpClass_List(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                            OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
uint32_t WinTcpIpClass_Reset(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                             OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
// The first record of exactly that name, the guard left standing on it; null when none.
WINTCPIP_HostRecord *WINTCPIP_FindHostByName(WINTCPIP_HostGuard *guard, const char *name);

// The module's start-up and clean-up and their steps. A start-up that fails takes back what its
// earlier steps made (the list, the window, the machine's name, the driver record).
uint32_t WINTCPIP_Startup();
uint32_t WINTCPIP_CreateWindow();
uint32_t WINTCPIP_StartupDriver();
// Writes the local host's name into the record and prints the local host report; 0 when the
// name does not resolve.
uint32_t WINTCPIP_GetLocalHostInfo(WINTCPIP_HostRecord *record);
uint32_t WINTCPIP_Cleanup();
uint32_t WINTCPIP_CleanupDriver();

// Exports. The socket layer's report, three lines: "WinSock version : <major>.<minor>",
// "Description     : ...", "System status   : ...".
void WINTCPIP_PrintWinSockInfo(const PLAT_SocketLayerInfo *info);
// The local host report: "Please wait...", the host name read into name (size bytes; left as
// it was when it cannot be read) as "Local host : <name>", then "Adapter <n>, ip adr <a>" for
// each of its IPv4 addresses, numbered from 1. 0 after "Failed to get local host by name.\n",
// reported as reporter, when the name does not resolve.
uint32_t WINTCPIP_PrintLocalHostInfo(char *name, uint32_t size, const char *reporter);
// Names the local machine object: the text is the whole name, never read as a command line.
uint32_t WINTCPIP_NameMachine(const char *name);
// The drivers' pump on the thread that owns the window: dispatches the messages waiting for it,
// and puts a quit message back for that thread's own loop. 1.
uint32_t WINTCPIP_PumpWindow(PLAT_Window window);
