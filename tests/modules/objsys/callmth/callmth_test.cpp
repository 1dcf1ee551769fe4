// Method calls: synchronous and asynchronous calls, class-chain dispatch, access, answers, stale handles and the
// time-out.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include "support/capture.h"
#include "kernel/kernel.h"
#include "modules/cputime/cputime.h"
#include "kernel/memory/memory.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/class/class.h"
#include "modules/objsys/handle/handle.h"
#include "modules/objsys/method/method.h"
#include "modules/objsys/reply/reply.h"
#include "support/objsys_setup.h"

namespace {

std::vector<std::string> trace;  // what the handlers did, in order

const char *Text(const OBJSYS_MethodBlock *block) {
  const char *text = OBJSYS_GetBlockString(block);
  return text ? text : "";
}

uint32_t ParentWho(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *classRecord,
                   OBJSYS_MethodBlock *) {
  trace.push_back(std::string("Who@") + classRecord->name);
  return 1;
}
// Extends the parent's Who: runs it first through the parent of the class it was found in.
uint32_t ChildWho(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                  OBJSYS_MethodBlock *block) {
  const uint32_t parent = OBJSYS_CallLocalClassMethod(object, source, classRecord->parent, block);
  trace.push_back(std::string("Who@") + classRecord->name);
  return parent;
}
uint32_t Fail(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  trace.push_back("Fail");
  return 0;
}
uint32_t Secret(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  trace.push_back("Secret");
  return 1;
}
// Answers the call itself; no automatic acknowledge may follow.
uint32_t Answer(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                OBJSYS_MethodBlock *block) {
  trace.push_back("Answer");
  return OBJSYS_PrintAckDefine(source, object, classRecord, block, "done\n");
}
// Replies a line to the caller, then succeeds.
uint32_t Tell(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
              OBJSYS_MethodBlock *block) {
  trace.push_back(std::string("Tell:") + Text(block));
  return OBJSYS_PrintDefine(source, object, classRecord, block, "hello\n");
}
std::atomic<int> inside{0};
std::atomic<int> overlaps{0};
std::mutex idsLock;
std::set<uint32_t> syncIds;  // the synchronous-call ids that Busy saw
uint32_t Busy(OBJSYS_ObjectRecord *, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *block) {
  {
    std::lock_guard<std::mutex> guard(idsLock);
    syncIds.insert(block->syncId);
  }
  if (inside.fetch_add(1) != 0) overlaps++;
  std::this_thread::sleep_for(std::chrono::microseconds(200));
  inside.fetch_sub(1);
  return 1;
}

// Hands its answer to another thread, which sends it before the handler returns: the answer is
// there before the call can wait for it.
uint32_t Handoff(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                 OBJSYS_MethodBlock *block) {
  trace.push_back("Handoff");
  block->flags |= OBJSYS_BlockAsync;  // answered by the other thread, without an acknowledge
  OBJSYS_ObjectIdClass caller = *source;
  std::thread([&] { OBJSYS_PrintAckDefine(&caller, object, classRecord, block, "later\n"); }).join();
  return 1;
}
// Has another thread send its caller an answer that no call waits for, then returns.
uint32_t Stray(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *,
               OBJSYS_MethodBlock *block) {
  trace.push_back("Stray");
  OBJSYS_ValueBlock stray("", 1);
  stray.flags = OBJSYS_BlockAnswer | OBJSYS_BlockAsync | OBJSYS_BlockChannel;
  stray.syncId = block->syncId + 1;
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  OBJSYS_ObjectRecord *receiver = OBJSYS_LookupObjectHandle(source->handle);
  std::thread([&] { OBJSYS_CallLocalMethod(receiver, &self, &stray); }).join();
  return 1;
}

uint32_t Hash(const char *name) { return OBJSYS_GetHashCode(name, (uint32_t)strlen(name)); }

// Parent (Who, Fail, Secret at system level, Answer, Tell, Print, Busy, the local-only Update)
// and Child (its own Who); a caller of class Parent and a target of class Child, made by hand
// and registered in the handle table.
class CallTest : public ::testing::Test {
 protected:
  OBJSYS_ObjectRecord caller{}, target{};
  OBJSYS_ClassRecord *parent = nullptr, *child = nullptr;

