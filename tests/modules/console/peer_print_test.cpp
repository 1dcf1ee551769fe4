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
#include "support/pipe_client.h"
#include "support/program_run.h"

namespace {

class PeerPrint : public ProgramRun {
 protected:
  PeerPrint() : ProgramRun("peer_print_test", "MSGFILE_CYCLE") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    CopyDefaultProject();
    AddInterfaceModule();
  }
};

// Sends the call at the user level and waits for its answer; the handler's result, ~0 when none came.
uint32_t CallThroughThePipe(int fd, const char *method, const std::string &text) {
  std::string answer;
  uint32_t result = ~0u;
  if (pipe_client::Call(fd, method, text, nullptr, &answer, 8) && answer.size() == 5)
    memcpy(&result, answer.data() + 1, 4);
  return result;
}

TEST_F(PeerPrint, APeersControlCharactersShowAsEscapes) {
  Write("cycle1.msg", "~/AddObject Pipe InterfaceClass;\n");
  std::vector<uint32_t> results;
  std::thread client([&] {
    const int fd = pipe_client::Open(600);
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
