// A client root that mirrors the server tree of another machine through the socket test driver: the blocks and member messages that reach the mirror's copies, the time stamp, script text from the server's machine only, and the disconnection.
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "modules/objsys/remote/remote.h"
#include "modules/objsys/root/root.h"
#include "modules/objsys/transfer/transfer.h"
#include "modules/vr/classes/material/intrface.h"
#include "mirror_test.h"
#include "support/testdriver.h"

namespace scene_test {
namespace {

// Grants every machine the system level, as the security check does for one that has checked in.
uint32_t GrantSystem(OBJSYS_MethodBlock *, uint32_t, OBJSYS_ObjectIdClass *, uint32_t *granted) {
  *granted = OBJSYS_LevelSystem;
  return 1;
}

// This process is both machines, joined by a socket pair: a block sent to 10.0.0.2 comes back in as
// if from 10.0.0.1, and the other way round. The client root ("B") connects to the server root
// ("A") as /Root/A/Vr/Server, through the machine "A" that the Root lists at 10.0.0.2: from then on
// every block between the server objects and their mirrors crosses the driver, and each side sees
// the other as a machine of its own. A third link brings in blocks from 10.0.0.3.
class ClientRemote : public MirrorTest {
 protected:
  static constexpr uint16_t Driver = 2;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MirrorTest::SetUp());
    ASSERT_EQ(testdriver::Install(Driver), 1u);
    ASSERT_TRUE(testdriver::Pair(loop) && testdriver::Pair(third));
    testdriver::AddLink(loop[0], testdriver::Address(2), testdriver::Address(1));
    testdriver::AddLink(loop[1], testdriver::Address(1), testdriver::Address(2));
    testdriver::AddLink(third[1], testdriver::Address(3), testdriver::Address(1));
    OBJSYS_SetSecurityCheckHook(GrantSystem);
    machine = OBJSYS_InitObjectIdParts(Driver, testdriver::Address(2), 0, Id("~").handle);
    OBJSYS_MachineEntry entry{};
    std::strcpy(entry.name, "A");
    entry.localAccess = 1;
    ASSERT_EQ(OBJSYS_AddMachineChild(&machine, &entry), 1u);
  }
  void TearDown() override {
    Run("~/Vr/Client", "Disconnect", "");
    Drain();
    OBJSYS_SetSecurityCheckHook(OBJSYS_CheckSecurityLevel);
    OBJSYS_DelMachineChild(&machine);
    testdriver::CloseLinks();
    testdriver::Remove();
    close(third[0]);
    MirrorTest::TearDown();
  }

  static uint32_t Received() { return testdriver::Get().received; }
  // Hands in what has arrived, and what the handlers sent meanwhile, until a round finds nothing:
  // every block this process sends is in the socket when the send returns, so nothing is on its
  // way then.
  static void Drain() {
    for (uint32_t round = 0; round < 10000; round++) {
      const uint32_t before = Received();
      testdriver::Update();
      if (Received() == before) return;
    }
  }
  // Drains until the test holds, waiting at most about five seconds for more.
  static bool Pump(const std::function<bool()> &done, int milliseconds = 5000) {
    for (int waited = 0;; waited += 10) {
      Drain();
      if (done() || waited >= milliseconds) return done();
      testdriver::Wait(10);
    }
  }
  // The server object's block of the level as it lies in the server, behind its 64-byte name.
  static std::string ServerBlock(const char *path) {
    std::string name(VR_ShortNameSize, '\0');
    name.replace(0, 8, "Material");
    return name +
           std::string((const char *)Object(path) + VR_BlockOffset(&MaterialInterface), sizeof(MaterialInterfaceData));
  }
  // A block from the machine 10.0.0.3, naming whatever source handle it likes.
  void SendFromThirdMachine(const char *method, uint32_t target, uint32_t source, const std::string &payload) {
    std::vector<uint8_t> bytes(OBJSYS_BlockHeaderSize + payload.size());
    OBJSYS_MethodBlock *block = (OBJSYS_MethodBlock *)bytes.data();
    OBJSYS_InitBlock(block, method, (uint32_t)bytes.size(), 0, 0, OBJSYS_LevelSystem);
    block->flags |= OBJSYS_BlockAsync;
    block->target = target;
    block->source = source;
    std::memcpy(bytes.data() + OBJSYS_BlockHeaderSize, payload.data(), payload.size());
    testdriver::Link sender;
    sender.fd = third[0];
    ASSERT_TRUE(testdriver::SendFrame(sender, bytes.data(), (uint32_t)bytes.size()));
  }

  int loop[2] = {-1, -1}, third[2] = {-1, -1};
  OBJSYS_ObjectIdClass machine{};
};

