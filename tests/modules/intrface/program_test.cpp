// The whole program on the shipped default project with the interface module added: a command
// line adds an interface object, and a client of the test calls it through the pipe's socket.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "modules/intrface/intrface.h"
#include "support/pipe_client.h"
#include "support/program_run.h"

namespace {

class InterfaceProgram : public ProgramRun {
 protected:
  InterfaceProgram() : ProgramRun("interface_program_test", "MSGFILE_CYCLE") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    CopyDefaultProject();
    AddInterfaceModule();
  }
};

using pipe_client::Block;
using pipe_client::ReadBytes;

// A client that writes one block and reads one block back, as a program that asks and waits.
class OneBlockClient {
 public:
  // Connects within the bound, while the engine starts.
  bool Connect() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((fd_ = PLAT_OpenPipeClient(INTERFACE_PipeName)) < 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return fd_ >= 0;
  }
  ~OneBlockClient() {
    if (fd_ >= 0) close(fd_);
  }
  // Writes the block and reads the one block that comes back: its header and payload; false
  // when none came whole.
  bool Call(const std::string &block, OBJSYS_MethodBlock *header, std::string *payload) {
    if (send(fd_, block.data(), block.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(block.size())) return false;
    const std::string head = ReadBytes(fd_, sizeof *header, 20000);
    if (head.size() != sizeof *header) return false;
    memcpy(header, head.data(), sizeof *header);
    *payload = ReadBytes(fd_, header->length, 20000);
    return payload->size() == header->length;
  }
  // True when nothing more has come.
  bool Quiet() {
    pollfd wait{fd_, POLLIN, 0};
    return poll(&wait, 1, 200) == 0;
  }

 private:
  int fd_ = -1;
};

// The automatic acknowledge of a successful call, as the client receives it.
std::string CheckAcknowledge(const OBJSYS_MethodBlock &header, const std::string &payload) {
  uint32_t result = ~0u;
  if (payload.size() == 5) memcpy(&result, payload.data() + 1, 4);
  if (header.nameHash == OBJSYS_GetHashCode("", 0) && header.length == 5 && result == 1 &&
      (header.flags & (OBJSYS_BlockAnswer | OBJSYS_BlockAsync)) == OBJSYS_BlockAnswer)
    return "";
  return "not the acknowledge of a successful call: flags " + std::to_string(header.flags) + ", length " +
         std::to_string(header.length) + ", result " + std::to_string(result);
}

// A client that reads one block for each block it writes stays in step: every block it reads
// is the answer to the block it wrote (a method list goes to the engine's text output, not to
// the client), and a block marked as an answer comes back as it was written, with a new id.
TEST_F(InterfaceProgram, AClientThatReadsOneBlockPerRequestStaysInStep) {
  Write("cycle1.msg", "~/AddObject Pipe InterfaceClass;\n");
  std::string failure = "the client did not connect";
  std::thread client([&] {
    OneBlockClient pipe;
    if (!pipe.Connect()) return;
    OBJSYS_MethodBlock header{};
    std::string payload;
    for (int i = 0; i < 1000; i++) {
      const std::string requests[] = {Block("MethodList", ""),
                                      Block("ConEvaluate", "Plus[" + std::to_string(i) + ", 1]" + '\0')};
      for (const std::string &request : requests) {
        if (!pipe.Call(request, &header, &payload)) {
          failure = "request " + std::to_string(i) + " got no whole block";
          return;
        }
        failure = CheckAcknowledge(header, payload);
        if (!failure.empty()) {
          failure = "request " + std::to_string(i) + ": " + failure;
          return;
        }
      }
      if (i == 500) {
        const uint8_t flags = OBJSYS_BlockAnswer | OBJSYS_BlockAsync | OBJSYS_LevelUser;
        const std::string text = std::string("an answer of the client's") + '\0';
        const std::string sent = Block("Print", text, flags, 0xDEADBEEF, 0x1234, 0x5678);
        if (!pipe.Call(sent, &header, &payload)) {
          failure = "the answer block did not come back";
          return;
        }
        OBJSYS_MethodBlock expected{};
        memcpy(&expected, sent.data(), sizeof expected);
        if (header.nameHash != expected.nameHash || header.length != expected.length || payload != text ||
            header.target != 0x1234 || header.source != 0x5678 || header.syncId == 0xDEADBEEF ||
            header.flags != (flags & ~OBJSYS_BlockAsync)) {
          failure = "the answer block came back changed: flags " + std::to_string(header.flags);
          return;
        }
      }
    }
    failure = pipe.Quiet() ? "" : "a block nobody asked for came";
  });
  EXPECT_EQ(RunAndStop("\nInterface connection terminated.\n"), 1) << Log();
  client.join();
  EXPECT_EQ(failure, "");
  EXPECT_GE(Count("MethodList"), 1000u) << "the method lists go to the engine's text output";
  EXPECT_EQ(Count("Error, "), 0u) << Log();
  EXPECT_EQ(Count("Sync entry not found"), 0u) << Log();
}

TEST_F(InterfaceProgram, AClientCallsTheEngineThroughThePipe) {
  Write("cycle1.msg", "~/AddObject Pipe InterfaceClass;\n");
  uint32_t result = ~0u;
  std::thread client([&] {
    const int fd = pipe_client::Open(600);
    if (fd < 0) return;
    const std::string text = std::string("Print[\"hello from a pipe client\"]") + '\0';
    OBJSYS_MethodBlock header{};
    header.nameHash = OBJSYS_GetHashCode("ConEvaluate", 11);
    header.length = static_cast<uint32_t>(text.size());
    header.flags = OBJSYS_LevelUser;
    const std::string block = std::string(reinterpret_cast<const char *>(&header), sizeof header) + text;
    if (send(fd, block.data(), block.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(block.size())) {
      // Read until the answer, the one block that comes.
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

// A second engine of the same user finds the pipe served: its interface object says so, naming
// the socket, and the engine goes on while the first one keeps serving. Once the first has been
// killed, its socket is left behind, and the next engine replaces it and serves.
TEST_F(InterfaceProgram, ASecondEngineSaysAnotherServesThePipe) {
  const std::string addLines = "~/AddObject Pipe InterfaceClass;\n~/Pipe/ConEvaluate Print[\"an interface object\"];\n";
  Write("cycle1.msg", addLines);
  // The first engine, in a directory of its own beside this one.
  const std::filesystem::path own = dir;
  dir = temp->Dir() / "first" / "engine" / "projects" / "default";
  std::filesystem::create_directories(dir);
  CopyDefaultProject();
  AddInterfaceModule();
  Write("cycle1.msg", addLines);
  const std::filesystem::path firstDir = dir;
  dir = own;
  const ChildEnvironment environment(*this, "MSGFILE_CYCLE");
  const pid_t first = fork();
  if (first == 0) {
    if (chdir(firstDir.c_str()) != 0) _exit(99);
    StartPlayer(environment);
  }
  ASSERT_GT(first, 0);
  struct Reaper {
    pid_t child;
    ~Reaper() {
      if (child <= 0) return;
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
  } reaper{first};
  const std::filesystem::path socketPath = dir / "Tolvane_Engine_Interface";
  auto served = [] {
    OneBlockClient pipe;
    OBJSYS_MethodBlock header{};
    std::string payload;
    return pipe.Connect() && pipe.Call(Block("ConEvaluate", std::string("1") + '\0'), &header, &payload) &&
           CheckAcknowledge(header, payload).empty();
  };
  ASSERT_TRUE(served()) << "the first engine serves";

  const std::string says = "Warning, Administrator, INTERFACE_Create, Another engine serves the pipe on \"" +
                           socketPath.string() + "\": this interface object does not serve it.\n";
  EXPECT_EQ(RunAndStop("[kernel] update...\n"), 1) << Log();
  EXPECT_EQ(Count(says), 1u) << Log();
  EXPECT_EQ(Count("Failed to create named pipe"), 0u) << Log();
  EXPECT_TRUE(InOrder({says, "an interface object"})) << "the object is there";
  EXPECT_TRUE(served()) << "the first engine still serves";

  // Killed, the first engine leaves its socket behind; the next engine replaces it.
  kill(first, SIGKILL);
  waitpid(first, nullptr, 0);
  reaper.child = -1;
  ASSERT_TRUE(std::filesystem::is_socket(socketPath));
  bool answered = false;
  std::thread client([&] { answered = served(); });
  EXPECT_EQ(RunAndStop("\nInterface connection terminated.\n"), 1) << Log();
  client.join();
  EXPECT_TRUE(answered) << Log();
  EXPECT_EQ(Count("Another engine serves the pipe"), 0u) << Log();
  EXPECT_EQ(Count("Error, "), 0u) << Log();
}

}  // namespace
