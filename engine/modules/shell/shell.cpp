// Shell command lines: exec buffers that cut text into commands, parsing, variables and aliases, method calls and
// message files.
#include "modules/shell/shell.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/gui/gui.h"
#include "kernel/memory/memory.h"
#include "kernel/string/string.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/classes/classes.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/reply/reply.h"
#include "modules/shell/shell_internal.h"

OBJSYS_ObjectIdClass SHL_ShellObjectId = {0, 0, 0, 0};
std::atomic<uint32_t> SHL_ShellActive{0};

namespace {

const char *const ShellSource = "shell";

// No argument text or alias expansion grows past this many characters: a value or an alias
// that multiplies its references would otherwise fill the memory long before its passes or its
// nesting run out.
constexpr size_t MaxTextLength = 1u << 20;

void Report(uint16_t line, const char *function, ERR_MessageType type, ERR_MessageLevel level,
            const std::string &text) {
  ERR_PushMessageDefine(ShellSource, line, function, type, level, text.c_str());
}

void Print(const std::string &text) { GUI_PrintColorDefine(0, text.c_str()); }

// A new kernel text with the bytes; null (reported by the allocator) when out of memory.
char *NewText(const std::string &text, const char *file = __FILE__, uint16_t line = (uint16_t)__LINE__) {
  char *copy = static_cast<char *>(MEM_GetMemDefine((uint32_t)text.size() + 1, file, line));
  if (copy == nullptr) return nullptr;
  memcpy(copy, text.data(), text.size());
  copy[text.size()] = 0;
  return copy;
}

// Frees a text made by the kernel allocator and clears the pointer.
void FreeText(char **text) {
  if (*text != nullptr) MEM_FreeMem(text);
  *text = nullptr;
}

// The id of the Root object as it is now.
OBJSYS_ObjectIdClass RootId() { return OBJSYS_MakeLocalObjectId(OBJSYS_HandleRoot); }

bool IsUnset(const OBJSYS_ObjectIdClass &id) { return id.driver == OBJSYS_DriverNone && id.handle == 0; }

// An answer is an acknowledge when it has exactly the acknowledge's size and empty method
// name; only then does the word at offset 24 carry the handler's result.
bool IsAcknowledge(const OBJSYS_MethodBlock *answer) {
  return answer->length == sizeof(OBJSYS_ValueBlock) - OBJSYS_BlockHeaderSize &&
         answer->nameHash == OBJSYS_GetHashCode("", 0);
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Runs one text through a temporary exec buffer.
uint32_t RunTemporary(OBJSYS_ObjectIdClass *start, OBJSYS_ObjectIdClass *caller, const char *text, uint32_t depth,
                      uint32_t simulate, uint32_t level) {
  SHL_ExecBuffer buffer = nullptr;
  if (!SHL_CreateExecBuffer(&buffer)) return 0;
  const uint32_t result = SHL_AddExecBufferSimulate(&buffer, start, caller, text, depth, simulate, level);
  SHL_RemoveExecBuffer(&buffer);
  return result;
}

}  // namespace

namespace {

// While a command of an exec buffer runs, text appended to the buffer waits here.
struct RunningText {
  std::string incoming;
  size_t begin;  // the start of the pending text in the buffer: the commands before it have run
};
// What an exec buffer keeps in front of its text: the text's length and room, where the scan of
// the pending text stopped and in which state (so that an append scans only what it adds), and
// the running append's waiting text.
struct ExecBufferHeader {
  uint32_t length;
  uint32_t capacity;  // bytes for the text and its terminating zero
  uint32_t resume;    // offset of the first character the scan has not taken
  uint8_t inQuotes;
  uint8_t inComment;
  uint8_t reserved[2];
  RunningText *running;  // set while a command of the buffer runs
  uint64_t reserved2;
};
static_assert(sizeof(ExecBufferHeader) % 16 == 0, "the text behind the header stays aligned");

ExecBufferHeader *HeaderOf(char *text) { return reinterpret_cast<ExecBufferHeader *>(text - sizeof(ExecBufferHeader)); }

// A new empty exec buffer text with a cleared header; null when out of memory.
char *NewBufferText(const char *file, uint16_t line) {
  constexpr uint32_t room = 64;
  void *block = MEM_GetMemDefine((uint32_t)sizeof(ExecBufferHeader) + room, file, line);
  if (block == nullptr) return nullptr;
  *static_cast<ExecBufferHeader *>(block) = ExecBufferHeader{0, room, 0, 0, 0, {0, 0}, nullptr, 0};
  char *text = static_cast<char *>(block) + sizeof(ExecBufferHeader);
  text[0] = 0;
  return text;
}

void FreeBufferText(char **text) {
  if (*text == nullptr) return;
  void *block = HeaderOf(*text);
  MEM_FreeMem(&block);
  *text = nullptr;
}

// Appends the bytes to the buffer's text, growing its room by doubling; 0 when out of memory
// (the buffer stays as it was).
uint32_t AppendToBuffer(SHL_ExecBuffer *buffer, const char *data, size_t count) {
  ExecBufferHeader *header = HeaderOf(*buffer);
  const uint64_t need = (uint64_t)header->length + count + 1;
  if (need > 0xFFFFFFFFu - sizeof(ExecBufferHeader)) return 0;
  if (need > header->capacity) {
    uint64_t room = std::max<uint64_t>(need, 2ull * header->capacity);
    if (room > 0xFFFFFFFFu - sizeof(ExecBufferHeader)) room = need;
    void *block = header;
    void *grown = MEM_ReGetMem(&block, (uint32_t)(sizeof(ExecBufferHeader) + room));
    if (grown == nullptr) return 0;
    header = static_cast<ExecBufferHeader *>(grown);
    header->capacity = (uint32_t)room;
    *buffer = static_cast<char *>(grown) + sizeof(ExecBufferHeader);
  }
  memcpy(*buffer + header->length, data, count);
  header->length += (uint32_t)count;
  (*buffer)[header->length] = 0;
  return 1;
}

void ReportOverflow() {
  Report((uint16_t)__LINE__, "SHL_AddExecBufferSimulate", ERR_Error, ERR_User,
         "Command text of more than " + std::to_string(MaxTextLength) + " characters without \";\" is discarded.\n");
}

}  // namespace

uint32_t SHL_CreateExecBufferDefine(SHL_ExecBuffer *buffer, const char *file, uint16_t line) {
  if (buffer == nullptr) return 0;
  *buffer = NewBufferText(file, line);
  return *buffer != nullptr;
}

uint32_t SHL_RemoveExecBuffer(SHL_ExecBuffer *buffer) {
  if (buffer == nullptr) return 0;
  if (*buffer != nullptr) {
    const RunningText *running = HeaderOf(*buffer)->running;
    std::string pending = *buffer + (running != nullptr ? running->begin : 0);
    if (running != nullptr) pending += running->incoming;
    if (!pending.empty())
      Report((uint16_t)__LINE__, __func__, ERR_Warning, ERR_Developer,
             std::string("Exec buffer is not empty \"") + pending + "\".\n");
  }
  FreeBufferText(buffer);
  return 1;
}

uint32_t SHL_DiscardExecBuffer(SHL_ExecBuffer *buffer) {
  if (buffer == nullptr) return 0;
  FreeBufferText(buffer);
  return 1;
}

uint32_t SHL_FlushExecBuffer(SHL_ExecBuffer *buffer) {
  if (buffer == nullptr) return 0;
  SHL_RemoveExecBuffer(buffer);
  return SHL_CreateExecBuffer(buffer);
}

// The pending text is scanned once: the scan stops before a step that needs a character not
// appended yet (a backslash, a "/" outside a comment or a "*" inside one at the end) and the next
// append goes on from there in the same state, which is what a scan from the start would find.
// Text appended to the buffer while one of its commands runs (a command that pumps updates)
// joins the pending text and runs, in order, once that command has returned.
uint32_t SHL_AddExecBufferSimulate(SHL_ExecBuffer *buffer, OBJSYS_ObjectIdClass *start, OBJSYS_ObjectIdClass *caller,
                                   const char *text, uint32_t depth, uint32_t simulate, uint32_t level) {
  if (buffer == nullptr) return 0;
  if (*buffer == nullptr && !SHL_CreateExecBuffer(buffer)) return 0;
  std::string added;
  if (text != nullptr)
    for (const char *c = text; *c != 0; c++)
      if (*c != '\n' && *c != '\r' && *c != '\t') added += *c;

  if (RunningText *running = HeaderOf(*buffer)->running) {
    if (HeaderOf(*buffer)->length - running->begin + running->incoming.size() + added.size() > MaxTextLength) {
      ReportOverflow();
      return 0;
    }
    running->incoming += added;
    return 1;
  }
  if (HeaderOf(*buffer)->length + added.size() > MaxTextLength) {
    ReportOverflow();
    // What was pending is discarded with the text that overflowed it.
    ExecBufferHeader *header = HeaderOf(*buffer);
    header->length = header->resume = 0;
    header->inQuotes = header->inComment = 0;
    (*buffer)[0] = 0;
    return 0;
  }
  if (!AppendToBuffer(buffer, added.data(), added.size())) return 0;

  RunningText work{std::string(), 0};
  ExecBufferHeader *header = HeaderOf(*buffer);
  size_t i = header->resume;
  bool inQuotes = header->inQuotes != 0, inComment = header->inComment != 0;
  uint32_t result = 1;
  for (;;) {
    char *t = *buffer;
    const size_t size = header->length;
    if (i >= size) break;
    const char c = t[i];
    if (c == '\\') {
      if (i + 1 >= size) break;
      i += 2;
    } else if (c == '"') {
      inQuotes = !inQuotes;
      i++;
    } else if (c == '/' && !inComment) {
      if (i + 1 >= size) break;
      i++;
      if (t[i] == '*') inComment = true;
    } else if (c == '*' && inComment) {
      if (i + 1 >= size) break;
      i++;
      if (t[i] == '/') {
        // The nearest opening mark before the closing "*" (they may share it).
        size_t open = i >= work.begin + 2 ? i - 2 : work.begin;
        while (open > work.begin && !(t[open] == '/' && t[open + 1] == '*')) open--;
        memmove(t + open, t + i + 1, size - i);  // the terminating zero moves too
        header->length -= (uint32_t)(i + 1 - open);
        i = work.begin;
        inQuotes = inComment = false;
      }
    } else if (c == ';' && !inQuotes && !inComment) {
      const std::string line(t + work.begin, i - work.begin);
      work.begin = i + 1;
      i = work.begin;
      char *mine = *buffer;
      header->running = &work;
      const uint32_t ran = SHL_ExecMessageSimulate(start, caller, line.c_str(), depth, simulate, level);
      if (!ran) result = 0;
      // A buffer removed or flushed while its command ran keeps nothing of this text.
      if (*buffer != mine || HeaderOf(mine)->running != &work) return result;
      header->running = nullptr;
      if (!work.incoming.empty()) {
        const uint32_t joined = header->length - work.begin + work.incoming.size() <= MaxTextLength &&
                                AppendToBuffer(buffer, work.incoming.data(), work.incoming.size());
        work.incoming.clear();
        header = HeaderOf(*buffer);
        if (!joined) {
          ReportOverflow();
          header->length = (uint32_t)work.begin;
          (*buffer)[header->length] = 0;
          result = 0;
        }
      }
    } else {
      i++;
    }
  }
  // The commands that ran leave the buffer; what follows the last one is the pending text.
  if (work.begin > 0) {
    memmove(*buffer, *buffer + work.begin, header->length - work.begin + 1);
    header->length -= (uint32_t)work.begin;
    i -= work.begin;
  }
  header->resume = (uint32_t)i;
  header->inQuotes = inQuotes;
  header->inComment = inComment;
  return result;
}

uint32_t SHL_ParseMessage(const char *line, char **path, char **method, char **arguments) {
  if (line == nullptr || path == nullptr || method == nullptr || arguments == nullptr) return 0;
  const std::string text = line;
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) begin = text.size();
  size_t end = text.find(' ', begin);
  if (end == std::string::npos) end = text.size();
  const std::string word = text.substr(begin, end - begin);
  size_t rest = text.find_first_not_of(' ', end);
  if (rest == std::string::npos) rest = text.size();
  const size_t slash = word.rfind('/');
  const std::string pathText = slash == std::string::npos ? std::string() : word.substr(0, slash);
  const std::string methodText = slash == std::string::npos ? word : word.substr(slash + 1);
  *path = NewText(pathText);
  *method = NewText(methodText);
  *arguments = NewText(text.substr(rest));
  if (*path == nullptr || *method == nullptr || *arguments == nullptr) {
    FreeText(path);
    FreeText(method);
    FreeText(arguments);
    return 0;
  }
  return 1;
}

