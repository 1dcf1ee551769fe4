// Measurements: begin and end are one time stamp each; the update entry closes an interval
// once at least a second of time stamps has passed and builds the report text.
#include "modules/measure/measure.h"
#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "kernel/sync/sync.h"
#include "modules/cputime/cputime.h"
#include <new>

// A record is either running (start set, accumulated 0) or stopped (start 0, accumulated holding
// its time). Begin and end switch between the two, and MSR_Update empties accumulated once it has
// reported it. The parent is tested for null but never followed.
struct MSR_MeasurementRecord {
  uint64_t start;        // 0 while stopped; else the begin's stamp minus the time before it
  uint64_t accumulated;  // microseconds since the last report; 0 while running
  MSR_Measurement parent;
  char *name;
  char *prolog;
  char *epilog;
};

namespace {

const char MSR_Source[] = "measure";
const uint64_t MSR_Interval = 1000000;

MEM_ArrayClass<MSR_Measurement> *MSR_List = nullptr;
SYNC_CriticalSectionClass *MSR_ReportLock = nullptr;
char *MSR_Report = nullptr;
// Counts the updates since the last report; MSR_Update and MSR_Startup set it back to 0.
uint32_t MSR_UpdateCount = 0;
uint64_t MSR_LastReport = 0;
float MSR_UPS = 0.0f;
MSR_TimeSource MSR_Clock = TIME_GetTimeStamp;

// Callers drop the result with the comma operator, so "return MSR_Error(...), 0" returns 0
// whatever the push gives.
uint32_t MSR_Error(const char *function, const char *text) {
  return ERR_PushMessageDefine(MSR_Source, (uint16_t)__LINE__, function, ERR_Error, ERR_Administrator, text);
}

// Turns a null GetData into the empty text. The pointer comes from the string object, so it must
// be used while that object lives.
const char *MSR_Text(const GUI_StringClass &text) { return text.GetData() ? text.GetData() : ""; }

// Replaces one of the record's texts: the copy is made before the old text is released, so
// a failed copy leaves the old text in place.
uint32_t MSR_SetText(char **field, const char *text, const char *function, const char *failure) {
  // A null text is stored as the empty text, so passing null clears the field.
  char *copy = STR_StringDupDefine(text ? text : "", __FILE__, (uint16_t)__LINE__);
  if (!copy) return MSR_Error(function, failure), 0;
  if (*field) MEM_FreeMem(field);
  *field = copy;
  return 1;
}

// Copes with texts that are null because their copy failed. The pointer is passed by value, so the
// caller's handle still holds the old address afterwards.
void MSR_FreeRecord(MSR_Measurement m) {
  if (m->name) MEM_FreeMem(&m->name);
  if (m->epilog) MEM_FreeMem(&m->epilog);
  if (m->prolog) MEM_FreeMem(&m->prolog);
  MEM_FreeMem(&m);
}

void MSR_Append(const GUI_StringClass &line) {
  STR_StringAddDefine(&MSR_Report, MSR_Text(line), __FILE__, (uint16_t)__LINE__);
}

// Appends "<percent>%  (<per update> µs/Update)" with the report's number settings.
void MSR_AddShare(GUI_StringClass &line, uint64_t time, uint64_t interval, uint32_t updates) {
  // With 250000 µs measured in an interval of 1000000 µs and 50 updates, this gives 25 % and 5000
  // µs per update. Neither divisor may be 0; MSR_Update ensures both.
  line.SetPrecision(2).SetWidth(4).AddDouble((double)time * 100.0 / (double)interval);
  line.AddString("%  (").SetPrecision(2).SetWidth(14).AddDouble((double)time / (double)updates);
  // The hex escape ends at the "s" because that is no hex digit; a letter from a to f there would
  // be read as part of the escape.
  line.AddString(" \xB5s/Update)");
}

// The module's list and lock live in kernel memory like everything the module allocates.
template <class T>
T *MSR_New() {
  void *block = MEM_GetMem((uint32_t)sizeof(T));
  return block ? new (block) T() : nullptr;
}

template <class T>
void MSR_Delete(T *&object) {
  // The destructor runs before its block is freed, and the null left behind is what the other
  // functions test to see that the module is stopped.
  if (!object) return;
  object->~T();
  void *block = object;
  MEM_FreeMem(&block);
  object = nullptr;
}

}  // namespace

