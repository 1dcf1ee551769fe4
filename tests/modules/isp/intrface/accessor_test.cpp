// Typed value accessors of the basic types and the binding interface: bound variables with their defaults, setters'
// refusals, the object id form, CFunction words that name no binding, hand-built expressions.
#include <cstring>

#include "binding_test.h"
#include "kernel/memory/memory.h"
#include "modules/isp/intrface/intrface_internal.h"

namespace {

using namespace isp_binding;

// One variable of each basic type, bound into the global context as Set<X> and Get<X>.
struct Variables {
  uint8_t b = 0;
  double d = 0.0;
  int32_t l = 0;
  uint32_t u = 0;
  char *s = nullptr;
  OBJSYS_ObjectIdClass o{};
};

// Fixture that binds the six variables once per test. Every test works on the same pairs of script
// functions and C++ fields, so a value set through the script shows up in v, and a value written
// to v shows up in the script.
class IspAccessors : public IspBindingTest {
 protected:
  // The base class goes first because it starts the language module, and the global context used
  // here belongs to that module. Each binding is asserted, so a test never runs with only some of
  // the names defined.
  void SetUp() override {
    IspBindingTest::SetUp();
    OBJSYS_ObjectIdClass *g = ISP_GetGlobal();
    ASSERT_EQ(ISP_DefStrInterface(g, "B", &v.b, "False", ISP_GetBoolean, ISP_SetBoolean, ISP_CompGetBoolean,
                                  ISP_CompSetBoolean, ISP_CompBoolean()),
              1u);
    ASSERT_EQ(ISP_DefStrInterface(g, "D", &v.d, "0.0", ISP_GetDouble, ISP_SetDouble, ISP_CompGetDouble,
                                  ISP_CompSetDouble, ISP_CompDouble()),
              1u);
    // The default 7 differs from the 0 that l starts with, so reading 7 later proves that the
    // default text was evaluated and stored through the setter. The 8 of U, the string of S and
    // the handle 1 of O serve the same purpose.
    ASSERT_EQ(ISP_DefStrInterface(g, "L", &v.l, "7", ISP_GetLong, ISP_SetLong, ISP_CompGetLong, ISP_CompSetLong,
                                  ISP_CompLong()),
              1u);
    ASSERT_EQ(ISP_DefStrInterface(g, "U", &v.u, "8", ISP_GetULong, ISP_SetULong, ISP_CompGetULong, ISP_CompSetULong,
                                  ISP_CompULong()),
              1u);
    // Strings and object ids are bound with null compiled accessors, so they can be reached
    // through evaluated calls only. A later test relies on SetS having no F[ part in its printed
    // form.
    ASSERT_EQ(ISP_DefStrInterface(g, "S", &v.s, "\"start\"", ISP_GetDynString, ISP_SetDynString, nullptr, nullptr,
                                  ISP_CompDynString()),
              1u);
    ASSERT_EQ(ISP_DefStrInterface(g, "O", &v.o, "Object[65535, 0.0, 1]", ISP_GetObject, ISP_SetObject, nullptr, nullptr,
                                  ISP_CompObject()),
              1u);
    // Drops whatever start-up and the six bindings printed, so that a test reading capture
    // directly sees its own messages only.
    capture.clear();
  }
  // The string behind s is allocated memory that the fixture has to release, and it does so before
  // the base class shuts down. The null test covers a test that has already freed s and cleared
  // it.
  void TearDown() override {
    if (v.s) MEM_FreeMem(&v.s);
    IspBindingTest::TearDown();
  }
  // The bindings keep the addresses of these fields, not copies of their values, so v has to stay
  // in place for as long as the bound functions can be called.
  Variables v;
};

TEST_F(IspAccessors, BindingAppliesTheDefaults) {
  EXPECT_EQ(v.b, 0);
  EXPECT_EQ(v.d, 0.0);
  EXPECT_EQ(v.l, 7);
  EXPECT_EQ(v.u, 8u);
  EXPECT_STREQ(v.s, "start");
  const uint16_t driver = v.o.driver;
  const uint32_t handle = v.o.handle;
  EXPECT_EQ(driver, 0xFFFF);
  EXPECT_EQ(handle, 1u);
  // The getter is a reader (True), the setter not; both carry the attribute Determined.
  const Result get = G("GetD"), set = G("SetD");
  EXPECT_NE(get.text.find(",True,"), std::string::npos) << get.text;
  EXPECT_NE(set.text.find(",False,"), std::string::npos) << set.text;
  EXPECT_EQ(G("Attributes[GetD]").text, "List[Determined]");
}

// Each step sees what the steps before it stored.
TEST_F(IspAccessors, SettersConvertAndRefuseAsTheirTypesSay) {
  // Common start of every expected report. For SetL[2.5] the full text is "Error, User, SetLong,
  // Wrong expression type.\n", and it must stand at position 0, ahead of the location lines.
  const char *wrongType = "Error, User, ";
  struct Case {
    const char *text;
    uint32_t ok;
    const char *result;  // the full form afterwards (null: not compared)
    const char *report;  // the setter's own message (null: none)
  } cases[] = {
      {"SetB[True]", 1, "True", nullptr},
      {"SetB[1]", 0, nullptr, "SetBoolean, Wrong expression type.\n"},
      {"GetB[]", 1, "True", nullptr},       // kept its value
      {"SetD[3]", 1, "3.000000", nullptr},  // a Real, not the Integer 3
      {"SetD[Rational[1, 4]]", 1, "0.250000", nullptr},
      {"SetD[Rational[1]]", 0, nullptr, "SetDouble, Wrong expression type.\n"},
      {"SetD[\"x\"]", 0, nullptr, "SetDouble, Wrong expression type.\n"},
      {"GetD[1, 2]", 1, "0.250000", nullptr},  // the arguments are dropped
      {"SetL[2.5]", 0, nullptr, "SetLong, Wrong expression type.\n"},
      {"SetL[-5]", 1, "-5", nullptr},
      {"SetU[-1]", 1, "-1", nullptr},
      {"GetU[]", 1, "-1", nullptr},
      {"SetU[1.0]", 0, nullptr, "SetULong, Wrong expression type.\n"},
      {"SetS[\"abc\", 5]", 1, "\"abc\"", nullptr},  // the 5 is dropped without a message
      {"SetS[abc]", 0, nullptr, "SetDynString, Wrong expression.\n"},
      {"GetS[]", 1, "\"abc\"", nullptr},
      {"SetO[1]", 0, nullptr, "SetObject, Object identifier is expected as argument.\n"},
      {"SetB[]", 0, nullptr, "SetBoolean, Wrong number of arguments. (1 expected)\n"},
      {"SetD[]", 0, nullptr, "SetDouble, Wrong number of arguments. (1 expected)\n"},
      {"SetL[]", 0, nullptr, "SetLong, Wrong number of arguments. (1 expected)\n"},
      {"SetU[]", 0, nullptr, "SetULong, Wrong number of arguments. (1 expected)\n"},
      {"SetS[]", 0, nullptr, "SetDynString, Wrong number of arguments. (1 expected)\n"},
      {"SetO[]", 0, nullptr, "SetObject, Wrong number of arguments. (1 expected)\n"},
  };
  // The order of the table matters, since one set of variables runs through all of it. SetB[1] is
  // refused, for example, and the GetB[] after it still gives True from the first step.
  for (const Case &c : cases) {
    const Result run = G(c.text);
    EXPECT_EQ(run.ok, c.ok) << c.text << "\n" << run.report;
    if (c.result) {
      EXPECT_EQ(run.text, c.result) << c.text;
    }
    if (c.report) {
      EXPECT_EQ(run.report.find(std::string(wrongType) + c.report), 0u) << c.text << "\n" << run.report;
      // A refusal gives its location exactly once; a second "Error at" would mean that an outer
      // level of the evaluation had reported the same failure again.
      EXPECT_EQ(countOf(run.report, "Error at"), 1) << c.text << "\n" << run.report;
    } else {
      EXPECT_EQ(run.report, "") << c.text;
    }
  }
  // These are the last accepted values, so none of the later refusals wrote anything. SetU[-1]
  // stores all 32 bits set, which is 4294967295 in the unsigned variable, while the script's
  // signed Integer prints the same bits as -1.
  EXPECT_EQ(v.b, 1);
  EXPECT_EQ(v.d, 0.25);
  EXPECT_EQ(v.l, -5);
  EXPECT_EQ(v.u, 4294967295u);
  EXPECT_STREQ(v.s, "abc");
}

TEST_F(IspAccessors, ObjectIdsKeepTheTwelveByteLayout) {
  ASSERT_EQ(G("SetO[Object[65535, 0.0, 12345]]").ok, 1u);
  // Driver 65535 fills the first two bytes, and the handle sits at offset 8 in little-endian
  // order: 12345 is 0x3039, hence 0x39, 0x30, 0, 0.
  const uint8_t expected[12] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x39, 0x30, 0, 0};
  EXPECT_EQ(std::memcmp(&v.o, expected, sizeof(expected)), 0);

