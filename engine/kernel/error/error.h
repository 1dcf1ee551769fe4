// Messages and levels: every failure and notable event of the engine is reported here.
#pragma once
#include <cstdint>

struct TIME_DateRecord;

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
enum : uint32_t {
  ERR_User = 0,
  ERR_Administrator = 1,
  ERR_Developer = 2,
  ERR_Debug = 3,
  ERR_LevelCount = 4
};

uint32_t ERR_PushMessageDefine(const char *sourceUnit, uint16_t line, const char *function,
                               ERR_MessageType type, ERR_MessageLevel level, const char *text);
uint32_t ERR_MessageDefine(const char *sourceUnit, uint16_t line, const char *function,
                           ERR_MessageType type, const char *text);
uint32_t ERR_MessageDateDefine(const char *sourceUnit, uint16_t line, const char *function,
                               ERR_MessageType type, const TIME_DateRecord *date, uint32_t colour,
                               const char *text);
struct ERR_MessageRecord;
uint32_t ERR_PrintMessage(const ERR_MessageRecord *record);
void ERR_MessageAction(ERR_MessageType type);
void ERR_MessageBoxDefine(ERR_MessageType type, const char *text);
uint32_t ERR_WriteMessageStack(const char *fileName);
uint32_t ERR_PopAllMessages();
uint32_t ERR_Startup();
uint32_t ERR_Cleanup();

// Report from the calling function, with its own source unit, line and name.
#define ERR_PushMessage(type, level, text) \
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, __func__, (type), (level), (text))
#define ERR_Message(type, text) \
  ERR_MessageDefine(__FILE__, (uint16_t)__LINE__, __func__, (type), (text))
