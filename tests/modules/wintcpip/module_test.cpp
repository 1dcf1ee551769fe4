// The module "wintcpip": what its start-up makes and its clean-up takes back, start-ups that fail part way, a clean-up
// whose renaming fails, and the order of the clean-up with machines, connections and listening (port 8182, one test at
// a time).
#include "tcp_machine.h"

#include <fcntl.h>

#include "modules/objsys/machine/machine.h"
#include "modules/objsys/transfer/transfer.h"

namespace {

using namespace tcptest;

constexpr uint32_t DriverSlot = 2 * WINTCPIP_DriverId + WINTCPIP_Channel;

std::string MachineName() {
  const OBJSYS_ObjectRecord *machine = OBJSYS_GetMachineObject();
  return machine != nullptr && machine->name != nullptr ? machine->name : "";
}

std::string HostName() {
  char name[WINTCPIP_NameSize] = {};
  gethostname(name, sizeof(name) - 1);
  return name;
}

bool ObjectExists(const char *path) {
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), found{};
  return OBJSYS_GetObjectByPath(&root, path, &found) != 0;
}

bool ClassExists(const char *name) { return machine_fixture::Class(name) != nullptr; }

class TcpModule : public TcpMachine {
 protected:
  // The state that a start-up that failed, or a clean-up, leaves: nothing of the module.
  void ExpectNothingLeft(const char *when) {
    EXPECT_EQ(WINTCPIP_Window.load(), 0u) << when;
    EXPECT_EQ(WINTCPIP_HostList, nullptr) << when;
    EXPECT_EQ(OBJSYS_TransferDriverPtr[DriverSlot].installed, 0u) << when;
    EXPECT_EQ(MachineName(), "Machine") << when;
    EXPECT_FALSE(ObjectExists("~/Network/TcpIp")) << when;
    EXPECT_FALSE(ClassExists("WinTcpIpClass")) << when;
  }
};

TEST_F(TcpModule, StartupMakesTheDriverReadyAndCleanupTakesItBack) {
  // After the start-up of the machine's set-up.
  OBJSYS_ObjectIdClass root = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), object{};
  ASSERT_EQ(OBJSYS_GetObjectByPath(&root, "~/Network/TcpIp", &object), 1u);
  const OBJSYS_ObjectRecord *record = OBJSYS_GetObjectIdObject(object);
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->classRecord->name, "WinTcpIpClass");
  const OBJSYS_TransferDriverRecord &driver = OBJSYS_TransferDriverPtr[DriverSlot];
  EXPECT_EQ(driver.installed, 1u);
  EXPECT_STREQ(driver.name, "WinSock TCP/IP");
  EXPECT_EQ(driver.driverId, 1u);
  EXPECT_EQ(driver.channel, 1u);
  EXPECT_EQ(MachineName(), HostName().substr(0, 63));
  EXPECT_EQ(WINTCPIP_ListenHost.name, HostName());
  EXPECT_EQ(WINTCPIP_ListenHost.socket, PLAT_InvalidSocket) << "listening is off";
  const PLAT_Window window = WINTCPIP_Window;
  ASSERT_EQ(PLAT_IsWindow(window), 1u);
  char title[64] = {};
  PLAT_GetWindowText(window, title, sizeof(title));
  EXPECT_STREQ(title, "WinSock TCP/IP Menu Name");

  ASSERT_EQ(EXT_DelModule("wintcpip", EXT_ModeStrict), 1u) << Printed();
  EXPECT_EQ(Printed(), "[wintcpip] cleanup ...\nRemoved: WinSock TCP/IP\n") << "without listening, nothing fails";
  ExpectNothingLeft("after the clean-up");
  EXPECT_EQ(PLAT_IsWindow(window), 0u) << "the window is destroyed";

  // Started again, as after a restart: the report in its order, a new window.
  capture->clear();
  ASSERT_EQ(EXT_AddModule("wintcpip", EXT_ModeStrict), 1u) << Printed();
  std::vector<std::string> lines = {"[wintcpip] startup ...\n",
                                    "WinSock version : 2.0\n",
                                    "Description     : Linux POSIX sockets\n",
                                    "System status   : Running\n",
                                    "Please wait...\n",
                                    "Local host : " + HostName() + "\n"};
  PLAT_HostRecord host;
  if (PLAT_ResolveHost(HostName().c_str(), &host)) {
    for (uint32_t i = 0; i < host.Count; i++) {
      char dotted[16];
      PLAT_FormatAddress(host.Addresses[i], dotted);
      lines.push_back("Adapter " + std::to_string(i + 1) + ", ip adr " + dotted + "\n");
    }
  } else {
    lines.push_back("Error, Administrator, Failed to get local host by name.\n");
  }
  lines.push_back("Installed: WinSock TCP/IP\n");
  std::string all;
  for (const std::string &line : lines) all += line;
  EXPECT_EQ(Printed(), all);
  EXPECT_NE(WINTCPIP_Window.load(), 0u);
  EXPECT_EQ(PLAT_IsWindow(WINTCPIP_Window), 1u);
}

