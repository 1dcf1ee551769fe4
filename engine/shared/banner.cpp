// The banner every module prints when it starts and when it is cleaned up.
#include "shared/module.h"
#include "kernel/gui/gui.h"
#include "kernel/gui/guistring.h"

void MODULE_PrintBanner(const char *moduleName, const char *what) {
  GUI_StringClass text;
  text.AddChar('[').AddString(moduleName).AddString("] ").AddString(what).AddString(" ...\n");
  GUI_PrintColorDefine(0, text.GetData() ? text.GetData() : "");
}
