// A transfer driver for tests: carries method blocks between two engine processes (or two ends in one process)
// over socket pairs, each block framed by a 4-byte little-endian length, installed through the driver table.
#pragma once
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/objsys/transfer/transfer.h"

namespace testdriver {

// The largest frame a link accepts; a longer stated length ends the link.
constexpr uint32_t MaxFrame = 16u << 20;
constexpr uint32_t LengthBytes = 4;

// One connection: its socket, the machine address of the other end (the first four address
// bytes, as an IPv4 address in network order) and the bytes received but not yet dispatched.
struct Link {
  int fd = -1;
  uint32_t address = 0;
  uint32_t self = 0;  // this machine's address as the other end knows it
  std::vector<uint8_t> pending;
  uint64_t readIn = 0;  // the pump that read the link last
  bool alive = true;    // what that read found
};

// The links' lock: re-entrant, and every release is counted, so that the receiver thread can sleep
// until a thread that holds it lets go instead of queueing up behind it.
struct LinksLock {
  std::recursive_mutex mutex;
  std::atomic<uint32_t> releases{0};
  void lock() { mutex.lock(); }
  bool try_lock() { return mutex.try_lock(); }
  void unlock() {
    mutex.unlock();
    releases.fetch_add(1);
    releases.notify_all();
  }
};

// The thread's depth of dispatching blocks of this driver: while a handler runs inside it, the
// links' lock is held, and only this thread can read its links.
inline thread_local uint32_t dispatching = 0;

struct State {
  std::vector<Link> links;
  uint16_t driverId = 1;
  uint32_t received = 0;  // frames handed to the object system
  uint32_t dropped = 0;   // links ended by a broken frame or a closed peer
  uint32_t delay = 0;     // microseconds each frame waits before it is handed in (a slow link)
  uint64_t pumps = 0;     // Update calls so far, under the lock
  // Called when the other end of a link has gone (address of the lost machine).
  void (*onClosed)(uint32_t address) = nullptr;
  // Held while the links are read or changed; re-entrant, since a handler of a received block may
  // send or pump again on the same thread.
  LinksLock lock;
  // The optional receiver thread, which hands blocks in as soon as they arrive, and its id
  // while it runs (a default id while none does).
  std::thread receiver;
  std::atomic<bool> stopReceiver{false};
  std::atomic<std::thread::id> receiving{};
  // Counts every change of the links, so that the receiver takes the lock only to see new ones.
  std::atomic<uint64_t> linksChanged{0};
  uint32_t handedInByReceiver = 0;  // frames that the receiver thread handed in, under the lock
};

inline State &Get() {
  static State state;
  return state;
}

inline void Report(const char *function, const std::string &text) {
  ERR_PushMessageDefine("testdriver", 0, function, ERR_Error, ERR_Administrator, text.c_str());
}

// The address 10.0.0.n as it stands in an id's first four address bytes.
inline uint32_t Address(uint8_t n) { return 10u | (n << 24); }

inline std::string AddressText(uint32_t address) {
  char text[32];
  snprintf(text, sizeof(text), "%u.%u.%u.%u", address & 0xFF, (address >> 8) & 0xFF, (address >> 16) & 0xFF,
           address >> 24);
  return text;
}

inline void CloseLink(size_t index) {
  State &state = Get();
  const uint32_t address = state.links[index].address;
  close(state.links[index].fd);
  state.links.erase(state.links.begin() + static_cast<std::ptrdiff_t>(index));
  state.linksChanged++;
  state.dropped++;
  if (state.onClosed != nullptr) state.onClosed(address);
}

// Reads what is waiting on the link without blocking; 0 when the peer has gone or failed. A read
// that leaves room in the buffer has taken all there was: what comes later is read by the next
// pump, without a further call that would only find the socket empty.
inline bool ReadAvailable(Link &link) {
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t got = recv(link.fd, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (got > 0) {
      link.pending.insert(link.pending.end(), buffer, buffer + got);
      if (static_cast<size_t>(got) < sizeof(buffer)) return true;
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

// Writes all bytes; while the socket is full it keeps reading the other direction into the
// link's pending bytes (without dispatching), so two ends that send at once never block each other.
inline bool WriteAll(Link &link, const uint8_t *bytes, size_t count) {
  while (count > 0) {
    const ssize_t put = send(link.fd, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (put > 0) {
      bytes += put;
      count -= static_cast<size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd wait{link.fd, POLLIN | POLLOUT, 0};
      if (poll(&wait, 1, 1000) < 0 && errno != EINTR) return false;
      if ((wait.revents & POLLIN) && !ReadAvailable(link)) return false;
      if (wait.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Sends one frame of raw bytes, whatever they hold; for tests that forge blocks.
inline bool SendFrame(Link &link, const void *bytes, uint32_t count) {
  std::vector<uint8_t> frame(LengthBytes + count);
  for (uint32_t i = 0; i < LengthBytes; ++i) frame[i] = static_cast<uint8_t>(count >> (8 * i));
  if (count > 0) memcpy(frame.data() + LengthBytes, bytes, count);
  const bool written = WriteAll(link, frame.data(), frame.size());
  // A block may carry a password (CheckIn): the copy is wiped before it is freed.
  volatile uint8_t *wipe = frame.data();
  for (size_t i = 0; i < frame.size(); ++i) wipe[i] = 0;
  return written;
}

inline uint32_t SendMethodBlock(OBJSYS_MethodBlock *block, OBJSYS_ObjectIdClass *target, uint32_t mode) {
  State &state = Get();
  std::lock_guard<LinksLock> guard(state.lock);
  const uint32_t size = OBJSYS_BlockHeaderSize + block->length;
  bool sent = false, failed = false;
  for (Link &link : state.links) {
    if (mode == OBJSYS_TransferNormal && (link.address != target->addressWord || target->addressHalf != 0)) continue;
    if (SendFrame(link, block, size))
      sent = true;
    else
      failed = true;
  }
  if (failed || (mode == OBJSYS_TransferNormal && !sent)) {
    Report("testdriver::SendMethodBlock",
           (failed ? "Failed to write to " : "No link to ") + AddressText(target->addressWord) + ".\n");
    return 0;
  }
  return 1;
}

// Gives the id this machine's address as the requester knows it, from the requester's link.
inline uint32_t AdjustObjectId(OBJSYS_ObjectIdClass *id, OBJSYS_ObjectIdClass *requester) {
  if (id == nullptr || requester == nullptr) return 0;
  std::lock_guard<LinksLock> guard(Get().lock);
  for (const Link &link : Get().links)
    if (link.address == requester->addressWord && requester->addressHalf == 0 && link.self != 0) {
      OBJSYS_SetObjectIdAddress(id, link.self, 0);
      return 1;
    }
  Report("testdriver::AdjustObjectId", "No link to " + AddressText(requester->addressWord) + ".\n");
  return 0;
}

inline uint32_t AddressToText(OBJSYS_ObjectIdClass *id, char **text) {
  if (id == nullptr || text == nullptr) return 1;
  const std::string address = AddressText(id->addressWord);
  char *copy = static_cast<char *>(MEM_GetMem(static_cast<uint32_t>(address.size() + 1)));
  if (copy == nullptr) return 0;
  memcpy(copy, address.c_str(), address.size() + 1);
  *text = copy;
  return 1;
}

// Dispatches every whole frame that has arrived, with the links' lock held. The frame is taken
// off the link before it is handed in, so that a handler which pumps the drivers again (a
// synchronous call) reads on safely.
inline void DispatchArrived() {
  State &state = Get();
  // Each link is read once per pump; after a block has been handed in, the links are looked at
  // again (the handler may have changed them), but only for what has been read already.
  const uint64_t pass = ++state.pumps;
  for (size_t i = 0; i < state.links.size();) {
    Link &link = state.links[i];
    if (link.readIn != pass) {
      link.alive = ReadAvailable(link);
      link.readIn = pass;
    }
    const bool alive = link.alive;
    uint32_t count = 0;
    if (link.pending.size() >= LengthBytes)
      for (uint32_t b = 0; b < LengthBytes; ++b) count |= static_cast<uint32_t>(link.pending[b]) << (8 * b);
    if (count > MaxFrame) {
      Report("testdriver::Update",
             "Frame of " + std::to_string(count) + " bytes from " + AddressText(link.address) + " is too long.\n");
      CloseLink(i);
      continue;
    }
    if (link.pending.size() < LengthBytes || link.pending.size() < LengthBytes + count) {
      // A peer that has gone leaves no frame to finish.
      if (!alive)
        CloseLink(i);
      else
        ++i;
      continue;
    }
    // Heap storage, so that the block is aligned as the dispatcher's copies are.
    std::vector<uint64_t> storage(count / 8 + 1);
    memcpy(storage.data(), link.pending.data() + LengthBytes, count);
    link.pending.erase(link.pending.begin(), link.pending.begin() + LengthBytes + count);
    OBJSYS_ObjectIdClass from = OBJSYS_InitObjectIdParts(state.driverId, link.address, 0, 0);
    state.received++;
    if (state.delay != 0) usleep(state.delay);
    dispatching++;
    OBJSYS_ReceiveMethodBlock(&from, reinterpret_cast<OBJSYS_MethodBlock *>(storage.data()), count);
    dispatching--;
    i = 0;  // the handler may have changed the links; look at all of them again
  }
}

inline uint32_t Update() {
  // While another thread hands blocks in (the receiver thread, or another waiting call), what
  // arrives reaches the object system through it: this pump does not queue up behind it.
  std::unique_lock<LinksLock> guard(Get().lock, std::try_to_lock);
  if (guard.owns_lock()) DispatchArrived();
  return 1;
}

// 1 while the receiver thread hands every block in and could do so now: not to a handler that
// runs inside a dispatch of this driver (on the receiver thread or in another thread's pump),
// which holds the links' lock, so that its own pump is the only way its answer can come in.
inline uint32_t HasOwnThread() {
  return Get().receiving.load() != std::thread::id() && dispatching == 0 ? 1 : 0;
}

inline OBJSYS_TransferDriverRecord Record(uint32_t channel) {
  OBJSYS_TransferDriverRecord record{};
  strncpy(record.name, "Test socket", sizeof(record.name) - 1);
  record.driverId = Get().driverId;
  record.channel = channel;
  record.SendMethodBlock = SendMethodBlock;
  record.AdjustObjectId = AdjustObjectId;
  record.AddressToText = AddressToText;
  record.Update = Update;
  record.HasOwnThread = HasOwnThread;
  return record;
}

// Installs the driver on both channels of its driver id; 1, or 0 with the table's message.
inline uint32_t Install(uint16_t driverId = 1) {
  Get().driverId = driverId;
  OBJSYS_TransferDriverRecord one = Record(1), zero = Record(0);
  return OBJSYS_InstallTransferDriver(&one) && OBJSYS_InstallTransferDriver(&zero) ? 1 : 0;
}

inline void Remove() {
  OBJSYS_TransferDriverRecord one = Record(1), zero = Record(0);
  OBJSYS_RemoveTransferDriver(&one);
  OBJSYS_RemoveTransferDriver(&zero);
}

// Takes the socket as a link to the machine at the address; self is this machine's address as
// that machine knows it (0: unknown, ids cannot be adjusted for it).
inline void AddLink(int fd, uint32_t address, uint32_t self = 0) {
  Link link;
  link.fd = fd;
  link.address = address;
  link.self = self;
  std::lock_guard<LinksLock> guard(Get().lock);
  Get().links.push_back(std::move(link));
  Get().linksChanged++;
}

inline Link *FindLink(uint32_t address) {
  std::lock_guard<LinksLock> guard(Get().lock);
  for (Link &link : Get().links)
    if (link.address == address) return &link;
  return nullptr;
}

inline void CloseLinks() {
  State &state = Get();
  std::lock_guard<LinksLock> guard(state.lock);
  for (Link &link : state.links) close(link.fd);
  state.links.clear();
  state.linksChanged++;
}

// Sleeps until a link has bytes (or the time has passed), then dispatches what arrived.
// false once no link is left.
inline bool Wait(int milliseconds) {
  State &state = Get();
  std::vector<pollfd> fds;
  {
    std::lock_guard<LinksLock> guard(state.lock);
    if (state.links.empty()) return false;
    for (Link &link : state.links) fds.push_back(pollfd{link.fd, POLLIN, 0});
  }
  poll(fds.data(), fds.size(), milliseconds);
  Update();
  std::lock_guard<LinksLock> guard(state.lock);
  return !state.links.empty();
}

// Starts a thread that waits on the links and hands every block in on its own thread as soon
// as it arrives (as a driver with a network thread does), so that a call that waits long sleeps
// until its answer wakes it. It sleeps in poll until a link has bytes; the bound on that sleep
// only lets it see its stop. StopReceiver ends it.
inline void StartReceiver() {
  State &state = Get();
  state.stopReceiver = false;
  state.receiver = std::thread([&state] {
    state.receiving = std::this_thread::get_id();
    std::vector<pollfd> fds;
    uint64_t seen = state.linksChanged.load() - 1;
    constexpr uint32_t BusyLooks = 16;
    uint32_t busyLooks = 0;
    while (!state.stopReceiver) {
      const uint64_t changed = state.linksChanged.load();
      if (changed != seen) {
        std::lock_guard<LinksLock> guard(state.lock);
        fds.clear();
        for (Link &link : state.links) fds.push_back(pollfd{link.fd, POLLIN, 0});
        seen = changed;
      }
      if (fds.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      if (poll(fds.data(), fds.size(), 10) <= 0) continue;
      // A thread that holds the links is left to finish without queueing up for the lock: mostly a
      // pump that is reading what came, done in a few microseconds, so the receiver looks again
      // after letting other threads run; after a few such looks it sleeps until the lock is let
      // go (a handler that runs inside another thread's pump can hold it long).
      const uint32_t releases = state.lock.releases.load();
      std::unique_lock<LinksLock> guard(state.lock, std::try_to_lock);
      if (!guard.owns_lock()) {
        if (++busyLooks <= BusyLooks)
          std::this_thread::yield();
        else
          state.lock.releases.wait(releases);
        continue;
      }
      busyLooks = 0;
      const uint32_t before = state.received;
      DispatchArrived();
      state.handedInByReceiver += state.received - before;
    }
    state.receiving = std::thread::id();
  });
}

inline void StopReceiver() {
  State &state = Get();
  state.stopReceiver = true;
  // A receiver that sleeps until the links are let go wakes to see the stop.
  state.lock.releases.fetch_add(1);
  state.lock.releases.notify_all();
  if (state.receiver.joinable()) state.receiver.join();
}

// A connected pair of sockets; false when the system refuses one.
inline bool Pair(int fds[2]) { return socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0; }

// Two machines of one process over a socket pair: fds[0] is machine 1's link to machine 2, fds[1]
// machine 2's link to machine 1. False when no pair could be made.
inline bool LinkTwoMachines(int fds[2]) {
  if (!Pair(fds)) return false;
  AddLink(fds[0], Address(2), Address(1));
  AddLink(fds[1], Address(1), Address(2));
  return true;
}

}  // namespace testdriver