  // A fourth part is refused after the driver id and the address were written.
  const Result extra = G("SetO[Object[7, 3.0, 99, 1]]");
  EXPECT_EQ(extra.ok, 0u);
  EXPECT_EQ(extra.report.find("Error, User, SetObject, Invalid object identifier.\n"), 0u) << extra.report;
  // The refused call has replaced the driver by 7 and the address by 3, but the handle is still
  // 12345 from the first set and not 99. Code that sees SetO fail must not assume that the id is
  // unchanged.
  const uint16_t driver = v.o.driver;
  const uint32_t word = v.o.addressWord, handle = v.o.handle;
  EXPECT_EQ(driver, 7);
  EXPECT_EQ(word, 3u);
  EXPECT_EQ(handle, 12345u);

  // A machine address of high part 5 and low part 7 reads as one Real and is written back whole.
  v.o = OBJSYS_InitObjectIdParts(3, 7, 5, 42);
  // Keeps the raw bytes, so that the round trip at the end compares the whole layout and not just
  // the fields with names.
  uint8_t before[12];
  std::memcpy(before, &v.o, sizeof(before));
  OBJSYS_ObjectIdClass *g = ISP_GetGlobal();
  ISP_Expression *read = ISP_EvaluateString("GetO[]", g);
  ASSERT_NE(read, nullptr);
  ASSERT_TRUE(ISP_HasHeadId(read, ISP_IdObject));
  EXPECT_EQ(read->Flags, 0u);
  const ISP_Expression *address = read->Args->Next;
  // The high part counts in units of 2^32, so 5 and 7 give 21474836487. That is far below 2^53, so
  // a double holds it exactly and no address bit is lost on the way through the script.
  EXPECT_EQ(ISP_GetReal(address), 5.0 * 4294967296.0 + 7.0);
  EXPECT_EQ(address->Flags, ISP_FlagNumeric | ISP_FlagNotOwned);
  // Clears the id first; without this the comparison would pass even if SetO wrote nothing.
  std::memset(&v.o, 0, sizeof(v.o));
  ISP_Expression *set = ISP_EvaluateString("SetO", g);
  ASSERT_NE(set, nullptr);
  ISP_Expression *call = ISP_CreateExpression(set);
  // The tree that GetO returned becomes the argument as it is, without a detour through text. From
  // here it belongs to call, which is why only call is freed.
  call->Args = read;
  ISP_Evaluate(call, g);
  ISP_FreeExpressionDefine(call);
  EXPECT_EQ(std::memcmp(&v.o, before, sizeof(before)), 0);

