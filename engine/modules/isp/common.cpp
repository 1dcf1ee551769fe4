// Module data and messages that every unit of the language shares.
#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "modules/isp/isp_internal.h"

// All four fields are zero.
OBJSYS_ObjectIdClass ISP_GlobalContextId = {0, 0, 0, 0};

// The caller passes its own unit, line and function, so the report points there. "CompileSet" with
// "2" gives "CompileSet, Wrong number of arguments. (2 expected)".
uint32_t ISP_WrongNumberOfArgumentsDefine(const char *sourceUnit, uint16_t line, const char *function, const char *name,
                                          const char *expected) {
  GUI_StringClass text;
  text.AddString(name).AddString(", Wrong number of arguments. (").AddString(expected).AddString(" expected)\n");
  return ERR_PushMessageDefine(sourceUnit, line, function, ERR_Error, ERR_User, text.GetData());
}
