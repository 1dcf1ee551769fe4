// IspClass's methods called from another machine through the socket test driver (both ends in this process): the
// answers byte for byte, the level the text runs at, and blocks whose text runs past their payload.
#include "modules/objsys/remote/remote.h"

#include <chrono>
#include <filesystem>
#include <fstream>

#include "module_test.h"
#include "probe_test.h"
#include "modules/isp/evaluate/access.h"
#include "modules/objsys/machine/machine.h"
#include "modules/objsys/update/update.h"
#include "modules/objsys/transfer/transfer.h"
#include "support/testdriver.h"

namespace {

using namespace isp_module;

// Grants every machine the system level, as the check does for one that has checked in.
uint32_t GrantSystem(OBJSYS_MethodBlock *, uint32_t, OBJSYS_ObjectIdClass *, uint32_t *granted) {
  *granted = OBJSYS_LevelSystem;
  return 1;
}

// Grants every machine the user level, as the check does for one that checked in with a user's rights.
uint32_t GrantUser(OBJSYS_MethodBlock *, uint32_t, OBJSYS_ObjectIdClass *, uint32_t *granted) {
  *granted = OBJSYS_LevelUser;
  return 1;
}

// This process is both machines: a block sent to 10.0.0.2 comes back in as if from 10.0.0.1. Remote access is on
// with a password, protection off: a machine that has not checked in gets in at the user level.
class IspRemote : public IspModuleTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(IspModuleTest::SetUp());
    ASSERT_EQ(testdriver::Install(), 1u);
    ASSERT_TRUE(testdriver::LinkTwoMachines(fds));
    OBJSYS_SetAccess(1);
    OBJSYS_SetPassword("pw");
    OBJSYS_SetProtected(0);
    ASSERT_EQ(Shell("~/AddObject O IspClass;"), 1u);
    o = Id("~/O");
    remote = OBJSYS_InitObjectIdParts(1, testdriver::Address(2), 0, o.handle);
    capture.clear();
  }
  void TearDown() override {
    OBJSYS_SetSecurityCheckHook(OBJSYS_CheckSecurityLevel);
    testdriver::CloseLinks();
    testdriver::Remove();
    EXPECT_EQ(Shell("~/DelObject O;"), 1u);
    OBJSYS_SetPassword(nullptr);
    OBJSYS_SetAccess(1);
    IspModuleTest::TearDown();
  }
  bool Exists(const char *name) { return std::filesystem::exists(dir / name); }

  int fds[2] = {-1, -1};
  OBJSYS_ObjectIdClass o{}, remote{};
};

TEST_F(IspRemote, AnswersTravelBackThroughTheDriver) {
  const struct {
    const char *method;
    const char *text;
    std::string payload;
  } cases[] = {
      {"StringEvaluate", "x = 1 + 2", std::string("3", 2)},
      {"ToExpression", "1 + 2", std::string("Plus[1,2]", 10)},
      {"NetEvaluate", "x",
       std::string("\x00\xFE"
                   "Ev3\0",
                   6)},
      {"NetEvaluate", "f[", std::string("Error at line 1 col 3\n", 23)},
      {"BinEvaluate", "{x, 2.5, True, y, False}", Words({3, FloatBits(2.5f), 1, 0})},
      {"BinEvaluate", "f[", ""},
  };
  for (const auto &c : cases) {
    const Answer a = Call(remote, c.method, c.text, OBJSYS_LevelUser);
    ASSERT_TRUE(a.present) << c.text << capture.text();
    EXPECT_EQ(a.payload, c.payload) << c.method << " " << c.text;
    EXPECT_EQ(a.header.nameHash, OBJSYS_GetHashCode(c.method, (uint32_t)std::strlen(c.method))) << c.text;
    EXPECT_NE(a.header.flags & OBJSYS_BlockAnswer, 0) << c.text;
  }
  capture.clear();
  EXPECT_TRUE(Call(remote, "ConEvaluate", "x * 2", OBJSYS_LevelUser).present);
  EXPECT_EQ(capture.text(), "\n 6\n");
}