namespace {
// One substitution pass; *tooLong is set, and the pass stops, when the text outgrows the limit.
uint32_t SubstitutePass(const char *text, char **out, bool *tooLong) {
  if (out == nullptr) return 0;
  *out = nullptr;
  if (text == nullptr) text = "";
  std::string result;
  uint32_t replaced = 0;
  {
    SHL_ListLock lock;
    for (const char *c = text; *c != 0;) {
      if (result.size() > MaxTextLength) {
        *tooLong = true;
        return 0;
      }
      if (c[0] == '$' && IsLetter(c[1])) {
        uint32_t length = 0;
        while (IsLetter(c[1 + length])) length++;
        SHL_VarEntry *entry = nullptr;
        if (SHL_FindVar(c + 1, length, &entry)) {
          result += entry->value;
          c += 1 + length;
          replaced = 1;
          continue;
        }
      }
      result += *c++;
    }
  }
  *out = NewText(result);
  return *out != nullptr ? replaced : 0;
}
}  // namespace

uint32_t SHL_SubstituteVars(const char *text, char **out) {
  bool tooLong = false;
  return SubstitutePass(text, out, &tooLong);
}

uint32_t SHL_CreateAliasMessage(const char *path, const char *aliasText, const char *arguments, char **out) {
  if (out == nullptr) return 0;
  *out = nullptr;
  if (path == nullptr) path = "";
  if (aliasText == nullptr) aliasText = "";
  if (arguments == nullptr) arguments = "";
  const OBJSYS_Words words(arguments, 0);
  if (!words.IsValid()) return 0;
  std::string result;
  const char *c = aliasText;
  while (*c == ' ') c++;
  if (*c != '/' && *path != 0) result = std::string(path) + "/";
  while (*c != 0 && result.size() <= MaxTextLength) {
    if (*c != '$') {
      result += *c++;
      continue;
    }
    c++;
    if (IsDigit(*c)) {
      uint64_t n = 0;
      while (IsDigit(*c)) {
        if (n <= 0xFFFFFFFFu) n = n * 10 + (uint64_t)(*c - '0');
        c++;
      }
      if (n >= 1 && n <= words.Count()) result += words[n - 1];
    } else if (IsLetter(*c)) {
      result += '$';
    } else {
      result += arguments;
    }
  }
  if (result.size() > MaxTextLength) {
    Report((uint16_t)__LINE__, __func__, ERR_Error, ERR_User, "Alias expansion is too long.\n");
    return 0;
  }
  *out = NewText(result);
  return *out != nullptr;
}

