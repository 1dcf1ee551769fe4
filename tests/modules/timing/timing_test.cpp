// The time-stamp clock's conversion and start-up, and the measurements' report.
#include <gtest/gtest.h>
#include <string>
#include "support/capture.h"
#include "kernel/memory/memory.h"
#include "kernel/sysinfo/sysinfo.h"
#include "modules/cputime/cputime.h"
#include "modules/measure/measure.h"
#include "platform/cpu/cpu.h"

#include <thread>

namespace {

// Shared by every test of the fixture. Time moves only when a test changes this value, so
// durations come out exact and the report can be compared character by character.
uint64_t fakeNow = 0;
uint32_t FakeClock(uint64_t *stamp) {
  *stamp = fakeNow;
  return 1;
}

// The report is copied before MEM_FreeMem releases it, so callers own a plain string. A null
// result turns into "(null)", which keeps it distinct from the empty report the tests expect
// before an interval has closed.
std::string Report() {
  char *text = MSR_GetMeasurementResult();
  std::string copy = text ? text : "(null)";
  if (text) MEM_FreeMem(&text);
  return copy;
}

// Runs the measurement for the given microseconds of the fake clock.
void Spend(MSR_Measurement m, uint64_t micros) {
  // A failed ASSERT returns from this helper alone: the clock then stays where it was and the
  // calling test goes on.
  ASSERT_EQ(MSR_BeginMeasurement(m), 1u);
  fakeNow += micros;
  ASSERT_EQ(MSR_EndMeasurement(m), 1u);
}

struct MeasureFixture : ::testing::Test {
  void SetUp() override {
    fakeNow = 5000000;
    // The fake clock goes in before MSR_Startup, so that any stamp taken from the start-up on is
    // on the same time line as fakeNow. TearDown undoes the two steps in reverse.
    MSR_SetTimeSource(FakeClock);
    ASSERT_EQ(MSR_Startup(), 1u);
  }
  void TearDown() override {
    MSR_Cleanup();
    MSR_SetTimeSource(nullptr);
  }
};

}  // namespace

// The speed is in MHz, which is counter ticks per microsecond. 4799 / 2400 is 1.9996 and gives 1,
// 3000 / 1.5 gives 2000, and a speed of 0 gives 0 instead of a division.
TEST(CpuTime, CounterToMicrosecondsTruncates) {
  struct Case {
    uint64_t counter;
    double speed;
    uint64_t micros;
  } cases[] = {
      {0, 2400.0, 0},  {2399, 2400.0, 0}, {2400, 2400.0, 1}, {4799, 2400.0, 1}, {2400000000ull, 2400.0, 1000000},
      {12345, 0.0, 0}, {3000, 1.5, 2000}};
  for (const Case &c : cases)
    EXPECT_EQ(CPUTIME_CounterToMicroseconds(c.counter, c.speed), c.micros) << c.counter << " " << c.speed;
}

TEST(CpuTime, StartupMeasuresAndPrintsTheSpeed) {
  uint64_t early = 1;
  // Another test of the same process may already have run CPUTIME_Startup, so the state before it
  // is checked only while the speed is still 0. The 1 in early shows that the call really writes
  // its 0.
  if (TIME_GetCpuSpeed() == 0.0) {
    TIME_GetTimeStamp(&early);
    EXPECT_EQ(early, 0u);  // before the start-up there is no rate to divide by
  }
  ASSERT_EQ(SYSINFO_Startup(), 1u);
  PrintCapture p;
  ASSERT_EQ(CPUTIME_Startup(), 1u);
  double speed = TIME_GetCpuSpeed();
  EXPECT_GT(speed, 10.0);
  EXPECT_EQ(p.text().rfind("CPU speed : ", 0), 0u) << p.text();
  EXPECT_EQ(p.text().substr(p.text().size() - 5), " Mhz\n");
  EXPECT_EQ(TIME_Syncronize(), 0u);
  EXPECT_EQ(TIME_Precision(), 0.0);
  uint64_t a = 0, b = 0;
  TIME_GetTimeStamp(&a);
  TIME_GetTimeStamp(&b);
  // Not strictly greater, because both reads can fall within the same microsecond.
  EXPECT_GE(b, a);
  EXPECT_GT(a, 0u);
}

