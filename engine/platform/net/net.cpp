// Sockets and name services of the net unit over POSIX: every socket non-blocking and closed on
// exec, sends without SIGPIPE, errors kept per thread.
#include "platform/net/internal.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

static_assert(PLAT_NetWouldBlock == EWOULDBLOCK && PLAT_NetWouldBlock == EAGAIN, "would-block is the system's code");
static_assert(PLAT_NetTimedOut == ETIMEDOUT, "time-out is the system's code");
static_assert(PLAT_NetMessageSize == EMSGSIZE, "a datagram too long is the system's code");
static_assert(PLAT_AddressFamilyInet == AF_INET, "the family is the system's");

namespace {

thread_local int32_t lastError = 0;

int32_t Fail() {
  platnet::SetError(errno);
  return PLAT_SocketError;
}

sockaddr_in ToSystem(const PLAT_SocketAddress &address) {
  sockaddr_in out{};
  out.sin_family = address.Family;
  out.sin_port = address.Port;
  out.sin_addr.s_addr = address.Address;
  return out;
}

void FromSystem(const sockaddr_in &in, PLAT_SocketAddress *out) {
  if (out == nullptr) return;
  *out = PLAT_SocketAddress{};
  out->Family = in.sin_family;
  out->Port = in.sin_port;
  out->Address = in.sin_addr.s_addr;
}

// The system's address record of one of ours, refusing a missing one.
bool Convert(const PLAT_SocketAddress *address, sockaddr_in *out) {
  if (address == nullptr) {
    platnet::SetError(EFAULT);
    return false;
  }
  *out = ToSystem(*address);
  return true;
}

// Runs the system call again while a signal interrupts it.
template <class Call>
auto Restarting(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

// The end of a receive or an accept: the call re-arms its event, and a failure keeps its code.
template <class Result>
Result Rearmed(PLAT_Socket socket, uint32_t what, Result result) {
  const int error = errno;
  platnet::Rearm(socket, what);
  if (result < 0) platnet::SetError(error);
  return result;
}

// The end of a send: one that found no room re-arms the write event.
int32_t Sent(PLAT_Socket socket, ssize_t sent) {
  if (sent >= 0) return static_cast<int32_t>(sent);
  const int error = errno;
  if (error == EWOULDBLOCK) platnet::Rearm(socket, platnet::RearmWrite);
  platnet::SetError(error);
  return PLAT_SocketError;
}

void CopyLimit(char *to, uint32_t size, const char *from) {
  if (to == nullptr || size == 0) return;
  size_t n = strnlen(from, size - 1);
  memcpy(to, from, n);
  to[n] = 0;
}

}  // namespace

void platnet::SetError(int32_t code) { lastError = code; }

int32_t PLAT_GetSocketError() { return lastError; }

int32_t PLAT_StartupSockets(uint16_t requested, PLAT_SocketLayerInfo *info) {
  if (info == nullptr) {
    platnet::SetError(EFAULT);
    return PLAT_SocketError;
  }
  // The interface level the drivers were written for is the one this layer stands in for.
  if ((requested & 0xFF) < 2) {
    platnet::SetError(EPROTONOSUPPORT);
    return PLAT_SocketError;
  }
  *info = PLAT_SocketLayerInfo{};
  info->Version = 0x0002;
  CopyLimit(info->Description, sizeof(info->Description), "Linux POSIX sockets");
  CopyLimit(info->SystemStatus, sizeof(info->SystemStatus), "Running");
  return 0;
}

uint16_t PLAT_HostToNetShort(uint16_t value) { return htons(value); }
uint16_t PLAT_NetToHostShort(uint16_t value) { return ntohs(value); }

PLAT_Socket PLAT_OpenSocket(uint32_t type, uint32_t protocol) {
  int kind = type == PLAT_SocketStream ? SOCK_STREAM : type == PLAT_SocketDatagram ? SOCK_DGRAM : -1;
  if (kind < 0) {
    platnet::SetError(EINVAL);
    return PLAT_InvalidSocket;
  }
  int fd = socket(AF_INET, kind | SOCK_NONBLOCK | SOCK_CLOEXEC, static_cast<int>(protocol));
  if (fd < 0) {
    Fail();
    return PLAT_InvalidSocket;
  }
  return fd;
}

int32_t PLAT_CloseSocket(PLAT_Socket socket) {
  if (socket < 0) {
    platnet::SetError(EBADF);
    return PLAT_SocketError;
  }
  platnet::ForgetSelection(socket);
  // The poller thread may be waiting on this socket; its wait holds the socket open, so a
  // listening socket would go on taking connections until that wait ends. Shutting it down
  // first stops it listening and wakes the wait. Sockets that were never connected answer
  // ENOTCONN, which does not matter here.
  shutdown(socket, SHUT_RDWR);
  // The descriptor is gone even when close reports an interruption: it is not closed again.
  if (close(socket) != 0 && errno != EINTR) return Fail();
  return 0;
}

int32_t PLAT_SetSocketOption(PLAT_Socket socket, uint32_t option, int32_t value) {
  int name = option == PLAT_OptionSendBuffer      ? SO_SNDBUF
             : option == PLAT_OptionReceiveBuffer ? SO_RCVBUF
             : option == PLAT_OptionBroadcast     ? SO_BROADCAST
             : option == PLAT_OptionReuseAddress  ? SO_REUSEADDR
                                                  : -1;
  if (name < 0) {
    platnet::SetError(ENOPROTOOPT);
    return PLAT_SocketError;
  }
  int word = value;
  if (name == SO_SNDBUF || name == SO_RCVBUF) {
    // A buffer size is a floor: a socket keeps the larger buffers that the system grows for it.
    // A size set smaller pins the window, and on loopback, whose segments are 64 KiB, every block
    // larger than the buffer would then wait for delayed acknowledgements.
    int current = 0;
    socklen_t length = sizeof(current);
    if (getsockopt(socket, SOL_SOCKET, name, &current, &length) != 0) return Fail();
    // The system reports twice the size it was given (its bookkeeping included).
    if (current / 2 >= value) return 0;
  }
  return setsockopt(socket, SOL_SOCKET, name, &word, sizeof(word)) == 0 ? 0 : Fail();
}

int32_t PLAT_BindSocket(PLAT_Socket socket, const PLAT_SocketAddress *address) {
  sockaddr_in system;
  if (!Convert(address, &system)) return PLAT_SocketError;
  // A listening port stays free to bind while connections that were closed on it wait out
  // their last state (as it does on the system the drivers were written for); two live
  // listeners on one port are still refused.
  int type = 0;
  socklen_t length = sizeof(type);
  if (getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM) {
    int on = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  }
  return bind(socket, reinterpret_cast<const sockaddr *>(&system), sizeof(system)) == 0 ? 0 : Fail();
}

int32_t PLAT_ListenSocket(PLAT_Socket socket, int32_t backlog) {
  if (listen(socket, backlog) != 0) return Fail();
  platnet::ListenStarted(socket);
  return 0;
}

PLAT_Socket PLAT_AcceptSocket(PLAT_Socket socket, PLAT_SocketAddress *peer) {
  sockaddr_in from{};
  socklen_t length = sizeof(from);
  const int fd =
      Rearmed(socket, platnet::RearmAccept, Restarting([&] {
                return accept4(socket, reinterpret_cast<sockaddr *>(&from), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
              }));
  if (fd < 0) return PLAT_InvalidSocket;
  FromSystem(from, peer);
  platnet::InheritSelection(socket, fd);
  return fd;
}

int32_t PLAT_ConnectSocket(PLAT_Socket socket, const PLAT_SocketAddress *address) {
  sockaddr_in system;
  if (!Convert(address, &system)) return PLAT_SocketError;
  int result = connect(socket, reinterpret_cast<const sockaddr *>(&system), sizeof(system));
  if (result == 0) {
    platnet::ConnectStarted(socket);
    return 0;
  }
  if (errno == EINPROGRESS || errno == EINTR) {
    // The connect goes on in the background; the connect event tells its end.
    platnet::ConnectStarted(socket);
    platnet::SetError(PLAT_NetWouldBlock);
    return PLAT_SocketError;
  }
  return Fail();
}

int32_t PLAT_Send(PLAT_Socket socket, const void *data, uint32_t count) {
  return Sent(socket, Restarting([&] { return send(socket, data, count, MSG_NOSIGNAL); }));
}

int32_t PLAT_SendTo(PLAT_Socket socket, const void *data, uint32_t count, const PLAT_SocketAddress *to) {
  sockaddr_in system;
  if (!Convert(to, &system)) return PLAT_SocketError;
  return Sent(socket, Restarting([&] {
                return sendto(socket, data, count, MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&system),
                              sizeof(system));
              }));
}

int32_t PLAT_Receive(PLAT_Socket socket, void *buffer, uint32_t count) {
  const ssize_t got = Rearmed(socket, platnet::RearmRead, Restarting([&] { return recv(socket, buffer, count, 0); }));
  return got < 0 ? PLAT_SocketError : static_cast<int32_t>(got);
}

int32_t PLAT_ReceiveFrom(PLAT_Socket socket, void *buffer, uint32_t count, PLAT_SocketAddress *from) {
  sockaddr_in system{};
  socklen_t length = sizeof(system);
  const ssize_t got = Rearmed(
      socket, platnet::RearmRead,
      Restarting([&] { return recvfrom(socket, buffer, count, 0, reinterpret_cast<sockaddr *>(&system), &length); }));
  if (got < 0) return PLAT_SocketError;
  FromSystem(system, from);
  return static_cast<int32_t>(got);
}

int32_t PLAT_ShutdownSocket(PLAT_Socket socket, uint32_t how) {
  int mode = how == PLAT_ShutdownReceive ? SHUT_RD : how == PLAT_ShutdownSend ? SHUT_WR : SHUT_RDWR;
  return shutdown(socket, mode) == 0 ? 0 : Fail();
}

int32_t PLAT_GetSocketName(PLAT_Socket socket, PLAT_SocketAddress *address) {
  sockaddr_in system{};
  socklen_t length = sizeof(system);
  if (getsockname(socket, reinterpret_cast<sockaddr *>(&system), &length) != 0) return Fail();
  FromSystem(system, address);
  return 0;
}

int32_t PLAT_GetPendingBytes(PLAT_Socket socket, uint32_t *count) {
  int pending = 0;
  if (ioctl(socket, FIONREAD, &pending) != 0) return Fail();
  if (count != nullptr) *count = pending > 0 ? static_cast<uint32_t>(pending) : 0;
  return 0;
}

int32_t PLAT_PeekDatagramSize(PLAT_Socket socket, uint32_t *size) {
  char byte;
  // With MSG_TRUNC the call answers the datagram's whole length, whatever the room offered.
  const ssize_t got = Restarting([&] { return recv(socket, &byte, 1, MSG_PEEK | MSG_TRUNC); });
  if (got < 0) {
    // Nothing waits: the read event is armed again, as after a receive. A datagram found is
    // taken by the receive that follows, which re-arms the event itself.
    if (errno == EWOULDBLOCK) return Rearmed(socket, platnet::RearmRead, static_cast<int32_t>(PLAT_SocketError));
    return Fail();
  }
  if (size != nullptr) *size = static_cast<uint32_t>(got);
  return 0;
}

int32_t PLAT_WaitWritable(PLAT_Socket socket, uint32_t milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd wait{socket, POLLOUT, 0};
    int ready = poll(&wait, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Fail();
    if (ready == 0) {
      platnet::SetError(PLAT_NetTimedOut);
      return 0;
    }
    if (wait.revents & POLLNVAL) {
      platnet::SetError(EBADF);
      return PLAT_SocketError;
    }
    // A broken connection counts as writable: the next send tells its error.
    return 1;
  }
}

int32_t PLAT_GetHostName(char *name, uint32_t size) {
  char buffer[PLAT_HostNameSize];
  if (name == nullptr || size == 0) {
    platnet::SetError(EFAULT);
    return PLAT_SocketError;
  }
  if (gethostname(buffer, sizeof(buffer)) != 0) return Fail();
  buffer[sizeof(buffer) - 1] = 0;
  CopyLimit(name, size, buffer);
  return 0;
}

uint32_t PLAT_ResolveHost(const char *name, PLAT_HostRecord *host) {
  if (name == nullptr || host == nullptr) return 0;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo *found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return 0;
  *host = PLAT_HostRecord{};
  CopyLimit(host->Name, sizeof(host->Name), found->ai_canonname != nullptr ? found->ai_canonname : name);
  for (addrinfo *entry = found; entry != nullptr && host->Count < PLAT_HostAddressCount; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || entry->ai_addr == nullptr) continue;
    const uint32_t address = reinterpret_cast<const sockaddr_in *>(entry->ai_addr)->sin_addr.s_addr;
    bool seen = false;
    for (uint32_t i = 0; i < host->Count; i++) seen = seen || host->Addresses[i] == address;
    if (!seen) host->Addresses[host->Count++] = address;
  }
  freeaddrinfo(found);
  return host->Count > 0 ? 1 : 0;
}

uint32_t PLAT_LookupAddress(uint32_t address, char *name, uint32_t size) {
  sockaddr_in system{};
  system.sin_family = AF_INET;
  system.sin_addr.s_addr = address;
  char buffer[NI_MAXHOST];
  if (getnameinfo(reinterpret_cast<const sockaddr *>(&system), sizeof(system), buffer, sizeof(buffer), nullptr, 0,
                  NI_NAMEREQD) != 0)
    return 0;
  CopyLimit(name, size, buffer);
  return 1;
}

uint32_t PLAT_ParseAddress(const char *text, uint32_t *address) {
  in_addr parsed{};
  if (text == nullptr || inet_pton(AF_INET, text, &parsed) != 1) return 0;
  if (address != nullptr) *address = parsed.s_addr;
  return 1;
}

void PLAT_FormatAddress(uint32_t address, char *text) {
  if (text == nullptr) return;
  snprintf(text, 16, "%u.%u.%u.%u", address & 0xFF, (address >> 8) & 0xFF, (address >> 16) & 0xFF, address >> 24);
}