uint32_t SHL_ExecMessage(OBJSYS_ObjectIdClass *start, OBJSYS_ObjectIdClass *caller, const char *path,
                         const char *method, const char *arguments, uint8_t level) {
  if (method == nullptr || method[0] == 0) return 1;
  if (path == nullptr) path = "";
  OBJSYS_ObjectIdClass from = start != nullptr ? *start : RootId();
  OBJSYS_ObjectIdClass target = OBJSYS_ClearObjectId();
  if (!OBJSYS_GetObjectByPath(&from, path, &target)) {
    Print(std::string("Invalid object path \"") + path + "\".\n");
    return 0;
  }
  OBJSYS_ObjectIdClass callerId = caller != nullptr ? *caller : RootId();
  OBJSYS_MethodBlock *answer = nullptr;
  SHL_ShellActive++;
  uint32_t result =
      OBJSYS_CallStringMethodSyncId(&target, &callerId, method, arguments != nullptr ? arguments : "", level, &answer);
  if (result && answer != nullptr && IsAcknowledge(answer) &&
      static_cast<const OBJSYS_ValueBlock *>(answer)->value == 0)
    result = 0;
  if (!result) Print(std::string("Failed to execute method \"") + method + "\".\n");
  if (answer != nullptr) OBJSYS_ReleaseBlock(answer);
  SHL_ShellActive--;
  return result;
}

