// The GL client of a map stage: one pass of its material, its lighting material, blending, depth and alpha test compiled into one display list, and the bitmaps that its links name.
#pragma once
#include <cstdint>

struct ISP_Expression;
struct OBJSYS_ObjectIdClass;
struct OBJSYS_ObjectRecord;

// The hook of every member: the display list compiled again from the members and the depth flags
// (nothing while the stage has no list yet). 1.
uint32_t MAPSTAGE_ReCompile(uint32_t stage);
// The setter of "ZWrite" and "ZRead": stores the flag, then compiles the list again on the frame
// thread (a setter on another thread waits for it). 1, or 0 when the flag is refused or the frame
// thread did not take the work in time.
uint32_t MapStageGlClientClass_SetZWrite(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                         void *value);
