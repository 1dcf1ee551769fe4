// The whole program with the interface module: a client of the pipe, at the user level, prints text with carriage
// returns and backspaces through the interface object's Print and the console's Print; the log shows the control
// characters as escapes instead of letting them rewrite the line.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "modules/intrface/intrface.h"
#include "support/program_run.h"

namespace {

class PeerPrint : public ProgramRun {
 protected:
  PeerPrint() : ProgramRun("peer_print_test", "MSGFILE_CYCLE") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    CopyDefaultProject();
    std::string startup = Read("startup.cmd");
    startup.replace(startup.find("AddModule input\n"), 0, "AddModule intrface\n");
    Write("startup.cmd", startup);
    std::string cleanup = Read("cleanup.cmd");
    cleanup.replace(cleanup.find("DelModule isp\n"), 0, "DelModule intrface\n");
    Write("cleanup.cmd", cleanup);
  }
  void TearDown() override {
    unsetenv("XDG_RUNTIME_DIR");
    ProgramRun::TearDown();
  }
};

// Exactly count bytes, or fewer when the time ran out or the engine closed the pipe.
std::string ReadBytes(int fd, size_t count) {
  std::string bytes;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (bytes.size() < count && std::chrono::steady_clock::now() < end) {
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, 100) != 1) continue;
    char buffer[512];
    const ssize_t got = recv(fd, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  return bytes;
}

// Sends the call at the user level and waits for its answer; the handler's result, ~0 when none came.
uint32_t CallThroughThePipe(int fd, const char *method, const std::string &text) {
  const std::string payload = text + '\0';
  OBJSYS_MethodBlock header{};
  header.nameHash = OBJSYS_GetHashCode(method, (uint32_t)std::strlen(method));
  header.length = (uint32_t)payload.size();
  header.flags = OBJSYS_LevelUser;
  const std::string block = std::string(reinterpret_cast<const char *>(&header), sizeof header) + payload;
  if (send(fd, block.data(), block.size(), MSG_NOSIGNAL) != (ssize_t)block.size()) return ~0u;
  for (int blocks = 0; blocks < 8; blocks++) {
    const std::string head = ReadBytes(fd, sizeof header);
    if (head.size() != sizeof header) break;
    memcpy(&header, head.data(), sizeof header);
    const std::string answer = ReadBytes(fd, header.length);
    if ((header.flags & OBJSYS_BlockAnswer) && answer.size() == 5) {
      uint32_t result = ~0u;
      memcpy(&result, answer.data() + 1, 4);
      return result;
    }
  }
  return ~0u;
}

TEST_F(PeerPrint, APeersControlCharactersShowAsEscapes) {
  Write("cycle1.msg", "~/AddObject Pipe InterfaceClass;\n");
  std::vector<uint32_t> results;
  std::thread client([&] {
    int fd = -1;
    for (int i = 0; i < 600 && fd < 0; i++) {
      fd = PLAT_OpenPipeClient(INTERFACE_PipeName);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (fd < 0) return;
    results.push_back(CallThroughThePipe(fd, "Print", "a\rb\bc from the pipe\n"));
    results.push_back(CallThroughThePipe(
        fd, "ConEvaluate", "CallMethod[GetObject[\"~/Console\"], \"Print\", \"a\\rb\\bc through the console\\n\"]"));
    close(fd);
  });
  EXPECT_EQ(RunAndStop("\nInterface connection terminated.\n"), 1) << Log();
  client.join();
  EXPECT_EQ(results, std::vector<uint32_t>({1u, 1u})) << Log();
  EXPECT_TRUE(InOrder({"\nInterface connection established.\n", "a\\rb\\bc from the pipe\n",
                       "a\\rb\\bc through the console\n", "\nInterface connection terminated.\n"}));
  EXPECT_EQ(Count("Error, "), 0u) << Log();
}

}  // namespace
