// Containers: arrays, lists and their guards, the sorted queues and the hash table.
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"
#include "kernel/memory/queue/queue.h"
#include "kernel/memory/table/table.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks the container classes against plain vectors and exact counts, both through their methods
// and through their public fields such as Count, Data and Buckets. Lists are changed through write
// guards that hold the list's lock until Close or the end of their scope. Forwards and Walk then
// read the contents back under a fresh read guard. Memory tests take MEM_GetCurrentBytes before
// and after, so they depend on where the container and its guards begin and end. The hash
// functions defined here give the queue and table tests collisions on demand.
template <class List>
std::vector<int> Forwards(List &list) {
  std::vector<int> seen;
  MEM_ReadAccessDllClass<int> guard(&list);
  for (int *e = guard.First(); e; e = guard.Next()) seen.push_back(*e);
  return seen;
}

// The singly linked list has guard types of its own, so it needs this second reader; the guard
// opened in Forwards takes only the doubly linked kind.
std::vector<int> Walk(MEM_SllClass<int> &list) {
  std::vector<int> seen;
  MEM_ReadAccessSllClass<int> guard(&list);
  for (int *e = guard.First(); e; e = guard.Next()) seen.push_back(*e);
  return seen;
}

TEST(ContainArray, AppendDeleteClearAndFind) {
  MEM_ArrayClass<uint32_t> array;
  MEM_WriteAccessArrayClass<uint32_t> guard(&array);
  EXPECT_TRUE(guard.IsEmpty());
  EXPECT_EQ(array.Data, nullptr);
  // 5 goes in twice, at index 0 and index 2, so the Find below shows that the lowest matching
  // index is returned.
  for (uint32_t v : {5u, 7u, 5u, 9u}) ASSERT_EQ(guard.Append(v), 1u);
  EXPECT_EQ(guard.Find(5), 0u);
  EXPECT_EQ(guard.Find(9), 3u);
  EXPECT_EQ(guard.Find(4), (uint32_t)MEM_NotFound);
  EXPECT_EQ(guard.Delete(4), 0u);  // index at count: nothing changes
  EXPECT_EQ(guard.GetCount(), 4u);
  EXPECT_EQ(guard.Delete(0), 1u);
  EXPECT_EQ(std::vector<uint32_t>(array.Data, array.Data + array.Count), (std::vector<uint32_t>{7, 5, 9}));
  // Deletes by value, not by index: {7, 5, 9} becomes {7, 9}. The repeat finds no 5 any more and
  // reports 0.
  EXPECT_EQ(guard.DeleteElement(5), 1u);
  EXPECT_EQ(guard.DeleteElement(5), 0u);
  EXPECT_EQ(guard.Delete(1), 1u);  // the last element
  EXPECT_EQ(guard.Delete(0), 1u);
  EXPECT_TRUE(guard.IsEmpty());
  EXPECT_NE(array.Data, nullptr);  // the buffer stays at count 0
  // Unlike the deletes above, which keep the buffer at count 0, Clear gives it up and sets Data to
  // null. The Append after it has to start from nothing again.
  guard.Clear();
  EXPECT_EQ(array.Data, nullptr);
  ASSERT_EQ(guard.Append(3), 1u);
  EXPECT_EQ(guard[0], 3u);
}

// A record with padding bytes: found by its fields, whatever its padding holds.
struct Padded {
  // One byte before a uint64_t leaves padding between the two fields, which assignments to the
  // fields do not set.
  uint8_t Tag;
  uint64_t Value;
  // Compares only the fields. A comparison of the raw bytes would also see the padding and tell
  // equal records apart.
  bool operator==(const Padded &other) const { return Tag == other.Tag && Value == other.Value; }
};

