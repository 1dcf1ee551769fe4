// Asynchronous selection: one poller thread watches the selected sockets (an epoll set) and posts
// their events to the windows that asked for them, each event once until the socket call that
// re-arms it. What a socket is watched for is changed in the set by whichever thread changes it,
// without waking the poller: a receive that re-arms its read event costs one call, not a round of
// the poller thread. A selection with a reader has the bytes of its stream read on the poller
// thread, by the reader, in place of its read event.
#include "platform/net/internal.h"

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <sys/epoll.h>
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
  uint32_t Watched = 0;  // the events the epoll set holds for the socket; 0 while it is not in the set
  PLAT_SocketReader Reader = nullptr;
  bool Reading = false;    // the reader runs on the poller thread now; receives re-arm nothing meanwhile
  bool Cancelled = false;  // a cancel waits for that reader to return; nothing is posted after it
};

// A reader's call that the poller thread makes once it has let go of its lock.
struct ReaderCall {
  PLAT_Socket Socket;
  uint64_t Serial;
  PLAT_SocketReader Reader;
  uint32_t Broken;
};

struct Poller {
  std::mutex Lock;
  std::condition_variable ReaderReturned;
  std::unordered_map<PLAT_Socket, Selection> Selections;
  uint64_t NextSerial = 1;
  int Epoll = -1;
  bool Running = false;
  std::thread::id Thread;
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

// The epoll set's word for a selection: its socket and the low half of its serial, so that an event
// of a selection cancelled (and perhaps made again) while the poller waited is told apart.
uint64_t Tag(PLAT_Socket socket, const Selection &s) {
  return (s.Serial << 32) | static_cast<uint32_t>(socket);
}

// Brings the epoll set in line with what the selection is to be watched for now; with the poller's
// lock held. (poll and epoll share the event bits on Linux.)
void Watch(Poller *poller, PLAT_Socket socket, Selection &s) {
  const uint32_t wanted = static_cast<uint16_t>(Interest(s));
  if (wanted == s.Watched || poller->Epoll < 0) return;
  epoll_event event{};
  event.events = wanted;
  event.data.u64 = Tag(socket, s);
  if (wanted == 0) {
    epoll_ctl(poller->Epoll, EPOLL_CTL_DEL, socket, &event);
  } else if (s.Watched == 0) {
    // A socket selected again may still stand in the set under its old selection.
    if (epoll_ctl(poller->Epoll, EPOLL_CTL_ADD, socket, &event) != 0 && errno == EEXIST)
      epoll_ctl(poller->Epoll, EPOLL_CTL_MOD, socket, &event);
  } else {
    epoll_ctl(poller->Epoll, EPOLL_CTL_MOD, socket, &event);
  }
  s.Watched = wanted;
}

// Takes the socket out of the set before its selection goes; with the poller's lock held.
void Unwatch(Poller *poller, PLAT_Socket socket, Selection &s) {
  if (s.Watched != 0 && poller->Epoll >= 0) {
    epoll_event event{};
    epoll_ctl(poller->Epoll, EPOLL_CTL_DEL, socket, &event);
  }
  s.Watched = 0;
}

// With the poller's lock held: the selection of the socket, or null.
Selection *Find(Poller *poller, PLAT_Socket socket) {
  auto found = poller->Selections.find(socket);
  return found != poller->Selections.end() ? &found->second : nullptr;
}

void Opened(Selection &s) {
  s.State = Phase::Open;
  s.ReadArmed = true;
  s.CloseArmed = true;
  s.WriteArmed = true;
}

// Turns what poll found into events, with the poller's lock held; a read that the selection's
// reader is to make goes to calls.
void Handle(PLAT_Socket socket, Selection &s, short found, std::vector<ReaderCall> &calls) {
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
    // A reader takes the bytes of a stream that goes on; its read stays watched meanwhile, since
    // no other thread waits on the set: bytes that it leaves are found by the next wait.
    const bool reader = s.Reader != nullptr && s.Stream;
    if (reader && !broken) {
      s.Reading = true;
      calls.push_back(ReaderCall{socket, s.Serial, s.Reader, 0});
      return;
    }
    // Bytes still waiting are read before the close is told.
    uint32_t pending = 0;
    int count = 0;
    if (ioctl(socket, FIONREAD, &count) == 0 && count > 0) pending = static_cast<uint32_t>(count);
    if (reader && pending > 0) {
      s.Reading = true;
      calls.push_back(ReaderCall{socket, s.Serial, s.Reader, 1});
      return;
    }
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

// After a reader's call, with the poller's lock held: the read stays watched once the reader took
// what it could; when it declined, the read event is posted as without a reader, and watched again
// after the next receive. Nothing when the selection was cancelled meanwhile.
void Returned(Poller *poller, const ReaderCall &call, uint32_t took) {
  Selection *found = Find(poller, call.Socket);
  if (found == nullptr || found->Serial != call.Serial) return;
  Selection &s = *found;
  s.Reading = false;
  if (s.Cancelled) {
    poller->ReaderReturned.notify_all();
    return;
  }
  if (took == PLAT_ReaderDone) return;
  s.ReadArmed = false;
  Post(s, call.Socket, PLAT_NetRead, 0);
  Watch(poller, call.Socket, s);
}

void Run(Poller *poller) {
  epoll_event events[64];
  std::vector<ReaderCall> calls;
  calls.reserve(64);
  for (;;) {
    const int count = epoll_wait(poller->Epoll, events, 64, -1);
    if (count <= 0) continue;
    {
      std::lock_guard<std::mutex> guard(poller->Lock);
      for (int i = 0; i < count; i++) {
        const PLAT_Socket socket = static_cast<PLAT_Socket>(static_cast<uint32_t>(events[i].data.u64));
        auto found = poller->Selections.find(socket);
        // A selection cancelled (and perhaps made again) while the poller waited is not this one.
        if (found == poller->Selections.end() || Tag(socket, found->second) != events[i].data.u64) continue;
        Handle(socket, found->second, static_cast<short>(events[i].events), calls);
        Watch(poller, socket, found->second);
      }
    }
    // The readers run without the lock: what they call may re-arm, post or select. A selection
    // cancelled meanwhile is not read.
    for (const ReaderCall &call : calls) {
      {
        std::lock_guard<std::mutex> guard(poller->Lock);
        Selection *s = Find(poller, call.Socket);
        if (s == nullptr || s->Serial != call.Serial) continue;
        if (s->Cancelled) {
          s->Reading = false;
          poller->ReaderReturned.notify_all();
          continue;
        }
      }
      const uint32_t took = call.Reader(call.Socket, call.Broken);
      std::lock_guard<std::mutex> guard(poller->Lock);
      Returned(poller, call, took);
    }
    calls.clear();
  }
}

// Starts the thread on the first selection; with the poller's lock held.
bool Start(Poller *poller) {
  if (poller->Running) return true;
  if (poller->Epoll < 0) poller->Epoll = epoll_create1(EPOLL_CLOEXEC);
  if (poller->Epoll < 0) return false;
  try {
    std::thread thread(Run, poller);
    poller->Thread = thread.get_id();
    thread.detach();
  } catch (...) {
    return false;
  }
  poller->Running = true;
  return true;
}

// Ends the socket's selection, with the poller's lock held (in guard): a reader that runs for it
// is waited for first (unless this is the poller thread, where that reader is the caller), so that
// once the selection is gone its reader is not running and is never called again.
void Drop(Poller *poller, PLAT_Socket socket, std::unique_lock<std::mutex> &guard) {
  Selection *old = Find(poller, socket);
  if (old == nullptr) return;
  if (old->Reading && std::this_thread::get_id() != poller->Thread) {
    const uint64_t serial = old->Serial;
    old->Cancelled = true;
    poller->ReaderReturned.wait(guard, [&] {
      Selection *s = Find(poller, socket);
      return s == nullptr || s->Serial != serial || !s->Reading;
    });
    old = Find(poller, socket);
    if (old == nullptr || old->Serial != serial) return;
  }
  Unwatch(poller, socket, *old);
  poller->Selections.erase(socket);
}

int32_t Select(PLAT_Socket socket, PLAT_Window window, uint32_t message, uint32_t events, PLAT_SocketReader reader) {
  int type = 0;
  socklen_t length = sizeof(type);
  if (socket < 0 || getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &length) != 0) {
    platnet::SetError(socket < 0 ? EBADF : errno);
    return PLAT_SocketError;
  }
  Poller *poller = Current();
  std::unique_lock<std::mutex> guard(poller->Lock);
  if (window == 0 || events == 0) {
    Drop(poller, socket, guard);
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
  selection.Reader = reader;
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
  Drop(poller, socket, guard);
  Selection &made = poller->Selections[socket] = selection;
  Watch(poller, socket, made);
  return 0;
}

}  // namespace

int32_t PLAT_AsyncSelect(PLAT_Socket socket, PLAT_Window window, uint32_t message, uint32_t events) {
  return Select(socket, window, message, events, nullptr);
}

int32_t PLAT_AsyncSelectReader(PLAT_Socket socket, PLAT_Window window, uint32_t message, uint32_t events,
                               PLAT_SocketReader reader) {
  return Select(socket, window, message, events, reader);
}

void platnet::Rearm(PLAT_Socket socket, uint32_t what) {
  Poller *poller = Current();
  std::lock_guard<std::mutex> guard(poller->Lock);
  Selection *s = Find(poller, socket);
  if (s == nullptr) return;
  bool changed = false;
  if ((what & RearmRead) && !s->ReadArmed && !s->Reading && s->State == Phase::Open) {
    // Bytes left behind the receive are told at once, without a round through the poller.
    int count = 0;
    if ((s->Events & PLAT_NetRead) && ioctl(socket, FIONREAD, &count) == 0 && count > 0)
      Post(*s, socket, PLAT_NetRead, 0);
    else
      changed = s->ReadArmed = true;
  }
  if ((what & RearmAccept) && !s->AcceptArmed) changed = s->AcceptArmed = true;
  if ((what & RearmWrite) && !s->WriteArmed && s->State == Phase::Open) changed = s->WriteArmed = true;
  if (changed) Watch(poller, socket, *s);
}

void platnet::ConnectStarted(PLAT_Socket socket) {
  Poller *poller = Current();
  std::lock_guard<std::mutex> guard(poller->Lock);
  Selection *s = Find(poller, socket);
  if (s == nullptr || !s->Stream) return;
  s->State = Phase::Connecting;
  Watch(poller, socket, *s);
}

void platnet::ListenStarted(PLAT_Socket socket) {
  Poller *poller = Current();
  std::lock_guard<std::mutex> guard(poller->Lock);
  Selection *s = Find(poller, socket);
  if (s == nullptr) return;
  s->State = Phase::Listening;
  s->AcceptArmed = true;
  Watch(poller, socket, *s);
}

void platnet::InheritSelection(PLAT_Socket listener, PLAT_Socket accepted) {
  Poller *poller = Current();
  std::unique_lock<std::mutex> guard(poller->Lock);
  Selection *from = Find(poller, listener);
  if (from == nullptr) return;
  Selection selection = *from;
  selection.Serial = poller->NextSerial++;
  selection.Watched = 0;
  selection.Reading = selection.Cancelled = false;
  Opened(selection);
  Drop(poller, accepted, guard);
  Selection &made = poller->Selections[accepted] = selection;
  Watch(poller, accepted, made);
}

void platnet::ForgetSelection(PLAT_Socket socket) {
  Poller *poller = Current();
  std::unique_lock<std::mutex> guard(poller->Lock);
  Drop(poller, socket, guard);
}
