// TCP connections: the host list, the listening socket, outgoing and accepted connections, their
// closing, and the hidden window's procedure that receives every socket event of the driver.
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kernel/gui/guistring.h"
#include "kernel/string/string.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/remote/remote.h"
#include "modules/wintcpip/wintcpip_internal.h"

WINTCPIP_HostListClass *WINTCPIP_HostList = nullptr;
WINTCPIP_HostRecord WINTCPIP_ListenHost = {{0}, 0, PLAT_InvalidSocket, {}, {}, 1, nullptr, 0, 0, 0, 0, 0, 0, 0};
std::atomic<PLAT_Window> WINTCPIP_Window{0};

namespace {

// Held while the driver accepts on its listening socket and while it closes that socket, which
// the two sides do on different threads (the main window thread and the frame thread).
std::mutex WINTCPIP_ListenLock;

}  // namespace

namespace {

std::atomic<std::thread::id> windowThread{};

// The number of the next connection: what the object system tells connections apart by, so that a
// check-in made on one never holds for another of the same address.
std::atomic<uint64_t> nextConnection{1};

// A record as a new connection starts it: no block under way, no buffer, counters at 0.
void ResetReceiveState(WINTCPIP_HostRecord *record) {
  record->headerPending = 1;
  record->receiveBuffer = nullptr;
  record->received = 0;
  record->capacity = 0;
  record->bytesSent = record->bytesReceived = record->blocksSent = record->blocksReceived = 0;
}

void CopyName(WINTCPIP_HostRecord *record, const char *name) {
  STR_StringCopyLimit(record->name, name, WINTCPIP_NameSize);
}

// A connect that could not be started: its socket is closed again and left out of the record.
uint32_t AbandonConnect(WINTCPIP_HostRecord *scratch) {
  wintcpip::CloseQuietly(scratch->socket);
  scratch->socket = PLAT_InvalidSocket;
  return 0;
}

// The reverse look-ups of accepted peers and the names they found, shared by the window thread
// and the look-up thread. Made once and never freed: the thread may still wait for the resolver
// while the process ends.
struct NameLookups {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::pair<uint64_t, uint32_t>> pending;  // connection, peer's address
  std::vector<std::pair<uint64_t, std::string>> found;
  bool running = false;
  bool threadStarted = false;
};

NameLookups &Lookups() {
  static NameLookups *lookups = new NameLookups();
  return *lookups;
}

void RunLookups(NameLookups *lookups) {
  std::unique_lock<std::mutex> hold(lookups->lock);
  for (;;) {
    lookups->wake.wait(hold, [&] { return !lookups->pending.empty(); });
    const std::pair<uint64_t, uint32_t> next = lookups->pending.front();
    lookups->pending.pop_front();
    hold.unlock();
    char name[WINTCPIP_NameSize];
    const bool named = PLAT_LookupAddress(next.second, name, sizeof(name)) != 0;
    hold.lock();
    if (!named || !lookups->running) continue;
    lookups->found.emplace_back(next.first, name);
    const PLAT_Window window = WINTCPIP_Window.load();
    if (lookups->found.size() == 1 && window != 0) PLAT_PostMessage(window, WINTCPIP_NameMessage, 0, 0);
  }
}

// The names found so far go to their connections that are still listed.
void OnNames() {
  std::vector<std::pair<uint64_t, std::string>> found;
  {
    std::lock_guard<std::mutex> hold(Lookups().lock);
    found.swap(Lookups().found);
  }
  if (found.empty() || WINTCPIP_HostList == nullptr) return;
  WINTCPIP_HostGuard guard(WINTCPIP_HostList, "WINTCPIP_WindowProc");
  for (const auto &[connection, name] : found)
    for (WINTCPIP_HostRecord *record = guard.First(); record != nullptr; record = guard.Next())
      if (record->connection == connection) {
        CopyName(record, name.c_str());
        break;
      }
}

// The accept event: every connection waiting (up to a bound; the rest make the next event) goes
// to the end of the list, or its socket is closed. Its name is looked up apart. Each accept
// happens under the listen lock and only while the event's socket is still the one the driver
// listens on: once the driver closes that socket (on another thread), the number may name
// another socket, one that this driver must neither take connections from nor wait on.
void OnAccept(PLAT_Socket listenSocket) {
  for (uint32_t taken = 0; taken < WINTCPIP_AcceptsPerEvent; taken++) {
    WINTCPIP_HostRecord scratch;
    uint32_t accepted = 0;
    {
      std::lock_guard<std::mutex> lock(WINTCPIP_ListenLock);
      if (listenSocket == PLAT_InvalidSocket || listenSocket != WINTCPIP_ListenHost.socket) return;
      accepted = WINTCPIP_AcceptConnection(listenSocket, &scratch);
    }
    if (!accepted) {
      wintcpip::Report("WINTCPIP_WindowProc", ERR_Error, ERR_Administrator, "Failed to accept connection.\n");
      return;
    }
    if (scratch.socket == PLAT_InvalidSocket || WINTCPIP_HostList == nullptr) return;
    {
      WINTCPIP_HostGuard guard(WINTCPIP_HostList, "WINTCPIP_WindowProc");
      if (!guard.Append(scratch)) {
        wintcpip::Report("WINTCPIP_WindowProc", ERR_Error, ERR_Administrator, "Failed to add host.\n");
        wintcpip::CloseQuietly(scratch.socket);
        continue;
      }
    }
    WINTCPIP_LookUpName(scratch.connection, scratch.remoteAddress.Address);
  }
}

// The connect event of an outgoing socket.
void OnConnect(PLAT_Socket socket, uint32_t error) {
  if (WINTCPIP_HostList == nullptr) return;
  WINTCPIP_HostGuard guard(WINTCPIP_HostList, "WINTCPIP_WindowProc");
  WINTCPIP_HostRecord *record = guard.First();
  while (record != nullptr && !(record->state == WINTCPIP_StateWaiting && record->socket == socket))
    record = guard.Next();
  if (record == nullptr) {
    wintcpip::Report("WINTCPIP_WindowProc", ERR_Error, ERR_Administrator, "Failed to find host.\n");
    return;
  }
  if (!WINTCPIP_CreateConnection(socket, record, error)) {
    wintcpip::Report("WINTCPIP_WindowProc", ERR_Error, ERR_Administrator, "Failed to create connection.\n");
    return;
  }
  guard.Close();
  // This machine announces itself to the machines it reaches, the new one among them. The list
  // is not held meanwhile, and the Root's Refresh is called itself rather than as a command line:
  // the shell keeps its lock while a command line of the main thread runs (ConnectWait waits
  // inside one), so a command line from this thread would wait for it to end.
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot);
  OBJSYS_CallStringMethodAsyncId(&root, &root, "Refresh", "", 0, OBJSYS_LevelSystem);
}