  // The Root's stand-in handle reads as the Root's own handle.
  v.o = OBJSYS_MakeLocalObjectId(0);
  v.o.handle = OBJSYS_HandleRoot;
  ISP_Expression *root = ISP_EvaluateString("GetO[]", g);
  ASSERT_NE(root, nullptr);
  // The handle is the third part of Object[driver, address, handle], and an Integer node carries
  // its value in Length.
  EXPECT_EQ(root->Args->Next->Next->Length, OBJSYS_GetRootHandle());
  ISP_FreeExpressionDefine(root);
}

TEST_F(IspAccessors, GettersReadPlainValuesTheScriptNeverSet) {
  // A byte of 2 comes from neither the default nor SetB. The getter must still give True, so it
  // may not compare with 1.
  v.b = 2;
  EXPECT_EQ(G("GetB[]").text, "True");
  MEM_FreeMem(&v.s);
  v.s = nullptr;  // as when the String setter refused the default
  // A null string pointer reads as the empty string and counts as success, so a script never has
  // to deal with a missing value.
  const Result empty = G("GetS[]");
  EXPECT_EQ(empty.ok, 1u);
  EXPECT_EQ(empty.text, "\"\"");
}

TEST_F(IspAccessors, CompiledAccessCopiesTheSlotsBelowTheTop) {
  // Stands in for the stack of compiled code. The accessors get a pointer to the top, here slots +
  // 16, and work below it: a Real takes bytes 8 to 15, a Boolean only bytes 12 to 15.
  uint8_t slots[16] = {};
  v.d = 1.5;
  ISP_CompGetDouble(slots + 16, &v.d);
  double read = 0.0;
  std::memcpy(&read, slots + 8, 8);
  EXPECT_EQ(read, 1.5);
  const double written = -2.25;
  std::memcpy(slots + 8, &written, 8);
  // The destination comes first in both directions: the getter takes the top and then the
  // variable, the setter the variable and then the top.
  ISP_CompSetDouble(&v.d, slots + 16);
  EXPECT_EQ(v.d, -2.25);
  v.b = 1;
  // One byte in the variable becomes a full 32-bit word on the stack, so the upper three bytes
  // have to be written as well for the word to equal 1.
  ISP_CompGetBoolean(slots + 16, &v.b);
  uint32_t word = 0;
  std::memcpy(&word, slots + 12, 4);
  EXPECT_EQ(word, 1u);
  // The word held 1, whose only set bit is in its lowest byte on a little-endian machine, so
  // clearing this byte turns the whole word into False.
  slots[12] = 0;
  ISP_CompSetBoolean(&v.b, slots + 16);
  EXPECT_EQ(v.b, 0);
  // The bound functions carry their compiled accessors and descriptors.
  EXPECT_NE(G("SetD").text.find("F[List[Blank[Real]],Blank[Real],KeXSet]"), std::string::npos) << G("SetD").text;
  EXPECT_NE(G("GetD").text.find("F[List[],Blank[Real],KeXGet]"), std::string::npos) << G("GetD").text;
  EXPECT_EQ(G("SetS").text.find("F["), std::string::npos);  // no compiled access
  // Evaluating the bare name gives the CFunction value itself without calling it. Resolving that
  // value must lead back to the very function, variable and compiled accessor passed in SetUp.
  ISP_Expression *value = ISP_EvaluateString("GetD", ISP_GetGlobal());
  ISP_BoundCall bound{};
  ASSERT_EQ(ISP_ResolveCFunction(value, &bound), 1u);
  EXPECT_EQ(bound.Function, ISP_GetDouble);
  EXPECT_EQ(bound.Data, &v.d);
  EXPECT_EQ(bound.Compiled, ISP_CompGetDouble);
  ISP_FreeExpressionDefine(value);
}