TEST(ContainArray, PaddedElementsAreFoundByTheirFields) {
  MEM_SArrayClass<Padded> array;
  Padded stored;
  // Fills the padding with 0xAB, while the probe below has zeros there. The two records agree in
  // Tag and Value only, so Find and DeleteElement must go through operator==.
  std::memset(&stored, 0xAB, sizeof(stored));
  stored.Tag = 1;
  stored.Value = 42;
  ASSERT_EQ(array.Append(stored), 1u);
  Padded probe;
  std::memset(&probe, 0, sizeof(probe));
  probe.Tag = 1;
  probe.Value = 42;
  EXPECT_EQ(array.Find(probe), 0u);
  EXPECT_EQ(array.DeleteElement(probe), 1u);
  EXPECT_TRUE(array.IsEmpty());
}

// An element of the array itself may be appended, also when the buffer has to move for it.
TEST(ContainArray, AnElementOfTheArrayItselfIsAppendedWhileTheBufferMoves) {
  MEM_SArrayClass<uint64_t> array;
  ASSERT_EQ(array.Append(0x1234567890ABCDEFull), 1u);
  // Each round appends the element just written, so its source lies in the very buffer that a
  // growing Append replaces. If the value were read after the old buffer was given up, the wrong
  // value would show at that index and be copied on to the later ones.
  for (uint32_t i = 1; i < 200; i++) {
    ASSERT_EQ(array.Append(array.Data[i - 1]), 1u);
    ASSERT_EQ(array.Data[i], 0x1234567890ABCDEFull) << i;
  }
}

TEST(ContainArray, ManyAppendsAndDeletesKeepOrder) {
  MEM_SArrayClass<uint32_t> array;
  for (uint32_t i = 0; i < 10000; i++) ASSERT_EQ(array.Append(i), 1u);
  // Deleting index 0 moves the remaining elements down each time, so after 9990 rounds the values
  // 9990 to 9999 stand at indexes 0 to 9.
  for (uint32_t i = 0; i < 9990; i++) ASSERT_EQ(array.Delete(0), 1u);
  ASSERT_EQ(array.Count, 10u);
  for (uint32_t i = 0; i < 10; i++) EXPECT_EQ(array.Data[i], 9990 + i);
  // The buffer once held 10000 elements; with 10 left, a capacity of at most 64 proves that
  // deletes reduce it too.
  EXPECT_LE(array.Capacity, 64u);  // the buffer shrank along
}

TEST(ContainArray, KeptStorageIsLeftAlone) {
  // Static storage that did not come from the allocator, so the array must not free it.
  static uint32_t outside[2] = {1, 2};
  {
    MEM_SArrayClass<uint32_t> array;
    array.Data = outside;
    array.Count = 2;
    // Keep makes the destructor leave Data alone; it has to be set before the scope ends.
    array.Keep = 1;
  }
  EXPECT_EQ(outside[1], 2u);
}

TEST(ContainGuard, CloseThenDestroyLeavesTheLockOnce) {
  MEM_ArrayClass<int> array;
  // The lock can be entered repeatedly by its own thread, so the guard below makes a second entry
  // on top of this one.
  ASSERT_EQ(array.Lock.Enter(), 1u);  // held once outside the guard
  {
    MEM_WriteAccessArrayClass<int> guard(&array);
    guard.Close();
    // The second Close and the destructor after it must do nothing. Another Leave from either
    // would give up the outer hold, and the other thread would get in early.
    guard.Close();
  }
  std::atomic<int> entered{0};
  std::thread other([&] {
    MEM_ReadAccessArrayClass<int> guard(&array);
    entered = 1;
  });
  // Gives the other thread time to enter if the lock were free. A slow start of that thread cannot
  // fail the test, since entered is then still 0.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(entered.load(), 0);  // the outer hold is still there
  // Must come before the join: the other thread waits for this lock, so joining first would never
  // return.
  array.Lock.Leave();
  other.join();
  EXPECT_EQ(entered.load(), 1);
}

