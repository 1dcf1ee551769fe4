// The module "winudpip" in the whole program: OrmelisPlayer on the shipped default project with the TCP and the UDP
// module added, its start-up report, the driver, the machine's name and the object; a block that a raw peer on
// 127.0.0.2 sends to port 8183 runs in the program; the clean-up renames the machine "Machine" while the TCP driver
// still runs.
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

// A block of the peer to the Root on this driver's channel: asynchronous, or synchronous with its call id.
std::string RootBlock(const char *method, const std::string &text, uint32_t syncId = 0) {
  const uint8_t flags = static_cast<uint8_t>(OBJSYS_LevelSystem) | (syncId == 0 ? OBJSYS_BlockAsync : 0);
  return tcptest::Block(method, text + std::string(1, '\0'), OBJSYS_HandleRoot, 0x30001, flags, syncId);
}

// The Print texts that the program answers to a synchronous call of the peer, up to its answer.
std::string AnsweredTexts(int fd, const std::string &call) {
  if (!RawSend(fd, call)) return "(not sent)";
  std::string texts, datagram;
  while (RawReceive(fd, &datagram)) {
    if (datagram.size() < OBJSYS_BlockHeaderSize) continue;
    const OBJSYS_MethodBlock header = tcptest::Header(datagram);
    if (header.flags & OBJSYS_BlockAnswer) return texts;
    if (header.nameHash == OBJSYS_GetHashCode("Print", 5)) texts += datagram.substr(OBJSYS_BlockHeaderSize).c_str();
  }
  return texts + "(no answer)";
}

TEST_F(Port8183UdpProgram, StartupReportsTheHostAPeerCallsAndTheCleanupRemovesTheDriver) {
  const int peer = RawPeer(2);
  ASSERT_GE(peer, 0);
  Project();
  Write("update1.msg",
        "~/Isp/ConEvaluate CallMethod[GetObject[\"~/Network\"], \"DriverList\"];\n"
        "~/Isp/ConEvaluate CallMethod[GetObject[\"/Root\"], \"ObjectList\"];\n"
        "~/Isp/ConEvaluate CallMethod[GetObject[\"~/Network/UdpIp\"], \"MethodList\"];\n"
        "~/Network/SetPassword pw;\n~/Kernel/Echo ready;\n");
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(99);
    unsetenv("MSGFILE_CYCLE");
    setenv("ASAN_OPTIONS", "detect_leaks=0:exitcode=86", 1);
    setenv("UBSAN_OPTIONS", "exitcode=87", 1);
    execl(ENGINE_PLAYER, ENGINE_PLAYER, static_cast<char *>(nullptr));
    _exit(98);
  }
  ASSERT_GT(child, 0);
  const bool ready = WaitUntil([&] { return Log().find("ready\n") != std::string::npos; }, 60000);
  std::string checkIn = "(not run)", machines = "(not run)", kicked;
  if (ready) {
    // The peer announces itself, checks in with the password and lists the program's machines:
    // every block of the answers comes back to it as a datagram of its own.
    RawSend(peer, RootBlock("AddMachine", "\"peer\" false 0"));
    checkIn = AnsweredTexts(peer, RootBlock("CheckIn", "pw", 1));
    machines = AnsweredTexts(peer, RootBlock("ObjectList", "", 2));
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
  // The clean-up kicked the peer's machine and told it so.
  for (std::string datagram; RawReceive(peer, &datagram, nullptr, 2000);)
    if (datagram.size() >= OBJSYS_BlockHeaderSize &&
        tcptest::Header(datagram).nameHash == OBJSYS_GetHashCode("DelMachine", 10))
      kicked = datagram;
  close(peer);
  ASSERT_TRUE(ready) << Log();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << Log();
  EXPECT_EQ(checkIn, "");
  EXPECT_NE(machines.find(HostName() + ", access yes, password yes\n"), std::string::npos) << machines;
  EXPECT_NE(machines.find("peer, driver \"WinSock UDP/IP\", 127.0.0.2, "), std::string::npos) << machines;
  EXPECT_FALSE(kicked.empty()) << Log();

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
  // The UDP driver in slot 2 (channel 0) before the TCP driver's slot 3.
  EXPECT_TRUE(InOrder({"Installed: WinSock UDP/IP\n", "WinSock UDP/IP, id 1\n", "WinSock TCP/IP, id 1\n",
                       HostName() + ", access no, password no\n", "WinUdpIpClass::MethodList, user\n", "ready\n",
                       "[winudpip] cleanup ...\nRemoved: WinSock UDP/IP\n", "[wintcpip] cleanup ...\n",
                       "Removed: WinSock TCP/IP\n"}));
  EXPECT_EQ(Count("Error"), 0u) << log;
}

}  // namespace
