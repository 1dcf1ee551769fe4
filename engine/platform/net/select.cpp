// Asynchronous selection: one poller thread watches the selected sockets and posts their events
// to the windows that asked for them, each event once until the socket call that re-arms it.
#include "platform/net/internal.h"

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// Where a selected socket stands: a stream socket is watched once it listens, connects or is
// connected; a datagram socket at once.
enum class Phase { Idle, Listening, Connecting, Open };

struct Selection {
  PLAT_Window Window = 0;
  uint32_t Message = 0;
  uint32_t Events = 0;
  uint64_t Serial = 0;  // tells a selection from a later one of the same socket number
  bool Stream = true;
  Phase State = Phase::Idle;
  bool ReadArmed = true, AcceptArmed = true, WriteArmed = false, CloseArmed = true;
};

struct Poller {
  std::mutex Lock;
  std::unordered_map<PLAT_Socket, Selection> Selections;
  uint64_t NextSerial = 1;
  int Wake = -1;
  bool Running = false;
};

// The poller of this process, never destroyed (its thread runs while the process ends). A
// child made by fork gets a fresh one: the parent's thread does not run there.
Poller *&Current() {
  static Poller *poller = [] {
    pthread_atfork(nullptr, nullptr, [] { Current() = new Poller(); });
    return new Poller();
  }();
  return poller;
}

void WakePoller(Poller *poller) {
  const uint64_t one = 1;
  if (poller->Wake >= 0) {
    ssize_t ignored = write(poller->Wake, &one, sizeof(one));
    (void)ignored;
  }
}

void Post(const Selection &selection, PLAT_Socket socket, uint32_t event, uint32_t error) {
  PLAT_PostMessage(selection.Window, selection.Message, static_cast<uintptr_t>(static_cast<uint32_t>(socket)),
                   static_cast<intptr_t>(((error & 0xFFFF) << 16) | event));
}

uint32_t PendingError(PLAT_Socket socket) {
  int error = 0;
  socklen_t length = sizeof(error);
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return static_cast<uint32_t>(errno);
  return static_cast<uint32_t>(error);
}

// What poll is asked to watch for the selection; 0 leaves the socket out of the wait.
short Interest(const Selection &s) {
  switch (s.State) {
    case Phase::Idle:
      return 0;
    case Phase::Listening:
      return (s.Events & PLAT_NetAccept) && s.AcceptArmed ? POLLIN : 0;
    case Phase::Connecting:
      return POLLOUT;
    case Phase::Open:
      break;
  }
  short events = 0;
  if ((s.Events & PLAT_NetRead) && s.ReadArmed)
    events |= POLLIN | (s.Stream ? POLLRDHUP : 0);
  else if (s.Stream && !(s.Events & PLAT_NetRead) && (s.Events & PLAT_NetClose) && s.CloseArmed)
    events |= POLLRDHUP;
  if ((s.Events & PLAT_NetWrite) && s.WriteArmed) events |= POLLOUT;
  return events;
}

void Opened(Selection &s) {
  s.State = Phase::Open;
  s.ReadArmed = true;
  s.CloseArmed = true;
  s.WriteArmed = true;
}

// Turns what poll found into events, with the poller's lock held.
void Handle(PLAT_Socket socket, Selection &s, short found) {
  const bool broken = (found & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  switch (s.State) {
    case Phase::Idle:
      return;
    case Phase::Listening:
      if (s.AcceptArmed && (found & (POLLIN | POLLERR))) {
        s.AcceptArmed = false;
        Post(s, socket, PLAT_NetAccept, (found & POLLERR) ? PendingError(socket) : 0);
      }
      return;
    case Phase::Connecting: {
      const uint32_t error = PendingError(socket);
      if (error == 0) {
        Opened(s);
      } else {
        // A connect that failed leaves a socket on which nothing more happens.
        s.State = Phase::Open;
        s.ReadArmed = s.CloseArmed = s.WriteArmed = false;
      }
      if (s.Events & PLAT_NetConnect) Post(s, socket, PLAT_NetConnect, error);
      return;
    }
    case Phase::Open:
      break;
  }
  if ((found & (POLLOUT | POLLERR | POLLHUP)) && s.WriteArmed && (s.Events & PLAT_NetWrite)) {
    s.WriteArmed = false;
    Post(s, socket, PLAT_NetWrite, 0);
  }
  if ((s.Events & PLAT_NetRead) && s.ReadArmed && ((found & POLLIN) || broken)) {
    // Bytes still waiting are read before the close is told.
    uint32_t pending = 0;
    int count = 0;
    if (ioctl(socket, FIONREAD, &count) == 0 && count > 0) pending = static_cast<uint32_t>(count);
    s.ReadArmed = false;
    if (pending > 0 || !broken || !s.Stream) {
      Post(s, socket, PLAT_NetRead, 0);
      return;
    }
  }
  if (s.Stream && broken && s.CloseArmed && (s.Events & PLAT_NetClose)) {
    s.CloseArmed = false;
    s.ReadArmed = false;
    Post(s, socket, PLAT_NetClose, (found & POLLERR) ? PendingError(socket) : 0);
  }
}

void Run(Poller *poller) {
  std::vector<pollfd> fds;
  std::vector<uint64_t> serials;
  for (;;) {
    fds.assign(1, pollfd{poller->Wake, POLLIN, 0});
    serials.assign(1, 0);
    {
      std::lock_guard<std::mutex> guard(poller->Lock);
      for (const auto &[socket, selection] : poller->Selections) {
        const short events = Interest(selection);
        if (events == 0) continue;
        fds.push_back(pollfd{socket, events, 0});
        serials.push_back(selection.Serial);
      }
    }
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents & POLLIN) {
      uint64_t count = 0;
      ssize_t ignored = read(poller->Wake, &count, sizeof(count));
      (void)ignored;
    }
    std::lock_guard<std::mutex> guard(poller->Lock);
    for (size_t i = 1; i < fds.size(); i++) {
      if (fds[i].revents == 0) continue;
      auto found = poller->Selections.find(fds[i].fd);
      // A selection cancelled (and perhaps made again) while poll waited is not this one.
      if (found == poller->Selections.end() || found->second.Serial != serials[i]) continue;
      Handle(fds[i].fd, found->second, fds[i].revents);
    }
  }
}

