// The "text" module: TextClass, the common base class of text outputs, derived from the
// language's IspInterfaceClass and adding nothing to it.
#pragma once
#include <cstdint>

struct MODULE_ClassGlueRecord;

// The module's class, methods and (empty) exports, as the module registers them.
const MODULE_ClassGlueRecord *TEXT_GetModuleTables();
