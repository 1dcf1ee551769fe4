// The kernel's command files: "startup.cmd", "cleanup.cmd" and the files they run with "Exec".
#pragma once
#include <cstdint>

// Longest command line, and deepest nesting of command files run through "Exec".
enum : uint32_t { SCRIPT_MaxLineLength = 1023, SCRIPT_MaxFileDepth = 32 };

uint32_t SCRIPT_Startup();
uint32_t SCRIPT_Cleanup();
uint32_t SCRIPT_ExecMessageFile(const char *path);
uint32_t SCRIPT_ExecMessage(char *line);
uint32_t SCRIPT_CallFunction(const char *word, char *rest);

uint32_t SCRIPT_AddModule(char *rest);
uint32_t SCRIPT_DelModule(char *rest);
uint32_t SCRIPT_Exec(char *rest);
uint32_t SCRIPT_CmdRem(char *rest);
uint32_t SCRIPT_CmdDos(char *rest);
uint32_t SCRIPT_CmdW9x(char *rest);
uint32_t SCRIPT_CmdWnt(char *rest);
uint32_t SCRIPT_CmdWin(char *rest);
