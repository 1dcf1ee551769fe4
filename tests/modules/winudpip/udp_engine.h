// An engine machine in this process with the UDP driver, for the driver's tests and benchmarks: the TCP test
// machine (objsys, shell, the main window thread, wintcpip, "~/Sink") with the module "winudpip" added, an object
// "~/Datagrams" that records each block handed to it with its source, and raw loopback peers bound to port 8183 on
// addresses 127.0.0.n of their own, driven by hand. Every user of this machine binds port 8183.
#pragma once
#include <sys/resource.h>

#include "../wintcpip/tcp_engine.h"
#include "modules/objsys/transfer/transfer.h"
#include "modules/winudpip/winudpip.h"

namespace udptest {

using tcptest::WaitUntil;

// One block as the recording object was handed it.
struct Handed {
  std::string payload;
  OBJSYS_ObjectIdClass source{};
  bool onWindowThread = false;
};

struct Record {
  std::mutex lock;
  std::vector<Handed> handed;
  bool keep = true;              // false: the blocks are only counted
  std::atomic<uint32_t> count{0};
};

inline Record &Recorded() {
  static Record record;
  return record;
}

inline uint32_t RecordTake(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                           OBJSYS_MethodBlock *block) {
  if (Recorded().keep) {
    Handed handed;
    handed.payload.assign(reinterpret_cast<const char *>(OBJSYS_GetBlockPayload(block)), block->length);
    handed.source = *source;
    handed.onWindowThread = WINUDPIP_HasOwnThread() == 0;
    std::lock_guard<std::mutex> guard(Recorded().lock);
    Recorded().handed.push_back(handed);
  }
  Recorded().count++;
  return 1;
}

inline std::vector<Handed> HandedBlocks() {
  std::lock_guard<std::mutex> guard(Recorded().lock);
  return Recorded().handed;
}

// The address 127.0.0.n as the socket layer holds it.
inline uint32_t Loopback(uint8_t n) { return htonl(INADDR_LOOPBACK + n - 1); }

// A raw peer: a blocking datagram socket bound to 127.0.0.n, port 8183 (beside the engine's
// socket on "any", which reuses the address as this one does); -1 when it cannot bind.
inline int RawPeer(uint8_t n, uint16_t port = WINUDPIP_Port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  at.sin_addr.s_addr = Loopback(n);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof(at)) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// Sends one datagram to the engine (127.0.0.1, port 8183).
inline bool RawSend(int fd, const std::string &bytes) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(WINUDPIP_Port);
  to.sin_addr.s_addr = Loopback(1);
  return sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)) ==
         static_cast<ssize_t>(bytes.size());
}

// One datagram that reached the peer, with its sender's port; false when none came in time.
inline bool RawReceive(int fd, std::string *bytes, uint16_t *fromPort = nullptr, int milliseconds = 20000) {
  if (!tcptest::Readable(fd, milliseconds)) return false;
  char buffer[65536];
  sockaddr_in from{};
  socklen_t length = sizeof(from);
  const ssize_t got = recvfrom(fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr *>(&from), &length);
  if (got < 0) return false;
  bytes->assign(buffer, static_cast<size_t>(got));
  if (fromPort != nullptr) *fromPort = ntohs(from.sin_port);
  return true;
}

// A block as this driver carries it: an asynchronous call at the user level, channel bit clear.
inline std::string Block(const char *method, const std::string &payload, uint32_t target) {
  return tcptest::Block(method, payload, target, 0x10001,
                        static_cast<uint8_t>(OBJSYS_LevelUser) | OBJSYS_BlockAsync);
}

inline double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Starts the TCP test machine, the recording object and the module; null, or the step that failed.
inline const char *StartEngine() {
  if (const char *failed = tcptest::StartEngine()) return failed;
  if (!OBJSYS_AddClass("RecordClass", "BaseClass") ||
      !OBJSYS_AddMethod(machine_fixture::Class("RecordClass"), "Take", RecordTake, OBJSYS_LevelUser) ||
      !SHL_CallMessageDefine("~/AddObject Datagrams RecordClass;"))
    return "recording object";
  if (!EXT_AddModule("winudpip", EXT_ModeStrict)) return "winudpip";
  return nullptr;
}

// Takes the machine down again; 1 when the modules' clean-up succeeded.
inline uint32_t StopEngine() {
  uint32_t cleaned = EXT_DelModule("winudpip", EXT_ModeStrict);
  SHL_CallMessageDefine("~/DelObject Datagrams;");
  OBJSYS_DelClass("RecordClass");
  if (!tcptest::StopEngine()) cleaned = 0;
  std::lock_guard<std::mutex> guard(Recorded().lock);
  Recorded().handed.clear();
  Recorded().count = 0;
  Recorded().keep = true;
  return cleaned;
}

}  // namespace udptest
