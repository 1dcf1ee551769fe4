// IspClass's methods called from another machine through the socket test driver (both ends in this process): the
// answers byte for byte, the level the text runs at, and blocks whose text runs past their payload.
#include "modules/objsys/remote/remote.h"

#include <filesystem>

#include "module_test.h"
#include "probe_test.h"
#include "modules/isp/evaluate/access.h"
#include "modules/objsys/machine/machine.h"
#include "modules/objsys/transfer/transfer.h"
#include "support/testdriver.h"

namespace {

using namespace isp_module;

// Grants every machine the system level, as the check does for one that has checked in.
uint32_t GrantSystem(OBJSYS_MethodBlock *, uint32_t, OBJSYS_ObjectIdClass *, uint32_t *granted) {
  *granted = OBJSYS_LevelSystem;
  return 1;
}

// This process is both machines: a block sent to 10.0.0.2 comes back in as if from 10.0.0.1. Remote access is on
// with a password, protection off: a machine that has not checked in gets in at the user level.
class IspRemote : public IspModuleTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(IspModuleTest::SetUp());
    ASSERT_EQ(testdriver::Install(), 1u);
    ASSERT_TRUE(testdriver::Pair(fds));
    testdriver::AddLink(fds[0], testdriver::Address(2), testdriver::Address(1));
    testdriver::AddLink(fds[1], testdriver::Address(1), testdriver::Address(2));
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

}  // namespace
