// Tests of the native compiler: compiled results against the interpreter's, refusals with their messages, the compiled-function handles, variables, Context, the trampoline and the code pages.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "library_test.h"
#include "modules/isp/compile/compile.h"
#include "modules/isp/evaluate/builtin.h"

// Calls code through the trampoline with no arguments after loading rbx and r12 to r15 with
// known words; out receives those registers as the call left them, then the result's bits.
extern "C" void IspTestCallWithSentinels(const void *code, uint64_t *out);
asm(R"(
  .intel_syntax noprefix
  .text
  .globl IspTestCallWithSentinels
  .type IspTestCallWithSentinels, @function
IspTestCallWithSentinels:
  push rbx
  push r12
  push r13
  push r14
  push r15
  push rsi
  sub rsp, 8
  movabs rbx, 0x1111111111111111
  movabs r12, 0x2222222222222222
  movabs r13, 0x3333333333333333
  movabs r14, 0x4444444444444444
  movabs r15, 0x5555555555555555
  xor esi, esi
  xor edx, edx
  call ISP_CallCode@PLT
  add rsp, 8
  pop rsi
  mov qword ptr [rsi], rbx
  mov qword ptr [rsi + 8], r12
  mov qword ptr [rsi + 16], r13
  mov qword ptr [rsi + 24], r14
  mov qword ptr [rsi + 32], r15
  movsd qword ptr [rsi + 40], xmm0
  pop r15
  pop r14
  pop r13
  pop r12
  pop rbx
  ret
  .size IspTestCallWithSentinels, . - IspTestCallWithSentinels
  .att_syntax prefix
)");

namespace {

uint16_t X87ControlWord() {
  uint16_t word;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}
void SetX87ControlWord(uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }
uint32_t Mxcsr() {
  uint32_t word;
  asm volatile("stmxcsr %0" : "=m"(word));
  return word;
}
void SetMxcsr(uint32_t word) { asm volatile("ldmxcsr %0" : : "m"(word)); }
// The x87 tag word: 0xFFFF when every register is empty.
uint16_t X87TagWord() {
  uint8_t environment[28];
  asm volatile("fnstenv %0\n\tfldenv %0" : "=m"(environment));
  uint16_t tags;
  std::memcpy(&tags, environment + 8, sizeof tags);
  return tags;
}

uint64_t BitsOf(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The line of /proc/self/maps whose range holds the address; empty when none does.
std::string MappingOf(const void *address) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  const uintptr_t at = (uintptr_t)address;
  while (std::getline(maps, line)) {
    uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream fields(line);
    fields >> std::hex >> from >> dash >> to;
    if (at >= from && at < to) return line;
  }
  return "";
}
// The lines of /proc/self/maps that are writable and executable at once.
std::string WritableExecutableMappings() {
  std::ifstream maps("/proc/self/maps");
  std::string line, found;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, permissions;
    fields >> range >> permissions;
    if (permissions.size() >= 3 && permissions[1] == 'w' && permissions[2] == 'x') found += line + "\n";
  }
  return found;
}

class IspCompile : public IspLibraryTest {
 protected:
  void SetUp() override {
    IspLibraryTest::SetUp();
    ASSERT_EQ(ISP_CompileTemplateStartup(), 1u);
  }
  void TearDown() override {
    ISP_CompileCleanup();
    IspLibraryTest::TearDown();
  }

  // The number an evaluation gave as a double: an Integer, a Real or Rational[n, d]. A failed
  // evaluation or another result fails the test.
  double Number(const std::string &text, const OBJSYS_ObjectIdClass *context = nullptr) {
    ISP_Expression *e = Parse(text.c_str());
    if (!e) return 0.0;
    OBJSYS_ObjectIdClass in = context ? *context : global;
    const uint32_t ok = ISP_EvaluateDef(e, &in, 0);
    double value = 0.0;
    const ISP_Expression *n = e->Args, *d = n ? n->Next : nullptr;
    if (ok && ISP_IsNumber(e))
      value = ISP_NumberValue(e);
    else if (ok && ISP_HasHeadId(e, ISP_IdRational) && n && d)
      value = ISP_NumberValue(n) / ISP_NumberValue(d);
    else
      ADD_FAILURE() << text << " gave " << Text(e) << "\n" << Take();
    ISP_FreeExpressionDefine(e);
    return value;
  }
  // Compiles Function[body] into the symbol name.
  void Define(const char *name, const std::string &body) {
    const std::string text = std::string(name) + " = Compile[Function[" + body + "]]";
    const IspOutcome outcome = Evaluate(text.c_str(), global);
    ASSERT_EQ(outcome.ok, 1u) << text << "\n" << outcome.printed;
    ASSERT_EQ(outcome.form.rfind("CompiledFunction[", 0), 0u) << text;
  }
  // Function[body] of the arguments, compiled and interpreted.
  std::pair<double, double> BothWays(const char *body, const char *arguments) {
    Define("f", body);
    const double compiled = Number(std::string("f[") + arguments + "]");
    const double interpreted = Number(std::string("Function[") + body + "][" + arguments + "]");
    Run("ReleaseCompiledFunction[f]");
    return {compiled, interpreted};
  }
  // What Compile[Function[body]] reported, or "compiled" when it did not fail.
  std::string Refusal(const std::string &body) {
    const std::string text = "Compile[Function[" + body + "]]";
    const IspOutcome outcome = Evaluate(text.c_str(), global);
    return outcome.ok ? "compiled" : outcome.printed;
  }
};

