// The TCP driver between two engine processes on loopback (this one machine "A", a forked peer machine "B" that
// listens on port 8182, both started with the module and driven through "~/Network/TcpIp"): asynchronous blocks per
// second and megabytes per second, and the round trip of a synchronous "Echo" with its median and 99th percentile;
// each beside a raw TCP exchange of the same bytes within this process (the peer), and the round trip also beside
// the raw exchange between two processes.
#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>

#include "../tests/modules/wintcpip/tcp_engine.h"

namespace {

using namespace tcptest;

OBJSYS_ObjectIdClass remoteSink{}, remoteMachine{};

std::filesystem::path WorkDirectory(const char *tag) {
  char pattern[64];
  snprintf(pattern, sizeof(pattern), "/tmp/bench_tcp_%s_XXXXXX", tag);
  if (mkdtemp(pattern) == nullptr) return {};
  std::filesystem::current_path(pattern);
  return pattern;
}

// Machine "B" in a child process: it listens, tells the parent its sink's handle, and serves
// until the parent closes the control pipe.
pid_t StartPeer(int *control, uint32_t *sinkHandle) {
  int ready[2], stop[2];
  if (pipe(ready) != 0 || pipe(stop) != 0) return -1;
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    close(stop[1]);
    alarm(3600);
    const std::filesystem::path directory = WorkDirectory("B");
    uint32_t handle = 0;
    if (StartEngine() == nullptr && SHL_CallMessageDefine("~/Name B;") &&
        SHL_CallMessageDefine("~/Network/TcpIp/StartListen;")) {
      Sink().keep = false;
      handle = PathId("~/Sink").handle;
    }
    if (write(ready[1], &handle, sizeof(handle)) != sizeof(handle) || handle == 0) _exit(2);
    char byte;
    while (read(stop[0], &byte, 1) > 0) {
    }
    StopEngine();
    std::filesystem::remove_all(directory);
    _exit(0);
  }
  close(ready[1]);
  close(stop[0]);
  *control = stop[1];
  if (read(ready[0], sinkHandle, sizeof(*sinkHandle)) != sizeof(*sinkHandle)) *sinkHandle = 0;
  close(ready[0]);
  return pid;
}

// Machine "A": connects to B, waits until each knows the other, and checks in there (the
// password "pw"), so that its calls run at the system level.
bool StartMachineA() {
  if (StartEngine() != nullptr || !SHL_CallMessageDefine("~/Name A;") ||
      !SHL_CallMessageDefine("~/Network/TcpIp/Connect 127.0.0.1;"))
    return false;
  auto rows = [] {
    OBJSYS_MachineTableAccess access("bench");
    return access.Table != nullptr ? access.Table->Count : 0;
  };
  if (!WaitUntil([&] { return rows() == 2; })) return false;
  {
    OBJSYS_MachineTableAccess access("bench");
    remoteMachine = access.Table->Data[1].childId;
  }
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), sink = PathId("~/Sink");
  if (!OBJSYS_CallStringMethodSyncId(&root, &sink, "LogIn", "B pw", OBJSYS_LevelSystem, nullptr)) return false;
  return Sink().printed.find("Login successful.") != std::string::npos;
}

// A block of the method with a payload of the size, in storage of its own.
std::vector<uint64_t> MakeBlock(const char *method, uint32_t payload, uint32_t level) {
  std::vector<uint64_t> storage((OBJSYS_BlockHeaderSize + payload) / 8 + 1, 0);
  OBJSYS_InitBlock(reinterpret_cast<OBJSYS_MethodBlock *>(storage.data()), method, OBJSYS_BlockHeaderSize + payload, 0,
                   0, level);
  return storage;
}

