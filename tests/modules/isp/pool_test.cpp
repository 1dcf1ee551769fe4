// Tests of the expression pool and the node functions: growth, reuse order, release, copies, replacement, clean-up.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "isp_test.h"

namespace {

using IspPool = IspCoreTest;

std::vector<ISP_Expression *> TakeNodes(uint32_t count) {
  std::vector<ISP_Expression *> nodes;
  for (uint32_t i = 0; i < count; i++) nodes.push_back(ISP_NewExpressionDefine());
  return nodes;
}
// Nodes fresh from the pool have no fields set: they go back without being looked at.
void GiveBack(const std::vector<ISP_Expression *> &nodes) {
  for (ISP_Expression *node : nodes)
    if (node) ISP_RemoveExpressionDefine(node);
}

uint64_t BitsOf(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

TEST_F(IspPool, GrowsByTheStepCurrentAtEachGrowth) {
  EXPECT_EQ(ISP_GetPoolSize(), 512u);
  std::vector<ISP_Expression *> nodes = TakeNodes(512);
  EXPECT_EQ(ISP_GetPoolSize(), 512u);
  nodes.push_back(ISP_NewExpressionDefine());  // the 513th
  EXPECT_EQ(ISP_GetPoolSize(), 512u + 1024u);
  ISP_SetPoolGrowGranuality(100);  // applies to the next growth only
  for (ISP_Expression *node : TakeNodes(1023)) nodes.push_back(node);
  EXPECT_EQ(ISP_GetPoolSize(), 1536u);
  nodes.push_back(ISP_NewExpressionDefine());
  EXPECT_EQ(ISP_GetPoolSize(), 1636u);
  EXPECT_EQ(ISP_CountUsedPoolSize(), 1537u);
  GiveBack(nodes);
  EXPECT_EQ(ISP_CountUsedPoolSize(), 0u);
  EXPECT_EQ(Take(), "");
}

TEST_F(IspPool, ARecordReleasedLastIsTakenFirst) {
  ISP_Expression *first = ISP_NewExpressionDefine();
  ISP_Expression *second = ISP_NewExpressionDefine();
  EXPECT_LT(first, second);  // a fresh block hands its records out in address order
  ISP_RemoveExpressionDefine(first);
  ISP_RemoveExpressionDefine(second);
  EXPECT_EQ(ISP_NewExpressionDefine(), second);
  EXPECT_EQ(ISP_NewExpressionDefine(), first);
  // Far more records than one thread keeps for itself go back, and all are taken again before
  // the pool grows.
  std::vector<ISP_Expression *> others = TakeNodes(510);
  others.push_back(first);
  others.push_back(second);
  GiveBack(others);
  EXPECT_EQ(ISP_CountUsedPoolSize(), 0u);
  others = TakeNodes(512);
  EXPECT_EQ(ISP_GetPoolSize(), 512u);
  GiveBack(others);
}

// A large value whose records lie scattered comes back so that its records are taken again in
// address order, each of them once, before the pool grows.
TEST_F(IspPool, ALargeScatteredReleaseIsTakenAgainInAddressOrder) {
  const uint32_t count = 10000;
  std::vector<ISP_Expression *> elements;
  for (uint32_t i = 0; i < count; i++) {
    const int32_t value = (int32_t)i;
    elements.push_back(ISP_CreateLong(&value));
  }
  std::mt19937 random(5);
  std::shuffle(elements.begin(), elements.end(), random);
  ISP_Expression *list = ISP_CreateList();
  ISP_Expression **tail = &list->Args;
  for (ISP_Expression *e : elements) tail = &(*tail = e)->Next;
  *tail = nullptr;
  const std::set<ISP_Expression *> released(elements.begin(), elements.end());
  const uint32_t size = ISP_GetPoolSize();
  ISP_FreeExpressionDefine(list);
  EXPECT_EQ(ISP_CountUsedPoolSize(), 0u);

  // The first few thousand records of a release go back as a small one does, the rest in order.
  std::vector<ISP_Expression *> taken = TakeNodes(count + 1);
  EXPECT_EQ(ISP_GetPoolSize(), size);
  EXPECT_TRUE(std::is_sorted(taken.begin(), taken.begin() + count / 2));
  const std::set<ISP_Expression *> distinct(taken.begin(), taken.end());
  EXPECT_EQ(distinct.size(), taken.size());
  EXPECT_TRUE(std::includes(distinct.begin(), distinct.end(), released.begin(), released.end()));
  GiveBack(taken);
  EXPECT_EQ(ISP_CountUsedPoolSize(), 0u);
}

TEST_F(IspPool, AThreadThatOutlivesACleanUpTakesFromTheNewPool) {
  std::mutex lock;
  std::condition_variable changed;
  int stage = 0;
  ISP_Expression *taken = nullptr;
  std::thread worker([&] {
    ISP_FreeExpressionDefine(Int(1));  // the thread now keeps free records of the old pool
    std::unique_lock<std::mutex> hold(lock);
    stage = 1;
    changed.notify_all();
    changed.wait(hold, [&] { return stage == 2; });
    taken = Int(2);
    stage = 3;
    changed.notify_all();
  });
  {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return stage == 1; });
    EXPECT_EQ(ISP_CleanupPool(), 1u);
    ASSERT_EQ(ISP_StartupPool(), 1u);
    stage = 2;
    changed.notify_all();
    changed.wait(hold, [&] { return stage == 3; });
  }
  worker.join();
  Take();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(ISP_GetInteger(taken), 2);
  EXPECT_EQ(ISP_CountUsedPoolSize(), 1u);
  ISP_FreeExpressionDefine(taken);
  EXPECT_EQ(ISP_CountUsedPoolSize(), 0u);
}

