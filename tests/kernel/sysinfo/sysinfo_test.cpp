// System information and clocks: processor capabilities, operating-system texts, process clock, date.
#include "kernel/sysinfo/sysinfo.h"
#include "kernel/gui/gui.h"

#include <gtest/gtest.h>

#include <cpuid.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Record fills both vectors in step, so index i in each belongs to the same call. They are
// file-wide because the callback receives no context argument, and they keep growing until a test
// clears them.
std::vector<std::string> Printed;
std::vector<uint32_t> Colours;
uint32_t Record(const char *text, uint32_t colour) {
  Printed.push_back(text);
  Colours.push_back(colour);
  return 1;
}

// Texts are glued without separators, so a comparison depends on the characters alone and not on
// how many calls a message was split into.
std::string Joined() {
  std::string all;
  for (const std::string &text : Printed) all += text;
  return all;
}

struct Capability {
  const char *name;
  uint32_t bit;
};
const Capability capabilities[] = {{"FPU", 0}, {"TimeStampCounter", 4}, {"AdvancedPic", 9}, {"MMX", 23}, {"SIMD", 25}};

// Runs first in this program: nothing has probed the processor yet.
TEST(SysInfo, CapabilitiesFollowTheProbe) {
  // Before SYSINFO_Startup even a feature that the processor has answers 0. The loop proves that
  // only while no earlier test in the process has called the startup.
  for (const Capability &c : capabilities) EXPECT_EQ(SYSINFO_IsCapAvailable(c.name), 0u) << c.name;
  ASSERT_EQ(GUI_InstallCallBack(Record), 1u);
  Printed.clear();
  Colours.clear();
  ASSERT_EQ(SYSINFO_Startup(), 1u);
  const std::vector<std::string> report = Printed;
  unsigned a = 0, b = 0, c = 0, d = 0;
  ASSERT_TRUE(__get_cpuid(0, &a, &b, &c, &d));
  char vendor[13] = {};
  // CPUID leaf 0 gives the vendor's twelve letters in the order EBX, EDX, ECX, hence d before c.
  // The thirteenth byte stays zero and ends the string.
  memcpy(vendor, &b, 4);
  memcpy(vendor + 4, &d, 4);
  memcpy(vendor + 8, &c, 4);
  // This call overwrites all four variables, so the vendor must already be copied. Now a packs
  // stepping, model, family and type, and d holds the feature bits: a = 0x306A9 gives stepping 9,
  // model 10, family 6 and type 0.
  ASSERT_TRUE(__get_cpuid(1, &a, &b, &c, &d));
  auto presence = [&](uint32_t bit) { return (d >> bit) & 1 ? std::string("is present.\n") : "is not present.\n"; };
  // The vectors are compared element by element, so the startup must print these ten lines in this
  // order, one callback call for each.
  const std::vector<std::string> expected = {
      "Vendor : " + std::string(vendor) + "\n",
      "Stepping : " + std::to_string(a & 15) + "\n",
      "Model : " + std::to_string((a >> 4) & 15) + "\n",
      "Family : " + std::to_string((a >> 8) & 15) + "\n",
      "Type : " + std::to_string((a >> 12) & 3) + "\n",
      "387/FPU " + presence(0),
      "MMX extension " + presence(23),
      "SIMD extension " + presence(25),
      "Time-Stamp " + presence(4),
      "Advanced PIC " + presence(9),
  };
  EXPECT_EQ(report, expected);
  // The parentheses matter: they build ten zeros, where braces would build the two elements 10 and
  // 0.
  EXPECT_EQ(Colours, std::vector<uint32_t>(10, 0));
  EXPECT_GT(strlen(vendor), 0u);
  for (const Capability &cap : capabilities)
    EXPECT_EQ(SYSINFO_IsCapAvailable(cap.name), (d >> cap.bit) & 1 ? 0xFFFFFFFFu : 0u) << cap.name;
  // Every x86-64 processor has these.
  EXPECT_EQ(SYSINFO_IsCapAvailable("FPU"), 0xFFFFFFFFu);
  EXPECT_EQ(SYSINFO_IsCapAvailable("TimeStampCounter"), 0xFFFFFFFFu);
  EXPECT_EQ(SYSINFO_IsCapAvailable("SIMD"), 0xFFFFFFFFu);
  Printed.clear();
  // Names must match whole and in case. An unknown name gives the same 0 as an absent feature, so
  // only the printed error tells them apart.
  for (const char *name : {"fpu", "Fpu", "FPU ", "", "SSE", "TimeStamp"})
    EXPECT_EQ(SYSINFO_IsCapAvailable(name), 0u) << name;
  EXPECT_EQ(Joined(),
            "Error, Developer, Invalid capability \"fpu\".\n"
            "Error, Developer, Invalid capability \"Fpu\".\n"
            "Error, Developer, Invalid capability \"FPU \".\n"
            "Error, Developer, Invalid capability \"\".\n"
            "Error, Developer, Invalid capability \"SSE\".\n"
            "Error, Developer, Invalid capability \"TimeStamp\".\n");
  GUI_RemoveCallBack(Record);
}

TEST(SysInfo, OperatingSystem) {
  EXPECT_EQ(KRN_GetOs(), 3u);
  EXPECT_STREQ(KRN_GetOsString(), "Linux");
  EXPECT_STREQ(KRN_GetArchitectureString(), "x86-64");
}

TEST(SysInfo, ProcessClockIsWallTime) {
  // The process clock runs with the wall clock while the process sleeps, however long a busy
  // machine lets the sleep last: its step lies between the steady clock's steps just inside and
  // just outside its two readings, give or take its whole milliseconds.
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  double before = -1, after = -1;
  // The order of the readings makes the bounds. If the inner step is 300.2 ms and the outer 300.4
  // ms, the process clock's step must lie between 299.1 and 301.5 ms.
  const Clock::time_point outerStart = Clock::now();
  TIME_GetTime(&before);
  const Clock::time_point innerStart = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Clock::time_point innerEnd = Clock::now();
  TIME_GetTime(&after);
  const Clock::time_point outerEnd = Clock::now();
  EXPECT_GE(before, 0.0);
  EXPECT_GE(after - before, seconds(innerEnd - innerStart) - 0.0011);
  EXPECT_LE(after - before, seconds(outerEnd - outerStart) + 0.0011);
  // Whole milliseconds.
  EXPECT_NEAR(after * 1000.0, std::round(after * 1000.0), 1e-6);
}

TEST(SysInfo, LocalDate) {
  TIME_DateRecord date;
  time_t now = time(nullptr);
  ASSERT_EQ(TIME_GetDate(&date), 1u);
  struct tm local;
  localtime_r(&now, &local);
  // The C library counts years from 1900 and months from 0, so June 2024 is held as 124 and 5.
  EXPECT_EQ(date.year, (uint32_t)local.tm_year + 1900);
  EXPECT_GE(date.year, 2024u);
  EXPECT_EQ(date.month, (uint32_t)local.tm_mon + 1);
  EXPECT_GE(date.month, 1u);
  EXPECT_LE(date.month, 12u);
  EXPECT_GE(date.day, 1u);
  EXPECT_LE(date.day, 31u);
  EXPECT_LE(date.hour, 23u);
  EXPECT_LE(date.minute, 59u);
  // 60 is allowed for a leap second.
  EXPECT_LE(date.second, 60u);
}

}  // namespace
