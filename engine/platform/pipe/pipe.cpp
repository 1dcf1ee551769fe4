// Named pipes over Unix domain sockets: the name's socket path, the listening sockets shared by
// the instances of a name, the instances with their wake descriptors and connected clients, and
// the client side.
#include "platform/pipe/pipe.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/handles/handles.h"

namespace {

constexpr const char *PipePrefix = "//./pipe/";
constexpr int SendTimeOutSeconds = 5;
constexpr int Backlog = 64;

thread_local uint32_t lastError = 0;

uint32_t Fail(uint32_t code) {
  lastError = code;
  return 0;
}

// The errno of a failed read or write as the pipe's code.
uint32_t ConnectionError(int error) {
  switch (error) {
    case ECONNRESET:
    case EPIPE:
    case ECONNABORTED: return PLAT_PipeErrorNoProcess;
    case ENOTCONN:
    case EBADF: return PLAT_PipeErrorInvalid;
    default: return static_cast<uint32_t>(error);
  }
}

// The listening socket of one path, shared by every instance of its name.
struct Listener {
  int Socket = -1;
  uint32_t Instances = 0;
  dev_t Device = 0;  // the socket file as it was made, so that only that file is removed
  ino_t Inode = 0;
};

struct Instance {
  std::string Path;
  int ListenSocket = -1;
  int Wake = -1;  // an eventfd that PLAT_WakePipe raises
  std::mutex Lock;  // over Client and Ended
  int Client = -1;
  bool Ended = false;  // disconnected: the descriptor waits to be closed by the serving thread
};

struct Slot {
  uint16_t Generation = 1;
  bool Used = false;
  Instance *Record = nullptr;
};

std::mutex unitLock;  // over the slots and the listeners
std::vector<Slot> slots;
std::map<std::string, Listener> listeners;
std::atomic<int64_t> peerUser{-1};

Instance *Find(PLAT_Pipe pipe) {
  std::lock_guard<std::mutex> guard(unitLock);
  Slot *slot = plathandles::FindIn(slots, pipe);
  return slot ? slot->Record : nullptr;
}

uid_t PeerUser() {
  const int64_t uid = peerUser.load();
  return uid >= 0 ? static_cast<uid_t>(uid) : geteuid();
}

// The directory of the fallback path: made with mode 0700, or one already there that is a
// directory (not a link) of this user, whose mode is then made 0700.
bool PrepareDirectory(const std::string &directory) {
  if (mkdir(directory.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) return Fail(errno), false;
  struct stat info {};
  if (lstat(directory.c_str(), &info) != 0) return Fail(errno), false;
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return Fail(EPERM), false;
  if ((info.st_mode & 0777) != 0700 && chmod(directory.c_str(), 0700) != 0) return Fail(errno), false;
  return true;
}

bool FillAddress(const std::string &path, sockaddr_un *address) {
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof(address->sun_path)) return Fail(ENAMETOOLONG), false;
  memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// A file already at the path: nothing there, or a socket of this user on which nobody listens
// (left by a run that ended without removing it), which goes. Anything else stays and refuses.
bool ClearOldSocket(const std::string &path, const sockaddr_un &address) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return errno == ENOENT ? true : (Fail(errno), false);
  if (!S_ISSOCK(info.st_mode) || info.st_uid != geteuid()) return Fail(EEXIST), false;
  const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return Fail(errno), false;
  const int connected = connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address);
  const int error = errno;
  close(probe);
  if (connected == 0) return Fail(EADDRINUSE), false;  // another process serves the name
  if (error != ECONNREFUSED) return Fail(error), false;
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return Fail(errno), false;
  return true;
}

// The listening socket of the path, made when it is the first instance; under the unit lock.
Listener *OpenListener(const std::string &path) {
  auto found = listeners.find(path);
  if (found != listeners.end()) return &found->second;
  sockaddr_un address;
  if (!FillAddress(path, &address) || !ClearOldSocket(path, address)) return nullptr;
  const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listening < 0) return Fail(errno), nullptr;
  // The file takes the socket's mode when it is bound: it is never open to others.
  fchmod(listening, 0600);
  struct stat info {};
  if (bind(listening, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
      chmod(path.c_str(), 0600) != 0 || lstat(path.c_str(), &info) != 0 || listen(listening, Backlog) != 0) {
    const int error = errno;
    close(listening);
    Fail(error);
    return nullptr;
  }
  Listener &listener = listeners[path];
  listener.Socket = listening;
  listener.Device = info.st_dev;
  listener.Inode = info.st_ino;
  return &listener;
}