TEST_F(IspPool, AStepOfZeroStillGrowsThePool) {
  ISP_SetPoolGrowGranuality(0);
  std::vector<ISP_Expression *> nodes = TakeNodes(514);
  for (ISP_Expression *node : nodes) ASSERT_NE(node, nullptr);
  EXPECT_EQ(ISP_GetPoolSize(), 514u);
  EXPECT_EQ(ISP_CountUsedPoolSize(), 514u);
  GiveBack(nodes);
  EXPECT_EQ(ISP_CountUsedPoolSize(), 0u);
}

TEST_F(IspPool, AStepWhoseSizeWrapsIsRefused) {
  // Count × record size reaches 2^32: the block's size does not fit the allocator's size word.
  const uint32_t wraps = (uint32_t)(0x100000000ull / sizeof(ISP_PoolRecord));
  IspSetLevel(ERR_User, 0);  // the allocator's "Insufficient memory." would end the process
  EXPECT_EQ(ISP_GrowPool(wraps), 0u);
  EXPECT_EQ(ISP_GetPoolSize(), 512u);
  EXPECT_EQ(Take(), "Error, Administrator, ISP_GrowPool, Failed to allocate new expression pool.\n");

  // With the fatal report switched off the taker sees null, and the pool stays usable.
  IspSetLevel(ERR_Administrator, 0);
  ISP_SetPoolGrowGranuality(wraps);
  std::vector<ISP_Expression *> nodes = TakeNodes(512);
  EXPECT_EQ(ISP_NewExpressionDefine(), nullptr);
  ISP_SetPoolGrowGranuality(8);
  nodes.push_back(ISP_NewExpressionDefine());
  EXPECT_NE(nodes.back(), nullptr);
  EXPECT_EQ(ISP_GetPoolSize(), 520u);
  GiveBack(nodes);
  IspSetLevel(ERR_User, 1);
  IspSetLevel(ERR_Administrator, 1);
}

TEST_F(IspPool, ThreadsTakeAndReleaseConcurrently) {
  ISP_SetPoolGrowGranuality(64);  // many growths while the threads run
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([] {
      for (int i = 0; i < 5000; i++) {
        ISP_Expression *tree = Call(Sym("f"), {Str("s"), Int(i), Call(Sym("g"), {Real(0.5)})});
        ISP_Expression *copy = ISP_DupExpressionDefine(tree);
        ISP_FreeExpressionDefine(tree);
        ISP_FreeExpressionDefine(copy);
      }
    });
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(ISP_CountUsedPoolSize(), 0u);
  // Every record is back on the free list exactly once: the whole pool is taken without growth.
  const uint32_t total = ISP_GetPoolSize();
  std::vector<ISP_Expression *> nodes = TakeNodes(total);
  EXPECT_EQ(ISP_GetPoolSize(), total);
  nodes.push_back(ISP_NewExpressionDefine());
  EXPECT_EQ(ISP_GetPoolSize(), total + 64);
  GiveBack(nodes);
}

