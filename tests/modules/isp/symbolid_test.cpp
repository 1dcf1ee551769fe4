// Tests of the built-in symbols: the records and tables, lookup by id and name, attributes, evaluator binding, the string hash.
#include <cstring>
#include <map>
#include <string>

#include "isp_test.h"

namespace {

using IspSymbols = IspCoreTest;

// Walks every row of the built-in table and checks its record, then compares totals. The counts by
// kind add up to 59 + 10 + 128 + 6 = 203, the number subtracted from 256 at the end, so adding or
// removing a built-in means changing both places.
TEST_F(IspSymbols, RecordsAndTablesHoldEveryBuiltIn) {
  std::map<int32_t, uint32_t> kinds;
  uint32_t notStatic = 0, determinedOnly = 0;
  for (const ISP_BuiltinEntry &row : ISP_BuiltinTable) {
    const ISP_Expression *record = row.Record;
    const char *name = record->Data;
    // Both bits have to be set, so the masked value is compared with the whole mask. A test for
    // non-zero would pass with only one of them.
    EXPECT_EQ(record->Flags & (ISP_FlagBuiltIn | ISP_FlagNotOwned), ISP_FlagBuiltIn | ISP_FlagNotOwned) << name;
    EXPECT_EQ(record->Spare, 1u) << name;
    EXPECT_EQ(record->Length, std::strlen(name) + 1) << name;
    EXPECT_EQ(record->Head, Record(ISP_IdSymbol)) << name;
    EXPECT_EQ(record->Next, nullptr) << name;
    EXPECT_EQ(record->Args, nullptr) << name;
    EXPECT_EQ(ISP_StaticExpression(record->SymbolId), record) << name;
    // The lookup must return this very row. Two rows with the same name could not both pass, just
    // as two records with the same id would fail the check above.
    EXPECT_EQ(ISP_FindBuiltin(name), &row) << name;
    kinds[row.Kind]++;
    // Every record without the static bit must be of kind symbol. With the total of 10 below,
    // equal to the count of kind 0, no symbol of that kind can be static either.
    if (!ISP_IsStatic(record)) {
      notStatic++;
      EXPECT_EQ(row.Kind, ISP_KindSymbol) << name;
    }
    // Counts records whose only attribute is Determined. The mask removes the built-in, static and
    // not-owned bits first, so List with 0x0407 counts, while Set with 0x040F does not because
    // HoldFirst is set too.
    determinedOnly += (record->Flags & ISP_AttributeFlags) == ISP_FlagDetermined;
  }
  EXPECT_EQ(kinds, (std::map<int32_t, uint32_t>{{-1, 59}, {0, 10}, {1, 128}, {2, 6}}));
  EXPECT_EQ(notStatic, 10u);
  EXPECT_EQ(determinedOnly, 107u);  // PrependTo holds its first argument
  uint32_t freeIds = 0;
  // The counter is wider than an id because a uint8_t would wrap to 0 after 255 and the loop would
  // not end.
  for (uint32_t id = 0; id < ISP_SymbolIdCount; id++) freeIds += ISP_StaticExpression((uint8_t)id) == nullptr;
  EXPECT_EQ(freeIds, 256u - 203u);
}

// Each word is those low bits plus the attribute bits, which start at 0x0008. While has 0x041F =
// 0x0400 Determined + 0x0010 HoldRest + 0x0008 HoldFirst + 0x0007. Min differs from Plus by
// 0x0080, Listable.
TEST_F(IspSymbols, FlagsOfBuiltIns) {
  // Built-in bit 0x0001, data not owned 0x0004 and, but for kind-0 built-ins, static 0x0002.
  struct Case {
    const char *name;
    uint16_t flags;
  } cases[] = {
      {"Symbol", 0x0007},
      {"HoldAll", 0x0007},
      {"List", 0x0407},
      {"True", 0x0207},
      {"Pi", 0x0305},
      {"ProcessorType", 0x0205},
      {"This", 0x0005},
      {"Timing", 0x001F},
      {"Random", 0x0187},
      {"Set", 0x040F},
      {"If", 0x0417},
      {"While", 0x041F},
      {"CompoundExpression", 0x043F},
      {"Min", 0x0567},
      {"Plus", 0x05E7},
      {"Sin", 0x0587},
      {"Info", 0x0007},
      {"Label", 0x040F},
      {"PrependTo", 0x040F},
  };
  for (const Case &c : cases) {
    const ISP_BuiltinEntry *row = ISP_FindBuiltin(c.name);
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_EQ(row->Record->Flags, c.flags) << c.name;
  }
}

// Names must match exactly: another case, a shorter or a longer name and the empty text all find
// nothing. Ids 8 and 255 belong to no built-in, and the binding test below relies on 8 staying
// free.
TEST_F(IspSymbols, LookupByIdAndByName) {
  EXPECT_EQ(ISP_StaticExpression(21), ISP_FindBuiltin("True")->Record);
  EXPECT_EQ(ISP_StaticExpression(8), nullptr);
  EXPECT_EQ(ISP_StaticExpression(255), nullptr);
  for (const char *user : {"plus", "Plu", "PlusX", "", "x_"}) EXPECT_EQ(ISP_FindBuiltin(user), nullptr) << user;
  const ISP_Expression *pi = ISP_FindBuiltin("Pi")->Record;
  EXPECT_EQ(pi->SymbolId, ISP_IdPi);
  EXPECT_TRUE(ISP_IsBuiltIn(pi));
  EXPECT_FALSE(ISP_IsStatic(pi));
  EXPECT_TRUE(ISP_IsStatic(ISP_FindBuiltin("Plus")->Record));

  // The attribute table lists the ten attributes with their bits; HoldAll is no attribute.
  const char *names[ISP_AttributeCount] = {"HoldFirst", "HoldRest", "Flat",       "Orderless", "Listable",
                                           "Numeric",   "Constant", "Determined", "Protected", "Locked"};
  for (uint32_t i = 0; i < ISP_AttributeCount; i++) {
    EXPECT_STREQ(ISP_AttributeTable[i].Record->Data, names[i]);
    // The bits follow the order of the names: HoldFirst is 0x0008 at index 0 and Locked 0x1000 at
    // index 9. Reordering the table would change the meaning of every stored flag word.
    EXPECT_EQ(ISP_AttributeTable[i].Flag, 0x0008u << i);
    EXPECT_NE(ISP_AttributeTable[i].Record, Record(ISP_IdHoldAll));
  }
}

// The length decides how many bytes are read, not the closing zero: "abc" with length 4 takes the
// zero in and gives another hash than with 3. Length 0 gives 1.
TEST_F(IspSymbols, StringHashReadsSignedBytes) {
  struct Case {
    const char *key;
    uint32_t length;
    uint32_t hash;
  } cases[] = {
      {"abc", 3, 3187513995u},
      {"abc", 4, 2752560647u},
      {"abc", 0, 1u},
      {"\xC8\x61", 2, 1010803670u},  // byte 200 counts as -56
  };
  for (const Case &c : cases) EXPECT_EQ(ISP_StringHash(c.key, c.length), c.hash) << c.key << " " << c.length;
}

// The rows and their records outlast the cleanup, so the loop can still read them. Only the
// lookups by id and by name are emptied.
TEST_F(IspSymbols, CleanUpLeavesNoBuiltInReachable) {
  ASSERT_EQ(ISP_SymbolIdCleanup(), 1u);
  for (const ISP_BuiltinEntry &row : ISP_BuiltinTable) {
    EXPECT_EQ(ISP_StaticExpression(row.Record->SymbolId), nullptr) << row.Record->Data;
    EXPECT_EQ(ISP_SymbolIdTable[row.Record->SymbolId].Kind, ISP_KindNone) << row.Record->Data;
  }
  EXPECT_EQ(ISP_FindBuiltin("Plus"), nullptr);
  // Without the symbol table there is no head for the constructors to use.
  EXPECT_EQ(ISP_CreateList(), nullptr);
  EXPECT_EQ(Take(), "Error, Administrator, ISP_Create, The built-in symbols are not set up.\n");
  // The tables have to be set up again before the test ends, since a lookup after this point would
  // otherwise find nothing.
  ASSERT_EQ(ISP_SymbolIdStartup(), 1u);
  EXPECT_EQ(ISP_StaticExpression(ISP_IdPlus), ISP_FindBuiltin("Plus")->Record);
}

// Two evaluators that do nothing, told apart only by address, so that the test can see which one a
// table entry holds.
uint32_t FakeEvaluator(ISP_Expression *, OBJSYS_ObjectIdClass *, uint32_t) { return 1; }
uint32_t OtherEvaluator(ISP_Expression *, OBJSYS_ObjectIdClass *, uint32_t) { return 1; }

TEST_F(IspSymbols, EvaluatorsAreBoundFromTheirUnits) {
  // A built-in reaches dispatch only with an evaluator: until then its kind is none.
  const ISP_BuiltinEntry *unbound = nullptr;
  for (const ISP_BuiltinEntry &row : ISP_BuiltinTable) {
    const ISP_BuiltinEntry &entry = ISP_SymbolIdTable[row.Record->SymbolId];
    EXPECT_EQ(entry.Evaluator, row.Evaluator) << row.Record->Data;
    // The row keeps the kind meant for the built-in, while the entry in the id table shows it only
    // once an evaluator is present.
    EXPECT_EQ(entry.Kind, row.Evaluator ? row.Kind : (int32_t)ISP_KindNone) << row.Record->Data;
    // Remembers the first built-in that could take an evaluator but has none. The second half of
    // the test needs one to bind.
    if (!unbound && !row.Evaluator && row.Kind != ISP_KindNone) unbound = &row;
  }

  // Bindings that cannot hold are reported and change nothing.
  const ISP_EvaluatorBinding wrong[] = {{8, FakeEvaluator}, {ISP_IdList, FakeEvaluator}};
  // The units are declared outside the blocks of their registrars because a registrar keeps using
  // its unit until it is destroyed.
  ISP_EvaluatorUnit wrongUnit = {"wrong", wrong, 2, nullptr};
  {
    ISP_EvaluatorRegistrar registrar(&wrongUnit);
    EXPECT_EQ(Take(),
              "Error, Administrator, ISP_BindEvaluator, No built-in has the symbol id 8 (unit \"wrong\").\n"
              "Error, Administrator, ISP_BindEvaluator, No evaluator can be bound to \"List\" (unit \"wrong\").\n");
    EXPECT_EQ(ISP_SymbolIdTable[ISP_IdList].Evaluator, nullptr);
    EXPECT_EQ(ISP_SymbolIdTable[ISP_IdList].Kind, ISP_KindNone);
  }

  if (!unbound) GTEST_SKIP() << "every built-in has its evaluator";
  const uint8_t id = unbound->Record->SymbolId;
  const std::string name = unbound->Record->Data;
  const ISP_EvaluatorBinding first[] = {{id, FakeEvaluator}};
  const ISP_EvaluatorBinding second[] = {{id, OtherEvaluator}};
  ISP_EvaluatorUnit firstUnit = {"first", first, 1, nullptr};
  ISP_EvaluatorUnit secondUnit = {"second", second, 1, nullptr};
  {
    ISP_EvaluatorRegistrar one(&firstUnit);
    EXPECT_EQ(ISP_SymbolIdTable[id].Evaluator, FakeEvaluator);
    EXPECT_EQ(ISP_SymbolIdTable[id].Kind, unbound->Kind);
    // The second unit is refused but stays registered, so the restart below tries it again and
    // prints the same message again.
    ISP_EvaluatorRegistrar two(&secondUnit);
    const std::string twice = "Error, Administrator, ISP_BindEvaluator, An evaluator is bound already to \"" + name +
                              "\" (unit \"second\").\n";
    EXPECT_EQ(Take(), twice);
    EXPECT_EQ(ISP_SymbolIdTable[id].Evaluator, FakeEvaluator);
    // A restart binds the registered units again, first unit first.
    ISP_SymbolIdCleanup();
    ASSERT_EQ(ISP_SymbolIdStartup(), 1u);
    EXPECT_EQ(ISP_SymbolIdTable[id].Evaluator, FakeEvaluator);
    EXPECT_EQ(Take(), twice);
  }
  // Leaving the block destroyed both registrars, the second first. The entry must be as it was
  // before, and undoing the bindings prints nothing.
  EXPECT_EQ(ISP_SymbolIdTable[id].Evaluator, nullptr);
  EXPECT_EQ(ISP_SymbolIdTable[id].Kind, ISP_KindNone);
  EXPECT_EQ(Take(), "");
}

}  // namespace
