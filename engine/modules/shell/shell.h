// The shell: command lines and exec buffers, message files, the alias and variable lists and the Shell object.
#pragma once
#include <atomic>
#include <cstdint>

#include "modules/objsys/block/block.h"
#include "modules/objsys/objectid/objectid.h"

struct OBJSYS_ObjectRecord;
struct OBJSYS_ClassRecord;
struct MODULE_ClassGlueRecord;

// The module's class ShellClass, its methods and the module's exports, as the module registers them.
const MODULE_ClassGlueRecord *SHL_GetModuleTables();

// The pending text of an exec buffer: a heap text ending in a zero byte, null once removed.
typedef char *SHL_ExecBuffer;

// Deepest nesting of command lines (alias expansions), most variable passes per command, the
// piece of a message file read at a time, and the deepest nesting of message files on one thread.
enum : uint32_t { SHL_MaxNesting = 16, SHL_MaxVarPasses = 16, SHL_FilePieceSize = 1024, SHL_MaxFileDepth = 32 };

// The Shell object's id: zero until start-up, then the Root's id, then the Shell object's id.
extern OBJSYS_ObjectIdClass SHL_ShellObjectId;
// How many method calls made by the shell are running right now (nested calls count each).
extern std::atomic<uint32_t> SHL_ShellActive;

// Exec buffers. A start object or caller id of null means the Root object. Simulate 1 parses,
// substitutes and expands but calls nothing. Level is the caller's access level (0 or 1).
uint32_t SHL_CreateExecBufferDefine(SHL_ExecBuffer *buffer, const char *file, uint16_t line);
#define SHL_CreateExecBuffer(buffer) SHL_CreateExecBufferDefine(buffer, __FILE__, __LINE__)
uint32_t SHL_AddExecBufferSimulate(SHL_ExecBuffer *buffer, OBJSYS_ObjectIdClass *start, OBJSYS_ObjectIdClass *caller,
                                   const char *text, uint32_t depth, uint32_t simulate, uint32_t level);
uint32_t SHL_RemoveExecBuffer(SHL_ExecBuffer *buffer);
// Frees the buffer without reporting what it still holds: for an owner that has taken that text
// over into a buffer of its own. 1, or 0 for a null pointer.
uint32_t SHL_DiscardExecBuffer(SHL_ExecBuffer *buffer);
uint32_t SHL_FlushExecBuffer(SHL_ExecBuffer *buffer);

// One command line (no ";"): variables, aliases, then the method call.
uint32_t SHL_ExecMessageSimulate(OBJSYS_ObjectIdClass *start, OBJSYS_ObjectIdClass *caller, const char *line,
                                 uint32_t depth, uint32_t simulate, uint32_t level);
// Splits a command line into three new texts (freed by the caller with MEM_FreeMem).
uint32_t SHL_ParseMessage(const char *line, char **path, char **method, char **arguments);
// The expansion of an alias with the command's path and argument text, a new text.
uint32_t SHL_CreateAliasMessage(const char *path, const char *aliasText, const char *arguments, char **out);
// Resolves the path and calls the method synchronously; the method's result (1 for an empty
// method name, 0 for a path that does not resolve or a call that failed).
uint32_t SHL_ExecMessage(OBJSYS_ObjectIdClass *start, OBJSYS_ObjectIdClass *caller, const char *path,
                         const char *method, const char *arguments, uint8_t level);
// Runs a message file at level 1 with its directory as current directory; 0 only when the file
// could not be run (its lines report their own failures).
uint32_t SHL_ExecMessageFile(OBJSYS_ObjectIdClass *start, OBJSYS_ObjectIdClass *caller, const char *fileName);

// Module entry points: the text runs at level 0 as the Shell object, from the Root object or
// from the given start object; 0 when a command of it failed.
uint32_t SHL_CallMessageDefine(const char *text);
uint32_t SHL_CallMessageObjectIdDefine(OBJSYS_ObjectIdClass *start, const char *text);
// Resolves the path from the Root object.
uint32_t SHL_GetObjectDefine(OBJSYS_ObjectIdClass *out, const char *path);

// Variable substitution over one pass: 1 when a reference was replaced. The new text goes to out.
uint32_t SHL_SubstituteVars(const char *text, char **out);

// The module's own start-up and clean-up.
uint32_t SHL_Startup();
uint32_t SHL_Cleanup();