TEST_F(IspPool, ReleaseFreesOwnedTextsOfTheWholeTree) {
  const uint32_t before = MEM_GetCurrentBytes();
  ISP_Expression *tree = Call(Sym("f"), {Str("one"), Call(Sym("g"), {Str("two"), Int(3)})});
  EXPECT_GT(MEM_GetCurrentBytes(), before);
  ISP_FreeExpressionDefine(tree);
  EXPECT_EQ(MEM_GetCurrentBytes(), before);

  char shared[] = "shared";
  ISP_Expression *s = ISP_CreateString(shared, 1);
  EXPECT_EQ(s->Flags, ISP_FlagNotOwned);
  ISP_FreeExpressionDefine(s);
  EXPECT_STREQ(shared, "shared");
  EXPECT_EQ(MEM_GetCurrentBytes(), before);
}

TEST_F(IspPool, StaticNodesAndBuiltInRecordsNeverReachTheFreeList) {
  ISP_FreeExpressionDefine(Record(ISP_IdList));
  ISP_FreeFullExpressionDefine(nullptr);
  EXPECT_EQ(Take(), "");

  const std::string refused =
      "Error, Administrator, ISP_RemoveExpression, Expression is not from the expression pool.\n";
  EXPECT_EQ(ISP_RemoveExpressionDefine(Record(ISP_IdList)), 0u);
  EXPECT_EQ(Take(), refused);
  // Pi's record is not static (its evaluator works on a copy of it), yet it is no pool node.
  ISP_Expression *pi = Record(ISP_IdPi);
  const uint16_t piFlags = pi->Flags;
  ISP_ReleaseExpression(pi);
  EXPECT_EQ(Take(), refused);
  // Linked into a tree by mistake, it is left alone while the tree goes.
  ISP_Expression *tree = Call(Sym("f"), {Int(1)});
  tree->Args->Next = pi;
  ISP_FreeExpressionDefine(tree);
  EXPECT_EQ(Take(), refused);
  EXPECT_EQ(pi->Flags, piFlags);
  EXPECT_EQ(pi->Next, nullptr);

  std::vector<ISP_Expression *> nodes = TakeNodes(512);
  for (ISP_Expression *node : nodes) ASSERT_FALSE(ISP_IsBuiltInRecord(node));
  EXPECT_EQ(ISP_GetPoolSize(), 512u);
  GiveBack(nodes);
}

TEST_F(IspPool, CopiesAreDeepAndIndependent) {
  ISP_Expression *chain = Sym("x");
  chain->Next = Str("s");
  chain->Next->Next = Call(Sym("g"), {Real(2.5), Int(7)});

  ISP_Expression *one = ISP_DupExpressionDefine(chain);
  EXPECT_EQ(one->Next, nullptr);
  EXPECT_NE(one->Data, chain->Data);
  EXPECT_EQ(std::memcmp(one->Data, "x", 2), 0);  // the terminating zero is copied too
  ISP_Expression *all = ISP_DupFullExpressionDefine(chain);
  ISP_Expression *list = Call(ISP_IdList);
  list->Args = all;
  ISP_FreeFullExpressionDefine(chain);
  EXPECT_EQ(Text(list), "List[x,\"s\",g[2.500000,7]]");
  ISP_FreeExpressionDefine(list);
  ISP_FreeExpressionDefine(one);

  // Static records are shared; the record of a kind-0 built-in gets a pool copy.
  EXPECT_EQ(ISP_DupExpressionDefine(Record(ISP_IdPlus)), Record(ISP_IdPlus));
  ISP_Expression *pi = ISP_DupExpressionDefine(Record(ISP_IdPi));
  EXPECT_FALSE(ISP_IsBuiltInRecord(pi));
  EXPECT_EQ(pi->SymbolId, ISP_IdPi);
  EXPECT_TRUE(ISP_IsBuiltIn(pi));
  ISP_FreeExpressionDefine(pi);
  // A Real keeps its exact bits, a NaN's payload and a negative zero's sign included.
  for (uint64_t bits : {0x8000000000000000ull, 0x7FF0000000000123ull, 0x3FB999999999999Aull}) {
    ISP_Expression *r = RealBits(bits);
    ISP_Expression *copy = ISP_DupExpressionDefine(r);
    EXPECT_EQ(BitsOf(ISP_GetReal(copy)), bits);
    ISP_FreeExpressionDefine(r);
    ISP_FreeExpressionDefine(copy);
  }
}