// Null brings back the default clock. Stamps already stored stay those of the old clock, so switch
// before MSR_Startup and while no measurement runs.
void MSR_SetTimeSource(MSR_TimeSource source) { MSR_Clock = source ? source : TIME_GetTimeStamp; }

MSR_Measurement MSR_NewMeasurement(MSR_Measurement parent) {
  MSR_Measurement m = (MSR_Measurement)MEM_GetMem(sizeof(MSR_MeasurementRecord));
  if (!m) return MSR_Error("MSR_NewMeasurement", "Failed to allocate new measurement structure.\n"), nullptr;
  m->start = 0;
  m->accumulated = 0;
  m->parent = parent;
  m->name = STR_StringDupDefine("Perfectly unkown", __FILE__, (uint16_t)__LINE__);
  m->prolog = STR_StringDupDefine("", __FILE__, (uint16_t)__LINE__);
  m->epilog = STR_StringDupDefine("", __FILE__, (uint16_t)__LINE__);
  // The list exists only between startup and cleanup; outside that time the finished record is
  // given back and the caller gets null.
  if (!MSR_List) {
    MSR_FreeRecord(m);
    return MSR_Error("MSR_NewMeasurement", "Failed to add new time measurement.\n"), nullptr;
  }
  MEM_WriteAccessArrayClass<MSR_Measurement> list(MSR_List, "MSR_NewMeasurement");
  if (!list.Append(m)) {
    list.Close();
    MSR_FreeRecord(m);
    return MSR_Error("MSR_NewMeasurement", "Failed to add new time measurement.\n"), nullptr;
  }
  return m;
}

uint32_t MSR_DelMeasurement(MSR_Measurement handle) {
  if (!handle) return MSR_Error("MSR_DelMeasurement", "Invalid measurement handle.\n"), 0;
  uint32_t deleted = 0;
  if (MSR_List) {
    MEM_WriteAccessArrayClass<MSR_Measurement> list(MSR_List, "MSR_DelMeasurement");
    // The handle is looked up by its value and not followed until it is found, so one that is not
    // in the list ends in the error below with nothing freed.
    uint32_t index = list.Find(handle);
    if (index != MEM_NotFound && list.Delete(index)) deleted = 1;
  }
  if (!deleted) {
    static const char digits[] = "0123456789ABCDEF";
    // Two hex digits per byte is the most a pointer needs. Digits are collected lowest first and
    // added in reverse: 0x1A2B gives four digits, so four spaces come before "1A2B".
    char hex[2 * sizeof(uintptr_t) + 1];
    uintptr_t value = (uintptr_t)handle;
    int n = 0;
    do {
      hex[n++] = digits[value & 15];
      value >>= 4;
    } while (value);
    GUI_StringClass text;
    text.AddString("Failed to delete time. (handle ");
    for (int pad = n; pad < 8; pad++) text.AddChar(' ');
    while (n > 0) text.AddChar(hex[--n]);
    text.AddString(")\n");
    return MSR_Error("MSR_DelMeasurement", MSR_Text(text)), 0;
  }
  MSR_FreeRecord(handle);
  return 1;
}

uint32_t MSR_MeasurementName(MSR_Measurement handle, const char *text) {
  if (!handle) return MSR_Error("MSR_MeasurementName", "Invalid measurement handle.\n"), 0;
  return MSR_SetText(&handle->name, text, "MSR_MeasurementName", "Failed to duplicate given name string.\n");
}

uint32_t MSR_MeasurementProlog(MSR_Measurement handle, const char *text) {
  if (!handle) return MSR_Error("MSR_MeasurementProlog", "Invalid measurement handle.\n"), 0;
  return MSR_SetText(&handle->prolog, text, "MSR_MeasurementProlog", "Failed to duplicate given prolog string.\n");
}

