// The "time" module: a descriptor and its banners, nothing else.
#include "shared/module.h"

namespace {

uint32_t TimeStartup() {
  MODULE_PrintBanner("time", "startup");
  return 1;
}

uint32_t TimeCleanup() {
  MODULE_PrintBanner("time", "cleanup");
  return 1;
}

}  // namespace

MODULE_NO_EXPORTS
MODULE_NO_IMPORTS
MODULE_DEFINE("time", TimeStartup, nullptr, TimeCleanup)
