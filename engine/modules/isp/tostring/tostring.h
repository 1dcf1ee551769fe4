// The printers' shared steps: full form into a builder, quoted strings, raw data, the print wrappers' printers, text for reading back.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

// How atoms are written. For display: Reals in the builder's fixed-point form (six digits after
// the point, cut, padded by PaddedForm), symbols by their names, and the key argument of Get and
// Encode as <key>. For reading back (data that is parsed again): Reals with as many digits as give
// the same double, always with a point or an exponent so that they read as Reals (padded by
// PaddedForm too, never cut), and a symbol whose name is no plain name as ToSymbol["name"], which
// the parser reads as that symbol, never as code.
enum : uint32_t { ISP_PrintDisplay = 0, ISP_PrintReadBack = 1 };

// Appends the full form of the expression. 0 only when the expression itself is a print wrapper
// without an argument (after the report); 1 otherwise. The context is handed to the tree printer.
uint32_t ISP_ToStringFullForm(const ISP_Expression *expression, OBJSYS_ObjectIdClass *context,
                              GUI_StringClass *builder);
uint32_t ISP_ToStringFullFormMode(const ISP_Expression *expression, OBJSYS_ObjectIdClass *context,
                                  GUI_StringClass *builder, uint32_t mode);
// ISP_ToString with the atoms written for reading back.
uint32_t ISP_ToStringReadBack(const ISP_Expression *expression, char **text);
// ISP_AtomToString in the mode.
uint32_t ISP_AtomToStringMode(const ISP_Expression *expression, GUI_StringClass *builder, const char *prefix,
                              uint32_t mode);
// The position (from 1) of the argument that holds a key in a call of the expression's head: 2
// for Get, 3 for Encode; 0 for every other expression. A key is never printed for display.
uint32_t ISP_KeyArgumentPosition(const ISP_Expression *expression);
// What a key shows where it would be printed.
extern const char ISP_HiddenKeyText[];

// Appends the text in double quotes, with backslash escapes for the backslash, the double quote
// and the control characters \r \f \v \n \t \b \a; every other byte as it is. 1.
uint32_t ISP_QuoteString(const char *text, GUI_StringClass *builder);
// Appends Raw[head name,"HEX"] (or Raw[head name,Private] under a Private head). 1.
uint32_t ISP_RawToString(const ISP_Expression *atom, GUI_StringClass *builder);

// The printers of the TreeForm and PaddedForm wrappers, installed by the unit that has them.
// Until they are, TreeForm[x] and PaddedForm[x, ...] print as ordinary compounds.
typedef uint32_t (*ISP_TreeFormPrinter)(const ISP_Expression *expression, OBJSYS_ObjectIdClass *context,
                                        GUI_StringClass *builder, const char *prefix, uint32_t mode);
// Reads a PaddedForm's options, from its first option (null when there is none), into the
// builder's width and zero fill.
typedef uint32_t (*ISP_PaddedFormReader)(const ISP_Expression *firstOption, GUI_StringClass *builder);
// Each installs its printer (null removes it) and returns the one installed before.
ISP_TreeFormPrinter ISP_SetTreeFormPrinter(ISP_TreeFormPrinter printer);
ISP_PaddedFormReader ISP_SetPaddedFormReader(ISP_PaddedFormReader reader);

// The tree form and the padded form.
// Appends the tree form of the expression, one argument a line: every line begins with the
// prefix, followed by the option Tabbing once per level of nesting, and lines are broken with
// the option NewLine; the first line starts where the builder's text ends. 0 only when the
// expression itself is a print wrapper without an argument (after the report); 1 otherwise.
uint32_t ISP_ToStringTreeForm(const ISP_Expression *expression, OBJSYS_ObjectIdClass *context, GUI_StringClass *builder,
                              const char *prefix);
// The same with the atoms written in the mode (the tree printer that the full form hands TreeForm to).
uint32_t ISP_ToStringTreeFormMode(const ISP_Expression *expression, OBJSYS_ObjectIdClass *context,
                                  GUI_StringClass *builder, const char *prefix, uint32_t mode);
// The options of the tree printer, read afresh by every tree; the defaults are two blanks and a
// carriage return with a line feed. Set copies the text (null restores the default). Get gives
// a new copy that the caller frees with MEM_FreeMemDefine, or null when memory ran out.
uint32_t ISP_SetTabbing(const char *text);
uint32_t ISP_SetNewLine(const char *text);
char *ISP_GetTabbing();
char *ISP_GetNewLine();

// The widest field PaddedForm pads to: a larger width is taken as this one, a negative as none.
enum : uint32_t { ISP_PaddedFormMaxWidth = 1024 };
// Reads PaddedForm's options, from its first option (the width, an Integer; null when there is
// none) and an optional True or False for the zero fill, into the builder. 0 after the report of
// a missing or wrong option; a width read before a wrong zero-fill option stays set.
uint32_t ISP_SetPaddedForm(const ISP_Expression *firstOption, GUI_StringClass *builder);
// Appends a Real for display with the builder's width and zero fill: six digits after the point,
// cut; a number shorter than the width is padded in front (zeros after the sign with zero fill),
// a longer one loses fraction digits down to the first, never an integer digit.
void ISP_AddDisplayReal(GUI_StringClass &builder, double value);
// Appends the text padded in front to the builder's width (zeros after a leading minus sign with
// zero fill); a text as long as the width or longer is appended whole.
void ISP_AddPadded(GUI_StringClass &builder, const char *text, uint32_t length);
