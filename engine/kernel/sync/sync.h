// Threads and locks: re-entrant critical sections, counting semaphores, threads and the
// small lock classes every module uses.
#pragma once
#include <cstdint>
#include "platform/thread/thread.h"

// The critical-section record, kept by value by its owner.
typedef PLAT_Mutex SYNC_CriticalSection;
// The handle of an unnamed counting semaphore.
typedef void *SYNC_Semaphore;

struct SYNC_ThreadRecord {
  void *Handle;  // null when creation failed
  uint32_t Id;
};

typedef uint32_t (*SYNC_ThreadRoutine)(void *parameter);

// Creation flag: the thread waits before its routine until it is resumed.
enum : uint32_t { SYNC_CreateSuspended = PLAT_ThreadCreateSuspended };

uint32_t SYNC_Supported();
uint32_t SYNC_CreateThread(SYNC_ThreadRecord *record, SYNC_ThreadRoutine routine, uint32_t creationFlags,
                           void *parameter);
uint32_t SYNC_RemoveThread(SYNC_ThreadRecord *record);
uint32_t SYNC_SuspendThread(SYNC_ThreadRecord *record);
uint32_t SYNC_ResumeThread(SYNC_ThreadRecord *record);
// Waits for the thread's end (before SYNC_RemoveThread) and hands back its exit code.
uint32_t SYNC_WaitThread(SYNC_ThreadRecord *record, uint32_t *exitCode);
// Called by a thread on itself at points where it may be held: while another thread has it
// suspended, it waits here.
void SYNC_ThreadGate();

uint32_t SYNC_CreateCriticalSection(SYNC_CriticalSection *section);
uint32_t SYNC_RemoveCriticalSection(SYNC_CriticalSection *section);
uint32_t SYNC_EnterCriticalSectionDefine(SYNC_CriticalSection *section, const char *who);
uint32_t SYNC_LeaveCriticalSectionDefine(SYNC_CriticalSection *section, const char *who);
// Enters the section only when that needs no wait (it is free, or this thread holds it); 1 when
// entered, to be left as usual; 0, without a report, when another thread holds it.
uint32_t SYNC_TryEnterCriticalSection(SYNC_CriticalSection *section);

// Waits on a word that other threads change atomically while it holds expected: returns when
// SYNC_WakeWord is called on it, when it has changed, or after the microseconds (or a little
// earlier: the caller looks at the word again). 1 when woken or changed, 0 after the time.
uint32_t SYNC_WaitOnWord(uint32_t *word, uint32_t expected, uint32_t microseconds);
// Wakes every thread waiting on the word.
void SYNC_WakeWord(uint32_t *word);

// The calling thread's stack (lowest address, size in bytes); 0 when it cannot be had. And the
// smallest stack any thread of the process starts with.
uint32_t SYNC_GetThreadStack(uintptr_t *low, uintptr_t *size);
uintptr_t SYNC_GetSmallestThreadStack();

uint32_t SYNC_CreateSemaphore(SYNC_Semaphore *semaphore, uint32_t initialCount, uint32_t maximumCount);
uint32_t SYNC_RemoveSemaphore(SYNC_Semaphore *semaphore);
uint32_t SYNC_EnterSemaphore(SYNC_Semaphore *semaphore);
uint32_t SYNC_LeaveSemaphore(SYNC_Semaphore *semaphore);

class SYNC_CriticalSectionClass {
 public:
  SYNC_CriticalSection Section;

  SYNC_CriticalSectionClass();
  ~SYNC_CriticalSectionClass();
  SYNC_CriticalSectionClass(const SYNC_CriticalSectionClass &) = delete;
  SYNC_CriticalSectionClass &operator=(const SYNC_CriticalSectionClass &) = delete;
  uint32_t Enter();
  uint32_t Leave();
};

class SYNC_SemaphoreClass {
 public:
  SYNC_Semaphore Semaphore;

  SYNC_SemaphoreClass(uint32_t initialCount, uint32_t maximumCount);
  ~SYNC_SemaphoreClass();
  SYNC_SemaphoreClass(const SYNC_SemaphoreClass &) = delete;
  SYNC_SemaphoreClass &operator=(const SYNC_SemaphoreClass &) = delete;
  uint32_t Enter();
  uint32_t Leave();
};

// A guard of a critical section in two calls: the enter call stores the section and enters it,
// the leave call leaves it once, if it was entered; each reports its own failure.
struct SYNC_CriticalSectionGuard {
  SYNC_CriticalSection *Section;
  uint32_t Entered;
};
uint32_t SYNC_EnterCriticalSectionGuard(SYNC_CriticalSectionGuard *guard, SYNC_CriticalSection *section);
uint32_t SYNC_LeaveCriticalSectionGuard(SYNC_CriticalSectionGuard *guard);

// Holds a critical section from construction to destruction.
class SYNC_LockClass {
 public:
  SYNC_CriticalSectionClass *Section;

  explicit SYNC_LockClass(SYNC_CriticalSectionClass *section);
  ~SYNC_LockClass();
  SYNC_LockClass(const SYNC_LockClass &) = delete;
  SYNC_LockClass &operator=(const SYNC_LockClass &) = delete;
};

// Holds one count of a semaphore from construction to destruction.
class SYNC_SemaphoreLockClass {
 public:
  SYNC_SemaphoreClass *Semaphore;

  explicit SYNC_SemaphoreLockClass(SYNC_SemaphoreClass *semaphore);
  ~SYNC_SemaphoreLockClass();
  SYNC_SemaphoreLockClass(const SYNC_SemaphoreLockClass &) = delete;
  SYNC_SemaphoreLockClass &operator=(const SYNC_SemaphoreLockClass &) = delete;
};

#define SYNC_EnterCriticalSection(section, who) SYNC_EnterCriticalSectionDefine((section), (who))
#define SYNC_LeaveCriticalSection(section, who) SYNC_LeaveCriticalSectionDefine((section), (who))
