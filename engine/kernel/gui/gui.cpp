// Text output: every printed text goes to the text-line buffer, the per-instance text log and
// the installed output callbacks.
#include "kernel/gui/gui.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "kernel/error/error.h"
#include "kernel/file/file.h"
#include "kernel/kernel.h"
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"
#include "kernel/sync/sync.h"

namespace {

// Holds a kernel-wide object that is built before main and never destroyed, so that texts
// printed by exit handlers or late threads still find it whole.
template <class T>
union GUI_Lasting {
  T value;
  GUI_Lasting() : value() {}
  ~GUI_Lasting() {}
};

GUI_Lasting<MEM_ArrayClass<GUI_TextLine>> GUI_TextBuffer;
GUI_Lasting<MEM_ArrayClass<GUI_OutputCallback>> GUI_CallBacks;
GUI_Lasting<SYNC_CriticalSectionClass> GUI_PrintLock;

// Writing position in the current line; changed only under the buffer's write guard.
uint32_t GUI_Column = 0;
// Lines released since start; changed only under the buffer's write guard.
uint64_t GUI_DroppedLines = 0;

// "guilog" + instance number + ".txt", formed again at every print under the print lock.
char GUI_LogFileName[1024] = "guilog0.txt";

// Set while this thread runs the output callbacks for a text: texts it prints meanwhile reach
// the buffer and the log but no callback. Per thread, so that other threads' texts still reach
// the callbacks.
thread_local uint32_t GUI_CallBacksRunning = 0;

// Set while this thread adds a text to the buffer: a failure report made from inside that
// step goes straight to the log instead of entering the buffer again.
thread_local uint32_t GUI_AddingText = 0;

// The instance number the name was formed for; formed again only when it changes.
uint32_t GUI_LogFileInstance = UINT32_MAX;

void GUI_FormLogFileName() {
  const uint32_t instance = KRN_GetInstanceNr();
  if (instance == GUI_LogFileInstance) return;
  snprintf(GUI_LogFileName, sizeof(GUI_LogFileName), "guilog%u.txt", (unsigned)instance);
  GUI_LogFileInstance = instance;
}

// The text log held open for the run: the path it was opened on, the directory and name that
// path was formed from, and its stream. Each line is written and flushed at once, so a line is in
// the file (the system's page cache) as soon as its line feed is printed and survives a crash of
// the process. The stream is closed where the log is truncated (the kernel's start-up) and at
// GUI_Cleanup, and reopened when the path changes.
std::mutex GUI_LogLock;
FILE *GUI_LogFile = nullptr;
char GUI_LogFilePath[4096] = "";
char GUI_LogFileDirectory[4096] = "";
char GUI_LogFileNameOpened[sizeof(GUI_LogFileName)] = "";

void GUI_CloseLogFile() {
  if (GUI_LogFile) fclose(GUI_LogFile);
  GUI_LogFile = nullptr;
  GUI_LogFilePath[0] = 0;
}

// Appends count bytes and an optional line feed to the log, in the working directory remembered
// at start-up (the current directory before it is remembered). The process's current directory
// is never changed. 1 when written.
uint32_t GUI_WriteLog(const char *text, size_t count, bool lineFeed) {
  const char *directory = FILE_GetWorkingDir();
  if (!directory) directory = "";
  std::lock_guard<std::mutex> hold(GUI_LogLock);
  // The path is formed again only when the directory or the name has changed since the file was
  // opened. A path relative to the current directory may name another file after a change of
  // directory: such a log is opened for each line, as the stream could not tell.
  if (!GUI_LogFile || strcmp(directory, GUI_LogFileDirectory) != 0 ||
      strcmp(GUI_LogFileName, GUI_LogFileNameOpened) != 0) {
    char path[4096];
    int length;
    if (directory[0]) {
      size_t dirLength = strlen(directory);
      bool slash = directory[dirLength - 1] == '/' || directory[dirLength - 1] == '\\';
      length = snprintf(path, sizeof(path), "%s%s%s", directory, slash ? "" : "/", GUI_LogFileName);
    } else {
      length = snprintf(path, sizeof(path), "%s", GUI_LogFileName);
    }
    if (length < 0 || (size_t)length >= sizeof(path)) return 0;
    if (!GUI_LogFile || strcmp(path, GUI_LogFilePath) != 0) {
      GUI_CloseLogFile();
      // Not handed to the programs the engine starts ("e": close on exec).
      GUI_LogFile = fopen(path, "ae");
      if (!GUI_LogFile) return 0;
      memcpy(GUI_LogFilePath, path, (size_t)length + 1);
    }
    snprintf(GUI_LogFileDirectory, sizeof(GUI_LogFileDirectory), "%s", directory);
    snprintf(GUI_LogFileNameOpened, sizeof(GUI_LogFileNameOpened), "%s", GUI_LogFileName);
  }
  bool written = fwrite(text, 1, count, GUI_LogFile) == count;
  if (lineFeed) written = fputc('\n', GUI_LogFile) != EOF && written;
  written = fflush(GUI_LogFile) == 0 && written;
  if (!written) clearerr(GUI_LogFile);
  if (GUI_LogFilePath[0] != '/') GUI_CloseLogFile();
  return written ? 1 : 0;
}

// Releases the oldest lines when the buffer is full; the caller holds the write guard.
void GUI_DropOldestLines(MEM_WriteAccessArrayClass<GUI_TextLine> &buffer) {
  if (buffer.GetCount() < GUI_MaxTextLines) return;
  GUI_TextLine *lines = buffer.GetData();
  for (uint32_t i = 0; i < GUI_TextLineDropCount; i++) MEM_FreeMem(&lines[i].text);
  uint32_t kept = buffer.GetCount() - GUI_TextLineDropCount;
  MEM_MemMove(lines, lines + GUI_TextLineDropCount, kept * (uint32_t)sizeof(GUI_TextLine));
  buffer.Array->Count = kept;
  GUI_DroppedLines += GUI_TextLineDropCount;
}

}  // namespace

