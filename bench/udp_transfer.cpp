// The UDP driver on loopback, datagrams per second for blocks of 64 payload bytes: received through the driver (a raw
// peer on 127.0.0.2 sends to port 8183, the engine's window thread walks each datagram and hands its block to a
// counting object) and sent through the driver (its send function to the peer, which reads); beside a raw exchange of
// the same datagrams between two sockets of this process. Each keeps at most a window of datagrams in flight, so
// that no receive buffer overflows.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "../tests/modules/winudpip/udp_engine.h"

namespace {

using namespace udptest;

constexpr uint32_t Payload = 64;
constexpr uint32_t Window = 32;

int peer = -1;
std::filesystem::path directory;

bool Ready() {
  static const bool ready = [] {
    char pattern[] = "/tmp/bench_udp_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    directory = pattern;
    std::filesystem::current_path(directory);
    if (StartEngine() != nullptr) return false;
    Recorded().keep = false;
    peer = RawPeer(2);
    return peer >= 0;
  }();
  return ready;
}

// Waits at most a few seconds for the counter to reach the figure; false when datagrams were lost.
bool Reached(const std::atomic<uint32_t> &counter, uint32_t figure) {
  return WaitUntil([&] { return counter.load() >= figure; }, 5000);
}

void Rate(benchmark::State &state, std::chrono::steady_clock::time_point start) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["datagrams_per_s"] = static_cast<double>(state.iterations()) / seconds;
}

void BM_DriverReceive(benchmark::State &state) {
  if (!Ready()) return state.SkipWithError("no engine");
  const std::string datagram = Block("Take", std::string(Payload, 'x'), tcptest::PathId("~/Datagrams").handle);
  const uint32_t base = Recorded().count;
  uint32_t sent = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    while (sent - (Recorded().count - base) >= Window) std::this_thread::yield();
    if (!RawSend(peer, datagram)) return state.SkipWithError("send failed");
    sent++;
  }
  if (!Reached(Recorded().count, base + sent)) state.SkipWithError("datagrams lost");
  Rate(state, start);
}
BENCHMARK(BM_DriverReceive)->Iterations(50000)->Unit(benchmark::kMicrosecond);

void BM_DriverSend(benchmark::State &state) {
  if (!Ready()) return state.SkipWithError("no engine");
  std::vector<uint64_t> storage((OBJSYS_BlockHeaderSize + Payload) / 8 + 1, 0);
  auto *block = reinterpret_cast<OBJSYS_MethodBlock *>(storage.data());
  OBJSYS_InitBlock(block, "Take", OBJSYS_BlockHeaderSize + Payload, 0, 0, OBJSYS_LevelUser);
  OBJSYS_ObjectIdClass target = OBJSYS_InitObjectIdParts(WINUDPIP_DriverId, Loopback(2), 0, 1);
  std::atomic<uint32_t> received{0};
  std::atomic<bool> done{false};
  std::thread reader([&] {
    char buffer[2048];
    while (!done)
      if (tcptest::Readable(peer, 10) && recv(peer, buffer, sizeof(buffer), 0) > 0) received++;
  });
  uint32_t sent = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    while (sent - received >= Window) std::this_thread::yield();
    if (!WINUDPIP_SendMethodBlock(block, &target, OBJSYS_TransferNormal)) {
      state.SkipWithError("send failed");
      break;
    }
    sent++;
  }
  if (!Reached(received, sent)) state.SkipWithError("datagrams lost");
  Rate(state, start);
  done = true;
  reader.join();
}
BENCHMARK(BM_DriverSend)->Iterations(50000)->Unit(benchmark::kMicrosecond);

// The same datagrams between two raw sockets (127.0.0.3 and 127.0.0.4, ports of the system's
// choice), a thread reading at the other end.
void BM_RawUdp(benchmark::State &state) {
  const int a = RawPeer(3, 0), b = RawPeer(4, 0);
  if (a < 0 || b < 0) return state.SkipWithError("no sockets");
  sockaddr_in to{};
  socklen_t length = sizeof(to);
  getsockname(b, reinterpret_cast<sockaddr *>(&to), &length);
  const std::string datagram(OBJSYS_BlockHeaderSize + Payload, 'x');
  std::atomic<uint32_t> received{0};
  std::atomic<bool> done{false};
  std::thread reader([&] {
    char buffer[2048];
    sockaddr_in from{};
    while (!done) {
      socklen_t size = sizeof(from);
      if (tcptest::Readable(b, 10) &&
          recvfrom(b, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr *>(&from), &size) > 0)
        received++;
    }
  });
  uint32_t sent = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    while (sent - received >= Window) std::this_thread::yield();
    if (sendto(a, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)) < 0) {
      state.SkipWithError("send failed");
      break;
    }
    sent++;
  }
  if (!Reached(received, sent)) state.SkipWithError("datagrams lost");
  Rate(state, start);
  done = true;
  reader.join();
  close(a);
  close(b);
}
BENCHMARK(BM_RawUdp)->Iterations(50000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (peer >= 0) {
    close(peer);
    StopEngine();
    std::filesystem::remove_all(directory);
  }
  return 0;
}
