// An engine machine in this process with the TCP driver, for the driver's tests and benchmarks: the kernel's module
// system with the objsys, shell and wintcpip modules, the main window thread, a recording object "~/Sink", and raw
// loopback peers (plain POSIX sockets) driven by hand.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/file/file.h"
#include "kernel/kernel.h"
#include "kernel/os/os.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/machine/machine.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/root/root.h"
#include "modules/shell/shell.h"
#include "modules/wintcpip/wintcpip.h"
#include "../../remote/machine_fixture.h"

namespace tcptest {

// Waits, looking every millisecond, until the condition holds or the time has passed.
inline bool WaitUntil(const std::function<bool()> &done, int milliseconds = 20000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Raw peers: blocking loopback sockets, each wait bounded.
inline int RawConnect(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof(to)) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  return fd;
}

// A raw peer from the loopback address 127.0.0.n (a machine of its own to the engine); -1 when
// it cannot connect.
inline int RawConnectFrom(uint8_t n, uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{}, to{};
  from.sin_family = to.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + n - 1);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof(from)) != 0 ||
      connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof(to)) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

inline int RawListen(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof(at)) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

inline bool Readable(int fd, int milliseconds) {
  pollfd wait{fd, POLLIN, 0};
  return poll(&wait, 1, milliseconds) == 1;
}

