// Threads and locks: re-entrant critical sections, counting semaphores, threads and the
// small lock classes every module uses.
#include "kernel/sync/sync.h"
#include "kernel/error/error.h"
#include <cstring>

// Every report of this unit names "sync/sync" as its source.
static const char SYNC_Source[] = "sync/sync";

// It returns 0 in every case, so a failing function can report and return its failure in one
// statement. The line number pushed is the one inside this helper, so the function text is what
// tells one caller from another.
static uint32_t SYNC_Report(const char *function, ERR_MessageType type, ERR_MessageLevel level, const char *text) {
  ERR_PushMessageDefine(SYNC_Source, (uint16_t)__LINE__, function, type, level, text);
  return 0;
}

static uint32_t SYNC_InvalidParam(const char *function) {
  return SYNC_Report(function, ERR_Error, ERR_Developer, "Invalid param.\n");
}

uint32_t SYNC_Supported() { return 1; }

uint32_t SYNC_CreateThread(SYNC_ThreadRecord *record, SYNC_ThreadRoutine routine, uint32_t creationFlags,
                           void *parameter) {
  if (!record) return SYNC_InvalidParam("SYNC_CreateThread");
  // Id gets a defined value first, since the platform call receives only its address.
  record->Id = 0;
  record->Handle = PLAT_ThreadCreate(routine, parameter, creationFlags, &record->Id);
  return record->Handle != nullptr;
}

// The handle is forgotten whatever the close returned, so a second call on the same record gives 0
// and closes nothing twice. After this the record can no longer be waited on, suspended or
// resumed.
uint32_t SYNC_RemoveThread(SYNC_ThreadRecord *record) {
  if (!record || !record->Handle) return 0;
  uint32_t result = PLAT_ThreadClose(record->Handle);
  record->Handle = nullptr;
  return result;
}

uint32_t SYNC_SuspendThread(SYNC_ThreadRecord *record) { return record && PLAT_ThreadSuspend(record->Handle); }

uint32_t SYNC_ResumeThread(SYNC_ThreadRecord *record) { return record && PLAT_ThreadResume(record->Handle); }

// A null record gives 0 and leaves exitCode unwritten; otherwise the platform result is reduced to
// 0 or 1.
uint32_t SYNC_WaitThread(SYNC_ThreadRecord *record, uint32_t *exitCode) {
  return record && PLAT_ThreadJoin(record->Handle, exitCode);
}

void SYNC_ThreadGate() { PLAT_ThreadGate(); }

uint32_t SYNC_CreateCriticalSection(SYNC_CriticalSection *section) {
  // This wipes the whole record, so the call belongs before the first use: on a section that is
  // held it would erase the lock's state. The pointer must not be null.
  std::memset(section, 0, sizeof(*section));
  PLAT_MutexCreate(section);
  return 1;
}

uint32_t SYNC_RemoveCriticalSection(SYNC_CriticalSection *section) {
  PLAT_MutexRemove(section);
  return 1;
}

// The second parameter is ignored here, and section goes to the platform unchecked, so the caller
// must pass a created section.
uint32_t SYNC_EnterCriticalSectionDefine(SYNC_CriticalSection *section, const char *) {
  PLAT_MutexEnter(section);
  return 1;
}

uint32_t SYNC_LeaveCriticalSectionDefine(SYNC_CriticalSection *section, const char *) {
  PLAT_MutexLeave(section);
  return 1;
}

// A null section gives the same quiet 0 as one held by another thread.
uint32_t SYNC_TryEnterCriticalSection(SYNC_CriticalSection *section) { return section && PLAT_MutexTryEnter(section); }

// The pointers are tested before the enter call, so nothing is entered when either is null. The
// guard is overwritten on success and on failure, so it must not still hold another section.
uint32_t SYNC_EnterCriticalSectionGuard(SYNC_CriticalSectionGuard *guard, SYNC_CriticalSection *section) {
  if (!guard || !section || !SYNC_EnterCriticalSectionDefine(section, "SYNC_EnterCriticalSectionGuard")) {
    // An emptied guard makes a later leave call fail with a report instead of leaving a section it
    // never entered.
    if (guard) *guard = {nullptr, 0};
    return SYNC_Report("SYNC_EnterCriticalSectionGuard", ERR_Error, ERR_Administrator,
                       "Failed to enter critical section.\n");
  }
  *guard = {section, 1};
  return 1;
}

uint32_t SYNC_LeaveCriticalSectionGuard(SYNC_CriticalSectionGuard *guard) {
  if (!guard || !guard->Entered || !SYNC_LeaveCriticalSectionDefine(guard->Section, "SYNC_LeaveCriticalSectionGuard"))
    return SYNC_Report("SYNC_LeaveCriticalSectionGuard", ERR_Error, ERR_Administrator,
                       "Failed to leave critical section.\n");
  // Cleared only after the leave has worked. The section is re-entrant, so a second leave through
  // this guard could give up an outer hold of the same thread; with Entered at 0 it is refused and
  // reported.
  guard->Entered = 0;
  return 1;
}

