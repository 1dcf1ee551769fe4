// Threads and locks: re-entrant sections, semaphores with a maximum, threads and their gate.
#include "kernel/sync/sync.h"
#include "kernel/gui/gui.h"
#include <gtest/gtest.h>
#include "support/capture.h"
#include "support/wait.h"
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using testwait::WaitFor;

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

struct Shared {
  SYNC_CriticalSectionClass *Section;
  std::atomic<int> Entered{0};
};

uint32_t EnterAndLeave(void *parameter) {
  Shared *shared = static_cast<Shared *>(parameter);
  shared->Section->Enter();
  shared->Entered = 1;
  shared->Section->Leave();
  return 7;
}

TEST(SyncCriticalSection, HeldTwiceIsFreeOnlyAfterTwoLeaves) {
  SYNC_CriticalSectionClass section;
  Shared shared{&section};
  ASSERT_EQ(section.Enter(), 1u);
  ASSERT_EQ(section.Enter(), 1u);  // the holder enters again at once
  SYNC_ThreadRecord record{};
  ASSERT_EQ(SYNC_CreateThread(&record, EnterAndLeave, 0, &shared), 1u);
  Pause();
  EXPECT_EQ(shared.Entered.load(), 0);
  section.Leave();
  Pause();
  EXPECT_EQ(shared.Entered.load(), 0);
  section.Leave();
  uint32_t exitCode = 0;
  EXPECT_EQ(SYNC_WaitThread(&record, &exitCode), 1u);
  EXPECT_EQ(exitCode, 7u);
  EXPECT_EQ(shared.Entered.load(), 1);
  EXPECT_NE(SYNC_RemoveThread(&record), 0u);
}

TEST(SyncCriticalSection, LockClassLeavesOnEveryWayOut) {
  SYNC_CriticalSectionClass section;
  Shared shared{&section};
  for (int early = 0; early < 2; early++) {
    [&] {
      SYNC_LockClass lock(&section);
      if (early) return;
    }();
  }
  SYNC_ThreadRecord record{};
  ASSERT_EQ(SYNC_CreateThread(&record, EnterAndLeave, 0, &shared), 1u);
  EXPECT_EQ(SYNC_WaitThread(&record, nullptr), 1u);
  EXPECT_EQ(shared.Entered.load(), 1);
  SYNC_RemoveThread(&record);
}

uint32_t LeaveOnce(void *parameter) {
  Pause();
  SYNC_LeaveSemaphore(static_cast<SYNC_Semaphore *>(parameter));
  return 0;
}

TEST(SyncSemaphore, EnterWaitsForLeaveAndCountKeepsItsMaximum) {
  SYNC_Semaphore semaphore = nullptr;
  ASSERT_EQ(SYNC_CreateSemaphore(&semaphore, 0, 1), 1u);
  SYNC_ThreadRecord record{};
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(SYNC_CreateThread(&record, LeaveOnce, 0, &semaphore), 1u);
  EXPECT_EQ(SYNC_EnterSemaphore(&semaphore), 1u);  // blocks until the thread leaves
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
  SYNC_WaitThread(&record, nullptr);
  SYNC_RemoveThread(&record);
  EXPECT_EQ(SYNC_LeaveSemaphore(&semaphore), 1u);
  EXPECT_EQ(SYNC_LeaveSemaphore(&semaphore), 0u);  // already at the maximum
  EXPECT_NE(SYNC_RemoveSemaphore(&semaphore), 0u);
}

TEST(SyncSemaphore, ClassReportsLeaveAboveMaximum) {
  SYNC_SemaphoreClass semaphore(1, 1);
  uint32_t result = 1;
  std::string printed = Printed([&] { result = semaphore.Leave(); });
  EXPECT_EQ(result, 0u);
  EXPECT_NE(printed.find("Failed to leave semaphore.\n"), std::string::npos) << printed;
  {
    SYNC_SemaphoreLockClass hold(&semaphore);  // takes the one count, gives it back
  }
  EXPECT_EQ(semaphore.Enter(), 1u);
  EXPECT_EQ(semaphore.Leave(), 1u);
}

TEST(SyncArguments, NullAddressesAreReported) {
  struct Case {
    const char *name;
    uint32_t (*call)();
  };
  const Case cases[] = {
      {"CreateThread", [] { return SYNC_CreateThread(nullptr, EnterAndLeave, 0, nullptr); }},
      {"CreateSemaphore", [] { return SYNC_CreateSemaphore(nullptr, 0, 1); }},
      {"LeaveSemaphore", [] { return SYNC_LeaveSemaphore(nullptr); }},
  };
  for (const Case &c : cases) {
    uint32_t result = 1;
    std::string printed = Printed([&] { result = c.call(); });
    EXPECT_EQ(result, 0u) << c.name;
    EXPECT_NE(printed.find("Invalid param.\n"), std::string::npos) << c.name << ": " << printed;
  }
}

