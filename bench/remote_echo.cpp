// Remote synchronous Echo round trips between two engine processes over the socket test driver, against a raw
// socket-pair ping-pong of the same bytes between two processes (the limit of the link).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "../tests/remote/machine_fixture.h"

namespace {

using namespace machine_fixture;

// One framed Echo call as it travels: the 4-byte length and the 24-byte block with its empty text.
constexpr size_t FrameBytes = 4 + OBJSYS_BlockHeaderSize + 1;

bool ReadAll(int fd, uint8_t *bytes, size_t count) {
  while (count > 0) {
    const ssize_t got = read(fd, bytes, count);
    if (got <= 0) return false;
    bytes += got;
    count -= static_cast<size_t>(got);
  }
  return true;
}

bool WriteAll(int fd, const uint8_t *bytes, size_t count) {
  while (count > 0) {
    const ssize_t put = write(fd, bytes, count);
    if (put <= 0) return false;
    bytes += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}

// The limit: a process that sends every frame straight back, read and written with blocking calls.
void BM_RawSocketPairPingPong(benchmark::State &state) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    state.SkipWithError("no socket pair");
    return;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    uint8_t frame[FrameBytes];
    while (ReadAll(fds[1], frame, sizeof(frame)) && WriteAll(fds[1], frame, sizeof(frame))) {
    }
    _exit(0);
  }
  close(fds[1]);
  uint8_t frame[FrameBytes] = {24, 0, 0, 0};
  for (auto _ : state) {
    if (!WriteAll(fds[0], frame, sizeof(frame)) || !ReadAll(fds[0], frame, sizeof(frame))) {
      state.SkipWithError("link broken");
      break;
    }
  }
  close(fds[0]);
  waitpid(pid, nullptr, 0);
}
BENCHMARK(BM_RawSocketPairPingPong)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// A synchronous "Echo" from this machine's Root to the other machine's Machine object, after
// registration and log-in: the block goes out, the other side dispatches and answers it, and the
// call returns when the answer has been matched. CPU time is what the waiting side burns.
// Argument 0: the answer is read by the waiting call's own pumping of the driver; 1: a driver
// thread waits on the link and hands blocks in as they arrive, beside the waiting call's pump.
void BM_RemoteEchoRoundTrip(benchmark::State &state) {
  Peer peer = StartPeer([] {}, [] { return true; });
  if (peer.pid <= 0 || !StartMachine("A")) {
    state.SkipWithError("machines did not start");
    return;
  }
  testdriver::AddLink(peer.fd, testdriver::Address(2), testdriver::Address(1));
  RunRoot("Refresh", "");
  PumpUntil([] { return Table().size() == 2; });
  RunRoot("LogIn", "B pw");
  OBJSYS_ObjectIdClass target{};
  {
    OBJSYS_MachineTableAccess access("bench");
    if (access.Table->Count == 2) target = access.Table->Data[1].childId;
  }
  OBJSYS_ObjectIdClass root = RootId();
  if (target.handle == 0 || Table()[1].find("la1") == std::string::npos) {
    state.SkipWithError("not logged in on the other machine");
  } else {
    if (state.range(0) == 1) testdriver::StartReceiver();
    const uint32_t handedIn = testdriver::Get().handedInByReceiver;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state)
      if (!OBJSYS_CallStringMethodSyncId(&target, &root, "Echo", "", OBJSYS_LevelSystem, nullptr)) {
        state.SkipWithError("echo failed");
        break;
      }
    getrusage(RUSAGE_SELF, &after);
    testdriver::StopReceiver();
    const double cpu =
        (after.ru_utime.tv_sec - before.ru_utime.tv_sec + after.ru_stime.tv_sec - before.ru_stime.tv_sec) * 1e6 +
        (after.ru_utime.tv_usec - before.ru_utime.tv_usec) + (after.ru_stime.tv_usec - before.ru_stime.tv_usec);
    state.counters["process_cpu_us"] = benchmark::Counter(cpu / static_cast<double>(state.iterations()));
    // The share of answers that the driver thread handed in; the rest the waiting call's own pump took.
    state.counters["by_receiver"] = benchmark::Counter((testdriver::Get().handedInByReceiver - handedIn) /
                                                       static_cast<double>(state.iterations()));
  }
  StopPeer(peer);
  StopMachine();
}
BENCHMARK(BM_RemoteEchoRoundTrip)->Arg(0)->Arg(1)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
