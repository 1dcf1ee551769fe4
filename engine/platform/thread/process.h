// Starting outside programs: spawn-and-wait with an argument vector, and command lines run
// through the user's shell.
#pragma once
#include <cstdint>

// Starts the program at path with the given null-terminated argument vector (argument zero
// included) and the process environment, and waits for its end. 1 and its exit status
// (the exit code, or 128 + the signal number) when it ran; 0 when it could not be started. With a
// directory the program starts in it (0 when it cannot be entered).
uint32_t PLAT_SpawnWait(const char *path, const char *const arguments[], int32_t *exitStatus,
                        const char *directory = nullptr);

// Runs the command line through "$SHELL -c" ("/bin/sh" when SHELL is unset or empty) and
// waits for it. 1 and the shell's exit status when the shell ran; 0 when it could not.
uint32_t PLAT_RunCommandLine(const char *commandLine, int32_t *exitStatus, const char *directory = nullptr);

// Ends the process at once with the exit code, without clean-up: no exit handler or static
// destructor runs.
[[noreturn]] void PLAT_ExitAtOnce(int32_t exitCode);