// One instance fewer on the path; the last closes the socket and removes its file, when the
// file is still the one it made. Under the unit lock.
void CloseListener(const std::string &path) {
  auto found = listeners.find(path);
  if (found == listeners.end() || --found->second.Instances > 0) return;
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_dev == found->second.Device &&
      info.st_ino == found->second.Inode)
    unlink(path.c_str());
  close(found->second.Socket);
  listeners.erase(found);
}

// Closes the client descriptor of a connection that has ended; with the instance's lock.
void DropClient(Instance *instance) {
  if (instance->Client >= 0) close(instance->Client);
  instance->Client = -1;
  instance->Ended = false;
}

// The descriptor of the instance's client, or -1 with the pipe's error.
int ClientOf(PLAT_Pipe pipe) {
  Instance *instance = Find(pipe);
  if (!instance) return Fail(PLAT_PipeErrorInvalid), -1;
  std::lock_guard<std::mutex> guard(instance->Lock);
  if (instance->Client < 0) return Fail(PLAT_PipeErrorInvalid), -1;
  if (instance->Ended) return Fail(PLAT_PipeErrorEnded), -1;
  return instance->Client;
}

bool PeerAllowed(int client) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == PeerUser();
}

}  // namespace

uint32_t PLAT_GetPipePath(const char *name, char *path, uint32_t size) {
  const size_t prefix = strlen(PipePrefix);
  if (!name || !path || size == 0 || strncmp(name, PipePrefix, prefix) != 0) return Fail(EINVAL);
  const std::string base = name + prefix;
  if (base.empty() || base == "." || base == ".." || base.find('/') != std::string::npos) return Fail(EINVAL);
  const char *runtime = getenv("XDG_RUNTIME_DIR");
  std::string full;
  if (runtime && runtime[0] == '/')
    full = std::string(runtime) + "/" + base;
  else
    full = "/tmp/" + base + "-" + std::to_string(geteuid()) + "/socket";
  if (full.size() >= sizeof(sockaddr_un{}.sun_path) || full.size() >= size) return Fail(ENAMETOOLONG);
  memcpy(path, full.c_str(), full.size() + 1);
  return 1;
}

PLAT_Pipe PLAT_CreatePipeInstance(const char *name) {
  char path[sizeof(sockaddr_un{}.sun_path)];
  if (!PLAT_GetPipePath(name, path, sizeof path)) return 0;
  const bool fallback = !(getenv("XDG_RUNTIME_DIR") && getenv("XDG_RUNTIME_DIR")[0] == '/');
  std::lock_guard<std::mutex> guard(unitLock);
  if (fallback && !listeners.count(path)) {
    std::string directory = path;
    directory.resize(directory.rfind('/'));
    if (!PrepareDirectory(directory)) return 0;
  }
  auto instance = std::make_unique<Instance>();
  instance->Wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (instance->Wake < 0) return Fail(errno);
  Listener *listener = OpenListener(path);
  if (!listener) {
    close(instance->Wake);
    return 0;
  }
  Slot *slot = nullptr;
  const PLAT_Pipe pipe = plathandles::Allocate(slots, &slot);
  if (!pipe) {
    close(instance->Wake);
    if (listener->Instances == 0) {
      listener->Instances = 1;
      CloseListener(path);
    }
    return Fail(EMFILE);
  }
  listener->Instances++;
  instance->Path = path;
  instance->ListenSocket = listener->Socket;
  slot->Record = instance.release();
  return pipe;
}

uint32_t PLAT_ClosePipeInstance(PLAT_Pipe pipe) {
  Instance *instance = nullptr;
  {
    std::lock_guard<std::mutex> guard(unitLock);
    Slot *slot = plathandles::FindIn(slots, pipe);
    if (!slot) return Fail(PLAT_PipeErrorInvalid);
    instance = slot->Record;
    plathandles::Release(slot);
    CloseListener(instance->Path);
  }
  {
    std::lock_guard<std::mutex> guard(instance->Lock);
    if (instance->Client >= 0) shutdown(instance->Client, SHUT_RDWR);
    DropClient(instance);
  }
  close(instance->Wake);
  delete instance;
  return 1;
}

