// Tests of the system queries: Timing, AbsoluteTime, ByteCount and the byte-count rule, ContextMemory, the memory figures, the machine's texts and numbers, MachineName and BreakPoint.
#include <string>

#include "library_test.h"
#include "modules/isp/compile/runtime/runtime.h"
#include "modules/isp/evaluate/system/system.h"

namespace {

using IspSystem = IspLibraryTest;

// The flag word of a number that is Numeric but no final value (a time, a memory figure).
const uint16_t MEASURED = 0x0104;

// 1 when the text is the prefix, a number of digits (and a point) and the suffix.
bool Framed(const std::string &text, const std::string &prefix, const std::string &suffix) {
  if (text.size() < prefix.size() + suffix.size() + 1 || text.compare(0, prefix.size(), prefix) != 0 ||
      text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::string number = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
  return number.find_first_not_of("0123456789.") == std::string::npos;
}

TEST_F(IspSystem, TimingGivesTheSecondsAndTheValueOfItsFirstArgument) {
  RunTable({
      {"Timing[]", "Timing[]", CALL, Failed(Count("Timing", "1"), "Timing[]")},
      {"Timing[Length[]]", "Timing[Length[]]", CALL,
       "Error, User, Length, Wrong number of arguments. (1 expected)\nError, User, Error at  Length[] .\n"
       "Error, User, Error at  Timing[Length[]] .\n"},
  });
  // Only the first argument is evaluated; the others follow it as they were written.
  const struct {
    const char *text;
    const char *rest;
  } cases[] = {{"Timing[Plus[1, 2]]", ",3]"}, {"Timing[Plus[1, 2], Plus[3, 4], y]", ",3,Plus[3,4],y]"}};
  for (const auto &c : cases) {
    ISP_Expression *e = Evaluated(c.text);
    const std::string form = Text(e);
    EXPECT_TRUE(Framed(form, "List[", c.rest)) << form;
    ASSERT_TRUE(ISP_HasHeadId(e->Args, ISP_IdReal));
    EXPECT_GE(ISP_GetReal(e->Args), 0.0);
    EXPECT_EQ(e->Args->Flags, MEASURED);
    ISP_FreeExpressionDefine(e);
  }
  EXPECT_EQ(Take(), "");
}

TEST_F(IspSystem, AbsoluteTimeIsAMeasurementNotAConstant) {
  ISP_Expression *a = Evaluated("AbsoluteTime[]");
  ISP_Expression *b = Evaluated("AbsoluteTime[1, 2]");
  ASSERT_TRUE(ISP_HasHeadId(a, ISP_IdReal) && ISP_HasHeadId(b, ISP_IdReal));
  EXPECT_EQ(a->Flags, MEASURED);
  EXPECT_LE(ISP_GetReal(a), ISP_GetReal(b));
  ISP_FreeExpressionDefine(a);
  ISP_FreeExpressionDefine(b);
  // A measured value is no constant, so equality with a text stays undecided; CpuSpeed is final.
  ISP_Expression *undecided = Evaluated("Equal[AbsoluteTime[], \"t\"]");
  EXPECT_TRUE(Framed(Text(undecided), "Equal[", ",\"t\"]")) << Text(undecided);
  ISP_FreeExpressionDefine(undecided);
  RunTable({{"Equal[CpuSpeed[], \"fast\"]", "False", BOOLEAN}});
}

TEST_F(IspSystem, ByteCountCountsNodesAndOwnedTextsOfAllItsArguments) {
  RunTable({
      {"ByteCount[]", "ByteCount[]", CALL, Failed(Count("ByteCount", "1"), "ByteCount[]")},
      {"ByteCount[\"abc\"]", "36", NUMBER},
      {"ByteCount[{1, 2}]", "96", NUMBER},
      {"ByteCount[\"abc\", {1, 2}]", "132", NUMBER},
      // A linked argument is a writable node; user symbols own their names.
      {"ByteCount[True]", "32", NUMBER},
      {"ByteCount[f[x]]", "100", NUMBER},
  });
  EXPECT_EQ(ISP_ByteCount(nullptr), 0u);
}

TEST_F(IspSystem, ByteCountWalksLongListsAndDeepTreesWithoutRecursion) {
  // A list of 10^6 Integers and a nest f[f[...f[]...]] 10^5 deep.
  ISP_Expression *list = Call(ISP_IdList);
  ISP_Expression **tail = &list->Args;
  for (int32_t i = 0; i < 1000000; i++) {
    *tail = Int(i);
    tail = &(*tail)->Next;
  }
  EXPECT_EQ(ISP_ByteCount(list), 32u + 1000000u * 32u);
  ISP_FreeExpressionDefine(list);
  ISP_Expression *nest = Call(ISP_IdList);
  for (int i = 0; i < 100000; i++) nest = Call(ISP_IdList, {nest});
  EXPECT_EQ(ISP_ByteCount(nest), 100001u * 32u);
  // Released level by level: the pool's release walks the nest recursively.
  while (nest) {
    ISP_Expression *inner = nest->Args;
    nest->Args = nullptr;
    ISP_FreeExpressionDefine(nest);
    nest = inner;
  }
}

TEST_F(IspSystem, MemoryFiguresFromTwoToThe31AreClampedNotNegative) {
  const struct {
    uint32_t bytes;
    int32_t figure;
  } cases[] = {{0, 0}, {0x7FFFFFFF, 0x7FFFFFFF}, {0x80000000u, 0x7FFFFFFF}, {0xFFFFFFFFu, 0x7FFFFFFF}};
  for (const auto &c : cases) EXPECT_EQ(ISP_ClampMemoryFigure(c.bytes), c.figure) << c.bytes;
  for (const char *text : {"TotalMemory[]", "TotalPhysicalMemory[x]"}) {
    ISP_Expression *e = Evaluated(text);
    ASSERT_TRUE(ISP_HasHeadId(e, ISP_IdInteger)) << text;
    EXPECT_GT(ISP_GetInteger(e), 0) << text;
    EXPECT_EQ(e->Flags, NUMBER) << text;
    ISP_FreeExpressionDefine(e);
  }
}

TEST_F(IspSystem, ContextMemoryCountsTheContextsOwnDefinitions) {
  ISP_Expression *fresh = Parse("ContextMemory[]");
  ASSERT_EQ(ISP_EvaluateDef(fresh, &object, 0), 1u);
  EXPECT_TRUE(Framed(Text(fresh), "List[0,", "]")) << Text(fresh);
  EXPECT_EQ(fresh->Args->Flags, MEASURED);
  ISP_FreeExpressionDefine(fresh);
  // x is made in O's own store (no parent defines it); its String value counts 36 bytes. The
  // global context's definitions are not O's.
  EXPECT_EQ(Eval("g = {1, 2}").ok, 1u);
  EXPECT_EQ(Eval("x = \"abc\"", object).ok, 1u);
  ISP_Expression *counted = Parse("ContextMemory[1, 2]");
  ASSERT_EQ(ISP_EvaluateDef(counted, &object, 0), 1u);
  EXPECT_TRUE(Framed(Text(counted), "List[36,", "]")) << Text(counted);
  ISP_FreeExpressionDefine(counted);
  EXPECT_EQ(ISP_GetIspBytes(global.handle), 96u);
  EXPECT_EQ(Take(), "");
}

TEST_F(IspSystem, MachineTextsNumbersAndArgumentChecks) {
  RunTable({
      {"ProcessorType", "\"x86-64\"", 0x0204},
      {"OperatingSystem", "\"Linux\"", 0x0204},
      {"ProcessorType[]", "ProcessorType[]", CALL},
      {"BreakPoint[]", "Null", NULLWORD},
      {"BreakPoint[x]", "BreakPoint[x]", CALL, Failed(Count("BreakPoint", "0"), "BreakPoint[x]")},
      {"MachineName[x]", "MachineName[x]", CALL, Failed(Count("MachineName", "0"), "MachineName[x]")},
      // Only machines of the machine table have names; a local context's machine is none of them.
      {"MachineName[]", "MachineName[]", CALL,
       "Error, Administrator, MachineName, Failed to retrieve machine name.\nError, User, Error at  MachineName[] .\n"},
  });
  ISP_Expression *speed = Evaluated("CpuSpeed[]");
  EXPECT_TRUE(ISP_HasHeadId(speed, ISP_IdReal));
  EXPECT_EQ(speed->Flags, NUMBER);
  ISP_FreeExpressionDefine(speed);
}

TEST_F(IspSystem, WithAPoolThatCannotGrowTheCallStaysAsItWas) {
  const char *const texts[] = {"ContextMemory[]", "Timing[1]"};
  ISP_Expression *calls[2] = {Parse(texts[0]), Parse(texts[1])};
  // Every free node taken, and a growth step whose block cannot be had; the pool's fatal report
  // is switched off with its level.
  ISP_Expression *hoard = nullptr;
  for (uint32_t free = ISP_GetPoolSize() - ISP_CountUsedPoolSize(); free > 0; free--) {
    ISP_Expression *node = ISP_NewExpressionDefine();
    node->Next = hoard;
    node->Flags = 0;
    node->Data = nullptr;
    node->Head = Record(ISP_IdNull);
    node->Args = nullptr;
    hoard = node;
  }
  IspSetLevel(ERR_User, 0);
  IspSetLevel(ERR_Administrator, 0);
  ISP_SetPoolGrowGranuality(0x10000000u);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(ISP_EvaluateDef(calls[i], &object, 0), 0u) << texts[i];
    EXPECT_EQ(Text(calls[i]), texts[i]);
  }
  ISP_SetPoolGrowGranuality(1024);
  IspSetLevel(ERR_User, 1);
  IspSetLevel(ERR_Administrator, 1);
  ISP_FreeFullExpressionDefine(hoard);
  for (ISP_Expression *call : calls) ISP_FreeExpressionDefine(call);
  Take();
}

}  // namespace
