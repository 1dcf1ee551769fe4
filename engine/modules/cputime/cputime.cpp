// The time-stamp clock: the counter rate is measured once at start-up against the monotonic
// process clock, and every time stamp is one counter read and one division.
#include "modules/cputime/cputime.h"
#include "kernel/error/error.h"
#include "kernel/gui/gui.h"
#include "kernel/gui/guistring.h"
#include "kernel/sysinfo/sysinfo.h"
#include "platform/cpu/cpu.h"

namespace {

// Ticks per microsecond; 0 until the start-up has measured it. Written once, on the main thread.
double CPUTIME_Speed = 0.0;
const double CPUTIME_Precision = 0.0;

// The monotonic process clock is an exact reference, so a short busy wait gives the rate
// well within a thousandth; the first measurement only warms up caches and frequency.
const double CPUTIME_WarmUpSeconds = 0.01;
const double CPUTIME_MeasureSeconds = 0.05;

void CPUTIME_MeasureFor(double seconds, double *ticksPerMicrosecond) {
  double t0 = 0.0, t = 0.0;
  TIME_GetTime(&t0);
  double deadline = t0 + seconds;
  uint64_t c0 = 0, c1 = 0;
  CPUTIME_ReadTsc(&c0);
  do {
    TIME_GetTime(&t);
  } while (t < deadline);
  CPUTIME_ReadTsc(&c1);
  int64_t ticksPerSecond = (int64_t)((double)(int64_t)(c1 - c0) / (t - t0));
  *ticksPerMicrosecond = (double)ticksPerSecond * 0.000001;
}

}  // namespace

uint64_t CPUTIME_CounterToMicroseconds(uint64_t counter, double ticksPerMicrosecond) {
  if (!(ticksPerMicrosecond > 0.0)) return 0;
  double quotient = (double)(int64_t)counter / ticksPerMicrosecond;
  return (uint64_t)(int64_t)quotient;  // conversion truncates toward zero
}

void CPUTIME_ReadTsc(uint64_t *counter) { *counter = PLAT_ReadTimeStampCounter(); }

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
    ERR_PushMessageDefine("cputime", (uint16_t)__LINE__, "CPUTIME_Startup", ERR_Error,
                          ERR_Administrator, "Timestamps are not supported.\n");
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