TEST_F(IspRemote, TextRunsAtTheLevelOfItsCaller) {
  const struct {
    const char *label;
    bool remoteCaller;
    bool granted;  // the security check grants the system level
    uint8_t level;
    bool reaches;  // System and Put may reach outside
  } cases[] = {
      {"local", false, false, OBJSYS_LevelSystem, true},
      {"local, user-level line", false, false, OBJSYS_LevelUser, true},
      {"peer not checked in", true, false, OBJSYS_LevelSystem, false},
      {"peer granted the system level", true, true, OBJSYS_LevelSystem, true},
      {"granted peer asking at the user level", true, true, OBJSYS_LevelUser, false},
  };
  int n = 0;
  for (const auto &c : cases) {
    OBJSYS_SetSecurityCheckHook(c.granted ? GrantSystem : OBJSYS_CheckSecurityLevel);
    const std::string sys = "sys" + std::to_string(++n), put = "put" + std::to_string(n);
    // A list: the second element is evaluated even when the first fails.
    const std::string text = "{System[\"touch " + sys + "\"], Put[1, \"" + put + "\"]}";
    capture.clear();
    const Answer a = Call(c.remoteCaller ? remote : o, "StringEvaluate", text.c_str(), c.level);
    ASSERT_TRUE(a.present) << c.label;
    EXPECT_EQ(Exists(sys.c_str()), c.reaches) << c.label << "\n" << capture.text();
    EXPECT_EQ(Exists(put.c_str()), c.reaches) << c.label << "\n" << capture.text();
    EXPECT_EQ(countOf(capture.text(), "access denied"), c.reaches ? 0 : 2) << c.label << "\n" << capture.text();
  }
  // The level ends with the call: this thread evaluates at the system level again.
  EXPECT_EQ(ISP_GetEvaluationLevel(), (uint32_t)OBJSYS_LevelSystem);
}

TEST_F(IspRemote, MethodCallsFromTheTextCallAtTheLevelOfItsCaller) {
  ASSERT_EQ(isp_probe::AddProbeClasses(), 1u);
  ASSERT_EQ(Shell("~/AddObject P ProbeClass;"), 1u);
  const struct {
    const char *label;
    bool remoteCaller;
    bool granted;
    uint8_t level;
    int secrets;       // how often the system-level method ran: CallMethod calls at the user level
    uint8_t rawLevel;  // the level bits of the raw block that reached the user-level method
  } cases[] = {
      {"local", false, false, OBJSYS_LevelSystem, 1, OBJSYS_LevelSystem},
      {"peer not checked in", true, false, OBJSYS_LevelSystem, 0, OBJSYS_LevelUser},
      {"peer granted the system level", true, true, OBJSYS_LevelSystem, 1, OBJSYS_LevelSystem},
  };
  // Each call in a text of its own: a failed call does not keep the others from running.
  const char *texts[] = {"CallMethod[GetObject[\"~/P\"], \"Secret\"]",
                         "CallMethodRaw[GetObject[\"~/P\"], \"Secret\", 1]",
                         "CallMethod[GetObject[\"~/P\"], \"Echo\"]",
                         "CallMethodRaw[GetObject[\"~/P\"], \"Record\", 2]"};
  for (const auto &c : cases) {
    OBJSYS_SetSecurityCheckHook(c.granted ? GrantSystem : OBJSYS_CheckSecurityLevel);
    isp_probe::State() = isp_probe::Seen{};
    capture.clear();
    for (const char *text : texts)
      ASSERT_TRUE(Call(c.remoteCaller ? remote : o, "StringEvaluate", text, c.level).present) << c.label;
    EXPECT_EQ(isp_probe::State().secrets, c.secrets) << c.label << "\n" << capture.text();
    EXPECT_EQ(isp_probe::State().echoes, 1) << c.label << "\n" << capture.text();
    EXPECT_EQ(isp_probe::State().records, 1) << c.label << "\n" << capture.text();
    EXPECT_EQ(isp_probe::State().flags & OBJSYS_BlockLevelMask, c.rawLevel) << c.label;
    EXPECT_EQ(countOf(capture.text(), "CallMethod, Method call failed.\n"), 1) << c.label;
    EXPECT_EQ(countOf(capture.text(), "CallMethodRaw, Method call failed.\n"), c.secrets ? 0 : 1) << c.label;
  }
  EXPECT_EQ(Shell("~/DelObject P;"), 1u);
  EXPECT_EQ(isp_probe::RemoveProbeClasses(), 1u);
}

