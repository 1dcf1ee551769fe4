// Two engine processes joined by the socket test driver: registration, log-in, ping, file transfer, kicks and
// blocks that must be refused.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include <memory>

namespace {

using namespace machine_fixture;

std::string ReadFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// This process is machine "A" (10.0.0.1 to the other), the forked peer machine "B" (10.0.0.2),
// both with remote access on, the password "pw" and protection on, in one temporary directory.
class TwoMachines : public ::testing::Test {
 protected:
  Peer peer;
  std::unique_ptr<TempDir> temp;
  std::filesystem::path dir;

  void SetUp() override {
    temp = std::make_unique<TempDir>("two_machines", TempDir::Enter);
    ASSERT_TRUE(temp->Made());
    dir = temp->Dir();
    alarm(120);  // a hanging exchange ends the test program instead of blocking the run
  }
  // Forks the peer with its set-up and final check, then makes this process machine "A".
  void Start(
      const std::function<void()> &setup = [] {}, const std::function<bool()> &atEnd = [] { return true; }) {
    peer = StartPeer(setup, atEnd);
    ASSERT_GT(peer.pid, 0);
    ASSERT_TRUE(StartMachine("A")) << Output();
    testdriver::AddLink(peer.fd, testdriver::Address(2), testdriver::Address(1));
  }
  void TearDown() override {
    const int status = StopPeer(peer);
    StopMachine();
    EXPECT_EQ(status, 0) << "the peer's check failed (its output is on stderr)";
    temp.reset();
    alarm(0);
  }
  void Register() {
    ASSERT_EQ(RunRoot("Refresh", ""), 1u) << Output();
    ASSERT_TRUE(PumpUntil([] { return Table().size() == 2; })) << Output();
  }
  void LogIn() {
    Replies().clear();
    ASSERT_EQ(RunRoot("LogIn", "B pw"), 1u) << Output();
    ASSERT_EQ(Replies(), "Login successful.\n");
    Replies().clear();
  }
  // Sends a hand-made block to the peer as it is, length prefix and all.
  void SendRaw(const void *bytes, uint32_t count) {
    ASSERT_TRUE(testdriver::SendFrame(*testdriver::FindLink(testdriver::Address(2)), bytes, count));
  }
};

TEST_F(TwoMachines, RefreshRegistersBothSidesAndLogInNeedsThePassword) {
  Start([] {},
        [] {
          // B's side: A registered with hops 0, checked in by the successful log-in only.
          return Table() == std::vector<std::string>{"B ra1 la1 hops0", "A ra1 la1 hops0"};
        });
  Register();
  EXPECT_EQ(Table(), (std::vector<std::string>{"A ra1 la1 hops0", "B ra0 la0 hops0"}));

  // A second announcement changes nothing on either side.
  ASSERT_EQ(RunRoot("Refresh", ""), 1u);
  testdriver::Wait(200);
  EXPECT_EQ(Table().size(), 2u);

  const struct {
    const char *arguments, *reply;
    uint32_t localAccess;
  } cases[] = {
      {"B", "Login failed.\n", 0},
      {"B wrong", "Login failed.\n", 0},
      {"B \"p w\"", "Login failed.\n", 0},
      {"B pw", "Login successful.\n", 1},
      {"Nobody pw", "Machine not found.\n", 1},
      {"", "Usage: LogIn Machine [Password]\n", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.arguments);
    Replies().clear();
    RunRoot("LogIn", c.arguments);
    EXPECT_EQ(Replies(), c.reply);
    EXPECT_EQ(Table()[1], std::string("B ra0 la") + std::to_string(c.localAccess) + " hops0");
  }
  EXPECT_FALSE(Has(Output(), "pw")) << Output();

  // Access in the other direction is B's own log-in here; its blocks to A's Machine stay out.
  Replies().clear();
  ASSERT_EQ(RunRoot("ObjectList", ""), 1u);
  EXPECT_EQ(Replies(),
            "A, access yes, password yes\nB, driver \"Test socket\", 10.0.0.2, la yes, ra no, hops 0, ping 0\n");
}

TEST_F(TwoMachines, PingMeasuresTheEchoOfTheOtherMachine) {
  Start([] { testdriver::Get().delay = 30000; });
  Register();
  // Not logged in there: B lets the Echo to its Machine object not in.
  Output().clear();
  EXPECT_EQ(RunRoot("Ping", "B"), 0u);
  EXPECT_TRUE(Has(Output(), "Failed to call echo.\n")) << Output();
  LogIn();
  ASSERT_EQ(RunRoot("Ping", "B"), 1u) << Output();
  OBJSYS_MachineTableAccess access("test");
  EXPECT_GE(access.Table->Data[1].entry.ping, 30);
  EXPECT_LT(access.Table->Data[1].entry.ping, 5000);
}

// With the driver's receiver thread running, a call whose answer is slow to come goes to sleep
// and is woken by that thread as it hands the answer in; quick ones are answered as before.
TEST_F(TwoMachines, ADriverThreadHandsInTheAnswerOfACallThatSleeps) {
  Start([] { testdriver::Get().delay = 20000; });
  Register();
  LogIn();
  OBJSYS_ObjectIdClass target{}, root = RootId();
  {
    OBJSYS_MachineTableAccess access("test");
    ASSERT_EQ(access.Table->Count, 2u);
    target = access.Table->Data[1].childId;
  }
  testdriver::StartReceiver();
  const uint32_t before = testdriver::Get().handedInByReceiver;
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(OBJSYS_CallStringMethodSyncId(&target, &root, "Echo", "", OBJSYS_LevelSystem, nullptr), 1u) << Output();
  testdriver::StopReceiver();
  // Each answer came 20 ms after its call, long after the call stopped pumping this driver.
  EXPECT_GE(testdriver::Get().handedInByReceiver - before, 3u);
}

TEST_F(TwoMachines, PutFileCopiesTheBytesInChunksOfTheBufferSize) {
  Start([] {},
        [] {
          const std::string &out = Output();
          const size_t first = out.find("Writing file, 4096 bytes.\n");
          const size_t second = out.find("Writing file, 4096 bytes.\n", first + 1);
          const size_t third = out.find("Writing file, 1808 bytes.\n");
          return Has(out, "Creating file \"data.bin\".\n") && first != std::string::npos &&
                 second != std::string::npos && third > second && Has(out, "Closing file \"data.bin\".\n") &&
                 Has(out, "Creating file \"empty\".\n") &&
                 out.find("Writing file", out.find("Creating file \"empty\"")) == std::string::npos;
        });
  std::string data(10000, '\0');
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<char>(i * 7 + i / 256);
  std::filesystem::create_directory("out");
  std::ofstream("out/data.bin", std::ios::binary) << data;
  std::ofstream("empty", std::ios::binary).close();
  Register();
  LogIn();
  const OBJSYS_ObjectIdClass network = PathId("~/Network");
  Replies().clear();
  ASSERT_EQ(Call(network, "PutFile", "B out/data.bin"), 1u) << Output();
  EXPECT_EQ(Replies(), "\nSuccesfully sent \"out/data.bin\".\n");
  EXPECT_TRUE(Has(Output(), "\r\"out/data.bin\", 100")) << Output();
  EXPECT_EQ(countOf(Output(), " % transmitted"), 3) << Output();
  ASSERT_TRUE(PumpUntil([] { return std::filesystem::exists("received/data.bin"); }));
  EXPECT_EQ(ReadFile("received/data.bin"), data);

  Replies().clear();
  ASSERT_EQ(Call(network, "PutFile", "B empty"), 1u) << Output();
  EXPECT_EQ(Replies(), "\nSuccesfully sent \"empty\".\n");
  ASSERT_TRUE(PumpUntil([] { return std::filesystem::exists("received/empty"); }));
  EXPECT_EQ(std::filesystem::file_size("received/empty"), 0u);
  // Nothing but the received files is left in the receive directory.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("received"), std::filesystem::directory_iterator()), 2);

  Output().clear();
  EXPECT_EQ(Call(network, "PutFile", "Nobody empty"), 0u);
  EXPECT_TRUE(Has(Output(), "Failed to get object \"/Root/Nobody/Network\".\n")) << Output();
}

// A write that fails on the receiving side (here: the file-size limit of B's process, as a full
// disk would) reaches the sender; the file is still closed and nothing half-written is kept.
TEST_F(TwoMachines, AFailedRemoteWriteIsReportedAndTheFileStillClosed) {
  Start(
      [] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{6000, 6000};
        setrlimit(RLIMIT_FSIZE, &limit);
      },
      [] { return Has(Output(), "Closing file \"big\".\n"); });
  std::ofstream("big", std::ios::binary) << std::string(20000, 'x');
  Register();
  LogIn();
  Output().clear();
  EXPECT_EQ(Call(PathId("~/Network"), "PutFile", "B big"), 0u);
  EXPECT_TRUE(Has(Output(), "Failed to write remote file.\n")) << Output();
  EXPECT_FALSE(Has(Replies(), "Succesfully")) << Replies();
  testdriver::Wait(200);
  EXPECT_FALSE(std::filesystem::exists("received/big"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("received"), std::filesystem::directory_iterator()), 0);
}