MEM_ArrayClass<GUI_TextLine> *const GUI_TextBufferPtr = &GUI_TextBuffer.value;

uint64_t GUI_GetDroppedLineCount() { return GUI_DroppedLines; }

uint32_t GUI_PrintColorDefine(uint32_t colour, const char *text) {
  if (!text) return 1;
  if (GUI_AddingText) {
    // A report from inside the buffer step (out of memory there): it goes to the log only, so
    // the failing step is not entered again, and no callback runs while the print lock is held.
    GUI_AppendToLog(text);
    return 1;
  }
  SYNC_EnterCriticalSectionDefine(&GUI_PrintLock.value.Section, "GUI_PrintColorDefine");
  GUI_FormLogFileName();
  GUI_AddingText = 1;
  GUI_AddText(text, colour);
  GUI_AddingText = 0;
  SYNC_LeaveCriticalSectionDefine(&GUI_PrintLock.value.Section, "GUI_PrintColorDefine");
  if (GUI_CallBacksRunning) return 1;
  GUI_CallBacksRunning = 1;
  {
    MEM_ReadAccessArrayClass<GUI_OutputCallback> callbacks(&GUI_CallBacks.value, "GUI_PrintColorDefine");
    // Indexes, not a pointer into the storage: a callback may install or remove callbacks.
    for (uint32_t i = 0; i < callbacks.GetCount(); i++) callbacks[i](text, colour);
  }
  GUI_CallBacksRunning = 0;
  return 1;
}

uint32_t GUI_AppendToLog(const char *text) {
  if (!text) return 0;
  SYNC_EnterCriticalSectionDefine(&GUI_PrintLock.value.Section, "GUI_AppendToLog");
  GUI_FormLogFileName();
  uint32_t result = GUI_WriteLog(text, strlen(text), false);
  SYNC_LeaveCriticalSectionDefine(&GUI_PrintLock.value.Section, "GUI_AppendToLog");
  return result;
}

uint32_t GUI_CloseLog() {
  std::lock_guard<std::mutex> hold(GUI_LogLock);
  GUI_CloseLogFile();
  return 1;
}

uint32_t GUI_InstallCallBack(GUI_OutputCallback callback) {
  if (!callback) {
    ERR_PushMessage(ERR_Error, ERR_Developer, "No valid callback.\n");
    return 0;
  }
  MEM_WriteAccessArrayClass<GUI_OutputCallback> callbacks(&GUI_CallBacks.value, "GUI_InstallCallBack");
  if (!callbacks.Append(callback)) {
    callbacks.Close();
    ERR_PushMessage(ERR_Error, ERR_Developer, "Failed to add callback entry.\n");
    return 0;
  }
  return 1;
}

uint32_t GUI_RemoveCallBack(GUI_OutputCallback callback) {
  MEM_WriteAccessArrayClass<GUI_OutputCallback> callbacks(&GUI_CallBacks.value, "GUI_RemoveCallBack");
  uint32_t index = callbacks.Find(callback);
  if (index == MEM_NotFound || !callbacks.Delete(index)) {
    callbacks.Close();
    ERR_PushMessage(ERR_Error, ERR_Developer, "Failed to remove callback entry.\n");
    return 0;
  }
  return 1;
}

uint32_t GUI_SimplePrint(const char *text) {
  int written = printf("\r%s", text ? text : "");
  return written < 0 ? 0 : (uint32_t)written;
}