TEST_F(IspAccessors, TenThousandSetsLeaveNothingBehind) {
  // Brings the variables into their steady state before the counts are taken. "warm" is as long as
  // the "text" stored in the loop, so the string held at the end takes as many bytes as the one
  // held now.
  G("SetS[\"warm\"]");
  G("SetD[1]");
  const uint32_t nodes = ISP_CountUsedPoolSize(), bytes = MEM_GetCurrentBytes();
  for (int i = 0; i < 10000; i++) {
    ISP_EvaluateStringVoid("SetD[Rational[1, 4]]", ISP_GetGlobal());
    ISP_EvaluateStringVoid("SetS[\"text\"]", ISP_GetGlobal());
    ISP_EvaluateStringVoid("GetS[]", ISP_GetGlobal());
    ISP_EvaluateStringVoid("SetO[Object[65535, 0.0, 12345]]", ISP_GetGlobal());
  }
  // Both counts must match exactly: a single node or string left behind per round would show up as
  // thousands here.
  EXPECT_EQ(ISP_CountUsedPoolSize(), nodes);
  EXPECT_EQ(MEM_GetCurrentBytes(), bytes);
  EXPECT_STREQ(v.s, "text");
}

TEST_F(IspAccessors, AnUnreadableDefaultBindsNothing) {
  double bad = 5.0;
  // The closing bracket does not match the opening brace. It is only the second character of its
  // line but is reported at column 9, as the tab before it counts for eight columns.
  const char *text = "{1,\n2,\n\t]";
  capture.clear();
  EXPECT_EQ(
      ISP_DefStrInterface(ISP_GetGlobal(), "Bad", &bad, text, ISP_GetDouble, ISP_SetDouble, nullptr, nullptr, nullptr),
      0u);
  const std::string report = capture.text();
  EXPECT_NE(report.find("Error, User, ISP_EvaluateString, Syntax error at line 3, column 9.\n"
                        "Error, User, Syntax error in DefaultValue string.\n"),
            std::string::npos)
      << report;
  // The variable keeps its 5.0 and neither name is defined, so both evaluate to themselves. The
  // default is read before anything is bound.
  EXPECT_EQ(bad, 5.0);
  EXPECT_EQ(G("SetBad").text, "SetBad");
  EXPECT_EQ(G("GetBad").text, "GetBad");
  // An unreadable type binds the member without compiled access.
  EXPECT_EQ(ISP_DefStrInterface(ISP_GetGlobal(), "Typed", &bad, "1.0", ISP_GetDouble, ISP_SetDouble, ISP_CompGetDouble,
                                ISP_CompSetDouble, "f["),
            1u);
  // Unlike a bad default, a bad type text is reported without failing the binding: the default 1.0
  // is still applied, and only the F[ part is left out.
  EXPECT_NE(capture.text().find("Error, User, Syntax error in Type string.\n"), std::string::npos);
  EXPECT_EQ(bad, 1.0);
  EXPECT_EQ(G("GetTyped").text.find("F["), std::string::npos);
}