TEST_F(IspRemote, AReceivedTextThatRunsPastItsPayloadIsRefused) {
  alignas(8) uint8_t storage[64] = {};
  OBJSYS_MethodBlock *block = new (storage) OBJSYS_MethodBlock;
  const char text[] = "q = 1";
  OBJSYS_InitBlock(block, "StringEvaluate", OBJSYS_BlockHeaderSize + 5, 0, 0, OBJSYS_LevelUser);
  std::memcpy(OBJSYS_GetBlockPayload(block), text, 5);  // no terminating zero
  block->target = o.handle;
  ASSERT_TRUE(testdriver::SendFrame(*testdriver::FindLink(testdriver::Address(2)), block, OBJSYS_BlockHeaderSize + 5));
  for (int i = 0; i < 20 && countOf(capture.text(), "Text argument") == 0; i++) testdriver::Wait(10);
  EXPECT_EQ(countOf(capture.text(), "IspClass_StringEvaluate, Text argument does not end inside the method block.\n"),
            1)
      << capture.text();
  EXPECT_EQ(Eval("q", o), "q");
}

TEST_F(IspRemote, CodeAPeerStoresNeverRunsAboveThePeersLevel) {
  ASSERT_EQ(Shell("~/AddObject U IspInterfaceClass;"), 1u);
  const OBJSYS_ObjectIdClass u = Id("~/U");
  const OBJSYS_ObjectIdClass remoteU = OBJSYS_InitObjectIdParts(1, testdriver::Address(2), 0, u.handle);
  // A global function that local scripts call.
  ASSERT_EQ(Global("Tool = Function[1]; Tool[]"), "1");
  const struct {
    const char *label;
    bool checkedIn;
  } peers[] = {{"peer not checked in", false}, {"peer checked in at the user level", true}};
  for (const auto &peer : peers) {
    OBJSYS_SetSecurityCheckHook(peer.checkedIn ? GrantUser : OBJSYS_CheckSecurityLevel);
    capture.clear();
    const char *planted[] = {
        "UpdateFunction := System[\"touch planted-update\"]; SetDoUpdate[True]",
        "Helper = Function[System[\"touch planted-helper\"]]",
        "Tool = Function[System[\"touch planted-global\"]]",
        "count = 1; count = count + 1",
    };
    for (const char *text : planted) ASSERT_TRUE(Call(remoteU, "StringEvaluate", text, OBJSYS_LevelUser).present);
    // The peer's own object keeps what it stored; the global function stays the local one.
    EXPECT_EQ(Eval("count", u), "2") << peer.label;
    EXPECT_EQ(Global("Tool[]"), "1") << peer.label;
    // Frames run the planted update; local scripts call the planted helper, also after copying it.
    for (int frame = 0; frame < 3; frame++) OBJSYS_UpdateBase();
    Global("Context[GetObject[\"~/U\"], Helper[]]");
    Global("h = Context[GetObject[\"~/U\"], Helper]; h[]");
    Global("Context[GetObject[\"~/U\"], UpdateFunction[]]");
    for (const char *file : {"planted-update", "planted-helper", "planted-global"})
      EXPECT_FALSE(Exists(file)) << peer.label << ": " << file << "\n" << capture.text();
    // The planted update is refused once and switched off; the local calls are refused each.
    EXPECT_GE(countOf(capture.text(), "System, access denied.\n"), 4) << peer.label << "\n" << capture.text();
    EXPECT_EQ(countOf(capture.text(), "DoUpdate set to False.\n"), 1) << peer.label << "\n" << capture.text();
    EXPECT_EQ(countOf(capture.text(), "Set, access denied.\n"), 1) << peer.label << "\n" << capture.text();
    // Nothing of this stays at the user level: the local script reaches outside again.
    Global("System[\"touch local-again\"]");
    EXPECT_TRUE(Exists("local-again")) << peer.label;
    std::filesystem::remove(dir / "local-again");
    Eval("SetDoUpdate[False]", u);
  }
  EXPECT_EQ(Shell("~/DelObject U;"), 1u);
}