// What the probe's "Fail" saw while the start-up's AddObject ran into it.
struct Seen {
  PLAT_Window window = 0;
  uint32_t installed = 0;
  std::string machine;
};
Seen seen;

uint32_t ProbeFail(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  seen = {WINTCPIP_Window, OBJSYS_TransferDriverPtr[DriverSlot].installed, MachineName()};
  return 0;
}

TEST_F(TcpModule, AFailedStartupTakesBackWhatItMade) {
  OBJSYS_ClassRecord *rootClass = OBJSYS_GetRootClass();
  ASSERT_EQ(OBJSYS_AddMethod(machine_fixture::Class("SinkClass"), "Fail", ProbeFail, OBJSYS_LevelSystem), 1u);
  ASSERT_EQ(SHL_CallMessageDefine("~/Network/AddObject Probe SinkClass;"), 1u);
  const struct {
    const char *step, *message;
    std::function<void()> block, unblock;
  } cases[] = {
      {"no window (the main window thread is gone)", "Error, Administrator, Failed to create window.\n",
       [] { WIN_CleanupMainWindow(); }, [] { WIN_StartupMainWindow(); }},
      {"the machine refuses its new name", "Error, Administrator, Failed to set machine name.\n",
       [&] { OBJSYS_DelMethod(rootClass, "SetMachine", RootClass_SetMachine, OBJSYS_LevelSystem); },
       [&] { OBJSYS_AddMethod(rootClass, "SetMachine", RootClass_SetMachine, OBJSYS_LevelSystem); }},
      // The start-up's AddObject runs into the probe, which notes what stood then.
      {"the object cannot be added", "Critical error, Administrator, Failed to add object.\n",
       [] { SHL_CallMessageDefine("~/Shell/Alias AddObject Probe/Fail;"); },
       [] { SHL_CallMessageDefine("~/Shell/UnAlias AddObject;"); }},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(EXT_DelModule("wintcpip", EXT_ModeStrict), 1u) << Printed();
    seen = {};
    c.block();
    capture->clear();
    EXPECT_EQ(EXT_AddModule("wintcpip", EXT_ModeStrict), 0u) << c.step;
    EXPECT_TRUE(capture->contains(c.message)) << c.step << "\n" << Printed();
    c.unblock();
    // The failed start-up asked the kernel to stop: the main window thread ends its loop at its
    // next message while the flag stands (a busy machine may have given it one already), so it
    // is started again once the flag is cleared.
    if (KRN_GetKernelExit()) {
      WIN_CleanupMainWindow();
      KRN_SetKernelExit(0);
      ASSERT_EQ(WIN_StartupMainWindow(), 1u);
    }
    ExpectNothingLeft(c.step);
    if (seen.window != 0) {
      EXPECT_EQ(seen.installed, 1u) << "the driver was installed when the object was added";
      EXPECT_EQ(seen.machine, HostName().substr(0, 63));
      EXPECT_EQ(PLAT_IsWindow(seen.window), 0u) << "the window that the start-up made is gone";
    }
    // A later start-up begins from nothing and succeeds.
    ASSERT_EQ(EXT_AddModule("wintcpip", EXT_ModeStrict), 1u) << c.step << "\n" << Printed();
    EXPECT_EQ(PLAT_IsWindow(WINTCPIP_Window), 1u);
  }
  EXPECT_NE(seen.window, 0u) << "the probe ran";
  SHL_CallMessageDefine("~/Network/DelObject Probe;");
}