TEST_F(TwoMachines, TheReceiverRefusesNamesOutsideItsDirectory) {
  Start();
  Register();
  LogIn();
  const OBJSYS_ObjectIdClass remote = PathId("/Root/B/Network");
  ASSERT_NE(remote.handle, 0u);
  ASSERT_EQ(+remote.addressWord, testdriver::Address(2));
  for (const char *name : {"..", ".", "a/b", "/etc/x", "a\\b", "c:x", ""}) {
    SCOPED_TRACE(name);
    OBJSYS_CreateFileBlock create("CreateFile");
    strncpy(reinterpret_cast<char *>(create.data), name, sizeof(create.data) - 1);
    OBJSYS_ObjectIdClass target = remote, self = PathId("~/Network");
    OBJSYS_MethodBlock *answer = nullptr;
    ASSERT_EQ(OBJSYS_CallMethodSyncId(&target, &self, &create, &answer), 1u) << Output();
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(reinterpret_cast<OBJSYS_ValueBlock *>(answer)->value, 0u);
    OBJSYS_ReleaseBlock(answer);
  }
  EXPECT_FALSE(std::filesystem::exists("received/b"));
  EXPECT_FALSE(std::filesystem::exists("x"));
}

TEST_F(TwoMachines, KickWithTrueEmptiesBothTables) {
  Start([] {}, [] { return Table() == std::vector<std::string>{"B ra1 la1 hops0"}; });
  Register();
  EXPECT_EQ(RunRoot("Kick", "B true"), 1u) << Output();
  EXPECT_EQ(Table(), (std::vector<std::string>{"A ra1 la1 hops0"}));
}