inline int RawAccept(int listener, int milliseconds = 20000) {
  if (!Readable(listener, milliseconds)) return -1;
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

inline bool RawWrite(int fd, const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

// Reads exactly count bytes; false after an end of stream or the time.
inline bool RawRead(int fd, std::string *bytes, size_t count, int milliseconds = 20000) {
  bytes->clear();
  char buffer[65536];
  while (bytes->size() < count) {
    if (!Readable(fd, milliseconds)) return false;
    const ssize_t got = recv(fd, buffer, std::min(sizeof(buffer), count - bytes->size()), 0);
    if (got <= 0) return false;
    bytes->append(buffer, static_cast<size_t>(got));
  }
  return true;
}

// Reads until the end of the stream; false when it does not come in time. The bytes before it
// go to *bytes.
inline bool RawReadToEnd(int fd, std::string *bytes, int milliseconds = 20000) {
  bytes->clear();
  char buffer[65536];
  for (;;) {
    if (!Readable(fd, milliseconds)) return false;
    const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
    if (got == 0) return true;
    if (got < 0) return errno == ECONNRESET;
    bytes->append(buffer, static_cast<size_t>(got));
  }
}

// Reads one method block (header and payload) from the stream.
inline bool RawReadBlock(int fd, std::string *block, int milliseconds = 20000) {
  std::string header, payload;
  if (!RawRead(fd, &header, OBJSYS_BlockHeaderSize, milliseconds)) return false;
  uint32_t length;
  memcpy(&length, header.data() + 4, 4);
  if (!RawRead(fd, &payload, length, milliseconds)) return false;
  *block = header + payload;
  return true;
}

// The flags of an asynchronous call at the user level on the TCP channel.
constexpr uint8_t UserCall = static_cast<uint8_t>(OBJSYS_LevelUser) | OBJSYS_BlockAsync | OBJSYS_BlockChannel;

// A method block as it lies on the stream: the method's hash, the payload's length, the ids and
// handles, the flags (by default an asynchronous call at the user level on the TCP channel).
inline std::string Block(const char *method, const std::string &payload, uint32_t target, uint32_t source = 0x10001,
                         uint8_t flags = UserCall, uint32_t syncId = 0) {
  OBJSYS_MethodBlock header;
  header.nameHash = OBJSYS_GetHashCode(method, static_cast<uint32_t>(strlen(method)));
  header.length = static_cast<uint32_t>(payload.size());
  header.syncId = syncId;
  header.target = target;
  header.source = source;
  header.reserved = 0;
  header.flags = flags;
  return std::string(reinterpret_cast<const char *>(&header), sizeof(header)) + payload;
}

// A peer's announcement to the Root: AddMachine "name" false 0, at the system level.
inline std::string AddMachine(const char *name) {
  return Block("AddMachine", std::string("\"") + name + "\" false 0" + std::string(1, '\0'), OBJSYS_HandleRoot, 0x20001,
               static_cast<uint8_t>(OBJSYS_LevelSystem) | OBJSYS_BlockAsync | OBJSYS_BlockChannel);
}

inline OBJSYS_MethodBlock Header(const std::string &block) {
  OBJSYS_MethodBlock header;
  memcpy(&header, block.data(), sizeof(header));
  return header;
}

inline uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

// What the sink object was handed: the payload, and the counters of its connection at that time.
struct Taken {
  std::string payload;
  uint32_t bytesReceived = 0;
  uint32_t blocksReceived = 0;
  bool onWindowThread = false;
};

struct SinkLog {
  std::mutex lock;
  std::vector<Taken> taken;
  bool keep = true;    // false: the blocks are only counted
  uint32_t count = 0;  // blocks handed over
  // Runs inside the handler, on the thread that dispatched the block, when set.
  std::function<void(OBJSYS_MethodBlock *)> inside;
  // The texts replied to the sink ("Print").
  std::string printed;
};

inline SinkLog &Sink() {
  static SinkLog log;
  return log;
}

// Frames that ran: the sink object's per-frame update counts them once it is installed.
inline std::atomic<uint32_t> &Frames() {
  static std::atomic<uint32_t> frames{0};
  return frames;
}

// The sink's record and the frame count start empty with every machine, so that what one test
// left there never passes for another's.
inline void ResetSink() {
  std::lock_guard<std::mutex> guard(Sink().lock);
  Sink().taken.clear();
  Sink().keep = true;
  Sink().count = 0;
  Sink().inside = nullptr;
  Sink().printed.clear();
  Frames() = 0;
}

inline uint32_t SinkTake(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                         OBJSYS_MethodBlock *block) {
  if (!Sink().keep) {
    std::lock_guard<std::mutex> guard(Sink().lock);
    Sink().count++;
    return 1;
  }
  Taken taken;
  taken.payload.assign(reinterpret_cast<const char *>(OBJSYS_GetBlockPayload(block)), block->length);
  taken.onWindowThread = WINTCPIP_HasOwnThread() == 0;
  {
    // The receiver holds the list's lock while the block is handled; this thread may enter it again.
    WINTCPIP_HostGuard guard(WINTCPIP_HostList, "SinkTake");
    if (WINTCPIP_HostRecord *host = WINTCPIP_FindHostByAddress(&guard, source->addressWord)) {
      taken.bytesReceived = host->bytesReceived;
      taken.blocksReceived = host->blocksReceived;
    }
  }
  if (Sink().inside) Sink().inside(block);
  std::lock_guard<std::mutex> guard(Sink().lock);
  Sink().taken.push_back(taken);
  Sink().count++;
  return 1;
}

inline uint32_t SinkPrint(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                          OBJSYS_MethodBlock *block) {
  const char *text = OBJSYS_GetBlockString(block);
  std::lock_guard<std::mutex> guard(Sink().lock);
  Sink().printed += text != nullptr ? text : "(no text)";
  return 1;
}

inline std::vector<Taken> TakenBlocks() {
  std::lock_guard<std::mutex> guard(Sink().lock);
  return Sink().taken;
}

using machine_fixture::PathId;

// A copy of the host list, oldest first.
inline std::vector<WINTCPIP_HostRecord> Hosts() {
  std::vector<WINTCPIP_HostRecord> hosts;
  WINTCPIP_HostGuard guard(WINTCPIP_HostList, "Hosts");
  for (WINTCPIP_HostRecord *host = guard.First(); host != nullptr; host = guard.Next()) hosts.push_back(*host);
  return hosts;
}

inline uint32_t SinkUpdate(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  Frames()++;
  return 1;
}

// Closes every connection without telling the peers and stops listening, leaving the driver
// started.
inline void CloseConnections() {
  if (WINTCPIP_HostList != nullptr) {
    WINTCPIP_HostGuard guard(WINTCPIP_HostList, "CloseConnections");
    while (WINTCPIP_HostRecord *host = guard.First()) WINTCPIP_Disconnect(&guard, WINTCPIP_Window, 0, host);
  }
  if (WINTCPIP_ListenHost.socket != PLAT_InvalidSocket) WINTCPIP_CleanupListen(&WINTCPIP_ListenHost, WINTCPIP_Window);
}

// Starts the machine: the modules objsys and shell, the main window thread, the object "~/Sink"
// and the module "wintcpip" (its list, window, driver record and "~/Network/TcpIp"); remote access
// open (a password set, protection off), so that blocks from peers reach their targets. Null, or
// the step that failed.
inline const char *StartEngine() {
  ResetSink();
  FILE_Startup();
  ERR_Startup();
  if (!EXT_Startup()) return "kernel";
  if (!EXT_AddModule("objsys", EXT_ModeStrict)) return "objsys";
  if (!EXT_AddModule("shell", EXT_ModeStrict)) return "shell";
  KRN_SetKernelExit(0);
  if (!WIN_StartupMainWindow()) return "main window";
  if (!OBJSYS_AddClass("SinkClass", "BaseClass") ||
      !OBJSYS_AddMethod(machine_fixture::Class("SinkClass"), "Take", SinkTake, OBJSYS_LevelUser) ||
      !OBJSYS_AddMethod(machine_fixture::Class("SinkClass"), "Print", SinkPrint, OBJSYS_LevelUser) ||
      !OBJSYS_AddMethod(machine_fixture::Class("SinkClass"), "Update", SinkUpdate, OBJSYS_LevelSystem) ||
      !SHL_CallMessageDefine("~/AddObject Sink SinkClass;"))
    return "sink";
  if (!EXT_AddModule("wintcpip", EXT_ModeStrict)) return "wintcpip";
  OBJSYS_SetAccess(1);
  OBJSYS_SetPassword("pw");
  OBJSYS_SetProtected(0);
  return nullptr;
}

// Takes the machine down again; 1 when the modules' clean-up succeeded.
inline uint32_t StopEngine() {
  uint32_t cleaned = EXT_DelModule("wintcpip", EXT_ModeStrict);
  WIN_CleanupMainWindow();
  Sink().inside = nullptr;
  SHL_CallMessageDefine("~/DelObject Sink;");
  OBJSYS_DelClass("SinkClass");
  if (!EXT_Cleanup()) cleaned = 0;
  OBJSYS_SetPassword(nullptr);
  ERR_Cleanup();
  FILE_Cleanup();
  return cleaned;
}

// Listens on the port (0: one of the system's choice); the port, or 0.
inline uint16_t Listen(uint16_t port = 0) {
  if (!WINTCPIP_StartupListen(&WINTCPIP_ListenHost, port, WINTCPIP_Window)) return 0;
  return PLAT_NetToHostShort(WINTCPIP_ListenHost.localAddress.Port);
}

}  // namespace tcptest
