// A check-in belongs to the connection that made it, in the whole program: machine E (OrmelisPlayer with the TCP and
// UDP drivers, in a network namespace of its own with only its loopback) and the engine machine of this process, B,
// which connects to E from 127.0.0.1 and checks in with E's password. Blocks that claim B's address in a datagram or
// over another TCP connection run at the user level on E; B's own calls keep the system level.
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>

#include "support/capture.h"
#include "support/program_run.h"
#include "tcp_engine.h"

namespace {

using namespace tcptest;

constexpr uint16_t UdpPort = 8183;

// In a forked child: a network namespace of its own, its loopback up; false where the machine
// does not allow it.
bool OwnNetwork() {
  if (unshare(CLONE_NEWNET) != 0) return false;
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  if (fd >= 0) close(fd);
  return up;
}

// The calling thread works in the network namespace of the process while the object lives: the
// sockets it makes meanwhile stay there.
class InNetworkOf {
 public:
  explicit InNetworkOf(pid_t pid) : home_(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
    const int there = open(("/proc/" + std::to_string(pid) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
    entered_ = home_ >= 0 && there >= 0 && setns(there, CLONE_NEWNET) == 0;
    if (there >= 0) close(there);
  }
  ~InNetworkOf() {
    if (entered_) setns(home_, CLONE_NEWNET);
    if (home_ >= 0) close(home_);
  }
  bool Entered() const { return entered_; }

 private:
  int home_;
  bool entered_ = false;
};

// A datagram socket bound to 127.0.0.1 on a port of the system's choice, as any process on B's
// host could make; -1 when it cannot bind.
int DatagramFromLoopback() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof(from)) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

bool SendDatagram(int fd, const std::string &bytes) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(UdpPort);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof(to)) ==
         static_cast<ssize_t>(bytes.size());
}

// The text that plants the file in E's working directory, for E's language object.
std::string Planting(const std::string &file) { return "System[\"touch " + file + "\"]"; }

class CheckInChannel : public ProgramRun {
 protected:
  CheckInChannel() : ProgramRun("tcp_checkin", "MSGFILE_CYCLE") {}

  void TearDown() override {
    if (machineE > 0) {
      kill(machineE, SIGKILL);
      waitpid(machineE, nullptr, 0);
    }
    ProgramRun::TearDown();
  }

  // Starts E in the directory, in a network namespace of its own; the process, or -1.
  pid_t StartE() {
    const ChildEnvironment environment(*this, "MSGFILE_CYCLE",
                                       {"ASAN_OPTIONS=detect_leaks=0:exitcode=86", "UBSAN_OPTIONS=exitcode=87"});
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(dir.c_str()) != 0) _exit(99);
      if (!OwnNetwork()) _exit(97);
      StartPlayer(environment);
    }
    return child;
  }

  // E's exit code, or -1 when it does not end in time (it is killed then).
  int FinishE() {
    int status = 0;
    const bool ended = WaitUntil([&] { return waitpid(machineE, &status, WNOHANG) == machineE; }, 60000);
    if (!ended) {
      kill(machineE, SIGKILL);
      waitpid(machineE, &status, 0);
    }
    machineE = -1;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  bool Planted(const std::string &file) { return std::filesystem::exists(dir / file); }

  pid_t machineE = -1;
};

