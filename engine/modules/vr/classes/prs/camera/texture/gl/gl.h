// The GL client of a target texture: every "UpdatePeriod" frames its parent camera's view is drawn at the lower-left corner of the frame buffer and copied into the texture of the bitmap that its "Target" names.
#pragma once
#include <cstdint>

struct OBJSYS_ObjectRecord;

// The Target hook: an empty Target knows no target; any other is a path walked from the Root,
// and one that names nothing (reported by the shell's lookup) knows none either. 1.
uint32_t TARGETTEXTURE_TargetUpdate(uint32_t texture);

// The frame driver's entry for a target texture of the list. While no target is known a Target
// that is not empty is tried again, walked from the texture itself and silently, and nothing is
// drawn in that frame. A known target that is no bitmap client of this machine, or a parent that
// is no camera, draws nothing. Otherwise the countdown runs: when it ends (every frame for an
// "UpdatePeriod" of 0 or 1) it restarts at the current period, the viewport becomes the size of
// the bitmap's image (or the last size kept), the camera's view is drawn with "AspectRatio" and
// copied into the bitmap's texture. 1.
uint32_t TARGETTEXTURE_Render(uint32_t texture);

// Copies the lower-left rectangle of the frame buffer of the bitmap's image size, as far as the
// output window and the texture reach, into level 0 of the bitmap's texture and makes its filters
// linear. 1, or 0 when the bitmap has no current image or no texture, or the window's size cannot
// be read.
uint32_t TARGETTEXTURE_CopyToTexture(OBJSYS_ObjectRecord *bitmap);

