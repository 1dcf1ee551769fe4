// Composition of the module system's reports: every report names its source unit as
// "extern/extern" (the drivers name their own).
#pragma once
#include <string>
#include "kernel/error/error.h"

// The value in double-quote characters.
inline std::string EXT_Quote(const char *text) { return std::string("\"") + (text ? text : "") + "\""; }

#define EXT_Report(unit, type, level, text) \
  ERR_PushMessageDefine((unit), (uint16_t)__LINE__, __func__, (type), (level), std::string(text).c_str())
#define EXT_Push(type, level, text) EXT_Report("extern/extern.cpp", type, level, text)
