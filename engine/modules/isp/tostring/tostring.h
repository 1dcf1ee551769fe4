// The printers' shared steps: full form into a builder, quoted strings, raw data, the print wrappers' printers, text for reading back.
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"

// How Reals are written. For display: the builder's fixed-point form (six digits after the
// point, cut, padded by PaddedForm). For reading back (data that is parsed again): as many digits
// as give the same double, always with a point or an exponent so that it reads as a Real.
enum : uint32_t { ISP_PrintDisplay = 0, ISP_PrintReadBack = 1 };

// Appends the full form of the expression. 0 only when the expression itself is a print wrapper
// without an argument (after the report); 1 otherwise. The context is handed to the tree printer.
uint32_t ISP_ToStringFullForm(const ISP_Expression *expression, OBJSYS_ObjectIdClass *context,
                              GUI_StringClass *builder);
uint32_t ISP_ToStringFullFormMode(const ISP_Expression *expression, OBJSYS_ObjectIdClass *context,
                                  GUI_StringClass *builder, uint32_t mode);
// ISP_ToString with Reals written for reading back.
uint32_t ISP_ToStringReadBack(const ISP_Expression *expression, char **text);

// Appends the text in double quotes, with backslash escapes for the backslash, the double quote
// and the control characters \r \f \v \n \t \b \a; every other byte as it is. 1.
uint32_t ISP_QuoteString(const char *text, GUI_StringClass *builder);
// Appends Raw[head name,"HEX"] (or Raw[head name,Private] under a Private head). 1.
uint32_t ISP_RawToString(const ISP_Expression *atom, GUI_StringClass *builder);

// The printers of the TreeForm and PaddedForm wrappers, installed by the unit that has them.
// Until they are, TreeForm[x] and PaddedForm[x, ...] print as ordinary compounds.
typedef uint32_t (*ISP_TreeFormPrinter)(const ISP_Expression *expression, OBJSYS_ObjectIdClass *context,
                                        GUI_StringClass *builder, const char *prefix);
// Reads a PaddedForm's options, from its first option (null when there is none), into the
// builder's width and zero fill.
typedef uint32_t (*ISP_PaddedFormReader)(const ISP_Expression *firstOption, GUI_StringClass *builder);
// Each installs its printer (null removes it) and returns the one installed before.
ISP_TreeFormPrinter ISP_SetTreeFormPrinter(ISP_TreeFormPrinter printer);
ISP_PaddedFormReader ISP_SetPaddedFormReader(ISP_PaddedFormReader reader);
