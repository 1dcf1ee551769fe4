// What the SDL backend of the input unit offers besides the devices: its key table and a way to
// run code on the thread whose pump hands in the device events (for tools and tests that attach
// devices of their own).
#pragma once
#include <cstdint>

// The device's scan code of an SDL scancode (0x80 marks the extended keys), 0 for a key that
// has none.
uint32_t PLAT_InputScanCodeOf(uint32_t sdlScancode);
// Runs the task on the video service thread and waits for it; 0 when it could not run there.
uint32_t PLAT_InputRunOnEventThread(void (*task)(void *user), void *user);
