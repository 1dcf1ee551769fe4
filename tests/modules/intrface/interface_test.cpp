// The interface objects on the pipe, with clients written here: answers and their order, unknown
// methods, ignored handles, empty payloads, the user level of a pipe client, clients that leave
// in the middle of a block or state too much, several objects and clients at once, and the
// clean-up with and without a client.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "modules/intrface/intrface.h"
#include "modules/isp/module_test.h"
#include "modules/objsys/transfer/transfer.h"
#include "support/objsys_setup.h"
#include "support/temp_dir.h"

namespace {

using isp_module::IspModuleTest;

bool WaitFor(const std::function<bool()> &condition, int milliseconds = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

// A block as a client writes it: header fields and payload.
std::string Block(const char *method, const std::string &payload, uint8_t flags = 1, uint32_t syncId = 77,
                  uint32_t target = 0, uint32_t source = 0) {
  OBJSYS_MethodBlock header{};
  header.nameHash = OBJSYS_GetHashCode(method, static_cast<uint32_t>(strlen(method)));
  header.length = static_cast<uint32_t>(payload.size());
  header.syncId = syncId;
  header.target = target;
  header.source = source;
  header.flags = flags;
  return std::string(reinterpret_cast<const char *>(&header), sizeof header) + payload;
}
std::string Zeroed(const std::string &text) { return text + std::string(1, '\0'); }

// A client on the pipe's socket.
class Client {
 public:
  Client() : fd_(PLAT_OpenPipeClient(INTERFACE_PipeName)) {}
  ~Client() { Close(); }
  bool Connected() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  bool Write(const std::string &bytes) {
    return fd_ >= 0 && send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Exactly count bytes, or fewer when the time ran out or the engine closed the connection.
  std::string Read(size_t count, int milliseconds = 10000) {
    std::string bytes;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (bytes.size() < count) {
      const int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      pollfd wait{fd_, POLLIN, 0};
      if (left <= 0 || poll(&wait, 1, left) != 1) break;
      char buffer[4096];
      const ssize_t got = recv(fd_, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
      if (got <= 0) break;
      bytes.append(buffer, static_cast<size_t>(got));
    }
    return bytes;
  }
  // The next block, which must be an answer: the client reads one block for each it wrote.
  bool Answer(OBJSYS_MethodBlock *header, std::string *payload, int milliseconds = 10000) {
    const std::string head = Read(sizeof *header, milliseconds);
    if (head.size() != sizeof *header) return false;
    memcpy(header, head.data(), sizeof *header);
    *payload = Read(header->length, milliseconds);
    return payload->size() == header->length && (header->flags & OBJSYS_BlockAnswer);
  }
  // True when nothing more has come.
  bool Quiet(int milliseconds = 200) {
    pollfd wait{fd_, POLLIN, 0};
    return poll(&wait, 1, milliseconds) == 0;
  }
  // True when the engine closed the connection (a read sees the end).
  bool Ended(int milliseconds = 10000) {
    pollfd wait{fd_, POLLIN, 0};
    if (poll(&wait, 1, milliseconds) != 1) return false;
    char byte;
    return recv(fd_, &byte, 1, MSG_PEEK) <= 0;  // the end, or a reset when bytes were left unread
  }

 private:
  int fd_;
};

uint32_t ResultOf(const std::string &payload) {
  uint32_t result = ~0u;
  if (payload.size() == 5) memcpy(&result, payload.data() + 1, 4);
  return result;
}

class InterfaceTest : public IspModuleTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime.Made());
    setenv("XDG_RUNTIME_DIR", runtime.Dir().c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(IspModuleTest::SetUp());
    ASSERT_EQ(EXT_AddModule("intrface", EXT_ModeStrict), 1u) << capture.text();
    capture.clear();
  }
  void TearDown() override {
    EXPECT_EQ(EXT_DelModule("intrface", EXT_ModeStrict), 1u) << capture.text();
    IspModuleTest::TearDown();
    unsetenv("XDG_RUNTIME_DIR");
  }
  // Adds an interface object under "~"; 1 once it has started.
  static uint32_t AddInterface(const char *name) {
    return Shell(std::string("~/AddObject ") + name + " InterfaceClass;") && Id((std::string("~/") + name).c_str()).handle;
  }
  static uint32_t DelInterface(const char *name) { return Shell(std::string("~/DelObject ") + name + ";"); }
  bool Printed(const std::string &text, int times = 1) {
    return WaitFor([&] { return countOf(capture.text(), text) >= times; });
  }
  TempDir runtime{"interface"};
};

TEST_F(InterfaceTest, ABlockIsAnsweredByTheAutomaticAcknowledge) {
  ASSERT_EQ(AddInterface("Pipe"), 1u) << capture.text();
  Client client;
  ASSERT_TRUE(client.Connected());
  capture.clear();
  // Target and source handles are the client's own business: the call goes to the object.
  ASSERT_TRUE(client.Write(Block("MethodList", "", 1, 77, 0x12345678, 0x9ABCDEF0)));
  EXPECT_TRUE(Printed("\nInterface connection established.\n")) << capture.text();
  OBJSYS_MethodBlock header{};
  std::string payload;
  ASSERT_TRUE(client.Answer(&header, &payload)) << capture.text();
  EXPECT_EQ(header.nameHash, OBJSYS_GetHashCode("", 0));
  EXPECT_EQ(header.length, 5u);
  EXPECT_NE(header.syncId, 77u) << "the call got an id of the engine's";
  EXPECT_EQ(header.flags & (OBJSYS_BlockAnswer | OBJSYS_BlockAsync | OBJSYS_BlockChannel),
            OBJSYS_BlockAnswer | OBJSYS_BlockChannel);
  EXPECT_EQ(payload[0], 0);
  EXPECT_EQ(ResultOf(payload), 1u);
  EXPECT_TRUE(client.Quiet()) << "the answer is the one block that comes";
  EXPECT_TRUE(Printed("MethodList")) << "the method list goes to the engine's text output";

  // Two blocks before reading: two answers in their order; an unknown method answers 0; a
  // system-level method is refused to a client that asked for the system level.
  const struct {
    std::string block;
    uint32_t result;
  } calls[] = {
      {Block("NoSuchMethod", Zeroed("x")), 0},
      {Block("MethodList", "", 0), 1},
      {Block("GetObjectId", "", 0), 0},
      {Block("Startup", "", 0), 0},
  };
  std::string all;
  for (const auto &call : calls) all += call.block;
  ASSERT_TRUE(client.Write(all));
  uint32_t lastId = header.syncId;
  for (const auto &call : calls) {
    ASSERT_TRUE(client.Answer(&header, &payload)) << capture.text();
    EXPECT_EQ(ResultOf(payload), call.result);
    EXPECT_NE(header.syncId, lastId);
    lastId = header.syncId;
  }
  EXPECT_TRUE(client.Quiet());
  EXPECT_TRUE(Printed("Access to method \"GetObjectId\" denied.\n")) << capture.text();
  client.Close();
  EXPECT_TRUE(Printed("\nInterface connection terminated.\n")) << capture.text();
  capture.clear();
  EXPECT_EQ(DelInterface("Pipe"), 1u);
  EXPECT_FALSE(capture.contains("Client still connected")) << capture.text();
}

// Text from the pipe runs at the user level: it prints, but it does not reach outside the language.
TEST_F(InterfaceTest, ScriptTextFromAClientRunsAtTheUserLevel) {
  ASSERT_EQ(AddInterface("Pipe"), 1u) << capture.text();
  Client client;
  OBJSYS_MethodBlock header{};
  std::string payload;
  ASSERT_TRUE(client.Write(Block("ConEvaluate", Zeroed("Print[\"from the pipe\"]"), 0)));
  ASSERT_TRUE(client.Answer(&header, &payload)) << capture.text();
  EXPECT_EQ(ResultOf(payload), 1u);
  EXPECT_TRUE(Printed("from the pipe")) << capture.text();
  const std::string marker = (runtime.Dir() / "ran").string();
  ASSERT_TRUE(client.Write(Block("ConEvaluate", Zeroed("System[\"touch " + marker + "\"]"), 0)));
  ASSERT_TRUE(client.Answer(&header, &payload)) << capture.text();
  EXPECT_TRUE(Printed("System, access denied.\n")) << capture.text();
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(DelInterface("Pipe"), 1u);
}

TEST_F(InterfaceTest, AClientThatLeavesOrStatesTooMuchEndsOnlyItsConnection) {
  ASSERT_EQ(AddInterface("Pipe"), 1u) << capture.text();
  OBJSYS_MethodBlock header{};
  std::string payload;
  {
    Client partial;
    const std::string block = Block("MethodList", Zeroed("abc"));
    ASSERT_TRUE(partial.Write(block.substr(0, 10)));
    ASSERT_TRUE(Printed("\nInterface connection established.\n"));
  }
  EXPECT_TRUE(Printed("\nInterface connection terminated.\n")) << capture.text();
  {
    Client large;
    std::string block = Block("MethodList", "");
    const uint32_t tooLong = INTERFACE_MaxPayload + 1;
    memcpy(&block[4], &tooLong, 4);
    ASSERT_TRUE(large.Write(block + "more bytes that are never read"));
    EXPECT_TRUE(large.Ended()) << capture.text();
    EXPECT_TRUE(Printed("INTERFACE_ReceiveBlock, Block too large, 16777217 payload bytes.\n")) << capture.text();
    EXPECT_TRUE(Printed("\nInterface connection terminated.\n", 2)) << capture.text();
  }
  Client next;
  ASSERT_TRUE(next.Write(Block("MethodList", "")));
  ASSERT_TRUE(next.Answer(&header, &payload)) << capture.text();
  EXPECT_EQ(ResultOf(payload), 1u);
  EXPECT_EQ(DelInterface("Pipe"), 1u);
}

TEST_F(InterfaceTest, TwoObjectsServeTwoClientsAndAThirdWaitsItsTurn) {
  ASSERT_EQ(AddInterface("PipeA"), 1u) << capture.text();
  ASSERT_EQ(AddInterface("PipeB"), 1u) << capture.text();
  OBJSYS_MethodBlock header{};
  std::string payload;
  Client first, second, third;
  for (Client *client : {&first, &second}) {
    ASSERT_TRUE(client->Write(Block("MethodList", "")));
    ASSERT_TRUE(client->Answer(&header, &payload)) << capture.text();
  }
  // Both objects are busy: the third client's block waits unread.
  ASSERT_TRUE(third.Write(Block("MethodList", "")));
  EXPECT_FALSE(third.Answer(&header, &payload, 300));
  // The first two are still served at the same time.
  for (Client *client : {&second, &first}) {
    ASSERT_TRUE(client->Write(Block("MethodList", "")));
    ASSERT_TRUE(client->Answer(&header, &payload)) << capture.text();
  }
  first.Close();
  ASSERT_TRUE(third.Answer(&header, &payload)) << capture.text();
  EXPECT_EQ(ResultOf(payload), 1u);
  capture.clear();
  EXPECT_EQ(DelInterface("PipeA"), 1u);
  EXPECT_EQ(DelInterface("PipeB"), 1u);
  EXPECT_EQ(countOf(capture.text(), "Warning, User, INTERFACE_Remove, Client still connected.\n"), 2) << capture.text();
  EXPECT_TRUE(second.Ended());
  EXPECT_TRUE(third.Ended());
}

TEST_F(InterfaceTest, CleanupStopsTheListenerWithOrWithoutAClient) {
  // Waiting for a client: stopped without a warning, the socket gone with the last instance.
  ASSERT_EQ(AddInterface("Pipe"), 1u) << capture.text();
  const std::filesystem::path socketPath = runtime.Dir() / "Tolvane_Engine_Interface";
  struct stat info {};
  ASSERT_EQ(lstat(socketPath.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode, static_cast<mode_t>(S_IFSOCK | 0600));
  capture.clear();
  EXPECT_EQ(DelInterface("Pipe"), 1u);
  EXPECT_FALSE(capture.contains("Client still connected")) << capture.text();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(socketPath)));

  // With a client: warned, disconnected.
  ASSERT_EQ(AddInterface("Pipe"), 1u) << capture.text();
  Client client;
  OBJSYS_MethodBlock header{};
  std::string payload;
  ASSERT_TRUE(client.Write(Block("MethodList", "")));
  ASSERT_TRUE(client.Answer(&header, &payload));
  capture.clear();
  EXPECT_EQ(DelInterface("Pipe"), 1u);
  EXPECT_TRUE(capture.contains("Warning, User, INTERFACE_Remove, Client still connected.\n")) << capture.text();
  EXPECT_TRUE(client.Ended());

  // A start-up that cannot make the pipe: no object, nothing to close.
  setenv("XDG_RUNTIME_DIR", (runtime.Dir() / "missing").c_str(), 1);
  capture.clear();
  EXPECT_EQ(AddInterface("Broken"), 0u);
  EXPECT_TRUE(capture.contains("Error, Administrator, INTERFACE_Create, Failed to create named pipe.\n"))
      << capture.text();
  EXPECT_FALSE(capture.contains("Client still connected")) << capture.text();
  DelInterface("Broken");
  setenv("XDG_RUNTIME_DIR", runtime.Dir().c_str(), 1);
}

// A method that leaves its answer to someone else: it keeps whom to answer, and sends none.
struct LaterCall {
  std::atomic<bool> ran{false};
  OBJSYS_ObjectIdClass caller{};
  uint32_t handle = 0;
  uint32_t syncId = 0;
} later;

uint32_t AnswerLater(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
                     OBJSYS_MethodBlock *block) {
  later.caller = *source;
  later.handle = object->handle;
  later.syncId = block->syncId;
  block->flags |= OBJSYS_BlockAsync;  // no automatic acknowledge
  later.ran = true;
  return 1;
}

// Sends the kept caller a text answer of the kept call, as another thread of the engine would.
void AnswerNow(const char *text) {
  OBJSYS_MethodBlock *answer = nullptr;
  ASSERT_EQ(OBJSYS_InitStringBlock(&answer, "Print", text, 1, OBJSYS_LevelUser), 1u);
  answer->syncId = later.syncId;
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(later.handle);
  EXPECT_EQ(OBJSYS_CallMethodAsyncId(&later.caller, &self, answer), 1u);
  MEM_FreeMem(&answer);
}

// The client waits for the answer that its call gets from another thread, and gets only that
// one; without an answer it gets the acknowledge of a failed call after the time-out, and an
// answer that comes after that is dropped. Either way the next block is answered in step.
TEST_F(InterfaceTest, AnAnswerFromAnotherThreadIsTheOneAnswerOrTheCallTimesOut) {
  OBJSYS_ClassRecord *interfaceClass = ObjsysClass("InterfaceClass");
  ASSERT_NE(interfaceClass, nullptr);
  ASSERT_EQ(OBJSYS_AddMethod(interfaceClass, "Later", AnswerLater, OBJSYS_LevelUser), 1u);
  ASSERT_EQ(AddInterface("Pipe"), 1u) << capture.text();
  Client client;
  OBJSYS_MethodBlock header{};
  std::string payload;

  ASSERT_TRUE(client.Write(Block("Later", "") + Block("MethodList", "")));
  ASSERT_TRUE(WaitFor([] { return later.ran.load(); }));
  EXPECT_TRUE(client.Quiet()) << "nothing before the answer, not the next block's";
  AnswerNow("answered later");
  AnswerNow("answered twice");
  ASSERT_TRUE(client.Answer(&header, &payload)) << capture.text();
  EXPECT_EQ(header.nameHash, OBJSYS_GetHashCode("Print", 5));
  EXPECT_EQ(payload, Zeroed("answered later"));
  EXPECT_EQ(header.flags & OBJSYS_BlockAsync, 0);
  ASSERT_TRUE(client.Answer(&header, &payload)) << capture.text();
  EXPECT_EQ(header.nameHash, OBJSYS_GetHashCode("", 0)) << "the next block's answer";
  EXPECT_EQ(ResultOf(payload), 1u);

  later.ran = false;
  ASSERT_TRUE(client.Write(Block("Later", "")));
  ASSERT_TRUE(WaitFor([] { return later.ran.load(); }));
  ASSERT_TRUE(client.Answer(&header, &payload, 20000)) << capture.text();
  EXPECT_EQ(header.syncId, later.syncId);
  EXPECT_EQ(ResultOf(payload), 0u);
  EXPECT_TRUE(Printed("Warning, Administrator, No answer before time out.\n")) << capture.text();
  AnswerNow("too late");
  ASSERT_TRUE(client.Write(Block("MethodList", "")));
  ASSERT_TRUE(client.Answer(&header, &payload)) << capture.text();
  EXPECT_EQ(header.nameHash, OBJSYS_GetHashCode("", 0));
  EXPECT_EQ(ResultOf(payload), 1u);
  EXPECT_TRUE(client.Quiet());
  client.Close();
  EXPECT_EQ(DelInterface("Pipe"), 1u);
  OBJSYS_DelMethod(interfaceClass, "Later", AnswerLater, OBJSYS_LevelUser);
}

TEST_F(InterfaceTest, TheModuleInstallsThePipeDriverForBothChannels) {
  for (uint32_t channel = 0; channel < 2; channel++) {
    const OBJSYS_TransferDriverRecord &driver = OBJSYS_TransferDriverPtr[2 * INTERFACE_DriverId + channel];
    EXPECT_EQ(driver.installed, 1u) << channel;
    EXPECT_STREQ(driver.name, "Interface pipe");
  }
}

}  // namespace
