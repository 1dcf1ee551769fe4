// One machine and hand-made blocks from other machines: registration and removal rules, kicks, the security check,
// check-in, the machine list and the chunk size.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "machine_fixture.h"
#include "support/capture.h"

namespace {

using namespace machine_fixture;

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Machine "A" with links to two machines that the test plays by hand: X at 10.0.0.5 and Y at
// 10.0.0.6. What A sends them is read from the other ends of the links.
class MachineTable : public ::testing::Test {
 protected:
  int x[2] = {-1, -1}, y[2] = {-1, -1};
  std::filesystem::path dir, previous;

  void SetUp() override {
    previous = std::filesystem::current_path();
    char pattern[] = "/tmp/machine_table_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    std::filesystem::current_path(dir);
    ASSERT_TRUE(StartMachine("A")) << Output();
    ASSERT_TRUE(testdriver::Pair(x));
    ASSERT_TRUE(testdriver::Pair(y));
    testdriver::AddLink(x[0], testdriver::Address(5), testdriver::Address(1));
    testdriver::AddLink(y[0], testdriver::Address(6), testdriver::Address(1));
  }
  void TearDown() override {
    StopMachine();
    close(x[1]);
    close(y[1]);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
  }
  // Hands A a string block for the method as if machine 10.0.0.n sent it from its object of the handle.
  void Receive(uint8_t n, uint32_t handle, const char *method, const char *text, uint32_t level = 0,
               uint32_t target = OBJSYS_HandleRoot, uint8_t extraFlags = 0) {
    OBJSYS_MethodBlock *block = nullptr;
    ASSERT_EQ(OBJSYS_InitStringBlock(&block, method, text, 0, level), 1u);
    block->target = target;
    block->source = handle;
    block->flags |= extraFlags;
    OBJSYS_ObjectIdClass from = OBJSYS_InitObjectIdParts(1, testdriver::Address(n), 0, 0);
    OBJSYS_ReceiveMethodBlock(&from, block, OBJSYS_BlockHeaderSize + block->length);
    MEM_FreeMem(&block);
  }
  void Register(uint8_t n, uint32_t handle, const char *name) {
    Receive(n, handle, "AddMachine", ("\"" + std::string(name) + "\" false 0").c_str());
  }
  // The blocks A has sent through the link whose other end is fd, as "method-hash:text" is hard
  // to read, as the text payload with the target handle.
  static std::vector<std::string> SentTexts(int fd, uint32_t *lastTarget = nullptr) {
    std::vector<std::string> texts;
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (;;) {
      const ssize_t got = recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
      if (got <= 0) break;
      bytes.insert(bytes.end(), buffer, buffer + got);
    }
    for (size_t at = 0; at + 4 <= bytes.size();) {
      uint32_t count;
      memcpy(&count, &bytes[at], 4);
      const OBJSYS_MethodBlock *block = reinterpret_cast<const OBJSYS_MethodBlock *>(&bytes[at + 4]);
      const char *text = reinterpret_cast<const char *>(&bytes[at + 4 + OBJSYS_BlockHeaderSize]);
      texts.push_back(count > OBJSYS_BlockHeaderSize ? std::string(text, strnlen(text, count - OBJSYS_BlockHeaderSize))
                                                     : std::string());
      if (lastTarget != nullptr) *lastTarget = block->target;
      at += 4 + count;
    }
    return texts;
  }
  static void SetAccess(uint32_t row, uint32_t remote, uint32_t local) {
    OBJSYS_MachineTableAccess access("test");
    access.Table->Data[row].entry.remoteAccess = remote;
    access.Table->Data[row].entry.localAccess = local;
  }
  static OBJSYS_ObjectIdClass ChildId(uint32_t row) {
    OBJSYS_MachineTableAccess access("test");
    return access.Table->Data[row].childId;
  }
};

TEST_F(MachineTable, AddMachineRegistersRemoteCallersOnceAndAnswersWhenAsked) {
  Output().clear();
  EXPECT_EQ(Call(RootId(), "AddMachine", "\"L\" true 0", 0), 0u);
  EXPECT_TRUE(Has(Output(), "Method may only called remote.\n")) << Output();
  Receive(5, 0x100, "AddMachine", "\"X\" true");
  EXPECT_TRUE(Has(Output(), "Wrong number of arguments.\n")) << Output();
  EXPECT_EQ(Table().size(), 1u);

  Receive(5, 0x100, "AddMachine", "\"X\" true 7");
  EXPECT_EQ(Table(), (std::vector<std::string>{"A ra1 la1 hops0", "X ra0 la0 hops7"}));
  uint32_t target = 0;
  EXPECT_EQ(SentTexts(x[1], &target), std::vector<std::string>{"\"A\" false 7"});
  EXPECT_EQ(target, +OBJSYS_HandleRoot);
  {
    const OBJSYS_ObjectIdClass child = ChildId(1);
    EXPECT_EQ(+child.driver, 1);
    EXPECT_EQ(+child.addressWord, testdriver::Address(5));
    EXPECT_EQ(+child.handle, 0x100u);
  }

  // The same machine again, or another under a name in use by a local or a logged-in machine:
  // refused, no answer.
  Output().clear();
  Receive(5, 0x100, "AddMachine", "\"X\" true 0");
  Receive(6, 0x200, "AddMachine", "\"A\" true 0");
  SetAccess(1, 1, 1);
  Receive(6, 0x200, "AddMachine", "\"X\" true 0");
  EXPECT_EQ(countOf(Output(), "already exists.\n"), 3) << Output();
  EXPECT_TRUE(SentTexts(x[1]).empty());
  EXPECT_TRUE(SentTexts(y[1]).empty());

  // X restarted (a new Machine object at its address): its old entry and grant go.
  Receive(5, 0x101, "AddMachine", "\"X\" false 0");
  EXPECT_EQ(Table(), (std::vector<std::string>{"A ra1 la1 hops0", "X ra0 la0 hops0"}));
  EXPECT_EQ(+ChildId(1).handle, 0x101u);
  // X came back at Y's address while nobody was logged in there: registered again.
  Receive(6, 0x102, "AddMachine", "\"X\" false 0");
  EXPECT_EQ(Table().size(), 2u);
  EXPECT_EQ(+ChildId(1).addressWord, testdriver::Address(6));

  // Names are cut to 63 characters.
  const std::string name63(63, 'n'), name70(70, 'm');
  Register(5, 0x300, name63.c_str());
  Register(7, 0x300, name70.c_str());
  EXPECT_EQ(Table()[2], name63 + " ra0 la0 hops0");
  EXPECT_EQ(Table()[3], std::string(63, 'm') + " ra0 la0 hops0");
}

TEST_F(MachineTable, TheTableHasACap) {
  for (uint32_t i = 1; i < OBJSYS_MachineTableCap; i++)
    Receive(static_cast<uint8_t>(10 + i), 0x100, "AddMachine", ("\"M" + std::to_string(i) + "\" false 0").c_str());
  ASSERT_EQ(Table().size(), +OBJSYS_MachineTableCap);
  Output().clear();
  Register(200, 0x100, "OneTooMany");
  EXPECT_TRUE(Has(Output(), "Machine table is full.\n")) << Output();
  EXPECT_EQ(Table().size(), +OBJSYS_MachineTableCap);
}

TEST_F(MachineTable, KickAndDelMachineRemoveOnlyWhatTheyMay) {
  Register(5, 0x100, "X");
  Register(6, 0x200, "Y");
  SentTexts(x[1]);
  const struct {
    const char *arguments;
    uint32_t result;
    const char *reply, *message;
    size_t rows;
  } cases[] = {
      {"A true", 0, "", "", 3},  // DelMachine's reply goes to the Root, which called it
      {"X", 0, "", "Wrong number of arguments.\n", 3},
      {"Nobody true", 0, "", "Machine entry of \"Nobody\" not found.\n", 3},
      {"Y false", 1, "", "", 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.arguments);
    Replies().clear();
    Output().clear();
    EXPECT_EQ(RunRoot("Kick", c.arguments), c.result);
    EXPECT_EQ(Replies(), c.reply);
    EXPECT_TRUE(Has(Output(), c.message)) << Output();
    EXPECT_EQ(Table().size(), c.rows);
  }
  EXPECT_TRUE(SentTexts(y[1]).empty());  // "false": Y is forgotten silently

  // Another machine may make A forget only itself, and may not kick.
  Register(6, 0x200, "Y");
  Output().clear();
  Receive(6, 0x200, "DelMachine", "\"X\" false");
  EXPECT_TRUE(Has(Output(), "Machine \"X\" may only be removed by itself.\n")) << Output();
  Receive(6, 0x200, "Kick", "\"X\" false", 1);
  EXPECT_EQ(SentTexts(y[1]), std::vector<std::string>{"Kick can not be called remote.\n"});
  EXPECT_EQ(Table().size(), 3u);
  Receive(6, 0x200, "DelMachine", "\"Y\" false");
  EXPECT_EQ(Table().size(), 2u);
  EXPECT_TRUE(SentTexts(y[1]).empty());

  // "true" tells the kicked machine.
  EXPECT_EQ(RunRoot("Kick", "X true"), 1u);
  EXPECT_EQ(SentTexts(x[1]), std::vector<std::string>{"\"A\" false"});
  EXPECT_EQ(Table().size(), 1u);
}

TEST_F(MachineTable, KickFunctionsRemoveEveryMachineTheyMatch) {
  Register(5, 0x100, "X");
  Register(6, 0x200, "Y");
  OBJSYS_ObjectIdClass y6 = OBJSYS_InitObjectIdParts(1, testdriver::Address(6), 0, 0);
  OBJSYS_ObjectIdClass none = OBJSYS_InitObjectIdParts(1, testdriver::Address(9), 0, 0);
  EXPECT_EQ(OBJSYS_KickMachine(&none, 1), 0u);
  EXPECT_EQ(OBJSYS_KickMachine(&y6, 1), 1u);
  EXPECT_EQ(SentTexts(y[1]), std::vector<std::string>{"\"A\" false"});
  EXPECT_EQ(Table(), (std::vector<std::string>{"A ra1 la1 hops0", "X ra0 la0 hops0"}));
  Register(6, 0x200, "Y");
  EXPECT_EQ(OBJSYS_KickMachineByDriver(2, 0), 0u);
  EXPECT_EQ(OBJSYS_KickMachineByDriver(1, 0), 1u);
  EXPECT_EQ(Table(), std::vector<std::string>{"A ra1 la1 hops0"});
}

TEST_F(MachineTable, GetMachineNameFindsByDriverAndAddress) {
  Register(5, 0x100, "X");
  OBJSYS_ObjectIdClass local = OBJSYS_MakeLocalObjectId(0), remote = OBJSYS_InitObjectIdParts(1, testdriver::Address(5), 0, 9);
  OBJSYS_ObjectIdClass other = OBJSYS_InitObjectIdParts(2, testdriver::Address(5), 0, 0x100);
  local.handle = 0;
  char *name = nullptr;
  ASSERT_EQ(OBJSYS_GetMachineName(&local, &name), 1u);
  EXPECT_STREQ(name, "A");
  MEM_FreeMem(&name);
  ASSERT_EQ(OBJSYS_GetMachineName(&remote, &name), 1u);
  EXPECT_STREQ(name, "X");
  MEM_FreeMem(&name);
  char untouched[] = "kept";
  name = untouched;
  EXPECT_EQ(OBJSYS_GetMachineName(&other, &name), 0u);
  EXPECT_EQ(name, untouched);
  EXPECT_EQ(OBJSYS_GetMachineName(&remote, nullptr), 1u);
}

// Each row: the switches and password, the caller's grants, the block; what the check decides
// and at which level the block may run.
TEST_F(MachineTable, SecurityCheckDecidesByAccessPasswordGrantAndTarget) {
  Register(5, 0x100, "X");
  const uint32_t root = OBJSYS_GetRootHandle(), network = PathId("~/Network").handle;
  const struct {
    const char *what;
    uint32_t access, isProtected;
    const char *password;
    uint32_t remote, local;  // X's grants here
    uint8_t machine;         // 10.0.0.n that sends
    const char *method;
    uint32_t target;
    bool answer;
    uint32_t passes, level;
  } cases[] = {
      {"access off", 0, 1, "pw", 1, 1, 5, "Echo", network, false, 0, OBJSYS_LevelSystem},
      {"no password yet", 1, 0, "", 1, 1, 5, "Echo", network, false, 0, OBJSYS_LevelSystem},
      {"unprotected", 1, 0, "pw", 0, 0, 9, "Echo", network, false, 1, OBJSYS_LevelUser},
      {"root", 1, 1, "pw", 0, 0, 9, "ObjectList", root, false, 1, OBJSYS_LevelUser},
      {"root peer method", 1, 1, "pw", 0, 0, 9, "CheckIn", root, false, 1, OBJSYS_LevelSystem},
      {"other object", 1, 1, "pw", 0, 0, 5, "Echo", network, false, 0, OBJSYS_LevelUser},
      {"checked in", 1, 1, "pw", 1, 0, 5, "Echo", network, false, 1, OBJSYS_LevelSystem},
      {"answer, logged in there", 1, 1, "pw", 0, 1, 5, "", network, true, 1, OBJSYS_LevelUser},
      {"answer, not logged in", 1, 1, "pw", 0, 0, 5, "", network, true, 0, OBJSYS_LevelUser},
      {"unregistered answer", 1, 1, "pw", 1, 1, 9, "", network, true, 0, OBJSYS_LevelUser},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    OBJSYS_SetAccess(c.access);
    OBJSYS_SetProtected(c.isProtected);
    OBJSYS_SetPassword(c.password);
    SetAccess(1, c.remote, c.local);
    OBJSYS_EmptyBlock block(c.method);
    if (c.answer) block.flags |= OBJSYS_BlockAnswer;
    OBJSYS_ObjectIdClass from = OBJSYS_InitObjectIdParts(1, testdriver::Address(c.machine), 0, 0x100);
    uint32_t level = 99;
    EXPECT_EQ(OBJSYS_CheckSecurityLevel(&block, c.target, &from, &level), c.passes);
    EXPECT_EQ(OBJSYS_CheckSecurity(&block, c.target, &from), c.passes);
    if (c.passes) {
      EXPECT_EQ(level, c.level);
    }
  }
  // Until a password is set even registration is refused.
  OBJSYS_SetAccess(1);
  OBJSYS_SetPassword(nullptr);
  Output().clear();
  Register(6, 0x200, "Y");
  EXPECT_TRUE(Has(Output(), "Remote access denied.\n")) << Output();
  EXPECT_EQ(Table().size(), 2u);
}

TEST_F(MachineTable, CheckInNeedsThePasswordAndStopsListeningAfterRepeatedFailures) {
  Register(5, 0x100, "X");
  Register(6, 0x200, "Y");
  SentTexts(x[1]);
  // The answer of each check-in: the acknowledge form with the result at offset 24.
  auto checkIn = [&](uint8_t n, const char *password) {
    Receive(n, 0x100, "CheckIn", password);
    int fd = n == 5 ? x[1] : y[1];
    uint8_t frame[4 + 28];
    if (recv(fd, frame, sizeof(frame), MSG_DONTWAIT) != static_cast<ssize_t>(sizeof(frame))) return -1;
    const OBJSYS_ValueBlock *answer = reinterpret_cast<const OBJSYS_ValueBlock *>(frame + 4);
    if (!(answer->flags & OBJSYS_BlockAnswer) || answer->length != 5) return -2;
    return static_cast<int>(answer->value);
  };
  EXPECT_EQ(checkIn(5, "pw"), 1);
  EXPECT_EQ(Table()[1], "X ra1 la1 hops0");
  Receive(5, 0x100, "CheckOut", "");
  EXPECT_EQ(Table()[1], "X ra0 la0 hops0");
  SentTexts(x[1]);
  for (const char *wrong : {"", "pw pw", "PW", "p", "pwx"}) EXPECT_EQ(checkIn(5, wrong), 0) << wrong;
  EXPECT_EQ(checkIn(5, "pw"), 0);  // X is not heard for a while
  EXPECT_EQ(Table()[1], "X ra0 la0 hops0");
  EXPECT_EQ(checkIn(6, "pw"), 1);  // Y is not held up by X's failures
  EXPECT_FALSE(Has(Output(), "pw")) << Output();
  // Unprotected, every registered machine checks in; unregistered ones never.
  OBJSYS_SetProtected(0);
  OBJSYS_CleanupLogin();
  EXPECT_EQ(checkIn(5, "anything"), 1);
  Receive(7, 0x100, "CheckIn", "pw");
  EXPECT_EQ(Table().size(), 3u);
}

// The receiving side of a transfer: only a checked-in machine opens files, only the machine that
// opened one writes and closes it, and short or foreign blocks change nothing.
TEST_F(MachineTable, ReceivedFilesBelongToTheCheckedInMachineThatCreatedThem) {
  OBJSYS_SetProtected(0);  // every block passes the check; the handlers decide
  Register(5, 0x100, "X");
  Register(6, 0x200, "Y");
  const uint32_t network = PathId("~/Network").handle;
  // Sends a request as machine 10.0.0.n; the one-word answer, or -1 when none came.
  auto request = [&](uint8_t n, OBJSYS_MethodBlock *block, uint32_t size, bool answered) {
    block->target = network;
    block->source = 0x100;
    block->syncId = 77;
    block->flags = static_cast<uint8_t>(block->flags & ~OBJSYS_BlockAsync);
    OBJSYS_ObjectIdClass from = OBJSYS_InitObjectIdParts(1, testdriver::Address(n), 0, 0);
    OBJSYS_ReceiveMethodBlock(&from, block, size);
    if (!answered) return -1;
    uint8_t frame[4 + 28];
    if (recv(n == 5 ? x[1] : y[1], frame, sizeof(frame), MSG_DONTWAIT) != static_cast<ssize_t>(sizeof(frame)))
      return -1;
    return static_cast<int>(reinterpret_cast<OBJSYS_ValueBlock *>(frame + 4)->value);
  };
  auto create = [&](uint8_t n, const char *name) {
    OBJSYS_CreateFileBlock block("CreateFile");
    strncpy(reinterpret_cast<char *>(block.data), name, sizeof(block.data));
    return request(n, &block, sizeof(block), true);
  };
  auto write = [&](uint8_t n, uint32_t handle, const std::string &data, uint32_t cut = 0) {
    std::vector<uint8_t> bytes(31 + data.size());
    OBJSYS_MethodBlock *block = new (bytes.data()) OBJSYS_MethodBlock;
    OBJSYS_InitBlock(block, "WriteFile", static_cast<uint32_t>(bytes.size() - cut), 0, 0, 0);
    memcpy(&bytes[24], &handle, 4);
    memcpy(&bytes[28], data.data(), data.size());
    return request(n, block, static_cast<uint32_t>(bytes.size() - cut), true);
  };
  auto close = [&](uint8_t n, uint32_t handle) {
    OBJSYS_CloseFileBlock block("CloseFile");
    strcpy(reinterpret_cast<char *>(block.data), "ignored");
    block.word = handle;
    return request(n, &block, sizeof(block), true);
  };

  EXPECT_EQ(create(5, "f"), 0);  // registered, not checked in
  Receive(5, 0x100, "CheckIn", "");
  Receive(6, 0x100, "CheckIn", "");  // Y is checked in too, but the file is not its own
  SentTexts(x[1]);
  SentTexts(y[1]);
  const int handle = create(5, "f");
  ASSERT_GT(handle, 0);
  EXPECT_EQ(write(6, static_cast<uint32_t>(handle), "intruder"), 0);
  EXPECT_EQ(write(5, static_cast<uint32_t>(handle) + 1, "lost"), 0);
  EXPECT_EQ(write(5, static_cast<uint32_t>(handle), "12345", 8), 0);  // shorter than its fields
  EXPECT_EQ(write(5, static_cast<uint32_t>(handle), "hello "), 1);
  EXPECT_EQ(write(5, static_cast<uint32_t>(handle), "world"), 1);
  EXPECT_EQ(close(6, static_cast<uint32_t>(handle)), 1);  // closes nothing
  EXPECT_FALSE(std::filesystem::exists("received/f"));
  EXPECT_EQ(close(5, static_cast<uint32_t>(handle)), 1);
  std::ifstream in("received/f");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "hello world");
  EXPECT_EQ(write(5, static_cast<uint32_t>(handle), "late"), 0);  // closed handles are gone
}