TEST(ContainGuard, ReaderExcludesWriterAndNestsOnItsThread) {
  MEM_DllClass<int> list;
  std::atomic<int> appended{0};
  // Declared outside the block because it is joined only after the reader has left the lock at the
  // block's end; a join inside would wait forever.
  std::thread writer;
  {
    MEM_ReadAccessDllClass<int> reader(&list);
    MEM_WriteAccessDllClass<int> nested(&list);  // same thread: enters again
    // Gives back only the nested entry. The reader still holds the lock, which the blocked writer
    // then proves.
    nested.Close();
    writer = std::thread([&] {
      MEM_WriteAccessDllClass<int> guard(&list);
      guard.Append(1);
      appended = 1;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(appended.load(), 0);
    EXPECT_TRUE(reader.IsEmpty());
  }
  writer.join();
  EXPECT_EQ(Forwards(list), std::vector<int>{1});
}

TEST(ContainDll, CursorDeleteMovesInTheWalkingDirection) {
  struct Case {
    bool backwards;
    int deleted;
    int cursorAfter;  // 0: walk ended
    std::vector<int> left;
  };
  // With {1, 2, 3, 4}, deleting 2 on a forward walk puts the cursor on 3, and deleting 3 on a
  // backward walk puts it on 2. Deleting the last element in the walking direction ends the walk.
  const Case cases[] = {
      {false, 2, 3, {1, 3, 4}}, {true, 3, 2, {1, 2, 4}}, {false, 4, 0, {1, 2, 3}}, {true, 1, 0, {2, 3, 4}}};
  for (const Case &c : cases) {
    MEM_DllClass<int> list;
    MEM_WriteAccessDllClass<int> guard(&list);
    for (int v : {1, 2, 3, 4}) guard.Append(v);
    // First or Last sets the direction, and Next then follows it, so the same loop serves both
    // kinds of case.
    int *e = c.backwards ? guard.Last() : guard.First();
    while (e && *e != c.deleted) e = guard.Next();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(guard.DeleteCurrent(), 1u);
    int *now = guard.Element();
    // 0 can stand for a null cursor because the elements are 1 to 4.
    EXPECT_EQ(now ? *now : 0, c.cursorAfter) << c.deleted;
    guard.Close();
    EXPECT_EQ(Forwards(list), c.left) << c.deleted;
  }
}

TEST(ContainDll, DeleteByElementAndClear) {
  MEM_DllClass<int> list;
  {
    MEM_WriteAccessDllClass<int> guard(&list);
    for (int v : {1, 2, 1}) guard.Append(v);
    EXPECT_EQ(guard.Delete(1), 1u);  // the first equal one
    EXPECT_EQ(guard.Delete(5), 0u);
    EXPECT_EQ(guard.GetCount(), 2u);
  }
  EXPECT_EQ(Forwards(list), (std::vector<int>{2, 1}));
  list.Clear();
  EXPECT_EQ(list.Count, 0u);
  // Head and End are nodes inside the list object itself. In an empty list they point at each
  // other, which is the state Clear has to restore.
  EXPECT_EQ(list.Head.Next, &list.End);
  EXPECT_EQ(list.End.Previous, &list.Head);
}

// Nodes come from chunks that the list shares out: deletes anywhere in the list, appends into
// the room they leave, and chunks that empty go back to the allocator.
TEST(ContainDll, NodesAreReusedAndEmptiedChunksGoBack) {
  struct Case {
    const char *name;
    bool (*deleted)(int value, int count);  // which of the first count values are deleted
  };
  const Case cases[] = {
      {"every other", [](int v, int) { return v % 2 == 0; }},
      {"the front half", [](int v, int n) { return v < n / 2; }},
      {"all but the last ten", [](int v, int n) { return v < n - 10; }},
      {"all", [](int, int) { return true; }},
  };
  // Large enough that the nodes spread over many chunks, so that whole chunks can empty.
  const int n = 60000;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before the list exists, once per case. The last check of the case compares with it
    // exactly, so nothing of the list's node memory may remain after Clear.
    const uint32_t start = MEM_GetCurrentBytes();
    MEM_DllClass<int> list;
    std::vector<int> model;
    {
      MEM_WriteAccessDllClass<int> guard(&list);
      for (int v = 0; v < n; v++) ASSERT_EQ(guard.Append(v), 1u);
    }
    const uint32_t grown = MEM_GetCurrentBytes() - start;
    {
      MEM_WriteAccessDllClass<int> guard(&list);
      // The loop header has no step: DeleteCurrent already moves the cursor to the follower, and a
      // further Next would skip an element. Only the branch that keeps its element calls Next.
      for (int *e = guard.First(); e;)
        if (c.deleted(*e, n)) {
          ASSERT_EQ(guard.DeleteCurrent(), 1u);
          e = guard.Element();
        } else {
          model.push_back(*e);
          e = guard.Next();
        }
    }
    EXPECT_EQ(Forwards(list), model);
    EXPECT_EQ(list.Count, model.size());
    // Holds for the last two cases, which leave 10 and 0 elements. The first two keep 30000 each,
    // too many for this bound.
    if (model.size() <= 10) {
      EXPECT_LT(MEM_GetCurrentBytes() - start, grown / 8);  // the emptied chunks went back
    }
    {
      MEM_WriteAccessDllClass<int> guard(&list);
      // The new values start at n, above the surviving ones, so each value stays unique and a
      // delete by value takes exactly the node that is meant.
      for (int v = n; v < n + 5000; v++) {
        ASSERT_EQ(guard.Append(v), 1u);
        model.push_back(v);
      }
      ASSERT_EQ(guard.Delete(n + 4999), 1u);  // the last node, then the first
      model.pop_back();
      // In the case that deleted everything, the front of the model is n itself, the first of the
      // newly appended values.
      ASSERT_EQ(guard.Delete(model.front()), 1u);
      model.erase(model.begin());
    }
    EXPECT_EQ(Forwards(list), model);
    {
      MEM_ReadAccessDllClass<int> guard(&list);
      std::vector<int> backwards;
      // Walks from the last node to the first, so the Previous links are checked as well as the
      // forward ones.
      for (int *e = guard.Last(); e; e = guard.Next()) backwards.push_back(*e);
      EXPECT_EQ(backwards, std::vector<int>(model.rbegin(), model.rend()));
    }
    list.Clear();
    EXPECT_EQ(Forwards(list), std::vector<int>{});
    EXPECT_EQ(MEM_GetCurrentBytes(), start);
  }
}

#if defined(__SANITIZE_ADDRESS__)
// A deleted node stays in its chunk for reuse; reading it is still caught as a use after free.
TEST(ContainDllDeathTest, ReadingADeletedNodeIsCaught) {
  // The threadsafe style runs the dying statement in a freshly started test process instead of a
  // plain fork of this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        MEM_DllClass<int> list;
        MEM_WriteAccessDllClass<int> guard(&list);
        for (int v = 0; v < 3; v++) guard.Append(v);
        int *middle = &list.Head.Next->Next->Element;
        guard.Delete(1);
        volatile int seen = *middle;
        (void)seen;
      },
      "use-after-poison");
}
#endif