// Starts the thread on the first selection; with the poller's lock held.
bool Start(Poller *poller) {
  if (poller->Running) return true;
  if (poller->Wake < 0) poller->Wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (poller->Wake < 0) return false;
  try {
    std::thread(Run, poller).detach();
  } catch (...) {
    return false;
  }
  poller->Running = true;
  return true;
}

// With the poller's lock held: the selection of the socket, or null.
Selection *Find(Poller *poller, PLAT_Socket socket) {
  auto found = poller->Selections.find(socket);
  return found != poller->Selections.end() ? &found->second : nullptr;
}

}  // namespace

int32_t PLAT_AsyncSelect(PLAT_Socket socket, PLAT_Window window, uint32_t message, uint32_t events) {
  int type = 0;
  socklen_t length = sizeof(type);
  if (socket < 0 || getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &length) != 0) {
    platnet::SetError(socket < 0 ? EBADF : errno);
    return PLAT_SocketError;
  }
  Poller *poller = Current();
  std::lock_guard<std::mutex> guard(poller->Lock);
  if (window == 0 || events == 0) {
    if (poller->Selections.erase(socket) != 0) WakePoller(poller);
    return 0;
  }
  if (!Start(poller)) {
    platnet::SetError(ENOMEM);
    return PLAT_SocketError;
  }
  Selection selection;
  selection.Window = window;
  selection.Message = message;
  selection.Events = events;
  selection.Serial = poller->NextSerial++;
  selection.Stream = type == SOCK_STREAM;
  int listening = 0;
  length = sizeof(listening);
  sockaddr_storage peer;
  socklen_t peerLength = sizeof(peer);
  if (!selection.Stream) {
    Opened(selection);
  } else if (getsockopt(socket, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening) {
    selection.State = Phase::Listening;
  } else if (getpeername(socket, reinterpret_cast<sockaddr *>(&peer), &peerLength) == 0) {
    Opened(selection);
  }
  poller->Selections[socket] = selection;
  WakePoller(poller);
  return 0;
}

void platnet::Rearm(PLAT_Socket socket, uint32_t what) {
  Poller *poller = Current();
  std::lock_guard<std::mutex> guard(poller->Lock);
  Selection *s = Find(poller, socket);
  if (s == nullptr) return;
  bool changed = false;
  if ((what & RearmRead) && !s->ReadArmed && s->State == Phase::Open) {
    // Bytes left behind the receive are told at once, without a round through the poller.
    int count = 0;
    if ((s->Events & PLAT_NetRead) && ioctl(socket, FIONREAD, &count) == 0 && count > 0)
      Post(*s, socket, PLAT_NetRead, 0);
    else
      changed = s->ReadArmed = true;
  }
  if ((what & RearmAccept) && !s->AcceptArmed) changed = s->AcceptArmed = true;
  if ((what & RearmWrite) && !s->WriteArmed && s->State == Phase::Open) changed = s->WriteArmed = true;
  if (changed) WakePoller(poller);
}

void platnet::ConnectStarted(PLAT_Socket socket) {
  Poller *poller = Current();
  std::lock_guard<std::mutex> guard(poller->Lock);
  Selection *s = Find(poller, socket);
  if (s == nullptr || !s->Stream) return;
  s->State = Phase::Connecting;
  WakePoller(poller);
}

void platnet::ListenStarted(PLAT_Socket socket) {
  Poller *poller = Current();
  std::lock_guard<std::mutex> guard(poller->Lock);
  Selection *s = Find(poller, socket);
  if (s == nullptr) return;
  s->State = Phase::Listening;
  s->AcceptArmed = true;
  WakePoller(poller);
}

void platnet::InheritSelection(PLAT_Socket listener, PLAT_Socket accepted) {
  Poller *poller = Current();
  std::lock_guard<std::mutex> guard(poller->Lock);
  Selection *from = Find(poller, listener);
  if (from == nullptr) return;
  Selection selection = *from;
  selection.Serial = poller->NextSerial++;
  Opened(selection);
  poller->Selections[accepted] = selection;
  WakePoller(poller);
}

void platnet::ForgetSelection(PLAT_Socket socket) {
  Poller *poller = Current();
  std::lock_guard<std::mutex> guard(poller->Lock);
  if (poller->Selections.erase(socket) != 0) WakePoller(poller);
}