// CFunction values honour only the words of a live binding: a script that builds one, or keeps one
// past its object, calls nothing.
TEST_F(IspAccessors, CFunctionWordsOfNoLiveBindingCallNothing) {
  const Result zero = G("CFunction[0, 0][1]");
  EXPECT_EQ(zero.ok, 0u);
  EXPECT_EQ(zero.report.find("Error, User, CFunction, Function is not bound.\n"), 0u) << zero.report;

  v.d = 2.0;
  ISP_Expression *value = ISP_EvaluateString("SetD", ISP_GetGlobal());
  ASSERT_NE(value, nullptr);
  // The first two arguments of a CFunction value are Integers that identify the function and its
  // variable. They are printed as int32_t below because the script's Integers are signed.
  const uint32_t f = value->Args->Length, d = value->Args->Next->Length;
  ISP_FreeExpressionDefine(value);
  // Each entry spoils one thing: the first word by one, the second by one, the first by a large
  // step, the second by its type, and the last by leaving it out. All pass 9.0, so a call that got
  // through would change v.d from 2.0.
  const std::string words[] = {
      "CFunction[" + std::to_string((int32_t)(f + 1)) + ", " + std::to_string((int32_t)d) + ", False][9.0]",
      "CFunction[" + std::to_string((int32_t)f) + ", " + std::to_string((int32_t)(d + 1)) + ", False][9.0]",
      "CFunction[" + std::to_string((int32_t)(f + (1u << 20))) + ", " + std::to_string((int32_t)d) + ", False][9.0]",
      "CFunction[" + std::to_string((int32_t)f) + ", 1.5, False][9.0]",
      "CFunction[" + std::to_string((int32_t)f) + "][9.0]"};
  for (const std::string &w : words) {
    const Result run = G(w.c_str());
    EXPECT_EQ(run.ok, 0u) << w;
    EXPECT_EQ(run.report.find("Error, User, CFunction, Function is not bound.\n"), 0u) << w << "\n" << run.report;
  }
  EXPECT_EQ(v.d, 2.0);
  // The same form with the true words does call the setter, so the refusals above come from the
  // words and not from writing a CFunction by hand.
  const Result own =
      G(("CFunction[" + std::to_string((int32_t)f) + ", " + std::to_string((int32_t)d) + ", False][9.0]").c_str());
  EXPECT_EQ(own.ok, 1u);
  EXPECT_EQ(v.d, 9.0);

  // A variable bound into an object's context: its functions die with the object.
  const OBJSYS_ObjectIdClass o = Add("Holder", "IspClass");
  OBJSYS_ObjectIdClass context = o;
  double held = 0.0;
  // A global definition of one of the names is not where the binding goes: it stays as it was.
  ASSERT_EQ(G("SetHeld = 5").ok, 1u);
  ASSERT_EQ(
      ISP_DefStrInterface(&context, "Held", &held, "1.0", ISP_GetDouble, ISP_SetDouble, nullptr, nullptr, nullptr), 1u);
  EXPECT_EQ(Try("GetHeld[]", o).text, "1.000000");
  EXPECT_EQ(G("GetHeld").text, "GetHeld");  // bound into the object, not into the global context
  EXPECT_EQ(G("SetHeld").text, "5");
  EXPECT_EQ(Try("SetHeld[2.0]", o).ok, 1u);
  EXPECT_EQ(held, 2.0);
  // Evaluated in the object's own context, the name gives the function value. The caller owns this
  // expression, so it outlives the object deleted on the next line.
  ISP_Expression *kept = ISP_EvaluateString("SetHeld", &context);
  ASSERT_EQ(Shell("~/DelObject Holder;"), 1u);
  ISP_Expression *call = ISP_CreateExpression(kept);
  ISP_Expression *argument = ISP_EvaluateString("3.0", ISP_GetGlobal());
  call->Args = argument;
  capture.clear();
  // The kept value still has its old words, and evaluating it must fail in a controlled way.
  // Freeing call afterwards releases the kept value and the argument with it.
  EXPECT_EQ(ISP_EvaluateDef(call, ISP_GetGlobal(), 0), 0u);
  EXPECT_EQ(capture.text().find("Error, User, CFunction, Function is not bound.\n"), 0u) << capture.text();
  ISP_FreeExpressionDefine(call);
}

