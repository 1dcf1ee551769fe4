// Script files: Get, Put, Evaluate and FileSyntaxQ, the file evaluation that Get does for other modules too, and the script directory that relative names are taken in.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

// Reads, unscrambles (with the key), parses and evaluates the script file in the context, one
// level deeper than depth, so that the recursion limit bounds files that read themselves. A
// relative path is taken relative to the directory of the script being evaluated on this thread
// (the process's current directory outside one). While the file is parsed and evaluated, its own
// directory is this thread's script directory. The value, which the caller owns (a static node
// is not to be freed), or null after the reports.
ISP_Expression *ISP_EvaluateFileDef(const char *path, OBJSYS_ObjectIdClass *context, uint32_t depth, uint32_t key);

// Where the language's file built-ins take relative names: the process's current directory is
// shared by every thread and never changed for a script; instead, while a script file is
// evaluated, names are taken relative to that file's directory, on the thread that evaluates it.
// The absolute directory of the innermost file being evaluated on this thread, or null.
const char *ISP_GetScriptDirectory();
// The name as the kernel's file functions are to be given it: relative to the script directory
// when there is one and the name is relative, else the name itself. A new text that the caller
// frees; null after the allocator's report.
char *ISP_ResolveScriptPath(const char *name);
// Makes the absolute directory the script directory of the innermost file being evaluated on this
// thread, for the rest of that file (SetDirectory inside a script). 0 outside a file, for a
// relative directory and when no copy can be had.
uint32_t ISP_ChangeScriptDirectory(const char *directory);
// Parses and evaluates the text in the context as ISP_EvaluateStringVoid does, with the absolute
// directory as this thread's script directory meanwhile: relative names in text that comes
// without a file of its own (a scene server's ClientLoad) are taken there, and the process's
// current directory is left alone. A null or relative directory changes nothing. 0 when the text
// did not parse.
uint32_t ISP_EvaluateStringVoidIn(const char *text, OBJSYS_ObjectIdClass *context, const char *directory);

uint32_t ISP_EvaluateGet(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluatePut(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateEvaluate(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
uint32_t ISP_EvaluateFileSyntaxQ(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth);
