// The "audio" module: AudioClass and the object "~/Output/Audio", a plain node under the output
// object that nothing else of the engine addresses.
#pragma once
#include <cstdint>

struct MODULE_ClassGlueRecord;

// The module's class, methods and (empty) exports, as the module registers them.
const MODULE_ClassGlueRecord *AUDIO_GetModuleTables();

// The module's own start-up and clean-up: add "~/Output/Audio" and delete it.
uint32_t AUDIO_Startup();
uint32_t AUDIO_Cleanup();
