// The command file interpreter: one command a line, a word out of a table of eight and the
// rest of the line as its argument; a file runs with its own directory as the current one.
#include "kernel/script/script.h"
#include "kernel/error/error.h"
#include "kernel/extern/extern.h"
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include <string>

namespace {
struct SCRIPT_Command {
  const char *word;
  uint32_t (*handler)(char *rest);
};

const SCRIPT_Command SCRIPT_Commands[] = {
    {"AddModule", SCRIPT_AddModule}, {"DelModule", SCRIPT_DelModule}, {"Exec", SCRIPT_Exec},  {"Rem", SCRIPT_CmdRem},
    {"Dos", SCRIPT_CmdDos},          {"W9x", SCRIPT_CmdW9x},          {"Wnt", SCRIPT_CmdWnt}, {"Win", SCRIPT_CmdWin}};
const uint32_t SCRIPT_CommandCount = sizeof(SCRIPT_Commands) / sizeof(SCRIPT_Commands[0]);
static_assert(SCRIPT_CommandCount == 8, "eight command words");

// Files being run through "Exec" at this moment.
uint32_t SCRIPT_FileDepth = 0;

std::string SCRIPT_Quote(const char *text) { return std::string("\"") + (text ? text : "") + "\""; }

void SCRIPT_Report(const char *function, ERR_MessageType type, ERR_MessageLevel level, const std::string &text) {
  ERR_PushMessageDefine(__FILE__, (uint16_t)__LINE__, function, type, level, text.c_str());
}

uint32_t SCRIPT_IsLineEnd(const char *text) {
  for (; *text; text++)
    if (*text != '\n' && *text != '\r') return 0;
  return 1;
}

void SCRIPT_ReportLine(uint32_t number, const char *fileName, const std::string &what) {
  SCRIPT_Report("SCRIPT_ExecMessageFile", ERR_Error, ERR_User,
                "Line " + std::to_string(number) + " of file " + SCRIPT_Quote(fileName) + " " + what + ".\n");
}

// Runs the lines of an open command file; 0 at the first line that fails. Lines are measured
// in the bytes read, so a zero byte inside a line can neither cut it short nor hide its length.
uint32_t SCRIPT_RunLines(FILE_Handle *file, const char *fileName) {
  char line[SCRIPT_MaxLineLength + 1];
  char tail[SCRIPT_MaxLineLength + 1];
  uint32_t number = 0, length = 0;
  while (FILE_ReadTextLength(line, sizeof(line), file, &length)) {
    number++;
    uint32_t holdsZero = STR_StringLen(line) != length;
    if (length == SCRIPT_MaxLineLength && line[length - 1] != '\n') {
      // The line goes on. When only its line end follows it is still a whole line; otherwise it
      // is refused with its tail, which never runs as a command of its own.
      uint32_t tooLong = 0, ended = 0, tailLength = 0;
      while (!ended && FILE_ReadTextLength(tail, sizeof(tail), file, &tailLength)) {
        ended = tail[tailLength - 1] == '\n';
        if (STR_StringLen(tail) != tailLength) holdsZero = 1;
        if (!SCRIPT_IsLineEnd(tail)) tooLong = 1;
      }
      if (tooLong && !holdsZero) {
        SCRIPT_ReportLine(number, fileName, "is longer than " + std::to_string(SCRIPT_MaxLineLength) + " characters");
        return 0;
      }
    }
    if (holdsZero) {
      SCRIPT_ReportLine(number, fileName, "holds a zero byte");
      return 0;
    }
    if (!line[0]) continue;
    STR_RemoveWhiteSpaceChars(line);
    if (!SCRIPT_ExecMessage(line)) {
      SCRIPT_Report("SCRIPT_ExecMessageFile", ERR_Error, ERR_User,
                    "Failed to exec message line " + SCRIPT_Quote(line) + ".\n");
      return 0;
    }
  }
  return 1;
}
}  // namespace

uint32_t SCRIPT_Startup() {
  GUI_PrintColorDefine(0, "[kernel] Running startup.cmd,...\n");
  if (SCRIPT_ExecMessageFile("startup.cmd")) return 1;
  SCRIPT_Report(__func__, ERR_Error, ERR_Administrator, "Failed to exec startup file \"startup.cmd\".\n");
  return 0;
}

