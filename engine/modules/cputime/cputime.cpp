// The time-stamp clock: the counter rate is measured once at start-up against the system's raw
// monotonic clock, and every time stamp is one counter read and one division.
#include "modules/cputime/cputime.h"
#include "kernel/error/error.h"
#include "kernel/gui/gui.h"
#include "kernel/gui/guistring.h"
#include "kernel/sysinfo/sysinfo.h"

#include <algorithm>

namespace {

// Ticks per microsecond; 0 until the start-up has measured it. Written once, on the main thread.
double CPUTIME_Speed = 0.0;
const double CPUTIME_Precision = 0.0;

// The counter's rate is taken against the system's raw nanosecond clock over several short
// windows, and the median window's rate is the speed: a window that the system interrupted at
// one of its ends, or that a frequency change touched, cannot move it. The whole measurement,
// a short warm-up included, takes 60 ms.
const double CPUTIME_WarmUpSeconds = 0.005;
const double CPUTIME_MeasureSeconds = 0.055;
constexpr int CPUTIME_Windows = 11;

// One reading of the counter and the clock together: the clock is read between two counter
// reads, and of a few tries the one with the shortest gap is kept, its counter value taken in
// the middle of the gap.
struct CPUTIME_Reading {
  uint64_t counter;
  uint64_t nanoseconds;
};
CPUTIME_Reading CPUTIME_Read() {
  CPUTIME_Reading best = {0, 0};
  uint64_t bestGap = ~0ull;
  for (int i = 0; i < 5; i++) {
    const uint64_t before = SYSINFO_ReadTimeStampCounter();
    const uint64_t nanoseconds = SYSINFO_GetRawNanoseconds();
    const uint64_t after = SYSINFO_ReadTimeStampCounter();
    if (after - before < bestGap) {
      bestGap = after - before;
      best = {before + (after - before) / 2, nanoseconds};
    }
  }
  return best;
}

void CPUTIME_MeasureFor(double seconds, double *ticksPerMicrosecond) {
  const uint64_t window = (uint64_t)(seconds / CPUTIME_Windows * 1e9);
  CPUTIME_Reading previous = CPUTIME_Read();
  const uint64_t start = previous.nanoseconds;
  double rates[CPUTIME_Windows];
  for (int k = 0; k < CPUTIME_Windows; k++) {
    // Busy, without sleeping or yielding, until the window has passed.
    while (SYSINFO_GetRawNanoseconds() < start + (uint64_t)(k + 1) * window) {
    }
    const CPUTIME_Reading next = CPUTIME_Read();
    const uint64_t elapsed = next.nanoseconds - previous.nanoseconds;
    rates[k] = elapsed ? (double)(int64_t)(next.counter - previous.counter) * 1e9 / (double)elapsed : 0.0;
    previous = next;
  }
  std::sort(rates, rates + CPUTIME_Windows);
  const int64_t ticksPerSecond = (int64_t)rates[CPUTIME_Windows / 2];
  *ticksPerMicrosecond = (double)ticksPerSecond * 0.000001;
}

}  // namespace

uint64_t CPUTIME_CounterToMicroseconds(uint64_t counter, double ticksPerMicrosecond) {
  if (!(ticksPerMicrosecond > 0.0)) return 0;
  double quotient = (double)(int64_t)counter / ticksPerMicrosecond;
  return (uint64_t)(int64_t)quotient;  // conversion truncates toward zero
}

void CPUTIME_ReadTsc(uint64_t *counter) { *counter = SYSINFO_ReadTimeStampCounter(); }

uint32_t TIME_GetTimeStamp(uint64_t *stamp) {
  uint64_t counter;
  CPUTIME_ReadTsc(&counter);
  *stamp = CPUTIME_CounterToMicroseconds(counter, CPUTIME_Speed);
  return 1;
}

double TIME_Precision() { return CPUTIME_Precision; }
uint32_t TIME_Syncronize() { return 0; }
double TIME_GetCpuSpeed() { return CPUTIME_Speed; }

void CPUTIME_MeasureSpeed(double *ticksPerMicrosecond) {
  CPUTIME_MeasureFor(CPUTIME_MeasureSeconds, ticksPerMicrosecond);
}

uint32_t CPUTIME_Startup() {
  if (!SYSINFO_IsCapAvailable("TimeStampCounter")) {
    ERR_PushMessageDefine("cputime", (uint16_t)__LINE__, "CPUTIME_Startup", ERR_Error, ERR_Administrator,
                          "Timestamps are not supported.\n");
    return 0;
  }
  double speed = 0.0;
  CPUTIME_MeasureFor(CPUTIME_WarmUpSeconds, &speed);
  CPUTIME_MeasureSpeed(&speed);
  CPUTIME_Speed = speed;

  GUI_StringClass line;
  line.AddString("CPU speed : ").SetPrecision(2).AddDouble(CPUTIME_Speed).AddString(" Mhz\n");
  GUI_PrintColorDefine(0, line.GetData() ? line.GetData() : "");
  return 1;
}
