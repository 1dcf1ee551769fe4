// The kernel's debug tools, numeric functions and the do-nothing watchdog entries.
#include "kernel/tool/tool.h"
#include "platform/system/memory.h"
#include "platform/thread/process.h"
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

// Relaxed access is enough, because the flag stands alone and no other data is published through
// it.
static std::atomic<uint32_t> TOOL_BreakPointFlag{0};
// Each thread has a generator of its own, starting at 1.
static thread_local uint32_t TOOL_RandomState = 1;
static std::mutex TOOL_BuggerLock;
// Guarded by TOOL_BuggerLock. Rows carry no terminating zero; TOOL_GetBuggerRow adds it to the
// copy.
static char TOOL_BuggerScreen[TOOL_BuggerRows][TOOL_BuggerColumns];

uint32_t TOOL_ReturnTrue() { return 1; }
uint32_t TOOL_ReturnFalse() { return 0; }
// The sign is tested before the cast, which would turn -1 into 4294967295.
uint32_t TOOL_ClampToZero(int32_t x) { return x > 0 ? (uint32_t)x : 0; }

// The remainder has the sign of x, so this cuts toward zero: -2.75 minus -0.75 gives -2.
double TOOL_Truncate(double x) { return x - std::fmod(x, 1.0); }

// Both work on the remainder, which has the sign of x; a remainder of 0 or not-a-number
// (integral values, infinities, not-a-number) gives x back unchanged.
double TOOL_Floor(double x) {
  const double r = std::fmod(x, 1.0);
  if (r == 0.0 || std::isnan(r)) return x;
  // For -2.25 the remainder is -0.25, and -2.25 - 1 + 0.25 gives -3.
  return x > 0.0 ? x - r : x - 1.0 - r;
}

double TOOL_Ceiling(double x) {
  const double r = std::fmod(x, 1.0);
  if (r == 0.0 || std::isnan(r)) return x;
  // For 2.25 the result is 2.25 + 1 - 0.25 = 3; for -2.75, dropping the remainder gives -2.
  return x > 0.0 ? x + 1.0 - r : x - r;
}

// Affects only the calling thread; the same seed repeats the same sequence.
void TOOL_SetRandomSeed(uint32_t seed) { TOOL_RandomState = seed; }

// Linear congruential step (214013, 2531011); the value is bits 16 to 30 of the new state.
double TOOL_GetRandomValue() {
  // Unsigned arithmetic wraps at 32 bits. From state 1 the new state is 2745024, whose upper bits
  // give 41, so the value is 41/32768.
  TOOL_RandomState = TOOL_RandomState * 214013u + 2531011u;
  return (double)((TOOL_RandomState >> 16) & 0x7FFF) * (1.0 / 32768.0);
}

uint32_t TOOL_System(const char *commandLine, const char *directory) {
  int32_t status;
  return PLAT_RunCommandLine(commandLine, &status, directory);
}

uint32_t TOOL_SysExec(const char *programPath, const char *argument) {
  // A null argument becomes an empty text, since a null pointer there would end the list early.
  const char *const arguments[] = {argument ? argument : "", nullptr};
  int32_t status;
  return PLAT_SpawnWait(programPath, arguments, &status);
}

const char *TOOL_GetEnv(const char *name) { return name ? std::getenv(name) : nullptr; }

uint32_t TOOL_BreakPointsEnabled() { return TOOL_BreakPointFlag.load(std::memory_order_relaxed); }

uint32_t TOOL_EnableBreakPoints(uint32_t flag) {
  TOOL_BreakPointFlag.store(flag, std::memory_order_relaxed);
  return 1;
}

void TOOL_BreakPoint() {
  if (TOOL_BreakPointsEnabled()) PLAT_DebugBreak();
}

void TOOL_BreakPointDirect() { PLAT_DebugBreak(); }

uint32_t TOOL_Bugger(uint32_t row, uint8_t character) {
  // The break comes before the lock is taken, so a thread stopped here does not block readers of
  // the screen.
  TOOL_BreakPoint();
  if (row < TOOL_BuggerRows) {
    std::lock_guard<std::mutex> hold(TOOL_BuggerLock);
    std::memset(TOOL_BuggerScreen[row], character, TOOL_BuggerColumns);
  }
  return 1;
}

uint32_t TOOL_BugHex(uint32_t row, uint32_t value) {
  static const char digits[] = "0123456789ABCDEF";
  // One digit per row, highest first: 0x1A fills six rows with 0, then one with 1 and one with A.
  // TOOL_Bugger ignores rows past the screen.
  for (uint32_t i = 0; i < 8; i++) TOOL_Bugger(row + i, (uint8_t)digits[(value >> (28 - 4 * i)) & 0xF]);
  return 1;
}

// A row out of range gives 0 and leaves text untouched.
uint32_t TOOL_GetBuggerRow(uint32_t row, char text[TOOL_BuggerColumns + 1]) {
  if (row >= TOOL_BuggerRows) return 0;
  std::lock_guard<std::mutex> hold(TOOL_BuggerLock);
  std::memcpy(text, TOOL_BuggerScreen[row], TOOL_BuggerColumns);
  text[TOOL_BuggerColumns] = 0;
  return 1;
}

uint32_t WD_Print() { return 1; }
uint32_t WD_SyncEnter() { return 1; }
uint32_t WD_SyncLeave() { return 1; }
uint32_t WD_ThreadCreate() { return 1; }
uint32_t WD_ThreadDestroy() { return 1; }
