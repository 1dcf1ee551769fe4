// The X connection under SDL's x11 driver (video service thread only).
#pragma once

union SDL_Event;

namespace platwin {
// A video window just made. With the first one under the x11 driver, X errors about windows
// that went are passed over from then on, and X's window events are passed on. Nothing under another driver.
void X11Track(void *native);
// A video window the program is about to destroy.
void X11Forget(void *native);
// Whether the connection to the X server was lost: the windows are gone with it.
bool X11ConnectionLost();
// The socket of the connection to the X server (-1 under another driver or before the first
// window), which the video thread waits on beside its tasks.
int X11ConnectionFd();
// Whether the event tells that one of the program's windows was destroyed from outside.
bool X11DestroyedFromOutside(const SDL_Event &event);
// Called where Xlib reports the connection lost, on the thread that met the loss: on the video
// thread it never returns (the window unit's video part).
void VideoServeWithoutDisplay();
}  // namespace platwin