TEST(ContainSll, DeletingTheLastNodeMovesTheTailBack) {
  MEM_SllClass<int> list;
  MEM_WriteAccessSllClass<int> guard(&list);
  for (int v : {1, 2, 3}) guard.Append(v);
  EXPECT_EQ(guard.Delete(3), 1u);
  // Appends right after the tail was deleted. If the list still took the removed node for its
  // tail, 4 would hang on that node and be missing from the walk.
  guard.Append(4);
  guard.Close();
  EXPECT_EQ(Walk(list), (std::vector<int>{1, 2, 4}));
}

TEST(ContainSll, CursorDeleteGoesBackSoTheNextStepReachesTheFollower) {
  MEM_SllClass<int> list;
  MEM_WriteAccessSllClass<int> guard(&list);
  for (int v : {1, 2, 3, 4, 5}) guard.Append(v);
  // Delete every even element during one walk, and the first element too.
  std::vector<int> visited;
  // Here Next is called after a delete too, unlike with the doubly linked list: the cursor steps
  // back to the node before the deleted one. After 1 is deleted it stands before the first node,
  // and Next reaches 2.
  for (int *e = guard.First(); e; e = guard.Next()) {
    visited.push_back(*e);
    if (*e % 2 == 0 || *e == 1) {
      ASSERT_EQ(guard.DeleteCurrent(), 1u);
    }
  }
  EXPECT_EQ(visited, (std::vector<int>{1, 2, 3, 4, 5}));
  // Two deletes in a row: the second takes the node before the first.
  guard.First();
  guard.Next();
  ASSERT_EQ(guard.DeleteCurrent(), 1u);  // 5; cursor back on 3
  ASSERT_EQ(guard.DeleteCurrent(), 1u);  // 3
  EXPECT_EQ(guard.GetCount(), 0u);
  // The list was emptied by cursor deletes, so this append shows that its tail went back to the
  // start.
  guard.Append(6);
  guard.Close();
  EXPECT_EQ(Walk(list), (std::vector<int>{6}));
}

