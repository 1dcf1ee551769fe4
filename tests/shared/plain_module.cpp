// A module without classes, linked into the glue tests' program.
#include "glue_modules.h"

uint32_t GluePlainValue = 7;
uint32_t GluePlainStarts = 0;

namespace {
uint32_t Startup() {
  GluePlainStarts++;
  return 1;
}
uint32_t Cleanup() { return 1; }
}  // namespace

MODULE_BEGIN_EXPORTS
MODULE_EXPORT(GluePlainValue)
MODULE_END_EXPORTS
MODULE_NO_IMPORTS
MODULE_DEFINE("glueplain", Startup, nullptr, Cleanup)