void OnClose(PLAT_Window window, PLAT_Socket socket) {
  wintcpip::Report("WINTCPIP_WindowProc", ERR_Warning, ERR_Administrator, "Connection lost.\n");
  if (!WINTCPIP_DisconnectBySocket(window, 0, socket))
    wintcpip::Report("WINTCPIP_WindowProc", ERR_Warning, ERR_Administrator, "Failed to disconnect.\n");
}

}  // namespace

void wintcpip::Report(const char *function, ERR_MessageType type, ERR_MessageLevel level, const char *text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, type, level, text);
}

void wintcpip::ReportSocketError(const char *function, ERR_MessageType type, ERR_MessageLevel level, const char *text) {
  GUI_StringClass message;
  message.AddString(text).AddInt(PLAT_GetSocketError()).AddString(".\n");
  Report(function, type, level, message.GetData());
}

void wintcpip::NoteWindowThread() { windowThread.store(std::this_thread::get_id()); }

bool wintcpip::OnWindowThread() { return windowThread.load() == std::this_thread::get_id(); }

void wintcpip::CloseQuietly(PLAT_Socket socket) {
  if (socket == PLAT_InvalidSocket) return;
  PLAT_AsyncSelect(socket, 0, 0, 0);
  PLAT_CloseSocket(socket);
}