TEST(ContainSprQueue, KeepsAscendingKeysAndPutsEqualKeysFirst) {
  MEM_SprQueueClass<char> queue;
  const std::pair<uint32_t, char> inserts[] = {{5, 'a'}, {1, 'b'}, {9, 'c'}, {5, 'd'}, {0, 'e'}};
  // The order grows as a, ba, bac, bdac, ebdac: d has the same key 5 as a and goes in front of it.
  for (auto [key, payload] : inserts) ASSERT_EQ(queue.Insert(key, payload), 1u);
  std::string order;
  for (uint32_t i = 0; i < queue.Count; i++) order += queue.Data[i].Payload;
  EXPECT_EQ(order, "ebdac");
  for (uint32_t i = 1; i < queue.Count; i++) EXPECT_LE(queue.Data[i - 1].Key, queue.Data[i].Key);
  // The bounds are inclusive signed indexes. Key 9 stands at index 4, the upper bound itself.
  ASSERT_NE(queue.Find(9, 0, (int32_t)queue.Count - 1), nullptr);
  EXPECT_EQ(*queue.Find(9, 0, (int32_t)queue.Count - 1), 'c');
  EXPECT_EQ(queue.Find(4), nullptr);
  queue.Release();
  EXPECT_EQ(queue.Find(9), nullptr);
}

// Keys whose first letter is 'x' all share one hash.
uint32_t FirstByteHash(const void *key, uint32_t length) {
  const uint8_t *bytes = static_cast<const uint8_t *>(key);
  if (length && bytes[0] == 'x') return 1000;
  uint32_t h = 1;
  // The bytes are added as signed values and the product wraps at 32 bits. Callers count the
  // terminating zero in the length, so it takes part in the hash.
  for (uint32_t i = 0; i < length; i++) h = (h + (int8_t)bytes[i]) * 2654435761u;
  return h;
}

TEST(ContainHprQueue, CollidingKeysAreToldApartByTheirText) {
  MEM_HprQueueClass queue(FirstByteHash);
  const std::pair<const char *, uintptr_t> keys[] = {{"xa", 1}, {"b", 2}, {"xb", 3}, {"c", 4}, {"xc", 5}};
  for (auto [key, value] : keys) ASSERT_EQ(queue.Insert(key, (uint32_t)std::strlen(key) + 1, value), 1u);
  // The array holds one entry per distinct hash: one for the three x keys, one for b and one for
  // c. The other two x keys hang in a chain and are counted in ChainedCount.
  EXPECT_EQ(queue.Count, 3u);
  EXPECT_EQ(queue.ChainedCount, 2u);
  for (auto [key, value] : keys) {
    uintptr_t *found = queue.Find(key, (uint32_t)std::strlen(key) + 1);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(*found, value) << key;
  }
  // Has the hash 1000 like the stored x keys, so only the comparison of the text can reject it.
  EXPECT_EQ(queue.Find("xd", 3), nullptr);
  EXPECT_EQ(queue.Find("d", 2), nullptr);
  // Strictly ascending: a hash that appeared twice in the array would mean that a colliding key
  // had missed its chain.
  for (uint32_t i = 1; i < queue.Count; i++) EXPECT_LT(queue.Data[i - 1].Hash, queue.Data[i].Hash);
}

