// Threads, re-entrant mutexes, counting semaphores with a maximum and waits on a word, over pthreads and futexes.
#include "platform/thread/thread.h"
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <cerrno>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// Wraps pthreads, condition variables and futexes behind plain handles and 0/1 results.
// PLAT_ThreadCreate builds a Thread record; ThreadMain publishes it in the thread-local
// CurrentThread, passes the gate and runs the routine, and the gate and the id lookup find the
// record through that pointer. Whichever of the handle and the running thread lets go last deletes
// the record. The suspend count and the join and detach flags of a started thread change under the
// record's own Lock.
static_assert(sizeof(pthread_mutex_t) <= sizeof(PLAT_Mutex::Storage), "mutex storage too small");
static_assert(alignof(pthread_mutex_t) <= alignof(PLAT_Mutex), "mutex storage misaligned");

static pthread_mutex_t *PLAT_MutexOf(PLAT_Mutex *mutex) { return reinterpret_cast<pthread_mutex_t *>(mutex->Storage); }

// A recursive mutex with the default attributes otherwise is made as the C library's own
// initialiser makes one, which is what pthread_mutex_init with those attributes stores: each
// object makes two of them, and the attribute object's steps would be most of the work.
uint32_t PLAT_MutexCreate(PLAT_Mutex *mutex) {
  if (!mutex) return 0;
  new (mutex->Storage) pthread_mutex_t PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
  return 1;
}
uint32_t PLAT_MutexRemove(PLAT_Mutex *mutex) { return mutex && pthread_mutex_destroy(PLAT_MutexOf(mutex)) == 0; }
uint32_t PLAT_MutexEnter(PLAT_Mutex *mutex) { return mutex && pthread_mutex_lock(PLAT_MutexOf(mutex)) == 0; }
uint32_t PLAT_MutexLeave(PLAT_Mutex *mutex) { return mutex && pthread_mutex_unlock(PLAT_MutexOf(mutex)) == 0; }
uint32_t PLAT_MutexTryEnter(PLAT_Mutex *mutex) { return mutex && pthread_mutex_trylock(PLAT_MutexOf(mutex)) == 0; }

namespace {

// Count stays between 0 and Maximum: a wait takes a unit only when Count is above 0, and a release
// at Maximum is refused.
struct Semaphore {
  std::mutex Lock;
  std::condition_variable Wake;
  uint32_t Count;
  uint32_t Maximum;
};

// One thread: the routine and its parameter, the cooperative suspend gate and the exit code.
// The thread itself holds one reference and the handle another.
struct Thread {
  pthread_t Native{};
  PLAT_ThreadRoutine Routine = nullptr;
  void *Parameter = nullptr;
  uint32_t Id = 0;
  std::atomic<uint32_t> References{2};
  std::mutex Lock;
  std::condition_variable Wake;
  uint32_t SuspendCount = 0;
  uint32_t ExitCode = 0;
  bool Joined = false;
  bool Detached = false;
};

// One counter serves created and foreign threads alike. It starts at 1, so that 0 in
// CurrentForeignId can mean "no id yet".
std::atomic<uint32_t> NextThreadId{1};
thread_local Thread *CurrentThread = nullptr;
thread_local uint32_t CurrentForeignId = 0;

// fetch_sub returns the value before the subtraction: 2 leaves the record to the other holder, 1
// means this call dropped the last reference.
void Release(Thread *thread) {
  if (thread->References.fetch_sub(1) == 1) delete thread;
}

void *ThreadMain(void *argument) {
  Thread *thread = static_cast<Thread *>(argument);
  // Must come before the gate, which returns at once for a thread without a record.
  CurrentThread = thread;
  PLAT_ThreadGate();
  uint32_t exitCode = thread->Routine(thread->Parameter);
  {
    std::lock_guard<std::mutex> hold(thread->Lock);
    thread->ExitCode = exitCode;
  }
  CurrentThread = nullptr;
  // The record may be gone after this, so the exit code is stored before it and nothing below
  // touches the thread.
  Release(thread);
  return nullptr;
}

}  // namespace

void *PLAT_SemaphoreCreate(uint32_t initialCount, uint32_t maximumCount) {
  if (maximumCount == 0 || initialCount > maximumCount) return nullptr;
  Semaphore *semaphore = new (std::nothrow) Semaphore;
  if (!semaphore) return nullptr;
  semaphore->Count = initialCount;
  semaphore->Maximum = maximumCount;
  return semaphore;
}
uint32_t PLAT_SemaphoreRemove(void *semaphore) {
  if (!semaphore) return 0;
  delete static_cast<Semaphore *>(semaphore);
  return 1;
}
uint32_t PLAT_SemaphoreWait(void *handle) {
  Semaphore *semaphore = static_cast<Semaphore *>(handle);
  if (!semaphore) return 0;
  std::unique_lock<std::mutex> hold(semaphore->Lock);
  // The condition is tested again after each wake, so a spurious wake, or a unit that another
  // waiter took first, only leads back to sleep. Lock is given up during the sleep, which lets a
  // release in.
  semaphore->Wake.wait(hold, [semaphore] { return semaphore->Count > 0; });
  semaphore->Count--;
  return 1;
}
uint32_t PLAT_SemaphoreRelease(void *handle) {
  Semaphore *semaphore = static_cast<Semaphore *>(handle);
  if (!semaphore) return 0;
  {
    std::lock_guard<std::mutex> hold(semaphore->Lock);
    if (semaphore->Count >= semaphore->Maximum) return 0;
    semaphore->Count++;
  }
  // One unit was added, so one waiter is enough. Lock is already free here, so the woken thread
  // need not wait for it.
  semaphore->Wake.notify_one();
  return 1;
}