uint32_t MSR_MeasurementEpilog(MSR_Measurement handle, const char *text) {
  if (!handle) return MSR_Error("MSR_MeasurementEpilog", "Invalid measurement handle.\n"), 0;
  return MSR_SetText(&handle->epilog, text, "MSR_MeasurementEpilog", "Failed to duplicate given epilog string.\n");
}

uint32_t MSR_BeginMeasurement(MSR_Measurement handle) {
  if (!handle) return MSR_Error("MSR_BeginMeasurement", "Invalid measurement handle.\n"), 0;
  if (handle->start != 0) {
    GUI_StringClass text;
    text.AddString(
            "You cannont nest measurements with the same handle.\n"
            "   This error also occurs if MSR_EndMeasurement is not called.\n"
            "   (Measurement: \"")
        .AddString(handle->name ? handle->name : "")
        .AddString("\")\n");
    return MSR_Error("MSR_BeginMeasurement", MSR_Text(text)), 0;
  }
  uint64_t now = 0;
  if (!MSR_Clock(&now)) return MSR_Error("MSR_BeginMeasurement", "Failed to get current time stamp.\n"), 0;
  // Moving the start back by the time already gathered lets several begin and end pairs add up.
  // With 300 gathered and a stamp of 1000 the start is 700; an end at 1200 then yields 500, the
  // old 300 plus the new 200.
  handle->start = now - handle->accumulated;
  if (handle->start == 0) handle->start = 1;  // 0 means stopped; a clock at its origin still runs
  handle->accumulated = 0;
  return 1;
}

uint32_t MSR_EndMeasurement(MSR_Measurement handle) {
  if (!handle) return MSR_Error("MSR_EndMeasurement", "Invalid measurement handle.\n"), 0;
  if (handle->start == 0) {
    GUI_StringClass text;
    text.AddString("MSR_BeginMeasurement was not previously called.\n (Measurement: \"")
        .AddString(handle->name ? handle->name : "")
        .AddString("\")\n");
    return MSR_Error("MSR_EndMeasurement", MSR_Text(text)), 0;
  }
  uint64_t now = 0;
  if (!MSR_Clock(&now)) return MSR_Error("MSR_EndMeasurement", "Failed to get current time stamp.\n"), 0;
  // A stamp at or before the start counts as 0 instead of wrapping round to a huge unsigned value.
  handle->accumulated = now > handle->start ? now - handle->start : 0;
  handle->start = 0;
  return 1;
}

// Gives the caller a copy of its own, even when the text is empty or the module is stopped, so the
// next report cannot pull the text away.
char *MSR_GetMeasurementResult() {
  if (!MSR_ReportLock) return STR_StringDupDefine("", __FILE__, (uint16_t)__LINE__);
  SYNC_LockClass lock(MSR_ReportLock);
  return STR_StringDupDefine(MSR_Report ? MSR_Report : "", __FILE__, (uint16_t)__LINE__);
}

float MSR_GetUPS() { return MSR_UPS; }

