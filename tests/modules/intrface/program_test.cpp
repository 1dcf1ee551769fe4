// The whole program on the shipped default project with the interface module added: a command
// line adds an interface object, and a client of the test calls it through the pipe's socket.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "modules/intrface/intrface.h"
#include "support/program_run.h"

namespace {

class InterfaceProgram : public ProgramRun {
 protected:
  InterfaceProgram() : ProgramRun("interface_program_test", "MSGFILE_CYCLE") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    CopyDefaultProject();
    // The interface module after the language, removed before it.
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

// Reads exactly count bytes within the time; fewer when it ran out or the engine closed.
std::string ReadBytes(int fd, size_t count, int milliseconds) {
  std::string bytes;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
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

TEST_F(InterfaceProgram, AClientCallsTheEngineThroughThePipe) {
  Write("cycle1.msg", "~/AddObject Pipe InterfaceClass;\n");
  uint32_t result = ~0u;
  std::thread client([&] {
    int fd = -1;
    for (int i = 0; i < 600 && fd < 0; i++) {
      fd = PLAT_OpenPipeClient(INTERFACE_PipeName);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (fd < 0) return;
    const std::string text = std::string("Print[\"hello from a pipe client\"]") + '\0';
    OBJSYS_MethodBlock header{};
    header.nameHash = OBJSYS_GetHashCode("ConEvaluate", 11);
    header.length = static_cast<uint32_t>(text.size());
    header.flags = OBJSYS_LevelUser;
    const std::string block = std::string(reinterpret_cast<const char *>(&header), sizeof header) + text;
    if (send(fd, block.data(), block.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(block.size())) {
      // Calls to the client (the printed result) may come before the answer.
      for (int blocks = 0; blocks < 8; blocks++) {
        const std::string head = ReadBytes(fd, sizeof header, 20000);
        if (head.size() != sizeof header) break;
        memcpy(&header, head.data(), sizeof header);
        const std::string payload = ReadBytes(fd, header.length, 20000);
        if ((header.flags & OBJSYS_BlockAnswer) && payload.size() == 5) {
          memcpy(&result, payload.data() + 1, 4);
          break;
        }
      }
    }
    close(fd);
  });
  // Stopped by a termination signal once the client has been served.
  EXPECT_EQ(RunAndStop("\nInterface connection terminated.\n"), 1) << Log();
  client.join();
  EXPECT_EQ(result, 1u) << Log();
  EXPECT_TRUE(InOrder({"[intrface] startup ...\n", "\nInterface connection established.\n", "hello from a pipe client",
                       "\nInterface connection terminated.\n", "[intrface] cleanup ...\n"}));
  EXPECT_EQ(Count("Error, "), 0u) << Log();
}

}  // namespace
