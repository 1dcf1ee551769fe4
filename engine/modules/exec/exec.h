// The "exec" module: it owns no object and no class; its start-up and clean-up have the console run the
// installation's resource command files "../../../resource/startup.cmd" and "../../../resource/cleanup.cmd".
#pragma once
#include <cstdint>

// Each sends its one command line; 0 only when the shell could not take the line at all (its
// exec buffer could not be made or removed). A missing console, a missing file or a failing
// command in it is reported by the shell and the console, and the step still succeeds.
uint32_t EXEC_Startup();
uint32_t EXEC_Cleanup();