TEST_F(ClientRemote, AMirrorOfAnotherMachineIsFilledByBlocksAndMemberMessages) {
  ASSERT_NO_FATAL_FAILURE(
      MirrorTree({"E EntityServerClass", "E/M MaterialServerClass"}, {"M Test"}, "/Root/A/Vr/Server"));
  ASSERT_TRUE(Pump([] { return ClassAt("~/Vr/Client/E/M") == "MaterialTestClientClass"; })) << capture.text();
  // Each side names the other as a machine of the driver.
  OBJSYS_ObjectRecord *mirror = Object("~/Vr/Client/E/M");
  EXPECT_EQ(CLN_IsServerLocal(mirror), 0u);
  EXPECT_EQ(CLN_ServerBlock(mirror, &MaterialInterface), nullptr);
  EXPECT_EQ(ClientsOf("~/Vr/Server/E/M"), "r" + std::to_string(mirror->handle));
  EXPECT_EQ(((ServerClass_Record *)Object("~/Vr/Server/E/M"))->HasRemoteClient, 1u);

  // The whole block, byte for byte as the server holds it.
  ClearInbox();
  ASSERT_EQ(Shell("~/Vr/Server/E/M/UpdateAllData;"), 1u);
  ASSERT_TRUE(Pump([] { return Messages("UpdateAllData").size() == 1; }));
  EXPECT_EQ(Messages("UpdateAllData")[0].payload, ServerBlock("~/Vr/Server/E/M"));

  // A member message goes on as it came, on the datagram channel.
  ClearInbox();
  const std::string diffuse = std::string(1, '\0') + Floats({0.25f, 0.5f, 0.75f});
  ASSERT_EQ(Send(Id("~/Vr/Server/E/M"), Id("~/Vr/Server"), "Diffuse", diffuse), 1u);
  ASSERT_TRUE(Pump([] { return Messages("Diffuse").size() == 1; }));
  EXPECT_EQ(Messages("Diffuse")[0].payload, diffuse);
  EXPECT_EQ(Messages("Diffuse")[0].flags & OBJSYS_BlockChannel, 0);

  // A script setter reaches the other machine with the next UpdateAllData, not before.
  ClearInbox();
  EXPECT_EQ(At("~/Vr/Server/E/M", "SetIOR[2.0]"), "2.000000");
  Drain();
  EXPECT_EQ(Log(), "");
  ASSERT_EQ(Shell("~/Vr/Server/E/M/UpdateAllData;"), 1u);
  ASSERT_TRUE(Pump([] { return Messages("UpdateAllData").size() == 1; }));
  const std::string block = Messages("UpdateAllData")[0].payload;
  float ior = 0;
  std::memcpy(&ior, block.data() + VR_ShortNameSize + offsetof(MaterialInterfaceData, IOR), sizeof(ior));
  EXPECT_EQ(ior, 2.0f);
  EXPECT_EQ(block, ServerBlock("~/Vr/Server/E/M"));

  // A full update from the client root: the server's ClientLoad, then its blocks.
  ClearInbox();
  ASSERT_EQ(Run("~/Vr/Client", "RequestUpdate", ""), 1u);
  ASSERT_TRUE(Pump([] { return Messages("UpdateAllData").size() == 1; }));
  EXPECT_EQ(Log(), "M:ClientLoad M:UpdateAllData ");
}

TEST_F(ClientRemote, TheTimeAndTheServersTextArriveAndNothingElse) {
  ASSERT_NO_FATAL_FAILURE(MirrorTree({"E EntityServerClass"}, {}, "/Root/A/Vr/Server"));
  ASSERT_TRUE(Pump([] { return ClassAt("~/Vr/Client/E") == "EntityClientClass"; })) << capture.text();

  // The server root's "TimeStamp", nine bytes: a pad byte and the 64-bit microseconds.
  ASSERT_EQ(At("~/Vr/Server", "SetRealTime[False]"), "False");
  ASSERT_EQ(Frame(), 1u);
  uint64_t time = 0;
  ASSERT_TRUE(Pump([&] { return CLN_GetTimeStamp(&time) && time == 40000u; })) << time;

  // Script text from the server's machine runs in the mirror; from another machine it is
  // refused, whatever handle it names as its source.
  ASSERT_EQ(At("~/Vr/Server/E", "ClientEvaluate[x = 7]"), "Null");
  ASSERT_TRUE(Pump([] { return At("~/Vr/Client/E", "x") == "7"; })) << capture.text();
  EXPECT_EQ(At("~/Vr/Server/E", "x"), "x");
  capture.clear();
  SendFromThirdMachine("ClientEvaluate", Object("~/Vr/Client/E")->handle, Object("~/Vr/Server/E")->handle,
                       std::string("x = 9") + '\0');
  SendFromThirdMachine("TimeStamp", Object("~/Vr/Client")->handle, Object("~/Vr/Server")->handle,
                       std::string(1, '\0') + Bytes(uint64_t{5}));
  ASSERT_TRUE(Pump([&] { return countOf(capture.text(), "Accepted only from the server object.\n") == 2; }))
      << capture.text();
  EXPECT_EQ(At("~/Vr/Client/E", "x"), "7");
  ASSERT_EQ(CLN_GetTimeStamp(&time), 1u);
  EXPECT_EQ(time, 40000u);

  // After the client root disconnects, its mirrors go and the server machine sends nothing more:
  // no blocks, no time stamps, no script text.
  ASSERT_EQ(Run("~/Vr/Client", "Disconnect", ""), 1u);
  ASSERT_TRUE(Pump([] { return ClassAt("~/Vr/Client/E") == "-" && ClientsOf("~/Vr/Server/E").empty(); }));
  Drain();
  EXPECT_EQ(ClientsOf("~/Vr/Server"), "");
  const uint32_t before = Received();
  ASSERT_EQ(Frame(), 1u);
  ASSERT_EQ(At("~/Vr/Server/E", "ClientEvaluate[x = 8]"), "Null");
  ASSERT_EQ(Shell("~/Vr/Server/E/ClientLoad;"), 1u);
  Drain();
  EXPECT_EQ(Received(), before);
}

}  // namespace
}  // namespace scene_test