WINTCPIP_HostRecord *wintcpip::PeekHostBySocket(WINTCPIP_HostGuard *guard, PLAT_Socket socket) {
  for (auto *node = guard->List->Head.Next; node != &guard->List->End; node = node->Next)
    if (node->Element.socket == socket) return &node->Element;
  return nullptr;
}

bool wintcpip::ForgetHost(WINTCPIP_HostGuard *guard, WINTCPIP_HostRecord *record) {
  if (guard->Element() != record) record = PeekHostBySocket(guard, record->socket);
  if (record == nullptr) return false;
  if (record->receiveBuffer != nullptr) MEM_FreeMem(&record->receiveBuffer);
  record->receiveBuffer = nullptr;
  if (guard->Element() == record) return guard->DeleteCurrent() != 0;
  // Records are unique by their socket: the node is unlinked without moving the guard.
  auto *node = guard->List->Head.Next;
  while (&node->Element != record) node = node->Next;
  guard->List->Unlink(node);
  return true;
}

OBJSYS_ObjectIdClass wintcpip::MachineId(const WINTCPIP_HostRecord &record) {
  return OBJSYS_InitObjectIdParts(WINTCPIP_DriverId, record.remoteAddress.Address, 0, OBJSYS_HandleNone);
}

uint32_t WINTCPIP_StartupListen(WINTCPIP_HostRecord *listenHost, uint16_t port, PLAT_Window window) {
  if (listenHost == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Invalid socket parameter.\n");
    return 0;
  }
  // Already listening: the socket that listens stays.
  if (listenHost->socket != PLAT_InvalidSocket) return 1;
  const PLAT_Socket socket = PLAT_OpenSocket(PLAT_SocketStream, PLAT_ProtocolTcp);
  if (socket == PLAT_InvalidSocket) {
    wintcpip::ReportSocketError(__func__, ERR_Error, ERR_Administrator, "Failed to create socket, #");
    return 0;
  }
  listenHost->socket = socket;
  const char *failure = nullptr;
  bool withCode = true;
  PLAT_SocketAddress address{};
  address.Family = PLAT_AddressFamilyInet;
  address.Port = PLAT_HostToNetShort(port);
  address.Address = PLAT_AddressAny;
  if (PLAT_SetSocketOption(socket, PLAT_OptionSendBuffer, WINTCPIP_ListenSendBuffer) != 0) {
    failure = "Failed to set send buffer size.\n";
    withCode = false;
  } else if (PLAT_SetSocketOption(socket, PLAT_OptionReceiveBuffer, WINTCPIP_ListenReceiveBuffer) != 0) {
    failure = "Failed to set recv buffer size.\n";
    withCode = false;
  } else if (PLAT_AsyncSelectReader(socket, window, WINTCPIP_ListenMessage, WINTCPIP_ListenEvents,
                                    WINTCPIP_ReadBlocks) != 0) {
    failure = "Failed to deactivate blocking, #";
  } else if (PLAT_BindSocket(socket, &address) != 0) {
    failure = "Failed to bind socket, #";
  } else if (PLAT_GetSocketName(socket, &listenHost->localAddress) != 0) {
    failure = "Failed to get local socket name.\n";
    withCode = false;
  } else if (PLAT_ListenSocket(socket, WINTCPIP_ListenBacklog) != 0) {
    failure = "Failed to switch socket to listen mode, #";
  }
  if (failure == nullptr) return 1;
  if (withCode)
    wintcpip::ReportSocketError(__func__, ERR_Error, ERR_Administrator, failure);
  else
    ERR_PushMessage(ERR_Error, ERR_Administrator, failure);
  // A socket that does not listen is not kept: a later start makes a new one.
  std::lock_guard<std::mutex> lock(WINTCPIP_ListenLock);
  wintcpip::CloseQuietly(socket);
  listenHost->socket = PLAT_InvalidSocket;
  return 0;
}