// The counter's rate over a whole second, its two readings each taken with the clock read
// between two counter reads that lie close together.
double ReferenceSpeed() {
  auto reading = [](uint64_t *counter, uint64_t *nanoseconds) {
    // A thread interrupted between the two counter reads would pair the clock with a counter value
    // far off, so such a reading is taken again. With 1000 before and 1400 after, the counter is
    // taken as 1200, at most 200 ticks wrong.
    for (;;) {
      const uint64_t before = PLAT_ReadTimeStampCounter();
      *nanoseconds = PLAT_GetRawNanoseconds();
      const uint64_t after = PLAT_ReadTimeStampCounter();
      *counter = before + (after - before) / 2;
      if (after - before < 5000) return;
    }
  };
  uint64_t c0, n0, c1, n1;
  reading(&c0, &n0);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  reading(&c1, &n1);
  // Ticks per nanosecond times 1000 are ticks per microsecond: 2400000000 ticks in 1000000000 ns
  // give 2400.0.
  return (double)(c1 - c0) * 1000.0 / (double)(n1 - n0);
}

TEST(CpuTime, TheMeasuredSpeedIsWithinAThousandth) {
  ASSERT_EQ(SYSINFO_Startup(), 1u);
  const double reference = ReferenceSpeed();
  for (int i = 0; i < 5; i++) {
    PrintCapture p;
    ASSERT_EQ(CPUTIME_Startup(), 1u);
    EXPECT_NEAR(TIME_GetCpuSpeed(), reference, reference * 0.001) << p.text();
  }
}

TEST_F(MeasureFixture, ReportMatchesTheDocumentedExample) {
  EXPECT_EQ(Report(), "");
  EXPECT_EQ(MSR_GetUPS(), 0.0f);
  MSR_Measurement graphic = MSR_NewMeasurement(nullptr);
  MSR_Measurement radiosity = MSR_NewMeasurement(graphic);
  MSR_Measurement collision = MSR_NewMeasurement(nullptr);
  MSR_MeasurementName(graphic, "Graphic Client");
  MSR_MeasurementName(radiosity, "Radiosity");
  MSR_MeasurementName(collision, "Collision Detection");

  // Graphic adds up to 400000 µs over its two runs: 40% of the second and, over 50 updates, 8000
  // each. Rest is 1000000 - 400000 - 50000 = 550000, with Radiosity's 100000 left out of the sum.
  uint64_t start = fakeNow;
  Spend(graphic, 300000);
  Spend(radiosity, 100000);  // a child: counted in its own line, not in "Rest"
  Spend(graphic, 100000);
  Spend(collision, 50000);
  // These 49 updates fall inside the interval. The fiftieth comes once the clock stands a full
  // second after the start, closes the interval and makes the report available.
  for (int i = 0; i < 49; i++) MSR_Update();
  fakeNow = start + 1000000;
  MSR_Update();

  EXPECT_EQ(Report(),
            "Graphic Client: 40.0%  (       8000.00 \xB5s/Update)\n"
            "Radiosity: 10.0%  (       2000.00 \xB5s/Update)\n"
            "Collision Detection: 5.00%  (       1000.00 \xB5s/Update)\n"
            "Rest:  55.0%  (      11000.00 \xB5s/Update)\n"
            "\n"
            "Total:  50.0 ups  (  50 updates in 1000000 \xB5s        20000.00 \xB5s/Update)\n");
  EXPECT_FLOAT_EQ(MSR_GetUPS(), 50.0f);
}