TEST_F(IspRemote, AStoredUpdateRefusedForItsLevelIsReportedOnceAndSwitchedOff) {
  ASSERT_EQ(Shell("~/AddObject U IspInterfaceClass;"), 1u);
  const OBJSYS_ObjectIdClass u = Id("~/U");
  const OBJSYS_ObjectIdClass remoteU = OBJSYS_InitObjectIdParts(1, testdriver::Address(2), 0, u.handle);
  ISP_SetUserBudgets(200000, 0, 0);
  const struct {
    const char *label;
    const char *text;
    const char *refusal;  // empty: the update is allowed and keeps running
  } cases[] = {
      {"a command", "UpdateFunction = Function[System[\"touch refused-update\"]]", "System, access denied.\n"},
      {"a global", "UpdateFunction := (EngineDirectory = \"elsewhere\")", "Set, access denied.\n"},
      {"a loop without end", "UpdateFunction := While[True, 1]",
       "Evaluation stopped, time budget of user-level text spent.\n"},
      {"its own counter", "n = 0; UpdateFunction := (n = n + 1)", ""},
  };
  const std::string switchedOff = "UpdateFunction of Root/Machine/U refused at its access level, DoUpdate set to False.\n";
  for (const auto &c : cases) {
    capture.clear();
    const std::string text = std::string(c.text) + "; SetDoUpdate[True]";
    ASSERT_TRUE(Call(remoteU, "StringEvaluate", text.c_str(), OBJSYS_LevelUser).present) << c.label;
    for (int frame = 0; frame < 1000; frame++) OBJSYS_UpdateBase();
    const bool refused = *c.refusal != 0;
    EXPECT_FALSE(Exists("refused-update")) << c.label;
    EXPECT_EQ(Eval("GetDoUpdate[]", u), refused ? "False" : "True") << c.label << "\n" << capture.text();
    if (refused) {
      EXPECT_EQ(countOf(capture.text(), c.refusal), 1) << c.label << "\n" << capture.text();
      EXPECT_EQ(countOf(capture.text(), switchedOff), 1) << c.label << "\n" << capture.text();
      EXPECT_LT(capture.text().size(), 10000u) << c.label;
    } else {
      EXPECT_EQ(Eval("n", u), "1000") << c.label << "\n" << capture.text();
      EXPECT_EQ(countOf(capture.text(), "UpdateFunction of"), 0) << c.label << "\n" << capture.text();
    }
    Eval("SetDoUpdate[False]", u);
  }
  // Switched on again, a refused update is reported once more and switched off again.
  capture.clear();
  ASSERT_TRUE(Call(remoteU, "StringEvaluate", "UpdateFunction := System[\"touch refused-update\"]; SetDoUpdate[True]",
                   OBJSYS_LevelUser).present);
  for (int frame = 0; frame < 10; frame++) OBJSYS_UpdateBase();
  EXPECT_EQ(countOf(capture.text(), switchedOff), 1) << capture.text();
  EXPECT_FALSE(Exists("refused-update"));
  // A local update is the system's own and reaches outside.
  capture.clear();
  Eval("UpdateFunction := System[\"touch local-update\"]; SetDoUpdate[True]", u);
  OBJSYS_UpdateBase();
  EXPECT_TRUE(Exists("local-update")) << capture.text();
  EXPECT_EQ(Eval("GetDoUpdate[]", u), "True");
  Eval("SetDoUpdate[False]", u);
  ISP_SetUserBudgets(OBJSYS_SyncTimeOut / 2, 0, 0);
  EXPECT_EQ(Shell("~/DelObject U;"), 1u);
}

