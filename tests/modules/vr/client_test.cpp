// Client lists of server objects: connecting and disconnecting, the requests for mirrors, clients that are gone, the parent-only AddClient, the listing and the scripts sent to clients, and connections from another thread.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "modules/objsys/remote/remote.h"
#include "modules/vr/server/server_internal.h"
#include "modules/vr/server/serverclass.h"
#include "scene_test.h"

namespace scene_test {
namespace {

class ClientTest : public SceneTest {
 protected:
  void TearDown() override {
    Shell("~/Vr/Server/DelChildren;");
    SceneTest::TearDown();
  }
  // The object's clients: each local one by name, each remote one as "r<handle>".
  static std::string Clients(const char *path) {
    const SRV_ClientSnapshot clients(Object(path));
    std::string all;
    for (uint32_t i = 0; i < clients.Count(); i++) {
      const OBJSYS_ObjectIdClass &id = clients.Ids()[i];
      all += (all.empty() ? "" : " ") +
             (OBJSYS_IsObjectIdLocal(id) ? ClientName(id.handle) : "r" + std::to_string(id.handle));
    }
    return all;
  }
  static std::string Payloads(const char *method) {
    std::string all;
    for (const Received &r : Messages(method))
      all += (all.empty() ? "" : " | ") + r.client + ":" + std::string(r.payload.c_str());
    return all;
  }
  static std::string IdBytes(const OBJSYS_ObjectIdClass &id) { return std::string((const char *)&id, sizeof(id)); }
};

// M with the children L (a link) and X (a material); clients ask for mirrors and drop them.
TEST_F(ClientTest, ConnectingListsTheCallerAndAsksEveryChildForAMirror) {
  ASSERT_EQ(Add("M", "MaterialServerClass"), 1u);
  ASSERT_EQ(Add("L", "LinkServerClass", "~/Vr/Server/M"), 1u);
  ASSERT_EQ(Add("X", "MaterialServerClass", "~/Vr/Server/M"), 1u);
  const OBJSYS_ObjectIdClass server = Id("~/Vr/Server/M"), c = Client("C"), d = Client("D");
  // A client that connects twice is listed twice and mirrored twice.
  ASSERT_EQ(Connect(server, c), 1u);
  ASSERT_EQ(Connect(server, c), 1u);
  EXPECT_EQ(Clients("~/Vr/Server/M"), "C C");
  EXPECT_EQ(Payloads("AddObject"),
            "C:L LinkClientClass | C:X MaterialClientClass | C:L LinkClientClass | C:X MaterialClientClass");
  // One Disconnect unlists one entry; the children drop their mirrors at the client.
  ClearInbox();
  ASSERT_EQ(Disconnect(server, c), 1u);
  EXPECT_EQ(Clients("~/Vr/Server/M"), "C");
  EXPECT_EQ(Payloads("DelObject"), "C:L | C:X");
  // A caller that is not listed: the children are still told, the list stays.
  ClearInbox();
  ASSERT_EQ(Disconnect(server, d), 1u);
  EXPECT_EQ(Clients("~/Vr/Server/M"), "C");
  EXPECT_EQ(Payloads("DelObject"), "D:L | D:X");
}

TEST_F(ClientTest, ANewChildAsksEveryListedClientInListOrder) {
  ASSERT_EQ(Add("M", "MaterialServerClass"), 1u);
  const OBJSYS_ObjectIdClass server = Id("~/Vr/Server/M");
  for (const char *name : {"C1", "C2", "C3"}) ASSERT_EQ(Connect(server, Client(name)), 1u);
  ClearInbox();
  ASSERT_EQ(Add("L", "LinkServerClass", "~/Vr/Server/M"), 1u);
  EXPECT_EQ(Payloads("AddObject"), "C1:L LinkClientClass | C2:L LinkClientClass | C3:L LinkClientClass");
}

// A child whose class name lacks the syllable asks for no mirror; its siblings still do. A
// control object asks for none either.
TEST_F(ClientTest, OnlyClassesNamedAsServerClassesAreMirrored) {
  ASSERT_EQ(OBJSYS_AddClass("PlainServer", "ServerClass"), 1u);
  ASSERT_EQ(OBJSYS_AddMethod(ObjsysClass("PlainServer"), "Create", ServerClass_Create, 0), 1u);
  ASSERT_EQ(Add("M", "MaterialServerClass"), 1u);
  ASSERT_EQ(Add("P", "PlainServer", "~/Vr/Server/M"), 1u);
  ASSERT_EQ(Add("K", "ControlServerClass", "~/Vr/Server/M"), 1u);
  ASSERT_EQ(Add("L", "LinkServerClass", "~/Vr/Server/M"), 1u);
  capture.clear();
  ASSERT_EQ(Connect(Id("~/Vr/Server/M"), Client("C")), 1u);
  EXPECT_EQ(Payloads("AddObject"), "C:L LinkClientClass");
  EXPECT_TRUE(capture.contains("ServerClass_AddClient, Classname of object must contain the syllable "
                               "\"ServerClass\". (P PlainServer)\n"))
      << capture.text();
  Shell("~/Vr/Server/DelChildren;");
  OBJSYS_DelClass("PlainServer");
}

// AddClient is the parent's word to its children: from anyone else it is refused, so that no
// caller can make a server object send requests to an id of its choosing.
TEST_F(ClientTest, AddClientAndDelClientAreTakenFromTheParentOnly) {
  ASSERT_EQ(Add("M", "MaterialServerClass"), 1u);
  ASSERT_EQ(Add("L", "LinkServerClass", "~/Vr/Server/M"), 1u);
  const OBJSYS_ObjectIdClass child = Id("~/Vr/Server/L"), victim = Client("V"), stranger = Client("S");
  struct Case {
    const char *method;
    OBJSYS_ObjectIdClass from;
    std::string payload;
    uint32_t result;
    const char *log;
  };
  const Case cases[] = {
      {"AddClient", stranger, IdBytes(victim), 0, ""},
      {"DelClient", stranger, IdBytes(victim), 0, ""},
      {"AddClient", Id("~/Vr/Server/M"), IdBytes(victim).substr(0, 11), 0, ""},
      {"AddClient", Id("~/Vr/Server/M"), IdBytes(victim), 1, "V:AddObject "},
      {"DelClient", Id("~/Vr/Server/M"), IdBytes(victim), 1, "V:DelObject "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.payload.size()));
    ClearInbox();
    EXPECT_EQ(Send(Id("~/Vr/Server/M/L"), c.from, c.method, c.payload), c.result);
    EXPECT_EQ(Log(), c.log);
  }
  (void)child;
}

TEST_F(ClientTest, ClientListPrintsOneLinePerClient) {
  ASSERT_EQ(Add("M", "MaterialServerClass"), 1u);
  const OBJSYS_ObjectIdClass server = Id("~/Vr/Server/M"), c = Client("C"), d = Client("D");
  OBJSYS_ObjectIdClass local = c;
  char *machine = nullptr;
  ASSERT_EQ(OBJSYS_GetMachineName(&local, &machine), 1u);
  const std::string name = machine;
  MEM_FreeMem(&machine);
  ClearInbox();
  ASSERT_EQ(Send(server, c, "ClientList", "", 1), 1u);
  EXPECT_EQ(Log(), "");
  ASSERT_EQ(Connect(server, c), 1u);
  ASSERT_EQ(Connect(server, d), 1u);
  ClearInbox();
  ASSERT_EQ(Send(server, c, "ClientList", "", 1), 1u);
  EXPECT_EQ(Payloads("Print"), "C: Client #0  \"" + name + "\n | C: Client #1  \"" + name + "\n");
}

TEST_F(ClientTest, ScriptsReachEveryClient) {
  ASSERT_EQ(Add("M", "MaterialServerClass"), 1u);
  const OBJSYS_ObjectIdClass server = Id("~/Vr/Server/M");
  ASSERT_EQ(Connect(server, Client("C")), 1u);
  ASSERT_EQ(Connect(server, Client("D")), 1u);
  ClearInbox();
  capture.clear();
  EXPECT_EQ(At("~/Vr/Server/M", "ClientEvaluate[f[x], g[y]]"), "Null");
  EXPECT_EQ(Payloads("ClientEvaluate"), "C:f[x] | D:f[x]");
  EXPECT_NE(At("~/Vr/Server/M", "ClientEvaluate[]"), "Null");
  EXPECT_TRUE(capture.contains("Error, User, ClientEvaluate, Wrong number of arguments. (1 expected)\n"))
      << capture.text();
  // ClientLoad: the text a script set, or the symbol's own name.
  ClearInbox();
  ASSERT_EQ(Shell("~/Vr/Server/M/ClientLoad;"), 1u);
  EXPECT_EQ(At("~/Vr/Server/M", "ClientLoad = Setup"), "Setup");
  ASSERT_EQ(Shell("~/Vr/Server/M/ClientLoad;"), 1u);
  EXPECT_EQ(Payloads("ClientLoad"), "C:ClientLoad[] | D:ClientLoad[] | C:Setup[] | D:Setup[]");
  // RequestUpdate: ClientLoad to the one that asked, then the blocks to every client.
  ClearInbox();
  ASSERT_EQ(Send(server, Id("~/C"), "RequestUpdate"), 1u);
  EXPECT_EQ(Log(), "C:ClientLoad C:UpdateAllData D:UpdateAllData ");
  EXPECT_EQ(Payloads("ClientLoad"), "C:Setup[];");
  // A caller that is not a client is sent no text (whose answer the server would wait for).
  ClearInbox();
  ASSERT_EQ(Send(server, Client("X"), "RequestUpdate"), 1u);
  EXPECT_EQ(Log(), "C:UpdateAllData D:UpdateAllData ");
}

// RequestUpdate sends the ClientLoad text to a listed caller wherever it stands in a list, short
// (read from the record's quick copy) or longer (copied under the list's lock), and to no caller
// that is not listed; every client gets the blocks.
TEST_F(ClientTest, RequestUpdateFindsAListedCallerInListsOfEveryLength) {
  ASSERT_EQ(Add("M", "MaterialServerClass"), 1u);
  const OBJSYS_ObjectIdClass server = Id("~/Vr/Server/M");
  std::vector<std::pair<std::string, OBJSYS_ObjectIdClass>> listed;
  const std::pair<std::string, OBJSYS_ObjectIdClass> stranger{"X", Client("X")};
  for (uint32_t length = 1; length <= (uint32_t)SRV_QuickClients + 2; length++) {
    const std::string name = "C" + std::to_string(length);
    listed.emplace_back(name, Client(name));
    ASSERT_EQ(Connect(server, listed.back().second), 1u);
    for (const auto &caller : {listed.front(), listed.back(), stranger}) {
      SCOPED_TRACE(std::to_string(length) + " clients, from " + caller.first);
      ClearInbox();
      ASSERT_EQ(Send(server, caller.second, "RequestUpdate"), 1u);
      const std::vector<Received> loads = Messages("ClientLoad");
      if (caller.first == stranger.first) {
        EXPECT_TRUE(loads.empty());
      } else {
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(loads[0].client, caller.first);
      }
      EXPECT_EQ(Messages("UpdateAllData").size(), length);
    }
  }
}

// Deleting a child tells every client first; the call's own answer is left as it was asked for.
TEST_F(ClientTest, DelObjectTellsTheClientsThenDeletesTheChild) {
  ASSERT_EQ(Add("M", "MaterialServerClass"), 1u);
  ASSERT_EQ(Add("L", "LinkServerClass", "~/Vr/Server/M"), 1u);
  ASSERT_EQ(Connect(Id("~/Vr/Server/M"), Client("C")), 1u);
  ClearInbox();
  capture.clear();
  ASSERT_EQ(Send(Id("~/Vr/Server/M"), Id("~/C"), "DelObject", std::string("L") + '\0', 1), 1u);
  EXPECT_EQ(Payloads("DelObject"), "C:L");
  EXPECT_EQ(Messages("DelObject")[0].flags & OBJSYS_BlockLevelMask, 0);
  EXPECT_EQ(Object("~/Vr/Server/M/L"), nullptr);
  EXPECT_FALSE(capture.contains("Sync entry not found")) << capture.text();
}

// A client that is gone without disconnecting leaves the list with one report, the root's
// included, instead of a report every frame.
TEST_F(ClientTest, AClientThatIsGoneLeavesTheListWithOneReport) {
  ASSERT_EQ(Add("M", "MaterialServerClass"), 1u);
  const OBJSYS_ObjectIdClass server = Id("~/Vr/Server/M"), root = Id("~/Vr/Server");
  const OBJSYS_ObjectIdClass c = Client("C"), kept = Client("K"), remote = RemoteId(0x0200000A, 4);
  for (const OBJSYS_ObjectIdClass &client : {c, kept, remote}) {
    ASSERT_EQ(Connect(server, client), 1u);
    ASSERT_EQ(Connect(root, client), 1u);
  }
  EXPECT_EQ(Clients("~/Vr/Server"), "C K r4");
  ASSERT_EQ(Shell("~/DelObject C;"), 1u);
  DriverFails() = true;  // the other machine does not answer, and is in no machine table
  capture.clear();
  ASSERT_EQ(Frame(), 1u);
  ASSERT_EQ(Shell("~/Vr/Server/M/UpdateAllData;"), 1u);
  EXPECT_EQ(countOf(capture.text(), "Client call method failed.\n"), 4) << capture.text();
  EXPECT_EQ(Clients("~/Vr/Server"), "K");
  EXPECT_EQ(Clients("~/Vr/Server/M"), "K");
  capture.clear();
  ClearInbox();
  ASSERT_EQ(Frame(), 1u);
  ASSERT_EQ(Shell("~/Vr/Server/M/UpdateAllData;"), 1u);
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(Log(), "K:TimeStamp K:UpdateAllData ");
}

// A machine that is still known keeps its entry when a send fails; every failure is reported.
TEST_F(ClientTest, AKnownMachineStaysListedWhenASendFails) {
  ASSERT_EQ(Add("M", "MaterialServerClass"), 1u);
  const OBJSYS_ObjectIdClass remote = RemoteId(0x0200000A, 4);
  OBJSYS_MachineEntry entry{};
  std::strcpy(entry.name, "P");
  ASSERT_EQ(OBJSYS_AddMachineChild(&remote, &entry), 1u);
  ASSERT_EQ(Connect(Id("~/Vr/Server/M"), remote), 1u);
  DriverFails() = true;
  capture.clear();
  ASSERT_EQ(Shell("~/Vr/Server/M/UpdateAllData;"), 1u);
  ASSERT_EQ(Shell("~/Vr/Server/M/UpdateAllData;"), 1u);
  EXPECT_EQ(countOf(capture.text(), "Client call method failed.\n"), 2) << capture.text();
  EXPECT_EQ(Clients("~/Vr/Server/M"), "r4");
  OBJSYS_DelMachineChild(&remote);
}

// Connections that arrive on another thread run on the frame thread at the next frame, so that
// they never move the list while the frame thread sends; ASan watches the list.
TEST_F(ClientTest, ConnectionsFromAnotherThreadNeverMoveTheListUnderAWalk) {
  ASSERT_EQ(SRV_AddClientNotify("Material_Diffuse", NotifyA), 1u);
  ASSERT_EQ(Add("M", "MaterialServerClass"), 1u);
  const OBJSYS_ObjectIdClass server = Id("~/Vr/Server/M"), local = Client("C");
  ASSERT_EQ(Connect(server, local), 1u);
  constexpr uint32_t Rounds = 300;
  std::atomic<bool> done{false};
  std::thread other([&] {
    for (uint32_t i = 0; i < Rounds; i++) {
      const OBJSYS_ObjectIdClass remote = RemoteId(0x0200000A, 100 + i % 7), near = OBJSYS_MakeLocalObjectId(local.handle);
      Connect(server, remote);
      Connect(server, near);
      Disconnect(server, remote);
      if (i % 2) Disconnect(server, near);
    }
    done = true;
  });
  const std::string diffuse = std::string(1, '\0') + Floats({0.25f, 0.5f, 0.75f});
  uint32_t sent = 0;
  while (!done || sent < Rounds) {
    EXPECT_EQ(Send(server, local, "Diffuse", diffuse), 1u);
    ASSERT_EQ(Frame(), 1u);
    sent++;
  }
  other.join();
  ASSERT_EQ(Frame(), 1u);
  // Every connection and disconnection has run: half the local connections remain.
  std::string expected = "C";
  for (uint32_t i = 0; i < Rounds / 2; i++) expected += " C";
  EXPECT_EQ(Clients("~/Vr/Server/M"), expected);
  EXPECT_EQ(((ServerClass_Record *)Object("~/Vr/Server/M"))->HasRemoteClient, 0u);
  EXPECT_GE(NotifyLog().size(), sent);
}

}  // namespace
}  // namespace scene_test