  void SetUp() override {
    trace.clear();
    ClearRecorded();
    ASSERT_EQ(ObjsysCreateCore(), 1u);
    ASSERT_EQ(ObjsysAddClass("Parent", nullptr,
                             {{"Who", ParentWho, 1},
                              {"Fail", Fail, 1},
                              {"Secret", Secret, 0},
                              {"Answer", Answer, 1},
                              {"Tell", Tell, 1},
                              {"Print", RecordingPrint, 1},
                              {"Busy", Busy, 1},
                              {"Handoff", Handoff, 1},
                              {"Stray", Stray, 1},
                              {"Update", Secret, 1}},
                             &parent),
              1u);
    ASSERT_EQ(ObjsysAddClass("Child", "Parent", {{"Who", ChildWho, 1}}, &child), 1u);
    Make(&caller, parent);
    Make(&target, child);
  }
  void TearDown() override {
    OBJSYS_SetCallClock(nullptr);
    OBJSYS_SetRemoteCallHooks(nullptr, nullptr);
    for (OBJSYS_ObjectRecord *o : {&caller, &target}) {
      OBJSYS_ReleaseObjectHandle(o->handle);
      OBJSYS_ExitObjectRecord(o);
    }
    EXPECT_EQ(ObjsysDestroyCore(), 1u);
  }
  static void Make(OBJSYS_ObjectRecord *object, OBJSYS_ClassRecord *classRecord) {
    ASSERT_EQ(OBJSYS_InitObjectRecord(object, classRecord), 1u);
    object->handle = OBJSYS_RegisterObjectHandle(object);
    ASSERT_NE(object->handle, 0u);
  }
  OBJSYS_ObjectIdClass Id(const OBJSYS_ObjectRecord &object) { return OBJSYS_MakeLocalObjectId(object.handle); }
};

TEST_F(CallTest, SyncCallsAreAnsweredByTheHandlerOrTheAcknowledge) {
  struct Case {
    const char *method;
    uint8_t level;
    uint32_t result;
    const char *answerMethod;  // "" for the automatic acknowledge
    uint32_t acknowledged;     // the acknowledge's word
    std::vector<std::string> trace;
    std::string messages;
  } cases[] = {
      {"Who", 1, 1, "", 1, {"Who@Parent", "Who@Child"}, ""},
      {"Fail", 1, 0, "", 0, {"Fail"}, "Error, Administrator, Failed to call local method.\n"},
      {"Nothing", 0, 0, "", 0, {}, "Error, Administrator, Failed to call local method.\n"},
      {"Secret", 0, 1, "", 1, {"Secret"}, ""},
      {"Secret",
       1,
       0,
       "",
       0,
       {},
       "Warning, User, Access to method \"Secret\" denied.\nError, Administrator, Failed to call local method.\n"},
      {"Answer", 1, 1, "Print", 0, {"Answer"}, ""},
  };
  OBJSYS_ObjectIdClass to = Id(target);
  for (const Case &c : cases) {
    trace.clear();
    PrintCapture capture;
    OBJSYS_MethodBlock *answer = nullptr;
    EXPECT_EQ(OBJSYS_CallStringMethodSync(&to, &caller, c.method, "", c.level, &answer), c.result) << c.method;
    EXPECT_EQ(trace, c.trace) << c.method;
    EXPECT_EQ(capture.text(), c.messages) << c.method;
    ASSERT_NE(answer, nullptr) << c.method;
    EXPECT_EQ(answer->nameHash, Hash(c.answerMethod)) << c.method;
    EXPECT_TRUE(answer->flags & OBJSYS_BlockAnswer) << c.method;
    if (*c.answerMethod == 0) {
      ASSERT_EQ(answer->length, 5u);
      EXPECT_EQ(static_cast<OBJSYS_ValueBlock *>(answer)->value, c.acknowledged) << c.method;
      EXPECT_EQ(answer->flags & (OBJSYS_BlockLevelMask | OBJSYS_BlockAsync | OBJSYS_BlockChannel),
                OBJSYS_BlockAsync | OBJSYS_BlockChannel);
    } else {
      EXPECT_STREQ(Text(answer), "done\n");
    }
    EXPECT_EQ(RecordedText(), "") << c.method;  // answers are stored, never dispatched to the caller
    OBJSYS_ReleaseBlock(answer);
  }
  // Without an answer out the answer is freed inside the call.
  EXPECT_EQ(OBJSYS_CallStringMethodSync(&to, &caller, "Who", "", 1, nullptr), 1u);
}

TEST_F(CallTest, AsyncCallsRunWithoutAcknowledgeAndRepliesReachTheCaller) {
  OBJSYS_ObjectIdClass to = Id(target);
  PrintCapture capture;
  EXPECT_EQ(OBJSYS_CallStringMethodAsync(&to, &caller, "Tell", "a b", 0, 1), 1u);
  EXPECT_EQ(OBJSYS_CallStringMethodAsync(&to, &caller, "Fail", "", 0, 1), 0u);
  EXPECT_EQ(trace, (std::vector<std::string>{"Tell:a b", "Fail"}));
  EXPECT_EQ(RecordedText(), "hello\n");
  EXPECT_EQ(capture.text(), "");  // no stray acknowledge ("Sync entry not found.")
  // A reply during a synchronous call reaches the caller as well, before the acknowledge.
  ClearRecorded();
  OBJSYS_MethodBlock *answer = nullptr;
  EXPECT_EQ(OBJSYS_CallStringMethodSync(&to, &caller, "Tell", "x", 1, &answer), 1u);
  EXPECT_EQ(RecordedText(), "hello\n");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->nameHash, Hash(""));
  OBJSYS_ReleaseBlock(answer);
  // An answer for which no call waits is dropped.
  OBJSYS_ValueBlock late("", 1);
  late.flags |= OBJSYS_BlockAnswer;
  late.syncId = 12345;
  OBJSYS_ObjectIdClass from = Id(target);
  capture.clear();
  EXPECT_EQ(OBJSYS_CallLocalMethod(&caller, &from, &late), 0u);
  EXPECT_EQ(capture.text(), "Warning, Administrator, Sync entry not found.\n");
}