TEST_F(TcpModule, ACleanupWhoseRenamingFailsKeepsTheList) {
  OBJSYS_ClassRecord *rootClass = OBJSYS_GetRootClass();
  ASSERT_EQ(OBJSYS_DelMethod(rootClass, "SetMachine", RootClass_SetMachine, OBJSYS_LevelSystem), 1u);
  EXPECT_EQ(WINTCPIP_Cleanup(), 0u);
  EXPECT_TRUE(capture->contains("Error, Administrator, Failed to set machine name.\n")) << Printed();
  EXPECT_FALSE(capture->contains("Removed: ")) << Printed();
  EXPECT_NE(WINTCPIP_HostList, nullptr) << "the list stays";
  // The earlier steps ran: the object, the driver record and the window are gone.
  EXPECT_FALSE(ObjectExists("~/Network/TcpIp"));
  EXPECT_EQ(OBJSYS_TransferDriverPtr[DriverSlot].installed, 0u);
  EXPECT_EQ(WINTCPIP_Window.load(), 0u);
  ASSERT_EQ(OBJSYS_AddMethod(rootClass, "SetMachine", RootClass_SetMachine, OBJSYS_LevelSystem), 1u);
  // A later start-up takes the list that was kept.
  const WINTCPIP_HostListClass *kept = WINTCPIP_HostList;
  ASSERT_EQ(WINTCPIP_Startup(), 1u) << Printed();
  EXPECT_EQ(WINTCPIP_HostList, kept);
  EXPECT_TRUE(ObjectExists("~/Network/TcpIp"));
}

class Port8182ModuleCleanup : public TcpModule {
 protected:
  // A raw peer from the loopback address 127.0.0.n that registers as machine name.
  int Machine(uint8_t n, const char *name) {
    const int fd = RawConnectFrom(n, WINTCPIP_Port);
    if (fd < 0) return -1;
    peers.push_back(fd);
    const auto known = [name] {
      OBJSYS_MachineTableAccess access("Machine");
      return OBJSYS_FindMachineByName(name) != MEM_NotFound;
    };
    return RawWrite(fd, AddMachine(name)) && WaitUntil(known) ? fd : -1;
  }

  // The engine's socket of the connection from 127.0.0.n stops being a socket: its events are
  // cancelled and the descriptor now reads /dev/null, so every socket call on it fails (#88)
  // while the descriptor stays taken.
  void Break(uint8_t n) {
    for (const WINTCPIP_HostRecord &host : Hosts())
      if (host.remoteAddress.Address == htonl(INADDR_LOOPBACK + n - 1)) {
        PLAT_AsyncSelect(host.socket, 0, 0, 0);
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        dup2(null, host.socket);
        close(null);
      }
  }
};

TEST_F(Port8182ModuleCleanup, MachinesAreKickedFirstThenConnectionsClosedThenListeningStops) {
  OBJSYS_ObjectIdClass target = PathId("~/Network/TcpIp"), from = sink;
  ASSERT_EQ(OBJSYS_CallStringMethodSyncId(&target, &from, "StartListen", "", OBJSYS_LevelUser, nullptr), 1u);
  const int healthy = Machine(1, "P1");
  ASSERT_GE(healthy, 0) << Printed();
  ASSERT_GE(Machine(2, "P2"), 0) << Printed();
  ASSERT_GE(Machine(3, "P3"), 0) << Printed();
  ASSERT_EQ(Hosts().size(), 3u);
  // The kicks tell the machines of the two broken connections in vain, and their disconnects fail:
  // each kick's failure is printed before the first failed disconnect.
  Break(2);
  Break(3);
  capture->clear();
  EXPECT_EQ(EXT_DelModule("wintcpip", EXT_ModeStrict), 1u) << "the renaming succeeded\n" << Printed();
  const std::string log = Printed();
  const size_t firstClose = log.find("Warning, Administrator, Failed to disconnect \"");
  ASSERT_NE(firstClose, std::string::npos) << log;
  EXPECT_EQ(countOf(log.substr(0, firstClose), "Failed to send information, #88.\n"), 2) << log;
  EXPECT_EQ(countOf(log.substr(firstClose), "Failed to disconnect \""), 2) << log;
  EXPECT_LT(firstClose, log.find("Error, Administrator, Failed to cleanup driver.\n")) << log;
  EXPECT_LT(log.find("Failed to cleanup driver.\n"), log.find("Removed: WinSock TCP/IP\n")) << log;

  // The healthy machine was told, then its connection closed.
  std::string block, rest;
  ASSERT_TRUE(RawReadBlock(healthy, &block));
  EXPECT_EQ(Header(block).nameHash, OBJSYS_GetHashCode("DelMachine", 10));
  EXPECT_TRUE(RawReadToEnd(healthy, &rest));
  EXPECT_EQ(rest, "");
  {
    OBJSYS_MachineTableAccess access("test");
    EXPECT_EQ(access.Table->Count, 1u) << "only the local machine is left";
  }
  EXPECT_EQ(RawConnect(WINTCPIP_Port), -1) << "nothing listens any more";
  ExpectNothingLeft("after the clean-up");
  ASSERT_EQ(EXT_AddModule("wintcpip", EXT_ModeStrict), 1u) << Printed();
}

}  // namespace
