// The platform's sound devices, for the sound client module: the modules reach the sound unit
// through this header, as they reach the windows through os.h.
#pragma once
#include "platform/sound/sound.h"