// A call finds its method again after every change of a table on the class's chain, whichever
// thread made it: an override added and removed, a method removed and added at another level.
TEST_F(CallTest, CallsFollowEveryChangeOfTheMethodTables) {
  OBJSYS_ObjectIdClass to = Id(target);
  ASSERT_EQ(OBJSYS_AddMethod(parent, "Shade", ParentWho, 1), 1u);
  struct Step {
    std::function<void()> change;
    uint32_t result;
    std::vector<std::string> trace;
    std::string messages;
  } steps[] = {
      {[] {}, 1, {"Who@Parent"}, ""},
      {[&] { std::thread([&] { ASSERT_EQ(OBJSYS_AddMethod(child, "Shade", Secret, 1), 1u); }).join(); },
       1,
       {"Secret"},
       ""},
      {[&] { ASSERT_EQ(OBJSYS_DelMethod(child, "Shade", Secret, 1), 1u); }, 1, {"Who@Parent"}, ""},
      {[&] {
         ASSERT_EQ(OBJSYS_DelMethod(parent, "Shade", ParentWho, 1), 1u);
         ASSERT_EQ(OBJSYS_AddMethod(parent, "Shade", ParentWho, 0), 1u);
       },
       0,
       {},
       "Warning, User, Access to method \"Shade\" denied.\n"},
      {[&] { ASSERT_EQ(OBJSYS_DelMethod(parent, "Shade", ParentWho, 0), 1u); }, 0, {}, ""},
  };
  for (size_t i = 0; i < std::size(steps); i++) {
    steps[i].change();
    for (int call = 0; call < 2; call++) {  // the second call finds what the first looked up
      trace.clear();
      PrintCapture capture;
      EXPECT_EQ(OBJSYS_CallStringMethodAsync(&to, &caller, "Shade", "", 0, 1), steps[i].result) << i;
      EXPECT_EQ(trace, steps[i].trace) << i;
      EXPECT_EQ(capture.text(), steps[i].messages) << i;
    }
  }
}

TEST_F(CallTest, LookUpsOfManyClassesMadeInTurnEachReachTheirOwnMethod) {
  // More classes than the thread remembers look-ups, each with its own Who, called in every
  // order of two: each call runs the method its class has now, before and after every table
  // changed.
  constexpr int Classes = 40;
  std::vector<OBJSYS_ClassRecord *> classes(Classes);
  std::vector<OBJSYS_ObjectRecord> objects(Classes);
  for (int i = 0; i < Classes; i++) {
    const std::string name = "Many" + std::to_string(i);
    ASSERT_EQ(ObjsysAddClass(name.c_str(), "Parent", {{"Who", ParentWho, 1}}, &classes[i]), 1u);
    Make(&objects[i], classes[i]);
  }
  OBJSYS_ValueBlock who("Who", 0);
  auto expectEveryPair = [&](const std::string &prefix, bool named) {
    for (int i = 0; i < Classes; i++)
      for (int j = 0; j < Classes; j++)
        for (int k : {i, j, i, j}) {
          trace.clear();
          OBJSYS_ObjectIdClass to = Id(objects[k]);
          ASSERT_EQ(OBJSYS_CallMethodAsync(&to, &caller, &who), 1u) << i << " " << j;
          const std::string expected = named ? prefix + classes[k]->name : prefix;
          ASSERT_EQ(trace, std::vector<std::string>{expected}) << i << " " << j;
        }
  };
  expectEveryPair("Who@", true);
  // Without their own Who, every class runs the one of Parent.
  for (OBJSYS_ClassRecord *record : classes) ASSERT_EQ(OBJSYS_DelMethod(record, "Who", ParentWho, 1), 1u);
  expectEveryPair("Who@Parent", false);
  for (OBJSYS_ClassRecord *record : classes) ASSERT_EQ(OBJSYS_AddMethod(record, "Who", Secret, 1), 1u);
  expectEveryPair("Secret", false);
  for (OBJSYS_ObjectRecord &object : objects) {
    OBJSYS_ReleaseObjectHandle(object.handle);
    OBJSYS_ExitObjectRecord(&object);
  }
}