// A binding that was called just before the registry made its ids stale calls nothing after,
// though its owner lives on.
TEST_F(IspAccessors, AWordCalledJustBeforeTheRegistryClearsCallsNothingAfter) {
  ISP_Expression *value = ISP_EvaluateString("SetD", ISP_GetGlobal());
  ASSERT_NE(value, nullptr);
  const std::string call = "CFunction[" + std::to_string((int32_t)value->Args->Length) + ", " +
                           std::to_string((int32_t)value->Args->Next->Length) + ", False][";
  ISP_FreeExpressionDefine(value);
  // The successful call matters: it makes these words the latest ones looked up, so a result
  // remembered from that look-up would be caught out by the second call.
  EXPECT_EQ(G((call + "4.0]").c_str()).ok, 1u);
  EXPECT_EQ(v.d, 4.0);
  ASSERT_EQ(ISP_ClearRegistry(), 1u);
  const Result stale = G((call + "5.0]").c_str());
  EXPECT_EQ(stale.ok, 0u);
  EXPECT_EQ(stale.report.find("Error, User, CFunction, Function is not bound.\n"), 0u) << stale.report;
  EXPECT_EQ(v.d, 4.0);
}

TEST_F(IspAccessors, BindingsOfGoneObjectsAreSweptFromTheRegistry) {
  // Objects that bind into their own contexts and go leave no ids behind.
  uint32_t highest = 0;
  for (int i = 0; i < 300; i++) {
    OBJSYS_ObjectIdClass o = Add("Churn", "IspClass");
    double x = 0.0;
    ISP_DefStrInterface(&o, "X", &x, "1.0", ISP_GetDouble, ISP_SetDouble, nullptr, nullptr, nullptr);
    ASSERT_EQ(Shell("~/DelObject Churn;"), 1u);
    // The peak is tracked, not the final count, because ids of deleted objects may stay for a
    // while until a sweep removes them.
    if (ISP_RegistryCount() > highest) highest = ISP_RegistryCount();
  }
  // If even one id per object were kept, 300 rounds would go past this bound. It leaves room for
  // sweeps that run only now and then.
  EXPECT_LT(highest, 200u);
}

