// The kernel's debug tools and numeric functions, and the watchdog entries that do nothing.
#pragma once
#include <cstdint>

uint32_t TOOL_ReturnTrue();
uint32_t TOOL_ReturnFalse();
uint32_t TOOL_ClampToZero(int32_t x);
double TOOL_Truncate(double x);
double TOOL_Floor(double x);
double TOOL_Ceiling(double x);

// A process-wide 15-bit generator: the same seed gives the same sequence on every thread.
void TOOL_SetRandomSeed(uint32_t seed);
// A value from 0 up to but not including 1, in steps of 1/32768.
double TOOL_GetRandomValue();

// 0 only when the shell could not be run. With a directory the command runs in it; the process's
// current directory stays as it is.
uint32_t TOOL_System(const char *commandLine, const char *directory = nullptr);
// Starts the program with the argument as its argument zero and waits for its end; 0 when it
// cannot be started, else 1 whatever its exit code.
uint32_t TOOL_SysExec(const char *programPath, const char *argument);
const char *TOOL_GetEnv(const char *name);

uint32_t TOOL_BreakPointsEnabled();
uint32_t TOOL_EnableBreakPoints(uint32_t flag);
void TOOL_BreakPoint();
void TOOL_BreakPointDirect();

// The debug screen: 25 rows of 80 characters kept in the process (there is no text-mode
// screen memory to write to); rows beyond the last are not kept.
enum : uint32_t { TOOL_BuggerRows = 25, TOOL_BuggerColumns = 80 };
uint32_t TOOL_Bugger(uint32_t row, uint8_t character);
uint32_t TOOL_BugHex(uint32_t row, uint32_t value);
// Copies the row's 80 characters and a terminating zero into text; 0 for a row not kept.
uint32_t TOOL_GetBuggerRow(uint32_t row, char text[TOOL_BuggerColumns + 1]);

uint32_t WD_Print();
uint32_t WD_SyncEnter();
uint32_t WD_SyncLeave();
uint32_t WD_ThreadCreate();
uint32_t WD_ThreadDestroy();