TEST_F(CallTest, StaleAndForgedHandlesFailCleanly) {
  OBJSYS_ObjectRecord gone{};
  Make(&gone, child);
  const uint32_t stale = gone.handle;
  ASSERT_EQ(OBJSYS_ReleaseObjectHandle(stale), 1u);
  OBJSYS_ExitObjectRecord(&gone);
  for (uint32_t handle : {stale, 0x00012345u, 0u}) {
    OBJSYS_ObjectIdClass to = OBJSYS_MakeLocalObjectId(handle);
    PrintCapture capture;
    OBJSYS_MethodBlock *answer = reinterpret_cast<OBJSYS_MethodBlock *>(&capture);
    EXPECT_EQ(OBJSYS_CallStringMethodSync(&to, &caller, "Who", "", 1, &answer), 0u) << handle;
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(capture.text(),
              "Error, Administrator, Invalid target object.\n"
              "Error, Administrator, Failed to call local method.\n")
        << handle;
    capture.clear();
    EXPECT_EQ(OBJSYS_CallStringMethodAsync(&to, &caller, "Who", "", 0, 1), 0u);
    EXPECT_EQ(capture.text(), "Error, Administrator, Invalid target object.\n");
  }
  EXPECT_TRUE(trace.empty());
  PrintCapture capture;
  EXPECT_EQ(OBJSYS_CallStringMethodSync(nullptr, &caller, "Who", "", 1, nullptr), 0u);
  EXPECT_EQ(OBJSYS_CallLocalClassMethod(&target, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(capture.text(), "Error, Administrator, Invalid target id for method \"Who\".\n");
}

// A clock that moves a fixed step on every read.
std::atomic<uint64_t> clockNow{0};
std::atomic<uint64_t> clockStep{0};
uint32_t SteppingClock(uint64_t *stamp) {
  *stamp = clockNow.fetch_add(clockStep.load());
  return 1;
}

// A remote machine whose object answers through the pump: it sends a sign of life on the
// pumps listed, and the acknowledge (carrying 0) on the given pump.
struct Remote {
  static inline OBJSYS_ObjectRecord *caller = nullptr;
  static inline uint32_t syncId = 0, pumps = 0, sends = 0, answerOnPump = 0;
  static inline std::vector<uint32_t> aliveOnPumps;
  static inline bool forge = false;  // another machine sends an answer with the call's id first
  static constexpr uint32_t Handle = 0x00C0FFEE;

  static uint32_t Send(OBJSYS_ObjectIdClass *, OBJSYS_ObjectIdClass *, OBJSYS_MethodBlock *block, uint32_t) {
    syncId = block->syncId;
    sends++;
    return 1;
  }
  static uint32_t Pump(uint32_t) {
    pumps++;
    OBJSYS_ObjectIdClass from = OBJSYS_InitObjectIdParts(3, 0x0100007F, 0, Handle);
    for (uint32_t p : aliveOnPumps)
      if (p == pumps) {
        OBJSYS_MethodBlock *print = nullptr;
        OBJSYS_InitStringBlock(&print, "Print", "still busy\n", 0, 1);
        OBJSYS_CallReceivedMethod(caller, &from, print, print->length + OBJSYS_BlockHeaderSize, 1);
        MEM_FreeMem(&print);
      }
    if (pumps == answerOnPump && forge) {
      OBJSYS_ValueBlock forged("", 1);
      forged.syncId = syncId;
      forged.flags = OBJSYS_BlockAnswer | OBJSYS_BlockAsync | OBJSYS_BlockChannel;
      OBJSYS_ObjectIdClass other = OBJSYS_InitObjectIdParts(3, 0x0200007F, 0, Handle);
      OBJSYS_CallReceivedMethod(caller, &other, &forged, sizeof(forged), 1);
    }
    if (pumps == answerOnPump) {
      OBJSYS_ValueBlock ack("", 0);
      ack.syncId = syncId;
      ack.flags = OBJSYS_BlockAnswer | OBJSYS_BlockAsync | OBJSYS_BlockChannel;
      OBJSYS_CallReceivedMethod(caller, &from, &ack, sizeof(ack), 1);
    }
    return 1;
  }
};

TEST_F(CallTest, RemoteCallsWaitForTheirAnswerUntilTheTimeOut) {
  OBJSYS_SetCallClock(&SteppingClock);
  OBJSYS_SetRemoteCallHooks(&Remote::Send, &Remote::Pump);
  Remote::caller = &caller;
  OBJSYS_ObjectIdClass to = OBJSYS_InitObjectIdParts(3, 0x0100007F, 0, Remote::Handle);
  struct Case {
    uint64_t step;
    std::vector<uint32_t> alive;
    uint32_t answerOnPump;
    uint32_t result;
    uint32_t pumps;
    std::string messages;
    bool forge;
  } cases[] = {
      // Nothing comes: the call gives up once 5 s have passed since it started.
      {1000000, {}, 0, 0, 4, "Warning, Administrator, No answer before time out.\n", false},
      // Signs of life keep the call waiting past 5 s; an acknowledge carrying 0 still makes it succeed.
      {1000000, {3, 6}, 9, 1, 9, "", false},
      // The answer arrives in time.
      {1000, {}, 2, 1, 2, "", false},
      // An answer with the call's id from a machine that was not called is dropped.
      {1000, {}, 2, 1, 2, "Warning, Administrator, Sync entry not found.\n", true},
  };
  for (const Case &c : cases) {
    clockNow = 0;
    clockStep = c.step;
    Remote::pumps = 0;
    Remote::sends = 0;
    Remote::aliveOnPumps = c.alive;
    Remote::answerOnPump = c.answerOnPump;
    Remote::forge = c.forge;
    ClearRecorded();
    PrintCapture capture;
    OBJSYS_MethodBlock *answer = nullptr;
    EXPECT_EQ(OBJSYS_CallStringMethodSync(&to, &caller, "Who", "", 1, &answer), c.result) << c.answerOnPump;
    EXPECT_EQ(Remote::sends, 1u);
    EXPECT_EQ(Remote::pumps, c.pumps) << c.answerOnPump;
    EXPECT_EQ(capture.text(), c.messages);
    EXPECT_EQ(countOf(RecordedText(), "still busy\n"), (int)c.alive.size());
    if (c.result) {
      ASSERT_NE(answer, nullptr);
      EXPECT_EQ(static_cast<OBJSYS_ValueBlock *>(answer)->value, 0u);
      OBJSYS_ReleaseBlock(answer);
    } else {
      EXPECT_EQ(answer, nullptr);
    }
  }
  // A late answer finds no waiting call.
  Remote::forge = false;
  PrintCapture capture;
  Remote::pumps = 0;
  Remote::answerOnPump = 1;
  Remote::aliveOnPumps.clear();
  Remote::Pump(1);
  EXPECT_EQ(capture.text(), "Warning, Administrator, Sync entry not found.\n");
  // Without a sender the call fails at once, without waiting.
  OBJSYS_SetRemoteCallHooks(nullptr, &Remote::Pump);
  Remote::pumps = 0;
  capture.clear();
  EXPECT_EQ(OBJSYS_CallStringMethodSync(&to, &caller, "Who", "", 1, nullptr), 0u);
  EXPECT_EQ(Remote::pumps, 0u);
  EXPECT_EQ(capture.text(), "Error, Administrator, Failed to request remote method call.\n");
}

// Two machines for waits that end by an answer stored outside the waiting call's own pump:
// "quick" (address 2) answers every call with an acknowledge carrying 0, at once inside the send
// or from a thread of its own; "mute" (address 1) never answers.
struct Answering {
  static constexpr uint32_t Quick = 0x0200007F, Mute = 0x0100007F, Handle = 0x00C0FFEE;
  static inline OBJSYS_ObjectRecord *caller = nullptr;
  static inline std::atomic<bool> fromThread{false};
  static inline std::atomic<uint32_t> pendingId{0};
  static inline std::atomic<bool> pending{false};
  static inline std::atomic<uint32_t> pumps{0};

  static void Acknowledge(uint32_t syncId) {
    OBJSYS_ValueBlock ack("", 0);
    ack.syncId = syncId;
    ack.flags = OBJSYS_BlockAnswer | OBJSYS_BlockAsync | OBJSYS_BlockChannel;
    OBJSYS_ObjectIdClass from = OBJSYS_InitObjectIdParts(3, Quick, 0, Handle);
    OBJSYS_CallReceivedMethod(caller, &from, &ack, sizeof(ack), 1);
  }
  static uint32_t Send(OBJSYS_ObjectIdClass *target, OBJSYS_ObjectIdClass *, OBJSYS_MethodBlock *block, uint32_t) {
    if (target->addressWord != Quick) return 1;
    if (!fromThread) {
      Acknowledge(block->syncId);  // before the call has begun to wait
    } else {
      pendingId = block->syncId;
      pending = true;
    }
    return 1;
  }
  static uint32_t Pump(uint32_t) {
    pumps++;
    return 1;
  }
};

std::atomic<uint64_t> manualNow{0};
uint32_t ManualClock(uint64_t *stamp) {
  *stamp = manualNow.load();
  return 1;
}

// A waiting call ends with its own answer whenever and from wherever it comes, and a wait that
// other calls' answers pass by still ends at its time-out.
TEST_F(CallTest, AWaitEndsWithItsOwnAnswerOrItsTimeOut) {
  OBJSYS_SetCallClock(&ManualClock);
  OBJSYS_SetRemoteCallHooks(&Answering::Send, &Answering::Pump);
  Answering::caller = &caller;
  manualNow = 0;
  OBJSYS_ObjectIdClass quick = OBJSYS_InitObjectIdParts(3, Answering::Quick, 0, Answering::Handle);
  OBJSYS_ObjectIdClass mute = OBJSYS_InitObjectIdParts(3, Answering::Mute, 0, Answering::Handle);
  std::atomic<bool> stop{false};
  // The driver's own thread: hands the answer in as soon as the call has gone out.
  std::thread receiver([&stop] {
    while (!stop) {
      if (Answering::pending.exchange(false))
        Answering::Acknowledge(Answering::pendingId);
      else
        std::this_thread::yield();
    }
  });
  for (const bool fromThread : {false, true}) {
    Answering::fromThread = fromThread;
    Answering::pumps = 0;
    PrintCapture capture;
    OBJSYS_MethodBlock *answer = nullptr;
    EXPECT_EQ(OBJSYS_CallStringMethodSync(&quick, &caller, "Who", "", 1, &answer), 1u) << fromThread;
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(static_cast<OBJSYS_ValueBlock *>(answer)->value, 0u);
    OBJSYS_ReleaseBlock(answer);
    EXPECT_EQ(capture.text(), "");
    // An answer stored before the wait began ends it before the first pump.
    if (!fromThread) {
      EXPECT_EQ(Answering::pumps.load(), 0u);
    }
  }

  // While a call to the mute machine waits, another thread's calls to the quick one are answered
  // one after another and the clock goes on; the waiting call takes none of those answers and
  // gives up once 5 s have passed since it began.
  PrintCapture capture;
  uint32_t muteResult = 2;
  std::atomic<bool> waited{false};
  std::thread waiter([&] {
    muteResult = OBJSYS_CallStringMethodSync(&mute, &caller, "Who", "", 1, nullptr);
    waited = true;
  });
  // The clock goes on until the waiting call gives up, however late its thread began; the bound
  // only keeps a wait that never ends from holding the test for ever.
  uint32_t calls = 0, answered = 0;
  for (; !waited && calls < 100000; calls++) {
    answered += OBJSYS_CallStringMethodSync(&quick, &caller, "Who", "", 1, nullptr);
    manualNow += 250000;
  }
  waiter.join();
  stop = true;
  receiver.join();
  EXPECT_TRUE(waited.load());
  EXPECT_GE(calls, 20u);  // at least the 5 s of the time-out passed on the call clock
  EXPECT_EQ(answered, calls);
  EXPECT_EQ(muteResult, 0u);
  EXPECT_EQ(capture.text(), "Warning, Administrator, No answer before time out.\n");
}

// A machine that takes every call and never answers; its driver is pumped (PumpNothing), or has a
// thread of its own, so that the waiting call only sleeps until another thread wakes it (Watch).
uint32_t SendNowhere(OBJSYS_ObjectIdClass *, OBJSYS_ObjectIdClass *, OBJSYS_MethodBlock *, uint32_t) { return 1; }
uint32_t PumpNothing(uint32_t) { return 1; }
uint32_t Watch(uint32_t) { return 0; }

// A machine whose driver thread hands every answer in a while after the call went out: the
// waits end at every moment, while the call still looks and pumps, as it goes to sleep, or
// asleep, and each takes its own answer.
struct Late {
  static inline OBJSYS_ObjectRecord *caller = nullptr;
  static inline std::mutex lock;
  static inline std::vector<std::pair<std::chrono::steady_clock::time_point, uint32_t>> due;
  static inline std::chrono::microseconds delay{0};
  static inline std::atomic<uint32_t> sleepingLooks{0};  // pumps of a call that sleeps between looks
  static inline std::atomic<uint32_t> drivers{0};        // drivers without a thread of their own

  static uint32_t Send(OBJSYS_ObjectIdClass *, OBJSYS_ObjectIdClass *, OBJSYS_MethodBlock *block, uint32_t) {
    std::lock_guard<std::mutex> guard(lock);
    due.emplace_back(std::chrono::steady_clock::now() + delay, block->syncId);
    return 1;
  }
  static uint32_t Pump(uint32_t everyDriver) {
    if (!everyDriver) sleepingLooks++;
    return drivers.load();
  }
};

TEST_F(CallTest, AnAnswerFromAnotherThreadEndsTheWaitAtAnyMoment) {
  OBJSYS_SetRemoteCallHooks(&Late::Send, &Late::Pump);
  Late::caller = &caller;
  Late::sleepingLooks = 0;
  std::atomic<bool> stop{false};
  std::thread driver([&stop] {
    while (!stop) {
      uint32_t syncId = 0;
      bool ready = false;
      {
        std::lock_guard<std::mutex> guard(Late::lock);
        if (!Late::due.empty() && Late::due.front().first <= std::chrono::steady_clock::now()) {
          syncId = Late::due.front().second;
          Late::due.erase(Late::due.begin());
          ready = true;
        }
      }
      if (!ready) {
        std::this_thread::yield();
        continue;
      }
      OBJSYS_ValueBlock ack("", 0);
      ack.value = syncId;  // the answer names its call
      ack.syncId = syncId;
      ack.flags = OBJSYS_BlockAnswer | OBJSYS_BlockAsync | OBJSYS_BlockChannel;
      OBJSYS_ObjectIdClass from = OBJSYS_InitObjectIdParts(3, 0x0100007F, 0, 0x00C0FFEE);
      OBJSYS_CallReceivedMethod(Late::caller, &from, &ack, sizeof(ack), 1);
    }
  });
  OBJSYS_ObjectIdClass to = OBJSYS_InitObjectIdParts(3, 0x0100007F, 0, 0x00C0FFEE);
  PrintCapture capture;
  // With a driver that only the waiting thread reads, the call looks and pumps for a while before
  // it sleeps between looks; with none, it sleeps at once. Either way the answer wakes it.
  for (uint32_t drivers : {1u, 0u}) {
    Late::drivers = drivers;
    Late::sleepingLooks = 0;
    for (int i = 0; i < 60; i++) {
      Late::delay = std::chrono::microseconds(i * 150);  // up to 9 ms: before and after the call begins to sleep
      OBJSYS_MethodBlock *answer = nullptr;
      ASSERT_EQ(OBJSYS_CallStringMethodSync(&to, &caller, "Who", "", 1, &answer), 1u) << drivers << " " << i;
      ASSERT_NE(answer, nullptr);
      EXPECT_EQ(static_cast<OBJSYS_ValueBlock *>(answer)->value, answer->syncId);
      OBJSYS_ReleaseBlock(answer);
    }
    if (drivers) {
      EXPECT_GT(Late::sleepingLooks.load(), 0u);  // some calls went to sleep and were woken
    }
  }
  stop = true;
  driver.join();
  EXPECT_EQ(capture.text(), "");
}

// A handler that hands its answer to another thread may have it sent before the call waits in
// the pending list: the call still gets it at once. An answer that no call takes is dropped
// with its message once no local call is in dispatch.
TEST_F(CallTest, AnAnswerSentBeforeTheCallWaitsIsKeptForIt) {
  OBJSYS_ObjectIdClass to = Id(target);
  PrintCapture capture;
  for (int i = 0; i < 3; i++) {
    OBJSYS_MethodBlock *answer = nullptr;
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(OBJSYS_CallStringMethodSync(&to, &caller, "Handoff", "", 1, &answer), 1u) << capture.text();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(OBJSYS_SyncTimeOut / 1000000))
        << "the call waited for its time-out";
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(Text(answer), "later\n");
    OBJSYS_ReleaseBlock(answer);
  }
  EXPECT_EQ(RecordedText(), "");
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(OBJSYS_CallStringMethodSync(&to, &caller, "Stray", "", 1, nullptr), 1u);
  EXPECT_EQ(capture.text(), "Warning, Administrator, Sync entry not found.\n");
  EXPECT_EQ(trace, (std::vector<std::string>{"Handoff", "Handoff", "Handoff", "Stray"}));
}

// Without the time-stamp clock (its module not started) and without a test clock the time-out
// runs on the kernel's own clock, and a stop request, the exit flag or a stop signal, ends a
// waiting call at once, also one that sleeps between its looks.
TEST_F(CallTest, TheTimeOutHoldsWithoutTheTimeStampAndAStopEndsTheWait) {
  ASSERT_EQ(TIME_GetCpuSpeed(), 0.0);
  alarm(60);  // a wait that never ends fails the test program
  OBJSYS_ObjectIdClass to = OBJSYS_InitObjectIdParts(3, 0x0100007F, 0, 0x00C0FFEE);
  const auto seconds = [](std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
  };
  // The call sleeps between its looks, pumping between two sleeps or only watching.
  for (OBJSYS_TransferPump pump : {&PumpNothing, &Watch}) {
    SCOPED_TRACE(pump == &Watch ? "watching" : "pumping");
    OBJSYS_SetRemoteCallHooks(&SendNowhere, pump);
    PrintCapture capture;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OBJSYS_CallStringMethodSync(&to, &caller, "Who", "", 1, nullptr), 0u);
    EXPECT_GE(seconds(start), 4.9);
    EXPECT_LT(seconds(start), 10.0);  // the time-out ends the wait, long before a second one would
    EXPECT_EQ(capture.text(), "Warning, Administrator, No answer before time out.\n");

    capture.clear();
    start = std::chrono::steady_clock::now();
    std::thread stopper([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      KRN_SetKernelExit(1);
    });
    EXPECT_EQ(OBJSYS_CallStringMethodSync(&to, &caller, "Who", "", 1, nullptr), 0u);
    stopper.join();
    KRN_SetKernelExit(0);
    EXPECT_LT(seconds(start), 4.0);
    EXPECT_EQ(capture.text(),
              "Shutting down kernel...\nWarning, Administrator, No answer before the kernel stopped.\n");
  }
  OBJSYS_SetRemoteCallHooks(&SendNowhere, &Watch);

  // One SIGTERM ends the wait too; the signal is noted for good, so it is sent to a child.
  fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    alarm(10);
    KRN_InstallStopSignals();
    std::thread signaller([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      kill(getpid(), SIGTERM);
    });
    const uint32_t result = OBJSYS_CallStringMethodSync(&to, &caller, "Who", "", 1, nullptr);
    signaller.join();
    _exit(result == 0 && KRN_IsStopRequested() ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  alarm(0);
}

TEST_F(CallTest, BlocksFromOutsideAreCheckedBeforeDispatch) {
  OBJSYS_ObjectIdClass from = OBJSYS_InitObjectIdParts(3, 0x0100007F, 0, 0x0BAD);
  struct Case {
    const char *method;
    uint8_t level;
    int32_t lengthDelta;  // received bytes minus the stated size
    uint32_t result;
    std::vector<std::string> trace;
    std::string messages;
  } cases[] = {
      {"Who", 1, 0, 1, {"Who@Parent", "Who@Child"}, ""},
      {"Who", 1, -1, 0, {}, "Error, Administrator, Received method block has an invalid length.\n"},
      {"Who", 1, 1, 0, {}, "Error, Administrator, Received method block has an invalid length.\n"},
      {"Update", 0, 0, 0, {}, "Warning, Administrator, Method \"Update\" may not be called from another machine.\n"},
      // The peer was granted level 1: its level 0 is raised to 1, and "Secret" is refused.
      {"Secret", 0, 0, 0, {}, "Warning, User, Access to method \"Secret\" denied.\n"},
  };
  for (const Case &c : cases) {
    trace.clear();
    OBJSYS_MethodBlock *block = nullptr;
    ASSERT_EQ(OBJSYS_InitStringBlock(&block, c.method, "", 0, c.level), 1u);
    block->flags |= OBJSYS_BlockAsync;
    PrintCapture capture;
    const uint32_t received = block->length + OBJSYS_BlockHeaderSize + c.lengthDelta;
    EXPECT_EQ(OBJSYS_CallReceivedMethod(&target, &from, block, received, 1), c.result) << c.method;
    EXPECT_EQ(trace, c.trace) << c.method;
    EXPECT_EQ(capture.text(), c.messages) << c.method;
    MEM_FreeMem(&block);
  }
}

// A handler that runs under its own object's lock and calls another serialized object takes
// that object's lock as every other caller does, while threads call that object directly.
uint32_t relayTarget = 0;
uint32_t Relay(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *, OBJSYS_MethodBlock *) {
  OBJSYS_ObjectIdClass to = OBJSYS_MakeLocalObjectId(relayTarget);
  return OBJSYS_CallStringMethodSync(&to, object, "Busy", "", 1, nullptr);
}

TEST_F(CallTest, AHandlerUnderItsObjectsLockTakesTheLockOfTheObjectItCalls) {
  ASSERT_EQ(OBJSYS_AddMethod(parent, "Relay", Relay, 1), 1u);
  caller.serialize = 1;
  target.serialize = 1;
  relayTarget = target.handle;
  inside = 0;
  overlaps = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([this, t] {
      OBJSYS_ObjectIdClass relay = Id(caller), busy = Id(target);
      for (int i = 0; i < 20; i++)
        EXPECT_EQ(OBJSYS_CallStringMethodSync(t % 2 ? &relay : &busy, &target, t % 2 ? "Relay" : "Busy", "", 1,
                                              nullptr),
                  1u);
    });
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
}

// Calls from several threads at once: one handler at a time on a serialized object, and every
// synchronous call its own id.
TEST_F(CallTest, SerializedObjectsRunOneHandlerAtATime) {
  target.serialize = 1;
  syncIds.clear();
  inside = 0;
  overlaps = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([this] {
      OBJSYS_ObjectIdClass to = Id(target);
      for (int i = 0; i < 25; i++) {
        EXPECT_EQ(OBJSYS_CallStringMethodSync(&to, &caller, "Busy", "", 1, nullptr), 1u);
      }
    });
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(syncIds.size(), 100u);
}

}  // namespace
