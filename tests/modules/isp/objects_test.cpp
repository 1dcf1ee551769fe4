// The built-ins that reach engine objects, on the real object system with the language module loaded: the compiler's
// context, class queries on a three-level class chain, Context and Local, CallMethod and CallMethodRaw with what
// reached a probe method, and navigation of the tree.
#include <thread>

#include "module_test.h"
#include "modules/isp/evaluate/comp/compctx.h"
#include "modules/isp/evaluate/object/objects.h"
#include "modules/objsys/handle/handle.h"
#include "probe_test.h"

namespace {

using namespace isp_module;
using isp_probe::State;

// What one evaluation gave: its result flag, the full form afterwards and what it printed.
struct Result {
  // Stays 0 when the text cannot be read, because Run then returns before it evaluates anything.
  uint32_t ok = 0;
  // In text, "<unreadable>" stands for a text that did not parse and "<null>" for an expression
  // that gave no printed form. For an unreadable text printed stays empty, even if the parser
  // wrote a message.
  std::string text, printed;
};

// One row of a table: the text, the flag and full form it gives, and a text its messages hold ("" when it prints
// nothing at all).
struct Case {
  std::string text;
  uint32_t ok;
  // "*" leaves the form unchecked. The rows that use it name a deleted object or one of another
  // machine.
  std::string result;
  std::string message;
};

// Each test starts from the same small tree: P of the leaf probe class, the contexts O and Camera,
// and Dir with the children a, b and c. The global variables p, o and dir name three of these
// objects inside expressions, while the members p and o hold two of the same identifiers for the
// C++ side.
class IspObjects : public IspModuleTest {
 protected:
  void SetUp() override {
    // An ASSERT that fails in the base set-up returns from that function alone. The wrapper stops
    // this one too, so no object is added to a half-built system.
    ASSERT_NO_FATAL_FAILURE(IspModuleTest::SetUp());
    // The classes have to be registered before the AddObject lines below can name them.
    ASSERT_EQ(isp_probe::AddProbeClasses(), 1u);
    // Order matters here: Dir must exist before a, b and c can be added to it. O and Camera are
    // IspClass objects because tests evaluate in them as contexts, which P cannot serve as. Dir is
    // a ProbeClass, so that it shares the base of P's chain but is no ProbeLeafClass.
    for (const char *line : {"~/AddObject P ProbeLeafClass;", "~/AddObject O IspClass;", "~/AddObject Camera IspClass;",
                             "~/AddObject Dir ProbeClass;", "~/Dir/AddObject a BaseClass;",
                             "~/Dir/AddObject b BaseClass;", "~/Dir/AddObject c BaseClass;"})
      ASSERT_EQ(Shell(line), 1u) << line << capture.text();
    p = Id("~/P");
    o = Id("~/O");
    // These assignments are made in the global context, so expressions evaluated in O or Camera
    // find the names through their parent.
    ASSERT_EQ(Run("p = GetObject[\"~/P\"]; o = GetObject[\"~/O\"]; dir = GetObject[\"~/Dir\"]").ok, 1u);
    capture.clear();
  }
  // Objects go before the classes they were made from. The checks are EXPECT and not ASSERT, so
  // that one failed deletion does not keep the later steps and the base tear-down from running.
  void TearDown() override {
    for (const char *line : {"~/DelObject Dir;", "~/DelObject Camera;", "~/DelObject O;", "~/DelObject P;"})
      EXPECT_EQ(Shell(line), 1u) << line;
    EXPECT_EQ(isp_probe::RemoveProbeClasses(), 1u);
    IspModuleTest::TearDown();
  }

