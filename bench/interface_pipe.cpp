// The interface object on its pipe: the round trip of an empty block (a client writes it, the
// listener runs it on the object and writes the automatic acknowledge back), beside a raw
// ping-pong of the same bytes over a Unix socket pair within this process.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/file/file.h"
#include "kernel/memory/contain/contain.h"
#include "modules/intrface/intrface.h"
#include "modules/shell/shell.h"

namespace {

constexpr size_t AnswerSize = 28;

std::string EmptyBlock() {
  OBJSYS_MethodBlock header{};
  const char *method = "NoOperation";
  header.nameHash = OBJSYS_GetHashCode(method, static_cast<uint32_t>(strlen(method)));
  header.flags = OBJSYS_LevelUser;
  return std::string(reinterpret_cast<const char *>(&header), sizeof header);
}

bool ReadAll(int fd, char *buffer, size_t count) {
  for (size_t done = 0; done < count;) {
    const ssize_t got = recv(fd, buffer + done, count - done, 0);
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// The engine with the language and one interface object, in a directory of its own, messages
// off (each would be written to the log file).
bool StartEngine(std::filesystem::path *directory) {
  char pattern[] = "/tmp/bench_interface_XXXXXX";
  if (mkdtemp(pattern) == nullptr) return false;
  *directory = pattern;
  std::filesystem::current_path(*directory);
  setenv("XDG_RUNTIME_DIR", pattern, 1);
  FILE_Startup();
  ERR_Startup();
  if (!EXT_Startup()) return false;
  for (const char *name : {"measure", "objsys", "shell", "isp", "intrface"})
    if (!EXT_AddModule(name, EXT_ModeStrict)) return false;
  {
    MEM_WriteAccessArrayClass<uint32_t> levels(ERR_LevelPtr, "bench");
    for (uint32_t i = 0; i < levels.GetCount(); i++) levels[i] = 0;
  }
  return SHL_CallMessageDefine("~/AddObject Pipe InterfaceClass;") != 0;
}

void StopEngine(const std::filesystem::path &directory) {
  SHL_CallMessageDefine("~/DelObject Pipe;");
  for (const char *name : {"intrface", "isp", "shell", "objsys", "measure"}) EXT_DelModule(name, EXT_ModeStrict);
  EXT_Cleanup();
  ERR_Cleanup();
  FILE_Cleanup();
  std::filesystem::current_path("/");
  std::filesystem::remove_all(directory);
}

void BM_InterfaceEmptyBlockRoundTrip(benchmark::State &state) {
  std::filesystem::path directory;
  if (!StartEngine(&directory)) {
    state.SkipWithError("the engine did not start");
    return;
  }
  const int client = PLAT_OpenPipeClient(INTERFACE_PipeName);
  const std::string block = EmptyBlock();
  char answer[AnswerSize];
  for (auto _ : state) {
    if (send(client, block.data(), block.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(block.size()) ||
        !ReadAll(client, answer, sizeof answer)) {
      state.SkipWithError("no answer");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  PLAT_ClosePipeClient(client);
  StopEngine(directory);
}
BENCHMARK(BM_InterfaceEmptyBlockRoundTrip)->UseRealTime();

// The same bytes over a socket pair: a thread answers every 23-byte block with 28 bytes.
void BM_RawUnixSocketPingPong(benchmark::State &state) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
    state.SkipWithError("no socket pair");
    return;
  }
  std::thread peer([fd = pair[1]] {
    char request[OBJSYS_BlockHeaderSize], reply[AnswerSize] = {};
    while (ReadAll(fd, request, sizeof request))
      if (send(fd, reply, sizeof reply, MSG_NOSIGNAL) != sizeof reply) break;
  });
  const std::string block = EmptyBlock();
  char answer[AnswerSize];
  for (auto _ : state) {
    if (send(pair[0], block.data(), block.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(block.size()) ||
        !ReadAll(pair[0], answer, sizeof answer)) {
      state.SkipWithError("no answer");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  shutdown(pair[0], SHUT_RDWR);
  peer.join();
  close(pair[0]);
  close(pair[1]);
}
BENCHMARK(BM_RawUnixSocketPingPong)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
