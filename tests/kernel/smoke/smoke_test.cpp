// The engine's objects link into a test program and the allocator answers.
#include <gtest/gtest.h>
#include "kernel/memory/memory.h"

TEST(Smoke, AllocatorAnswers) {
  void *p = MEM_GetMem(10);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(MEM_FreeMem(&p), 1u);
}