uint32_t SHL_ExecMessageSimulate(OBJSYS_ObjectIdClass *start, OBJSYS_ObjectIdClass *caller, const char *line,
                                 uint32_t depth, uint32_t simulate, uint32_t level) {
  if (depth >= SHL_MaxNesting) {
    Print("Recursive alias nesting is not allowed.\n");
    return 0;
  }
  char *path = nullptr, *method = nullptr, *arguments = nullptr;
  if (!SHL_ParseMessage(line, &path, &method, &arguments)) return 0;
  auto freeAll = [&]() {
    FreeText(&path);
    FreeText(&method);
    FreeText(&arguments);
  };
  for (uint32_t passes = 0;;) {
    char *substituted = nullptr;
    bool tooLong = false;
    const uint32_t replaced = SubstitutePass(arguments, &substituted, &tooLong);
    if (!replaced && !tooLong) {
      FreeText(&substituted);
      break;
    }
    FreeText(&arguments);
    arguments = substituted;
    if (tooLong || ++passes == SHL_MaxVarPasses) {
      Print("Recursive var nesting is not allowed.\n");
      freeAll();
      return 0;
    }
  }

  uint32_t result = 1;
  SHL_ListLock lock;
  SHL_AliasEntry *alias = nullptr;
  if (SHL_FindAlias(method, &alias)) {
    char *expansion = nullptr;
    if (!SHL_CreateAliasMessage(path, alias->command, arguments, &expansion)) {
      result = 0;
    } else if (!STR_StringAdd(&expansion, ";")) {
      result = 0;
    } else {
      freeAll();
      result = RunTemporary(start, caller, expansion, depth + 1, simulate, level);
    }
    FreeText(&expansion);
  } else if (!simulate) {
    result = SHL_ExecMessage(start, caller, path, method, arguments, (uint8_t)level);
  }
  freeAll();
  return result;
}

