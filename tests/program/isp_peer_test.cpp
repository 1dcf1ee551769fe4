// The whole program with the language and the interface module: what a peer at the user level sends through the pipe
// meets its level's refusals once, and the engine goes on.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "modules/intrface/intrface.h"
#include "support/pipe_client.h"
#include "program/isp_program.h"

namespace {

// A pipe client's stored update that reaches outside is refused once and switched off, with one line that names
// its object, however many frames follow: the log stays small.
TEST_F(IspProgram, APeersRefusedUpdateStopsAfterOneReport) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  AddInterfaceModule();
  // F counts the frames from the one that finds the peer's update stored.
  Write("frames.script",
        "n = 0;\n"
        "UpdateFunction := If[n > 0 || SameQ[Context[GetObject[\"~/Pipe\"], Head[UpdateFunction]], Function], "
        "n = n + 1; If[n == 1000, Print[{\"after 1000 frames\", Context[GetObject[\"~/Pipe\"], GetDoUpdate[]]}]]];\n"
        "SetDoUpdate[True]\n");
  Write("cycle1.msg",
        "~/AddObject Pipe InterfaceClass;\n"
        "~/AddObject F IspInterfaceClass;\n"
        "~/F/ConEvaluate Get[\"frames.script\"];\n"
        "~/Kernel/Echo waiting for the peer;\n");
  std::atomic<bool> done{false};
  std::thread client([&] {
    const int fd = pipe_client::Open(1200, &done);
    if (fd < 0) return;
    const std::string text =
        std::string("UpdateFunction = Function[System[\"touch planted\"]]; SetDoUpdate[True]") + '\0';
    OBJSYS_MethodBlock header{};
    header.nameHash = OBJSYS_GetHashCode("ConEvaluate", 11);
    header.length = static_cast<uint32_t>(text.size());
    header.flags = OBJSYS_LevelUser;
    const std::string block = std::string(reinterpret_cast<const char *>(&header), sizeof header) + text;
    if (send(fd, block.data(), block.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(block.size())) {
      // The connection stays open while the frames run; what the engine sends is read and dropped.
      char buffer[4096];
      while (!done) {
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, 100) == 1 && recv(fd, buffer, sizeof buffer, 0) <= 0) break;
      }
    }
    close(fd);
  });
  EXPECT_EQ(RunAndStop("after 1000 frames"), 1) << Log().substr(0, 4000);
  done = true;
  client.join();
  unsetenv("XDG_RUNTIME_DIR");
  const std::string log = Log();
  const size_t from = log.find("waiting for the peer\n"), after = log.find("after 1000 frames");
  ASSERT_NE(from, std::string::npos) << log;
  ASSERT_NE(after, std::string::npos) << log.substr(0, 4000);
  EXPECT_NE(log.find("\"after 1000 frames\",False"), std::string::npos) << log.substr(from, 4000);
  EXPECT_LT(after - from, 10000u) << log.substr(from, 4000);
  EXPECT_EQ(Count("System, access denied.\n"), 1u) << log.substr(from, 4000);
  EXPECT_EQ(Count("UpdateFunction of Root/Machine/Pipe refused at its access level, DoUpdate set to False.\n"), 1u)
      << log.substr(from, 4000);
  EXPECT_FALSE(std::filesystem::exists(dir / "planted"));
}

}  // namespace
