// Text output: the print path to the text-line buffer, the text log and the output callbacks.
#pragma once
#include <cstdint>

template <class T>
class MEM_ArrayClass;

// Called with every printed text and its colour number; the result is ignored.
typedef uint32_t (*GUI_OutputCallback)(const char *text, uint32_t colour);

// One line of the text-line buffer. The text is the line's own block of kernel memory, sized
// to the text and its terminating zero.
struct GUI_TextLine {
  uint32_t colour;
  char *text;
};

// The buffer keeps at most this many lines; when a new line would pass it, the oldest
// GUI_TextLineDropCount lines are released first (every line has been logged by then).
enum : uint32_t { GUI_MaxTextLines = 10000, GUI_TextLineDropCount = 1000 };

// The text-line buffer, oldest line first; the last line is the one printing writes to.
// Readers (the text window) take its read guard.
extern MEM_ArrayClass<GUI_TextLine> *const GUI_TextBufferPtr;
// How many lines the buffer has released since the process started; read under the buffer's
// guard together with its count, it tells a reader by how much the line numbers moved down.
uint64_t GUI_GetDroppedLineCount();

uint32_t GUI_PrintColorDefine(uint32_t colour, const char *text);
uint32_t GUI_InstallCallBack(GUI_OutputCallback callback);
uint32_t GUI_RemoveCallBack(GUI_OutputCallback callback);
uint32_t GUI_SimplePrint(const char *text);
uint32_t GUI_PrintDirectDefine(const char *text);
uint32_t GUI_AddText(const char *text, uint32_t colour);
uint32_t GUI_AddTextLine(const char *text, uint32_t length, uint32_t colour);
uint32_t GUI_AddNewLine();
uint32_t GUI_ResetColumn();
uint32_t GUI_Cleanup();

// Appends one text, literally, to the text log of the current instance without touching the
// buffer or the callbacks (the message box and nested failure reports use it); 1 when written.
uint32_t GUI_AppendToLog(const char *text);

// Closes the text log that printing holds open; the next completed line opens it again (for
// appending). The kernel's start-up calls it before it truncates the log.
uint32_t GUI_CloseLog();
