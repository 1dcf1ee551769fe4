// Tests of the debug checks: built-in records against their snapshot, and the pool links of a node.
#include "modules/isp/integrty/integrty.h"

#include <cstdlib>

#include "isp_test.h"

namespace {

using IspIntegrity = IspCoreTest;

TEST(IspIntegrityAlone, ACheckWithoutSnapshotChangesNothing) {
  // Run in a fresh process, where no snapshot was ever taken.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ERR_Startup();
        ISP_StartupPool();
        ISP_SymbolIdStartup();
        const ISP_Expression before = *ISP_StaticExpression(ISP_IdPlus);
        const uint32_t result = ISP_StaticExpressionCheck();
        const ISP_Expression *after = ISP_StaticExpression(ISP_IdPlus);
        std::_Exit(result == 0 && after->Flags == before.Flags && after->Data == before.Data ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST_F(IspIntegrity, AChangedRecordIsReportedOnceAndRepaired) {
  ASSERT_EQ(ISP_StaticExpressionSnapshot(), 1u);
  EXPECT_EQ(ISP_StaticExpressionCheck(), 1u);
  EXPECT_EQ(Take(), "");

  ISP_Expression *plus = Record(ISP_IdPlus);
  const uint16_t flags = plus->Flags;
  plus->Flags ^= ISP_FlagProtected;
  EXPECT_EQ(ISP_StaticExpressionCheck(), 0u);
  EXPECT_EQ(Take(), "Error, Administrator, ISP_StaticExpressionCheck, Invalid static expression change in \"Plus\".\n");
  EXPECT_EQ(plus->Flags, flags);
  EXPECT_EQ(ISP_StaticExpressionCheck(), 1u);
  EXPECT_EQ(Take(), "");

  // Two changed records are reported in the table's order; Spare alone is no change, but a
  // repair puts it back too.
  ISP_Expression *list = Record(ISP_IdList);
  plus->Args = list;
  list->Spare = 9;
  EXPECT_EQ(ISP_StaticExpressionCheck(), 0u);
  EXPECT_EQ(Take(), "Error, Administrator, ISP_StaticExpressionCheck, Invalid static expression change in \"Plus\".\n");
  EXPECT_EQ(plus->Args, nullptr);
  EXPECT_EQ(list->Spare, 9u);
  list->Length = 99;
  plus->Head = list;
  EXPECT_EQ(ISP_StaticExpressionCheck(), 0u);
  EXPECT_EQ(Take(),
            "Error, Administrator, ISP_StaticExpressionCheck, Invalid static expression change in \"List\".\n"
            "Error, Administrator, ISP_StaticExpressionCheck, Invalid static expression change in \"Plus\".\n");
  EXPECT_EQ(list->Spare, 1u);
  EXPECT_EQ(list->Length, 5u);
  EXPECT_EQ(plus->Head, Record(ISP_IdSymbol));
}

TEST_F(IspIntegrity, PoolLinksOfANode) {
  ISP_Expression *node = Sym("x");
  EXPECT_EQ(ISP_PoolIntegrityCheck(node), 1u);
  ISP_FreeExpressionDefine(node);
  EXPECT_EQ(ISP_PoolIntegrityCheck(node), 1u);  // on the free list now
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(ISP_PoolIntegrityCheck(Record(ISP_IdPlus)), 0u);
  EXPECT_EQ(Take(), "Error, Administrator, Invalid expression pool state.\n");
}

}  // namespace
