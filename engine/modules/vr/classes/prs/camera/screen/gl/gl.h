// The GL client of a target screen: a viewport of the output window in which its parent camera's view is drawn every frame, on the machine that its "MachineName" names.
#pragma once
#include <cstdint>

struct OBJSYS_ObjectRecord;

// Draws the screen's camera into its viewport (nothing while a component of its "Size" is 0 or
// below), then with "SwapBuffers" times and shows the frame. 1, or 0 when the display mode
// cannot be read.
uint32_t SCREEN_Render(OBJSYS_ObjectRecord *screen);
// The frame driver's entry: the screen of a list handle. 1.
uint32_t SCREEN_RenderHandle(uint32_t screen);

// The hooks of the screen's members. MachineName: a screen that names this machine joins the
// screens drawn here, once, with its two measurements. StreamToFile: a running recording ends,
// and with the member true one starts over the rectangle that the display mode, "Origin" and
// "Size" give now (0 when the mode cannot be read); a recording that does not start sets the
// member back to false. WriteFrames: the recording kind, which a running recording keeps (the
// member is set back to it).
uint32_t SCREEN_MachineNameUpdate(uint32_t screen);
uint32_t SCREEN_StreamToFileUpdate(uint32_t screen);
uint32_t SCREEN_WriteFramesUpdate(uint32_t screen);
uint32_t SCREEN_AllDataUpdate(uint32_t screen);

// The recording of the kind in use: start (its result), the frame just drawn, stop (1).
uint32_t SCREEN_StartStreaming(OBJSYS_ObjectRecord *screen, const char *baseName);
void SCREEN_StreamFrame(OBJSYS_ObjectRecord *screen);
uint32_t SCREEN_StopStreaming(OBJSYS_ObjectRecord *screen);