TEST(SyncCriticalSection, GuardEntersOnceAndLeavesOnce) {
  SYNC_CriticalSection section;
  ASSERT_EQ(SYNC_CreateCriticalSection(&section), 1u);
  SYNC_CriticalSectionGuard guard;
  ASSERT_EQ(SYNC_EnterCriticalSectionGuard(&guard, &section), 1u);
  std::atomic<bool> taken{false};
  std::thread other([&] {
    SYNC_EnterCriticalSection(&section, "other");
    taken = true;
    SYNC_LeaveCriticalSection(&section, "other");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(taken);  // held by the guard
  EXPECT_EQ(SYNC_LeaveCriticalSectionGuard(&guard), 1u);
  other.join();
  EXPECT_TRUE(taken);
  uint32_t result = 1;
  std::string printed = Printed([&] { result = SYNC_LeaveCriticalSectionGuard(&guard); });
  EXPECT_EQ(result, 0u);  // left already: the section is not left a second time
  EXPECT_NE(printed.find("Failed to leave critical section.\n"), std::string::npos) << printed;
  printed = Printed([&] { result = SYNC_EnterCriticalSectionGuard(&guard, nullptr); });
  EXPECT_EQ(result, 0u);
  EXPECT_NE(printed.find("Failed to enter critical section.\n"), std::string::npos) << printed;
  SYNC_RemoveCriticalSection(&section);
}

struct Runner {
  std::atomic<uint32_t> Steps{0};
  std::atomic<bool> Stop{false};
  std::atomic<bool> Done{false};  // the routine's last touch of the runner
  void *Seen = nullptr;
};

uint32_t RunUntilStopped(void *parameter) {
  Runner *runner = static_cast<Runner *>(parameter);
  runner->Seen = parameter;
  while (!runner->Stop) {
    SYNC_ThreadGate();
    runner->Steps++;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  runner->Done = true;
  return 0;
}

TEST(SyncThread, SuspendStopsAtTheGateAndResumeLetsItRun) {
  Runner runner;
  SYNC_ThreadRecord record{};
  ASSERT_EQ(SYNC_CreateThread(&record, RunUntilStopped, 0, &runner), 1u);
  EXPECT_NE(record.Handle, nullptr);
  EXPECT_NE(record.Id, 0u);
  EXPECT_TRUE(WaitFor([&] { return runner.Steps.load() > 0; }));
  EXPECT_EQ(runner.Seen, &runner);
  EXPECT_EQ(SYNC_SuspendThread(&record), 1u);
  // Once suspended the routine passes its gate no more: at most the step it was in finishes.
  uint32_t held = runner.Steps.load();
  Pause();
  EXPECT_LE(runner.Steps.load(), held + 1);
  EXPECT_EQ(SYNC_ResumeThread(&record), 1u);
  EXPECT_EQ(SYNC_ResumeThread(&record), 1u);  // not suspended any more: still 1
  EXPECT_TRUE(WaitFor([&] { return runner.Steps.load() > held + 1; }));
  runner.Stop = true;
  EXPECT_EQ(SYNC_WaitThread(&record, nullptr), 1u);
  SYNC_RemoveThread(&record);
}

TEST(SyncThread, CreatedSuspendedStartsOnResumeAndRemoveLeavesItRunning) {
  Runner runner;
  SYNC_ThreadRecord record{};
  ASSERT_EQ(SYNC_CreateThread(&record, RunUntilStopped, SYNC_CreateSuspended, &runner), 1u);
  Pause();
  EXPECT_EQ(runner.Steps.load(), 0u);
  SYNC_ResumeThread(&record);
  EXPECT_TRUE(WaitFor([&] { return runner.Steps.load() > 0; }));
  EXPECT_NE(SYNC_RemoveThread(&record), 0u);  // neither stopped nor awaited
  uint32_t before = runner.Steps.load();
  EXPECT_TRUE(WaitFor([&] { return runner.Steps.load() > before; }));
  runner.Stop = true;
  EXPECT_TRUE(WaitFor([&] { return runner.Done.load(); }));
}

// A wait on a word does not begin while the word holds another value, ends when another thread
// wakes it, and gives up after its time when nobody does. The long bounds only keep a lost wake
// from holding the test for ever: such a wait ends with 0, which fails it.
TEST(SyncWord, AWaitEndsWhenWokenOrChangedOrAfterItsTime) {
  uint32_t word = 1;
  EXPECT_EQ(SYNC_WaitOnWord(&word, 0, 10000000), 1u);
  EXPECT_EQ(SYNC_WaitOnWord(&word, 1, 2000), 0u);
  EXPECT_EQ(SYNC_WaitOnWord(nullptr, 0, 2000), 0u);
  SYNC_WakeWord(nullptr);

  // Woken without a change: the waker wakes until the wait has ended.
  std::atomic<bool> ended{false};
  std::thread waker([&] {
    while (!ended) {
      SYNC_WakeWord(&word);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  EXPECT_EQ(SYNC_WaitOnWord(&word, 1, 10000000), 1u);
  ended = true;
  waker.join();

  // Changed and woken once, before or after the wait began.
  for (const int delay : {0, 20}) {
    word = 1;
    std::thread changer([&word, delay] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      __atomic_store_n(&word, 2u, __ATOMIC_SEQ_CST);
      SYNC_WakeWord(&word);
    });
    EXPECT_EQ(SYNC_WaitOnWord(&word, 1, 10000000), 1u) << delay;
    changer.join();
    EXPECT_EQ(word, 2u);
  }
}

}  // namespace
