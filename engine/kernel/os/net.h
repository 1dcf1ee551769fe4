// The platform's sockets, name services and socket events, for the network drivers: the modules
// reach the net unit through this header, as they reach the windows through os.h.
#pragma once
#include "platform/net/net.h"
