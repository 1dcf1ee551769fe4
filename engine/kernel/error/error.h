// Messages and levels: every failure and notable event of the engine is reported here.
#pragma once
#include <cstdint>

#include "kernel/sysinfo/sysinfo.h"

template <class T>
class MEM_ArrayClass;
template <class T>
class MEM_SllClass;

typedef uint32_t ERR_MessageType;
typedef uint32_t ERR_MessageLevel;

// Message types, in order.
enum : uint32_t {
  ERR_Information = 0,
  ERR_Warning = 1,
  ERR_Error = 2,
  ERR_CriticalError = 3,
  ERR_FatalError = 4,
  ERR_TypeCount = 5
};

// Message levels, in order.
enum : uint32_t { ERR_User = 0, ERR_Administrator = 1, ERR_Developer = 2, ERR_Debug = 3, ERR_LevelCount = 4 };

// One message. A record on the message stack owns its text, function and file (blocks of the
// kernel allocator, released when the record is removed); a reported record only points to the
// caller's texts for the length of the call.
struct ERR_MessageRecord {
  ERR_MessageType type;
  ERR_MessageLevel level;
  char *text;
  TIME_DateRecord date;
  uint32_t colour;
  char *function;
  uint32_t line;  // an unsigned 16-bit line number
  char *file;
};

// The level switches, one word per level, indexed by the level; a nonzero word means on and a
// level past the count counts as on. Written under the array's write guard.
extern MEM_ArrayClass<uint32_t> *const ERR_LevelPtr;
// The message stack, in insertion order; readers take its read guard, writers its write guard.
extern MEM_SllClass<ERR_MessageRecord> *const ERR_MessageStackPtr;

uint32_t ERR_PushMessageDefine(const char *sourceUnit, uint16_t line, const char *function, ERR_MessageType type,
                               ERR_MessageLevel level, const char *text);
uint32_t ERR_MessageDefine(const char *sourceUnit, uint16_t line, const char *function, ERR_MessageType type,
                           const char *text);
uint32_t ERR_MessageDateDefine(const char *sourceUnit, uint16_t line, const char *function, ERR_MessageType type,
                               const TIME_DateRecord *date, uint32_t colour, const char *text);
uint32_t ERR_PrintMessage(const ERR_MessageRecord *record);
void ERR_MessageAction(ERR_MessageType type);
void ERR_MessageBoxDefine(ERR_MessageType type, const char *text);
uint32_t ERR_WriteMessageStack(const char *fileName);
uint32_t ERR_PopAllMessages();
uint32_t ERR_Startup();
uint32_t ERR_Cleanup();

// The number of "Critical error" actions carried out since the process began (reported
// messages at a switched-on level and message boxes of that type). The kernel's start-up reads
// it before and after a step: a larger count means a critical error was printed meanwhile, and
// the start-up fails.
uint32_t ERR_GetCriticalCount();

// Report from the calling function, with its own source unit, line and name.
#define ERR_PushMessage(type, level, text) \
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, __func__, (type), (level), (text))
#define ERR_Message(type, text) ERR_MessageDefine(__FILE__, (uint16_t)__LINE__, __func__, (type), (text))
