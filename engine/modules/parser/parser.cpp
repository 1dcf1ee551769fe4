// The priority token parser's functions.
#include "modules/parser/parser.h"
#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"

namespace {

// Parses text by a table of tokens: each entry is a token string, an optional priority, an action
// and its data words, closed by a zero word, and a zero in the token's place ends the table. The
// parse loop skips white space, looks up the longest token at the position, moves past it and
// calls its action, which gets the position and the call record and so can parse on at its own
// priority. The file variant loads a file, runs that loop and turns the stopping position into a
// line and column.
const char PARS_Source[] = "parser";
const PARS_Word PARS_MaxPriority = 65535;

// The line passed is this helper's own, the same for every report, so the function name tells the
// reports apart.
uint32_t PARS_Report(const char *function, const char *text) {
  return ERR_PushMessageDefine(PARS_Source, (uint16_t)__LINE__, function, ERR_Error, ERR_User, text);
}

uint32_t PARS_IsWhiteSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The entry whose token matches longest at the position; among equal lengths the last wins.
struct PARS_Match {
  PARS_TokenList *entry = nullptr;
  uint32_t length = 0;
};

PARS_Match PARS_LookupToken(const char *position, PARS_TokenList *list) {
  PARS_Match best;
  for (PARS_TokenList *entry = list; *entry != 0;) {
    const char *token = (const char *)entry[0];
    uint32_t n = STR_StringLen(token);
    // An empty token is never matched, so each match moves the position on; ">=" lets a later
    // entry of equal length win.
    if (n > 0 && n >= best.length && STR_StringCompareLen(position, token, n)) {
      best.entry = entry;
      best.length = n;
    }
    // Step over the entry: its token, then every word up to its end word.
    PARS_TokenList *word = entry + 1;
    while (*word != 0) ++word;
    entry = word + 1;
  }
  return best;
}

}  // namespace

uint32_t PARS_SkipWhiteSpaceCharacters(const char **position) {
  while (PARS_IsWhiteSpace(**position)) ++*position;
  return 1;
}

// Returns 1 at the end of the text and also when a token is handed back; **position tells which.
// On 0 the position stays where parsing stopped.
uint32_t PARS_ParsStringPriority(const char **position, PARS_TokenList *list, uint32_t priority) {
  if (!list) return PARS_Report("PARS_ParsStringPriority", "No pars list given.\n"), 0;
  const PARS_CallRecord call = {list, priority};
  PARS_SkipWhiteSpaceCharacters(position);
  while (**position != 0) {
    PARS_Match match = PARS_LookupToken(*position, list);
    if (!match.entry) return PARS_Report("PARS_ParsStringPriority", "General syntax error\n"), 0;

    PARS_TokenList *word = match.entry + 1;
    uint32_t tokenPriority;
    // A word up to 65535 is a priority, a larger one the action's address. With priority 5, an
    // entry without its own priority runs at 4.
    if (*word <= PARS_MaxPriority) {
      tokenPriority = (uint32_t)*word;
      ++word;
    } else {
      // One less than 1 or 0 would give 0 or wrap round.
      if (priority <= 1) {
        PARS_Report("PARS_ParsStringPriority", "Choosing higher token priority is not possible.\n");
        return 0;
      }
      tokenPriority = priority - 1;
    }
    // The position still stands at the token, so the enclosing level looks it up again.
    if (tokenPriority >= priority) return 1;  // handed back to the enclosing level

    PARS_Action action = (PARS_Action)*word;
    const PARS_Word *data = word + 1;
    uint32_t dataCount = 0;
    while (data[dataCount] != 0) ++dataCount;

    *position += match.length;
    if (!action || !action(position, data, dataCount, tokenPriority, &call)) return 0;
    PARS_SkipWhiteSpaceCharacters(position);
  }
  return 1;
}

uint32_t PARS_ParsFilePriority(const char *fileName, PARS_TokenList *list, uint32_t priority) {
  FILE_Handle *file = FILE_OpenFileDefine(fileName, FILE_ModeRead, __FILE__, (uint16_t)__LINE__);
  if (!file) {
    GUI_StringClass text;
    text.AddString("Failed to open file \"").AddString(fileName ? fileName : "").AddString("\".\n");
    PARS_Report("PARS_ParsFilePriority", text.GetData() ? text.GetData() : "");
    return 0;
  }
  uint32_t length = FILE_GetFileLength(file);
  // The extra byte holds the terminator; for UINT32_MAX the sum would wrap to 0.
  char *buffer = length < UINT32_MAX ? (char *)MEM_GetMem(length + 1) : nullptr;
  if (!buffer) {
    PARS_Report("PARS_ParsFilePriority", "Failed to allocate memory for string.\n");
    FILE_CloseFile(file);
    return 0;
  }
  // Only the bytes actually read take part in the parse.
  FILE_ReadBinary(buffer, length, file);
  uint32_t got = file->lastCount;
  FILE_CloseFile(file);
  buffer[got <= length ? got : length] = 0;

  const char *position = buffer;
  uint32_t result = PARS_ParsStringPriority(&position, list, priority);
  if (!result) {
    uint32_t line = 0, column = 0;
    PARS_StrPos(buffer, position, &line, &column, 8);
    GUI_StringClass text;
    text.AddString("\"")
        .AddString(fileName)
        .AddString("\": Error after Line ")
        .AddUnsigned(line)
        .AddString(" Col ")
        .AddUnsigned(column)
        .AddString("\n");
    PARS_Report("PARS_ParsFilePriority", text.GetData() ? text.GetData() : "");
  }
  // Actions got positions inside this buffer, so none may be kept beyond the parse.
  MEM_FreeMem(&buffer);
  return result;
}

uint32_t PARS_StrAt(const char **position, const char *token) {
  const char *found = STR_StringInString(*position, token);
  if (!found) return 0;
  *position = found;
  return 1;
}

uint32_t PARS_StrAfter(const char **position, const char *token) {
  const char *found = STR_StringInString(*position, token);
  if (!found) return 0;
  *position = found + STR_StringLen(token);
  return 1;
}

uint32_t PARS_StrPos(const char *start, const char *place, uint32_t *line, uint32_t *column, uint32_t tabWidth) {
  *line = 1;
  *column = 1;
  for (const char *c = start; c < place && *c; ++c) {
    switch (*c) {
      case '\n':
        ++*line;
        *column = 1;
        break;
      case '\r':
        *column = 1;
        break;
      case '\t':
        *column += tabWidth;
        break;
      default:
        ++*column;
        break;
    }
  }
  return 1;
}

uint32_t PARS_Nop(const char **, const PARS_Word *, uint32_t, uint32_t, const PARS_CallRecord *) { return 1; }

// As an entry's action it makes its token end the parse, with the position already behind the
// token.
uint32_t PARS_SyntaxError(const char **, const PARS_Word *, uint32_t, uint32_t, const PARS_CallRecord *) {
  PARS_Report("PARS_SyntaxError", "Syntax error\n");
  return 0;
}
