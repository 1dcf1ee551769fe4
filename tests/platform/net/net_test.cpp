// The net unit: address texts and names, and socket events as window messages (each once until the call that re-arms
// it, the close after the last byte, the connect's error, nothing after a cancel), a stream's bytes read by a reader
// on the poller thread, a datagram's size peeked, sends without SIGPIPE and the bounded wait for room.
#include "platform/net/net.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

intptr_t Quiet(PLAT_Window window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return PLAT_DefWindowProc(window, message, wParam, lParam);
}
const PLAT_WindowClass NetClass = {"NetTestClass", 0, Quiet, nullptr, PLAT_CursorArrow, PLAT_NoBackground};

constexpr uint32_t Message = WM_USER + 1;
constexpr uint32_t AllEvents = PLAT_NetRead | PLAT_NetWrite | PLAT_NetAccept | PLAT_NetConnect | PLAT_NetClose;

struct Event {
  PLAT_Socket socket;
  uint32_t event;
  uint32_t error;
};

class NetEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PLAT_RegisterClass(&NetClass), 1u);
    window = PLAT_CreateWindow(0, "NetTestClass", "net", 0, 0, 0, 8, 8, 0, 0, nullptr);
    ASSERT_NE(window, 0u);
  }
  void TearDown() override {
    for (int fd : raw) close(fd);
    PLAT_DestroyWindow(window);
    PLAT_UnregisterClass("NetTestClass");
  }

  // The next socket event posted to the window, waiting at most the time; every event seen is
  // kept in seen.
  bool Next(Event *out, int milliseconds = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    PLAT_Message message;
    for (;;) {
      while (PLAT_PeekMessage(&message, window, 1)) {
        if (message.Message != Message) continue;
        *out = Event{static_cast<PLAT_Socket>(message.WParam), static_cast<uint32_t>(message.LParam) & 0xFFFF,
                     static_cast<uint32_t>(message.LParam) >> 16};
        seen.push_back(*out);
        return true;
      }
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Takes the first event of the kind on the socket that was not taken yet, waiting for it when
  // it has not come; every event stays in seen.
  bool Expect(PLAT_Socket socket, uint32_t event, uint32_t *error = nullptr) {
    for (size_t i = 0;; i++) {
      Event e{};
      if (i == seen.size() && !Next(&e)) return false;
      if (taken.size() < seen.size()) taken.resize(seen.size(), false);
      if (taken[i] || seen[i].socket != socket || seen[i].event != event) continue;
      taken[i] = true;
      if (error != nullptr) *error = seen[i].error;
      return true;
    }
  }
  int Count(PLAT_Socket socket, uint32_t event) const {
    int n = 0;
    for (const Event &e : seen) n += e.socket == socket && e.event == event ? 1 : 0;
    return n;
  }

  PLAT_Socket Listener(uint16_t *port) {
    const PLAT_Socket listener = PLAT_OpenSocket(PLAT_SocketStream, PLAT_ProtocolTcp);
    // Selected before it is bound, as the drivers do: nothing is told before it listens.
    EXPECT_EQ(PLAT_AsyncSelect(listener, window, Message, AllEvents), 0);
    PLAT_SocketAddress any{};
    any.Family = PLAT_AddressFamilyInet;
    EXPECT_EQ(PLAT_BindSocket(listener, &any), 0);
    EXPECT_EQ(PLAT_ListenSocket(listener, 5), 0);
    PLAT_SocketAddress bound{};
    PLAT_GetSocketName(listener, &bound);
    *port = PLAT_NetToHostShort(bound.Port);
    return listener;
  }
  int RawConnect(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof(to)), 0);
    raw.push_back(fd);
    return fd;
  }
  std::string ReceiveAll(PLAT_Socket socket) {
    std::string text;
    char buffer[256];
    int32_t got;
    while ((got = PLAT_Receive(socket, buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<size_t>(got));
    return text;
  }

  PLAT_Window window = 0;
  std::vector<Event> seen;
  std::vector<bool> taken;
  std::vector<int> raw;
};

TEST(NetNames, AddressesAndNames) {
  const struct {
    const char *text;
    bool dotted;
  } texts[] = {{"127.0.0.1", true},  {"10.1.2.255", true}, {"1.2.3", false}, {"1.2.3.4 ", false},
               {"256.1.1.1", false}, {"localhost", false}, {"", false},      {"1.2.3.4.5", false}};
  for (const auto &t : texts) {
    SCOPED_TRACE(t.text);
    uint32_t address = 0;
    EXPECT_EQ(PLAT_ParseAddress(t.text, &address), t.dotted ? 1u : 0u);
    if (!t.dotted) continue;
    char back[16];
    PLAT_FormatAddress(address, back);
    EXPECT_STREQ(back, t.text);
  }
  uint32_t loopback = 0;
  ASSERT_EQ(PLAT_ParseAddress("127.0.0.1", &loopback), 1u);
  EXPECT_EQ(loopback, htonl(INADDR_LOOPBACK)) << "network byte order, first octet first";

  PLAT_HostRecord host{};
  ASSERT_EQ(PLAT_ResolveHost("localhost", &host), 1u);
  EXPECT_STREQ(host.Name, "localhost");
  ASSERT_GE(host.Count, 1u);
  EXPECT_EQ(host.Addresses[0], loopback);
  EXPECT_EQ(PLAT_ResolveHost("nohost.invalid", &host), 0u);
  char name[64];
  EXPECT_EQ(PLAT_LookupAddress(loopback, name, sizeof(name)), 1u);
  EXPECT_STREQ(name, "localhost");
  EXPECT_EQ(PLAT_GetHostName(name, sizeof(name)), 0);
  EXPECT_GT(strlen(name), 0u);
}

TEST_F(NetEvents, EachEventComesOnceUntilTheCallThatRearmsIt) {
  uint16_t port = 0;
  const PLAT_Socket listener = Listener(&port);
  const int first = RawConnect(port);
  RawConnect(port);
  ASSERT_TRUE(Expect(listener, PLAT_NetAccept));
  // One accept event for the two waiting connections until the next accept.
  const PLAT_Socket a = PLAT_AcceptSocket(listener, nullptr);
  ASSERT_NE(a, PLAT_InvalidSocket);
  ASSERT_TRUE(Expect(listener, PLAT_NetAccept)) << "the accept re-arms it";
  const PLAT_Socket b = PLAT_AcceptSocket(listener, nullptr);
  ASSERT_NE(b, PLAT_InvalidSocket);
  EXPECT_EQ(PLAT_AcceptSocket(listener, nullptr), PLAT_InvalidSocket);
  EXPECT_EQ(PLAT_GetSocketError(), PLAT_NetWouldBlock);
  // The accepted sockets have the listener's selection: each is writable once.
  ASSERT_TRUE(Expect(a, PLAT_NetWrite));
  ASSERT_TRUE(Expect(b, PLAT_NetWrite));

  ASSERT_EQ(write(first, "abc", 3), 3);
  ASSERT_TRUE(Expect(a, PLAT_NetRead));
  ASSERT_EQ(write(first, "def", 3), 3);
  uint32_t pending = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (PLAT_GetPendingBytes(a, &pending) == 0 && pending < 6 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(pending, 6u);
  char two[2];
  ASSERT_EQ(PLAT_Receive(a, two, 2), 2);
  ASSERT_TRUE(Expect(a, PLAT_NetRead)) << "bytes are left after the receive";
  EXPECT_EQ(ReceiveAll(a), "cdef");
  EXPECT_EQ(PLAT_GetSocketError(), PLAT_NetWouldBlock);

  // The close comes after the last byte has been read, and once.
  ASSERT_EQ(write(first, "xyz", 3), 3);
  shutdown(first, SHUT_WR);
  ASSERT_TRUE(Expect(a, PLAT_NetRead));
  EXPECT_EQ(Count(a, PLAT_NetClose), 0);
  EXPECT_EQ(ReceiveAll(a), "xyz");
  ASSERT_TRUE(Expect(a, PLAT_NetClose));
  EXPECT_EQ(Count(a, PLAT_NetRead), 3);
  EXPECT_EQ(Count(a, PLAT_NetWrite), 1);

  EXPECT_EQ(Count(listener, PLAT_NetAccept), 2);

  // A cancelled socket tells nothing more; the other one goes on.
  ASSERT_EQ(PLAT_AsyncSelect(b, 0, 0, 0), 0);
  ASSERT_EQ(write(raw[1], "late", 4), 4);
  PLAT_Socket c = PLAT_OpenSocket(PLAT_SocketStream, PLAT_ProtocolTcp);
  ASSERT_EQ(PLAT_AsyncSelect(c, window, Message, AllEvents), 0);
  PLAT_SocketAddress to{PLAT_AddressFamilyInet, PLAT_HostToNetShort(port), htonl(INADDR_LOOPBACK), {}};
  PLAT_ConnectSocket(c, &to);
  ASSERT_TRUE(Expect(c, PLAT_NetConnect));
  EXPECT_EQ(Count(b, PLAT_NetRead), 0);
  EXPECT_EQ(Count(a, PLAT_NetClose), 1);
  for (PLAT_Socket s : {a, b, c, listener}) EXPECT_EQ(PLAT_CloseSocket(s), 0);
}

// A reader for the tests: it notes each call (its thread and whether the stream was broken), takes at most
// take bytes when it answers done, and waits while its gate is shut.
struct TestReader {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::thread::id> threads;
  std::vector<uint32_t> broken;
  std::string bytes;
  uint32_t answer = PLAT_ReaderDone;
  uint32_t take = 2;
  bool open = true, inside = false;

  // The reader, its record emptied.
  static TestReader &Fresh() {
    TestReader &r = Get();
    std::lock_guard<std::mutex> hold(r.lock);
    r.threads.clear();
    r.broken.clear();
    r.bytes.clear();
    r.answer = PLAT_ReaderDone;
    r.take = 2;
    r.open = true;
    r.inside = false;
    return r;
  }
  static TestReader &Get() {
    static TestReader reader;
    return reader;
  }
  static uint32_t Read(PLAT_Socket socket, uint32_t broken) {
    TestReader &r = Get();
    std::unique_lock<std::mutex> hold(r.lock);
    r.inside = true;
    r.changed.notify_all();
    r.changed.wait(hold, [&] { return r.open; });
    r.threads.push_back(std::this_thread::get_id());
    r.broken.push_back(broken);
    if (r.answer == PLAT_ReaderDone) {
      char buffer[16];
      const int32_t got = PLAT_Receive(socket, buffer, r.take);
      if (got > 0) r.bytes.append(buffer, static_cast<size_t>(got));
    }
    r.inside = false;
    r.changed.notify_all();
    return r.answer;
  }
  // Waits until the condition holds, at most 20 s.
  template <class Condition>
  bool WaitFor(Condition condition) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(20), [&] { return condition(*this); });
  }
  void Set(uint32_t newAnswer, bool newOpen) {
    std::lock_guard<std::mutex> hold(lock);
    answer = newAnswer;
    open = newOpen;
    changed.notify_all();
  }
};