TEST_F(MeasureFixture, EmptyListReportsOnlyTheTotalAndFastLoopsKeepTheirDigits) {
  uint64_t start = fakeNow;
  for (int i = 0; i < 1234; i++) MSR_Update();
  fakeNow = start + 1000000;
  MSR_Update();
  std::string report = Report();
  // 1234 updates and the closing one make 1235, all four digits printed. With no measurements the
  // text begins at the blank line before the total.
  EXPECT_EQ(report.rfind("\nTotal:  1235", 0), 0u) << report;
  EXPECT_EQ(report.find("Rest"), std::string::npos);
}

TEST_F(MeasureFixture, NestingAndHandleErrors) {
  MSR_Measurement m = MSR_NewMeasurement(nullptr);
  MSR_MeasurementName(m, "Server");
  PrintCapture p;
  EXPECT_EQ(MSR_EndMeasurement(m), 0u);
  EXPECT_EQ(p.text(),
            "Error, Administrator, MSR_BeginMeasurement was not previously called.\n"
            " (Measurement: \"Server\")\n");
  p.clear();
  ASSERT_EQ(MSR_BeginMeasurement(m), 1u);
  EXPECT_EQ(MSR_BeginMeasurement(m), 0u);
  EXPECT_EQ(p.text(),
            "Error, Administrator, You cannont nest measurements with the same handle.\n"
            "   This error also occurs if MSR_EndMeasurement is not called.\n"
            "   (Measurement: \"Server\")\n");
  // Still running when the interval closes: reported, no line, times kept.
  p.clear();
  fakeNow += 2000000;
  MSR_Update();
  EXPECT_EQ(p.text(), "Error, Administrator, MSR_EndMeasurement was not called for  \"Server\"\n");
  EXPECT_EQ(Report().find("Server"), std::string::npos);
  // The failed nested begin and the closed interval both left the measurement running, so its end
  // is still accepted.
  EXPECT_EQ(MSR_EndMeasurement(m), 1u);

  p.clear();
  EXPECT_EQ(MSR_BeginMeasurement(nullptr), 0u);
  EXPECT_EQ(p.text(), "Error, Administrator, Invalid measurement handle.\n");
  EXPECT_EQ(MSR_DelMeasurement(m), 1u);
  p.clear();
  MSR_Measurement other = MSR_NewMeasurement(nullptr);
  // A value that MSR_NewMeasurement did not return, tried while the list holds another entry. The
  // message prints it in hexadecimal, padded to eight places.
  EXPECT_EQ(MSR_DelMeasurement((MSR_Measurement)(uintptr_t)0x1F), 0u);
  EXPECT_EQ(p.text(), "Error, Administrator, Failed to delete time. (handle       1F)\n");
  EXPECT_EQ(MSR_DelMeasurement(other), 1u);
}

TEST_F(MeasureFixture, RestNeverUnderflowsAndDeletionKeepsOrder) {
  MSR_Measurement a = MSR_NewMeasurement(nullptr);
  MSR_Measurement b = MSR_NewMeasurement(nullptr);
  MSR_Measurement c = MSR_NewMeasurement(nullptr);
  MSR_MeasurementName(a, "A");
  MSR_MeasurementName(b, "B");
  MSR_MeasurementName(c, "C");
  // Taking out the middle entry must leave A and C linked, in the order they were made.
  MSR_DelMeasurement(b);
  uint64_t start = fakeNow;
  Spend(a, 700000);
  Spend(c, 700000);  // the top-level sum exceeds the interval
  // The clock goes back from start + 1400000, leaving 1400000 µs measured in an interval of
  // 1000000. An unsigned difference would wrap to a huge number; the report has to show 0.00%.
  fakeNow = start + 1000000;
  MSR_Update();
  std::string report = Report();
  EXPECT_EQ(report.rfind("A: ", 0), 0u) << report;
  EXPECT_NE(report.find("\nC: "), std::string::npos);
  EXPECT_NE(report.find("Rest:  0.00%"), std::string::npos) << report;
}
