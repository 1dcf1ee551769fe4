// The module "winudpip" in the whole program: OrmelisPlayer on the shipped default project with the TCP and the UDP
// module added, its start-up report, the driver, the machine's name and the object; a block that a raw peer on
// 127.0.0.2 sends to port 8183 is walked and handed to the object system; the clean-up follows.
#include "support/program_run.h"
#include "udp_machine.h"

namespace {

using namespace udptest;

std::string HostName() {
  char name[WINUDPIP_NameSize] = {};
  gethostname(name, sizeof(name) - 1);
  return name;
}

class Port8183UdpProgram : public ProgramRun {
 protected:
  Port8183UdpProgram() : ProgramRun("udp_program", "MSGFILE_CYCLE") {}

  // The default project with the two modules after the shipped modules and before the
  // message-file module, and removed first, UDP before TCP.
  void Project() {
    CopyDefaultProject();
    std::string startup = Read("startup.cmd");
    startup.insert(startup.rfind("AddModule "), "AddModule wintcpip\nAddModule winudpip\n");
    Write("startup.cmd", startup);
    Write("cleanup.cmd", "DelModule winudpip\nDelModule wintcpip\n" + Read("cleanup.cmd"));
  }
};

TEST_F(Port8183UdpProgram, StartupReportsTheHostAPeersDatagramIsWalkedAndTheCleanupRemovesTheDriver) {
  const int peer = RawPeer(2);
  ASSERT_GE(peer, 0);
  Project();
  Write("update1.msg",
        "~/Isp/ConEvaluate CallMethod[GetObject[\"~/Network\"], \"DriverList\"];\n"
        "~/Isp/ConEvaluate CallMethod[GetObject[\"/Root\"], \"ObjectList\"];\n"
        "~/Isp/ConEvaluate CallMethod[GetObject[\"~/Network/UdpIp\"], \"MethodList\"];\n"
        "~/Kernel/Echo ready;\n");
  const ChildEnvironment environment(*this, "MSGFILE_CYCLE",
                                     {"ASAN_OPTIONS=detect_leaks=0:exitcode=86", "UBSAN_OPTIONS=exitcode=87"});
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(99);
    StartPlayer(environment);
  }
  ASSERT_GT(child, 0);
  const bool ready = WaitUntil([&] { return Log().find("ready\n") != std::string::npos; }, 60000);
  // The peer's announcement reaches the object system, which turns it away (no password is set,
  // so remote access is off); the cut block behind it in the same datagram is reported.
  bool handled = false;
  if (ready) {
    const std::string announce = tcptest::Block("AddMachine", "\"peer\" false 0" + std::string(1, '\0'),
                                                OBJSYS_HandleRoot, 0x20001,
                                                static_cast<uint8_t>(OBJSYS_LevelSystem) | OBJSYS_BlockAsync);
    RawSend(peer, announce + announce.substr(0, 30));
    handled = WaitUntil([&] { return Log().find("Failed to receive information.\n") != std::string::npos; });
  }
  kill(child, SIGTERM);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waitpid(child, &status, WNOHANG) != child) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "the program did not end";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  close(peer);
  ASSERT_TRUE(ready) << Log();
  EXPECT_TRUE(handled) << Log();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << Log();

  std::string report = "[winudpip] startup ...\nWinSock version : 2.0\nDescription     : Linux POSIX sockets\n"
                       "System status   : Running\nPlease wait...\nLocal host : " +
                       HostName() + "\n";
  PLAT_HostRecord host;
  ASSERT_EQ(PLAT_ResolveHost(HostName().c_str(), &host), 1u);
  for (uint32_t i = 0; i < host.Count; i++) {
    char dotted[16];
    PLAT_FormatAddress(host.Addresses[i], dotted);
    report += "Adapter " + std::to_string(i + 1) + ", ip adr " + dotted + "\n";
  }
  report += "Installed: WinSock UDP/IP\n";
  const std::string log = Log();
  EXPECT_NE(log.find(report), std::string::npos) << report << "in\n" << log;
  // The UDP driver in slot 2 (channel 0) before the TCP driver's slot 3; the machine named after
  // the host; the object's class; the block checked, the cut one behind it reported; the clean-up.
  EXPECT_TRUE(InOrder({"Installed: WinSock UDP/IP\n", "WinSock UDP/IP, id 1\n", "WinSock TCP/IP, id 1\n",
                       HostName() + ", access no, password no\n", "WinUdpIpClass::MethodList, user\n", "ready\n",
                       "Warning, Administrator, Remote access denied.\n",
                       "Error, Administrator, Invalid or fragmented packet received.\n",
                       "Error, Administrator, Failed to receive information.\n",
                       "[winudpip] cleanup ...\nRemoved: WinSock UDP/IP\n", "[wintcpip] cleanup ...\n",
                       "Removed: WinSock TCP/IP\n"}));
  EXPECT_EQ(Count("Error"), 2u) << "the two lines of the cut block, nothing else\n" << log;
}

}  // namespace
