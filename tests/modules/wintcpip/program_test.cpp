// The module "wintcpip" in the whole program: OrmelisPlayer on the shipped default project with the module added, its
// start-up report under the machine's host name and under host names of its own (a process in UTS and mount
// namespaces of its own, whose resolver reads only a hosts file of the test, where the machine allows it), and two
// engine processes that connect, log in, ping and disconnect over loopback on port 8182.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>

#include <regex>

#include "support/program_run.h"
#include "tcp_engine.h"

namespace {

using namespace tcptest;

std::string HostName() {
  char name[WINTCPIP_NameSize] = {};
  gethostname(name, sizeof(name) - 1);
  return name;
}

// What the system's own resolver tool says of the name: its IPv4 addresses in order, one each.
std::vector<std::string> ToolAddresses(const std::filesystem::path &answer) {
  std::vector<std::string> addresses;
  std::ifstream in(answer);
  std::string address, type;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    if (words >> address >> type && type == "STREAM" &&
        std::find(addresses.begin(), addresses.end(), address) == addresses.end())
      addresses.push_back(address);
  }
  return addresses;
}

// Runs "getent ahostsv4 name" with its answer in the file; in the calling process's namespaces.
void AskTool(const std::string &name, const std::filesystem::path &answer) {
  const pid_t tool = fork();
  if (tool == 0) {
    const int out = open(answer.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0 || dup2(out, 1) < 0) _exit(99);
    execlp("getent", "getent", "ahostsv4", name.c_str(), static_cast<char *>(nullptr));
    _exit(98);
  }
  if (tool > 0) waitpid(tool, nullptr, 0);
}

// In a forked child: a host name of its own and a resolver that reads only the directory's
// "hosts" (through its "nsswitch.conf"); false when the machine does not allow it.
bool OwnHost(const std::filesystem::path &dir, const std::string &host) {
  return unshare(CLONE_NEWUTS | CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount((dir / "hosts").c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) == 0 &&
         mount((dir / "nsswitch.conf").c_str(), "/etc/nsswitch.conf", nullptr, MS_BIND, nullptr) == 0 &&
         sethostname(host.data(), host.size()) == 0;
}

class TcpProgram : public ProgramRun {
 protected:
  TcpProgram() : ProgramRun("tcp_program", "MSGFILE_CYCLE") {}

  // The default project in the directory below, with the module after the shipped modules and
  // before the message-file module, and removed first.
  void Project(const std::filesystem::path &below) {
    CopyDefaultProject(below);
    std::string startup = Read(below / "startup.cmd");
    startup.insert(startup.rfind("AddModule "), "AddModule wintcpip\n");
    Write(below / "startup.cmd", startup);
    Write(below / "cleanup.cmd", "DelModule wintcpip\n" + Read(below / "cleanup.cmd"));
  }

  // Starts the program in the directory below, under the host name when one is given (the
  // directory then holds its "hosts"); the process, or -1.
  pid_t Start(const std::filesystem::path &below, const std::string &host = "") {
    if (!host.empty()) Write(below / "nsswitch.conf", "hosts: files\n");
    const std::filesystem::path where = dir / below;
    const ChildEnvironment environment(*this, "MSGFILE_CYCLE",
                                       {"ASAN_OPTIONS=detect_leaks=0:exitcode=86", "UBSAN_OPTIONS=exitcode=87"});
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(where.c_str()) != 0) _exit(99);
      if (!host.empty()) {
        if (!OwnHost(where, host)) _exit(97);
        AskTool(host, where / "getent.txt");
      }
      StartPlayer(environment);
    }
    return child;
  }

  // The program's exit code; one that does not end in time is killed and fails the test.
  int Finish(pid_t child, int seconds = 60) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (waitpid(child, &status, WNOHANG) != child) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ADD_FAILURE() << "the program did not end";
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  }

  // Waits until the log of the directory below holds the text.
  bool LogShows(const std::filesystem::path &below, const std::string &text, int milliseconds = 60000) {
    return WaitUntil([&] { return Read(below / "guilog0.txt").find(text) != std::string::npos; }, milliseconds);
  }

  // Whether processes may have host names of their own here (the test's first child tries).
  bool OwnHostsAllowed() {
    Write("probe/hosts", "127.0.0.1 localhost\n");
    Write("probe/nsswitch.conf", "hosts: files\n");
    const pid_t child = fork();
    if (child == 0) _exit(OwnHost(dir / "probe", "probe") ? 0 : 1);
    int status = 1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // The report lines of the start-up for the host, up to the installation.
  static std::vector<std::string> Report(const std::string &host, const std::vector<std::string> &addresses) {
    std::vector<std::string> lines = {"[wintcpip] startup ...\n", "WinSock version : 2.0\n",
                                      "Description     : Linux POSIX sockets\n", "System status   : Running\n",
                                      "Please wait...\n",         "Local host : " + host + "\n"};
    for (size_t i = 0; i < addresses.size(); i++)
      lines.push_back("Adapter " + std::to_string(i + 1) + ", ip adr " + addresses[i] + "\n");
    if (addresses.empty()) lines.push_back("Error, Administrator, Failed to get local host by name.\n");
    lines.push_back("Installed: WinSock TCP/IP\n");
    return lines;
  }
};