namespace {
// Message files running on this thread now, one inside the other.
thread_local uint32_t FileDepth = 0;
}  // namespace

// A file's lines report their own failures (the shell prints them), so the file fails only when
// it cannot be run: a directory that cannot be entered, a file that cannot be opened, too deep a
// nesting of files. A line holding a zero byte is refused whole and reading goes on.
uint32_t SHL_ExecMessageFile(OBJSYS_ObjectIdClass *start, OBJSYS_ObjectIdClass *caller, const char *fileName) {
  if (fileName == nullptr) fileName = "";
  if (FileDepth >= SHL_MaxFileDepth) {
    Report((uint16_t)__LINE__, __func__, ERR_Error, ERR_User,
           std::string("Message file \"") + fileName + "\" not run: more than " + std::to_string(SHL_MaxFileDepth) +
               " message files nested.\n");
    return 0;
  }
  char *previous = FILE_GetDir();
  const std::string name = fileName;
  size_t slash = name.rfind('/');
  if (slash == std::string::npos) slash = name.rfind('\\');
  std::string open = name;
  bool moved = true;
  if (slash != std::string::npos) {
    const std::string directory = slash == 0 ? name.substr(0, 1) : name.substr(0, slash);
    open = name.substr(slash + 1);
    // Without the old directory in hand it could not be restored: the file is not run.
    moved = previous != nullptr && FILE_ChDir(directory.c_str()) != 0;
  }
  uint32_t result = 1;
  // A directory that cannot be entered must not let the name open another file in the old one.
  FILE_Handle *file = moved ? FILE_OpenFile(open.c_str(), FILE_ModeRead | FILE_ModeText) : nullptr;
  if (file == nullptr) {
    Report((uint16_t)__LINE__, __func__, ERR_Error, ERR_Administrator,
           std::string("Failed to open file \"") + open + "\".\n");
    result = 0;
  } else {
    SHL_ExecBuffer buffer = nullptr;
    if (!SHL_CreateExecBuffer(&buffer)) {
      result = 0;
    } else {
      FileDepth++;
      char piece[SHL_FilePieceSize];
      uint32_t length = 0, number = 1, skipping = 0;
      while (FILE_ReadTextLength(piece, sizeof(piece), file, &length)) {
        const uint32_t lineNumber = number;
        const bool ends = piece[length - 1] == '\n';
        if (ends) number++;
        if (!skipping && STR_StringLen(piece) != length) {
          Report((uint16_t)__LINE__, __func__, ERR_Error, ERR_User,
                 "Line " + std::to_string(lineNumber) + " of file \"" + open + "\" holds a zero byte.\n");
          skipping = 1;
        }
        if (!skipping) SHL_AddExecBufferSimulate(&buffer, start, caller, piece, 0, 0, OBJSYS_LevelUser);
        if (ends) skipping = 0;
      }
      FileDepth--;
      SHL_RemoveExecBuffer(&buffer);
    }
    FILE_CloseFile(file);
  }
  if (previous != nullptr) {
    FILE_ChDir(previous);
    MEM_FreeMem(&previous);
  }
  return result;
}

