// Messages and levels: reports are filtered by level, printed in their type's colour and
// followed by their type's action; the message stack is printed, written and emptied here.
#include "kernel/error/error.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "kernel/gui/gui.h"
#include "kernel/gui/guistring.h"
#include "kernel/kernel.h"
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"
#include "kernel/tool/tool.h"
#include "platform/thread/process.h"

namespace {

// Holds a kernel-wide container that is built before main and never destroyed, so that
// reports made by exit handlers or late threads still find it whole.
template <class T>
union ERR_Lasting {
  T value;
  ERR_Lasting() : value() {}
  // A union does not destroy its members by itself, so this empty body leaves the container
  // standing at process exit. A destructor call here would take it away from late reports.
  ~ERR_Lasting() {}
};

ERR_Lasting<MEM_ArrayClass<uint32_t>> ERR_Levels;
ERR_Lasting<MEM_SllClass<ERR_MessageRecord>> ERR_MessageStack;

// Atomic because reports may come from several threads at once.
std::atomic<uint32_t> ERR_CriticalCount{0};

struct ERR_TypeEntry {
  const char *name;
  uint32_t colour;
};

// Indexed by the message type, so the rows must keep the order of the enum: type 3 gives "Critical
// error" and colour 5.
const ERR_TypeEntry ERR_Types[ERR_TypeCount] = {
    {"Information", 12}, {"Warning", 11}, {"Error", 6}, {"Critical error", 5}, {"Fatal error", 5}};

const char *const ERR_LevelNames[ERR_LevelCount] = {"User", "Administrator", "Developer", "Debug"};

const char ERR_InvalidText[] = "Invalid message type or level.\n";

// The report for a type or level out of range: printed without level part, in colour 0.
uint32_t ERR_ReportInvalid(const char *function) {
  // ERR_Error is itself a valid type, so the nested call passes the range check that led here and
  // the recursion stops after one step.
  ERR_MessageDefine("error/error", (uint16_t)__LINE__, function, ERR_Error, ERR_InvalidText);
  return 0;
}

}  // namespace

MEM_ArrayClass<uint32_t> *const ERR_LevelPtr = &ERR_Levels.value;
MEM_SllClass<ERR_MessageRecord> *const ERR_MessageStackPtr = &ERR_MessageStack.value;

uint32_t ERR_PushMessageDefine(const char *sourceUnit, uint16_t line, const char *function, ERR_MessageType type,
                               ERR_MessageLevel level, const char *text) {
  if (type >= ERR_TypeCount || level >= ERR_LevelCount) return ERR_ReportInvalid("ERR_PushMessageDefine");
  {
    // The inner block ends the read guard before the message is printed and its action runs.
    MEM_ReadAccessArrayClass<uint32_t> levels(ERR_LevelPtr, "ERR_PushMessageDefine");
    // A switched-off level returns 1 like a printed one and skips the action too, even for a fatal
    // error. With the start values 1, 1, 1, 0 an ERR_Debug message stops here; while the array is
    // still empty, every level passes.
    if (level < levels.GetCount() && levels[level] == 0) return 1;
  }
  ERR_MessageRecord record;
  record.type = type;
  record.level = level;
  // The casts only fit the record's field types. The record borrows the caller's texts for this
  // call, so it must never go on the message stack, where ERR_PopAllMessages would free them.
  record.text = (char *)text;
  TIME_GetDate(&record.date);
  record.colour = ERR_Types[type].colour;
  record.function = (char *)function;
  record.line = line;
  record.file = (char *)sourceUnit;
  ERR_PrintMessage(&record);
  if (type == ERR_FatalError) {
    // The process ends before any window can show the line: it goes to the standard error too.
    fputs(ERR_Types[type].name, stderr);
    fputs(", ", stderr);
    fputs(ERR_LevelNames[level], stderr);
    fputs(", ", stderr);
    fputs(text ? text : "", stderr);
  }
  // Comes last because a fatal error ends the process here.
  ERR_MessageAction(type);
  return 1;
}

uint32_t ERR_MessageDefine(const char *sourceUnit, uint16_t line, const char *function, ERR_MessageType type,
                           const char *text) {
  TIME_DateRecord date;
  TIME_GetDate(&date);
  // Colour 0 and no ERR_MessageAction: a critical or fatal type reported this way is printed, but
  // neither counted nor acted on.
  return ERR_MessageDateDefine(sourceUnit, line, function, type, &date, 0, text);
}

uint32_t ERR_MessageDateDefine(const char *, uint16_t, const char *function, ERR_MessageType type,
                               const TIME_DateRecord *, uint32_t colour, const char *text) {
  if (type >= ERR_TypeCount) return ERR_ReportInvalid(function);
  GUI_StringClass composed;
  // The type name goes in front of whatever text arrives. ERR_PrintMessage has already put the
  // level there, so its messages read "Error, Developer, text".
  composed.AddString(ERR_Types[type].name).AddString(", ").AddString(text ? text : "");
  GUI_PrintColorDefine(colour, composed.GetData() ? composed.GetData() : "");
  return 1;
}