// A stand-in for the native compiler's typed marshalling: Reals by _Real, lists element by
// element, never below the limit.
uint32_t PushReals(const ISP_Expression *values, const ISP_Expression *types, uint8_t **pointer, const uint8_t *limit) {
  const ISP_Expression *type = types->Args;
  for (const ISP_Expression *value = values->Args; value; value = value->Next, type = type->Next) {
    // There are more values than types, as with {2., 3.} against {_Real}: the second value finds
    // no type left.
    if (!type) return 0;
    if (ISP_HasHeadId(value, ISP_IdList)) {
      // The recursion shares the same pointer and limit, so the elements of an inner list go
      // straight below what was pushed before them.
      if (!ISP_HasHeadId(type, ISP_IdList) || !PushReals(value, type, pointer, limit)) return 0;
      continue;
    }
    // Room is checked before the pointer moves. With 8 bytes above the limit one Real fits
    // exactly; with 4 the new position would lie below the limit and nothing is written.
    if (!ISP_HasHeadId(value, ISP_IdReal) || !ISP_HasHeadId(type, ISP_IdBlank) || *pointer - 8 < limit) return 0;
    *pointer -= 8;
    const double real = ISP_GetReal(value);
    std::memcpy(*pointer, &real, 8);
  }
  return 1;
}
// Counterpart of PushReals for a single value: it steps down by the same 8 bytes, so starting from
// the same top it reads back what was pushed. The caller receives a newly created expression and
// has to free it.
uint32_t PopReal(ISP_Expression **result, const ISP_Expression *type, uint8_t **pointer, const uint8_t *limit) {
  if (!ISP_HasHeadId(type, ISP_IdBlank) || *pointer - 8 < limit) return 0;
  *pointer -= 8;
  double real;
  std::memcpy(&real, *pointer, 8);
  *result = ISP_CreateDouble(&real);
  return 1;
}

// A Define record: the type list, the size, then the value bytes.
struct DefineRecord {
  // The accessors are given the address of this header only, so the value bytes have to follow it
  // directly.
  ISP_DefineDataRecord Record;
  uint8_t Bytes[8];
};

TEST_F(IspAccessors, DefineStorageIsWrittenByItsTypeAndNeverPastItsSize) {
  // Has to come before the bindings, because binding already stores the initial value by way of
  // these functions.
  ISP_SetTypeMarshalling(PushReals, PopReal);
  DefineRecord speed{{ISP_EvaluateString("{_Real}", ISP_GetGlobal()), 8, 0}, {}};
  // The size says 4 although Bytes has room for 8. The type needs more than the record claims, yet
  // even a wrong write would stay inside this struct.
  DefineRecord small{{ISP_EvaluateString("{_Real}", ISP_GetGlobal()), 4, 0}, {}};
  ISP_Expression *type = ISP_EvaluateString("_Real", ISP_GetGlobal());
  ISP_Expression *initial = ISP_EvaluateString("1.5", ISP_GetGlobal());
  // Binding small succeeds as well, although its initial 1.5 needs 8 bytes and the record offers
  // 4. The misfit shows only when the bound functions are called.
  for (auto &[name, record] : {std::pair<const char *, DefineRecord *>{"speed", &speed}, {"small", &small}})
    ASSERT_EQ(ISP_DefInterface(ISP_GetGlobal(), name, &record->Record, initial, ISP_GetDefineData, ISP_SetDefineData,
                               ISP_CompGetDefineData, ISP_CompSetDefineData, type),
              1u);
  const char *mismatch = "Error, User, SetDefineData, Parameters do not match the defined type. (Defined: ";
  // Runs in order on the same two records, like the table for the basic types. Setspeed[2] is
  // refused where SetD[3] was accepted, since PushReals takes Reals only and converts nothing.
  const struct {
    const char *text;
    uint32_t ok;
    const char *result;
    std::string report;
  } cases[] = {
      {"Getspeed[]", 1, "1.500000", ""},
      {"Setspeed[2.]", 1, "2.000000", ""},
      {"Getspeed[]", 1, "2.000000", ""},
      {"Setspeed[2]", 0, nullptr, std::string(mismatch) + "List[Blank[Real]] , Called with: List[2]).\n"},
      {"Setspeed[2., 3.]", 0, nullptr,
       std::string(mismatch) + "List[Blank[Real]] , Called with: List[2.000000,3.000000]).\n"},
      {"Setspeed[]", 0, nullptr, "Error, User, SetDefineData, Wrong number of arguments. (1 expected)\n"},
      {"Getspeed[]", 1, "2.000000", ""},
      // A record too small for its type is never written past its size.
      {"Setsmall[7.]", 0, nullptr, std::string(mismatch) + "List[Blank[Real]] , Called with: List[7.000000]).\n"},
      {"Getsmall[]", 0, nullptr, "Error, User, Error at"},
  };
  for (const auto &c : cases) {
    const Result run = G(c.text);
    EXPECT_EQ(run.ok, c.ok) << c.text << "\n" << run.report;
    if (c.result) {
      EXPECT_EQ(run.text, c.result) << c.text;
    }
    // Compares only the start of the report, as the location text follows it. Getsmall[] has no
    // message of its own, so its report begins with the location at once.
    EXPECT_EQ(run.report.substr(0, c.report.size()), c.report) << c.text << "\n" << run.report;
  }
  uint8_t slots[8];
  ISP_CompGetDefineData(slots + 8, &speed.Record);
  double read;
  std::memcpy(&read, slots, 8);
  EXPECT_EQ(read, 2.0);
  const double written = 4.5;
  std::memcpy(slots, &written, 8);
  ISP_CompSetDefineData(&speed.Record, slots + 8);
  EXPECT_EQ(G("Getspeed[]").text, "4.500000");
  EXPECT_NE(G("Setspeed").text.find("F[List[Blank[Real]],Blank[Real],KeXSet]"), std::string::npos);
  // The marshalling functions are a setting of the whole module, not of these bindings, so they
  // are taken out again for the tests that follow.
  ISP_SetTypeMarshalling(nullptr, nullptr);
  // The bindings do not take over these expressions: type and initial were passed to both of them,
  // and the test frees each one once.
  for (ISP_Expression *e : {speed.Record.TypeList, small.Record.TypeList, type, initial}) ISP_FreeExpressionDefine(e);
}

