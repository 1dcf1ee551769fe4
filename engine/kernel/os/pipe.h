// The platform's named pipes, for the interface module: the modules reach the pipe unit
// through this header, as they reach the windows through os.h.
#pragma once
#include "platform/pipe/pipe.h"