TEST_F(NetEvents, AReaderTakesTheBytesOfItsStreamsOnThePollerThread) {
  TestReader &reader = TestReader::Fresh();
  uint16_t port = 0;
  const PLAT_Socket listener = PLAT_OpenSocket(PLAT_SocketStream, PLAT_ProtocolTcp);
  ASSERT_EQ(PLAT_AsyncSelectReader(listener, window, Message, AllEvents, &TestReader::Read), 0);
  PLAT_SocketAddress any{};
  any.Family = PLAT_AddressFamilyInet;
  ASSERT_EQ(PLAT_BindSocket(listener, &any), 0);
  ASSERT_EQ(PLAT_ListenSocket(listener, 5), 0);
  PLAT_SocketAddress bound{};
  PLAT_GetSocketName(listener, &bound);
  port = PLAT_NetToHostShort(bound.Port);
  const int peer = RawConnect(port);
  ASSERT_TRUE(Expect(listener, PLAT_NetAccept));
  // The accepted socket has the listener's reader; two bytes a call, called again while bytes are left, its receives
  // posting no read event.
  const PLAT_Socket a = PLAT_AcceptSocket(listener, nullptr);
  ASSERT_NE(a, PLAT_InvalidSocket);
  ASSERT_EQ(write(peer, "abcdef", 6), 6);
  ASSERT_TRUE(reader.WaitFor([](TestReader &r) { return r.bytes == "abcdef"; })) << reader.bytes;
  {
    std::lock_guard<std::mutex> hold(reader.lock);
    EXPECT_EQ(reader.threads.size(), 3u);
    for (std::thread::id id : reader.threads) EXPECT_EQ(id, reader.threads[0]);
    EXPECT_NE(reader.threads[0], std::this_thread::get_id());
    EXPECT_EQ(reader.broken, std::vector<uint32_t>(3, 0));
  }
  // A reader that declines has the read event posted; the receive that follows gives the stream back to it.
  reader.Set(PLAT_ReaderDecline, true);
  ASSERT_EQ(write(peer, "gh", 2), 2);
  ASSERT_TRUE(Expect(a, PLAT_NetRead));
  reader.Set(PLAT_ReaderDone, true);
  EXPECT_EQ(ReceiveAll(a), "gh");
  ASSERT_EQ(write(peer, "ij", 2), 2);
  ASSERT_TRUE(reader.WaitFor([](TestReader &r) { return r.bytes == "abcdefij"; })) << reader.bytes;
  EXPECT_EQ(Count(a, PLAT_NetRead), 1);

  // Bytes and the end of the stream both there: the reader is told the stream is broken, and the close comes after
  // it has taken the last byte.
  const int ending = RawConnect(port);
  ASSERT_EQ(write(ending, "kl", 2), 2);
  shutdown(ending, SHUT_WR);
  ASSERT_TRUE(Expect(listener, PLAT_NetAccept));
  const PLAT_Socket b = PLAT_AcceptSocket(listener, nullptr);
  ASSERT_NE(b, PLAT_InvalidSocket);
  ASSERT_TRUE(Expect(b, PLAT_NetClose));
  {
    std::lock_guard<std::mutex> hold(reader.lock);
    EXPECT_EQ(reader.bytes, "abcdefijkl");
    EXPECT_EQ(reader.broken.back(), 1u);
  }
  EXPECT_EQ(Count(b, PLAT_NetRead), 0);

  // A cancel waits for the reader that runs for the socket; once it has returned, the reader is not called again for
  // the socket and nothing more is posted for it (a read event posted before it may stay).
  reader.Set(PLAT_ReaderDecline, false);
  ASSERT_EQ(write(peer, "mn", 2), 2);
  ASSERT_TRUE(reader.WaitFor([](TestReader &r) { return r.inside; }));
  size_t callsBefore = 0, callsAtCancel = 0;
  {
    std::lock_guard<std::mutex> hold(reader.lock);
    callsBefore = reader.threads.size();
  }
  std::thread cancel([&] {
    EXPECT_EQ(PLAT_AsyncSelect(a, 0, 0, 0), 0);
    std::lock_guard<std::mutex> hold(reader.lock);
    callsAtCancel = reader.threads.size();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  reader.Set(PLAT_ReaderDecline, true);
  cancel.join();
  EXPECT_EQ(callsAtCancel, callsBefore + 1) << "the cancel returned while the reader ran";
  Event late{};
  while (Next(&late, 50)) {
  }
  const int readsAtCancel = Count(a, PLAT_NetRead);
  ASSERT_EQ(write(peer, "op", 2), 2);
  while (Next(&late, 100)) {
  }
  EXPECT_EQ(Count(a, PLAT_NetRead), readsAtCancel);
  {
    std::lock_guard<std::mutex> hold(reader.lock);
    EXPECT_EQ(reader.threads.size(), callsBefore + 1);
  }
  reader.Set(PLAT_ReaderDone, true);
  for (PLAT_Socket s : {a, b, listener}) EXPECT_EQ(PLAT_CloseSocket(s), 0);
}

TEST_F(NetEvents, ADatagramsSizeIsPeekedEmptyOnesIncluded) {
  const PLAT_Socket socket = PLAT_OpenSocket(PLAT_SocketDatagram, PLAT_ProtocolUdp);
  ASSERT_EQ(PLAT_AsyncSelect(socket, window, Message, PLAT_NetRead), 0);
  PLAT_SocketAddress at{PLAT_AddressFamilyInet, 0, htonl(INADDR_LOOPBACK), {}};
  ASSERT_EQ(PLAT_BindSocket(socket, &at), 0);
  ASSERT_EQ(PLAT_GetSocketName(socket, &at), 0);
  const PLAT_Socket sender = PLAT_OpenSocket(PLAT_SocketDatagram, PLAT_ProtocolUdp);
  uint32_t size = 99, pending = 99;
  EXPECT_EQ(PLAT_PeekDatagramSize(socket, &size), PLAT_SocketError);
  EXPECT_EQ(PLAT_GetSocketError(), PLAT_NetWouldBlock);

  ASSERT_EQ(PLAT_SendTo(sender, "", 0, &at), 0);
  ASSERT_EQ(PLAT_SendTo(sender, "hello", 5, &at), 5);
  ASSERT_TRUE(Expect(socket, PLAT_NetRead));
  // The pending bytes cannot tell the empty datagram from none; the peek can, and leaves it.
  ASSERT_EQ(PLAT_GetPendingBytes(socket, &pending), 0);
  EXPECT_EQ(pending, 0u);
  for (int look = 0; look < 2; look++) {
    ASSERT_EQ(PLAT_PeekDatagramSize(socket, &size), 0);
    EXPECT_EQ(size, 0u);
  }
  char buffer[8];
  EXPECT_EQ(PLAT_ReceiveFrom(socket, buffer, sizeof(buffer), nullptr), 0);
  ASSERT_TRUE(Expect(socket, PLAT_NetRead)) << "the receive re-arms it, a datagram waits";
  ASSERT_EQ(PLAT_PeekDatagramSize(socket, &size), 0);
  EXPECT_EQ(size, 5u) << "its whole size, whatever the room";
  // Taken past the net unit, nothing re-arms the event; a peek that finds nothing does.
  ASSERT_EQ(recv(socket, buffer, sizeof(buffer), 0), 5);
  EXPECT_EQ(PLAT_PeekDatagramSize(socket, &size), PLAT_SocketError);
  EXPECT_EQ(PLAT_GetSocketError(), PLAT_NetWouldBlock);
  ASSERT_EQ(PLAT_SendTo(sender, "again", 5, &at), 5);
  ASSERT_TRUE(Expect(socket, PLAT_NetRead));
  EXPECT_EQ(Count(socket, PLAT_NetRead), 3);
  for (PLAT_Socket s : {socket, sender}) EXPECT_EQ(PLAT_CloseSocket(s), 0);
}

TEST_F(NetEvents, TheConnectEventCarriesTheConnectsError) {
  uint16_t port = 0;
  const PLAT_Socket listener = Listener(&port);
  // A port nobody listens on: one that was bound and let go.
  const PLAT_Socket gone = PLAT_OpenSocket(PLAT_SocketStream, PLAT_ProtocolTcp);
  PLAT_SocketAddress any{};
  any.Family = PLAT_AddressFamilyInet;
  PLAT_BindSocket(gone, &any);
  PLAT_SocketAddress freed{};
  PLAT_GetSocketName(gone, &freed);
  PLAT_CloseSocket(gone);

  const struct {
    uint16_t port;
    uint32_t error;
  } cases[] = {{PLAT_NetToHostShort(freed.Port), 111}, {port, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.port);
    const PLAT_Socket s = PLAT_OpenSocket(PLAT_SocketStream, PLAT_ProtocolDefault);
    ASSERT_EQ(PLAT_AsyncSelect(s, window, Message, AllEvents), 0);
    PLAT_SocketAddress to{PLAT_AddressFamilyInet, PLAT_HostToNetShort(c.port), htonl(INADDR_LOOPBACK), {}};
    const int32_t started = PLAT_ConnectSocket(s, &to);
    EXPECT_TRUE(started == 0 || PLAT_GetSocketError() == PLAT_NetWouldBlock) << PLAT_GetSocketError();
    uint32_t error = 0xFFFF;
    ASSERT_TRUE(Expect(s, PLAT_NetConnect, &error));
    EXPECT_EQ(error, c.error);
    if (c.error == 0) {
      EXPECT_TRUE(Expect(s, PLAT_NetWrite));
    }
    PLAT_CloseSocket(s);
  }
  PLAT_CloseSocket(listener);
}

TEST_F(NetEvents, SendsNeverRaiseSigpipeAndTheWaitForRoomIsBounded) {
  uint16_t port = 0;
  const PLAT_Socket listener = Listener(&port);
  const int peer = RawConnect(port);
  ASSERT_TRUE(Expect(listener, PLAT_NetAccept));
  const PLAT_Socket s = PLAT_AcceptSocket(listener, nullptr);
  ASSERT_NE(s, PLAT_InvalidSocket);
  ASSERT_TRUE(Expect(s, PLAT_NetWrite));
  // A peer that does not read: the socket fills, the wait for room ends with the time-out, and
  // the write event comes again once the peer has read.
  const std::string chunk(65536, 'x');
  while (PLAT_Send(s, chunk.data(), static_cast<uint32_t>(chunk.size())) > 0) {
  }
  EXPECT_EQ(PLAT_GetSocketError(), PLAT_NetWouldBlock);
  EXPECT_EQ(PLAT_WaitWritable(s, 20), 0);
  EXPECT_EQ(PLAT_GetSocketError(), PLAT_NetTimedOut);
  char sink[65536];
  while (recv(peer, sink, sizeof(sink), MSG_DONTWAIT) > 0) {
  }
  ASSERT_TRUE(Expect(s, PLAT_NetWrite));
  EXPECT_EQ(PLAT_WaitWritable(s, 20000), 1);
  // The peer goes: sending on fails with the system's error, and the process lives on.
  close(peer);
  raw.clear();
  int32_t result = 0;
  for (int i = 0; i < 100 && result >= 0; i++) result = PLAT_Send(s, "x", 1);
  EXPECT_EQ(result, PLAT_SocketError);
  EXPECT_TRUE(PLAT_GetSocketError() == 32 || PLAT_GetSocketError() == 104) << PLAT_GetSocketError();
  PLAT_CloseSocket(s);
  PLAT_CloseSocket(listener);
}

}  // namespace
