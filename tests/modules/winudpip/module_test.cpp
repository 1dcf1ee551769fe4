// The module "winudpip": what its start-up makes and its clean-up takes back, start-ups that fail part way (the
// port held, no window, the machine's name refused, the object not added), and a clean-up whose object is gone.
#include "udp_machine.h"

#include "modules/objsys/machine/machine.h"
#include "modules/objsys/root/root.h"

namespace {

using namespace udptest;

constexpr uint32_t DriverSlot = 2 * WINUDPIP_DriverId + WINUDPIP_Channel;

std::string MachineName() {
  const OBJSYS_ObjectRecord *machine = OBJSYS_GetMachineObject();
  return machine != nullptr && machine->name != nullptr ? machine->name : "";
}

std::string HostName() {
  char name[WINUDPIP_NameSize] = {};
  gethostname(name, sizeof(name) - 1);
  return name;
}

bool ObjectExists(const char *path) {
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), found{};
  return OBJSYS_GetObjectByPath(&root, path, &found) != 0;
}

// A socket that holds port 8183 on every address, without address reuse.
int HoldPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(WINUDPIP_Port);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof(at)) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

class Port8183UdpModule : public UdpMachine {
 protected:
  // What a start-up that failed, or a clean-up, leaves: nothing of the module.
  void ExpectNothingLeft(const char *when, const std::string &name = "Machine") {
    EXPECT_EQ(WINUDPIP_Window.load(), 0u) << when;
    EXPECT_EQ(WINUDPIP_Socket, PLAT_InvalidSocket) << when;
    EXPECT_EQ(OBJSYS_TransferDriverPtr[DriverSlot].installed, 0u) << when;
    EXPECT_EQ(MachineName(), name) << when;
    EXPECT_FALSE(ObjectExists("~/Network/UdpIp")) << when;
    EXPECT_EQ(machine_fixture::Class("WinUdpIpClass"), nullptr) << when;
  }

  // The start-up's report, in its order.
  static std::string Report() {
    std::string all = "[winudpip] startup ...\nWinSock version : 2.0\nDescription     : Linux POSIX sockets\n"
                      "System status   : Running\nPlease wait...\nLocal host : " +
                      HostName() + "\n";
    PLAT_HostRecord host;
    EXPECT_EQ(PLAT_ResolveHost(HostName().c_str(), &host), 1u) << "the machine's own name resolves here";
    for (uint32_t i = 0; i < host.Count; i++) {
      char dotted[16];
      PLAT_FormatAddress(host.Addresses[i], dotted);
      all += "Adapter " + std::to_string(i + 1) + ", ip adr " + dotted + "\n";
    }
    return all + "Installed: WinSock UDP/IP\n";
  }
};

TEST_F(Port8183UdpModule, StartupMakesTheDriverReadyAndCleanupTakesItBack) {
  OBJSYS_ObjectIdClass object = tcptest::PathId("~/Network/UdpIp");
  const OBJSYS_ObjectRecord *record = OBJSYS_GetObjectIdObject(object);
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->classRecord->name, "WinUdpIpClass");
  const OBJSYS_TransferDriverRecord &driver = OBJSYS_TransferDriverPtr[DriverSlot];
  EXPECT_EQ(driver.installed, 1u);
  EXPECT_STREQ(driver.name, "WinSock UDP/IP");
  EXPECT_EQ(driver.driverId, 1u);
  EXPECT_EQ(driver.channel, 0u);
  EXPECT_EQ(OBJSYS_TransferDriverPtr[DriverSlot + 1].installed, 1u) << "the TCP driver beside it, channel 1";
  EXPECT_EQ(MachineName(), HostName().substr(0, 63));
  EXPECT_EQ(WINUDPIP_LocalHostName, HostName());
  PLAT_SocketAddress bound{};
  ASSERT_EQ(PLAT_GetSocketName(WINUDPIP_Socket, &bound), 0);
  EXPECT_EQ(PLAT_NetToHostShort(bound.Port), WINUDPIP_Port);
  EXPECT_EQ(bound.Address, PLAT_AddressAny);
  EXPECT_EQ(PLAT_NetToHostShort(WINUDPIP_AddressTemplate.Port), WINUDPIP_Port);
  const PLAT_Window window = WINUDPIP_Window;
  char title[64] = {};
  PLAT_GetWindowText(window, title, sizeof(title));
  EXPECT_STREQ(title, "WinSock UDP/IP Menu Name");

  ASSERT_EQ(EXT_DelModule("winudpip", EXT_ModeStrict), 1u) << Printed();
  EXPECT_EQ(Printed(), "[winudpip] cleanup ...\nRemoved: WinSock UDP/IP\n");
  ExpectNothingLeft("after the clean-up");
  EXPECT_EQ(PLAT_IsWindow(window), 0u) << "the window is destroyed";
  // The port is free again once the poller's wait, which holds the closed socket until it wakes,
  // has let it go.
  int free = -1;
  EXPECT_TRUE(WaitUntil([&] { return (free = HoldPort()) >= 0; })) << "the port is free again";
  if (free >= 0) close(free);

  // Started again, as after a restart: the main window thread went on after the window's
  // destruction and makes the new window; the report in its order.
  capture->clear();
  ASSERT_EQ(EXT_AddModule("winudpip", EXT_ModeStrict), 1u) << Printed();
  EXPECT_EQ(Printed(), Report());
  EXPECT_EQ(PLAT_IsWindow(WINUDPIP_Window), 1u);
}

