// Tests of NCompile and the codelet assembler: the bytes each codelet emits, labels, the messages of bad codelets, the fall-back to Function, and compiled functions called with their arguments and results.
#include <cstring>
#include <string>
#include <vector>

#include "eval_test.h"
#include "kernel/memory/code.h"
#include "kernel/memory/tree/tree.h"
#include "modules/isp/compile/ncompile/generate.h"
#include "modules/isp/compile/ncompile/marshal.h"
#include "modules/isp/compile/ncompile/ncompile.h"
#include "modules/isp/evaluate/access.h"
#include "modules/isp/evaluate/comp/compctx.h"
#include "modules/isp/evaluate/comp/define.h"
#include "modules/objsys/block/block.h"

namespace isp_eval {
namespace {

std::string Hex(const uint8_t *bytes, uint32_t count) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (uint32_t i = 0; i < count; i++) {
    if (i) text += ' ';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

std::string Error(const std::string &text) { return "Error, User, " + text; }

class IspNCompile : public IspEvalTest {
 protected:
  void SetUp() override {
    IspEvalTest::SetUp();
    // The compiler context, as the compiler's start-up keeps it.
    compiler = AddContext("Compiler");
    ISP_CompilerContext = compiler;
  }
  void TearDown() override {
    ISP_CompilerContext = OBJSYS_ClearObjectId();
    IspEvalTest::TearDown();
  }

  // The codelet list assembled: the bytes of its block ("<failed>" when the generation failed)
  // and what it printed.
  struct Generated {
    std::string bytes;
    std::string printed;
  };
  // The list is evaluated first, as a script's result is.
  Generated Generate(const char *text) {
    ISP_Expression *list = Parse(text);
    ISP_Evaluate(list, &global);
    Take();
    Generated out{"<failed>", ""};
    if (ISP_GenerateCode(list)) {
      uint32_t size = 0;
      const uint8_t *code = (const uint8_t *)ISP_LookupNCompiledCode(list->Length, &size);
      out.bytes = code ? Hex(code, size) : "<no block>";
      EXPECT_EQ(list->Args, nullptr) << text;
      EXPECT_EQ(list->Flags, 0x0304) << text;
    }
    ISP_FreeExpressionDefine(list);
    out.printed = Take();
    return out;
  }

  // Loads the tests' compiler script into the compiler context.
  void LoadCompilerScript() {
    const std::string get = std::string("Get[\"") + ENGINE_TEST_FIXTURES + "/isp/ncompile/DoCompile.script\"]";
    Eval(get.c_str(), compiler);
    ASSERT_EQ(Take(), "");
  }

  OBJSYS_ObjectIdClass compiler{};
};

TEST_F(IspNCompile, CodeletsEmitTheirBytes) {
  struct Case {
    const char *list;
    const char *bytes;
  };
  const Case cases[] = {
      {"{Int8[1, 2], Int16[258]}", "01 02 02 01"},
      {"{Int64[-2]}", "FE FF FF FF FF FF FF FF"},
      {"{SignedInt64[-1], Int32[-2]}", "FF FF FF FF FF FF FF FF FE FF FF FF"},
      {"{Int8[300], SignedInt8[-1], Int16[-1], SignedInt32[16909060]}", "2C FF FF FF 04 03 02 01"},
      {"{Single[0.1]}", "CD CC CC 3D"},
      {"{Double[1.0]}", "00 00 00 00 00 00 F0 3F"},
      {"{\"0F1a\", \"\", Int8[]}", "0F 1A"},
      {"{CString[\"ab\", \"\"]}", "61 62 00 00"},
      {"{Label[start], Int8[1], Label[next], Int8[2], Label[end]}", "01 02"},
      {"{Label[x, y], Int8[1]}", "01"},
      {"{}", ""},
  };
  for (const Case &c : cases) {
    const Generated g = Generate(c.list);
    EXPECT_EQ(g.bytes, c.bytes) << c.list;
    EXPECT_EQ(g.printed, "") << c.list;
  }
}

TEST_F(IspNCompile, BadCodeletsFailWithTheirMessage) {
  struct Case {
    const char *list;
    std::string printed;
  };
  const Case cases[] = {
      {"5", Error("NCompile, Expecting list of codelets for code generation.\n")},
      {"f[Int8[1]]", Error("NCompile, Expecting list of codelets for code generation.\n")},
      {"{Int32[1.5]}", Error("Size Int32, Only Integers expected as arguments.\n")},
      {"{SignedInt16[x]}", Error("Size SignedInt16, Only Integers expected as arguments.\n")},
      {"{Double[1]}", Error("Size Double, Only Reals expected as arguments.\n")},
      {"{Single[\"a\"]}", Error("Size Single, Only Reals expected as arguments.\n")},
      {"{CString[1]}", Error("Size CString, Only strings expected as arguments.\n")},
      {"{\"ABC\"}", Error("Size String, An even number of hex digits expected in a hex string.\n")},
      // Pass 1 does not look at the digits; pass 2 quotes the first bad one.
      {"{\"0G\"}", Error("Add String, Invalid hex digit \"G\".\n")},
      {"{5}", Error("NCompile, Invalid codelet given (Integer).\n")},
      {"{2.5}", Error("NCompile, Invalid codelet given (Real).\n")},
      {"{foo[1]}", Error("NCompile, Invalid codelet given (foo).\n")},
      {"{x}", Error("NCompile, Invalid codelet given (Symbol).\n")},
      {"{{Int8[1]}}", Error("NCompile, Invalid codelet given (List).\n")},
      {"{ExternalReference[\"ISP_StringLen\"]}", Error("NCompile, Invalid codelet given (ExternalReference).\n")},
      {"{f[1][2]}", Error("NCompile, Invalid codelet given.\n")},
      // The first failing codelet ends the pass: the one after it is not looked at.
      {"{Int8[1], Int32[1.5], Double[1]}", Error("Size Int32, Only Integers expected as arguments.\n")},
      {"{Label[x], Int8[1], Label[x]}", Error("Label, \"x\" already occured.\n")},
      {"{Label[]}", Error("Label, Wrong number of arguments. (1 expected)\n")},
      {"{Label[5]}", Error("Label, Symbol expected as argument.\n")},
      {"{Label[\"x\"]}", Error("Label, Symbol expected as argument.\n")},
      {"{ExternalSymbol[]}", Error("ExternalSymbol, Wrong number of arguments. (2 expected)\n")},
      {"{ExternalSymbol[5, \"f\"]}", Error("ExternalSymbol, Module name expected as first argument.\n")},
      {"{ExternalSymbol[\"m.dll\"]}", Error("ExternalSymbol, Wrong number of arguments. (2 expected)\n")},
      {"{ExternalSymbol[\"m.dll\", f]}", Error("ExternalSymbol, Symbol name expected as second argument.\n")},
  };
  for (const Case &c : cases) {
    const Generated g = Generate(c.list);
    EXPECT_EQ(g.bytes, "<failed>") << c.list;
    EXPECT_EQ(g.printed, c.printed) << c.list;
  }
}

TEST_F(IspNCompile, LabelsBecomeTheirAddresses) {
  ISP_Expression *list = Parse("{Label[start], Int8[1], Label[next], Int8[2], Label[end], Int8[3]}");
  ISP_CodeGeneration generation{};
  generation.List = list;
  ASSERT_EQ(MEM_StartupStringTree(&generation.Labels, 28), 1u);
  generation.LabelsUp = 1;
  ASSERT_EQ(ISP_SizeCode(&generation), 1u);
  generation.Size = generation.Offset;
  ASSERT_EQ(ISP_RelocateLabels(&generation), 1u);
  const uint32_t base = (uint32_t)(uintptr_t)generation.Base;
  // The block lies in the low 2 GB: every address in it is a positive 32-bit Integer.
  EXPECT_LT((uintptr_t)generation.Base + generation.Mapped, (uintptr_t)0x80000000u);
  EXPECT_EQ(ISP_ResolveReferences(&generation, list), 1u);
  EXPECT_EQ(Text(list), "List[" + std::to_string(base) + ",Int8[1]," + std::to_string(base + 1) + ",Int8[2]," +
                            std::to_string(base + 2) + ",Int8[3]]");
  ASSERT_EQ(ISP_AddCode(&generation), 1u);
  EXPECT_EQ(Hex(generation.Base, generation.Size), "01 02 03");
  MEM_ReleaseCode(generation.Base, generation.Mapped);
  MEM_CleanupStringTree(&generation.Labels);
  ISP_FreeExpressionDefine(list);
  EXPECT_EQ(Take(), "");
}

TEST_F(IspNCompile, UnresolvedReferencesAreReportedAndLeftStanding) {
  // A reference inside a static part is not entered; the others are resolved or reported.
  ISP_Expression *list = Parse("{Label[a], Int8[1]}");
  ISP_Expression *references = Parse("f[Label[a], Label[b], Label[], Label[5], ExternalReference[5], ExternalReference[]]");
  ISP_CodeGeneration generation{};
  generation.List = list;
  ASSERT_EQ(MEM_StartupStringTree(&generation.Labels, 28), 1u);
  generation.LabelsUp = 1;
  ASSERT_EQ(ISP_SizeCode(&generation), 1u);
  generation.Size = generation.Offset;
  ASSERT_EQ(ISP_RelocateLabels(&generation), 1u);
  EXPECT_EQ(ISP_ResolveReferences(&generation, references), 1u);
  const uint32_t base = (uint32_t)(uintptr_t)generation.Base;
  EXPECT_EQ(Text(references), "f[" + std::to_string(base) +
                                  ",Label[b],Label[],Label[5],ExternalReference[5],ExternalReference[]]");
  EXPECT_EQ(Take(), Error("ResolveLabel, Failed to resolve the label \"b\".\n") +
                        Error("ResolveLabel, Wrong number of arguments. (1 expected)\n") +
                        Error("ResolveLabel, Symbol expected as argument.\n") +
                        Error("ExternalReference, String expected.\n") +
                        Error("ExternalReference, Wrong number of arguments. (1 expected)\n"));
  MEM_ReleaseCode(generation.Base, generation.Mapped);
  MEM_CleanupStringTree(&generation.Labels);
  ISP_FreeExpressionDefine(list);
  ISP_FreeExpressionDefine(references);
}

TEST_F(IspNCompile, PassTwoNeverWritesPastTheMeasuredSize) {
  ISP_Expression *list = Parse("{Int8[1, 2, 3]}");
  ISP_CodeGeneration generation{};
  generation.List = list;
  generation.Size = 2;  // as if pass 1 had measured less than pass 2 writes
  generation.Mapped = 2;
  generation.Base = (uint8_t *)MEM_MapCode(generation.Mapped, 1);
  ASSERT_NE(generation.Base, nullptr);
  EXPECT_EQ(ISP_AddCode(&generation), 0u);
  EXPECT_EQ(Take(), Error("NCompile, Wrong size of code added.\n"));
  EXPECT_EQ(Hex(generation.Base, 3), "01 02 00");
  MEM_ReleaseCode(generation.Base, generation.Mapped);
  ISP_FreeExpressionDefine(list);
}

// NCompile hands the call to DoCompile in the compiler context and takes what it gives back;
// whatever goes wrong after the script ran, the call becomes Function of its own arguments.
TEST_F(IspNCompile, FailuresFallBackToFunction) {
  // Without a DoCompile the Warning shows the call as the compiler context evaluated it, with the
  // calling context's object first.
  EXPECT_EQ(Eval("NCompile[x, x + 1]"), (Outcome{1, "Function[x,Plus[x,1]]"}));
  EXPECT_EQ(Take(), "Warning, User, NCompile, Compilation failed.\nDoCompile[GetObject[\"Root/Isp\"],x,Plus[1,x]]\n");
  struct Case {
    const char *result;
    std::string printed;
  };
  const Case cases[] = {
      {"5", "Warning, User, NCompile, Compilation failed.\n5\n"},
      {"Comp[a, b]", "Warning, User, NCompile, Compilation failed.\nComp[a,b]\n"},
      {"Comp[a, b, {}, c]", "Warning, User, NCompile, Compilation failed.\nComp[a,b,List[],c]\n"},
      {"comp[a, b, {}]", "Warning, User, NCompile, Compilation failed.\ncomp[a,b,List[]]\n"},
      {"Comp[a, b, 5]", Error("NCompile, Expecting list of codelets for code generation.\n")},
      {"Comp[a, b, {Int8[1], Int32[1.5]}]", Error("Size Int32, Only Integers expected as arguments.\n")},
      {"Comp[a, b, {Label[x], Label[x]}]", Error("Label, \"x\" already occured.\n")},
  };
  for (const Case &c : cases) {
    Eval((std::string("DoCompile = Function[{o, p, q, r}, ") + c.result + "]").c_str(), compiler);
    ASSERT_EQ(Take(), "") << c.result;
    // The arguments come back exactly as written, unevaluated.
    EXPECT_EQ(Eval("NCompile[{x, y}, x + y, 1 + 2]"), (Outcome{1, "Function[List[x,y],Plus[x,y],Plus[1,2]]"}))
        << c.result;
    EXPECT_EQ(Take(), c.printed) << c.result;
  }
}

TEST_F(IspNCompile, WithoutTheCompilerContextNCompileFallsBack) {
  ISP_CompilerContext = OBJSYS_ClearObjectId();
  EXPECT_EQ(Eval("NCompile[{x}, x]"), (Outcome{1, "Function[List[x],x]"}));
  EXPECT_EQ(Take(), Error("NCompile, The compiler context \"~/Isp/Compiler\" is missing.\n"));
}

// The script runs one level deeper than the call: a DoCompile that compiles again ends at the
// recursion limit, and every level falls back.
TEST_F(IspNCompile, ACompilerScriptThatCompilesItselfEndsAtTheRecursionLimit) {
  Eval("DoCompile = Function[{o, f}, NCompile[f]]", compiler);
  Take();
  const Outcome o = Eval("NCompile[x]");
  EXPECT_EQ(o, (Outcome{1, "Function[x]"}));
  const std::string printed = Take();
  EXPECT_NE(printed.find("Recursion"), std::string::npos) << printed.substr(0, 400);
}

TEST_F(IspNCompile, AnEmptyCodeletListGivesACompiledFunction) {
  Eval("DoCompile = Function[{o, x}, Comp[{_Integer}, _Integer, {}]]", compiler);
  const Outcome o = Eval("NCompile[f]");
  EXPECT_EQ(o.ok, 1u);
  EXPECT_EQ(o.text.rfind("NCompiledFunction[List[Blank[Integer]],Blank[Integer],", 0), 0u) << o.text;
  EXPECT_EQ(Take(), "");
}

TEST_F(IspNCompile, NCompileIsRefusedAtTheUserLevel) {
  ISP_EvaluationLevelScope user(OBJSYS_LevelUser);
  EXPECT_EQ(Eval("NCompile[x, x]"), (Outcome{0, "NCompile[x,x]"}));
  EXPECT_EQ(Take(), Error("NCompile, access denied.\n") + Error("Error at  NCompile[x,x] .\n"));
}

TEST_F(IspNCompile, CompiledFunctionsRunAsNativeCode) {
  LoadCompilerScript();
  Steps({
      {"add = NCompile[{x, y}, x + y]; Head[add]", {1, "NCompiledFunction"}, ""},
      {"add[1, 2]", {1, "3"}, ""},
      {"add[-5, 2]", {1, "-3"}, ""},
      {"add[2147483647, 1]", {1, "-2147483648"}, ""},
      {"NCompile[Identity[]][41]", {1, "41"}, ""},
      {"NCompile[Word[_Integer, -7]][]", {1, "-7"}, ""},
      {"NCompile[Word[True|False, 1]][]", {1, "True"}, ""},
      // Only the lowest byte of a truth word counts.
      {"NCompile[Word[True|False, 256]][]", {1, "False"}, ""},
      {"NCompile[Word[Null, 5]][]", {1, "Null"}, ""},
      // A list result reads on downward: 4 bytes, then the 8 below them (zero).
      {"NCompile[Word[{_Integer, _Real}, 3]][]", {1, "List[3,0.000000]"}, ""},
      // A result type that is none of the forms leaves the list of the arguments, as success.
      {"NCompile[Word[_Rational, 1]][7, 2.5]", {1, "List[7,2.500000]"}, ""},
      // Not applied to arguments, the compiled function stays as it is.
      {"Head[NCompile[Word[_Integer, 1]]]", {1, "NCompiledFunction"}, ""},
  });
  // The reserved Root handle comes back as the Root's own handle.
  EXPECT_EQ(Eval("NCompile[Word[_Object, -1]][]"), (Outcome{1, "GetObject[\"Root\"]"}));
  const std::string same = "NCompile[Word[_Object, -1]][] == Object[65535, 0., " + std::to_string(root->handle) + "]";
  EXPECT_EQ(Eval(same.c_str()).text, "True");
  // The calling object's handle lies above the return address.
  Eval("caller = NCompile[Caller[]]");
  EXPECT_EQ(Eval("caller[]"), (Outcome{1, std::to_string(global.handle)}));
  EXPECT_EQ(Eval("caller[]", object), (Outcome{1, std::to_string(object.handle)}));
  EXPECT_EQ(Take(), "");
}

// f[1, 2.5, s, True, {3, 4}] lies from the top down as 4 bytes 1, 8 bytes 2.5, the 8-byte address
// of s's own text, 4 bytes 1, 4 bytes 3 and 4 bytes 4: code that copies those 32 bytes to its
// result reads them back in the same order.
TEST_F(IspNCompile, ArgumentsAreLaidOutFromTheTopDown) {
  LoadCompilerScript();
  Eval("echo = NCompile[Echo[{_Integer, _Real, {_Integer, _Integer}, True|False, {_Integer, _Integer}}, 32]]");
  ISP_Expression *call = Parse("echo[1, 2.5, \"text\", True, {3, 4}]");
  const uint64_t address = (uint64_t)(uintptr_t)call->Args->Next->Next->Data;
  const Outcome o{ISP_EvaluateDef(call, &global, 0), TextOf(call)};
  // The address's high word lies above its low word, so it is read first.
  EXPECT_EQ(o, (Outcome{1, "List[1,2.500000,List[" + std::to_string((int32_t)(uint32_t)(address >> 32)) + "," +
                               std::to_string((int32_t)(uint32_t)address) + "],True,List[3,4]]"}));
  EXPECT_EQ(Take(), "");
}

TEST_F(IspNCompile, ArgumentsThatDoNotFitAreRefused) {
  LoadCompilerScript();
  Eval("add = NCompile[{x, y}, x + y]");
  const std::string defined = "NCompiledFunction, Arguments do not match the defined function. (Defined: "
                              "List[Blank[Integer],Blank[Integer]] , Called with: ";
  struct Case {
    const char *call;
    const char *arguments;
  };
  const Case cases[] = {
      {"add[1, 1/2]", "List[1,Rational[1,2]]"},
      {"add[1, g[x]]", "List[1,g[x]]"},
      {"add[1, x]", "List[1,x]"},
  };
  for (const Case &c : cases) {
    const Outcome o = Eval(c.call);
    EXPECT_EQ(o.ok, 0u) << c.call;
    EXPECT_EQ(o.text.rfind("NCompiledFunction[", 0), 0u) << c.call;
    EXPECT_EQ(Take(), Error(defined + c.arguments + ").\n") + Error("Error at  " + o.text + " .\n")) << c.call;
  }
  // An argument area holds at most 65520 bytes of values.
  std::string many = "add[";
  for (int i = 0; i < 8191; i++) many += "1.5, ";
  many += "1]";
  EXPECT_EQ(Eval(many.c_str()).ok, 0u);
  const std::string printed = Take();
  EXPECT_EQ(printed.rfind(Error("NCompiledFunction, Arguments exceed the argument area. (at most 65520 bytes)\n"), 0),
            0u)
      << printed.substr(0, 300);
}

// The third argument names a block that NCompile made; a number made by hand names none.
TEST_F(IspNCompile, AHandBuiltCompiledFunctionIsRefused) {
  Steps({
      {"NCompiledFunction[{}, _Integer, 12345][]",
       {0, "NCompiledFunction[List[],Blank[Integer],12345][]"},
       Error("NCompiledFunction, Compiled function handle is invalid.\n") +
           Error("Error at  NCompiledFunction[List[],Blank[Integer],12345][] .\n")},
      {"NCompiledFunction[{}, _Integer][]",
       {0, "NCompiledFunction[List[],Blank[Integer]][]"},
       Error("NCompiledFunction, Compiled function handle is invalid.\n") +
           Error("Error at  NCompiledFunction[List[],Blank[Integer]][] .\n")},
      {"NCompiledFunction[{}, _Integer, 1]", {1, "NCompiledFunction[List[],Blank[Integer],1]"}, ""},
  });
}

}  // namespace
}  // namespace isp_eval

namespace isp_eval {
namespace {

// The size that SizeOf gives a variable's type is checked against what a value of the type
// occupies: a record of fewer bytes would be written past its end.
TEST_F(IspNCompile, DefineDataSizesAreChecked) {
  struct Case {
    const char *size;
    const char *type;
    const char *list;  // null: refused
    uint32_t bytes;
    std::string printed;
  };
  const Case cases[] = {
      {"8", "_Real", "List[Blank[Real]]", 8, ""},
      {"12", "{_Real, _Integer}", "List[List[Blank[Real],Blank[Integer]]]", 12, ""},
      {"16", "True|False", "List[Alternatives[True,False]]", 16, ""},
      {"8", "{_Real, _Real, _Real}", nullptr, 0,
       Error("Define, SizeOf gives fewer bytes than a value of the type occupies.\n")},
      {"-1", "_Integer", nullptr, 0, Error("Define, SizeOf gave a negative size.\n")},
      {"x", "_Integer", nullptr, 0, Error("Define, Integer expected.\n")},
      {"4", "_Rational", nullptr, 0, Error("Define, The type has no native form.\n")},
  };
  for (const Case &c : cases) {
    Eval((std::string("SizeOf = Function[{t}, ") + c.size + "]").c_str(), compiler);
    Take();
    ISP_Expression *type = Parse(c.type);
    ISP_DefineDataRecord *record = ISP_InitDefineDataIn(type, &compiler);
    EXPECT_EQ(record != nullptr, c.list != nullptr) << c.type;
    EXPECT_EQ(record ? Text(record->TypeList) : "<none>", c.list ? c.list : "<none>") << c.type;
    EXPECT_EQ(record ? record->Size : 0u, c.bytes) << c.type;
    EXPECT_EQ(Take(), c.printed) << c.type;
    ISP_FreeDefineData(record);
    ISP_FreeExpressionDefine(type);
  }
}

}  // namespace
}  // namespace isp_eval