TEST_F(IspRemote, TextAtTheUserLevelChangesOnlyItsOwnObject) {
  ASSERT_EQ(Shell("~/AddObject P IspClass;"), 1u);
  ASSERT_EQ(Shell("~/AddObject Opt IspOptionsClass;"), 1u);
  const OBJSYS_ObjectIdClass opt = Id("~/Opt");
  const OBJSYS_ObjectIdClass remoteOpt = OBJSYS_InitObjectIdParts(1, testdriver::Address(2), 0, opt.handle);
  const std::string directory = Global("EngineDirectory");
  ASSERT_EQ(Global("Counter = 0"), "0");
  const struct {
    const char *label;
    bool toOptions;  // sent to the options object, else to the peer's object O
    const char *text;
    const char *refusal;
  } cases[] = {
      {"a global definition", false, "EngineDirectory = \"elsewhere\"", "Set, access denied.\n"},
      {"a global's attributes", false, "SetAttributes[EngineDirectory, {Protected}]", "SetAttributes, access denied.\n"},
      {"another object's definition", false, "Context[GetObject[\"~/P\"], v] = 1", "Set, access denied.\n"},
      {"evaluation in another object", false, "Context[GetObject[\"~/P\"], w = 1]", "Context, access denied.\n"},
      {"the compiler's DoCompile", false, "Context[GetObject[\"~/Isp/Compiler\"], DoCompile := 1]",
       "Context, access denied.\n"},
      {"native code", false, "NCompile[x, x]", "NCompile, access denied.\n"},
      {"compiled code writing a global", false, "g = Compile[Function[Counter = 5]]; g[]",
       "Compile Set, access denied.\n"},
      {"the recursion limit", true, "SetRecursionLimit[3]", "SetRecursionLimit, access denied.\n"},
      {"the pool's growth", true, "SetPoolGrowGranuality[1000000000]", "SetPoolGrowGranuality, access denied.\n"},
      {"deleting the global context", false, "CallMethod[GetObject[\"~\"], \"DelObject\", \"Isp\"]",
       "DelObject, access denied.\n"},
      {"deleting the compiler's context", false, "CallMethod[GetObject[\"~/Isp\"], \"DelObject\", \"Compiler\"]",
       "DelObject, access denied.\n"},
  };
  for (const auto &c : cases) {
    capture.clear();
    ASSERT_TRUE(Call(c.toOptions ? remoteOpt : remote, "StringEvaluate", c.text, OBJSYS_LevelUser).present) << c.label;
    EXPECT_EQ(countOf(capture.text(), c.refusal), 1) << c.label << "\n" << capture.text();
  }
  // A DelObject block sent straight to the machine object is refused the same way.
  const OBJSYS_ObjectIdClass machine = Id("~");
  capture.clear();
  Call(OBJSYS_InitObjectIdParts(1, testdriver::Address(2), 0, machine.handle), "DelObject", "Isp", OBJSYS_LevelUser);
  EXPECT_EQ(countOf(capture.text(), "DelObject, access denied.\n"), 1) << capture.text();

  EXPECT_EQ(Global("EngineDirectory"), directory);
  EXPECT_EQ(Global("Counter"), "0");
  EXPECT_EQ(Global("Attributes[EngineDirectory]"), "List[]");
  EXPECT_EQ(Eval("{v, w}", Id("~/P")), "List[v,w]");
  EXPECT_EQ(Eval("GetRecursionLimit[]", opt), "1024");
  EXPECT_NE(Id("~/Isp").handle, 0u);
  EXPECT_NE(Id("~/Isp/Compiler").handle, 0u);
  // The peer's own object takes its definitions, Block and Context on itself included.
  const Answer own = Call(remote, "StringEvaluate", "mine = 5; Block[{t}, t = mine; Context[This, mine + t]]",
                          OBJSYS_LevelUser);
  EXPECT_EQ(Text(own), "10") << capture.text();
  EXPECT_EQ(Eval("mine", o), "5");
  EXPECT_EQ(Shell("~/DelObject Opt;"), 1u);
  EXPECT_EQ(Shell("~/DelObject P;"), 1u);
}

TEST_F(IspRemote, RunawayTextEndsByItsBudgetsWhileAnotherPeerIsAnswered) {
  // A second peer on a link of its own: calls to 10.0.0.3 come in from 10.0.0.4.
  int second[2] = {-1, -1};
  ASSERT_TRUE(testdriver::Pair(second));
  testdriver::AddLink(second[0], testdriver::Address(3), testdriver::Address(1));
  testdriver::AddLink(second[1], testdriver::Address(4), testdriver::Address(3));
  ASSERT_EQ(Shell("~/AddObject Q IspClass;"), 1u);
  const OBJSYS_ObjectIdClass other = OBJSYS_InitObjectIdParts(1, testdriver::Address(3), 0, Id("~/Q").handle);
  // The memory budgets stop their texts long before the time budget of 4 s would, however busy
  // the machine; the loop without end has 2 s.
  const uint64_t loopTime = 2000000, memoryTime = OBJSYS_SyncTimeOut * 4 / 5;
  const struct {
    const char *label;
    const char *text;
    const char *report;
    uint64_t time;
  } cases[] = {
      {"a loop without end", "While[True, 1]", "Evaluation stopped, time budget of user-level text spent.\n",
       loopTime},
      {"doubling with Join", "x = {1}; While[True, x = Join[x, x]]",
       "Evaluation stopped, memory budget of user-level text spent.\n", memoryTime},
      {"doubling with StringJoin", "s = \"ab\"; While[True, s = StringJoin[s, s]]",
       "Evaluation stopped, memory budget of user-level text spent.\n", memoryTime},
      {"compiling without end", "While[True, Compile[Function[#1 + 1]]]",
       "Evaluation stopped, memory budget of user-level text spent.\n", memoryTime},
  };
  for (const auto &c : cases) {
    ISP_SetUserBudgets(c.time, 200000, 4u << 20);
    capture.clear();
    OBJSYS_ObjectIdClass from = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), to = remote;
    ASSERT_EQ(OBJSYS_CallStringMethodAsyncId(&to, &from, "ConEvaluate", c.text, 0, OBJSYS_LevelUser), 1u) << c.label;
    // The second peer's call waits behind the runaway text and is still answered within its time-out.
    const Answer a = Call(other, "StringEvaluate", "1 + 2", OBJSYS_LevelUser);
    EXPECT_EQ(Text(a), "3") << c.label << "\n" << capture.text();
    EXPECT_EQ(countOf(capture.text(), c.report), 1) << c.label << "\n" << capture.text();
  }
  ISP_SetUserBudgets(OBJSYS_SyncTimeOut / 2, 4u << 20, 256u << 20);
  // Local text has no budget.
  EXPECT_EQ(Eval("n = 0; While[n < 100000, n = n + 1]; n", o), "100000");
  EXPECT_EQ(Shell("~/DelObject Q;"), 1u);
}

}  // namespace