uint32_t PLAT_ConnectPipe(PLAT_Pipe pipe) {
  Instance *instance = Find(pipe);
  if (!instance) return Fail(PLAT_PipeErrorInvalid);
  {
    // The client before this one has gone: its descriptor closes here, on the serving thread.
    std::lock_guard<std::mutex> guard(instance->Lock);
    DropClient(instance);
  }
  for (;;) {
    pollfd waits[2] = {{instance->ListenSocket, POLLIN, 0}, {instance->Wake, POLLIN, 0}};
    if (poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    if (waits[1].revents) {
      uint64_t count;
      if (read(instance->Wake, &count, sizeof count) < 0) {
      }
      return Fail(PLAT_PipeErrorWoken);
    }
    if (!(waits[0].revents & POLLIN)) {
      if (waits[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return Fail(PLAT_PipeErrorInvalid);
      continue;
    }
    // Every waiting instance sees the listening socket ready; one of them takes the client.
    const int client = accept4(instance->ListenSocket, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) continue;
      return Fail(errno);
    }
    if (!PeerAllowed(client)) {
      close(client);
      continue;
    }
    const timeval limit{SendTimeOutSeconds, 0};
    setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    std::lock_guard<std::mutex> guard(instance->Lock);
    instance->Client = client;
    instance->Ended = false;
    return 1;
  }
}

uint32_t PLAT_WakePipe(PLAT_Pipe pipe) {
  Instance *instance = Find(pipe);
  if (!instance) return Fail(PLAT_PipeErrorInvalid);
  const uint64_t one = 1;
  if (write(instance->Wake, &one, sizeof one) < 0 && errno != EAGAIN) return Fail(errno);
  return 1;
}

uint32_t PLAT_DisconnectPipe(PLAT_Pipe pipe) {
  Instance *instance = Find(pipe);
  if (!instance) return Fail(PLAT_PipeErrorInvalid);
  std::lock_guard<std::mutex> guard(instance->Lock);
  if (instance->Client < 0 || instance->Ended) return Fail(PLAT_PipeErrorInvalid);
  // The descriptor stays open until the serving thread is done with it: another thread may be
  // inside a read on it, which the shutdown ends.
  shutdown(instance->Client, SHUT_RDWR);
  instance->Ended = true;
  return 1;
}

uint32_t PLAT_ReadPipe(PLAT_Pipe pipe, void *buffer, uint32_t count, uint32_t *read) {
  if (read) *read = 0;
  const int client = ClientOf(pipe);
  if (client < 0) return 0;
  for (;;) {
    const ssize_t got = recv(client, buffer, count, 0);
    if (got > 0) {
      if (read) *read = static_cast<uint32_t>(got);
      return 1;
    }
    if (got == 0) return Fail(count ? static_cast<uint32_t>(PLAT_PipeErrorEnded) : static_cast<uint32_t>(EINVAL));
    if (errno == EINTR) continue;
    return Fail(ConnectionError(errno));
  }
}

uint32_t PLAT_WritePipe(PLAT_Pipe pipe, const void *data, uint32_t count, uint32_t *written) {
  if (written) *written = 0;
  const int client = ClientOf(pipe);
  if (client < 0) return 0;
  if (count == 0) return Fail(EINVAL);
  for (;;) {
    const ssize_t sent = send(client, data, count, MSG_NOSIGNAL);
    if (sent > 0) {
      if (written) *written = static_cast<uint32_t>(sent);
      return 1;
    }
    if (sent < 0 && errno == EINTR) continue;
    return Fail(sent == 0 ? EIO : ConnectionError(errno));
  }
}

uint32_t PLAT_GetPipeError() { return lastError; }

int32_t PLAT_OpenPipeClient(const char *name) {
  char path[sizeof(sockaddr_un{}.sun_path)];
  if (!PLAT_GetPipePath(name, path, sizeof path)) return -1;
  sockaddr_un address;
  if (!FillAddress(path, &address)) return -1;
  const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (client < 0) return Fail(errno), -1;
  if (connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
    const int error = errno;
    close(client);
    return Fail(error), -1;
  }
  return client;
}

void PLAT_ClosePipeClient(int32_t client) {
  if (client >= 0) close(client);
}

void PLAT_SetPipePeerUser(int64_t uid) { peerUser.store(uid); }
