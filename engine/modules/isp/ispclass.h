// IspClass: the class of every object in which script text is evaluated, its method handlers and the raw answer of BinEvaluate.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"
#include "modules/objsys/block/block.h"

struct OBJSYS_ClassRecord;
struct OBJSYS_ObjectRecord;

// Columns of a tab in the line and column of the error text "Error at line <l> col <c>\n".
enum : uint32_t { ISP_MethodTabWidth = 8 };

// The tag that opens a NetEvaluate answer: a receiver that finds these four bytes in front of a
// longer payload takes the text behind them as a String.
inline constexpr uint8_t ISP_NetEvaluateTag[4] = {0x00, 0xFE, 'E', 'v'};

// Create clears the whole record; Startup sets its context up (the class members of the nearest
// class of the object's chain that has any, an empty store, the global context as parent);
// Cleanup releases the context. The text methods take their argument as the zero-terminated
// text of the block, which must end inside the payload, and evaluate in the object's own context
// at the level of their caller.
uint32_t IspClass_Create(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                         OBJSYS_MethodBlock *block);
uint32_t IspClass_Remove(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                         OBJSYS_MethodBlock *block);
uint32_t IspClass_MethodList(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                             OBJSYS_MethodBlock *block);
uint32_t IspClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block);
uint32_t IspClass_Cleanup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                          OBJSYS_MethodBlock *block);
// Prints the text, as ISP_PrintForLevel does for the caller's level.
uint32_t IspClass_Print(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                        OBJSYS_MethodBlock *block);
// Answers the full form of the parsed text, not evaluated.
uint32_t IspClass_ToExpression(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                               OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
// Answers the full form of the result.
uint32_t IspClass_StringEvaluate(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
// Answers the tag and the result written for reading back.
uint32_t IspClass_NetEvaluate(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
// Answers the numbers of the result as a raw block (empty for a text that does not parse).
uint32_t IspClass_BinEvaluate(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
// Prints a line feed, a blank, the result and a line feed (the result as ISP_PrintForLevel
// shows it for the caller's level).
uint32_t IspClass_ConEvaluate(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                              OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);

// Prints the text with the colour for a caller or an evaluation at the level. Below the system
// level every control character other than line feed and tab is written as a visible escape
// ("\r", "\b", "\a", "\f", "\v", others as "\x1B"), so that such text can neither move back
// over nor erase what the text output already shows. At the system level the text goes as it is.
uint32_t ISP_PrintForLevel(uint32_t colour, const char *text, uint32_t level);
// The text as ISP_PrintForLevel writes it below the system level: a new text that the caller
// frees with MEM_FreeMem; null when out of memory.
char *ISP_VisibleControlText(const char *text);

// The raw answer "BinEvaluate": the header (level 0, answer bit clear) and one 4-byte
// little-endian value per number of the expression, depth first, a node before its arguments: a
// True 1, a False 0, an Integer its value, a Real its value as a 32-bit float. 1 with the block
// in *block, which the caller releases with OBJSYS_ReleaseBlock; 0 after a report with *block
// null.
uint32_t ISP_BuildDynamicRawBlock(const ISP_Expression *expression, OBJSYS_MethodBlock **block);
// Enlarges the block by size bytes behind its payload (the payload length is not changed). 0
// after a report when memory runs out: the block is then freed and *block null.
uint32_t ISP_DynamicGrowBlock(OBJSYS_MethodBlock **block, uint32_t size);
