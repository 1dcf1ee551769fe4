// A module that declares a class before its parent, linked into the glue tests' program.
#include "glue_modules.h"

namespace {
uint32_t Startup() { return 1; }
}  // namespace

MODULE_BEGIN_CLASSES
MODULE_CLASS(GlueLateChildClass, "GlueLateParentClass")
MODULE_CLASS(GlueLateParentClass, "")
MODULE_CLASS(GlueLoneClass, "")
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_END_METHODS
MODULE_NO_EXPORTS
MODULE_NO_IMPORTS
MODULE_DEFINE_CLASSES("gluedisorder", Startup, nullptr, nullptr)