void Percentiles(benchmark::State &state, std::vector<double> &micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void Rates(benchmark::State &state, double seconds, uint64_t bytesEach) {
  const double blocks = static_cast<double>(state.iterations());
  state.counters["blocks_per_s"] = blocks / seconds;
  state.counters["MB_per_s"] = blocks * static_cast<double>(bytesEach) / seconds / 1e6;
}

// A synchronous Echo from A's Root to B's Machine object, answered with the same block.
bool Echo(OBJSYS_MethodBlock *block) {
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), target = remoteMachine;
  OBJSYS_MethodBlock *answer = nullptr;
  OBJSYS_InitBlock(block, "Echo", OBJSYS_BlockHeaderSize + block->length, 0, 0, OBJSYS_LevelSystem);
  if (!OBJSYS_CallMethodSyncId(&target, &root, block, &answer) || answer == nullptr) return false;
  OBJSYS_ReleaseBlock(answer);
  return true;
}

// Asynchronous blocks to B's sink; the time runs until an Echo behind them has come back, so that
// every block has been handled on B.
void BM_EngineBlocks(benchmark::State &state) {
  const uint32_t payload = static_cast<uint32_t>(state.range(0));
  std::vector<uint64_t> storage = MakeBlock("Take", payload, OBJSYS_LevelUser);
  std::vector<uint64_t> barrier = MakeBlock("Echo", 0, OBJSYS_LevelSystem);
  auto *block = reinterpret_cast<OBJSYS_MethodBlock *>(storage.data());
  OBJSYS_ObjectIdClass from = PathId("~/Sink");
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    OBJSYS_ObjectIdClass to = remoteSink;
    if (!OBJSYS_CallMethodAsyncId(&to, &from, block)) {
      state.SkipWithError("send failed");
      break;
    }
  }
  if (!Echo(reinterpret_cast<OBJSYS_MethodBlock *>(barrier.data()))) state.SkipWithError("no echo");
  Rates(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
        OBJSYS_BlockHeaderSize + payload);
}
BENCHMARK(BM_EngineBlocks)->Arg(64)->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineBlocks)->Arg(65536)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_EngineEcho(benchmark::State &state) {
  std::vector<uint64_t> storage = MakeBlock("Echo", static_cast<uint32_t>(state.range(0)), OBJSYS_LevelSystem);
  std::vector<double> micros;
  micros.reserve(static_cast<size_t>(state.max_iterations));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!Echo(reinterpret_cast<OBJSYS_MethodBlock *>(storage.data()))) {
      state.SkipWithError("no echo");
      break;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  Percentiles(state, micros);
}
BENCHMARK(BM_EngineEcho)->Arg(64)->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineEcho)->Arg(65536)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// Two connected loopback sockets of this process, blocking, without delayed small segments.
bool RawPair(int *a, int *b) {
  const int listener = RawListen(0);
  sockaddr_in bound{};
  socklen_t length = sizeof(bound);
  getsockname(listener, reinterpret_cast<sockaddr *>(&bound), &length);
  *a = RawConnect(ntohs(bound.sin_port));
  *b = RawAccept(listener);
  close(listener);
  const int on = 1;
  setsockopt(*b, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  return *a >= 0 && *b >= 0;
}

// Drives one end of a loopback pair while a thread serves the other, until the driving end has
// said all it had to say.
template <class Serve, class Drive>
void WithRawPair(benchmark::State &state, Serve serve, Drive drive) {
  int a, b;
  if (!RawPair(&a, &b)) {
    state.SkipWithError("no sockets");
    return;
  }
  std::thread peer([&] { serve(b); });
  drive(a);
  shutdown(a, SHUT_WR);
  peer.join();
  close(a);
  close(b);
}

// The same bytes as a block and its header, written one message at a time to a thread that
// reads them; the time runs until the reader has all.
void BM_RawTcpStream(benchmark::State &state) {
  const size_t bytes = OBJSYS_BlockHeaderSize + static_cast<size_t>(state.range(0));
  const std::string message(bytes, 'x');
  const auto start = std::chrono::steady_clock::now();
  WithRawPair(
      state,
      [](int b) {
        char buffer[65536];
        while (recv(b, buffer, sizeof(buffer), 0) > 0) {
        }
      },
      [&](int a) {
        for (auto _ : state)
          if (!RawWrite(a, message)) {
            state.SkipWithError("write failed");
            break;
          }
      });
  Rates(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), bytes);
}
BENCHMARK(BM_RawTcpStream)->Arg(64)->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawTcpStream)->Arg(65536)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The same bytes there and back: a thread sends every message straight back.
void BM_RawTcpPingPong(benchmark::State &state) {
  const size_t bytes = OBJSYS_BlockHeaderSize + static_cast<size_t>(state.range(0));
  const std::string message(bytes, 'x');
  std::vector<double> micros;
  micros.reserve(static_cast<size_t>(state.max_iterations));
  WithRawPair(
      state,
      [bytes](int b) {
        std::string echoed;
        while (RawRead(b, &echoed, bytes) && RawWrite(b, echoed)) {
        }
      },
      [&](int a) {
        std::string back;
        for (auto _ : state) {
          const auto start = std::chrono::steady_clock::now();
          if (!RawWrite(a, message) || !RawRead(a, &back, bytes)) {
            state.SkipWithError("link broken");
            break;
          }
          micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
      });
  Percentiles(state, micros);
}
BENCHMARK(BM_RawTcpPingPong)->Arg(64)->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawTcpPingPong)->Arg(65536)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// The same exchange between two processes, as the two machines are: a forked process sends every message straight
// back (what crossing between processes adds to the link, beside the engine's own work).
void BM_RawTcpPingPongTwoProcesses(benchmark::State &state) {
  const size_t bytes = OBJSYS_BlockHeaderSize + static_cast<size_t>(state.range(0));
  const int listener = RawListen(0);
  sockaddr_in bound{};
  socklen_t length = sizeof(bound);
  getsockname(listener, reinterpret_cast<sockaddr *>(&bound), &length);
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Only system calls here: the child of a process with threads.
    const int b = accept(listener, nullptr, nullptr);
    const int on = 1;
    setsockopt(b, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    static char buffer[65536 + OBJSYS_BlockHeaderSize];
    for (;;) {
      size_t have = 0;
      while (have < bytes) {
        const ssize_t got = recv(b, buffer + have, bytes - have, 0);
        if (got <= 0) _exit(0);
        have += static_cast<size_t>(got);
      }
      for (size_t sent = 0; sent < bytes;) {
        const ssize_t put = send(b, buffer + sent, bytes - sent, MSG_NOSIGNAL);
        if (put <= 0) _exit(0);
        sent += static_cast<size_t>(put);
      }
    }
  }
  close(listener);
  const int a = RawConnect(ntohs(bound.sin_port));
  const std::string message(bytes, 'x');
  std::string back;
  std::vector<double> micros;
  micros.reserve(static_cast<size_t>(state.max_iterations));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (a < 0 || !RawWrite(a, message) || !RawRead(a, &back, bytes)) {
      state.SkipWithError("link broken");
      break;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  if (a >= 0) close(a);
  if (pid > 0) waitpid(pid, nullptr, 0);
  Percentiles(state, micros);
}
BENCHMARK(BM_RawTcpPingPongTwoProcesses)->Arg(64)->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawTcpPingPongTwoProcesses)->Arg(65536)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  // The peer starts before this process has started anything of its own.
  int control = -1;
  uint32_t sinkHandle = 0;
  const pid_t peer = StartPeer(&control, &sinkHandle);
  const std::filesystem::path directory = WorkDirectory("A");
  int status = 1;
  if (peer > 0 && sinkHandle != 0 && StartMachineA()) {
    remoteSink = OBJSYS_InitObjectIdParts(WINTCPIP_DriverId, Loopback(), 0, sinkHandle);
    benchmark::RunSpecifiedBenchmarks();
    status = 0;
  } else {
    fprintf(stderr, "the two machines did not start\n");
  }
  StopEngine();
  if (control >= 0) close(control);
  if (peer > 0) waitpid(peer, nullptr, 0);
  std::filesystem::remove_all(directory);
  benchmark::Shutdown();
  return status;
}
