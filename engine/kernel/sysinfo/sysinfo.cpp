// System information and clocks: the processor report, capability queries, the operating
// system, the process clock and the local date.
#include "kernel/sysinfo/sysinfo.h"
#include "kernel/error/error.h"
#include "kernel/gui/gui.h"
#include "kernel/memory/memory.h"
#include "platform/cpu/cpu.h"

#include <cstdio>
#include <cstring>
#include <ctime>

// The processor record: written once by SYSINFO_Startup on the main thread, read afterwards.
struct SYSINFO_ProcessorRecord {
  // Twelve characters from three registers, plus the terminating zero.
  char vendor[13];
  uint32_t signature;
  uint32_t features;
  // Set last, after both processor queries have worked; while it is 0, known capability names
  // answer 0.
  uint32_t valid;
};
static SYSINFO_ProcessorRecord SYSINFO_Processor = {};

struct SYSINFO_Capability {
  const char *name;
  // A bit position in features, used as a shift count and not as a mask.
  uint32_t bit;
};
// In the order the names are compared.
static const SYSINFO_Capability SYSINFO_Capabilities[] = {
    {"FPU", 0}, {"TimeStampCounter", 4}, {"AdvancedPic", 9}, {"MMX", 23}, {"SIMD", 25}};

struct SYSINFO_ReportFeature {
  const char *text;
  uint32_t bit;
};
// In the order of the report.
static const SYSINFO_ReportFeature SYSINFO_ReportFeatures[] = {
    {"387/FPU ", 0}, {"MMX extension ", 23}, {"SIMD extension ", 25}, {"Time-Stamp ", 4}, {"Advanced PIC ", 9}};

static uint32_t SYSINFO_Probe(SYSINFO_ProcessorRecord *record) {
  uint32_t regs[4];
  if (!PLAT_HasCpuid() || !PLAT_Cpuid(0, regs)) return 0;
  // The maker's text is in ebx, edx, ecx.
  memcpy(record->vendor, &regs[1], 4);
  // regs holds eax, ebx, ecx, edx in that order, so index 3 is copied before index 2. Plain index
  // order would swap the last two groups of four letters.
  memcpy(record->vendor + 4, &regs[3], 4);
  memcpy(record->vendor + 8, &regs[2], 4);
  record->vendor[12] = 0;
  // Failing here leaves vendor filled but valid at 0; SYSINFO_Startup then drops the whole record.
  if (!PLAT_Cpuid(1, regs)) return 0;
  record->signature = regs[0];
  record->features = regs[3];
  record->valid = 1;
  return 1;
}

static void SYSINFO_PrintNumberLine(const char *label, uint32_t value) {
  char line[64];
  snprintf(line, sizeof line, "%s%u\n", label, value);
  GUI_PrintColorDefine(0, line);
}

static void SYSINFO_PrintReport(const SYSINFO_ProcessorRecord *record) {
  char vendorLine[32];
  snprintf(vendorLine, sizeof vendorLine, "Vendor : %s\n", record->vendor);
  GUI_PrintColorDefine(0, vendorLine);
  // Four fields are cut from the low 14 bits. A signature of 0x6A7, for example, prints stepping
  // 7, model 10, family 6 and type 0; higher bits are not shown.
  SYSINFO_PrintNumberLine("Stepping : ", record->signature & 0xF);
  SYSINFO_PrintNumberLine("Model : ", (record->signature >> 4) & 0xF);
  SYSINFO_PrintNumberLine("Family : ", (record->signature >> 8) & 0xF);
  SYSINFO_PrintNumberLine("Type : ", (record->signature >> 12) & 0x3);
  for (const SYSINFO_ReportFeature &feature : SYSINFO_ReportFeatures) {
    char line[64];
    snprintf(line, sizeof line, "%s%s.\n", feature.text,
             (record->features >> feature.bit) & 1 ? "is present" : "is not present");
    GUI_PrintColorDefine(0, line);
  }
}

// The probe fills a local record, so the shared one receives either a complete result or zeros,
// never a half-read processor. A failed repeat call also clears what an earlier one stored.
uint32_t SYSINFO_Startup() {
  SYSINFO_ProcessorRecord record = {};
  if (!SYSINFO_Probe(&record)) {
    SYSINFO_Processor = {};
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to get CPU information.\n");
    return 0;
  }
  SYSINFO_Processor = record;
  SYSINFO_PrintReport(&SYSINFO_Processor);
  return 1;
}

// Names must match exactly, including case. The name is looked up before valid is tested, so an
// unknown name is reported even before startup, while a known one quietly gives 0.
uint32_t SYSINFO_IsCapAvailable(const char *name) {
  if (name) {
    for (const SYSINFO_Capability &capability : SYSINFO_Capabilities) {
      if (strcmp(name, capability.name) == 0) {
        if (!SYSINFO_Processor.valid) return 0;
        // Success is 0xFFFFFFFF, not 1, so callers should test for nonzero.
        return (SYSINFO_Processor.features >> capability.bit) & 1 ? 0xFFFFFFFFu : 0;
      }
    }
  }
  const char *shown = name ? name : "";
  size_t length = strlen(shown);
  // The 24 extra bytes are 20 for the opening words with their quote and 4 for the closing quote,
  // full stop, newline and terminating zero. A three-letter name takes 27 bytes.
  char *text = (char *)MEM_GetMem((uint32_t)(length + 24));
  // Without memory the report is skipped, and the answer is still 0.
  if (text) {
    memcpy(text, "Invalid capability \"", 20);
    memcpy(text + 20, shown, length);
    memcpy(text + 20 + length, "\".\n", 4);
    ERR_PushMessage(ERR_Error, ERR_Developer, text);
    MEM_FreeMem(&text);
  }
  return 0;
}

// This system keeps the NT family code, so command lines for "Wnt" and "Win" run.
uint32_t KRN_GetOs() { return KRN_OsWinNt; }
const char *KRN_GetOsString() { return "Linux"; }
const char *KRN_GetArchitectureString() { return "x86-64"; }

void TIME_GetTime(double *seconds) {
  // 1500 milliseconds become 1.5 seconds.
  if (seconds) *seconds = (double)PLAT_GetProcessMilliseconds() * 0.001;
}

uint32_t TIME_GetDate(TIME_DateRecord *date) {
  if (!date) return 0;
  time_t now = time(nullptr);
  struct tm local;
  if (!localtime_r(&now, &local)) return 0;
  // The C library keeps these fields small (seconds reach at most 60), so the masks leave the
  // values unchanged.
  date->second = (uint32_t)local.tm_sec & 0xFF;
  date->minute = (uint32_t)local.tm_min & 0xFF;
  date->hour = (uint32_t)local.tm_hour & 0xFF;
  date->day = (uint32_t)local.tm_mday & 0xFF;
  // tm_mon counts from 0, so December arrives as 11 and is stored as 12.
  date->month = ((uint32_t)local.tm_mon + 1) & 0xFF;
  // tm_year counts from 1900, so 100 becomes 2000.
  date->year = (uint32_t)local.tm_year + 1900;
  return 1;
}

uint64_t SYSINFO_ReadTimeStampCounter() { return PLAT_ReadTimeStampCounter(); }

uint64_t SYSINFO_GetRawNanoseconds() { return PLAT_GetRawNanoseconds(); }