namespace {
uint32_t CallMessage(OBJSYS_ObjectIdClass *start, const char *text, const char *function, uint16_t line) {
  // Before the Shell object exists (and after it is gone) its commands run as the Root.
  OBJSYS_ObjectIdClass caller = IsUnset(SHL_ShellObjectId) ? RootId() : SHL_ShellObjectId;
  const uint32_t result = RunTemporary(start, &caller, text, 0, 0, OBJSYS_LevelSystem);
  if (!result)
    Report(line, function, ERR_Error, ERR_Administrator,
           std::string("Failed to exec message line \"") + (text != nullptr ? text : "") + "\".\n");
  return result;
}
}  // namespace

uint32_t SHL_CallMessageDefine(const char *text) { return CallMessage(nullptr, text, __func__, (uint16_t)__LINE__); }

uint32_t SHL_CallMessageObjectIdDefine(OBJSYS_ObjectIdClass *start, const char *text) {
  return CallMessage(start, text, __func__, (uint16_t)__LINE__);
}

uint32_t SHL_GetObjectDefine(OBJSYS_ObjectIdClass *out, const char *path) {
  if (out == nullptr) {
    Report((uint16_t)__LINE__, __func__, ERR_Error, ERR_Developer, "Invalid object id.\n");
    return 0;
  }
  OBJSYS_ObjectIdClass root = RootId();
  if (!OBJSYS_GetObjectByPath(&root, path != nullptr ? path : "", out)) {
    Report((uint16_t)__LINE__, __func__, ERR_Error, ERR_Administrator, "Failed to get object by path.\n");
    return 0;
  }
  return 1;
}