TEST_F(IspAccessors, HandBuiltExpressions) {
  ISP_Expression *f = ISP_EvaluateString("f[a, b, c]", ISP_GetGlobal());
  ISP_Expression *b = f->Args->Next;
  ISP_Expression *g = ISP_EvaluateString("g[]", ISP_GetGlobal());
  // The new node takes the place of b and b becomes its argument, so f[a, b, c] turns into f[a,
  // g[b], c]. The following sibling c has to stay linked behind g.
  EXPECT_EQ(ISP_InsertLevelExpression(f, b, g), 1u);
  ISP_Expression *h = ISP_EvaluateString("h[x]", ISP_GetGlobal());
  EXPECT_EQ(ISP_InsertLevelExpression(f, f->Args, h), 1u);  // in front of the node's own arguments
  capture.clear();
  ISP_Expression *stray = ISP_EvaluateString("s", ISP_GetGlobal());
  ISP_Expression *k = ISP_EvaluateString("k[]", ISP_GetGlobal());
  // A child that is not among the arguments is refused and both expressions remain with the
  // caller, which is why stray and k can be used again below.
  EXPECT_EQ(ISP_InsertLevelExpression(f, stray, k), 0u);
  EXPECT_EQ(capture.text(), "Error, Administrator, ISP_InsertLevelExpression, Child expression not found in parent.\n");
  ISP_Expression *e = ISP_EvaluateString("e[]", ISP_GetGlobal());
  EXPECT_EQ(ISP_AppendSubExpression(e, stray), 1u);
  EXPECT_EQ(ISP_AppendSubExpression(e, ISP_StaticExpression(ISP_IdTrue)), 1u);
  // The built-in True is shared by everything that refers to it, so linking k behind the record
  // itself would attach k to every other use as well.
  EXPECT_EQ(ISP_AppendSubExpression(e, k), 1u);  // behind a static last argument: a copy of it
  char *text = nullptr;
  ISP_ToString(f, &text);
  EXPECT_STREQ(text, "f[h[a,x],g[b],c]");
  MEM_FreeMem(&text);
  ISP_ToString(e, &text);
  EXPECT_STREQ(text, "e[s,True,k[]]");
  MEM_FreeMem(&text);
  // Removes all three arguments but keeps e itself, which still has to be freed. Freeing f later
  // also releases g, h and the nodes moved into them.
  EXPECT_EQ(ISP_DelSubExpressions(e), 1u);
  EXPECT_EQ(e->Args, nullptr);
  ISP_FreeExpressionDefine(e);
  ISP_FreeExpressionDefine(f);
}

}  // namespace