uint32_t ERR_PrintMessage(const ERR_MessageRecord *record) {
  if (!record) return 0;
  // Both values are checked before the level indexes its name table.
  if (record->type >= ERR_TypeCount || record->level >= ERR_LevelCount) return ERR_ReportInvalid("ERR_PrintMessage");
  GUI_StringClass composed;
  composed.AddString(ERR_LevelNames[record->level]).AddString(", ").AddString(record->text ? record->text : "");
  return ERR_MessageDateDefine(record->file, (uint16_t)record->line, record->function, record->type, &record->date,
                               record->colour, composed.GetData() ? composed.GetData() : "");
}

// Information, warnings and errors need no action; a type out of range also falls through without
// effect.
void ERR_MessageAction(ERR_MessageType type) {
  if (type == ERR_CriticalError) {
    ERR_CriticalCount.fetch_add(1);
    KRN_SetKernelExit(1);
  } else if (type == ERR_FatalError) {
    TOOL_BreakPoint();
    PLAT_ExitAtOnce(3);
  }
}

uint32_t ERR_GetCriticalCount() { return ERR_CriticalCount.load(); }

// Message boxes are not filtered by level. An unknown type gets the "Error" caption and no action.
void ERR_MessageBoxDefine(ERR_MessageType type, const char *text) {
  const char *caption = type < ERR_TypeCount ? ERR_Types[type].name : ERR_Types[ERR_Error].name;
  if (!text) text = "";
  // No window is asked for here: the box shows on the standard error and in the text log.
  GUI_StringClass composed;
  composed.AddString(caption).AddString(", ").AddString(text);
  size_t length = strlen(text);
  // The length test must come first, or an empty text would be read one byte before its start.
  // "Disk full" gets a line feed added; a text that already ends in one stays as it is.
  if (length == 0 || text[length - 1] != '\n') composed.AddChar('\n');
  if (const char *box = composed.GetData()) {
    fwrite(box, 1, strlen(box), stderr);
    GUI_AppendToLog(box);
  }
  ERR_MessageAction(type);
}

uint32_t ERR_WriteMessageStack(const char *fileName) {
  FILE *file = fileName ? fopen(fileName, "w") : nullptr;
  if (!file) {
    ERR_MessageDefine("error/error", (uint16_t)__LINE__, "ERR_WriteMessageStack", ERR_Error,
                      "Failed to create message stack file.\n");
    return 0;
  }
  static const char start[] = "\n### LOGFILE - START ###\n\n";
  static const char end[] = "\n### LOGFILE - END ###\n";
  // The size less one leaves the terminating zero out of the file.
  fwrite(start, 1, sizeof(start) - 1, file);
  MEM_ReadAccessSllClass<ERR_MessageRecord> stack(ERR_MessageStackPtr, "ERR_WriteMessageStack");
  for (ERR_MessageRecord *record = stack.First(); record; record = stack.Next()) {
    GUI_StringClass composed;
    composed.AddString(record->type < ERR_TypeCount ? ERR_Types[record->type].name : "")
        .AddString(", file ")
        .AddString(record->file ? record->file : "")
        .AddString(" line ")
        .AddUnsigned(record->line)
        .AddString(", ")
        .AddString(record->function ? record->function : "")
        .AddString(", ")
        .AddString(record->level < ERR_LevelCount ? ERR_LevelNames[record->level] : "")
        .AddString(", ")
        .AddString(record->text ? record->text : "");
    if (const char *line = composed.GetData()) fwrite(line, 1, strlen(line), file);
  }
  fwrite(end, 1, sizeof(end) - 1, file);
  fclose(file);
  stack.Close();
  return 1;
}

uint32_t ERR_PopAllMessages() {
  // The write guard covers both the walk and the clearing, so no reader holding a read guard meets
  // a record whose texts are already freed.
  MEM_WriteAccessSllClass<ERR_MessageRecord> stack(ERR_MessageStackPtr, "ERR_PopAllMessages");
  for (ERR_MessageRecord *record = stack.First(); record; record = stack.Next()) {
    if (record->text) MEM_FreeMem(&record->text);
    if (record->function) MEM_FreeMem(&record->function);
    if (record->file) MEM_FreeMem(&record->file);
  }
  // Only after the walk, which still needs the records to reach their blocks.
  stack.Clear();
  return 1;
}

uint32_t ERR_Startup() {
  static const uint32_t startValues[ERR_LevelCount] = {1, 1, 1, 0};
  MEM_WriteAccessArrayClass<uint32_t> levels(ERR_LevelPtr, "ERR_Startup");
  // Appending makes the position equal the level, which holds only if the array is empty at the
  // start; ERR_Cleanup empties it again.
  for (uint32_t value : startValues) levels.Append(value);
  return 1;
}

uint32_t ERR_Cleanup() {
  ERR_PopAllMessages();
  MEM_WriteAccessArrayClass<uint32_t> levels(ERR_LevelPtr, "ERR_Cleanup");
  // With no switches left, a report made after this counts as switched on at every level,
  // ERR_Debug included.
  levels.Clear();
  return 1;
}
