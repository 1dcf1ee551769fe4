// One machine and hand-made blocks from other machines: registration and removal rules, kicks, the security check,
// check-in, the machine list and the chunk size.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <thread>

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
#include "support/temp_dir.h"
#include <memory>

namespace {

using namespace machine_fixture;

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Machine "A" with links to two machines that the test plays by hand: X at 10.0.0.5 and Y at
// 10.0.0.6. What A sends them is read from the other ends of the links.
class MachineTable : public ::testing::Test {
 protected:
  int x[2] = {-1, -1}, y[2] = {-1, -1};
  std::unique_ptr<TempDir> temp;
  std::filesystem::path dir;

  void SetUp() override {
    temp = std::make_unique<TempDir>("machine_table", TempDir::Enter);
    ASSERT_TRUE(temp->Made());
    dir = temp->Dir();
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
    temp.reset();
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
  // Another address announcing X's name is refused, also while nobody is logged in on X: the
  // name, and the operator's log-in with its password, stay with X.
  Output().clear();
  Receive(6, 0x102, "AddMachine", "\"X\" true 0");
  EXPECT_TRUE(Has(Output(), "Machine \"X\" already exists.\n")) << Output();
  EXPECT_TRUE(SentTexts(y[1]).empty());
  EXPECT_EQ(Table().size(), 2u);
  EXPECT_EQ(+ChildId(1).addressWord, testdriver::Address(5));
  OBJSYS_SetCallClock([](uint64_t *stamp) {  // the log-in's call gives up at once
    static uint64_t now = 0;
    *stamp = now += OBJSYS_SyncTimeOut;
    return 1u;
  });
  RunRoot("LogIn", "X pw");
  OBJSYS_SetCallClock(nullptr);
  EXPECT_EQ(SentTexts(x[1]), std::vector<std::string>{"pw"});
  EXPECT_TRUE(SentTexts(y[1]).empty());

  // Names are cut to 63 characters.
  const std::string name63(63, 'n'), name70(70, 'm');
  Register(7, 0x300, name63.c_str());
  Register(8, 0x300, name70.c_str());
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

  // Another machine may make A forget only itself, and may not kick (even checked in).
  Register(6, 0x200, "Y");
  SetAccess(2, 1, 0);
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
  OBJSYS_ObjectIdClass local = OBJSYS_MakeLocalObjectId(0),
                       remote = OBJSYS_InitObjectIdParts(1, testdriver::Address(5), 0, 9);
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

// The call clock of the tests below: five times the real time, so that the 5-second time-out
// passes in one second.
uint32_t FastClock(uint64_t *stamp) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  *stamp = 5 * static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
  return 1;
}

// Writes a frame into the link end fd as the machine there would send it.
void SendFrom(int fd, OBJSYS_MethodBlock *block) {
  testdriver::Link link;
  link.fd = fd;
  ASSERT_TRUE(testdriver::SendFrame(link, block, OBJSYS_BlockHeaderSize + block->length));
}

OBJSYS_MethodBlock *StringBlock(const char *method, const char *text, uint32_t level, uint32_t source,
                                uint32_t target = OBJSYS_HandleRoot) {
  OBJSYS_MethodBlock *block = nullptr;
  OBJSYS_InitStringBlock(&block, method, text, 0, level);
  block->source = source;
  block->target = target;
  return block;
}

// A GetObjectId from a machine whose driver has no channel-1 record here (an answer cannot be
// adjusted for it) fails that one request; the engine goes on.
TEST_F(MachineTable, GetObjectIdForADriverWithoutItsChannelOneFailsOnlyThatRequest) {
  Register(5, 0x100, "X");
  SetAccess(1, 1, 0);
  SentTexts(x[1]);
  OBJSYS_TransferDriverRecord one = testdriver::Record(1);
  OBJSYS_RemoveTransferDriver(&one);
  const uint32_t network = PathId("~/Network").handle, machine = PathId("~").handle;
  for (uint32_t target : {static_cast<uint32_t>(OBJSYS_HandleRoot), machine}) {
    SCOPED_TRACE(target);
    Output().clear();
    Receive(5, 0x100, "GetObjectId", target == machine ? "Network" : "Machine", 0, target);
    EXPECT_TRUE(Has(Output(), "Error, Developer, Transfer driver with id 1 not found.\n")) << Output();
    EXPECT_FALSE(Has(Output(), "Fatal")) << Output();
  }
  EXPECT_TRUE(SentTexts(x[1]).empty());  // no id went out unadjusted
  ASSERT_EQ(OBJSYS_InstallTransferDriver(&one), 1u);
  EXPECT_NE(network, 0u);
}

// Shortcut changes from another machine need its check-in, and never touch or shadow what this
// machine named itself; from this machine they work as before.
TEST_F(MachineTable, ShortcutsFromAnotherMachineNeedItsCheckInAndNeverShadowLocalNames) {
  OBJSYS_SetProtected(0);  // every block passes the check at user level; the handlers decide
  Register(5, 0x100, "X");
  const uint32_t network = PathId("~/Network").handle, console = PathId("~/Console").handle;
  Output().clear();
  Receive(5, 0x100, "AddShortCut", "Network Root/A/Console", 1);
  Receive(5, 0x100, "DelShortCut", "~", 1);
  EXPECT_EQ(countOf(Output(), "Shortcuts may only be changed by a machine that has checked in.\n"), 2) << Output();
  EXPECT_EQ(PathId("~").handle, PathId("/Root/A").handle);

  SetAccess(1, 1, 1);  // X checked in; this machine logged in there, so the name "X" is X's
  Output().clear();
  for (const char *name : {"Network", "X", "~", "Free"})
    Receive(5, 0x100, "AddShortCut", (std::string(name) + " Root/A/Console").c_str(), 1);
  EXPECT_FALSE(Has(Output(), "Error")) << Output();
  // Local names win: the child, the machine, the local shortcut; only a free name is the peer's.
  EXPECT_EQ(PathId("~/Network").handle, network);
  EXPECT_EQ(PathId("~").handle, PathId("/Root/A").handle);
  EXPECT_EQ(PathId("X").handle, ChildId(1).handle);
  EXPECT_EQ(+PathId("X").addressWord, testdriver::Address(5));
  EXPECT_EQ(PathId("Free").handle, console);
  EXPECT_EQ(PathId("~/Free").handle, console);
  // The peer removes its own shortcuts, not this machine's.
  Output().clear();
  Receive(5, 0x100, "DelShortCut", "~", 1);
  Receive(5, 0x100, "DelShortCut", "~", 1);
  EXPECT_TRUE(Has(Output(), "Shortcut \"~\" not found.\n")) << Output();
  EXPECT_EQ(PathId("~").handle, PathId("/Root/A").handle);
  // This machine's own changes are unchanged.
  EXPECT_EQ(RunRoot("AddShortCut", "Here Root/A/Console"), 1u);
  EXPECT_EQ(PathId("Here").handle, console);
  EXPECT_EQ(RunRoot("DelShortCut", "Here"), 1u);
  EXPECT_EQ(RunRoot("DelShortCut", "Free"), 1u);
}

TEST_F(MachineTable, TheShortcutListIsCappedAndPeersGetOnlyAPart) {
  OBJSYS_SetProtected(0);
  Register(5, 0x100, "X");
  SetAccess(1, 1, 0);
  for (uint32_t i = 0; i < OBJSYS_PeerShortcutCap; i++)
    Receive(5, 0x100, "AddShortCut", ("p" + std::to_string(i) + " Root/A").c_str(), 1);
  Output().clear();
  Receive(5, 0x100, "AddShortCut", "onemore Root/A", 1);
  EXPECT_TRUE(Has(Output(), "Shortcut list is full.\n")) << Output();
  EXPECT_FALSE(OBJSYS_FindPeerShortcut("onemore", nullptr));
  // This machine still has the rest of the list, up to its cap ("~" is the first entry).
  const uint32_t room = OBJSYS_ShortcutListCap - OBJSYS_PeerShortcutCap - 1;
  for (uint32_t i = 0; i < room; i++)
    ASSERT_EQ(RunRoot("AddShortCut", ("l" + std::to_string(i) + " Root").c_str()), 1u);
  Output().clear();
  EXPECT_EQ(RunRoot("AddShortCut", "full Root"), 0u);
  EXPECT_TRUE(Has(Output(), "Shortcut list is full.\n")) << Output();
  EXPECT_EQ(RunRoot("DelShortCut", "l0"), 1u);
  EXPECT_EQ(RunRoot("AddShortCut", "again Root"), 1u);
}

// A Ping that another machine asks for waits at most the time-out for its echo, however busily
// that machine keeps the call alive with blocks of its own.
TEST_F(MachineTable, APeerCannotHoldTheThreadWithSignsOfLife) {
  Register(5, 0x100, "X");
  SetAccess(1, 1, 1);
  OBJSYS_SetCallClock(FastClock);
  std::atomic<bool> stop{false};
  std::thread alive([&] {
    // Two seconds of blocks from X's Machine object, ten of the call clock's.
    for (int i = 0; i < 200 && !stop; i++) {
      OBJSYS_MethodBlock *block = StringBlock("Nothing", "", 1, 0x100);
      SendFrom(x[1], block);
      MEM_FreeMem(&block);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  uint64_t start = 0, end = 0;
  FastClock(&start);
  Output().clear();
  Receive(5, 0x100, "Ping", "X", 1);
  FastClock(&end);
  stop = true;
  alive.join();
  OBJSYS_SetCallClock(nullptr);
  EXPECT_TRUE(Has(Output(), "Failed to call echo.\n")) << Output();
  EXPECT_LT(end - start, 8 * 1000000u);  // the time-out, not the peer, ended the wait
}

// A burst of Ping requests, each handed in while the one before waits for its echo, nests no
// deeper than the limit; the requests beyond it fail at once.
TEST_F(MachineTable, NestedWaitsForOtherMachinesAreBounded) {
  Register(5, 0x100, "X");
  SetAccess(1, 1, 1);
  SentTexts(x[1]);
  constexpr uint32_t burst = 40;
  for (uint32_t i = 0; i < burst; i++) {
    OBJSYS_MethodBlock *block = StringBlock("Ping", "X", 1, 0x100);
    SendFrom(x[1], block);
    MEM_FreeMem(&block);
  }
  // Time stands almost still until the whole burst is in, then every wait runs out.
  static uint64_t now;
  now = 0;
  OBJSYS_SetCallClock([](uint64_t *stamp) {
    *stamp = now += testdriver::Get().received >= burst ? 1000000 : 1;
    return 1u;
  });
  testdriver::Get().received = 0;
  Output().clear();
  Receive(5, 0x100, "Ping", "X", 1);
  OBJSYS_SetCallClock(nullptr);
  EXPECT_EQ(testdriver::Get().received, burst);
  EXPECT_EQ(SentTexts(x[1]).size(), +OBJSYS_MaxNestedRemoteWaits);  // one Echo per waiting call
  EXPECT_EQ(countOf(Output(), "Too many nested synchronous calls.\n"),
            static_cast<int>(burst + 1 - OBJSYS_MaxNestedRemoteWaits))
      << Output();
}

// The sanitizer's free hook, where the test build has one: every block freed while a secret is
// set is searched for it, so a holder of a password that is freed without being wiped is seen.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, size_t),
                                                         void (*)(const volatile void *)) __attribute__((weak));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void *) __attribute__((weak));
std::atomic<const char *> secret{nullptr};
std::atomic<int> secretsFreed{0};
void OnMalloc(const volatile void *, size_t) {}
void OnFree(const volatile void *pointer) {
  const char *word = secret.load();
  if (word == nullptr || pointer == nullptr) return;
  const char *bytes = const_cast<const char *>(static_cast<const volatile char *>(pointer));
  if (memmem(bytes, __sanitizer_get_allocated_size(pointer), word, strlen(word)) != nullptr) secretsFreed++;
}

TEST_F(MachineTable, PasswordsAreWipedBeforeTheirStorageIsFreed) {
  static const bool hooked = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                             __sanitizer_get_allocated_size != nullptr &&
                             __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  if (!hooked) GTEST_SKIP() << "no sanitizer allocator hooks in this build";
  OBJSYS_SetPassword("Sx7-wordQ");
  Register(5, 0x100, "X");
  // CheckIn from X with the password: the handler's words hold it.
  OBJSYS_MethodBlock *block = StringBlock("CheckIn", "Sx7-wordQ", 0, 0x100);
  OBJSYS_ObjectIdClass from = OBJSYS_InitObjectIdParts(1, testdriver::Address(5), 0, 0);
  secretsFreed = 0;
  secret = "Sx7-wordQ";
  OBJSYS_ReceiveMethodBlock(&from, block, OBJSYS_BlockHeaderSize + block->length);
  secret = nullptr;
  MEM_FreeMem(&block);
  EXPECT_EQ(Table()[1], "X ra1 la1 hops0");
  EXPECT_EQ(secretsFreed.load(), 0);
  // LogIn at X with the password (X does not answer): the command's words and the CheckIn call.
  OBJSYS_SetCallClock([](uint64_t *stamp) {
    static uint64_t now = 0;
    *stamp = now += OBJSYS_SyncTimeOut;
    return 1u;
  });
  secret = "Sx7-wordQ";
  RunRoot("LogIn", "X Sx7-wordQ");
  secret = nullptr;
  OBJSYS_SetCallClock(nullptr);
  EXPECT_EQ(SentTexts(x[1]).back(), "Sx7-wordQ");
  EXPECT_EQ(secretsFreed.load(), 0);
}

// A received file replaces one of the same name, and the sender reports success only for a
// file that the receiving side has put in place.
TEST_F(MachineTable, PutFileReplacesAFileOfTheSameNameAndReportsOnlyWhatIsInPlace) {
  const OBJSYS_ObjectIdClass network = PathId("~/Network");
  std::filesystem::create_directories("one");
  std::filesystem::create_directories("two");
  std::ofstream("one/f", std::ios::binary) << "first copy";
  std::ofstream("two/f", std::ios::binary) << "second, longer copy";
  for (const char *path : {"one/f", "two/f"}) {
    SCOPED_TRACE(path);
    Replies().clear();
    EXPECT_EQ(Call(network, "PutFile", (std::string("A ") + path).c_str()), 1u) << Output();
    EXPECT_EQ(Replies(), std::string("\nSuccesfully sent \"") + path + "\".\n");
  }
  std::ifstream in("received/f", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "second, longer copy");
  // A directory in the way: the file cannot be put under its name, and the sender says so.
  std::filesystem::create_directories("received/g");
  std::ofstream("g", std::ios::binary) << "data";
  Replies().clear();
  Output().clear();
  EXPECT_EQ(Call(network, "PutFile", "A g"), 0u);
  EXPECT_TRUE(Has(Output(), "Failed to close remote file.\n")) << Output();
  EXPECT_EQ(Replies(), "");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("received"), std::filesystem::directory_iterator()), 2);
}

// Names with control characters are refused; a machine that checks out or is kicked takes its
// unclosed transfers with it, so they cannot hold every slot.
TEST_F(MachineTable, UnclosedTransfersGoWithTheirMachine) {
  OBJSYS_SetProtected(0);
  Register(5, 0x100, "X");
  Register(6, 0x200, "Y");
  const uint32_t network = PathId("~/Network").handle;
  auto create = [&](uint8_t n, uint32_t handle, const char *name) {
    OBJSYS_CreateFileBlock block("CreateFile");
    strncpy(reinterpret_cast<char *>(block.data), name, sizeof(block.data) - 1);
    block.target = network;
    block.source = handle;
    block.syncId = 5;
    block.flags = static_cast<uint8_t>(block.flags & ~OBJSYS_BlockAsync);
    OBJSYS_ObjectIdClass from = OBJSYS_InitObjectIdParts(1, testdriver::Address(n), 0, 0);
    OBJSYS_ReceiveMethodBlock(&from, &block, sizeof(block));
    uint8_t frame[4 + 28];
    if (recv(n == 5 ? x[1] : y[1], frame, sizeof(frame), MSG_DONTWAIT) != static_cast<ssize_t>(sizeof(frame)))
      return -1;
    return static_cast<int>(reinterpret_cast<OBJSYS_ValueBlock *>(frame + 4)->value);
  };
  auto parts = [] {
    int n = 0;
    if (std::filesystem::exists("received"))
      for (const auto &entry : std::filesystem::directory_iterator("received"))
        n += entry.path().extension() == ".part";
    return n;
  };
  Receive(5, 0x100, "CheckIn", "");
  Receive(6, 0x200, "CheckIn", "");
  SentTexts(x[1]);
  SentTexts(y[1]);
  for (const char *name : {"a\nb", "tab\there", "del\x7f", "\r"}) EXPECT_EQ(create(5, 0x100, name), 0) << name;
  EXPECT_EQ(parts(), 0);
  for (uint32_t i = 0; i < OBJSYS_ReceiveFilesOpen; i++)
    EXPECT_GT(create(5, 0x100, ("f" + std::to_string(i)).c_str()), 0);
  EXPECT_EQ(create(6, 0x200, "y"), 0);  // every slot is X's
  EXPECT_EQ(parts(), +OBJSYS_ReceiveFilesOpen);
  Receive(5, 0x100, "CheckOut", "");
  EXPECT_EQ(parts(), 0);
  EXPECT_GT(create(6, 0x200, "y"), 0);
  EXPECT_EQ(RunRoot("Kick", "Y false"), 1u);
  EXPECT_EQ(parts(), 0);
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
      // Before its check-in a machine reaches only the Root's registration and log-in methods
      // and answers to this machine's calls.
      {"root, unregistered", 1, 1, "pw", 0, 0, 9, "ObjectList", root, false, 0, OBJSYS_LevelUser},
      {"root, not checked in", 1, 1, "pw", 0, 1, 5, "AddShortCut", root, false, 0, OBJSYS_LevelUser},
      {"root, not checked in, ping", 1, 1, "pw", 0, 0, 5, "Ping", root, false, 0, OBJSYS_LevelUser},
      {"root peer method", 1, 1, "pw", 0, 0, 9, "CheckIn", root, false, 1, OBJSYS_LevelSystem},
      {"root, registration", 1, 1, "pw", 0, 0, 5, "AddMachine", root, false, 1, OBJSYS_LevelSystem},
      {"root, answer", 1, 1, "pw", 0, 0, 5, "", root, true, 1, OBJSYS_LevelUser},
      {"root, checked in", 1, 1, "pw", 1, 0, 5, "ObjectList", root, false, 1, OBJSYS_LevelSystem},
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
  // The lock-out runs on the call clock, which runs whatever modules are loaded.
  static uint64_t now;
  now = 1000000;
  OBJSYS_SetCallClock([](uint64_t *stamp) {
    *stamp = now;
    return 1u;
  });
  for (const char *wrong : {"", "pw pw", "PW", "p", "pwx"}) EXPECT_EQ(checkIn(5, wrong), 0) << wrong;
  EXPECT_EQ(checkIn(5, "pw"), 0);  // X is not heard for a while
  EXPECT_EQ(Table()[1], "X ra0 la0 hops0");
  EXPECT_EQ(checkIn(6, "pw"), 1);  // Y is not held up by X's failures
  now += OBJSYS_CheckInLockTime;
  EXPECT_EQ(checkIn(5, "pw"), 1);  // heard again once the lock time has passed
  Receive(5, 0x100, "CheckOut", "");
  SentTexts(x[1]);
  OBJSYS_SetCallClock(nullptr);
  EXPECT_FALSE(Has(Output(), "pw")) << Output();
  // Unprotected, every registered machine checks in; unregistered ones never.
  OBJSYS_SetProtected(0);
  OBJSYS_CleanupLogin();
  EXPECT_EQ(checkIn(5, "anything"), 1);
  Receive(7, 0x100, "CheckIn", "pw");
  EXPECT_EQ(Table().size(), 3u);
}

// A check-in belongs to the channel that made it: the same machine's blocks on another connection
// of its address, in its datagrams or handed in without a channel are not checked in; a failed
// check-in or a check-out from another channel leaves it standing.
TEST_F(MachineTable, ACheckInHoldsOnlyOnTheChannelThatMadeIt) {
  OBJSYS_SetPassword("pw");
  OBJSYS_SetProtected(1);
  Register(5, 0x100, "X");
  SentTexts(x[1]);
  const uint32_t machine = PathId("~").handle;
  struct Channel {
    const char *what;
    int driverChannel;  // -1: handed in without a channel
    uint64_t connection;
  };
  const Channel first{"connection 7", 1, 7}, second{"connection 8 of the same address", 1, 8},
      datagrams{"datagrams", 0, 0}, unnamed{"no channel", -1, 0};
  auto receive = [&](const Channel &c, const char *method, const char *text, uint32_t target) {
    OBJSYS_MethodBlock *block = nullptr;
    ASSERT_EQ(OBJSYS_InitStringBlock(&block, method, text, 0, OBJSYS_LevelSystem), 1u);
    block->target = target;
    block->source = 0x100;
    OBJSYS_ObjectIdClass from = OBJSYS_InitObjectIdParts(1, testdriver::Address(5), 0, 0);
    const uint32_t size = OBJSYS_BlockHeaderSize + block->length;
    if (c.driverChannel < 0)
      OBJSYS_ReceiveMethodBlock(&from, block, size);
    else
      OBJSYS_ReceiveMethodBlockOn(&from, block, size, static_cast<uint32_t>(c.driverChannel), c.connection);
    MEM_FreeMem(&block);
  };
  // Which channels' blocks pass to an object other than the Root.
  auto passing = [&] {
    std::string open;
    for (const Channel *c : {&first, &second, &datagrams, &unnamed}) {
      Output().clear();
      receive(*c, "Echo", "", machine);
      if (!Has(Output(), "Remote access denied.\n")) open += std::string(open.empty() ? "" : ", ") + c->what;
    }
    SentTexts(x[1]);
    return open;
  };
  const struct {
    const Channel &from;
    const char *method, *text;
    const char *open;  // the channels checked in afterwards
  } steps[] = {
      {first, "CheckIn", "pw", "connection 7"},
      {second, "CheckIn", "wrong", "connection 7"},
      {datagrams, "CheckOut", "", "connection 7"},
      {unnamed, "CheckOut", "", "connection 7"},
      {first, "CheckOut", "", ""},
      {datagrams, "CheckIn", "pw", "datagrams"},
      {second, "CheckIn", "pw", "connection 8 of the same address"},
  };
  EXPECT_EQ(passing(), "");
  for (const auto &step : steps) {
    SCOPED_TRACE(std::string(step.method) + " " + step.text + " on " + step.from.what);
    receive(step.from, step.method, step.text, OBJSYS_HandleRoot);
    EXPECT_EQ(passing(), step.open);
  }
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
  // The partial transfer was closed and not put under the name: nothing of it is left.
  EXPECT_FALSE(std::filesystem::exists("received/" + std::string(31, 'L')));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("received"), std::filesystem::directory_iterator()), 0);
}

TEST_F(MachineTable, ObjectListShowsOneLinePerMachine) {
  OBJSYS_SetProtected(0);
  Replies().clear();
  EXPECT_EQ(RunRoot("ObjectList", ""), 1u);
  EXPECT_EQ(Replies(), "A, access yes, password no\n");
  // Without a password every remote block is refused, and the list says so.
  OBJSYS_SetPassword(nullptr);
  Replies().clear();
  EXPECT_EQ(RunRoot("ObjectList", ""), 1u);
  EXPECT_EQ(Replies(), "A, access no, password no\n");
  OBJSYS_SetPassword("pw");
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
  EXPECT_EQ(Replies(),
            "A, access yes, password no\nX, driver \"Test socket\", 10.0.0.5, la no, ra no, hops 0, ping -3\n");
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
