// The platform's wave input, for the audio-input module: the modules reach the wave unit
// through this header, as they reach the sound devices through sound.h.
#pragma once
#include "platform/wave/wave.h"