TEST_F(TwoMachines, ForgedAndBrokenBlocksAreRefusedByTheOtherMachine) {
  Start([] {},
        [] {
          const std::string &out = Output();
          return countOf(out, "Remote access denied.\n") == 2 && !Has(out, "Access to method") &&
                 Has(out, "Received method block has an invalid length.\n") &&
                 Has(out, "Method \"Startup\" may not be called from another machine.\n") && !Has(out, "Echo");
        });
  Register();
  // A machine that has not checked in reaches nothing but the Root's registration and log-in
  // methods: a system-level GetObjectId to B's Root is refused before any handler runs.
  OBJSYS_MethodBlock *block = nullptr;
  ASSERT_EQ(OBJSYS_InitStringBlock(&block, "GetObjectId", "Machine", 0, OBJSYS_LevelSystem), 1u);
  block->target = OBJSYS_HandleRoot;
  SendRaw(block, OBJSYS_BlockHeaderSize + block->length);
  // A block that states more payload than it carries.
  block->length += 10;
  SendRaw(block, OBJSYS_BlockHeaderSize + block->length - 10);
  MEM_FreeMem(&block);
  // Any object but the Root is closed to such a machine: B's Machine object, whose handle B
  // announced when it registered.
  OBJSYS_EmptyBlock echo("Echo");
  echo.flags = OBJSYS_LevelSystem;
  {
    OBJSYS_MachineTableAccess access("test");
    echo.target = access.Table->Data[1].childId.handle;
  }
  SendRaw(&echo, sizeof(echo));
  const size_t before = Output().size();
  testdriver::Wait(200);
  EXPECT_EQ(Output().size(), before) << Output();  // no echo came back
  // Checked in, a local-only method still never runs for another machine.
  LogIn();
  OBJSYS_EmptyBlock startup("Startup");
  startup.flags = OBJSYS_LevelSystem;
  startup.target = OBJSYS_HandleRoot;
  SendRaw(&startup, sizeof(startup));
  testdriver::Wait(200);
}

}  // namespace