// A transfer to this very machine: the name after the last separator, cut to 31 characters,
// lands in the receive directory; a stopping kernel ends the sending early and still closes.
TEST_F(MachineTable, PutFileToThisMachine) {
  const OBJSYS_ObjectIdClass network = PathId("~/Network");
  const std::string longName(40, 'L');
  std::filesystem::create_directories("a/b");
  std::ofstream("a/b/" + longName, std::ios::binary) << std::string(5000, 'z');
  const struct {
    const char *what;
    std::string arguments;
    bool stopping;
    uint32_t result;
    std::string reply, message;
  } cases[] = {
      {"usage", "A", false, 0, "Usage: PutFile MachineName FileName\n", ""},
      {"no file", "A nofile", false, 0, "", "Failed to open file \"nofile\".\n"},
      {"whole", "A a/b/" + longName, false, 1, "\nSuccesfully sent \"a/b/" + longName + "\".\n", ""},
      {"stopping", "A a/b/" + longName, true, 1, "\nPartially (0 of 5000 bytes) sent \"a/b/" + longName + "\".\n",
       "Closing file"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all("received");
    Replies().clear();
    Output().clear();
    if (c.stopping) KRN_SetKernelExit(1);
    EXPECT_EQ(Call(network, "PutFile", c.arguments.c_str()), c.result);
    KRN_SetKernelExit(0);
    EXPECT_EQ(Replies(), c.reply);
    EXPECT_TRUE(Has(Output(), c.message)) << Output();
    if (c.result == 1 && !c.stopping) {
      EXPECT_EQ(std::filesystem::file_size("received/" + std::string(31, 'L')), 5000u);
    }
  }
  // The partial transfer was closed: its file is there with what was sent.
  EXPECT_EQ(std::filesystem::file_size("received/" + std::string(31, 'L')), 0u);
}

TEST_F(MachineTable, ObjectListShowsOneLinePerMachine) {
  OBJSYS_SetProtected(0);
  Replies().clear();
  EXPECT_EQ(RunRoot("ObjectList", ""), 1u);
  EXPECT_EQ(Replies(), "A, access yes, password no\n");
  Register(5, 0x100, "X");
  OBJSYS_MachineEntry entry{};
  strcpy(entry.name, "Far");
  OBJSYS_ObjectIdClass far = OBJSYS_InitObjectIdParts(9, 1, 0, 1), two = OBJSYS_InitObjectIdParts(2, 1, 0, 1);
  ASSERT_EQ(OBJSYS_AddMachineChild(&far, &entry), 1u);
  strcpy(entry.name, "Two");
  ASSERT_EQ(OBJSYS_AddMachineChild(&two, &entry), 1u);
  {
    OBJSYS_MachineTableAccess access("test");
    access.Table->Data[1].entry.ping = -3;
  }
  Replies().clear();
  Output().clear();
  EXPECT_EQ(RunRoot("ObjectList", ""), 0u);
  EXPECT_EQ(Replies(), "A, access yes, password no\nX, driver \"Test socket\", 10.0.0.5, la no, ra no, hops 0, ping -3\n");
  EXPECT_TRUE(Has(Output(), "Transfer driver id out of range 9 vs. 16.\n")) << Output();
  EXPECT_TRUE(Has(Output(), "Failed to get machine info string.\n")) << Output();
  // The test's own rows go before the clean-up, which expects only the driver's machines.
  OBJSYS_DelMachineChild(&far);
  OBJSYS_DelMachineChild(&two);
}

TEST_F(MachineTable, SetFileBufferShowsAndSetsTheChunkSize) {
  const OBJSYS_ObjectIdClass network = PathId("~/Network");
  const struct {
    const char *text;
    uint32_t result;
    const char *reply;
    uint32_t size;
  } cases[] = {
      {"", 1, "Current size of file buffer is 4096 bytes.\n", 4096},
      {"0", 0, "Size of file buffer must be from 1 to 16777216 bytes.\n", 4096},
      {"-5", 0, "Size of file buffer must be from 1 to 16777216 bytes.\n", 4096},
      {"16777217", 0, "Size of file buffer must be from 1 to 16777216 bytes.\n", 4096},
      {"100 bytes", 1, "", 100},
      {"", 1, "Current size of file buffer is 100 bytes.\n", 100},
      {"4096", 1, "", 4096},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    Replies().clear();
    EXPECT_EQ(Call(network, "SetFileBuffer", c.text), c.result);
    EXPECT_EQ(Replies(), c.reply);
    EXPECT_EQ(OBJSYS_GetFileBuffer(), c.size);
  }
}

}  // namespace