uint32_t GUI_PrintDirectDefine(const char *text) {
  if (FILE *file = fopen("kernel.txt", "a")) {
    if (text) fwrite(text, 1, strlen(text), file);
    fclose(file);
  }
  return 1;
}

uint32_t GUI_AddText(const char *text, uint32_t colour) {
  if (!text) return 1;
  size_t length = strlen(text);
  // Pieces are written straight from the text; only a text with backspaces needs a copy in
  // which the current piece is rebuilt.
  if (!memchr(text, 8, length)) {
    size_t start = 0;
    for (size_t i = 0; i < length; i++) {
      if (text[i] == '\n') {
        GUI_AddTextLine(text + start, (uint32_t)(i - start), colour);
        GUI_AddNewLine();
        start = i + 1;
      } else if (text[i] == '\r') {
        if (i > start) GUI_AddTextLine(text + start, (uint32_t)(i - start), colour);
        GUI_ResetColumn();
        start = i + 1;
      }
    }
    if (length > start) GUI_AddTextLine(text + start, (uint32_t)(length - start), colour);
    return 1;
  }
  char *piece = (char *)MEM_GetMem((uint32_t)length + 1);
  if (!piece) return 1;
  uint32_t count = 0;  // characters in the current piece
  for (size_t i = 0; i < length; i++) {
    char character = text[i];
    if (character == 8) {
      if (count > 0) count--;
    } else if (character == '\n') {
      GUI_AddTextLine(piece, count, colour);
      GUI_AddNewLine();
      count = 0;
    } else if (character == '\r') {
      if (count > 0) GUI_AddTextLine(piece, count, colour);
      GUI_ResetColumn();
      count = 0;
    } else {
      piece[count++] = character;
    }
  }
  if (count > 0) GUI_AddTextLine(piece, count, colour);
  MEM_FreeMem(&piece);
  return 1;
}

uint32_t GUI_AddTextLine(const char *text, uint32_t length, uint32_t colour) {
  MEM_WriteAccessArrayClass<GUI_TextLine> buffer(GUI_TextBufferPtr, "GUI_AddTextLine");
  if (buffer.GetCount() == 0 && !GUI_AddNewLine()) return 0;
  GUI_TextLine &line = buffer[buffer.GetCount() - 1];
  uint64_t size = (uint64_t)GUI_Column + length + 1;
  char *grown = size <= 0xFFFFFFFFu ? (char *)MEM_ReGetMem(&line.text, (uint32_t)size) : nullptr;
  if (!grown) {
    buffer.Close();
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Insufficient memory for new string.\n");
    return 0;
  }
  line.text = grown;
  MEM_MemCopy(grown + GUI_Column, text, length);
  grown[GUI_Column + length] = 0;
  GUI_Column += length;
  line.colour = colour;
  return 1;
}

uint32_t GUI_AddNewLine() {
  MEM_WriteAccessArrayClass<GUI_TextLine> buffer(GUI_TextBufferPtr, "GUI_AddNewLine");
  uint32_t logged = 1;
  if (buffer.GetCount() > 0) {
    const char *completed = buffer[buffer.GetCount() - 1].text;
    logged = GUI_WriteLog(completed, strlen(completed), true);
  }
  GUI_DropOldestLines(buffer);
  char *text = (char *)MEM_GetMem(1);
  if (!text) {
    buffer.Close();
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Insufficient memory for text line.\n");
    return 0;
  }
  text[0] = 0;
  if (!buffer.Append(GUI_TextLine{0, text})) {
    MEM_FreeMem(&text);
    buffer.Close();
    ERR_PushMessage(ERR_Error, ERR_Administrator, "Failed to add new text line.\n");
    return 0;
  }
  GUI_Column = 0;
  return logged;
}

uint32_t GUI_ResetColumn() {
  MEM_WriteAccessArrayClass<GUI_TextLine> buffer(GUI_TextBufferPtr, "GUI_ResetColumn");
  GUI_Column = 0;
  return 1;
}

uint32_t GUI_Cleanup() {
  {
    MEM_WriteAccessArrayClass<GUI_TextLine> buffer(GUI_TextBufferPtr, "GUI_Cleanup");
    for (uint32_t i = 0; i < buffer.GetCount(); i++) MEM_FreeMem(&buffer[i].text);
    GUI_DroppedLines += buffer.GetCount();
    buffer.Clear();
    GUI_Column = 0;
  }
  MEM_WriteAccessArrayClass<GUI_OutputCallback> callbacks(&GUI_CallBacks.value, "GUI_Cleanup");
  callbacks.Clear();
  GUI_CloseLog();
  return 1;
}