uint32_t WINTCPIP_CleanupListen(WINTCPIP_HostRecord *listenHost, PLAT_Window window) {
  (void)window;
  if (listenHost == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Invalid socket parameter.\n");
    return 0;
  }
  uint32_t result = 1;
  if (PLAT_AsyncSelect(listenHost->socket, 0, 0, 0) != 0) {
    wintcpip::ReportSocketError(__func__, ERR_Error, ERR_Administrator, "Faild to deactivate notification, #");
    result = 0;
  }
  int32_t closed = 0;
  {
    // No accept runs on the socket while it closes (OnAccept).
    std::lock_guard<std::mutex> lock(WINTCPIP_ListenLock);
    closed = PLAT_CloseSocket(listenHost->socket);
    listenHost->socket = PLAT_InvalidSocket;
  }
  if (closed != 0) {
    wintcpip::ReportSocketError(__func__, ERR_Error, ERR_Administrator, "Failed to close listen socket, #");
    result = 0;
  }
  return result;
}

uint32_t WINTCPIP_Connect(WINTCPIP_HostGuard *guard, PLAT_Window window, const char *host,
                          WINTCPIP_HostRecord *scratch) {
  if (guard == nullptr || scratch == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "Invalid socket parameter.\n");
    return 0;
  }
  if (host == nullptr) host = "";
  memset(scratch, 0, sizeof(*scratch));
  scratch->socket = PLAT_OpenSocket(PLAT_SocketStream, PLAT_ProtocolDefault);
  if (scratch->socket == PLAT_InvalidSocket) {
    wintcpip::ReportSocketError(__func__, ERR_Error, ERR_Administrator, "Failed to create socket, #");
    return 0;
  }
  if (PLAT_AsyncSelectReader(scratch->socket, window, WINTCPIP_ConnectMessage, WINTCPIP_ConnectEvents,
                             WINTCPIP_ReadBlocks) != 0) {
    wintcpip::ReportSocketError(__func__, ERR_Error, ERR_Administrator, "Failed to deactivate blocking, #");
    return AbandonConnect(scratch);
  }
  scratch->remoteAddress.Family = PLAT_AddressFamilyInet;
  scratch->remoteAddress.Port = PLAT_HostToNetShort(WINTCPIP_Port);
  if (PLAT_ParseAddress(host, &scratch->remoteAddress.Address)) {
    CopyName(scratch, host);
  } else {
    PLAT_HostRecord found;
    if (!PLAT_ResolveHost(host, &found)) {
      GUI_StringClass message;
      message.AddString("Failed to find remote host \"").AddString(host).AddString("\".\n");
      ERR_PushMessage(ERR_Error, ERR_User, message.GetData());
      return AbandonConnect(scratch);
    }
    CopyName(scratch, found.Name);
    scratch->remoteAddress.Address = found.Addresses[0];
  }
  ResetReceiveState(scratch);
  scratch->connection = nextConnection++;
  scratch->state = WINTCPIP_StateWaiting;
  if (PLAT_ConnectSocket(scratch->socket, &scratch->remoteAddress) != 0 &&
      PLAT_GetSocketError() != PLAT_NetWouldBlock) {
    wintcpip::ReportSocketError(__func__, ERR_Error, ERR_User, "Failed to conncet to remote host, #");
    return AbandonConnect(scratch);
  }
  if (!guard->Append(*scratch)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to add host.\n");
    return AbandonConnect(scratch);
  }
  return 1;
}

