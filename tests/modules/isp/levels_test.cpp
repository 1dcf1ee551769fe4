// What the language lets scripts do to the engine, and how it keeps one script line from ending it: method calls
// from scripts, trees deeper than a stack holds, the limits of the options, and contexts whose object goes while
// text runs in them.
#include <pthread.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "module_test.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/evaluate/stack.h"
#include "modules/isp/intrface/interfaceclass.h"
#include "modules/objsys/update/update.h"

namespace {

using namespace isp_module;

class IspLevels : public IspModuleTest {
 protected:
  // f[f[...f[a]...]] with the depth given, made without recursion, stored as the global definition of the name
  // (delayed: evaluated at each use) under the context's lock.
  void StoreDeep(const char *name, uint32_t depth, bool delayed) {
    ISP_Expression *tree = ISP_CreateSymbol(STR_StringDup("a"), 0);
    for (uint32_t i = 0; i < depth; i++) {
      ISP_Expression *call = ISP_CreateExpression(ISP_CreateSymbol(STR_StringDup("f"), 0));
      call->Args = tree;
      tree = call;
    }
    if (delayed) tree->Flags |= ISP_FlagDelayed;
    ISP_ContextData *global = ISP_GetContextData(ISP_GetGlobal());
    ASSERT_NE(global, nullptr);
    ISP_EnterContext(global, "test");
    ASSERT_EQ(ISP_AddDefinition(global, name, (uint32_t)std::strlen(name) + 1, tree), 1u);
    ISP_LeaveContext(global, "test");
    ISP_ReleaseContextData(global);
  }

  // Runs the step on a thread whose stack is the given size, and waits for it.
  static void OnThread(size_t stack, const std::function<void()> &step) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stack), 0);
    pthread_t thread;
    auto run = [](void *argument) -> void * {
      (*static_cast<const std::function<void()> *>(argument))();
      return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()> *>(&step)), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
  }
};

TEST_F(IspLevels, ScriptsNeverSendTheObjectSystemsOwnMethods) {
  ASSERT_EQ(Shell("~/AddObject U IspInterfaceClass;"), 1u);
  const OBJSYS_ObjectIdClass u = Id("~/U");
  ASSERT_EQ(Eval("kept = 7", u), "7");
  const char *methods[] = {"Create", "Remove", "Startup", "Cleanup", "Update"};
  const char *targets[] = {"GetObject[\"~/U\"]", "GetObject[\"~/Isp\"]"};
  for (const char *target : targets)
    for (const char *method : methods) {
      const std::string quoted = std::string("\"") + method + "\"";
      const std::string forms[] = {"CallMethod[" + std::string(target) + ", " + quoted + "]",
                                   "CallMethodRaw[" + std::string(target) + ", " + quoted + ", 1, 2, 3, 4]"};
      for (const std::string &form : forms) {
        capture.clear();
        const std::string result = Global(form.c_str());
        EXPECT_EQ(result.rfind("CallMethod", 0), 0u) << form << " gave " << result;
        const std::string name = form.substr(0, form.find('['));
        EXPECT_EQ(countOf(capture.text(), name + ", Method " + quoted + " is sent by the object system only.\n"), 1)
            << form << "\n"
            << capture.text();
      }
    }
  // The engine runs on: the object keeps its definitions, the global context its parent, and calls still work.
  EXPECT_EQ(Eval("kept", u), "7");
  EXPECT_EQ(Global("undefined"), "undefined");
  EXPECT_EQ(Global("CallMethod[GetObject[\"~/U\"], \"NetEvaluate\", \"kept + 1\"]"), "\"8\"");
  EXPECT_EQ(Shell("~/DelObject U;"), 1u);
}

TEST_F(IspLevels, TreesDeeperThanTheStackEndInAMessage) {
  // Deeper than any stack holds: a level costs no less than some tens of bytes of it.
  const uint32_t depth = 1u << 18;
  StoreDeep("deep", depth, false);
  StoreDeep("deepCode", depth, true);
  const struct {
    const char *label;
    const char *text;
  } cases[] = {
      {"ReplaceAll doublings to 2^20 levels", "t = f[a]; n = 0; While[n < 20, t = ReplaceAll[t, {a -> t}]; n = n + 1]; n"},
      {"evaluation", "deepCode"},
      {"rule application", "ReplaceAll[deep, {a -> b}]"},
      {"MatchQ", "MatchQ[deep, deep]"},
      {"Apply", "Apply[g, deep]"},
      {"Function", "Function[{x}, x][deep]"},
      {"a delayed value", "y := deepCode; y"},
  };
  // The main thread, then a thread with a stack smaller than any thread the engine evaluates on.
  for (const size_t stack : {(size_t)0, (size_t)512 << 10})
    for (const auto &c : cases) {
      capture.clear();
      std::string result;
      const auto step = [&] { result = Global(c.text); };
      if (stack)
        OnThread(stack, step);
      else
        step();
      EXPECT_NE(capture.text().find(", Expression nested too deeply.\n"), std::string::npos)
          << c.label << (stack ? " on the small thread" : " on the main thread") << "\n"
          << capture.text().substr(0, 400);
    }
  // The engine goes on evaluating.
  EXPECT_EQ(Global("1 + 2"), "3");
}