TEST_F(IspPool, DeepNestingIsCopiedPrintedAndReleasedWithoutRecursion) {
  const uint32_t depth = 100000;
  ISP_Expression *e = Sym("x");
  for (uint32_t i = 0; i < depth; i++) e = Call(Sym("f"), {e});
  ISP_Expression *copy = ISP_DupExpressionDefine(e);
  ISP_FreeExpressionDefine(e);
  std::string expected;
  for (uint32_t i = 0; i < depth; i++) expected += "f[";
  expected += "x";
  expected.append(depth, ']');
  EXPECT_EQ(Text(copy), expected);
  ISP_FreeExpressionDefine(copy);
}

TEST_F(IspPool, AFailedCopyLeavesNothingBehind) {
  IspSetLevel(ERR_User, 0);  // the allocator's own report would end the process
  ISP_Expression *tree = Call(Sym("f"), {Int(1), Call(Sym("g"), {Str("huge")})});
  ISP_Expression *huge = tree->Args->Next->Args;
  const uint32_t length = huge->Length;
  huge->Length = 0xFFFFFFF0u;  // a text copy that no allocation can satisfy
  const uint32_t used = ISP_CountUsedPoolSize();
  EXPECT_EQ(ISP_DupExpressionDefine(tree), nullptr);
  EXPECT_EQ(ISP_DupFullExpressionDefine(tree), nullptr);
  EXPECT_EQ(ISP_CountUsedPoolSize(), used);
  EXPECT_EQ(Take(),
            "Error, Administrator, ISP_DupExpression, Failed to allocate memory for expression data.\n"
            "Error, Administrator, ISP_DupExpression, Failed to allocate memory for expression data.\n");
  huge->Length = length;
  ISP_FreeExpressionDefine(tree);
  IspSetLevel(ERR_User, 1);
}

TEST_F(IspPool, WritableCopiesOfStaticNodes) {
  ISP_Expression *x = Sym("x");
  EXPECT_EQ(ISP_DynamicExpressionDefine(x), x);
  ISP_FreeExpressionDefine(x);
  for (uint8_t id : {ISP_IdList, ISP_IdTrue, ISP_IdPi}) {
    ISP_Expression *record = Record(id);
    ISP_Expression *copy = ISP_DynamicExpressionDefine(record);
    ASSERT_NE(copy, record) << (int)id;
    EXPECT_EQ(copy->Flags, record->Flags & ~ISP_FlagStatic);
    EXPECT_EQ(copy->SymbolId, record->SymbolId);
    EXPECT_EQ(copy->Spare, record->Spare);
    EXPECT_EQ(copy->Length, record->Length);
    EXPECT_EQ(copy->Data, record->Data);
    EXPECT_EQ(copy->Head, record->Head);
    EXPECT_EQ(copy->Args, record->Args);
    EXPECT_EQ(copy->Next, nullptr);
    ISP_FreeExpressionDefine(copy);
  }
}

