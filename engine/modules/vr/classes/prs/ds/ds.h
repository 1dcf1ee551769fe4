// The sound client of a placed scene object: its Startup binds the placement level's block.
#pragma once
#include "modules/vr/client/level.h"

// The parent class's Startup (which connects the client), then the Prs level's start-up: a
// private block for a server on another machine ("Prs_StartupObject, Failed to allocate client
// interface data.\n" when it cannot be had), then StartupObject.
CLN_LEVEL_HANDLER(PrsDsClientClass_Startup);
