// What the SDL backend of the input unit offers besides the devices: its key table. Its SDL calls
// run on the video service thread (PLAT_RunOnVideoThread of the window unit).
#pragma once
#include <cstdint>

// The device's scan code of an SDL scancode (0x80 marks the extended keys), 0 for a key that
// has none.
uint32_t PLAT_InputScanCodeOf(uint32_t sdlScancode);
