// The whole program with the scene and the pipe interface: a client of the pipe, which runs at the user level, drives the client root and the server objects, and the text it has the servers send to their clients runs there at its level; the same texts from local command lines still run at the system level.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "modules/intrface/intrface.h"
#include "support/pipe_client.h"
#include "support/program_run.h"

namespace {

class ScenePipeProgram : public ProgramRun {
 protected:
  ScenePipeProgram() : ProgramRun("scene_pipe_program_test", "MSGFILE_CYCLE") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramRun::SetUp());
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    CopyDefaultProject();
    AddInterfaceModule();
  }

  bool Exists(const char *name) { return std::filesystem::exists(dir / name); }
  // Waits until the log holds the text count times; false when it does not within the bound.
  bool AwaitLog(const std::string &text, size_t count = 1) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (Count(text) < count)
      if (std::chrono::steady_clock::now() > end) return false;
      else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return true;
  }
};

// Sends the text to the interface object as a "ConEvaluate" at the user level and reads blocks
// until the answer (blocks that the engine sends meanwhile, such as printed text, are skipped);
// true when the answer came.
bool Evaluate(int fd, const std::string &text) { return pipe_client::Call(fd, "ConEvaluate", text); }

// A set-up script (system level) makes an object whose update function says in the log when the
// client root first holds a mirror, and runs the message file "local.msg" once it exists. The
// start-up's message file adds the interface object and an entity, and gives the entity's server
// a ClientLoad function that writes files.
//
// The pipe's client connects the client root, then has the servers send ClientEvaluate,
// ClientLoad (the server's method) and RequestUpdate (the client root's) texts that call Put and
// System: none of them writes a file, and each refusal is in the log. The same kinds of text from
// the local message file write their files.
TEST_F(ScenePipeProgram, APipeClientsTextRunsOnTheClientsAtItsLevelAndALocalOneAtTheSystemLevel) {
  Write("Setup.script",
        "CallMethod[GetObject[\"~\"], \"AddObject\", \"Driver IspInterfaceClass\"];\n"
        "Context[GetObject[\"~/Driver\"],\n"
        "  stage = 0;\n"
        "  UpdateFunction = Function[\n"
        "    If[stage == 0 && Length[GetChildren[GetObject[\"~/Vr/Client\"]]] > 0,\n"
        "      Print[\"first mirror made\"]; stage = 1];\n"
        "    If[stage == 1 && Length[FileNames[\"local.msg\"]] > 0,\n"
        "      stage = 2; CallMethod[GetObject[\"~/Shell\"], \"Exec\", \"local.msg\"]; Print[\"local part done\"]]];\n"
        "  SetDoUpdate[True]]\n");
  Write("cycle1.msg",
        "~/AddObject Pipe InterfaceClass;\n"
        "~/Vr/Server/AddObject E EntityServerClass;\n"
        "~/Vr/Server/E/ConEvaluate ClientLoad = Function[{Put[2, \"pipe-load.txt\"], "
        "System[\"touch pipe-load-system\"]}];\n");
  bool served = false;
  std::thread client([&] {
    // The pipe's client, at the user level.
    served = [&] {
      const int fd = pipe_client::Open(2400);
      if (fd < 0) return false;
      // The client root's Connect runs at the next frame; the texts wait for the mirror it makes.
      bool ok =
          Evaluate(fd, "CallMethod[GetObject[\"~/Vr/Client\"], \"Connect\", \"~/Vr/Server\"]") &&
          AwaitLog("first mirror made") &&
          Evaluate(fd,
                   "CallMethod[GetObject[\"~/Vr/Server\"], \"ConEvaluate\", "
                   "\"ClientEvaluate[{Put[1, \\\"pipe-evaluate.txt\\\"], System[\\\"touch pipe-system\\\"]}]\"]") &&
          Evaluate(fd, "CallMethod[GetObject[\"~/Vr/Server/E\"], \"ClientLoad\"]") &&
          Evaluate(fd, "CallMethod[GetObject[\"~/Vr/Client\"], \"RequestUpdate\"]");
      // Each of the three texts is refused on the client, Put and System alike.
      ok = ok && AwaitLog("Put, access denied.\n", 3) && AwaitLog("System, access denied.\n", 3);
      close(fd);
      return ok;
    }();
    // Now the same from local command lines; the file appears whole.
    Write("local.tmp",
          "~/Vr/Server/ConEvaluate ClientEvaluate[{Put[1, \"local-evaluate.txt\"], System[\"touch local-system\"]}];\n"
          "~/Vr/Server/E/ConEvaluate ClientLoad = Function[{Put[2, \"local-load.txt\"], "
          "System[\"touch local-load-system\"]}];\n"
          "~/Vr/Server/E/ClientLoad;\n"
          "~/Vr/Server/E/ConEvaluate ClientLoad = Function[Put[3, \"local-update.txt\"]];\n"
          "~/Vr/Client/RequestUpdate;\n");
    std::filesystem::rename(dir / "local.tmp", dir / "local.msg");
  });
  // Stopped by a termination signal once the local command lines have run.
  EXPECT_EQ(RunAndStop("local part done"), 1) << Log();
  client.join();
  EXPECT_TRUE(served) << Log();
  for (const char *name : {"pipe-evaluate.txt", "pipe-system", "pipe-load.txt", "pipe-load-system"})
    EXPECT_FALSE(Exists(name)) << name;
  for (const char *name : {"local-evaluate.txt", "local-system", "local-load.txt", "local-load-system", "local-update.txt"})
    EXPECT_TRUE(Exists(name)) << name << "\n" << Log();
  EXPECT_EQ(Count("Put, access denied.\n"), 3u) << Log();
  EXPECT_EQ(Count("System, access denied.\n"), 3u) << Log();
  EXPECT_EQ(Count("Access to method"), 0u) << Log();
  EXPECT_EQ(Count("Critical error"), 0u) << Log();
}

}  // namespace