uint32_t SYNC_CreateSemaphore(SYNC_Semaphore *semaphore, uint32_t initialCount, uint32_t maximumCount) {
  if (!semaphore) return SYNC_InvalidParam("SYNC_CreateSemaphore");
  *semaphore = PLAT_SemaphoreCreate(initialCount, maximumCount);
  // On failure the stored handle is null, which is what the destructor of SYNC_SemaphoreClass
  // tests.
  return *semaphore != nullptr;
}

uint32_t SYNC_RemoveSemaphore(SYNC_Semaphore *semaphore) {
  if (!semaphore) return 0;
  // The result is kept because the handle is set to null before returning, whether the removal
  // worked or not.
  uint32_t result = PLAT_SemaphoreRemove(*semaphore);
  *semaphore = nullptr;
  return result;
}

uint32_t SYNC_EnterSemaphore(SYNC_Semaphore *semaphore) { return semaphore && PLAT_SemaphoreWait(*semaphore); }

// A null pointer is reported here, while SYNC_EnterSemaphore answers it with a plain 0.
uint32_t SYNC_LeaveSemaphore(SYNC_Semaphore *semaphore) {
  if (!semaphore) return SYNC_InvalidParam("SYNC_LeaveSemaphore");
  return PLAT_SemaphoreRelease(*semaphore);
}

uint32_t SYNC_WaitOnWord(uint32_t *word, uint32_t expected, uint32_t microseconds) {
  return PLAT_WordWait(word, expected, microseconds);
}

void SYNC_WakeWord(uint32_t *word) { PLAT_WordWake(word); }

uint32_t SYNC_GetThreadStack(uintptr_t *low, uintptr_t *size) { return PLAT_ThreadStackBounds(low, size); }

uintptr_t SYNC_GetSmallestThreadStack() { return PLAT_SmallestThreadStack(); }

// A constructor has no result to return, so a failure shows only as a fatal report.
SYNC_CriticalSectionClass::SYNC_CriticalSectionClass() {
  if (!SYNC_CreateCriticalSection(&Section))
    SYNC_Report("SYNC_CriticalSectionClass", ERR_FatalError, ERR_Administrator, "Failed to create critical section.\n");
}

SYNC_CriticalSectionClass::~SYNC_CriticalSectionClass() {
  if (!SYNC_RemoveCriticalSection(&Section))
    SYNC_Report("~SYNC_CriticalSectionClass", ERR_CriticalError, ERR_Administrator,
                "Failed to remove critical section.\n");
}

uint32_t SYNC_CriticalSectionClass::Enter() {
  if (!SYNC_EnterCriticalSectionDefine(&Section, "Enter"))
    return SYNC_Report("Enter", ERR_Error, ERR_Administrator, "Failed to enter critical section.\n");
  return 1;
}

uint32_t SYNC_CriticalSectionClass::Leave() {
  if (!SYNC_LeaveCriticalSectionDefine(&Section, "Leave"))
    return SYNC_Report("Leave", ERR_Error, ERR_Administrator, "Failed to leave critical section.\n");
  return 1;
}

SYNC_SemaphoreClass::SYNC_SemaphoreClass(uint32_t initialCount, uint32_t maximumCount) : Semaphore(nullptr) {
  if (!SYNC_CreateSemaphore(&Semaphore, initialCount, maximumCount))
    SYNC_Report("SYNC_SemaphoreClass", ERR_FatalError, ERR_Administrator, "Failed to create semaphore.\n");
}

SYNC_SemaphoreClass::~SYNC_SemaphoreClass() {
  // A null handle means creation failed and was already reported, so there is nothing to remove
  // and no second report.
  if (Semaphore && !SYNC_RemoveSemaphore(&Semaphore))
    SYNC_Report("~SYNC_SemaphoreClass", ERR_CriticalError, ERR_Administrator, "Failed to remove semaphore.\n");
}

uint32_t SYNC_SemaphoreClass::Enter() {
  if (!SYNC_EnterSemaphore(&Semaphore))
    return SYNC_Report("Enter", ERR_Error, ERR_Administrator, "Failed to enter semaphore.\n");
  return 1;
}

uint32_t SYNC_SemaphoreClass::Leave() {
  if (!SYNC_LeaveSemaphore(&Semaphore))
    return SYNC_Report("Leave", ERR_Error, ERR_Administrator, "Failed to leave semaphore.\n");
  return 1;
}

// The section is borrowed, not owned: it must not be null and must outlive the lock, because the
// destructor uses the same pointer again.
SYNC_LockClass::SYNC_LockClass(SYNC_CriticalSectionClass *section) : Section(section) { Section->Enter(); }
SYNC_LockClass::~SYNC_LockClass() { Section->Leave(); }

// Unlike a critical section, a semaphore does not know its holder. Two nested locks in one thread
// take two counts, so with a maximum of 1 the inner one waits for a count its own thread holds.
SYNC_SemaphoreLockClass::SYNC_SemaphoreLockClass(SYNC_SemaphoreClass *semaphore) : Semaphore(semaphore) {
  Semaphore->Enter();
}
SYNC_SemaphoreLockClass::~SYNC_SemaphoreLockClass() { Semaphore->Leave(); }
