// The "time" module: a descriptor and its banners, nothing else.
#include "kernel/gui/gui.h"
#include "shared/module.h"

namespace {

uint32_t TimeStartup() {
  GUI_PrintColorDefine(0, "[time] startup ...\n");
  return 1;
}

uint32_t TimeCleanup() {
  GUI_PrintColorDefine(0, "[time] cleanup ...\n");
  return 1;
}

}  // namespace

MODULE_NO_EXPORTS
MODULE_DEFINE("time", TimeStartup, nullptr, TimeCleanup)