uint32_t MSR_Update() {
  if (!MSR_ReportLock || !MSR_List) return 1;
  // Held to the end, so a reader never gets a half-built report. The list access below is taken
  // inside this lock; other code that needs both must keep that order.
  SYNC_LockClass lock(MSR_ReportLock);
  MSR_UpdateCount++;
  uint64_t now = 0;
  if (!MSR_Clock(&now)) return MSR_Error("MSR_Update", "Failed to get current time stamp."), 1;
  // A clock that has stepped back gives 0, which reads as too early for a report.
  uint64_t interval = now > MSR_LastReport ? now - MSR_LastReport : 0;
  // At 999999 µs there is no report yet, and the update just counted stays in the count for the
  // next one.
  if (interval < MSR_Interval) return 1;

  MSR_LastReport = now;
  if (MSR_Report) MEM_FreeMem(&MSR_Report);
  MSR_Report = nullptr;

  MEM_WriteAccessArrayClass<MSR_Measurement> list(MSR_List, "MSR_Update");
  uint64_t topLevel = 0;
  for (uint32_t i = 0; i < list.GetCount(); i++) {
    MSR_Measurement m = list[i];
    // A measurement still running is reported as an error and left untouched: it gets no line, its
    // time falls under "Rest" here, and its end will carry the whole span into a later report.
    if (m->start != 0) {
      GUI_StringClass text;
      text.AddString("MSR_EndMeasurement was not called for  \"").AddString(m->name).AddString("\"\n");
      MSR_Error("MSR_Update", MSR_Text(text));
      continue;
    }
    uint64_t t = m->accumulated;
    m->accumulated = 0;
    // Only measurements without a parent are summed, since a child's time is taken as part of its
    // parent's and would otherwise count twice.
    if (!m->parent) topLevel += t;
    GUI_StringClass line;
    line.AddString(m->name).AddString(": ").AddString(m->prolog);
    MSR_AddShare(line, t, interval, MSR_UpdateCount);
    line.AddString(m->epilog).AddString("\n");
    MSR_Append(line);
  }
  if (!list.IsEmpty()) {
    // Top-level times can exceed the interval when they overlap or began before the last report;
    // the rest is then 0.
    uint64_t rest = interval > topLevel ? interval - topLevel : 0;
    GUI_StringClass line;
    line.AddString("Rest:  ");
    MSR_AddShare(line, rest, interval, MSR_UpdateCount);
    line.AddString("\n");
    MSR_Append(line);
  }
  // For example, 61 updates in 1016000 µs give about 60.04 updates per second.
  MSR_UPS = (float)((double)MSR_UpdateCount * 1000000.0 / (double)interval);
  GUI_StringClass total;
  total.AddString("\nTotal:  ").SetPrecision(2).SetWidth(4).AddFloat(MSR_UPS).AddString(" ups  (");
  total.AddUnsigned(MSR_UpdateCount).AddString(" updates in ");
  // The interval is a 64-bit count; numbers of this size print in full.
  if (interval <= UINT32_MAX) {
    total.AddUnsigned((uint32_t)interval);
  } else {
    // A 64-bit number has at most 20 decimal digits. The division yields them lowest first, so
    // they are added in reverse.
    char digits[24];
    int n = 0;
    for (uint64_t v = interval; v; v /= 10) digits[n++] = (char)('0' + v % 10);
    while (n > 0) total.AddChar(digits[--n]);
  }
  total.AddString(" \xB5s  ").SetPrecision(2).SetWidth(14).AddDouble((double)interval / (double)MSR_UpdateCount);
  total.AddString(" \xB5s/Update)\n");
  MSR_Append(total);
  // Reset only now, because the shares, the rate and the total all divide by or print this count.
  MSR_UpdateCount = 0;
  return 1;
}

uint32_t MSR_Startup() {
  // What already exists is kept, so a repeated startup does not lose the list. After a failure,
  // MSR_Cleanup frees whichever of the two was made.
  if (!MSR_List) MSR_List = MSR_New<MEM_ArrayClass<MSR_Measurement>>();
  if (!MSR_ReportLock) MSR_ReportLock = MSR_New<SYNC_CriticalSectionClass>();
  if (!MSR_List || !MSR_ReportLock) {
    MSR_Error("MSR_Startup", "Failed to allocate measurement list.\n");
    return 0;
  }
  // The first interval starts now, not at the clock's origin.
  uint64_t now = 0;
  if (MSR_Clock(&now)) MSR_LastReport = now;
  MSR_UpdateCount = 0;
  return 1;
}

uint32_t MSR_Cleanup() {
  if (MSR_List) {
    {
      // The inner block ends this access before the list itself is destroyed below. Every handle
      // still held outside is invalid from here on.
      MEM_WriteAccessArrayClass<MSR_Measurement> list(MSR_List, "MSR_Cleanup");
      for (uint32_t i = 0; i < list.GetCount(); i++) MSR_FreeRecord(list[i]);
      list.Clear();
    }
    MSR_Delete(MSR_List);
  }
  if (MSR_Report) MEM_FreeMem(&MSR_Report);
  MSR_Report = nullptr;
  MSR_Delete(MSR_ReportLock);
  return 1;
}