  // Reads, evaluates and prints one text in the given context. The context is taken by value
  // because the calls below want a pointer to it, which then points at this copy and not at the
  // caller's identifier.
  Result Run(const std::string &text, OBJSYS_ObjectIdClass context) {
    capture.clear();
    Result r;
    ISP_Expression *e = nullptr;
    if (!ISP_ToExpression(text.c_str(), &e, &context, nullptr)) {
      r.text = "<unreadable>";
      return r;
    }
    // Evaluation rewrites the expression behind e, so the same pointer is printed and released
    // afterwards. It is printed after a failure too, which is how the tables can check what a
    // refused call looks like.
    r.ok = ISP_EvaluateDef(e, &context, 0);
    char *printed = nullptr;
    ISP_ToString(e, &printed);
    ISP_FreeExpressionDefine(e);
    // The characters are copied into the result before the buffer from ISP_ToString is released.
    r.text = printed ? printed : "<null>";
    if (printed) MEM_FreeMem(&printed);
    // Taken last, so it covers reading, evaluating and printing; the clear at the top keeps out
    // the output of earlier runs.
    r.printed = capture.text();
    return r;
  }
  // The global identifier is fetched at each call and not kept in the fixture.
  Result Run(const std::string &text) { return Run(text, *ISP_GetGlobal()); }

  // Rows run in order and in one context, so a definition made by one row is seen by the rows
  // after it. Without a context they run in the global one. A failed row does not stop the rest.
  void Table(std::initializer_list<Case> cases, const OBJSYS_ObjectIdClass *context = nullptr) {
    for (const Case &c : cases) {
      const Result r = Run(c.text, context ? *context : *ISP_GetGlobal());
      EXPECT_EQ(r.ok, c.ok) << c.text << "\n" << r.printed;
      // "*": the expression as printed is left unchecked.
      if (c.result != "*") {
        EXPECT_EQ(r.text, c.result) << c.text << "\n" << r.printed;
      }
      if (c.message.empty()) {
        EXPECT_EQ(r.printed, "") << c.text;
      } else {
        // The message is searched for as a part of the output, so a row may give just its
        // beginning, such as "ClassOf, Wrong number".
        EXPECT_NE(r.printed.find(c.message), std::string::npos) << c.text << "\n" << r.printed;
      }
    }
  }

  // The Object[...] text of a local handle.
  static std::string LocalObject(uint32_t handle) { return "Object[65535, 0.0, " + std::to_string(handle) + "]"; }
  // A handle that named an object of this machine that has been deleted since.
  uint32_t DeadHandle() {
    // EXPECT is needed here because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(Shell("~/AddObject Gone BaseClass;"), 1u);
    // The handle has to be read while the object still exists, since the path no longer leads to
    // it after the deletion.
    const uint32_t handle = Id("~/Gone").handle;
    EXPECT_EQ(Shell("~/DelObject Gone;"), 1u);
    return handle;
  }