TEST(ContainHprQueue, RemoveTakesArrayAndChainEntriesOut) {
  MEM_HprQueueClass queue(FirstByteHash);
  // "xc" stands in the array, "xb" and then "xa" in its chain.
  const std::pair<const char *, uintptr_t> keys[] = {{"xa", 1}, {"b", 2}, {"xb", 3}, {"c", 4}, {"xc", 5}};
  for (auto [key, value] : keys) ASSERT_EQ(queue.Add(key, (uint32_t)std::strlen(key) + 1, value), 1u);
  const uint32_t bytes = MEM_GetCurrentBytes();
  auto value = [&](const char *key) -> uintptr_t {
    uintptr_t *found = queue.Find(key, (uint32_t)std::strlen(key) + 1);
    // 0 marks an absent key without ambiguity, as the stored values are 1 to 5.
    return found ? *found : 0;
  };
  // The steps run in order on one queue, so each row states what is left after all rows up to it.
  const struct {
    const char *key;
    uint32_t removed, count, chained;
    std::vector<uintptr_t> values;  // of xa, b, xb, c, xc afterwards
  } steps[] = {
      {"xb", 1, 3, 1, {1, 2, 0, 4, 5}},  // inside the chain
      {"zz", 0, 3, 1, {1, 2, 0, 4, 5}},  // absent: no change
      {"xc", 1, 3, 0, {1, 2, 0, 4, 0}},  // the array entry: its chain's first entry takes its place
      {"xa", 1, 2, 0, {0, 2, 0, 4, 0}},  // without a chain: the array shrinks
      {"b", 1, 1, 0, {0, 0, 0, 4, 0}},
  };
  for (const auto &step : steps) {
    EXPECT_EQ(queue.Remove(step.key, (uint32_t)std::strlen(step.key) + 1), step.removed) << step.key;
    EXPECT_EQ(queue.Count, step.count) << step.key;
    EXPECT_EQ(queue.ChainedCount, step.chained) << step.key;
    std::vector<uintptr_t> values;
    // Looks up all five keys after each step, so a removal that cut off the rest of a chain would
    // show as a 0 for another key.
    for (auto [key, ignored] : keys) values.push_back(value(key));
    EXPECT_EQ(values, step.values) << step.key;
  }
  EXPECT_LT(MEM_GetCurrentBytes(), bytes);  // the key copies and chain entries were freed
}

uint32_t TextHash(const void *key, uint32_t length) {
  const uint8_t *bytes = static_cast<const uint8_t *>(key);
  uint32_t h = 1;
  // Depends on the order of the bytes and wraps at 32 bits; a length of 0 gives the starting value
  // 1.
  for (uint32_t i = 0; i < length; i++) h = (h + (int8_t)bytes[i]) * 16777619u;
  return h;
}