void *PLAT_ThreadCreate(PLAT_ThreadRoutine routine, void *parameter, uint32_t flags, uint32_t *threadId) {
  if (!routine) return nullptr;
  Thread *thread = new (std::nothrow) Thread;
  if (!thread) return nullptr;
  thread->Routine = routine;
  thread->Parameter = parameter;
  thread->Id = NextThreadId.fetch_add(1);
  // A count of 1 holds the new thread at its first gate until one PLAT_ThreadResume.
  thread->SuspendCount = (flags & PLAT_ThreadCreateSuspended) ? 1 : 0;
  if (pthread_create(&thread->Native, nullptr, ThreadMain, thread) != 0) {
    // No thread started, so nobody holds the second reference and the record is deleted outright.
    delete thread;
    return nullptr;
  }
  if (threadId) *threadId = thread->Id;
  return thread;
}

uint32_t PLAT_ThreadClose(void *handle) {
  Thread *thread = static_cast<Thread *>(handle);
  if (!thread) return 0;
  {
    std::lock_guard<std::mutex> hold(thread->Lock);
    // A thread that was joined must not be detached as well; one that nobody joined is detached so
    // that the system frees its resources when it ends.
    if (!thread->Joined && !thread->Detached) {
      pthread_detach(thread->Native);
      thread->Detached = true;
    }
  }
  Release(thread);
  return 1;
}

uint32_t PLAT_ThreadSuspend(void *handle) {
  Thread *thread = static_cast<Thread *>(handle);
  if (!thread) return 0;
  std::lock_guard<std::mutex> hold(thread->Lock);
  // Suspensions nest: two calls need two resumes before the gate opens.
  thread->SuspendCount++;
  return 1;
}

uint32_t PLAT_ThreadResume(void *handle) {
  Thread *thread = static_cast<Thread *>(handle);
  if (!thread) return 0;
  {
    std::lock_guard<std::mutex> hold(thread->Lock);
    // A resume too many is ignored and still answers 1, so the count cannot wrap below 0.
    if (thread->SuspendCount > 0) thread->SuspendCount--;
  }
  thread->Wake.notify_all();
  return 1;
}

uint32_t PLAT_ThreadJoin(void *handle, uint32_t *exitCode) {
  Thread *thread = static_cast<Thread *>(handle);
  if (!thread) return 0;
  {
    std::lock_guard<std::mutex> hold(thread->Lock);
    if (thread->Joined || thread->Detached || pthread_equal(thread->Native, pthread_self())) return 0;
    // Claimed under Lock before the wait, so that a second join is refused and a close does not
    // detach. Lock is not held across pthread_join, because ThreadMain needs it to store the exit
    // code.
    thread->Joined = true;
  }
  if (pthread_join(thread->Native, nullptr) != 0) return 0;
  if (exitCode) *exitCode = thread->ExitCode;
  return 1;
}

void PLAT_ThreadGate() {
  Thread *thread = CurrentThread;
  if (!thread) return;
  std::unique_lock<std::mutex> hold(thread->Lock);
  thread->Wake.wait(hold, [thread] { return thread->SuspendCount == 0; });
}

uint32_t PLAT_ThreadCurrentId() {
  if (CurrentThread) return CurrentThread->Id;
  if (!CurrentForeignId) CurrentForeignId = NextThreadId.fetch_add(1);
  return CurrentForeignId;
}

uint32_t PLAT_WordWait(uint32_t *word, uint32_t expected, uint32_t microseconds) {
  if (!word) return 0;
  // A relative time: 1500000 microseconds become 1 second and 500000000 nanoseconds.
  timespec wait{static_cast<time_t>(microseconds / 1000000u), static_cast<long>(microseconds % 1000000u) * 1000};
  // The futex is private to the process: the word is never shared with another one.
  const long result = syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, expected, &wait, nullptr, 0);
  // Only the timeout gives 0. A changed word and a signal both make the call fail with another
  // error and give 1, so the caller has to read the word again.
  return result == 0 || errno != ETIMEDOUT ? 1 : 0;
}

void PLAT_WordWake(uint32_t *word) {
  if (word) syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

uint32_t PLAT_ThreadStackBounds(uintptr_t *low, uintptr_t *size) {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  void *address = nullptr;
  size_t bytes = 0;
  const int got = pthread_attr_getstack(&attributes, &address, &bytes);
  // Destroyed before the result is checked, so that the failure path frees it too.
  pthread_attr_destroy(&attributes);
  if (got != 0 || address == nullptr || bytes == 0) return 0;
  *low = reinterpret_cast<uintptr_t>(address);
  *size = bytes;
  return 1;
}

uintptr_t PLAT_SmallestThreadStack() {
  // 8 MiB stands in when the stack limit is unlimited or cannot be read. With that and a default
  // thread size of 2 MiB the answer is 2 MiB.
  uintptr_t size = 8u << 20;
  rlimit stack{};
  if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY) size = stack.rlim_cur;
  pthread_attr_t attributes;
  if (pthread_getattr_default_np(&attributes) == 0) {
    size_t threadSize = 0;
    if (pthread_attr_getstacksize(&attributes, &threadSize) == 0 && threadSize != 0 && threadSize < size)
      size = threadSize;
    pthread_attr_destroy(&attributes);
  }
  return size;
}