uint32_t SCRIPT_Cleanup() {
  GUI_PrintColorDefine(0, "[kernel] Running cleanup.cmd,...\n");
  if (SCRIPT_ExecMessageFile("cleanup.cmd")) return 1;
  SCRIPT_Report(__func__, ERR_Error, ERR_Administrator, "Failed to exec cleanup file \"cleanup.cmd\".\n");
  return 0;
}

uint32_t SCRIPT_ExecMessageFile(const char *path) {
  if (!path) return 0;
  if (SCRIPT_FileDepth >= SCRIPT_MaxFileDepth) {
    SCRIPT_Report(__func__, ERR_Error, ERR_User,
                  "Command file " + SCRIPT_Quote(path) + " not run: more than " + std::to_string(SCRIPT_MaxFileDepth) +
                      " command files nested.\n");
    return 0;
  }
  char *copy = STR_StringDup(path);
  if (!copy) return 0;
  char *remembered = FILE_GetDir();
  const char *fileName = copy;
  // A file whose directory cannot be entered is not run: its name would open another file of
  // the directory that is current now. FILE_ChDir reports the directory itself.
  uint32_t entered = 1;
  if (char *slash = FILE_GetLastSlash(copy)) {
    *slash = 0;
    // A file in the root directory keeps its leading separator.
    entered = remembered && FILE_ChDir(slash == copy ? "/" : copy);
    fileName = slash + 1;
  }
  uint32_t result = 0;
  if (FILE_Handle *file = entered ? FILE_OpenFile(fileName, FILE_ModeRead | FILE_ModeText) : nullptr) {
    SCRIPT_FileDepth++;
    result = SCRIPT_RunLines(file, fileName);
    SCRIPT_FileDepth--;
    FILE_CloseFile(file);
  } else {
    SCRIPT_Report(__func__, ERR_Error, ERR_Administrator, "Failed to open file " + SCRIPT_Quote(fileName) + ".\n");
  }
  if (remembered) {
    FILE_ChDir(remembered);
    MEM_FreeMem(&remembered);
  }
  MEM_FreeMem(&copy);
  return result;
}

uint32_t SCRIPT_ExecMessage(char *line) {
  if (!line) return 1;
  while (*line == ' ') line++;
  if (!*line) return 1;
  char *word = line;
  char *rest = STR_CharInString(word, ' ');
  if (rest) {
    *rest++ = 0;
    while (*rest == ' ') rest++;
  } else {
    rest = word + STR_StringLen(word);
  }
  if (SCRIPT_CallFunction(word, rest)) return 1;
  SCRIPT_Report(__func__, ERR_Error, ERR_User,
                "Failed to call function " + SCRIPT_Quote((std::string(word) + " " + rest).c_str()) + ".\n");
  return 0;
}

uint32_t SCRIPT_CallFunction(const char *word, char *rest) {
  if (!word) return 0;
  for (const SCRIPT_Command &command : SCRIPT_Commands)
    if (STR_StringCompare(command.word, word)) return command.handler(rest);
  return 0;
}

uint32_t SCRIPT_AddModule(char *rest) {
  if (EXT_AddModule(rest, EXT_ModeStrict)) return 1;
  SCRIPT_Report(__func__, ERR_Error, ERR_Administrator, "Failed to add module " + SCRIPT_Quote(rest) + ".\n");
  return 0;
}

uint32_t SCRIPT_DelModule(char *rest) {
  if (EXT_DelModule(rest, EXT_ModeStrict)) return 1;
  SCRIPT_Report(__func__, ERR_Error, ERR_Administrator, "Failed to del module " + SCRIPT_Quote(rest) + ".\n");
  return 0;
}

uint32_t SCRIPT_Exec(char *rest) {
  if (SCRIPT_ExecMessageFile(rest)) return 1;
  SCRIPT_Report(__func__, ERR_Error, ERR_User, "Failed to exec file " + SCRIPT_Quote(rest) + ".\n");
  return 0;
}

uint32_t SCRIPT_CmdRem(char *) { return 1; }
uint32_t SCRIPT_CmdDos(char *) { return 1; }
uint32_t SCRIPT_CmdW9x(char *) { return 1; }
uint32_t SCRIPT_CmdWnt(char *rest) { return SCRIPT_ExecMessage(rest); }
uint32_t SCRIPT_CmdWin(char *rest) { return SCRIPT_ExecMessage(rest); }