// What the probe's "Fail" saw while the start-up's AddObject ran into it.
struct Seen {
  uint32_t installed = 0;
  std::string machine;
  bool ran = false;
};
Seen seen;

uint32_t ProbeFail(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  seen = {OBJSYS_TransferDriverPtr[DriverSlot].installed, MachineName(), true};
  return 0;
}

TEST_F(Port8183UdpModule, AFailedStartupTakesBackWhatItMade) {
  OBJSYS_ClassRecord *rootClass = OBJSYS_GetRootClass();
  ASSERT_EQ(OBJSYS_AddMethod(machine_fixture::Class("SinkClass"), "Fail", ProbeFail, OBJSYS_LevelSystem), 1u);
  ASSERT_EQ(SHL_CallMessageDefine("~/Network/AddObject Probe SinkClass;"), 1u);
  int holder = -1;
  const struct {
    const char *step;
    std::vector<std::string> messages;  // in this order
    std::function<void()> block, unblock;
  } cases[] = {
      {"the port is held without address reuse",
       {"Error, Administrator, Failed to bind socket, #98.\n", "Error, Administrator, Failed to startup local host.\n",
        "Error, Administrator, Failed to startup driver.\n"},
       [&] { WaitUntil([&] { return (holder = HoldPort()) >= 0; }); },
       [&] { close(holder); }},
      {"no window (the main window thread is gone)",
       {"Error, Developer, Failed to create window.\n", "Error, Administrator, Failed to create window.\n"},
       [] { WIN_CleanupMainWindow(); },
       [] { WIN_StartupMainWindow(); }},
      {"the machine refuses its new name",
       {"Error, Administrator, Failed to set machine name.\n"},
       [&] { OBJSYS_DelMethod(rootClass, "SetMachine", RootClass_SetMachine, OBJSYS_LevelSystem); },
       [&] { OBJSYS_AddMethod(rootClass, "SetMachine", RootClass_SetMachine, OBJSYS_LevelSystem); }},
      // The start-up's AddObject runs into the probe, which notes what stood then.
      {"the object cannot be added",
       {"Critical error, Administrator, Failed to add object.\n"},
       [] { SHL_CallMessageDefine("~/Shell/Alias AddObject Probe/Fail;"); },
       [] { SHL_CallMessageDefine("~/Shell/UnAlias AddObject;"); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.step);
    ASSERT_EQ(EXT_DelModule("winudpip", EXT_ModeStrict), 1u) << Printed();
    // The TCP driver named the machine after the host; a start-up that fails leaves that name.
    ASSERT_TRUE(WINTCPIP_NameMachine("Before"));
    c.block();
    capture->clear();
    EXPECT_EQ(EXT_AddModule("winudpip", EXT_ModeStrict), 0u);
    const std::string log = Printed();
    size_t at = 0;
    for (const std::string &message : c.messages) {
      at = log.find(message, at);
      EXPECT_NE(at, std::string::npos) << message << "in\n" << log;
    }
    c.unblock();
    ExpectNothingLeft(c.step, "Before");
    if (KRN_GetKernelExit()) {
      // The kernel was asked to stop (by the Critical error, or by the end of the main window
      // thread); that thread ends at its next message then, so it is started again once the
      // flag is cleared.
      WIN_CleanupMainWindow();
      KRN_SetKernelExit(0);
      ASSERT_EQ(WIN_StartupMainWindow(), 1u);
    }
    // A later start-up begins from nothing and succeeds.
    ASSERT_EQ(EXT_AddModule("winudpip", EXT_ModeStrict), 1u) << Printed();
    EXPECT_EQ(PLAT_IsWindow(WINUDPIP_Window), 1u);
  }
  EXPECT_TRUE(seen.ran);
  EXPECT_EQ(seen.installed, 1u) << "the driver was installed when the object was added";
  EXPECT_EQ(seen.machine, HostName().substr(0, 63));
  SHL_CallMessageDefine("~/Network/DelObject Probe;");
}

TEST_F(Port8183UdpModule, ACleanupWhoseObjectIsGoneStillTakesTheDriverDown) {
  ASSERT_EQ(SHL_CallMessageDefine("~/Network/DelObject UdpIp;"), 1u);
  EXPECT_EQ(WINUDPIP_Cleanup(), 1u) << Printed();
  EXPECT_EQ(Printed(), "Removed: WinSock UDP/IP\n");
  EXPECT_EQ(WINUDPIP_Window.load(), 0u);
  EXPECT_EQ(WINUDPIP_Socket, PLAT_InvalidSocket);
  EXPECT_EQ(OBJSYS_TransferDriverPtr[DriverSlot].installed, 0u);
  EXPECT_EQ(MachineName(), "Machine");
  // The module stays loaded; its clean-up by the kernel finds nothing more to do.
  ASSERT_EQ(WINUDPIP_Startup(), 1u) << Printed();
}

}  // namespace
