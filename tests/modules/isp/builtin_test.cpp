// Tests of the built-in evaluator frame: taking a node over as the result, and linking a static node in front of arguments.
#include "modules/isp/evaluate/builtin.h"

#include "isp_test.h"
#include "modules/isp/evaluate/evaluate.h"
#include "modules/isp/integrty/integrty.h"

namespace {

using IspFrame = IspCoreTest;

// The call keeps its place in its parent's chain whatever it becomes, and nothing is leaked or
// released twice (the pool count is checked after each test, the sanitizer sees the rest).
TEST_F(IspFrame, TakeOverKeepsThePlaceAndGivesBackTheRest) {
  // An argument: f[g[1, "t"], h] becomes g[1, "t"].
  ISP_Expression *call = Call(Sym("f"), {Call(Sym("g"), {Int(1), Str("t")}), Sym("h")});
  ISP_Expression *parent = Call(ISP_IdList, {Sym("a"), call, Sym("b")});
  const uint32_t used = ISP_CountUsedPoolSize();
  ISP_MoveResult(call, call->Args);
  EXPECT_EQ(Text(parent), "List[a,g[1,\"t\"],b]");
  EXPECT_EQ(ISP_CountUsedPoolSize(), used - 3);  // f, h and the emptied g record

  // A node inside an argument, owning its text: g[1, "t"] becomes "t".
  ISP_Expression *element = call->Args->Next;
  ISP_MoveResult(call, element);
  EXPECT_EQ(Text(parent), "List[a,\"t\",b]");
  EXPECT_EQ(call->Flags & ISP_FlagStatic, 0u);
  EXPECT_EQ(ISP_CountUsedPoolSize(), used - 6);  // g, 1 and the emptied "t" record

  // A static record is shared, never changed: the call becomes a writable Null.
  ISP_Expression *null = Record(ISP_IdNull);
  const uint16_t nullFlags = null->Flags;
  ISP_MoveResult(call, null);
  EXPECT_EQ(Text(parent), "List[a,Null,b]");
  EXPECT_EQ(call->Flags, 0x0005u);
  EXPECT_EQ(call->SymbolId, ISP_IdNull);
  EXPECT_EQ(null->Flags, nullFlags);
  EXPECT_EQ(null->Next, nullptr);
  ISP_FreeExpressionDefine(parent);
}

TEST_F(IspFrame, StaticArgumentPutInFrontIsCopied) {
  ISP_Expression *call = Call(Sym("f"));
  ISP_Expression *truth = Record(ISP_IdTrue);
  // Alone it is linked as it is: its Next stays null.
  EXPECT_EQ(ISP_PrependSubExpression(call, truth), 1u);
  EXPECT_EQ(call->Args, truth);
  ISP_Expression *falsity = Record(ISP_IdFalse);
  EXPECT_EQ(ISP_PrependSubExpression(call, falsity), 1u);
  EXPECT_NE(call->Args, falsity);
  EXPECT_EQ(call->Args->SymbolId, ISP_IdFalse);
  EXPECT_EQ(call->Args->Flags, 0x0205u);
  EXPECT_EQ(falsity->Next, nullptr);
  EXPECT_EQ(Text(call), "f[False,True]");
  ISP_Expression *number = Int(4);
  EXPECT_EQ(ISP_PrependSubExpression(call, number), 1u);
  EXPECT_EQ(call->Args, number);
  EXPECT_EQ(Text(call), "f[4,False,True]");
  ISP_FreeExpressionDefine(call);
}

}  // namespace
