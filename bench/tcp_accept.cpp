// The TCP driver's listener under a stream of short connections: one engine machine in this process listens on
// loopback while a peer connects and closes again and again, and a second peer, checked in, keeps calling "Echo" on
// the machine object; connect-and-close cycles per second with the Echo round trips meanwhile (median, 99th
// percentile, longest), beside a plain thread that accepts and closes the same connections.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>

#include "../tests/modules/wintcpip/tcp_engine.h"

namespace {

using namespace tcptest;

constexpr int Cycles = 1000;

uint16_t enginePort = 0;

// The second peer: from 127.0.0.2, registered and checked in, it calls Echo on the machine
// object synchronously, one call after the other, while running is set.
struct EchoPeer {
  std::atomic<bool> running{true};
  std::mutex lock;
  std::vector<double> millis;  // round trips of the calls answered while recording
  std::atomic<bool> recording{false};
  std::atomic<uint32_t> unanswered{0};
  std::thread thread;

  bool Start(uint32_t machineHandle) {
    const int fd = RawConnectFrom(2, enginePort);
    if (fd < 0) return false;
    const uint8_t system = static_cast<uint8_t>(OBJSYS_LevelSystem) | OBJSYS_BlockChannel;
    std::string block;
    if (!RawWrite(fd, AddMachine("echo")) ||
        !RawWrite(fd, Block("CheckIn", std::string(1, '\0'), OBJSYS_HandleRoot, 0x30001, system, 1)) ||
        !RawReadBlock(fd, &block)) {
      close(fd);
      return false;
    }
    thread = std::thread([this, fd, machineHandle, system] {
      for (uint32_t call = 2; running; call++) {
        const auto start = std::chrono::steady_clock::now();
        std::string answer;
        bool answered = RawWrite(fd, Block("Echo", std::string(1, '\0'), machineHandle, 0x30001, system, call));
        while (answered && (answered = RawReadBlock(fd, &answer, 5000)) && Header(answer).syncId != call) {
        }
        if (!answered) {
          unanswered++;
          break;
        }
        if (recording) {
          std::lock_guard<std::mutex> guard(lock);
          millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
      }
      close(fd);
    });
    return true;
  }
  void Stop() {
    running = false;
    if (thread.joinable()) thread.join();
  }
};

EchoPeer echoPeer;

// Connects to the port and closes at once, cycles times; false when a connect fails.
bool ConnectAndClose(uint16_t port, int cycles) {
  for (int i = 0; i < cycles; i++) {
    const int fd = RawConnect(port);
    if (fd < 0) return false;
    close(fd);
  }
  return true;
}

// The time runs until the engine has accepted and dropped every connection of the round again,
// so that only the Echo peer is listed.
void BM_EngineAcceptCycles(benchmark::State &state) {
  {
    std::lock_guard<std::mutex> guard(echoPeer.lock);
    echoPeer.millis.clear();
  }
  echoPeer.recording = true;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!ConnectAndClose(enginePort, Cycles) || !WaitUntil([] { return Hosts().size() == 1; }, 60000)) {
      state.SkipWithError("the connections were not all taken");
      break;
    }
    const double round = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(round);
    seconds += round;
  }
  echoPeer.recording = false;
  state.counters["cycles_per_s"] = Cycles * static_cast<double>(state.iterations()) / seconds;
  std::lock_guard<std::mutex> guard(echoPeer.lock);
  std::vector<double> &millis = echoPeer.millis;
  std::sort(millis.begin(), millis.end());
  state.counters["echoes"] = static_cast<double>(millis.size());
  state.counters["echo_unanswered"] = echoPeer.unanswered.load();
  if (!millis.empty()) {
    state.counters["echo_p50_ms"] = millis[millis.size() / 2];
    state.counters["echo_p99_ms"] = millis[std::min(millis.size() - 1, millis.size() * 99 / 100)];
    state.counters["echo_max_ms"] = millis.back();
  }
}
BENCHMARK(BM_EngineAcceptCycles)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same cycles against a thread that only accepts and closes.
void BM_RawAcceptCycles(benchmark::State &state) {
  const int listener = RawListen(0);
  sockaddr_in bound{};
  socklen_t length = sizeof(bound);
  getsockname(listener, reinterpret_cast<sockaddr *>(&bound), &length);
  std::atomic<int> accepted{0};
  std::atomic<bool> running{true};
  std::thread server([&] {
    while (running) {
      const int fd = RawAccept(listener, 100);
      if (fd < 0) continue;
      close(fd);
      accepted++;
    }
  });
  double seconds = 0;
  for (auto _ : state) {
    const int before = accepted;
    const auto start = std::chrono::steady_clock::now();
    if (!ConnectAndClose(ntohs(bound.sin_port), Cycles) ||
        !WaitUntil([&] { return accepted - before == Cycles; }, 60000)) {
      state.SkipWithError("the connections were not all taken");
      break;
    }
    const double round = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(round);
    seconds += round;
  }
  running = false;
  server.join();
  close(listener);
  state.counters["cycles_per_s"] = Cycles * static_cast<double>(state.iterations()) / seconds;
}
BENCHMARK(BM_RawAcceptCycles)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  char pattern[] = "/tmp/bench_tcp_accept_XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  std::filesystem::current_path(pattern);
  int status = 1;
  if (StartEngine() == nullptr && (enginePort = Listen()) != 0 && echoPeer.Start(PathId("~").handle)) {
    Sink().keep = false;
    benchmark::RunSpecifiedBenchmarks();
    status = 0;
  } else {
    fprintf(stderr, "the engine machine or its Echo peer did not start\n");
  }
  echoPeer.Stop();
  StopEngine();
  std::filesystem::current_path("/");
  std::filesystem::remove_all(pattern);
  return status;
}