uint32_t WINTCPIP_CreateConnection(PLAT_Socket socket, WINTCPIP_HostRecord *record, uint32_t error) {
  if (WINTCPIP_HostList == nullptr || record == nullptr) return 0;
  WINTCPIP_HostGuard guard(WINTCPIP_HostList, __func__);
  // A refused or failed connect is told by the event itself: it never becomes writable.
  const char *failure = nullptr;
  if (error != 0 || PLAT_WaitWritable(socket, WINTCPIP_ConnectTimeOut) != 1) {
    failure = "Failed select write on socket.\n";
  } else if (PLAT_GetSocketName(socket, &record->localAddress) != 0 && PLAT_GetSocketError() != PLAT_NetWouldBlock) {
    wintcpip::ReportSocketError(__func__, ERR_Error, ERR_User, "Failed to get local host name, #");
  } else {
    record->state = WINTCPIP_StateConnected;
    return 1;
  }
  if (failure != nullptr) ERR_PushMessage(ERR_Error, ERR_Administrator, failure);
  wintcpip::ForgetHost(&guard, record);
  wintcpip::CloseQuietly(socket);
  return 0;
}

uint32_t WINTCPIP_AcceptConnection(PLAT_Socket listenSocket, WINTCPIP_HostRecord *scratch) {
  if (scratch == nullptr) return 0;
  memset(scratch, 0, sizeof(*scratch));
  scratch->socket = PLAT_InvalidSocket;
  const PLAT_Socket socket = PLAT_AcceptSocket(listenSocket, &scratch->remoteAddress);
  if (socket == PLAT_InvalidSocket) {
    // An accept event that finds no connection waiting is no failure.
    if (PLAT_GetSocketError() == PLAT_NetWouldBlock) return 1;
    wintcpip::ReportSocketError(__func__, ERR_Error, ERR_Administrator, "Failed to accept connection, #");
    return 0;
  }
  char name[WINTCPIP_NameSize];
  PLAT_FormatAddress(scratch->remoteAddress.Address, name);
  CopyName(scratch, name);
  if (PLAT_GetSocketName(socket, &scratch->localAddress) != 0 && PLAT_GetSocketError() != PLAT_NetWouldBlock) {
    wintcpip::ReportSocketError(__func__, ERR_Error, ERR_User, "Failed to get local host name, #");
    wintcpip::CloseQuietly(socket);
    return 0;
  }
  scratch->socket = socket;
  scratch->connection = nextConnection++;
  scratch->state = WINTCPIP_StateAccepted;
  ResetReceiveState(scratch);
  return 1;
}

void WINTCPIP_LookUpName(uint64_t connection, uint32_t address) {
  NameLookups &lookups = Lookups();
  std::lock_guard<std::mutex> hold(lookups.lock);
  if (!lookups.running) return;
  if (!lookups.threadStarted) {
    try {
      std::thread(RunLookups, &lookups).detach();
    } catch (...) {
      return;  // no thread: the connection keeps its dotted address
    }
    lookups.threadStarted = true;
  }
  lookups.pending.emplace_back(connection, address);
  lookups.wake.notify_one();
}

void WINTCPIP_StartNameLookups() {
  std::lock_guard<std::mutex> hold(Lookups().lock);
  Lookups().running = true;
}

void WINTCPIP_StopNameLookups() {
  std::lock_guard<std::mutex> hold(Lookups().lock);
  Lookups().running = false;
  Lookups().pending.clear();
  Lookups().found.clear();
}

