// Intrusive doubly linked lists: unlinking, inserting in front and pushing at the front.
#include "kernel/memory/contain/link.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<LIST_Link *> Forwards(LIST_Link *sentinel) {
  std::vector<LIST_Link *> seen;
  for (LIST_Link *n = sentinel->Next; n != sentinel; n = n->Next) {
    EXPECT_EQ(n->Next->Prev, n);
    seen.push_back(n);
  }
  return seen;
}

TEST(ContainLink, InsertBeforeAndUnlinkInACircularList) {
  LIST_Link sentinel = {&sentinel, &sentinel}, a, b, c;
  EXPECT_EQ(LIST_InsertBefore(&sentinel, &a), 1u);  // in front of the sentinel: at the end
  EXPECT_EQ(LIST_InsertBefore(&sentinel, &c), 1u);
  EXPECT_EQ(LIST_InsertBefore(&c, &b), 1u);
  EXPECT_EQ(Forwards(&sentinel), (std::vector<LIST_Link *>{&a, &b, &c}));
  EXPECT_EQ(sentinel.Prev, &c);

  EXPECT_EQ(LIST_Unlink(&b), 1u);
  EXPECT_EQ(Forwards(&sentinel), (std::vector<LIST_Link *>{&a, &c}));
  EXPECT_EQ(b.Next, &c);  // the node's own links are left as they were
  EXPECT_EQ(b.Prev, &a);
  LIST_Unlink(&a);
  LIST_Unlink(&c);
  EXPECT_EQ(sentinel.Next, &sentinel);
  EXPECT_EQ(sentinel.Prev, &sentinel);
}

// On an empty list the node becomes the only one, between the sentinel's two links; later nodes
// go in front of it.
TEST(ContainLink, PushFrontLinksRightBehindTheSentinel) {
  LIST_Link sentinel = {&sentinel, &sentinel}, a, b;
  EXPECT_EQ(LIST_PushFront(&sentinel, &a), 1u);
  EXPECT_EQ(a.Next, &sentinel);
  EXPECT_EQ(a.Prev, &sentinel);
  EXPECT_EQ(Forwards(&sentinel), (std::vector<LIST_Link *>{&a}));
  EXPECT_EQ(sentinel.Prev, &a);
  LIST_PushFront(&sentinel, &b);
  EXPECT_EQ(Forwards(&sentinel), (std::vector<LIST_Link *>{&b, &a}));
  EXPECT_EQ(sentinel.Prev, &a);
}

}  // namespace