TEST_F(IspPool, ReplacementWhereTheTargetStands) {
  ISP_Expression *list = Record(ISP_IdList);
  ISP_Expression *source = Str("new");
  EXPECT_EQ(ISP_ReplaceExpressionDefine(list, source), 0u);
  EXPECT_EQ(Take(), "Error, Administrator, ISP_ReplaceExpression, Connot replace static expressions.\n");
  EXPECT_EQ(list->Flags & ISP_FlagStatic, ISP_FlagStatic);

  ISP_Expression *f = Call(Sym("f"), {Sym("a"), Str("old"), Sym("c")});
  ISP_Expression *target = f->Args->Next;
  ASSERT_EQ(ISP_ReplaceExpressionDefine(target, source), 1u);
  EXPECT_NE(target->Data, source->Data);
  EXPECT_EQ(Text(f), "f[a,\"new\",c]");
  ISP_FreeExpressionDefine(source);
  EXPECT_EQ(Text(f), "f[a,\"new\",c]");

  source = Call(Sym("g"), {Int(-7), RealBits(0x7FF8000000000042ull)});
  ASSERT_EQ(ISP_ReplaceExpressionDefine(target, source), 1u);
  ISP_FreeExpressionDefine(source);
  EXPECT_EQ(ISP_GetInteger(target->Args), -7);
  EXPECT_EQ(BitsOf(ISP_GetReal(target->Args->Next)), 0x7FF8000000000042ull);
  EXPECT_EQ(target->Next, f->Args->Next->Next);

  // A source inside the target, and the target itself, are copied before anything goes.
  ASSERT_EQ(ISP_ReplaceExpressionDefine(target, target->Args), 1u);
  EXPECT_EQ(Text(f), "f[a,-7,c]");
  ASSERT_EQ(ISP_ReplaceExpressionDefine(f, f), 1u);
  EXPECT_EQ(Text(f), "f[a,-7,c]");
  ASSERT_EQ(ISP_ReplaceExpressionDefine(f, f->Args->Next), 1u);
  EXPECT_EQ(Text(f), "-7");
  ISP_FreeExpressionDefine(f);
}

TEST_F(IspPool, AFailedReplacementKeepsTheOldValue) {
  IspSetLevel(ERR_User, 0);  // the allocator's own report would end the process
  ISP_Expression *f = Call(Sym("f"), {Str("old"), Sym("b")});
  ISP_Expression *text = Str("huge");
  ISP_Expression *call = Call(Sym("g"), {Str("huge")});
  // The text copy of the source itself fails, then that of one of its arguments.
  struct Case {
    ISP_Expression *source, *huge;
  } cases[] = {{text, text}, {call, call->Args}};
  for (const Case &c : cases) {
    const uint32_t length = c.huge->Length;
    c.huge->Length = 0xFFFFFFF0u;
    const uint32_t used = ISP_CountUsedPoolSize();
    EXPECT_EQ(ISP_ReplaceExpressionDefine(f->Args, c.source), 0u);
    EXPECT_EQ(ISP_CountUsedPoolSize(), used);
    EXPECT_EQ(Text(f), "f[\"old\",b]");
    c.huge->Length = length;
  }
  ISP_FreeExpressionDefine(text);
  ISP_FreeExpressionDefine(call);
  ISP_FreeExpressionDefine(f);
  IspSetLevel(ERR_User, 1);
}

TEST_F(IspPool, CleanUpWithNodesInUseReportsAndFreesTheirTexts) {
  ISP_Expression *left[] = {Str("left over"), Int(1), Sym("y")};
  const uint32_t withTexts = MEM_GetCurrentBytes();
  Take();
  EXPECT_EQ(ISP_CleanupPool(), 1u);
  EXPECT_EQ(Take(),
            "Error, Administrator, ISP_CleanupPool, Allocated expression pool is not empty.\n"
            "Information, Administrator, \nExpressions left allocated: 3\n\n"
            "Information, Administrator, \nTotal expression pool size: 512\n\n");
  EXPECT_LT(MEM_GetCurrentBytes(), withTexts);
  EXPECT_EQ(ISP_GetPoolSize(), 0u);
  EXPECT_EQ(ISP_CountUsedPoolSize(), 0u);
  (void)left;
  ASSERT_EQ(ISP_StartupPool(), 1u);
  EXPECT_EQ(ISP_GetPoolSize(), 512u);
}