uint32_t WINTCPIP_Disconnect(WINTCPIP_HostGuard *guard, PLAT_Window window, uint32_t kick,
                             WINTCPIP_HostRecord *record) {
  (void)window;
  if (guard == nullptr || record == nullptr) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to del host.\n");
    return 0;
  }
  const PLAT_Socket socket = record->socket;
  char name[WINTCPIP_NameSize];
  STR_StringCopyLimit(name, record->name, sizeof(name));
  OBJSYS_ObjectIdClass machine = wintcpip::MachineId(*record);
  // The kick goes first, so that a kick that tells the peer still finds the connection.
  OBJSYS_KickMachine(&machine, kick);
  uint32_t result = 1;
  if (PLAT_AsyncSelect(socket, 0, 0, 0) != 0) {
    wintcpip::ReportSocketError(__func__, ERR_Error, ERR_Administrator, "Failed to deactivate notification, #");
    result = 0;
  }
  if (PLAT_ShutdownSocket(socket, PLAT_ShutdownBoth) != 0) {
    wintcpip::ReportSocketError(__func__, ERR_Error, ERR_Administrator, "Failed to shutdown connection, #");
    result = 0;
  }
  if (PLAT_CloseSocket(socket) != 0) {
    GUI_StringClass message;
    message.AddString("Failed to close socket connected to \"").AddString(name).AddString("\", #");
    wintcpip::ReportSocketError(__func__, ERR_Error, ERR_Administrator, message.GetData());
    result = 0;
  }
  if (!wintcpip::ForgetHost(guard, record)) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to del host.\n");
    return 0;
  }
  return result;
}

uint32_t WINTCPIP_DisconnectBySocket(PLAT_Window window, uint32_t kick, PLAT_Socket socket) {
  if (WINTCPIP_HostList == nullptr) return 0;
  WINTCPIP_HostGuard guard(WINTCPIP_HostList, __func__);
  WINTCPIP_HostRecord *record = WINTCPIP_FindHostBySocket(&guard, socket);
  if (record == nullptr) {
    ERR_PushMessage(ERR_Warning, ERR_Administrator, "Host not found.\n");
    return 0;
  }
  return WINTCPIP_Disconnect(&guard, window, kick, record);
}

WINTCPIP_HostRecord *WINTCPIP_FindHostBySocket(WINTCPIP_HostGuard *guard, PLAT_Socket socket) {
  if (guard == nullptr) return nullptr;
  WINTCPIP_HostRecord *record = guard->First();
  while (record != nullptr && record->socket != socket) record = guard->Next();
  return record;
}

intptr_t WINTCPIP_WindowProc(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const PLAT_Socket socket = static_cast<PLAT_Socket>(static_cast<uint32_t>(wParam));
  const uint32_t event = static_cast<uint32_t>(lParam) & 0xFFFF;
  const uint32_t error = (static_cast<uint32_t>(lParam) >> 16) & 0xFFFF;
  switch (message) {
    case WM_CREATE:
      wintcpip::NoteWindowThread();
      return 0;
    case WM_DESTROY:
      // The window belongs to the main window thread, whose loop goes on: no quit message.
      return 0;
    case WINTCPIP_NameMessage:
      OnNames();
      return 0;
    case WINTCPIP_BlockMessage:
      if (!WINTCPIP_HandInBlock())
        wintcpip::Report(__func__, ERR_Error, ERR_Administrator, "Failed to receive information.\n");
      return 0;
    case WINTCPIP_ListenMessage:
    case WINTCPIP_ConnectMessage:
      break;
    default:
      return PLAT_DefWindowProc(window, message, wParam, lParam);
  }
  if (event == PLAT_NetRead) {
    if (!WINTCPIP_ReceiveMethodBlock(window, socket))
      wintcpip::Report(__func__, ERR_Error, ERR_Administrator, "Failed to receive information.\n");
  } else if (event == PLAT_NetClose) {
    OnClose(window, socket);
  } else if (event == PLAT_NetAccept && message == WINTCPIP_ListenMessage) {
    OnAccept(socket);
  } else if (event == PLAT_NetConnect && message == WINTCPIP_ConnectMessage) {
    OnConnect(socket, error);
  }
  return 0;
}

uint32_t WINTCPIP_DestroyWindow() {
  const PLAT_Window window = WINTCPIP_Window.exchange(0);
  // From another thread the platform has the window's own thread destroy it.
  if (window != 0) PLAT_DestroyWindow(window);
  return 1;
}
