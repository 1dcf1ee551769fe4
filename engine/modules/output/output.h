// The "output" module: OutputClass and the object "~/Output", the parent of the text window, the
// audio object and the graphics object.
#pragma once
#include <cstdint>

struct MODULE_ClassGlueRecord;

// The module's class, methods and (empty) exports, as the module registers them.
const MODULE_ClassGlueRecord *OUTPUT_GetModuleTables();

// The module's own start-up and clean-up: add "~/Output" and delete it with what is under it.
uint32_t OUTPUT_Startup();
uint32_t OUTPUT_Cleanup();