// With password protection on, blocks that claim B's check-in are refused as from a machine that
// has not checked in; with it off they run, at the user level.
TEST_F(CheckInChannel, BlocksThatClaimACheckedInAddressRunAsNotCheckedIn) {
  const struct {
    const char *what, *password, *refusal;
  } cases[] = {
      {"password protection on", "~/Network/SetPassword pa;\n", "Warning, Administrator, Remote access denied.\n"},
      {"password protection off", "~/Network/SetPassword pa;\n~/Network/UnSetPassword;\n",
       "System, access denied.\n"},
  };
  CopyDefaultProject();
  std::string startup = Read("startup.cmd");
  startup.insert(startup.rfind("AddModule "), "AddModule wintcpip\nAddModule winudpip\n");
  Write("startup.cmd", startup);
  Write("cleanup.cmd", "DelModule winudpip\nDelModule wintcpip\n" + Read("cleanup.cmd"));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    for (const char *file : {"by_b_before", "by_b_after"}) std::filesystem::remove(dir / file);
    std::filesystem::remove(dir / "guilog0.txt");
    Write("update1.msg", std::string(c.password) + "~/Network/TcpIp/StartListen;\n~/Kernel/Echo E is listening;\n");
    machineE = StartE();
    ASSERT_GT(machineE, 0);
    int status = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
          if (waitpid(machineE, &status, WNOHANG) == machineE) {
            machineE = -1;
            return true;
          }
          return Log().find("E is listening\n") != std::string::npos;
        },
        60000))
        << Log();
    if (machineE < 0 && WIFEXITED(status) && WEXITSTATUS(status) == 97)
      GTEST_SKIP() << "no network namespace of its own here";
    ASSERT_GT(machineE, 0) << Log();
    const size_t refusedBefore = Count(c.refusal);
    {
      InNetworkOf network(machineE);
      ASSERT_TRUE(network.Entered());
      TempDir home("checkin_b", TempDir::Enter);
      PrintCapture capture;
      ASSERT_EQ(StartEngine(), nullptr) << capture.text();
      ASSERT_TRUE(SHL_CallMessageDefine("~/Name beta;"));
      ASSERT_TRUE(SHL_CallMessageDefine("~/Network/TcpIp/Connect 127.0.0.1;"));
      auto rows = [] {
        OBJSYS_MachineTableAccess access("test");
        return access.Table != nullptr ? access.Table->Count : 0;
      };
      ASSERT_TRUE(WaitUntil([&] { return rows() == 2; })) << capture.text() << Log();
      std::string nameE;
      {
        OBJSYS_MachineTableAccess access("test");
        nameE = access.Table->Data[1].entry.name;
      }
      ASSERT_EQ(Hosts().size(), 1u);
      EXPECT_EQ(Hosts()[0].localAddress.Address, Loopback()) << "B reaches E from 127.0.0.1";
      OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), sink = PathId("~/Sink");
      ASSERT_TRUE(OBJSYS_CallStringMethodSyncId(&root, &sink, "LogIn", (nameE + " pa").c_str(), OBJSYS_LevelSystem,
                                                nullptr));
      ASSERT_NE(Sink().printed.find("Login successful.\n"), std::string::npos) << Sink().printed;
      OBJSYS_ObjectIdClass isp = PathId(("/Root/" + nameE + "/Isp").c_str());
      ASSERT_NE(isp.handle, 0u) << capture.text();

      // B's own calls at the system level, over the connection that checked in.
      auto plant = [&](const std::string &file) {
        OBJSYS_ObjectIdClass target = isp;
        OBJSYS_MethodBlock *answer = nullptr;
        const uint32_t called = OBJSYS_CallStringMethodSyncId(&target, &sink, "ConEvaluate", Planting(file).c_str(),
                                                              OBJSYS_LevelSystem, &answer);
        OBJSYS_ReleaseBlock(answer);
        return called && WaitUntil([&] { return Planted(file); }, 20000);
      };
      EXPECT_TRUE(plant("by_b_before")) << Log();

      // The same call at the system level from B's address, without a check-in of its own: in a
      // datagram on the UDP channel, in one that claims the TCP channel, and over a second TCP
      // connection from 127.0.0.1.
      const uint8_t system = static_cast<uint8_t>(OBJSYS_LevelSystem) | OBJSYS_BlockAsync;
      auto forged = [&](const std::string &file, uint8_t flags) {
        return Block("ConEvaluate", Planting(file) + std::string(1, '\0'), isp.handle, sink.handle, flags);
      };
      const int datagrams = DatagramFromLoopback();
      ASSERT_GE(datagrams, 0);
      EXPECT_TRUE(SendDatagram(datagrams, forged("by_datagram", system)));
      EXPECT_TRUE(SendDatagram(datagrams, forged("by_datagram_as_tcp", system | OBJSYS_BlockChannel)));
      const int second = RawConnect(WINTCPIP_Port);
      ASSERT_GE(second, 0);
      EXPECT_TRUE(RawWrite(second, forged("by_second_connection", system | OBJSYS_BlockChannel)));
      EXPECT_TRUE(WaitUntil([&] { return Count(c.refusal) >= refusedBefore + 3; }, 30000)) << Log();

      // B's calls still run at the system level.
      EXPECT_TRUE(plant("by_b_after")) << Log();
      for (const char *file : {"by_datagram", "by_datagram_as_tcp", "by_second_connection"})
        EXPECT_FALSE(Planted(file)) << file;
      close(datagrams);
      close(second);
      EXPECT_EQ(StopEngine(), 1u) << capture.text();
    }
    kill(machineE, SIGTERM);
    EXPECT_EQ(FinishE(), 1) << Log();
    EXPECT_EQ(Count(c.refusal), refusedBefore + 3) << Log();
  }
}

}  // namespace