TEST(ContainHTable, GrowsAtItsThresholdAndChainsStaySorted) {
  MEM_HTableClass<uint32_t> table(32, 0.375f, 0.125f, TextHash);
  // The thresholds are the bucket count times the two factors: 32 * 0.375 = 12 and 32 * 0.125 = 4.
  EXPECT_EQ(table.GrowThreshold, 12u);
  EXPECT_EQ(table.ShrinkThreshold, 4u);
  char key[8];
  for (uint32_t i = 0; i < 13; i++) {
    // Looked at before the Add, so the count is still 32 at i = 12, with twelve entries in the
    // table. It is the Add that follows which resizes.
    EXPECT_EQ(table.BucketCount, i < 12 ? 32u : 32u);
    snprintf(key, sizeof(key), "k%u", i);
    ASSERT_EQ(table.Add(key, (uint32_t)std::strlen(key) + 1, i), 1u);
  }
  EXPECT_EQ(table.BucketCount, 48u);  // resized as the 13th key came in
  // Both thresholds follow the new bucket count: 48 * 0.375 = 18 and 48 * 0.125 = 6.
  EXPECT_EQ(table.GrowThreshold, 18u);
  EXPECT_EQ(table.ShrinkThreshold, 6u);
  EXPECT_EQ(table.EntryCount, 13u);
  for (uint32_t i = 0; i < 13; i++) {
    snprintf(key, sizeof(key), "k%u", i);
    MEM_HTableEntry *entry = table.Find(key, (uint32_t)std::strlen(key) + 1);
    ASSERT_NE(entry, nullptr) << key;
    EXPECT_EQ(*MEM_HTableClass<uint32_t>::Value(entry), i);
  }
  // Chains run from the highest hash to the lowest, with equal hashes allowed next to each other;
  // the resize has to keep this when it spreads the entries anew.
  for (uint32_t b = 0; b < table.BucketCount; b++)
    for (MEM_HTableEntry *e = table.Buckets[b]; e && e->Next; e = e->Next) EXPECT_GE(e->Hash, e->Next->Hash);
}

TEST(ContainHTable, PresentKeyIsRefusedUntilTheGenerationIsRaised) {
  MEM_HTableClass<double> table(4, 0.375f, 0.125f, TextHash);
  MEM_HTableEntry *entry = nullptr;
  ASSERT_EQ(table.Add("a", 2, 1.5, &entry), 1u);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(table.Add("a", 2, 2.5), 0u);
  EXPECT_EQ(*MEM_HTableClass<double>::Value(table.Find("a", 2)), 1.5);
  // Raising the table's generation lets Add overwrite an entry from an earlier one. The value
  // changes in the same entry, so the pointer from the first Add stays good and EntryCount stays
  // 1.
  table.Generation++;
  EXPECT_EQ(table.Add("a", 2, 3.5), 1u);
  EXPECT_EQ(*MEM_HTableClass<double>::Value(entry), 3.5);
  EXPECT_EQ(table.EntryCount, 1u);
  // Set with a known entry overwrites it at once, although the generation was not raised again and
  // Add would refuse the key.
  EXPECT_EQ(table.Set("a", 2, 4.5, &entry), 1u);  // through the known entry
  EXPECT_EQ(*MEM_HTableClass<double>::Value(entry), 4.5);
  MEM_HTableEntry *none = nullptr;
  EXPECT_EQ(table.Set("b", 2, 5.5, &none), 1u);  // no entry yet: added
  EXPECT_NE(none, nullptr);
  EXPECT_EQ(table.Find("c", 2), nullptr);
}

TEST(ContainHTable, RemovedEntriesStayFoundAndAreRevivedByAdd) {
  MEM_HTableClass<double> table(32, 0.375f, 0.125f, MEM_HTableClass_HashString);
  ASSERT_EQ(table.AddString("a", 1.5), 1u);
  ASSERT_EQ(table.AddString("b", 2.5), 1u);
  EXPECT_EQ(table.LiveCount, 2u);
  // The length 2 counts the terminating zero, which matches the key that AddString stored for "a".
  EXPECT_EQ(table.Remove("a", 2), 1u);
  EXPECT_EQ(table.Remove("a", 2), 0u);  // no longer live
  EXPECT_EQ(table.Remove("z", 2), 0u);
  EXPECT_EQ(table.LiveCount, 1u);
  EXPECT_EQ(table.EntryCount, 2u);  // the removed entry keeps its place, key and value
  // Finding a key does not tell whether it is live; a removed one still yields its old value.
  ASSERT_NE(table.FindString("a"), nullptr);
  EXPECT_EQ(*table.FindString("a"), 1.5);
  MEM_HTableEntry *entry = nullptr;
  // A removed entry takes a new value without a raised generation. LiveCount goes up again, while
  // EntryCount stays at 2 because the entry is used again.
  EXPECT_EQ(table.AddString("a", 3.5, &entry), 1u);
  EXPECT_EQ(*MEM_HTableClass<double>::Value(entry), 3.5);
  EXPECT_EQ(table.LiveCount, 2u);
  EXPECT_EQ(table.EntryCount, 2u);
  EXPECT_EQ(table.AddString("a", 4.5), 0u);  // live again
}

