// Work of a script setter for the thread that runs the frames: run at once there, or handed to it and waited for.
#pragma once
#include <cstdint>

struct OBJSYS_ObjectRecord;

// Runs work with the object on the frame thread: at once when called there, else at the start of
// the next frame while the caller waits, at most the synchronous-call time-out; then the report
// "<function>, The frame thread did not take the work in time.\n" and 0. The work's answer once
// it ran.
uint32_t GLCLN_RunOnFrameThread(OBJSYS_ObjectRecord *object, uint32_t (*work)(OBJSYS_ObjectRecord *object),
                                const char *function);
