// The X connection under SDL's x11 driver (video service thread only).
#pragma once

union SDL_Event;

namespace platwin {
// A video window just made. With the first one under the x11 driver, X errors about windows
// that went are passed over from then on, a lost connection is noted instead of ending the
// process, and X's window events are passed on. Nothing under another driver.
void X11Track(void *native);
// A video window the program is about to destroy.
void X11Forget(void *native);
// Whether the event tells that one of the program's windows was destroyed from outside.
bool X11DestroyedFromOutside(const SDL_Event &event);
// Whether the connection to the display was lost since the last call.
bool X11TakeDisplayLost();
}  // namespace platwin