// The lines must follow one another directly.
::testing::AssertionResult Adjacent(const std::string &log, const std::vector<std::string> &lines) {
  std::string block;
  for (const std::string &line : lines) block += line;
  if (log.find(block) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "missing\n" << block << "in\n" << log;
}

TEST_F(TcpProgram, StartupReportsTheHostAndTheCleanupRemovesTheDriver) {
  Project("");
  Write("update1.msg",
        "~/Isp/ConEvaluate CallMethod[GetObject[\"~/Network\"], \"DriverList\"];\n"
        "~/Isp/ConEvaluate CallMethod[GetObject[\"/Root\"], \"ObjectList\"];\n"
        "~/Isp/ConEvaluate CallMethod[GetObject[\"~/Network/TcpIp\"], \"MethodList\"];\n"
        "~/Kernel/Exit;\n");
  AskTool(HostName(), dir / "getent.txt");
  EXPECT_EQ(Run(), 1) << Log();
  const std::string log = Log();
  EXPECT_TRUE(Adjacent(log, Report(HostName(), ToolAddresses(dir / "getent.txt"))));
  // The driver for id 1, the machine named after the host, the object of its class; then the
  // clean-up and the module's removal.
  EXPECT_TRUE(InOrder({"Installed: WinSock TCP/IP\n", "WinSock TCP/IP, id 1\n",
                       HostName() + ", access no, password no\n", "WinTcpIpClass::StartListen, user\n",
                       "[wintcpip] cleanup ...\nRemoved: WinSock TCP/IP\n", "[input] cleanup ...\n"}));
  EXPECT_EQ(Count("Error"), ToolAddresses(dir / "getent.txt").empty() ? 1u : 0u) << log;
}

TEST_F(TcpProgram, UnderHostNamesOfItsOwn) {
  if (!OwnHostsAllowed()) GTEST_SKIP() << "processes may not have host names of their own here";
  const std::string odd = "odd name;~/Kernel/Echo INJECTED \"q\\";
  const struct {
    std::string host, hosts;
  } cases[] = {
      // The adapters in the resolver's order.
      {"triple", "127.0.0.1 localhost\n127.0.0.3 triple\n127.0.0.1 triple\n127.0.0.2 triple\n"},
      // A name that does not resolve: no adapter, and the module still starts.
      {"nowhere", "127.0.0.1 localhost\n"},
      // Blanks, ";", a quote and a backslash stay one name and start no command line.
      {odd, "127.0.0.1 localhost\n"},
  };
  int run = 0;
  for (const auto &c : cases) {
    const std::filesystem::path below = "run" + std::to_string(++run);
    Project(below);
    Write(below / "hosts", c.hosts);
    Write(below / "update1.msg",
          "~/Isp/ConEvaluate CallMethod[GetObject[\"/Root\"], \"ObjectList\"];\n~/Kernel/Exit;\n");
    EXPECT_EQ(Finish(Start(below, c.host)), 1) << c.host;
    const std::string log = Read(below / "guilog0.txt");
    const std::vector<std::string> addresses = ToolAddresses(dir / below / "getent.txt");
    EXPECT_EQ(addresses.size(), c.host == "triple" ? 3u : 0u) << c.host;
    EXPECT_TRUE(Adjacent(log, Report(c.host, addresses))) << c.host;
    // The line begins the log's line, or follows the console's prompt that the first frame drew.
    const std::string machine = c.host + ", access no, password no\n";
    EXPECT_TRUE(log.find("\n" + machine) != std::string::npos || log.find("\nRoot/Machine>" + machine) != std::string::npos)
        << log;
    EXPECT_EQ(log.find("\nINJECTED"), std::string::npos) << log;
    EXPECT_NE(log.find("[wintcpip] cleanup ...\nRemoved: WinSock TCP/IP\n"), std::string::npos) << log;
  }
}

// The Print texts that a machine answers to a synchronous call of the raw peer, up to its answer.
std::string AnsweredTexts(int fd, const std::string &call) {
  std::string texts, block;
  if (!RawWrite(fd, call)) return "(not sent)";
  while (RawReadBlock(fd, &block)) {
    const OBJSYS_MethodBlock header = Header(block);
    if (header.flags & OBJSYS_BlockAnswer) return texts;
    if (header.nameHash == OBJSYS_GetHashCode("Print", 5)) texts += block.substr(OBJSYS_BlockHeaderSize).c_str();
  }
  return texts + "(no answer)";
}

// A synchronous call to the Root at the system level on the TCP channel.
std::string RootCall(const char *method, const std::string &text, uint32_t syncId) {
  return Block(method, text + std::string(1, '\0'), OBJSYS_HandleRoot, 0x30001,
               static_cast<uint8_t>(OBJSYS_LevelSystem) | OBJSYS_BlockChannel, syncId);
}

class Port8182TwoEngines : public TcpProgram {};

// Machine A on the machine's own host name listens; machine B (under the host name "beta" where
// the machine allows it, its resolver then finding A's name on loopback) waits for A, lists,
// logs in, pings, lists A's connections through A itself, disconnects, and lists its machines.
TEST_F(Port8182TwoEngines, ConnectWaitListLogInPingAndDisconnect) {
  const std::string a = HostName();
  const bool own = OwnHostsAllowed();
  if (!own) {
    AskTool(a, dir / "getent.txt");
    if (ToolAddresses(dir / "getent.txt").empty()) GTEST_SKIP() << "the host's name does not resolve here";
  }
  Project("A");
  Project("B");
  Write("A/update1.msg", "~/Network/SetPassword pa;\n~/Network/TcpIp/StartListen;\n~/Kernel/Echo A is listening;\n");
  Write("B/hosts", "127.0.0.1 localhost\n127.0.0.1 " + a + "\n");
  const std::string call = "~/Isp/ConEvaluate CallMethod[GetObject[\"";
  Write("B/update1.msg", std::string(own ? "" : "~/Name beta;\n") +
                             "~/Network/SetPassword pb;\n~/Network/UnSetPassword;\n"
                             "~/Isp/ConEvaluate Timing[CallMethod[GetObject[\"~/Network/TcpIp\"], \"ConnectWait\", \"" +
                             a + "\"]];\n" + call + "~/Network/TcpIp\"], \"List\"];\n/Root/LogIn " + a +
                             " pa;\n/Root/Ping " + a + ";\n" + call + "/Root/" + a + "/Network/TcpIp\"], \"List\"];\n" +
                             call + "/Root\"], \"ObjectList\"];\n~/Network/TcpIp/Disconnect " + a +
                             ";\n~/Kernel/Echo B disconnected;\n" + call + "/Root\"], \"ObjectList\"];\n~/Kernel/Exit;\n");
  const pid_t machineA = Start("A");
  ASSERT_GT(machineA, 0);
  ASSERT_TRUE(LogShows("A", "A is listening\n")) << Read("A/guilog0.txt");
  EXPECT_EQ(Finish(Start("B", own ? "beta" : "")), 1);
  const std::string logB = Read("B/guilog0.txt");

  if (own) {
    EXPECT_TRUE(Adjacent(logB, Report("beta", {})));
  }
  // ConnectWait answered 1 (CallMethod gives Null for an acknowledge, and fails on 0) in time.
  std::smatch waited;
  ASSERT_TRUE(std::regex_search(logB, waited, std::regex(R"(List\[([0-9.eE+-]+),Null\])"))) << logB;
  EXPECT_LT(std::stod(waited[1]), 2.0) << logB;
  const std::string loopback = own ? "Local 127.0.0.1 <=> remote 127.0.0.1" : "";
  const std::string counters = R"(, \d+ bytes/\d+ blocks sent, \d+ bytes/\d+ blocks received\n)";
  EXPECT_TRUE(std::regex_search(logB, std::regex("\n" + (own ? loopback : "Local [0-9.]+ <=> remote [0-9.]+") + ", " +
                                                     a + ", connected" + counters)))
      << logB;
  // A's own list, answered through the connection: the accepted side.
  EXPECT_TRUE(std::regex_search(
      logB, std::regex("\n" + (own ? loopback : "Local [0-9.]+ <=> remote [0-9.]+") + ", [^,\n]+, accepted" + counters)))
      << logB;
  EXPECT_EQ(logB.find("Failed to execute method"), std::string::npos) << "log-in and ping succeed\n" << logB;
  const size_t gone = logB.find("B disconnected\n");
  ASSERT_NE(gone, std::string::npos) << logB;
  const std::string row = "\n" + a + ", driver \"WinSock TCP/IP\", ";
  EXPECT_NE(logB.substr(0, gone).find(row), std::string::npos) << "B knew A before\n" << logB;
  EXPECT_NE(logB.substr(0, gone).find(row + (own ? "127.0.0.1, " : "")), std::string::npos) << logB;
  EXPECT_NE(logB.find("\nbeta, access yes, password no\n", gone), std::string::npos) << logB;
  EXPECT_EQ(logB.find(row, gone), std::string::npos) << "B forgot A\n" << logB;

  // A lost the connection and forgot B: a raw peer from 127.0.0.2 checks in and asks A's Root.
  EXPECT_TRUE(LogShows("A", "Warning, Administrator, Connection lost.\n")) << Read("A/guilog0.txt");
  const int probe = RawConnectFrom(2, WINTCPIP_Port);
  ASSERT_GE(probe, 0);
  ASSERT_TRUE(RawWrite(probe, AddMachine("probe")));
  EXPECT_EQ(AnsweredTexts(probe, RootCall("CheckIn", "pa", 1)), "");
  const std::string machines = AnsweredTexts(probe, RootCall("ObjectList", "", 2));
  EXPECT_NE(machines.find(a + ", access yes, password yes\n"), std::string::npos) << machines;
  EXPECT_NE(machines.find("probe, driver \"WinSock TCP/IP\", 127.0.0.2, "), std::string::npos) << machines;
  EXPECT_EQ(machines.find("beta"), std::string::npos) << machines;

  // A stops cleanly, telling the probe, which stays connected until then.
  kill(machineA, SIGTERM);
  EXPECT_EQ(Finish(machineA), 1);
  close(probe);
  EXPECT_NE(Read("A/guilog0.txt").find("[wintcpip] cleanup ...\nRemoved: WinSock TCP/IP\n"), std::string::npos)
      << Read("A/guilog0.txt");
}

}  // namespace