TEST_F(IspLevels, TheOptionsTakeOnlyWhatTheProcessCanHold) {
  ASSERT_EQ(Shell("~/AddObject Opt IspOptionsClass;"), 1u);
  const OBJSYS_ObjectIdClass opt = Id("~/Opt");
  const std::string maxLimit = std::to_string(ISP_GetMaxRecursionLimit());
  const std::string maxStep = std::to_string(ISP_GetMaxPoolGrowGranuality());
  const struct {
    const char *text;
    std::string refusal;
  } refused[] = {
      {"SetRecursionLimit[100000000]", "SetRecursionLimit, Value must lie between 1 and " + maxLimit + ".\n"},
      {"SetRecursionLimit[-1]", "SetRecursionLimit, Value must lie between 1 and " + maxLimit + ".\n"},
      {"SetRecursionLimit[0]", "SetRecursionLimit, Value must lie between 1 and " + maxLimit + ".\n"},
      {"SetPoolGrowGranuality[2000000000]", "SetPoolGrowGranuality, Value must lie between 1 and " + maxStep + ".\n"},
      {"SetPoolGrowGranuality[-5]", "SetPoolGrowGranuality, Value must lie between 1 and " + maxStep + ".\n"},
  };
  for (const auto &c : refused) {
    capture.clear();
    Eval(c.text, opt);
    EXPECT_EQ(countOf(capture.text(), c.refusal), 1) << c.text << "\n" << capture.text();
  }
  EXPECT_EQ(Eval("{GetRecursionLimit[], GetPoolGrowGranuality[]}", opt), "List[1024,1024]");
  // The largest limit is taken, and a definition that uses itself still ends at the limit, not at the end of the
  // stack, on a thread of the size the engine starts its threads with.
  EXPECT_EQ(Eval(("SetRecursionLimit[" + maxLimit + "]").c_str(), opt), maxLimit);
  ASSERT_EQ(Global("x := x + 1"), "Plus[x,1]");
  for (const bool mainThread : {true, false}) {
    capture.clear();
    if (mainThread)
      Global("x");
    else
      std::thread([&] { Global("x"); }).join();
    EXPECT_EQ(countOf(capture.text(), "Symbol, Recursion limit of " + maxLimit + " exceeded\n"), 1)
        << (mainThread ? "main thread" : "engine thread") << "\n"
        << capture.text().substr(0, 400);
    EXPECT_EQ(countOf(capture.text(), "nested too deeply"), 0) << capture.text().substr(0, 400);
  }
  EXPECT_EQ(Eval("SetRecursionLimit[1024]", opt), "1024");
  EXPECT_EQ(Shell("~/DelObject Opt;"), 1u);
}

TEST_F(IspLevels, ABlockWhoseBodyDeletesItsContextsObjectTouchesNothingOfIt) {
  ASSERT_EQ(Shell("~/AddObject B IspClass;"), 1u);
  const OBJSYS_ObjectIdClass b = Id("~/B");
  ASSERT_EQ(Eval("x = 1", b), "1");
  const char *deleting =
      "Block[{x, y}, x = 2; y = 3; Context[GetObject[\"~/Isp\"], CallMethod[GetObject[\"~\"], \"DelObject\", \"B\"]]; "
      "x + y]";
  // Once the object is gone its symbols name nothing: the body ends unresolved, and the restore after it
  // touches nothing of the context.
  EXPECT_EQ(Eval(deleting, b), "Plus[x,y]");
  EXPECT_EQ(Id("~/B").handle, 0u);
  // A text that deletes the object it was sent to is answered all the same.
  ASSERT_EQ(Shell("~/AddObject C IspClass;"), 1u);
  const Answer a = Call(Id("~/C"), "StringEvaluate",
                        "Context[GetObject[\"~/Isp\"], CallMethod[GetObject[\"~\"], \"DelObject\", \"C\"]]; 4");
  EXPECT_EQ(Text(a), "4");
  EXPECT_EQ(Id("~/C").handle, 0u);
}

TEST_F(IspLevels, AnObjectDeletedWhileFourThreadsEvaluateInIt) {
  for (int round = 0; round < 3; round++) {
    ASSERT_EQ(Shell("~/AddObject W IspClass;"), 1u);
    const OBJSYS_ObjectIdClass w = Id("~/W");
    ASSERT_EQ(Eval("n = 0", w), "0");
    std::atomic<uint32_t> started{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
      threads.emplace_back([&] {
        started++;
        for (int i = 0; i < 300; i++) {
          OBJSYS_ObjectIdClass context = w;
          ISP_Expression *result = ISP_EvaluateString("n = n + 1; Block[{t}, t = n; t]; {n, Context[This, n]}", &context);
          ISP_FreeExpressionDefine(result);
        }
      });
    while (started < 4) std::this_thread::yield();
    std::thread deleter([&] { EXPECT_EQ(Shell("~/DelObject W;"), 1u); });
    deleter.join();
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(Id("~/W").handle, 0u);
  }
}

}  // namespace