TEST(ContainHTable, EqualHashesKeepTheirOrderOfAdding) {
  MEM_HTableClass<uint32_t> table(4, 0.375f, 0.125f, FirstByteHash);
  // The string is a temporary that ends with this statement, so the table has to hold a copy of
  // the key.
  for (uint32_t i = 0; i < 6; i++) ASSERT_EQ(table.AddString(("x" + std::to_string(i)).c_str(), i), 1u);
  EXPECT_GT(table.BucketCount, 4u);  // resized on the way, the order kept
  std::vector<uint32_t> order;
  // An entry's bucket is its hash modulo the current bucket count, so the index must be worked out
  // after the last resize.
  for (MEM_HTableEntry *e = table.Buckets[1000 % table.BucketCount]; e; e = e->Next)
    if (e->Hash == 1000) order.push_back(*MEM_HTableClass<uint32_t>::Value(e));
  EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_GT(table.SecondProbes, 0u);  // the resize counted the equal hashes again
}

TEST(ContainHTable, TextHashAndBorrowedStorage) {
  EXPECT_EQ(MEM_HTableClass_HashString("", 0), 1u);
  EXPECT_EQ(MEM_HTableClass_HashString("\xff", 1), 0u);  // bytes count as signed: (1 + -1) times anything
  EXPECT_NE(MEM_HTableClass_HashString("ab", 3), MEM_HTableClass_HashString("ba", 3));
  const uint32_t before = MEM_GetCurrentBytes();
  MEM_HTableEntry **buckets = nullptr;
  MEM_HTableEntry *entry = nullptr;
  {
    MEM_HTableClass<uint32_t> table(8, 0.375f, 0.125f, MEM_HTableClass_HashString);
    // 7 is the stored value, not a length; AddString finds the length itself.
    ASSERT_EQ(table.AddString("kept", 7, &entry), 1u);
    // Saved while the table exists, since after its end nothing else leads to the bucket array.
    buckets = table.Buckets;
    table.Borrowed = 1;  // the storage belongs to someone else: destruction frees nothing
  }
  EXPECT_GT(MEM_GetCurrentBytes(), before);
  EXPECT_EQ(*MEM_HTableClass<uint32_t>::Value(entry), 7u);
  // The key goes first because it is reached through the entry. Key, entry and bucket array are
  // all that the table allocated, so these three frees bring the byte count back exactly.
  MEM_FreeMem(&entry->Key);
  MEM_FreeMem(&entry);
  MEM_FreeMem(&buckets);
  EXPECT_EQ(MEM_GetCurrentBytes(), before);
}

TEST(ContainHTable, BucketArrayAbove32BitsIsRefusedAsOutOfMemory) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MEM_HTableClass<uint32_t> table(8, 0.375f, 0.125f, TextHash);
  // 0x20000001 bucket pointers of 8 bytes need 0x100000008 bytes, which cut to 32 bits would be
  // just 8. The process has to exit with code 3 rather than go on with so small an array.
  EXPECT_EXIT(table.Resize(0x20000001u), testing::ExitedWithCode(3), "");
}

TEST(ContainArray, GrowthAbove32BitsIsRefusedAsOutOfMemory) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Big {
    // 2^20 bytes each, so 4096 elements make exactly 2^32 bytes, the first count that does not
    // fit. A 32-bit product would wrap to 0.
    uint8_t Bytes[1u << 20];
  };
  void *data = nullptr;
  uint32_t capacity = 0;
  // 4096 elements of 1 MiB do not fit a 32-bit size.
  EXPECT_EXIT(MEM_ContainGrow(&data, &capacity, 4096, (uint32_t)sizeof(Big)), testing::ExitedWithCode(3), "");
}

}  // namespace