TEST_F(IspPool, Constructors) {
  char text[] = "t";
  char name[] = "n";
  const uint8_t yes = 1, no = 0;
  const uint32_t all = 0xFFFFFFFFu;
  const int32_t pair[2] = {3, -4};
  struct Case {
    ISP_Expression *e;
    const char *text;
    uint16_t flags;
  } cases[] = {
      {Int(-5), "-5", ISP_FlagNumeric | ISP_FlagNotOwned},
      {ISP_CreateULong(&all), "-1", ISP_FlagNumeric | ISP_FlagNotOwned},
      {Real(-2.25), "-2.250000", ISP_FlagNumeric | ISP_FlagNotOwned},
      {Sym("x"), "x", ISP_FlagDetermined},
      {ISP_CreateSymbol(name, 1), "n", ISP_FlagDetermined | ISP_FlagNotOwned},
      {Str("s"), "\"s\"", 0},
      {ISP_CreateString(text, 1), "\"t\"", ISP_FlagNotOwned},
      {ISP_CreateBoolean(&yes), "True", (uint16_t)(Record(ISP_IdTrue)->Flags & ~ISP_FlagStatic)},
      {ISP_CreateBoolean(&no), "False", (uint16_t)(Record(ISP_IdFalse)->Flags & ~ISP_FlagStatic)},
      {ISP_CreateList(), "List[]", 0},
      {ISP_CreateVector2l(pair), "List[3,-4]", 0},
      {ISP_CreateExpression(Record(ISP_IdNull)), "Null[]", 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Text(c.e), c.text);
    EXPECT_EQ(c.e->Flags, c.flags) << c.text;
    EXPECT_EQ(c.e->Next, nullptr) << c.text;
    ISP_FreeExpressionDefine(c.e);
  }
}

TEST_F(IspPool, ObjectAtomsAndAddresses) {
  // A low address part with all 32 bits set is the unsigned 4294967295, not -1.
  const OBJSYS_ObjectIdClass id = OBJSYS_InitObjectIdParts(0xFFFF, 0xFFFFFFFFu, 0x0012, 42);
  ISP_Expression *object = ISP_CreateObject(&id);
  ASSERT_TRUE(ISP_HasHeadId(object, ISP_IdObject));
  const ISP_Expression *driver = object->Args, *address = driver->Next, *handle = address->Next;
  EXPECT_EQ(ISP_GetInteger(driver), 65535);
  EXPECT_EQ(ISP_GetReal(address), 18.0 * 4294967296.0 + 4294967295.0);
  EXPECT_EQ(ISP_GetInteger(handle), 42);
  EXPECT_EQ(handle->Next, nullptr);
  OBJSYS_ObjectIdClass back = OBJSYS_ClearObjectId();
  ISP_SetObjectIdAddress(&back, ISP_GetReal(address));
  EXPECT_EQ((uint32_t)back.addressWord, 0xFFFFFFFFu);
  EXPECT_EQ((uint32_t)back.addressHalf, 0x0012u);
  ISP_FreeExpressionDefine(object);

  // The Root's stand-in handle is this machine's Root in a local id only.
  const OBJSYS_ObjectIdClass localRoot = OBJSYS_InitObjectIdParts(0xFFFF, 0, 0, OBJSYS_HandleRoot);
  const OBJSYS_ObjectIdClass remoteRoot = OBJSYS_InitObjectIdParts(3, 7, 0, OBJSYS_HandleRoot);
  object = ISP_CreateObject(&localRoot);
  EXPECT_EQ((uint32_t)ISP_GetInteger(object->Args->Next->Next), OBJSYS_GetRootHandle());
  ISP_FreeExpressionDefine(object);
  object = ISP_CreateObject(&remoteRoot);
  EXPECT_EQ((uint32_t)ISP_GetInteger(object->Args->Next->Next), OBJSYS_HandleRoot);
  ISP_FreeExpressionDefine(object);

  // Any number gives defined address parts.
  struct Case {
    double value;
    uint32_t word;
    uint16_t half;
  } cases[] = {
      {-1.0, 0xFFFFFFFFu, 0}, {-0.5, 0, 0},     {65537.0 * 4294967296.0 + 3.0, 3, 1},
      {std::nan(""), 0, 0},   {INFINITY, 0, 0}, {-INFINITY, 0, 0},
  };
  for (const Case &c : cases) {
    OBJSYS_ObjectIdClass parts = OBJSYS_ClearObjectId();
    ISP_SetObjectIdAddress(&parts, c.value);
    EXPECT_EQ((uint32_t)parts.addressWord, c.word) << c.value;
    EXPECT_EQ((uint32_t)parts.addressHalf, (uint32_t)c.half) << c.value;
  }
  OBJSYS_ObjectIdClass parts = OBJSYS_ClearObjectId();
  ISP_SetObjectIdAddress(&parts, 1e300);  // far beyond 48 bits: cut, not undefined
  ISP_SetObjectIdAddress(&parts, -1e300);
}

}  // namespace
