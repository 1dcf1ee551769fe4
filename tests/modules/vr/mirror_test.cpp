// The client module on one machine: mirroring a server tree by the class-name rule and the class usage map, deletion both ways, the full update, the time stamp, the script text a server sends, the calls to the server, and the mended failures.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "modules/isp/evaluate/access.h"
#include "modules/objsys/classes/classes.h"
#include "modules/vr/classes/material/intrface.h"
#include "modules/vr/classes/material/link/intrface.h"
#include "modules/vr/client/client_internal.h"
#include "mirror_test.h"

namespace scene_test {
namespace {

// The server tree E/{F, M, K/{G}} with a usage entry for M: the entities are mirrored as entity
// clients, M through the infix, the control object and what lies below it not at all; each
// mirrored server object lists its mirror once, and the mirror names it as its server.
TEST_F(MirrorTest, ConnectMirrorsTheTreeWithTheClassesTheRuleNames) {
  ASSERT_NO_FATAL_FAILURE(MirrorTree({"E EntityServerClass", "E/F EntityServerClass", "E/M MaterialServerClass",
                                      "E/K ControlServerClass", "E/K/G EntityServerClass"},
                                     {"M Test"}));
  const struct {
    const char *server, *mirror, *mirrorClass, *clients;
  } cases[] = {
      {"~/Vr/Server", "~/Vr/Client", "ClientRootClass", "Client"},
      {"~/Vr/Server/E", "~/Vr/Client/E", "EntityClientClass", "Client/E"},
      {"~/Vr/Server/E/F", "~/Vr/Client/E/F", "EntityClientClass", "Client/E/F"},
      {"~/Vr/Server/E/M", "~/Vr/Client/E/M", "MaterialTestClientClass", "Client/E/M"},
      {"~/Vr/Server/E/K", "~/Vr/Client/E/K", "-", ""},
      {"~/Vr/Server/E/K/G", "~/Vr/Client/E/K/G", "-", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.server);
    EXPECT_EQ(ClassAt(c.mirror), c.mirrorClass);
    EXPECT_EQ(ClientsOf(c.server), c.clients);
    if (std::string(c.mirrorClass) != "-") {
      EXPECT_EQ(PathOf(CLN_ClientRecord(Object(c.mirror))->ServerId), PathOf(Id(c.server)));
    }
  }
  EXPECT_EQ(OBJSYS_GetChildCount(Object("~/Vr/Client/E")), 2u);
  EXPECT_EQ(capture.text(), "");
}

// What an entity makes of the requests of its server's children: the map's infix before the first
// "ClientClass" of the class name (a key that differs only in a digit is the same key), the rest
// of the text dropped; a name not in the map keeps its class; a class name without the syllable
// makes nothing.
TEST_F(MirrorTest, AnEntityNamesItsChildrenByTheClassUsageMap) {
  ASSERT_NO_FATAL_FAILURE(MirrorTree({"E EntityServerClass", "S MaterialServerClass"},
                                     {"A Test", "B1 Test", "C Test", "D Test", "Q Test"}));
  const struct {
    const char *request, *child, *childClass;
    uint32_t result;
    const char *report;
  } cases[] = {
      {"A MaterialClientClass", "A", "MaterialTestClientClass", 1, ""},
      {"B2 MaterialClientClass", "B2", "MaterialTestClientClass", 1, ""},
      {"C MaterialClientClass Extra Words", "C", "MaterialTestClientClass", 1, ""},
      {"N MaterialClientClass", "N", "MaterialClientClass", 1, ""},
      {"Q XClientClassY", "Q", "-", 1, "Error, Administrator, Class \"XTestClientClass\" not found.\n"},
      {"D Material", "D", "-", 0, "Error, Administrator, Class name does not contain the sylable \"ClientClass\".\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.request);
    capture.clear();
    // From a server object without children, so that the new mirror's Connect asks for nothing.
    EXPECT_EQ(Send(Id("~/Vr/Client/E"), Id("~/Vr/Server/S"), "AddObject", std::string(c.request) + '\0'), c.result);
    EXPECT_EQ(ClassAt(("~/Vr/Client/E/" + std::string(c.child)).c_str()), c.childClass);
    EXPECT_TRUE(capture.contains(c.report)) << capture.text();
  }
  EXPECT_EQ(ClientsOf("~/Vr/Server/S"), "Client/S Client/E/A Client/E/B2 Client/E/C Client/E/N");
  // A control object's mirror makes nothing and answers 1.
  ASSERT_EQ(Shell("~/AddObject K ControlClientClass;"), 1u);
  clients.push_back("K");
  EXPECT_EQ(Send(Id("~/K"), Id("~/Vr/Server/S"), "AddObject", std::string("A MaterialClientClass") + '\0'), 1u);
  EXPECT_EQ(OBJSYS_GetChildCount(Object("~/K")), 0u);
}

TEST_F(MirrorTest, ClassUsageKeepsOneInfixPerNameOfLetters) {
  const struct {
    const char *text;
    uint32_t result;
  } steps[] = {{"Lamp Gl", 1}, {"Lamp Ds", 1}, {"Lonely", 0}, {"", 1}, {"Light1 Gl", 1}, {"Spot Gl X", 1}};
  for (const auto &s : steps) EXPECT_EQ(Run("~/Vr/Client", "ClassUsage", s.text), s.result) << s.text;
  const struct {
    const char *name, *infix;
  } lookups[] = {{"Lamp", "Ds"},  {"Lonely", "-"}, {"Light1", "Gl"}, {"Light2", "Gl"}, {"Light_", "Gl"},
                 {"light1", "-"}, {"Light", "-"},  {"Spot", "Gl X"}, {"", "-"}};
  ClientRootClass_Record *root = (ClientRootClass_Record *)Object("~/Vr/Client");
  for (const auto &l : lookups) {
    const char *infix = CLN_FindClassUsage(root, l.name);
    EXPECT_STREQ(infix ? infix : "-", l.infix) << l.name;
  }
  // The text without a blank is refused without a message of its own; the object system reports
  // the refused call.
  EXPECT_EQ(capture.text(), "Error, Administrator, Failed to call local method.\n");
}

// A server child that goes takes its mirror along; a mirror that a user deletes leaves its
// server's list; a whole mirror tree goes without a message, its servers' lists emptied.
TEST_F(MirrorTest, DeletionGoesBothWaysWithoutMessages) {
  ASSERT_NO_FATAL_FAILURE(MirrorTree({"E EntityServerClass", "E/F EntityServerClass", "E/M MaterialServerClass",
                                      "E/F/H EntityServerClass", "E/F/H/L MaterialServerClass"},
                                     {"L Test"}));
  ASSERT_EQ(ClassAt("~/Vr/Client/E/F/H/L"), "MaterialTestClientClass");
  const OBJSYS_ObjectIdClass asker = Client("C");
  capture.clear();

  ASSERT_EQ(Shell("~/Vr/Server/E/DelObject M;"), 1u);
  EXPECT_EQ(ClassAt("~/Vr/Client/E/M"), "-");

  ASSERT_EQ(Shell("~/Vr/Client/E/F/DelObject H;"), 1u);
  EXPECT_EQ(ClassAt("~/Vr/Client/E/F/H"), "-");
  EXPECT_NE(Object("~/Vr/Server/E/F/H"), nullptr);
  EXPECT_EQ(ClientsOf("~/Vr/Server/E/F/H"), "");
  EXPECT_EQ(ClientsOf("~/Vr/Server/E/F/H/L"), "");
  ClearInbox();
  ASSERT_EQ(Send(Id("~/Vr/Server/E/F/H"), asker, "ClientList", "", 1), 1u);
  EXPECT_EQ(Log(), "");

  ASSERT_EQ(Shell("~/Vr/Client/DelObject E;"), 1u);
  EXPECT_EQ(ClassAt("~/Vr/Client/E"), "-");
  EXPECT_EQ(ClientsOf("~/Vr/Server/E"), "");
  EXPECT_EQ(ClientsOf("~/Vr/Server/E/F"), "");
  EXPECT_EQ(capture.text(), "");
}

// ~/Vr goes at shutdown with its scene in either order: the client root first (as ~/Vr's deletion
// takes the child added last), or the server first, when every mirror's server is gone already.
TEST_F(MirrorTest, TheScenesRootsGoInEitherOrderWithoutMessages) {
  const char *const orders[][2] = {{"~/Vr/DelObject Client;", "~/Vr/DelObject Server;"},
                                   {"~/Vr/DelObject Server;", "~/Vr/DelObject Client;"}};
  for (const auto &order : orders) {
    SCOPED_TRACE(order[0]);
    if (!Object("~/Vr/Server")) {
      ASSERT_EQ(Shell("~/Vr/AddObject Server ServerRootClass;"), 1u);
    }
    if (!Object("~/Vr/Client")) {
      ASSERT_EQ(Shell("~/Vr/AddObject Client ClientRootClass;"), 1u);
    }
    ASSERT_NO_FATAL_FAILURE(
        MirrorTree({"E EntityServerClass", "E/F EntityServerClass", "E/F/M MaterialServerClass"}, {"M Test"}));
    ASSERT_EQ(ClassAt("~/Vr/Client/E/F/M"), "MaterialTestClientClass");
    capture.clear();
    ASSERT_EQ(Shell(order[0]), 1u);
    ASSERT_EQ(Shell(order[1]), 1u);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(Object("~/Vr/Server"), nullptr);
    EXPECT_EQ(Object("~/Vr/Client"), nullptr);
  }
}

// One RequestUpdate at the root refreshes the whole mirror, children before their parent's
// server: each server answers its client with the ClientLoad text and "[];", then its blocks.
TEST_F(MirrorTest, RequestUpdateRefreshesChildrenBeforeTheirParentsServer) {
  ASSERT_NO_FATAL_FAILURE(
      MirrorTree({"E EntityServerClass", "E/M MaterialServerClass", "E/M/N MaterialServerClass"}, {"M Test"}));
  ASSERT_EQ(ClassAt("~/Vr/Client/E/M/N"), "MaterialClientClass");
  EXPECT_EQ(At("~/Vr/Server/E/M", "ClientLoad = Setup"), "Setup");
  ClearInbox();
  // At the user level: the request goes on at that level, and the texts it brings back with it.
  ASSERT_EQ(Run("~/Vr/Client", "RequestUpdate", "", OBJSYS_LevelUser), 1u);
  EXPECT_EQ(Log(), "N:ClientLoad N:UpdateAllData M:ClientLoad M:UpdateAllData ");
  EXPECT_EQ(Texts("ClientLoad"), "N:ClientLoad[]; | M:Setup[];");
  const std::vector<Received> blocks = Messages("UpdateAllData");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1].payload.size(), VR_ShortNameSize + sizeof(MaterialInterfaceData));
  EXPECT_STREQ(blocks[1].payload.c_str(), "Material");
  EXPECT_EQ(capture.text(), "");
}

// A mirror whose Connect cannot be sent is not made; a root whose Connect cannot be sent says so
// and answers 0, as does one whose path names nothing.
TEST_F(MirrorTest, AConnectThatCannotBeSentFails) {
  const OBJSYS_ObjectIdClass mute = Client("C");  // an object without a Connect method
  capture.clear();
  EXPECT_EQ(Send(Id("~/Vr/Client"), mute, "AddObject", std::string("X EntityClientClass") + '\0'), 0u);
  EXPECT_EQ(ClassAt("~/Vr/Client/X"), "-");
  EXPECT_TRUE(capture.contains("Error, Administrator, ClientClass_Startup, Failed to call Connect method.\n"))
      << capture.text();
  const struct {
    const char *path, *report;
  } cases[] = {
      {"~/C", "Error, Administrator, ClientClass_startup, Failed to call Connect method.\n"},
      {"~/Nowhere", "Error, User, ClientRootClass_Connect, Unable to find server object \"~/Nowhere\".\n"},
  };
  for (const auto &c : cases) {
    capture.clear();
    EXPECT_EQ(Run("~/Vr/Client", "Connect", c.path), 0u) << c.path;
    EXPECT_TRUE(capture.contains(c.report)) << capture.text();
  }
  // Nothing is connected, so nothing is disconnected.
  capture.clear();
  EXPECT_EQ(Run("~/Vr/Client", "Disconnect", ""), 1u);
  EXPECT_EQ(capture.text(), "");
}

// Connecting again leaves the server of the first connection: the server root stops mirroring
// into the client root (no mirror of a new child, no time stamps), the new server mirrors.
TEST_F(MirrorTest, ASecondConnectLeavesTheFirstServer) {
  ASSERT_NO_FATAL_FAILURE(MirrorTree({"E EntityServerClass", "E/M MaterialServerClass"}, {"M Test"}));
  ASSERT_EQ(ClassAt("~/Vr/Client/E/M"), "MaterialTestClientClass");
  ASSERT_EQ(Run("~/Vr/Client", "Connect", "~/Vr/Server/E"), 1u);
  ASSERT_EQ(Add("X", "EntityServerClass"), 1u);
  const struct {
    const char *path, *what;
  } cases[] = {{"~/Vr/Client/E", "-"}, {"~/Vr/Client/X", "-"},      {"~/Vr/Client/M", "MaterialClientClass"},
               {"~/Vr/Server", ""},    {"~/Vr/Server/E", "Client"}, {"~/Vr/Server/E/M", "Client/M"}};
  for (const auto &c : cases) {
    const bool server = std::string(c.path).find("Server") != std::string::npos;
    EXPECT_EQ(server ? ClientsOf(c.path) : ClassAt(c.path), c.what) << c.path;
  }
  uint64_t before = 1;
  ASSERT_EQ(CLN_GetTimeStamp(&before), 1u);
  SRV_SetServerClock([](uint64_t *now) { return *now = 5000000, 1u; });
  ASSERT_EQ(Frame(), 1u);
  SRV_SetServerClock(nullptr);
  uint64_t after = 1;
  ASSERT_EQ(CLN_GetTimeStamp(&after), 1u);
  EXPECT_EQ(after, before);
  EXPECT_EQ(capture.text(), "");
}

// A root that never connected sends no Disconnect, when asked to or when the module stops.
TEST_F(MirrorTest, ARootThatIsNotConnectedSendsNoDisconnect) {
  EXPECT_EQ(Run("~/Vr/Client", "Disconnect", ""), 1u);
  ASSERT_EQ(EXT_DelModule("client", EXT_ModeStrict), 1u) << capture.text();
  EXPECT_EQ(Object("~/Vr/Client"), nullptr);
  EXPECT_FALSE(capture.contains("Disconnect")) << capture.text();
  ASSERT_EQ(EXT_AddModule("client", EXT_ModeStrict), 1u) << capture.text();
  EXPECT_EQ(ClassAt("~/Vr/Client"), "ClientRootClass");
}

uint32_t ProbeCalled(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *);
std::filesystem::path &ProbeDirectory() {
  static std::filesystem::path directory;
  return directory;
}
uint32_t ProbeCalled(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  ProbeDirectory() = std::filesystem::current_path();
  return 1;
}

// ClientLoad takes relative names in the working directory of the start-up, while the process's
// current directory (every thread's) stays where it is, during the evaluation too.
TEST_F(MirrorTest, ClientLoadTakesNamesFromTheStartupDirectoryAndLeavesTheCurrentOne) {
  ASSERT_EQ(OBJSYS_AddClass("CwdProbe", "BaseClass"), 1u);
  ASSERT_EQ(OBJSYS_AddMethod(ObjsysClass("CwdProbe"), "Probe", ProbeCalled, OBJSYS_LevelUser), 1u);
  ASSERT_EQ(Shell("~/AddObject Probe CwdProbe;"), 1u);
  clients.push_back("Probe");
  ASSERT_NO_FATAL_FAILURE(MirrorTree({"E EntityServerClass"}));
  Write("value.m", "42");
  const std::filesystem::path elsewhere = dir / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  std::filesystem::current_path(elsewhere);
  const std::string text = "x = Get[\"value.m\"]; CallMethod[GetObject[\"~/Probe\"], \"Probe\"]";
  EXPECT_EQ(Send(Id("~/Vr/Client/E"), Id("~/Vr/Server/E"), "ClientLoad", text + '\0'), 1u);
  EXPECT_EQ(At("~/Vr/Client/E", "x"), "42") << capture.text();
  EXPECT_EQ(ProbeDirectory(), elsewhere);
  EXPECT_EQ(std::filesystem::current_path(), elsewhere);
  std::filesystem::current_path(dir);
  Shell("~/DelObject Probe;");
  clients.pop_back();
  OBJSYS_DelClass("CwdProbe");
}

// The root's time stamp: the server root's, whole in 64 bits, and 0 once a user deleted the root.
TEST_F(MirrorTest, TheTimeStampIsReadWholeAndNotAfterTheRootIsGone) {
  uint64_t time = 1;
  ASSERT_EQ(CLN_GetTimeStamp(&time), 1u);
  EXPECT_EQ(time, 0u);
  EXPECT_EQ(CLN_GetMeasurement(), nullptr);
  ASSERT_EQ(Run("~/Vr/Client", "Connect", "~/Vr/Server"), 1u);
  ASSERT_EQ(At("~/Vr/Server", "SetRealTime[False]"), "False");
  ASSERT_EQ(Frame(), 1u);
  ASSERT_EQ(Frame(), 1u);
  ASSERT_EQ(CLN_GetTimeStamp(&time), 1u);
  EXPECT_EQ(time, 80000u);
  const uint64_t large = 0x0000000500000007u;
  ASSERT_EQ(Send(Id("~/Vr/Client"), Id("~/Vr/Server"), "TimeStamp", std::string(1, '\0') + Bytes(large)), 1u);
  ASSERT_EQ(CLN_GetTimeStamp(&time), 1u);
  EXPECT_EQ(time, large);
  ASSERT_EQ(Shell("~/Vr/DelObject Client;"), 1u);
  ASSERT_EQ(CLN_GetTimeStamp(&time), 1u);
  EXPECT_EQ(time, 0u);
  ASSERT_EQ(Frame(), 1u);
  EXPECT_EQ(capture.text(), "");
}

// Only the server may have its text run in a mirror or set the root's time; its text runs at its
// level, never above that of the evaluation that sent it.
TEST_F(MirrorTest, ScriptTextAndTimeAreTakenFromTheServerOnly) {
  ASSERT_NO_FATAL_FAILURE(MirrorTree({"E EntityServerClass"}));
  const OBJSYS_ObjectIdClass stranger = Client("C"), server = Id("~/Vr/Server/E");
  const struct {
    const char *target, *method;
    OBJSYS_ObjectIdClass from;
    std::string payload;
    uint32_t result;
    const char *x;
  } cases[] = {
      {"~/Vr/Client/E", "ClientEvaluate", server, std::string("x = 1") + '\0', 1, "1"},
      {"~/Vr/Client/E", "ClientEvaluate", stranger, std::string("x = 2") + '\0', 0, "1"},
      {"~/Vr/Client/E", "ClientLoad", stranger, std::string("x = 3") + '\0', 0, "1"},
      {"~/Vr/Client/E", "ClientLoad", server, std::string("x = 4") + '\0', 1, "4"},
      {"~/Vr/Client/E", "ClientEvaluate", server, std::string("x = 5"), 0, "4"},  // no end inside the payload
      {"~/Vr/Client", "TimeStamp", stranger, std::string(1, '\0') + Bytes(uint64_t{77}), 0, "4"},
      {"~/Vr/Client", "TimeStamp", Id("~/Vr/Server"), std::string(1, '\0') + Bytes(uint32_t{77}), 0, "4"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.payload);
    EXPECT_EQ(Send(Id(c.target), c.from, c.method, c.payload), c.result);
    EXPECT_EQ(At("~/Vr/Client/E", "x"), c.x);
  }
  uint64_t time = 1;
  ASSERT_EQ(CLN_GetTimeStamp(&time), 1u);
  EXPECT_EQ(time, 0u);
  EXPECT_EQ(countOf(capture.text(), "Accepted only from the server object.\n"), 3) << capture.text();
  // Text that a server evaluation at the user level sends runs at the user level in the mirror.
  const struct {
    uint32_t level;
    const char *file;
    bool written;
  } levels[] = {{OBJSYS_LevelSystem, "system.txt", true}, {OBJSYS_LevelUser, "user.txt", false}};
  for (const auto &l : levels) {
    ISP_EvaluationLevelScope scope(l.level);
    At("~/Vr/Server/E", ("ClientEvaluate[Put[1, \"" + std::string(l.file) + "\"]]").c_str());
    EXPECT_EQ(std::filesystem::exists(dir / l.file), l.written) << l.file;
  }
  EXPECT_TRUE(capture.contains("Put, access denied.\n")) << capture.text();
}

// A client on this machine reads its server's block in place, checked against the server's
// class, and nothing once the server is gone.
TEST_F(MirrorTest, AClientOnTheServersMachineReadsTheBlockInPlace) {
  ASSERT_EQ(Add("S", "MaterialServerClass"), 1u);
  ASSERT_EQ(Send(Id("~/Vr/Client"), Id("~/Vr/Server/S"), "AddObject", std::string("M MaterialClientClass") + '\0'), 1u);
  OBJSYS_ObjectRecord *mirror = Object("~/Vr/Client/M");
  ASSERT_NE(mirror, nullptr);
  EXPECT_EQ(CLN_IsServerLocal(mirror), 1u);
  EXPECT_EQ(CLN_GetServerObject(mirror), Object("~/Vr/Server/S"));
  const MaterialInterfaceData *block = (const MaterialInterfaceData *)CLN_ServerBlock(mirror, &MaterialInterface);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(At("~/Vr/Server/S", "SetIOR[2.5]"), "2.500000");
  EXPECT_EQ(block->IOR, 2.5f);
  EXPECT_EQ(CLN_ServerBlock(mirror, &LinkInterface), nullptr);
  EXPECT_EQ(CLN_ServerBlock(Object("~/Vr/Client"), &MaterialInterface), nullptr);
  ASSERT_EQ(Shell("~/Vr/Server/DelObject S;"), 1u);
  EXPECT_EQ(CLN_GetServerObject(mirror), nullptr);
  EXPECT_EQ(CLN_ServerBlock(mirror, &MaterialInterface), nullptr);
}

// The calls client classes make to their server, with their failures; the block can be sent
// again as it was.
TEST_F(MirrorTest, ClientsCallTheirServer) {
  ASSERT_EQ(Add("S", "MaterialServerClass"), 1u);
  ASSERT_EQ(Send(Id("~/Vr/Client"), Id("~/Vr/Server/S"), "AddObject", std::string("M MaterialClientClass") + '\0'), 1u);
  OBJSYS_ObjectRecord *mirror = Object("~/Vr/Client/M"), *root = Object("~/Vr/Client");
  Client("C");
#pragma pack(push, 1)
  struct {
    OBJSYS_MethodBlock header;
    uint8_t pad;
    float value;
  } ior{};
#pragma pack(pop)
  OBJSYS_InitSizedBlock(&ior.header, "IOR", sizeof(ior));
  ior.value = 3.0f;
  ior.header.flags &= (uint8_t)~OBJSYS_BlockAsync;
  const struct {
    OBJSYS_ObjectRecord *client;
    uint32_t result;
    const char *report;
  } cases[] = {
      {nullptr, 0, "CLN_CallServerMethod, No object given.\n"},
      {Object("~/C"), 0, "CLN_CallServerMethod, No object given.\n"},
      {root, 0, "CLN_CallServerMethod, Server call method failed.\n"},
      {mirror, 1, ""},
  };
  for (const auto &c : cases) {
    capture.clear();
    EXPECT_EQ(CLN_CallServerMethod(c.client, &ior.header), c.result);
    EXPECT_TRUE(capture.contains(c.report)) << capture.text();
    EXPECT_EQ(ior.header.flags & OBJSYS_BlockAsync, 0);
  }
  EXPECT_EQ(At("~/Vr/Server/S", "GetIOR[]"), "3.000000");
  capture.clear();
  EXPECT_EQ(CLN_CallServerStringMethod(nullptr, "ClientLoad", ""), 0u);
  EXPECT_TRUE(capture.contains("CLN_CallServerStringMethod, No object given.\n")) << capture.text();
  EXPECT_EQ(CLN_CallServerStringMethod(root, "ClientLoad", ""), 0u);
  EXPECT_TRUE(capture.contains("CLN_CallServerStringMethod, Server call method failed.\n")) << capture.text();
  ClearInbox();
  EXPECT_EQ(CLN_CallServerStringMethod(mirror, "ClientLoad", ""), 1u);
  EXPECT_EQ(Texts("ClientLoad"), "M:ClientLoad[]");
}

TEST_F(MirrorTest, TheModuleStartsWithItsRootExportsAndRecords) {
  EXPECT_EQ(ClassAt("~/Vr/Client"), "ClientRootClass");
  const MODULE_ClassGlueRecord *tables = CLN_GetModuleTables();
  const char *const exports[] = {"CLN_CallServerMethod", "CLN_CallServerStringMethod", "CLN_GetTimeStamp",
                                 "CLN_GetMeasurement"};
  ASSERT_EQ(tables->exportCount, 4u);
  for (uint32_t i = 0; i < 4; i++) EXPECT_STREQ(tables->exports[i].name, exports[i]);
  const char *const classes[] = {"ClientClass", "ClientRootClass", "EntityClientClass", "ControlClientClass"};
  const char *const parents[] = {"IspInterfaceClass", "ClientClass", "ClientClass", "BaseClass"};
  for (uint32_t i = 0; i < 4; i++) {
    OBJSYS_ClassRecord *record = ObjsysClass(classes[i]);
    ASSERT_NE(record, nullptr) << classes[i];
    EXPECT_STREQ(record->parent->name, parents[i]);
  }
  uint32_t methods = 0;
  for (const MODULE_MethodRecord *record = *tables->methodList; record; record = record->next) methods++;
  // ClientClass 10 (BaseClass's AddObject and DelObject among them), the root 10, the entity and
  // the control object 4 each.
  EXPECT_EQ(methods, 28u);
}

// A root that is connected to nothing says so at a RequestUpdate, before any Connect and after a
// Disconnect; a mirror that a user deleted is gone already when the Disconnect asks for it, and
// the Disconnect says nothing.
TEST_F(MirrorTest, TheRootSaysQuietlyThatThereIsNothingToUpdateOrToDisconnect) {
  const std::string nothing = "Information, User, ClientRootClass_RequestUpdate, Not connected to a server, nothing to update.\n";
  capture.clear();
  EXPECT_EQ(Run("~/Vr/Client", "RequestUpdate", ""), 1u);
  EXPECT_EQ(capture.text(), nothing);
  ASSERT_NO_FATAL_FAILURE(MirrorTree({"E EntityServerClass", "E/F EntityServerClass", "E/M MaterialServerClass",
                                      "G EntityServerClass"},
                                     {"M Test"}));
  ASSERT_EQ(ClassAt("~/Vr/Client/E/M"), "MaterialTestClientClass");
  ASSERT_EQ(Shell("~/Vr/Client/DelObject E;"), 1u);
  EXPECT_EQ(ClassAt("~/Vr/Client/E"), "-");
  capture.clear();
  ASSERT_EQ(Shell("~/Vr/Client/Disconnect;"), 1u);
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(ClassAt("~/Vr/Client/G"), "-");
  EXPECT_EQ(ClientsOf("~/Vr/Server"), "");
  capture.clear();
  EXPECT_EQ(Run("~/Vr/Client", "RequestUpdate", ""), 1u);
  EXPECT_EQ(capture.text(), nothing);
}

// The ClientLoad text that a RequestUpdate at the client root or the server's ClientLoad method
// sends runs on the client at the level of whoever asked, and never above that of whoever stored
// it: a local command line runs what a local script stored; a peer's request, or a value that a
// user-level evaluation stored, runs at the user level, where Put is refused.
TEST_F(MirrorTest, ClientLoadTextsRunAtTheLevelOfWhoAskedAndOfWhoStoredThem) {
  ASSERT_NO_FATAL_FAILURE(MirrorTree({"E EntityServerClass"}));
  const OBJSYS_ObjectIdClass server = Id("~/Vr/Server/E"), peer = RemoteId(5, 9);
  const struct {
    uint32_t stored;
    bool local;  // asked by a local command line, else by a peer at the user level
    bool written;
  } cases[] = {{OBJSYS_LevelSystem, true, true}, {OBJSYS_LevelSystem, false, false}, {OBJSYS_LevelUser, true, false}};
  const struct {
    const char *target, *method;
  } requests[] = {{"~/Vr/Client", "RequestUpdate"}, {"~/Vr/Server/E", "ClientLoad"}};
  int n = 0;
  for (const auto &r : requests)
    for (const auto &c : cases) {
      const std::string file = "load" + std::to_string(++n) + ".txt";
      SCOPED_TRACE(std::string(r.method) + " " + file);
      {
        ISP_EvaluationLevelScope scope(c.stored, &server);
        EXPECT_EQ(At("~/Vr/Server/E", ("ClientLoad = Function[Put[1, \"" + file + "\"]]").c_str()), "Function[Put[1,\"" + file + "\"]]");
      }
      capture.clear();
      if (c.local)
        EXPECT_EQ(Shell(std::string(r.target) + "/" + r.method + ";"), 1u);
      else
        EXPECT_EQ(Send(Id(r.target), peer, r.method, std::string(1, '\0'), OBJSYS_LevelUser), 1u);
      EXPECT_EQ(std::filesystem::exists(dir / file), c.written) << capture.text();
      EXPECT_EQ(capture.contains("Put, access denied.\n"), !c.written) << capture.text();
    }
}

// Text that a user-level evaluation on another thread has a server send to its clients runs
// there at the next frame, at that level.
TEST_F(MirrorTest, TextSentFromAUserLevelEvaluationOnAnotherThreadKeepsItsLevel) {
  ASSERT_NO_FATAL_FAILURE(MirrorTree({"E EntityServerClass"}));
  const OBJSYS_ObjectIdClass home = Id("~/Vr/Server/E");
  std::thread other([&] {
    ISP_EvaluationLevelScope scope(OBJSYS_LevelUser, &home);
    At("~/Vr/Server/E", "ClientEvaluate[{x = 1, Put[1, \"other.txt\"]}]");
  });
  other.join();
  capture.clear();
  ASSERT_EQ(Frame(), 1u);
  EXPECT_EQ(At("~/Vr/Client/E", "x"), "1");
  EXPECT_FALSE(std::filesystem::exists(dir / "other.txt"));
  EXPECT_TRUE(capture.contains("Put, access denied.\n")) << capture.text();
}

// Requests that arrive on another thread (a driver's) make their mirrors at the next frame.
TEST_F(MirrorTest, RequestsFromAnotherThreadRunAtTheNextFrame) {
  ASSERT_EQ(Add("S", "MaterialServerClass"), 1u);
  std::atomic<uint32_t> queued{0};
  std::thread other([&] {
    queued = Send(Id("~/Vr/Client"), Id("~/Vr/Server/S"), "AddObject", std::string("M MaterialClientClass") + '\0');
  });
  other.join();
  EXPECT_EQ(queued.load(), 1u);
  EXPECT_EQ(ClassAt("~/Vr/Client/M"), "-");
  ASSERT_EQ(Frame(), 1u);
  EXPECT_EQ(ClassAt("~/Vr/Client/M"), "MaterialClientClass");
  EXPECT_EQ(ClientsOf("~/Vr/Server/S"), "Client/M");
}

}  // namespace
}  // namespace scene_test
