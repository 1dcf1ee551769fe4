// The platform's input devices, for the input device module: the modules reach the input unit
// through this header, as they reach the windows through os.h.
#pragma once
#include "platform/input/input.h"