  OBJSYS_ObjectIdClass p{}, o{};
};

// The second half clears the compiler's identifier and deletes Isp, so the checks that need either
// of them come first.
TEST_F(IspObjects, TheCompilerContextIsAnIspClassObjectBelowTheGlobalContext) {
  const OBJSYS_ObjectIdClass compiler = Id("~/Isp/Compiler");
  // Checked first because two zero handles would also pass the comparison below.
  ASSERT_NE((uint32_t)compiler.handle, 0u);
  EXPECT_EQ((uint32_t)ISP_CompilerContext.handle, (uint32_t)compiler.handle);
  EXPECT_EQ((uint32_t)ISP_CompilerContext.driver, (uint32_t)OBJSYS_DriverLocal);
  EXPECT_EQ(Run("ClassOf[GetObject[\"~/Isp/Compiler\"]]").text, "\"IspClass\"");
  // Its parent context is the global one.
  EXPECT_EQ(Run("k = 7").ok, 1u);
  // k was defined in the global context alone. Reading 7 from the compiler's context shows that
  // the look-up went on to the parent.
  EXPECT_EQ(Run("k", compiler).text, "7");

  // Without the global context the shell cannot add the object: a critical error, and no look-up.
  ISP_CompilerContext = OBJSYS_ClearObjectId();
  ASSERT_EQ(Shell("~/DelObject Isp;"), 1u);
  // Drops the output of the deletion, so that the counts below see the messages of the start-up
  // call alone.
  capture.clear();
  EXPECT_EQ(ISP_NewCompileStartup(), 0u);
  EXPECT_EQ(countOf(capture.text(), "Critical error, Administrator, Failed to add Compiler object.\n"), 1)
      << capture.text();
  EXPECT_EQ(countOf(capture.text(), "Failed to get Compiler object."), 0) << capture.text();
  // The identifier was cleared before the call, so zero here means that the failed start-up stored
  // nothing in it.
  EXPECT_EQ((uint32_t)ISP_CompilerContext.handle, 0u);
}

// The chain runs from ProbeLeafClass over ProbeMidClass and ProbeClass to BaseClass. A class
// counts as derived from itself, and the relation does not hold the other way round.
TEST_F(IspObjects, ClassQueriesFollowTheClassChain) {
  const std::string dead = LocalObject(DeadHandle());
  // An unknown class name is still an answer: False with flag 1, plus a message. A wrong argument
  // count or a first argument of the wrong kind gives flag 0 and leaves the call standing, with
  // arguments such as p already replaced by their values.
  Table({
      {"IsObjectOf[p, \"ProbeLeafClass\"]", 1, "True", ""},
      {"IsObjectOf[p, \"ProbeMidClass\"]", 1, "True", ""},
      {"IsObjectOf[p, \"ProbeClass\"]", 1, "True", ""},
      {"IsObjectOf[p, \"BaseClass\"]", 1, "True", ""},
      {"IsObjectOf[dir, \"ProbeLeafClass\"]", 1, "False", ""},
      {"IsObjectOf[p, \"IspClass\"]", 1, "False", ""},
      {"IsObjectOf[p, \"NoSuchClass\"]", 1, "False", "Class \"NoSuchClass\" not found.\n"},
      // A class argument that is no String leaves the call as it is, without a message.
      {"IsObjectOf[Global, 5]", 1, "IsObjectOf[GetObject[\"Root/Machine/Isp\"],5]", ""},
      {"IsObjectOf[5]", 0, "IsObjectOf[5]", "IsObjectOf, Object identifier is expected as argument.\n"},
      {"IsObjectOf[Object[65535, 0.0]]", 0, "IsObjectOf[Object[65535,0.000000]]",
       "IsObjectOf, Invalid object identifier.\n"},
      {"IsObjectOf[p]", 0, "IsObjectOf[GetObject[\"Root/Machine/P\"]]",
       "IsObjectOf, Wrong number of arguments. (2 expected)\n"},
      {"ClassOf[p]", 1, "\"ProbeLeafClass\"", ""},
      {"ClassOf[p, 7]", 1, "\"ProbeLeafClass\"", ""},
      {"ClassOf[Global]", 1, "\"IspClass\"", ""},
      {"ClassOf[]", 0, "ClassOf[]", "ClassOf, Wrong number of arguments. (1 expected)\n"},
      {"ClassOf[\"~/P\"]", 0, "ClassOf[\"~/P\"]", "ClassOf, Object identifier is expected as argument.\n"},
      {"DerivedFromQ[\"ProbeLeafClass\", \"ProbeClass\"]", 1, "True", ""},
      {"DerivedFromQ[\"ProbeMidClass\", \"ProbeMidClass\"]", 1, "True", ""},
      {"DerivedFromQ[\"ProbeClass\", \"ProbeLeafClass\"]", 1, "False", ""},
      {"DerivedFromQ[\"ProbeLeafClass\", \"Nothing\"]", 1, "False", "Class \"Nothing\" not found.\n"},
      {"DerivedFromQ[5, \"ProbeClass\"]", 0, "DerivedFromQ[5,\"ProbeClass\"]", "DerivedFromQ, String expected.\n"},
      {"DerivedFromQ[\"ProbeClass\", 5]", 0, "DerivedFromQ[\"ProbeClass\",5]", "DerivedFromQ, String expected.\n"},
      {"DerivedFromQ[\"ProbeClass\"]", 0, "DerivedFromQ[\"ProbeClass\"]",
       "DerivedFromQ, Wrong number of arguments. (2 expected)\n"},
  });
  // Identifiers that name no live object of this machine, or are malformed.
  for (const std::string &id : {dead, std::string("Object[1, 167772161.0, ") + std::to_string(p.handle) + "]",
                                std::string("Object[65535, 0.0, ") + std::to_string(p.handle) + ".0]",
                                std::string("Object[65535, 0.0, ") + std::to_string(p.handle) + ", 1]"}) {
    // One text shape serves both queries, because ClassOf ignores a second argument, as the row
    // ClassOf[p, 7] shows. With four identifiers this makes eight evaluations.
    for (const char *query : {"IsObjectOf", "ClassOf"}) {
      const Result r = Run(std::string(query) + "[" + id + ", \"BaseClass\"]");
      EXPECT_EQ(r.ok, 0u) << query << " " << id;
      // Counted and not merely searched for, so that a message printed twice fails as well.
      EXPECT_EQ(countOf(r.printed, std::string(query) + ", Invalid object identifier.\n"), 1)
          << query << " " << id << "\n"
          << r.printed;
    }
  }
}

// The second argument must be evaluated in the target and not beforehand in the caller. The first
// three rows show it together: y = 5 is set in O, y stays a bare symbol in the global context, and
// O still knows it as 5.
TEST_F(IspObjects, ContextEvaluatesInTheObjectAndComesBack) {
  const std::string dead = LocalObject(DeadHandle());
  // The row with three parts checks the way back: inside O the nested Context switches to Global
  // for one element, and the This after it must name O again.
  Table({
      {"Context[o, y = 5]", 1, "5", ""},
      {"y", 1, "y", ""},
      {"Context[o, y]", 1, "5", ""},
      {"Context[o, This] === o", 1, "True", ""},
      {"Context[o, Context[Global, This]] === Global", 1, "True", ""},
      {"Context[o, {This, Context[Global, This], This}] === {o, Global, o}", 1, "True", ""},
      {"Context[o]", 0, "Context[GetObject[\"Root/Machine/O\"]]", "Context, Wrong number of arguments. (2 expected)\n"},
      {"Context[5, 1]", 0, "Context[5,1]", "Context, Object identifier is expected as argument.\n"},
      {"Context[Object[65535, 0.0, 1, 2], 1]", 0, "Context[Object[65535,0.000000,1,2],1]",
       "Context, Invalid object identifier.\n"},
      {"Context[Object[65535, 0.0, 0], 1]", 0, "Context[InvalidObject,1]", "Context, Invalid object id.\n"},
      // An object that is no evaluation context, one that is gone, one of another machine.
      {"Context[p, 1]", 0, "Context[GetObject[\"Root/Machine/P\"],1]", "Context, Invalid object id.\n"},
      {"Context[" + dead + ", 1]", 0, "*", "Context, Invalid object id.\n"},
      {"Context[Object[1, 167772161.0, 5], 1]", 0, "*", "Context, Invalid object id.\n"},
      // A failure inside is reported by what failed, and the call keeps its arguments.
      {"Context[o, ClassOf[]]", 0, "Context[GetObject[\"Root/Machine/O\"],ClassOf[]]", "ClassOf, Wrong number"},
  });
  // Here O is the context of the whole run, so the definition is found without going through
  // Context.
  EXPECT_EQ(Run("y", o).text, "5");
}

TEST_F(IspObjects, ContextCountsAllocationsToTheTargetWhileItEvaluates) {
  // Static, so that the lambda below can use it without a capture. The separate assignment after
  // it is needed because the initialiser runs once per process, and a repeated test would
  // otherwise start with the old pointer.
  static MEM_Context *during = nullptr;
  during = nullptr;
  // The hook runs inside the call to P's Hook method, at a moment when Context is still evaluating
  // in O.
  State().during = [] { during = MEM_GetCurrentContext(); };
  EXPECT_EQ(Run("Context[o, CallMethod[p, \"Hook\"]]").ok, 1u);
  // Compared by address: the current memory context must be O's own, although the method being
  // called belongs to P.
  EXPECT_EQ(during, &OBJSYS_LookupObjectHandle(o.handle)->memoryContext);
  // After the call the thread must count its allocations to the global object again.
  EXPECT_EQ(MEM_GetCurrentContext(), &OBJSYS_LookupObjectHandle(ISP_GetGlobal()->handle)->memoryContext);
}

// Local cuts the way to the parent but keeps the context's own definitions. x is 1 in the global
// context and at first undefined in O, which makes the two cases easy to tell apart.
TEST_F(IspObjects, LocalHidesTheGlobalDefinitionsAndRestoresThem) {
  ASSERT_EQ(Run("x = 1").ok, 1u);
  // Traced in O: x is 1 through the parent, Local[x] finds nothing and stays x, and Local[x = 3]
  // defines x in O itself, where it remains. From then on x is 3 with or without Local. A failure
  // inside leaves the argument in place of the call, whereas Context keeps the whole call.
  Table(
      {
          {"x", 1, "1", ""},
          {"Local[x]", 1, "x", ""},
          {"Local[x = 3]", 1, "3", ""},
          {"x", 1, "3", ""},
          {"Local[{x, Local[x], x}]", 1, "List[3,3,3]", ""},
          {"Local[]", 0, "Local[]", "Local, Wrong number of arguments. (1 expected)\n"},
          {"Local[ClassOf[]]", 0, "ClassOf[]", "ClassOf, Wrong number"},
      },
      &o);
  // Local[x = 3] wrote into O, so the global definition must be unchanged.
  EXPECT_EQ(Run("x").text, "1");
  // In the global context there is no parent to cut.
  EXPECT_EQ(Run("Local[x]").text, "1");
}

// The cut has to belong to the evaluation that asked for it and not to the object O, or other
// threads working in O would lose the global definitions meanwhile.
TEST_F(IspObjects, LocalCutsTheParentForItsOwnEvaluationOnly) {
  ASSERT_EQ(Run("w = 1").ok, 1u);
  // While this thread is inside Local in O, another thread evaluates w in O.
  static OBJSYS_ObjectIdClass context;
  // Static like the context above it, because the hook and the thread's function capture nothing.
  // Both are set again below for a repeated run.
  static std::string seen;
  context = o;
  seen.clear();
  // This runs while the middle element of the list is being evaluated, between the two readings of
  // w.
  State().during = [] {
    std::thread other([] {
      OBJSYS_ObjectIdClass c = context;
      ISP_Expression *r = ISP_EvaluateString("w", &c);
      char *text = nullptr;
      if (r) ISP_ToString(r, &text);
      seen = text ? text : "<none>";
      if (text) MEM_FreeMem(&text);
      ISP_FreeExpressionDefine(r);
    });
    // Joining inside the hook keeps Local in force until the other thread has finished its
    // look-up.
    other.join();
  };
  // Local hides p too: the probe is named by its identifier.
  const std::string text = "Local[{w, CallMethod[" + LocalObject(p.handle) + ", \"Hook\"], w}]";
  // w stays a symbol both before and after the hook, so the other thread's evaluation did not undo
  // the cut. The Null between them is the result of the call.
  EXPECT_EQ(Run(text, o).text, "List[w,Null,w]");
  // The other thread, in the same object at the same time, still reached the global w.
  EXPECT_EQ(seen, "1");
}

TEST_F(IspObjects, CallMethodGivesTheAnswersText) {
  // An answer comes back as a String, so NetEvaluate of 1+2 gives "3" in quotes and not the
  // number. Too few and too many arguments have messages with different punctuation, and the rows
  // match each as it is printed.
  Table({
      {"CallMethod[Global, \"NetEvaluate\", \"1+2\"]", 1, "\"3\"", ""},
      {"CallMethod[GetObject[\"~/Isp/Compiler\"], \"NetEvaluate\", \"This === GetObject[\\\"\\\"]\"]", 1, "\"True\"",
       ""},
      {"CallMethod[p, \"Echo\"]", 1, "Null", ""},
      {"CallMethod[p, \"Refuse\"]", 0, "CallMethod[GetObject[\"Root/Machine/P\"],\"Refuse\"]",
       "CallMethod, Method call failed.\n"},
      {"CallMethod[p, \"NoSuchMethod\"]", 0, "CallMethod[GetObject[\"Root/Machine/P\"],\"NoSuchMethod\"]",
       "CallMethod, Method call failed.\n"},
      {"CallMethod[p, \"Echo\", 5]", 0, "CallMethod[GetObject[\"Root/Machine/P\"],\"Echo\",5]",
       "CallMethod, Parameter string expected as third argument.\n"},
      {"CallMethod[p, \"Echo\", \"a\", \"b\"]", 0, "CallMethod[GetObject[\"Root/Machine/P\"],\"Echo\",\"a\",\"b\"]",
       "CallMethod, Wrong number of arguments (2 or 3 expected).\n"},
      {"CallMethod[p]", 0, "CallMethod[GetObject[\"Root/Machine/P\"]]",
       "CallMethod, Wrong number of arguments. (2 or 3 expected)\n"},
      {"CallMethod[]", 0, "CallMethod[]", "CallMethod, Wrong number of arguments. (2 or 3 expected)\n"},
      {"CallMethod[p, Echo]", 0, "CallMethod[GetObject[\"Root/Machine/P\"],Echo]",
       "CallMethod, Method string expected as second argument.\n"},
      {"CallMethod[\"~/Isp\", \"M\"]", 0, "CallMethod[\"~/Isp\",\"M\"]",
       "CallMethod, Object identifier is expected as argument.\n"},
      {"CallMethod[Object[65535, 0.0, 1, 2], \"M\"]", 0, "CallMethod[Object[65535,0.000000,1,2],\"M\"]",
       "CallMethod, Invalid object identifier.\n"},
      {"CallMethod[Object[65535, 0.0, 1.0], \"M\"]", 0, "CallMethod[Object[65535,0.000000,1.000000],\"M\"]",
       "CallMethod, Invalid object identifier.\n"},
  });

  // The argument text as sent, and the context object as the caller.
  for (const char *text : {"CallMethod[p, \"Echo\"]", "CallMethod[p, \"Echo\", \"\"]"}) {
    // A marker that no call sends, so a payload left over from an earlier call cannot pass the
    // check.
    State().payload = "unset";
    EXPECT_EQ(Run(text, o).ok, 1u) << text;
    // One byte, the terminating zero: leaving out the parameter and passing an empty one send the
    // same payload.
    EXPECT_EQ(State().payload, std::string("", 1)) << text;
    EXPECT_EQ((uint32_t)State().source.handle, (uint32_t)o.handle) << text;
  }
  EXPECT_EQ(Run("CallMethod[p, \"Echo\", \"a b\"]").ok, 1u);
  // Three characters and the terminating zero make the four bytes.
  EXPECT_EQ(State().payload, std::string("a b", 4));

  // Answers with and without the text tag; a text is read only within the answer's payload.
  const struct {
    // The payloads are built with explicit lengths because they begin with a zero byte, where a
    // plain C string would end at once. Their literals are split after \xFE because the E that
    // follows is a hexadecimal digit and would be read as part of the escape.
    std::string payload;
    const char *result;
  } answers[] = {
      {std::string("\x00\xFE"
                   "Ev3\0",
                   6),
       "\"3\""},
      {std::string("\x00\xFE"
                   "Ev",
                   4),
       "Null"},
      {std::string("\x00\xFE"
                   "Ew3\0",
                   6),
       "Null"},
      {std::string("3\0", 2), "Null"},
      {std::string("\x00\xFE"
                   "Evab",
                   6),
       "\"ab\""},
      {std::string("\x00\xFE"
                   "Evx\0yz",
                   8),
       "\"x\""},
  };
  // A text ends at its first zero or at the end of the payload, whichever comes first: "ab"
  // without a zero is read whole, and "x", zero, "yz" gives "x". A missing or different tag, or a
  // tag with nothing after it, gives Null.
  for (const auto &a : answers) {
    State().answer = a.payload;
    const Result r = Run("CallMethod[p, \"Tagged\"]");
    // An answer that holds no readable text is still a successful call.
    EXPECT_EQ(r.ok, 1u) << a.result << r.printed;
    EXPECT_EQ(r.text, a.result) << r.printed;
  }
}

// Plain values of one level are packed first, in order, followed by its lists from last to first,
// each treated the same way. So 1, {2, 3}, 4.5, {6} becomes 1, 4.5, 6, 2, 3, and {{1, {2}}, 3}, 4
// becomes 4, 3, 1, 2.
TEST_F(IspObjects, CallMethodRawPacksTheValuesInWalkOrder) {
  const uint32_t probe = p.handle;
  // Each text starts with a comma because it is appended directly after the method name.
  const struct {
    const char *values;
    std::string payload;
  } cases[] = {
      {"", ""},
      {", True, 7, -1, 2.5", Words({1, 7, 0xFFFFFFFFu, 0x40200000u})},
      {", {1, 2}, {3, 4}", Words({3, 4, 1, 2})},
      {", 1, {2, 3}, 4.5, {6}", Words({1, FloatBits(4.5f), 6, 2, 3})},
      {", {1., 2., 3.}", Words({FloatBits(1.f), FloatBits(2.f), FloatBits(3.f)})},
      {", {{1, {2}}, 3}, 4", Words({4, 3, 1, 2})},
      {", \"text\", False, f[5], x", Words({0, 5})},
      {", p", Words({0xFFFF, 0, probe})},
      {", 1e300, -1e300, 0.1", Words({0x7F800000u, 0xFF800000u, FloatBits(0.1f)})},
  };
  // Each value takes one 32-bit word, with reals narrowed to single precision, so 1e300 becomes
  // infinity. Strings and bare symbols add nothing, while a call such as f[5] is walked like a
  // list and adds its 5. An object identifier therefore gives three words: 0xFFFF, 0 and the
  // handle.
  for (const auto &c : cases) {
    State().payload = "unset";
    const std::string text = std::string("CallMethodRaw[p, \"Record\"") + c.values + "]";
    const Result r = Run(text);
    EXPECT_EQ(r.ok, 1u) << text << r.printed;
    EXPECT_EQ(r.text, "Null") << text;
    EXPECT_EQ(State().payload, c.payload) << text;
    // Asynchronous and channel bits, the level of this evaluation (system), no answer awaited.
    EXPECT_EQ(State().flags, OBJSYS_BlockAsync | OBJSYS_BlockChannel) << text;
  }

  // 64 values fill the block; one more is refused before anything is sent.
  std::string values;
  // Builds the values 1 to 64, so the last word also tells its position.
  for (int i = 1; i <= 64; i++) values += ", " + std::to_string(i);
  EXPECT_EQ(Run("CallMethodRaw[p, \"Record\"" + values + "]").ok, 1u);
  // 64 words of 4 bytes are 256 bytes, and the last word starts at byte 252.
  EXPECT_EQ(State().payload.size(), 256u);
  EXPECT_EQ(State().payload.substr(252), Words({64}));
  // Reset so that a zero afterwards proves that the refused call never reached the method.
  State().records = 0;
  // The extra value sits inside a list, which shows that the limit counts the packed values and
  // not the arguments of the call.
  const Result over = Run("CallMethodRaw[p, \"Record\"" + values + ", {65}]");
  EXPECT_EQ(over.ok, 0u);
  EXPECT_EQ(countOf(over.printed, "CallMethodRaw, Values do not fit the raw call block (64 values at most).\n"), 1)
      << over.printed;
  EXPECT_EQ(State().records, 0);

  Table({
      {"CallMethodRaw[p, \"Refuse\", 1]", 0, "CallMethodRaw[GetObject[\"Root/Machine/P\"],\"Refuse\",1]",
       "CallMethodRaw, Method call failed.\n"},
      {"CallMethodRaw[p]", 0, "CallMethodRaw[GetObject[\"Root/Machine/P\"]]",
       "CallMethodRaw, Wrong number of arguments. (2 or 3 expected)\n"},
      {"CallMethodRaw[5, \"Record\"]", 0, "CallMethodRaw[5,\"Record\"]",
       "CallMethodRaw, Object identifier is expected as argument.\n"},
      {"CallMethodRaw[Object[65535, 0.0], \"Record\"]", 0, "CallMethodRaw[Object[65535,0.000000],\"Record\"]",
       "CallMethodRaw, Invalid object identifier.\n"},
      {"CallMethodRaw[p, 5]", 0, "CallMethodRaw[GetObject[\"Root/Machine/P\"],5]",
       "CallMethodRaw, Method string expected as second argument.\n"},
  });
}

// Identifiers are mostly compared with === inside the expression, so the rows need not spell out
// handles, which are known only at run time.
TEST_F(IspObjects, NavigationMakesAndReadsObjectIdentifiers) {
  const std::string dead = LocalObject(DeadHandle());
  const OBJSYS_ObjectIdClass camera = Id("~/Camera");
  // Relative paths count from the object itself: from b one step up is Dir, a second leads to the
  // parent of Dir, and P lies below that, hence "../../P". An object's path to itself is ".".
  Table({
      {"GetObject[\"\"] === This", 1, "True", ""},
      {"This === Global", 1, "True", ""},
      {"GetObject[\"~/P\"] === p", 1, "True", ""},
      {"GetObject[\"Root\"]", 1, "GetObject[\"Root\"]", ""},
      {"GetObject[\"NoSuchChild\"]", 0, "GetObject[\"NoSuchChild\"]",
       "GetObject, Failed to find object \"NoSuchChild\".\n"},
      {"GetObject[5]", 0, "GetObject[5]", "GetObject, String expected as argument.\n"},
      {"GetObject[]", 0, "GetObject[]", "GetObject, Wrong number of arguments. (1 expected)\n"},
      {"GetChildren[dir] === {GetObject[\"~/Dir/a\"], GetObject[\"~/Dir/b\"], GetObject[\"~/Dir/c\"]}", 1, "True", ""},
      {"GetChildren[p]", 1, "List[]", ""},
      {"GetChildren[]", 0, "GetChildren[]", "GetChildren, Wrong number of arguments. (1 expected)\n"},
      {"GetChildren[5]", 0, "GetChildren[5]", "GetChildren, Object identifier is expected as argument.\n"},
      {"GetChildren[Object[65535, 0.0, 1.0]]", 0, "GetChildren[Object[65535,0.000000,1.000000]]",
       "GetChildren, Invalid object identifier.\n"},
      {"GetChildren[" + dead + "]", 0, "*", "GetChildren, Invalid object id.\n"},
      {"GetChildren[Object[1, 167772161.0, " + std::to_string(p.handle) + "]]", 0, "*",
       "GetChildren, Invalid object id.\n"},
      {"GetObjectName[p]", 1, "\"P\"", ""},
      {"GetObjectName[]", 0, "GetObjectName[]", "GetObjectName, Wrong number of arguments. (1 expected)\n"},
      {"GetObjectName[\"P\"]", 0, "GetObjectName[\"P\"]",
       "GetObjectName, Object identifier is expected as argument.\n"},
      {"GetObjectName[" + dead + "]", 0, "*", "Failed to retrieve object name.\n"},
      {"GetRelativePath[dir, dir]", 1, "\".\"", ""},
      {"GetRelativePath[dir, GetObject[\"~/Dir/b\"]]", 1, "\"b\"", ""},
      {"GetRelativePath[GetObject[\"~/Dir/b\"], dir]", 1, "\"..\"", ""},
      {"GetRelativePath[GetObject[\"~/Dir/b\"], p]", 1, "\"../../P\"", ""},
      {"GetRelativePath[dir]", 0, "GetRelativePath[GetObject[\"Root/Machine/Dir\"]]",
       "GetRelativePath, Wrong number of arguments. (2 expected)\n"},
      {"GetRelativePath[5, 6]", 0, "GetRelativePath[5,6]",
       "GetRelativePath, Object identifier is expected as argument.\n"},
      {"GetRelativePath[dir, Object[1]]", 0, "GetRelativePath[GetObject[\"Root/Machine/Dir\"],Object[1]]",
       "GetRelativePath, Invalid object identifier.\n"},
  });
  // The Root's identifier carries its own handle, never the stand-in.
  ISP_Expression *root = ISP_EvaluateString("GetObject[\"Root\"]", ISP_GetGlobal());
  // ASSERT is used down this chain because each pointer is followed by the next line, and a null
  // one would crash the test instead of failing it.
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->Args, nullptr);
  ASSERT_NE(root->Args->Next, nullptr);
  ASSERT_NE(root->Args->Next->Next, nullptr);
  // The third argument is the handle, and its number is read from the node's Length field.
  EXPECT_EQ(root->Args->Next->Next->Length, OBJSYS_GetRootHandle());
  ISP_FreeExpressionDefine(root);

  // With Camera as the context, This names Camera and no longer the global object.
  EXPECT_EQ(Run("GetObjectName[This]", camera).text, "\"Camera\"");
  // A relative path read back from the context it was made in names the object again.
  for (const char *target : {"p", "dir", "GetObject[\"~/Dir/c\"]", "Global", "GetObject[\"Root\"]", "This"})
    EXPECT_EQ(Run(std::string("GetObject[GetRelativePath[This, ") + target + "]] === " + target, camera).text, "True")
        << target;
}

}  // namespace
