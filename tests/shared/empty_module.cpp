// A module with the class glue but neither classes nor methods, linked into the glue tests' program.
#include "glue_modules.h"

MODULE_BEGIN_CLASSES
MODULE_END_CLASSES
MODULE_BEGIN_METHODS
MODULE_END_METHODS
MODULE_NO_EXPORTS
MODULE_NO_IMPORTS
MODULE_DEFINE_CLASSES("glueempty", nullptr, nullptr, nullptr)