namespace {

// The resident set of this process, in KiB.
long ResidentKiB() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// The doubling bombs from a peer, while a second peer's call waits behind them. At the default
// budgets a round ends within a bound (generous, so that a loaded machine passes; a round that
// copies past its budgets takes several times as long), and nothing of it is printed. With a
// memory budget small enough that it, not the time, stops every round however slow the machine,
// six rounds hold no more than the first: what a stopped round held went back to the pool.
TEST_F(IspRemote, DoublingBombsStopInTimeAndReuseWhatTheyHeld) {
  int second[2] = {-1, -1};
  ASSERT_TRUE(testdriver::Pair(second));
  testdriver::AddLink(second[0], testdriver::Address(3), testdriver::Address(1));
  testdriver::AddLink(second[1], testdriver::Address(4), testdriver::Address(3));
  ASSERT_EQ(Shell("~/AddObject Q IspClass;"), 1u);
  const OBJSYS_ObjectIdClass other = OBJSYS_InitObjectIdParts(1, testdriver::Address(3), 0, Id("~/Q").handle);
  const char *bombs[] = {"jj = {1}; While[True, jj = Join[jj, jj]]", "ss = \"ab\"; While[True, ss = StringJoin[ss, ss]]"};
  const double bound = 4.0 * (double)OBJSYS_SyncTimeOut / 2 / 1e6;
  // One round: the seconds until the second peer's answer came.
  auto round = [&](const char *report) {
    for (const char *bomb : bombs) {
      capture.clear();
      const auto sent = std::chrono::steady_clock::now();
      OBJSYS_ObjectIdClass from = OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot), to = remote;
      ASSERT_EQ(OBJSYS_CallStringMethodAsyncId(&to, &from, "ConEvaluate", bomb, 0, OBJSYS_LevelUser), 1u);
      const Answer a = Call(other, "StringEvaluate", "1 + 2", OBJSYS_LevelUser);
      const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
      EXPECT_EQ(Text(a), "3") << bomb << "\n" << capture.text();
      EXPECT_LT(waited, bound) << bomb;
      EXPECT_EQ(countOf(capture.text(), report), 1) << bomb << "\n" << capture.text();
      // The failed steps of a stopped evaluation may hold all that its budget allowed: none is printed.
      EXPECT_LT(capture.text().size(), 1000u) << bomb;
    }
  };
  round(" budget of user-level text spent.\n");

  // The time budget as long as the second peer's call can wait, so that the memory budget is
  // what stops each round.
  ISP_SetUserBudgets(OBJSYS_SyncTimeOut * 4 / 5, 1u << 17, 16u << 20);
  round("memory budget of user-level text spent.\n");
  const uint32_t poolAfterFirst = ISP_GetPoolSize();
  const long afterFirst = ResidentKiB();
  for (int n = 2; n <= 6; n++) round("memory budget of user-level text spent.\n");
  const long afterSixth = ResidentKiB();
  ISP_SetUserBudgets(OBJSYS_SyncTimeOut / 2, 4u << 20, 256u << 20);
  EXPECT_LT((double)ISP_GetPoolSize(), 1.2 * (double)poolAfterFirst);
#ifndef __SANITIZE_ADDRESS__
  // The sanitizer's allocator keeps freed blocks aside for a while by design: the process's own
  // figure only counts without it.
  EXPECT_LT((double)afterSixth, 1.2 * (double)afterFirst) << afterFirst << " KiB after one round, " << afterSixth;
#else
  (void)afterFirst;
  (void)afterSixth;
#endif
  EXPECT_EQ(Shell("~/DelObject Q;"), 1u);
}

}  // namespace
