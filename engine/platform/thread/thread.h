// Threads, re-entrant mutexes, counting semaphores with a maximum and waits on a word, over pthreads and futexes.
#pragma once
#include <cstdint>

// A re-entrant mutex kept by value in its owner's record; its contents are private to the
// platform layer.
struct PLAT_Mutex {
  alignas(16) unsigned char Storage[64];
};

uint32_t PLAT_MutexCreate(PLAT_Mutex *mutex);
uint32_t PLAT_MutexRemove(PLAT_Mutex *mutex);
uint32_t PLAT_MutexEnter(PLAT_Mutex *mutex);
uint32_t PLAT_MutexLeave(PLAT_Mutex *mutex);
// Enters the mutex only when that needs no wait (it is free, or this thread holds it); 1 when entered.
uint32_t PLAT_MutexTryEnter(PLAT_Mutex *mutex);

// A counting semaphore that never counts above its maximum. The handle is opaque.
void *PLAT_SemaphoreCreate(uint32_t initialCount, uint32_t maximumCount);
uint32_t PLAT_SemaphoreRemove(void *semaphore);
uint32_t PLAT_SemaphoreWait(void *semaphore);
// 0 when the count is already at its maximum.
uint32_t PLAT_SemaphoreRelease(void *semaphore);

// Threads. The handle is opaque and stays valid until PLAT_ThreadClose, which neither stops
// nor waits for the thread. Suspension is cooperative: a suspended thread stops at its next
// PLAT_ThreadGate (a thread created suspended stops before its routine starts).
typedef uint32_t (*PLAT_ThreadRoutine)(void *parameter);
enum : uint32_t { PLAT_ThreadCreateSuspended = 0x4 };

void *PLAT_ThreadCreate(PLAT_ThreadRoutine routine, void *parameter, uint32_t flags, uint32_t *threadId);
uint32_t PLAT_ThreadClose(void *thread);
uint32_t PLAT_ThreadSuspend(void *thread);
uint32_t PLAT_ThreadResume(void *thread);
// Waits for the thread's end and hands back its exit code; 0 when it was already waited for.
uint32_t PLAT_ThreadJoin(void *thread, uint32_t *exitCode);
// Called by a thread on itself: waits here while another thread has it suspended.
void PLAT_ThreadGate();
// The calling thread's id (the one PLAT_ThreadCreate handed out, or a fresh one for threads
// started elsewhere).
uint32_t PLAT_ThreadCurrentId();

// Waits on a 32-bit word that other threads change atomically: returns at once when the word no
// longer holds expected, else sleeps until PLAT_WordWake on it or until the microseconds have
// passed (a wake may also come early). 1 when woken or the word had changed, 0 after the time.
uint32_t PLAT_WordWait(uint32_t *word, uint32_t expected, uint32_t microseconds);
// Wakes every thread that waits on the word.
void PLAT_WordWake(uint32_t *word);

// The calling thread's stack: its lowest address and its size in bytes. 0 when they cannot be
// had.
uint32_t PLAT_ThreadStackBounds(uintptr_t *low, uintptr_t *size);
// The smallest stack a thread of the process starts with: the main thread's limit or the size
// new threads get, whichever is smaller.
uintptr_t PLAT_SmallestThreadStack();
