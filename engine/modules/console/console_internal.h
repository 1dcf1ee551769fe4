// The console object's record and the functions that the console's units share.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/memory/contain/contain.h"
#include "modules/isp/intrface/interfaceclass.h"
#include "modules/objsys/class/class.h"
#include "modules/shell/shell.h"

// The console object: the IspInterfaceClass part, then the console's own fields. Every text is
// a zero-terminated text from the kernel allocator that the object owns; Create zeroes the record.
struct ConsoleClass_Record {
  IspInterfaceClass_Record Isp;
  SHL_ExecBuffer ExecBuffer;          // pending command text; typed lines are appended to it
  OBJSYS_ObjectIdClass CurrentObject;  // start object of typed lines and of files run by "Exec"
  uint32_t Repeater;                  // 1: held keys repeat
  char *ObjectPath;                   // the current object's absolute path, or "Unknown"; the prompt shows it
  char *Line;                         // what has been typed so far
  char *PreviousLine;                 // the last non-empty line entered, as it was shown ("<password>")
  uint32_t Shift;                     // pressed flag of the last Shift key event
  uint32_t Alt;                       // pressed flag of the last Alt key event
  char *CompletionPath;               // the three parts of the line that the last completion started from
  char *CompletionMethod;
  char *CompletionArguments;
  uint32_t CompletionActive;
  uint32_t CompletionIndex;           // the candidate now shown
  MEM_ArrayClass<char *> *Candidates;  // method-name rests offered by completion, with its own lock
  char *Pending;                      // what the last Enter left pending in the exec buffer
};

// Replaces the text in *slot with a copy of text (the old one is freed); 1, or 0 when out of
// memory (the slot keeps its text).
uint32_t CON_SetText(char **slot, const char *text);
void CON_FreeText(char **slot);

// The prompt routine: 1 draw, 2 draw after an erase, 3 execute the line, 4 nothing more,
// 5 withdraw from the exec buffer what the last Enter left there. It clears the completion flag
// first. 1.
uint32_t CON_Prompt(ConsoleClass_Record *console, uint32_t mode);
// Tab: starts or advances a completion; 1 when one was set up or advanced.
uint32_t CON_AutoComplete(ConsoleClass_Record *console);
uint32_t CON_SetCompletion(ConsoleClass_Record *console);
// Frees every candidate text; called under the list's write guard.
void CON_ClearCandidates(MEM_WriteAccessArrayClass<char *> *guard);

// The exec buffer's text as the console may show and keep it: every command of it (ended by ";"
// outside quotes and comments, as the shell ends it) whose method is SetPassword, LogIn or
// CheckIn shows "<password>" in place of its arguments, the unfinished last one included.
std::string CON_MaskCommands(const std::string &text);
// What the console shows and keeps of a line entered behind the pending text of its exec buffer:
// the command is masked as the buffer joins it, so that a password on a line of its own is
// masked too; the part of the joined form that follows what the pending text alone shows.
std::string CON_MaskLine(const char *pending, const std::string &line);
// Removes the exec buffer; text still pending in it is reported as the shell reports it, masked.
uint32_t CON_RemoveExecBuffer(SHL_ExecBuffer *buffer);

// The words of a text by the rules of the object system's argument lists (blanks separate
// words, a double-quoted part is one word, a backslash makes the next character ordinary),
// whatever its length.
std::vector<std::string> CON_SplitWords(const char *text);

// The script functions "Pressed" and "Released" of the console's context.
uint32_t CON_PressedFunc(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);
uint32_t CON_ReleasedFunc(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *data);

// Method handlers.
#define CON_HANDLER(name)                                                                                     \
  uint32_t ConsoleClass_##name(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord, \
                               OBJSYS_MethodBlock *block)
CON_HANDLER(Create);
CON_HANDLER(Remove);
CON_HANDLER(MethodList);
CON_HANDLER(Startup);
CON_HANDLER(Update);
CON_HANDLER(Cleanup);
CON_HANDLER(SetLayout);
CON_HANDLER(ChangeObject);
CON_HANDLER(Exec);
CON_HANDLER(Print);
CON_HANDLER(Repeater);
CON_HANDLER(Pause);
