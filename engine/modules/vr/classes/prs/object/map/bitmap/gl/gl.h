// The GL client of a bitmap: the texture that its picture, video or picture list fills, the frame that the time selects, the texture's upload with its compression measured, and the queue of first loads.
#pragma once
#include <cstdint>

struct ISP_Expression;
struct OBJSYS_ClassRecord;
struct OBJSYS_MethodBlock;
struct OBJSYS_ObjectIdClass;
struct OBJSYS_ObjectRecord;

// The frame that a playback position selects, in a video of count frames at fps frames a second:
// looping, the remainder of position x fps over the count (a negative one counted back from the
// end); not looping, the whole part, the last frame from the count on and for a position of -1
// frame or less. 0 for a video of no frame.
uint32_t BITMAP_FrameIndex(double position, uint32_t fps, uint32_t count, bool looping);
// Binds and enables the texture with the frame that the current time selects, uploading it when
// it is not the one in it. 1, or 0 when there is no image for it (no file, a closed video, a
// frame the reader has not, a pixel format that cannot be uploaded).
uint32_t SetCurrentImage(OBJSYS_ObjectRecord *bitmap);
// Opens "File", or failing that the textures' "Path" followed by it. 1, or 0 with the report.
uint32_t BITMAP_UpdateFile(OBJSYS_ObjectRecord *bitmap);
// "SetFile": stores the text, then opens the file on the frame thread (a setter on another thread
// waits for it).
uint32_t BitmapGlClientClass_SetFile(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                     void *value);
// "Ratio" from the levels of the bound texture: compressed over uncompressed bytes, reduced.
void BITMAP_MeasureCompression(OBJSYS_ObjectRecord *bitmap, uint32_t format);
// The size of the bitmap's image last uploaded: 1, or 0 with width and height untouched when the
// bitmap has no current frame.
uint32_t BITMAP_GetImageSize(OBJSYS_ObjectRecord *bitmap, uint32_t *width, uint32_t *height);
// The first loads of the bitmaps started since the last frame (when "LoadOnDemand" is off); the
// queue is emptied either way. 1.
uint32_t BITMAP_LoadPendingTextures();
// The hooks of the members, each with the bitmap's handle. 1.
uint32_t BITMAP_RepeatUUpdate(uint32_t bitmap);
uint32_t BITMAP_RepeatVUpdate(uint32_t bitmap);
uint32_t BITMAP_FPSUpdate(uint32_t bitmap);
uint32_t BITMAP_AllDataUpdate(uint32_t bitmap);
// "StartTime" from the server: a pad byte and the start time in microseconds, taken from the
// client's server only and with exactly that payload. 1, or 0 after the report.
uint32_t BitmapGlClientClass_StartTime(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                       OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