// Within a few units in the last place of a double, the same infinity, or both NaN.
::testing::AssertionResult Agrees(double compiled, double interpreted) {
  if (std::isnan(compiled) && std::isnan(interpreted)) return ::testing::AssertionSuccess();
  if (std::isinf(interpreted) && compiled == interpreted) return ::testing::AssertionSuccess();
  if (std::fabs(compiled - interpreted) <= 1e-13 * std::fmax(1.0, std::fabs(interpreted)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::hexfloat << compiled << " against " << interpreted;
}

TEST_F(IspCompile, CompiledArithmeticAgreesWithTheInterpreter) {
  struct Case {
    const char *body;
    const char *arguments;
  };
  const Case cases[] = {
      {"#1 + #2", "1, 2.5"},
      {"Plus[#1, #2, #3]", "1, 2, 4.5"},
      {"Plus[#1]", "7"},
      {"Times[#1, #2, #3, #1]", "1.5, -2, 3, 1.5"},
      {"Minus[#1]", "2.5"},
      {"Minus[#1, #2]", "1, 2.5"},
      {"Divide[#1, #2]", "3, 2"},
      {"#1 / 2", "3"},
      {"Divide[#1, #2]", "1, 0."},
      {"Power[#1, #2]", "2, 10"},
      {"Power[#1, #2]", "2, 0.5"},
      {"Power[#1, #2]", "0, 2"},
      {"Power[#1, #2]", "0, 0"},
      {"Power[#1, #2]", "0., -1"},
      {"Power[#1, #2]", "-2, 3"},
      {"Power[#1, #2]", "-2, 4"},
      {"Power[#1, #2]", "-2, -3"},
      {"Power[#1, #2]", "-8, 0.5"},
      {"Power[#1, #2]", "1, Indeterminate"},
      {"Power[#1, #2]", "10, -300"},
      {"Power[#1, #2]", "1.5, 2000"},
      {"Floor[#1]", "2.5"},
      {"Floor[#1]", "2.7"},
      {"Floor[#1]", "-2.5"},
      {"Floor[#1]", "-0.5"},
      {"Floor[#1]", "-3"},
      {"Floor[#1]", "123456.99"},
      {"Mod[#1, #2]", "7, 3"},
      {"Mod[#1, #2]", "-7, 3"},
      {"Mod[#1, #2]", "7, -3"},
      {"Mod[#1, #2]", "-7, -3"},
      {"Mod[#1, #2]", "5.5, 2"},
      {"Mod[#1, #2]", "1, -0."},
      {"Abs[#1]", "-2.5"},
      {"Sqrt[#1]", "2"},
      {"Sqrt[#1]", "-1"},
      {"Log[#1]", "10"},
      {"Log[#1]", "0"},
      {"Log[#1]", "-1"},
      {"Exp[#1]", "1"},
      {"Exp[#1]", "-3.5"},
      {"Exp[#1]", "800"},
      {"Sin[#1]", "1"},
      {"Sin[#1]", "-100.25"},
      {"Cos[#1]", "2"},
      {"Cos[#1]", "0"},
      {"ArcSin[#1]", "0.5"},
      {"ArcSin[#1]", "-1"},
      {"ArcSin[#1]", "0.999999"},
      {"ArcCos[#1]", "-1"},
      {"ArcCos[#1]", "0.3"},
      {"ArcCos[#1]", "-0.3"},
      {"Pi * #1", "2"},
      {"#1 * #2 + Sin[#1]", "0.75, 3"},
      {"Sqrt[Plus[Power[#1, 2], Power[#2, 2]]]", "3, 4"},
  };
  for (const Case &c : cases) {
    const auto [compiled, interpreted] = BothWays(c.body, c.arguments);
    EXPECT_TRUE(Agrees(compiled, interpreted)) << c.body << " of " << c.arguments;
  }
}

// Compiled arithmetic rounds as the interpreter's doubles do, to the last bit: no wider x87
// digits stay in the sums, and sine and cosine are right for arguments of any size.
TEST_F(IspCompile, CompiledCodeGivesTheInterpretersDoubles) {
  struct Case {
    const char *body;
    const char *arguments;
  };
  const Case cases[] = {
      {"(#1 + #2) - #1", "1e16, 1.0"},
      {"(#1 * #2) / #2", "0.1, 3.0"},
      {"#1 / #2 * #2", "1.0, 49.0"},
      {"(#1 + #2) + #3", "0.1, 0.2, 0.3"},
      {"Sqrt[#1] * Sqrt[#1]", "2.0"},
      {"Pi * #1", "3"},
      {"e * #1", "7"},
      {"Sin[#1]", "1e22"},
      {"Cos[#1]", "1e22"},
      {"Sin[#1]", "1e300"},
      {"Cos[#1]", "9.3e18"},
      {"Sin[#1]", "1e6"},
      {"Sin[#1]", "3.141592653589793"},
      {"Cos[#1]", "-1.5707963267948966"},
      {"#1 * #2 + Sin[#1]", "0.75, 3"},
      {"Sin[#1] + Cos[#2] * Sin[#1 + #2]", "1e10, 2.5"},
  };
  for (const Case &c : cases) {
    const auto [compiled, interpreted] = BothWays(c.body, c.arguments);
    EXPECT_EQ(BitsOf(compiled), BitsOf(interpreted)) << c.body << " of " << c.arguments << ": " << std::hexfloat
                                                     << compiled << " against " << interpreted;
  }
  EXPECT_EQ(Number("Sin[1e22]"), std::sin(1e22));
}

// A negative base with an integer exponent is exact, as it is for the interpreter.
TEST_F(IspCompile, IntegerPowersAreExact) {
  Define("f", "Power[#1, #2]");
  for (const char *arguments : {"-3, 3", "-7, 2", "-2, 31", "-1.5, 3", "-3, -3", "-10, 22", "7, 11", "2, -1074"})
    EXPECT_EQ(Number(std::string("f[") + arguments + "]"), Number(std::string("Power[") + arguments + "]"))
        << arguments;
}

TEST_F(IspCompile, ConstantsAndTheMinimumOfIf) {
  Define("f", "e");
  EXPECT_EQ(Number("f[]"), 2.718281828459045);
  Define("f", "Infinity");
  EXPECT_EQ(Number("f[]"), HUGE_VAL);
  Define("f", "Indeterminate");
  EXPECT_EQ(BitsOf(Number("f[]")), 0xFFF8000000000000ull);
  Define("f", "Pi");
  EXPECT_EQ(Number("f[]"), M_PI);
  Define("f", "Rational[1, 4] + 0.5");
  EXPECT_EQ(Number("f[]"), 0.75);

  Define("minimum", "If[#1 < #2, #1, #2]");
  EXPECT_EQ(Number("minimum[3, 2.5]"), 2.5);
  EXPECT_EQ(Number("minimum[-1, 2.5]"), -1.0);
  EXPECT_EQ(Number("minimum[2, 2]"), 2.0);
  EXPECT_EQ(Take(), "");
}

// Every comparison against the interpreter on ordered pairs; with a NaN every one is false
// except Unequal.
TEST_F(IspCompile, ComparisonsAsConditions) {
  const char *comparisons[] = {"Equal", "Unequal", "Less", "Greater", "LessEqual", "GreaterEqual"};
  const char *pairs[] = {"1, 2", "2, 2", "2.5, 1"};
  for (const char *comparison : comparisons) {
    const std::string body = std::string("If[") + comparison + "[#1, #2], 1, 0]";
    Define("f", body);
    for (const char *pair : pairs)
      EXPECT_EQ(Number(std::string("f[") + pair + "]"),
                Number(std::string("If[") + comparison + "[" + pair + "], 1, 0]"))
          << comparison << " of " << pair;
    const double unordered = std::string(comparison) == "Unequal" ? 1.0 : 0.0;
    Define("g", std::string("If[") + comparison + "[Indeterminate, #1], 1, 0]");
    EXPECT_EQ(Number("g[0]"), unordered) << comparison;
    Define("g", std::string("If[") + comparison + "[#1, Indeterminate], 1, 0]");
    EXPECT_EQ(Number("g[0]"), unordered) << comparison;
    Run("ReleaseCompiledFunction[f]");
    Run("ReleaseCompiledFunction[g]");
  }
}

TEST_F(IspCompile, SequencesAndIfWithoutElseAsAStatement) {
  Run("r = 0.5");
  Define("f", "CompoundExpression[Set[r, #1], If[#1 > 2, Set[r, 10.]], r * 2]");
  EXPECT_EQ(Number("f[1.5]"), 3.0);
  EXPECT_EQ(Stored(global, "r"), "1.500000");
  EXPECT_EQ(Number("f[3]"), 20.0);
  EXPECT_EQ(Stored(global, "r"), "10.000000");
  Define("g", "CompoundExpression[#1, #2, #3]");
  EXPECT_EQ(Number("g[1, 2, 3]"), 3.0);
}

TEST_F(IspCompile, RefusalsAtCompileTime) {
  Run("text = \"abc\"");
  const std::string count = "Error, User, ";
  struct Case {
    const char *body;
    std::string message;
  };
  const Case cases[] = {
      {"#1 < #2", "Compile, A comparison is compiled only as the condition of If.\n"},
      {"If[#1, 1, 2]", "If, Condition must be a comparison.\n"},
      {"If[Plus[#1, #2], 1, 2]", "If, Condition must be a comparison.\n"},
      {"If[#1 < 2, #1]", "If, Else branch expected where the value of If is used.\n"},
      {"If[#1 < 2]", Count("If", "2 or 3")},
      {"If[]", Count("If", "2 or 3")},
      {"Minus[#1, #2, #3]", Count("Minus", "1 or 2")},
      {"Sin[#1, #2]", Count("Sin", "1")},
      {"Divide[#1]", Count("Divide", "2")},
      {"Power[#1]", Count("Power", "2")},
      {"Random[#1]", Count("Random", "0")},
      {"Set[r]", Count("CompileSet", "2")},
      {"Set[]", Count("CompileSet", "2")},
      {"Set[r, 1, 2]", Count("CompileSet", "2")},
      {"CompoundExpression[]", Count("CompoundExpression", "1 or more")},
      {"Slot[x]", "Compile Slot, Wrong expression type.\n"},
      {"Slot[0]", "Compile Slot, Slot number must lie between 1 and 8192.\n"},
      {"Slot[8193]", "Compile Slot, Slot number must lie between 1 and 8192.\n"},
      {"Function[#1]", "Compile, Function can only be compiled as the whole function.\n"},
      {"\"text\"", "Compile, Expression is not compilable: \"text\".\n"},
      {"{#1}", "Compile, Expression is not compilable: List[Slot[1]].\n"},
      {"Tan[#1]", "Compile, Expression is not compilable: Tan[Slot[1]].\n"},
      {"undefined[#1]",
       "Compile Symbol, Symbol must be resolveable at compilation time (\"undefined\").\n"},
      {"speed + 1", "Compile Symbol, Symbol must be resolveable at compilation time (\"speed\").\n"},
      {"CompiledFunction[7][#1]", "Compile, Invalid CompiledFunction.\n"},
      {"Context[5, 1]", "Context, Object identifier is expected as argument.\n"},
      {"Context[Object[65535, 0., 7, 9], 1]", "Context, Invalid object identifier.\n"},
      {"Context[Object[65535, 0., 0], 1]", "Context, Invalid object id.\n"},
      {"Context[Object[0, 0., 0], 1]", "Context, Invalid object id.\n"},
      {"Context[o]", Count("Context", "2")},
      {"Context[Object[1, 0., 5], speed]", "Symbol, Only local contexts are supported yet.\n"},
      {"Context[Object[1, 0., 5], Set[speed, 1]]", "Set, Only local contexts are supported yet.\n"},
      // A symbol whose value is no number stands as that value.
      {"text + 1", "Compile, Expression is not compilable: \"abc\".\n"},
  };
  for (const Case &c : cases) {
    const std::string printed = Refusal(c.body);
    EXPECT_EQ(printed.substr(0, count.size() + c.message.size()), count + c.message) << c.body << "\n"
                                                                                     << printed;
  }
  // Bodies that are no pure function of one body.
  const std::string pure = "Error, User, ISP_Compile, Pure function Function[body] expected.\n";
  for (const char *text : {"Compile[\"text\"]", "Compile[#1 + 1]", "Compile[Function[x, x + 1]]", "Compile[Function[]]"})
    EXPECT_EQ(Evaluate(text, global).printed.substr(0, pure.size()), pure) << text;
  // Definitions that name one another end at the recursion limit, not on the native stack.
  Run("loop := loop + 1");
  Run("h := hh");
  Run("hh := h");
  const std::string deep = "Error, Administrator, Compile, Recursion limit of 1024 exceeded";
  for (const char *body : {"loop", "h[1]"}) EXPECT_EQ(Refusal(body).substr(0, deep.size()), deep) << body;
  const std::string none = "Error, User, " + Count("Compile", "1");
  EXPECT_EQ(Evaluate("Compile[]", global).printed.substr(0, none.size()), none);
}

// A fault does not stop the compilation: every operand is compiled, and each fault reported once.
TEST_F(IspCompile, EachFaultIsReported) {
  const std::string first = "Error, User, Compile Symbol, Symbol must be resolveable at compilation time (\"aa\").\n";
  const std::string second = "Error, User, Compile Symbol, Symbol must be resolveable at compilation time (\"bb\").\n";
  for (const char *body : {"Plus[aa, bb]", "Minus[aa, Sin[bb]]", "Times[2, aa, 3, bb, 4]", "If[aa < 1, bb, 2]"}) {
    const std::string printed = Refusal(body);
    EXPECT_EQ(printed.substr(0, first.size() + second.size()), first + second) << body << "\n" << printed;
    EXPECT_EQ(printed.find("Compile,", first.size() + second.size()), std::string::npos) << body << "\n" << printed;
  }
}

TEST_F(IspCompile, TheEightFloatingPointRegistersAreCounted) {
  // Plus[#1, Plus[#1, ... #1]] keeps one value pending per level.
  auto nested = [](int levels) {
    std::string body = "#1";
    for (int i = 0; i < levels; i++) body = "Plus[#1, " + body + "]";
    return body;
  };
  Define("f", nested(7));
  EXPECT_EQ(Number("f[1]"), 8.0);
  const std::string tooMany = "Error, User, Compile, Expression needs more than 8 floating-point registers.\n";
  EXPECT_EQ(Refusal(nested(8)).substr(0, tooMany.size()), tooMany);
  // Power needs two registers above its operands: with six values pending that is eight.
  Define("f", "Plus[#1, Plus[#1, Plus[#1, Plus[#1, Power[#1, #1]]]]]");
  EXPECT_EQ(Number("f[2]"), 12.0);
  EXPECT_EQ(Refusal("Plus[#1, Plus[#1, Plus[#1, Plus[#1, Plus[#1, Power[#1, #1]]]]]]").substr(0, tooMany.size()),
            tooMany);
  // A nested call runs on top of the caller's pending values.
  Define("g", "Power[#1, #1]");
  Define("f", "Plus[#1, Plus[#1, Plus[#1, Plus[#1, g[#1]]]]]");
  EXPECT_EQ(Number("f[2]"), 12.0);
  EXPECT_EQ(Refusal("Plus[#1, Plus[#1, Plus[#1, Plus[#1, Plus[#1, Plus[#1, g[#1]]]]]]]").substr(0, tooMany.size()),
            tooMany);
}

TEST_F(IspCompile, HandlesNameRecordsUntilReleased) {
  RunTable({
      {"f = Compile[Function[#1 + #2]]; f[Rational[1, 4], 1]", "1.250000", NUMBER},
      {"f[Divide[1, 4], 1]", "1.250000", NUMBER},
      {"k = f; ReleaseCompiledFunction[k]", "Null", NULLWORD},
  });
  const std::string invalid = "Error, User, CompiledFunction, Compiled function handle is invalid.\n";
  EXPECT_EQ(Evaluate("f[1, 2]", global).printed.substr(0, invalid.size()), invalid);
  const std::string released = "Error, User, ReleaseCompiledFunction, Compiled function handle is invalid.\n";
  EXPECT_EQ(Evaluate("ReleaseCompiledFunction[f]", global).printed.substr(0, released.size()), released);
  EXPECT_EQ(Evaluate("ReleaseCompiledFunction[CompiledFunction[7]]", global).printed.substr(0, released.size()),
            released);
  struct Case {
    const char *text;
    std::string message;
  };
  const Case cases[] = {
      {"ReleaseCompiledFunction[]", Count("ReleaseCompiledFunction", "1")},
      {"ReleaseCompiledFunction[5]", "ReleaseCompiledFunction, Expecting compiled function as argument.\n"},
      {"ReleaseCompiledFunction[CompiledFunction[x]]",
       "ReleaseCompiledFunction, Numeric compiled function handle expected.\n"},
      {"g = Compile[Function[#2]]; g[1]", "CompiledFunction, Wrong number of arguments. (2 or more expected)\n"},
      {"g[\"a\", 1]", "Function, Real expected.\n"},
      {"g[Rational[x, 2], 1]", "Function, Integer expected.\n"},
  };
  for (const Case &c : cases) {
    const std::string printed = Evaluate(c.text, global).printed;
    EXPECT_EQ(printed.substr(0, 13 + c.message.size()), "Error, User, " + c.message) << c.text << "\n" << printed;
  }
  // More arguments than the area holds.
  std::string many = "g[1";
  for (int i = 0; i < 8192; i++) many += ", 1";
  const std::string area = "Error, User, CompiledFunction, Wrong number of arguments. (at most 8192 expected)\n";
  EXPECT_EQ(Evaluate((many + "]").c_str(), global).printed.substr(0, area.size()), area);
  // Further arguments of Compile stay behind the handle; the call uses the handle.
  const IspOutcome extra = Evaluate("h = Compile[Function[#1 * 3], x]", global);
  EXPECT_EQ(extra.form.substr(extra.form.size() - 3), ",x]");
  EXPECT_EQ(Number("h[2]"), 6.0);
  // A Rational's parts are signed, whichever holds the sign.
  EXPECT_EQ(Number("h[Rational[1, -4]]"), -0.75);
  EXPECT_EQ(Number("g[1, 2, 3]"), 2.0);
}

TEST_F(IspCompile, CallsOfCompiledFunctionsAreDirect) {
  Define("g", "#1 * 2");
  Define("f", "g[#1] + 1");
  EXPECT_EQ(Number("f[3]"), 7.0);
  Define("two", "Minus[#2, #1]");
  Define("f2", "two[#1, g[#2]] + two[1, 2]");
  EXPECT_EQ(Number("f2[1, 5]"), 10.0);
  // The callee's code stays while a caller holds it.
  Run("ReleaseCompiledFunction[g]");
  EXPECT_EQ(Number("f[3]"), 7.0);
  const std::string fewer = "Error, User, Compile, CompiledFunction called with fewer arguments than it reads.\n";
  EXPECT_EQ(Refusal("two[#1]").substr(0, fewer.size()), fewer);
}

// A call takes a reference to the code: a release of the handle meanwhile (from another
// thread, say) leaves the code mapped until the call gives its reference back.
TEST_F(IspCompile, ACodeReferenceOutlivesItsHandle) {
  Define("f", "#1 + 1");
  ISP_Expression *value = Evaluated("f");
  void *code = ISP_AcquireCompiledFunctionCode(value->Args);
  ASSERT_NE(code, nullptr);
  Run("ReleaseCompiledFunction[f]");
  EXPECT_EQ(ISP_AcquireCompiledFunctionCode(value->Args), nullptr);
  const double argument = 2.0;
  double result = 0.0;
  EXPECT_EQ(ISP_CallCompiledCode(code, &argument, 1, &result), 1u);
  EXPECT_EQ(result, 3.0);
  EXPECT_NE(MappingOf(code), "");
  ISP_ReleaseCode(code);
  EXPECT_EQ(MappingOf(code), "");
  ISP_FreeExpressionDefine(value);
}

TEST_F(IspCompile, VariablesAreReadAndWrittenInPlace) {
  Run("x = 1.5");
  Run("i = 4");
  Define("f", "x + i");
  EXPECT_EQ(Number("f[]"), 5.5);
  Run("x = 2.5");
  Run("i = 9");
  EXPECT_EQ(Number("f[]"), 11.5);

  Define("setReal", "Set[x, #1 * 2]");
  EXPECT_EQ(Number("setReal[1.25]"), 2.5);
  EXPECT_EQ(Stored(global, "x"), "2.500000");
  // A Real stored into an Integer is rounded; the value of the Set is the Real.
  Define("setInteger", "Set[i, #1]");
  EXPECT_EQ(Number("setInteger[2.6]"), 2.6);
  EXPECT_EQ(Stored(global, "i"), "3");
  EXPECT_EQ(Number("setInteger[-70000]"), -70000.0);
  EXPECT_EQ(Stored(global, "i"), "-70000");
  // The object's own definition comes before the global one.
  ASSERT_EQ(Eval("x = 100.", object).ok, 1u);
  Define("own", "Context[Object[" + std::to_string(object.driver) + ", 0., " +
                    std::to_string((int32_t)object.handle) + "], x + i]");
  EXPECT_EQ(Number("own[]"), 100.0 - 70000.0);
  EXPECT_EQ(Take(), "");

  struct Case {
    const char *body;
    std::string message;
  };
  Run("s = \"text\"");
  const Case cases[] = {
      {"Set[y, 1]", "Compile Set, Symbol must be resolveable at compilation time (\"y\".\n"},
      {"Set[s, 1]", "Compile Set, Symbol type not supported \"String\".\n"},
      {"Set[3, 1]", "Compile Set, Left side must be a symbol.\n"},
  };
  for (const Case &c : cases) {
    const std::string printed = Refusal(c.body);
    EXPECT_EQ(printed.substr(0, 13 + c.message.size()), "Error, User, " + c.message) << c.body << "\n" << printed;
  }
}

// Compiled code reads a definition through its value node: a call first makes sure that the
// definition is still that node, of that type.
TEST_F(IspCompile, ACallChecksTheVariablesItWasCompiledAgainst) {
  Run("x = 1.5");
  Define("f", "x * 2");
  Define("g", "f[] + 1");
  EXPECT_EQ(Number("g[]"), 4.0);
  Run("x = 7");
  const std::string changed =
      "Error, User, CompiledFunction, Variable \"x\" no longer holds the type the code was compiled for.\n";
  EXPECT_EQ(Evaluate("f[]", global).printed.substr(0, changed.size()), changed);
  EXPECT_EQ(Evaluate("g[]", global).printed.substr(0, changed.size()), changed);
  Run("x = 0.25");
  EXPECT_EQ(Number("g[]"), 1.5);
}

// The quiet look answers as a call would, without a report: the argument count, then each
// variable's node and type, whose change and repair it follows.
TEST_F(IspCompile, TheQuietLookAnswersAsTheCallWouldWithoutAReport) {
  Run("y = 1.5");
  Define("f", "y * #2");
  ISP_Expression *value = Evaluated("f");
  void *code = ISP_AcquireCompiledFunctionCode(value->Args);
  ASSERT_NE(code, nullptr);
  const struct {
    const char *set;
    uint32_t count, callable;
  } cases[] = {{"y = 2.5", 2, 1}, {"y = 2.5", 1, 0}, {"y = 2.5", 8193, 0}, {"y = \"text\"", 2, 0},
               {"y = 3", 2, 0},   {"y = 0.5", 3, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.set) + " " + std::to_string(c.count));
    Run(c.set);
    EXPECT_EQ(ISP_CompiledCodeCallable(code, c.count), c.callable);
    EXPECT_EQ(Take(), "");
    const double arguments[3] = {1.0, 4.0, 0.0};
    double result = 0.0;
    if (c.count <= 3) {
      EXPECT_EQ(ISP_CallCompiledCode(code, arguments, c.count, &result), c.callable);
    }
    EXPECT_EQ(Take().empty(), c.callable == 1 || c.count > 3);
  }
  EXPECT_EQ(ISP_CompiledCodeCallable(nullptr, 2), 0u);
  Run("ReleaseCompiledFunction[f]");
  ISP_ReleaseCode(code);
  ISP_FreeExpressionDefine(value);
}

// Compiled stores write past the interpreter's checks: a protected variable is refused when
// compiling, and when it became protected since, when calling.
TEST_F(IspCompile, ProtectedVariablesAreNotWritten) {
  Run("p = 1.5");
  Run("q = 2.5");
  StoredNode(global, "p")->Flags |= ISP_FlagProtected;
  const std::string refused = "Error, User, Compile Set, The protected symbol \"p\" cannot be modified.\n";
  EXPECT_EQ(Refusal("Set[p, 1]").substr(0, refused.size()), refused);
  // Reading it is fine.
  Define("f", "p + 1");
  EXPECT_EQ(Number("f[]"), 2.5);
  Define("g", "Set[q, #1]");
  StoredNode(global, "q")->Flags |= ISP_FlagProtected;
  const std::string now = "Error, User, CompiledFunction, Variable \"q\" is protected.\n";
  EXPECT_EQ(Evaluate("g[7]", global).printed.substr(0, now.size()), now);
  EXPECT_EQ(Stored(global, "q"), "2.500000");
}

// Code that reads a variable of an object context refuses to run once the object is gone.
TEST_F(IspCompile, AVariableOfADeletedContextIsNotRead) {
  const OBJSYS_ObjectIdClass other = AddContext("P");
  ASSERT_EQ(Eval("w = 4.5", other).ok, 1u);
  Define("f", "Context[Object[" + std::to_string(other.driver) + ", 0., " +
                  std::to_string((int32_t)other.handle) + "], w * 2]");
  EXPECT_EQ(Number("f[]"), 9.0);
  ASSERT_EQ(ObjsysCall(root, "DelObject", "P"), 1u);
  Take();
  const std::string gone = "Error, User, CompiledFunction, Variable \"w\": its context is gone.\n";
  EXPECT_EQ(Evaluate("f[]", global).printed.substr(0, gone.size()), gone);
}

// The object argument of Context is evaluated once, when compiling: This is the object the
// compilation runs in, and a path stays bound to the object it named then.
TEST_F(IspCompile, ContextTakesItsObjectWhenCompiling) {
  ASSERT_EQ(Eval("v = 3", object).ok, 1u);
  ASSERT_EQ(Eval("f = Compile[Function[Context[This, v * #1]]]", object).ok, 1u) << Take();
  EXPECT_EQ(Number("f[2]", &object), 6.0);

  const OBJSYS_ObjectIdClass first = AddContext("P");
  ASSERT_EQ(Eval("w = 1.5", first).ok, 1u);
  Define("g", "Context[GetObject[\"Root/P\"], w]");
  EXPECT_EQ(Number("g[]"), 1.5);
  ASSERT_EQ(ObjsysCall(root, "DelObject", "P"), 1u);
  const OBJSYS_ObjectIdClass second = AddContext("P");
  ASSERT_EQ(Eval("w = 2.5", second).ok, 1u);
  Take();
  const std::string gone = "Error, User, CompiledFunction, Variable \"w\": its context is gone.\n";
  EXPECT_EQ(Evaluate("g[]", global).printed.substr(0, gone.size()), gone);
}

// After a successful compilation Context[object, body] stands as its body in the source.
TEST_F(IspCompile, ContextBecomesItsBody) {
  ASSERT_EQ(Eval("v = 3", object).ok, 1u);
  const std::string text = "Function[Context[Object[" + std::to_string(object.driver) + ", 0., " +
                           std::to_string((int32_t)object.handle) + "], v + #1]]";
  ISP_Expression *function = Parse(text.c_str());
  void *code = ISP_Compile(function, &global);
  ASSERT_NE(code, nullptr) << Take();
  EXPECT_EQ(Text(function), "Function[Plus[v,Slot[1]]]");
  const double argument = 0.5;
  double result = 0.0;
  EXPECT_EQ(ISP_CallCompiledCode(code, &argument, 1, &result), 1u);
  EXPECT_EQ(result, 3.5);
  ISP_ReleaseCode(code);
  ISP_FreeExpressionDefine(function);
}

// The compiled code's generator: (state - 1) / 4294967294 with an even state, strictly inside
// (0, 1); a second start-up keeps the divisor and the state.
TEST_F(IspCompile, RandomDrawsFromItsOwnSequence) {
  ISP_FpuConstants.RandomState = 0xFFFFFFFEu;
  Define("f", "Random[]");
  uint32_t state = 0xFFFFFFFEu;
  for (int i = 0; i < 1000; i++) {
    if (i == 500) {
      ASSERT_EQ(ISP_CompileTemplateStartup(), 1u);
    }
    state *= 1664525u;
    const double draw = Number("f[]");
    ASSERT_EQ(draw, ((double)state - 1.0) / 4294967294.0) << i;
    ASSERT_GT(draw, 0.0);
    ASSERT_LT(draw, 1.0);
  }
  EXPECT_EQ(ISP_FpuConstants.RandomState, state);
}

TEST_F(IspCompile, CodePagesAreReadAndExecuteOnly) {
  Define("f", "#1 * #2 + Sin[#1]");
  ISP_Expression *function = Parse("Function[#1 * 2]");
  void *code = ISP_Compile(function, &global);
  ASSERT_NE(code, nullptr);
  const std::string line = MappingOf(code);
  ASSERT_FALSE(line.empty());
  std::istringstream fields(line);
  std::string range, permissions;
  fields >> range >> permissions;
  EXPECT_EQ(permissions, "r-xp") << line;
  EXPECT_EQ(WritableExecutableMappings(), "");
  ISP_ReleaseCode(code);
  EXPECT_EQ(MappingOf(code), "");
  ISP_FreeExpressionDefine(function);
}

// Raw code through the trampoline: what the code does to the callee-saved registers, the
// control words, the direction flag and the x87 stack does not reach the caller.
TEST_F(IspCompile, TheTrampolineKeepsTheCallersState) {
  auto finish = [](const std::vector<uint8_t> &bytes) {
    ISP_CodeBuffer buffer;
    ISP_StartCodeBuffer(&buffer, ISP_CodeLimit);
    EXPECT_EQ(ISP_AppendCode(&buffer, bytes.data(), (uint32_t)bytes.size()), 1u);
    return ISP_FinishCode(&buffer, 0);
  };
  void *clobber = finish({
      0xBB, 0x01, 0x00, 0x00, 0x00,              // mov ebx, 1
      0x41, 0xBC, 0x02, 0x00, 0x00, 0x00,        // mov r12d, 2
      0x41, 0xBD, 0x03, 0x00, 0x00, 0x00,        // mov r13d, 3
      0x41, 0xBE, 0x04, 0x00, 0x00, 0x00,        // mov r14d, 4
      0x41, 0xBF, 0x05, 0x00, 0x00, 0x00,        // mov r15d, 5
      0x68, 0x7F, 0x0C, 0x00, 0x00,              // push 0x0C7F
      0xD9, 0x2C, 0x24,                          // fldcw [rsp]: round toward zero
      0xC7, 0x04, 0x24, 0x80, 0x7F, 0x00, 0x00,  // mov dword [rsp], 0x7F80
      0x0F, 0xAE, 0x14, 0x24,                    // ldmxcsr [rsp]: round toward zero
      0x58,                                      // pop rax
      0xFD,                                      // std
      0xD9, 0xE8,                                // fld1
      0xC3,                                      // ret
  });
  // Gives the control words it runs under: x87 in the low 16 bits, MXCSR in the high 32.
  void *controls = finish({
      0x48, 0x83, 0xEC, 0x08,                          // sub rsp, 8
      0x48, 0xC7, 0x04, 0x24, 0x00, 0x00, 0x00, 0x00,  // mov qword [rsp], 0
      0xD9, 0x3C, 0x24,                                // fnstcw [rsp]
      0x0F, 0xAE, 0x5C, 0x24, 0x04,                    // stmxcsr [rsp + 4]
      0xDF, 0x2C, 0x24,                                // fild qword [rsp]
      0x48, 0x83, 0xC4, 0x08,                          // add rsp, 8
      0xC3,                                            // ret
  });
  void *none = finish({0xC3});
  void *two = finish({0xD9, 0xE8, 0xD9, 0xEE, 0xC3});  // fld1; fldz; ret
  ASSERT_TRUE(clobber && controls && none && two);

  const uint16_t callerControl = X87ControlWord();
  const uint32_t callerMxcsr = Mxcsr();
  // The caller's own words differ from the code's: 64-bit precision, SSE rounding down.
  SetX87ControlWord(0x037F);
  SetMxcsr(0x3F80);
  uint64_t out[6] = {};
  IspTestCallWithSentinels(clobber, out);
  const uint16_t afterControl = X87ControlWord();
  const uint32_t afterMxcsr = Mxcsr();
  uint64_t direction = 0;
  asm volatile("pushfq\n\tpop %0" : "=r"(direction));
  const double seen = ISP_CallCode(controls, nullptr, 0);
  SetX87ControlWord(callerControl);
  SetMxcsr(callerMxcsr);
  EXPECT_EQ(out[0], 0x1111111111111111ull);
  EXPECT_EQ(out[1], 0x2222222222222222ull);
  EXPECT_EQ(out[2], 0x3333333333333333ull);
  EXPECT_EQ(out[3], 0x4444444444444444ull);
  EXPECT_EQ(out[4], 0x5555555555555555ull);
  EXPECT_EQ(out[5], BitsOf(1.0));
  EXPECT_EQ(afterControl, 0x037F);
  EXPECT_EQ(afterMxcsr, 0x3F80u);
  EXPECT_EQ(direction & 0x400, 0u);
  EXPECT_EQ((uint64_t)seen, 0x027Full | (0x1F80ull << 32));
  EXPECT_EQ(X87TagWord(), 0xFFFF);

  // Code that leaves no value or two gives the NaN, and the x87 stack is empty again.
  EXPECT_EQ(BitsOf(ISP_CallCode(none, nullptr, 0)), 0xFFF8000000000000ull);
  EXPECT_EQ(X87TagWord(), 0xFFFF);
  EXPECT_EQ(BitsOf(ISP_CallCode(two, nullptr, 0)), 0xFFF8000000000000ull);
  EXPECT_EQ(X87TagWord(), 0xFFFF);
  // Arguments lie where the slot loads find them.
  Define("f", "#1 - #3");
  const double arguments[] = {10.0, 20.0, 0.5};
  double result = 0.0;
  ISP_Expression *function = Parse("Function[Minus[#1, #3]]");
  void *code = ISP_Compile(function, &global);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(ISP_CallCompiledCode(code, arguments, 3, &result), 1u);
  EXPECT_EQ(result, 9.5);
  EXPECT_EQ(ISP_CallCompiledCode(code, arguments, 2, &result), 0u);
  EXPECT_EQ(Take(), "Error, User, CompiledFunction, Wrong number of arguments. (3 or more expected)\n");
  for (void *block : {clobber, controls, none, two, code}) ISP_ReleaseCode(block);
  ISP_FreeExpressionDefine(function);
}

// The bytes the emitters append, against reference encodings: an address or a Real's bits is
// the 8-byte immediate of a movabs into rax; the arguments lie 8 bytes apart above the return
// address.
TEST_F(IspCompile, EmittersAppendTheirReferenceEncodings) {
  Run("x = 1.5");
  Run("i = 4");
  auto little = [](uint64_t value, int bytes) {
    std::vector<uint8_t> out;
    for (int k = 0; k < bytes; k++) out.push_back((uint8_t)(value >> (8 * k)));
    return out;
  };
  auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t> &part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  const uint64_t realAddress = (uint64_t)(uintptr_t)&StoredNode(global, "x")->Real;
  const uint64_t integerAddress = (uint64_t)(uintptr_t)&StoredNode(global, "i")->Length;
  const std::vector<uint8_t> slot1 = {0xDD, 0x84, 0x24, 0x08, 0x00, 0x00, 0x00};
  const std::vector<uint8_t> slot2 = {0xDD, 0x84, 0x24, 0x10, 0x00, 0x00, 0x00};
  struct Case {
    const char *text;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"Function[#1 + #2]", join({slot1, slot2, {0xDE, 0xC1, 0xC3}})},
      {"Function[If[#1 < #2, #1, #2]]",
       join({slot1, slot2, {0xDF, 0xE9, 0xDD, 0xD8, 0x0F, 0x86, 0x0C, 0x00, 0x00, 0x00}, slot1,
             {0xE9, 0x07, 0x00, 0x00, 0x00}, slot2, {0xC3}})},
      {"Function[CompoundExpression[#1, #2]]", join({slot1, {0xDD, 0xD8}, slot2, {0xC3}})},
      {"7", {0x68, 0x07, 0x00, 0x00, 0x00, 0xDB, 0x04, 0x24, 0x58}},
      {"2147483647", {0x68, 0xFF, 0xFF, 0xFF, 0x7F, 0xDB, 0x04, 0x24, 0x58}},
      {"0.5", join({{0x48, 0xB8}, little(0x3FE0000000000000ull, 8), {0x50, 0xDD, 0x04, 0x24, 0x58}})},
      {"x", join({{0x48, 0xB8}, little(realAddress, 8), {0xDD, 0x00}})},
      {"i", join({{0x48, 0xB8}, little(integerAddress, 8), {0xDB, 0x00}})},
      {"Set[x, #1]", join({slot1, {0x48, 0xB8}, little(realAddress, 8), {0xDD, 0x10}})},
      {"Set[i, #1]", join({slot1, {0x48, 0xB8}, little(integerAddress, 8), {0xDB, 0x10}})},
      {"Minus[#1, #2]", join({slot1, slot2, {0xDE, 0xE9}})},
      {"Divide[#1, #2]", join({slot1, slot2, {0xDE, 0xF9}})},
      {"Times[#1, #2]", join({slot1, slot2, {0xDE, 0xC9}})},
      {"Sqrt[#1]", join({slot1, {0xD9, 0xFA}})},
      // Pi is the interpreter's double, loaded from the constant block.
      {"Pi", join({{0x48, 0xB8}, little((uint64_t)(uintptr_t)&ISP_FpuConstants.PiDouble, 8), {0xDD, 0x00}})},
  };
  for (const Case &c : cases) {
    ISP_Expression *node = Parse(c.text);
    ISP_CodeBuffer code;
    ISP_StartCodeBuffer(&code, ISP_CodeLimit);
    code.Function = node;
    EXPECT_EQ(ISP_CompileExpression(node, &global, &code), 1u) << c.text << "\n" << Take();
    EXPECT_EQ(std::vector<uint8_t>(code.Data, code.Data + code.Length), c.bytes) << c.text;
    ISP_FreeCodeBuffer(&code);
    ISP_FreeExpressionDefine(node);
  }
  // A nested call: the arguments pushed from the last, the callee's address, the call, the
  // arguments' bytes taken off again.
  Define("g", "Minus[#1, #2]");
  ISP_Expression *node = Parse("g[#1, #2]");
  ISP_CodeBuffer code;
  ISP_StartCodeBuffer(&code, ISP_CodeLimit);
  ASSERT_EQ(ISP_CompileExpression(node, &global, &code), 1u) << Take();
  void *callee = ISP_AcquireCompiledFunctionCode(node->Head->Args);
  ASSERT_NE(callee, nullptr);
  const std::vector<uint8_t> push = {0x48, 0x83, 0xEC, 0x08, 0xDD, 0x1C, 0x24};
  EXPECT_EQ(std::vector<uint8_t>(code.Data, code.Data + code.Length),
            join({slot1, slot2, push, push, {0x48, 0xB8}, little((uint64_t)(uintptr_t)callee, 8),
                  {0xFF, 0xD0, 0x48, 0x81, 0xC4, 0x10, 0x00, 0x00, 0x00}}));
  ISP_ReleaseCode(callee);
  ISP_FreeCodeBuffer(&code);
  ISP_FreeExpressionDefine(node);
}

TEST_F(IspCompile, TheCodeBufferStopsAtItsLimit) {
  ISP_CodeBuffer buffer;
  ISP_StartCodeBuffer(&buffer, 8);
  const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(ISP_AppendCode(&buffer, bytes, 6), 1u);
  EXPECT_EQ(ISP_AppendCode(&buffer, bytes, 6), 0u);
  EXPECT_EQ(buffer.Length, 6u);
  EXPECT_EQ(std::memcmp(buffer.Data, bytes, 6), 0);
  EXPECT_EQ(buffer.Failed, 1u);
  EXPECT_EQ(Take(), "Error, Administrator, Compile, Code exceeds the longest a compilation may produce.\n");
  ISP_PatchCodeAt(&buffer, 1, 0xA1B2C3D4u);
  ISP_PatchCodeFromEnd(&buffer, 4, 0x01020304u);
  const uint8_t patched[6] = {1, 0xD4, 0x04, 0x03, 0x02, 0x01};
  EXPECT_EQ(std::memcmp(buffer.Data, patched, 6), 0);
  ISP_FreeCodeBuffer(&buffer);
}

}  // namespace
