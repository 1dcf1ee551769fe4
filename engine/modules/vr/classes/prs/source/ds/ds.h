// The sound client of a scene sound source: the sound resource it binds to one 3-D secondary buffer, cached whole or streamed through a ring of two halves that its own refill thread keeps filled, and the hooks that keep the buffer's 3-D settings, volume, frequency, pause state and position in step with the Source's members.
//
// A sound below 716,800 bytes is cached: the whole sound in a static buffer, its one pass timed
// by the refill thread. A longer one streams: the buffer holds four seconds, and while one half
// plays the refill thread writes the other from the resource's "Read" answers. Every call of the
// sound device runs under DSCLN_Lock; the refill thread writes nothing into the Source's block
// (the source's next Update writes the end of a sound into the Playing byte, as the Source's
// interface header allows, on the frame thread).
#pragma once
#include <cstdint>

#include "modules/vr/client/level.h"

// The member hooks, each with the source's handle: 1, or 0 after the failure's report. Each runs
// under DSCLN_Lock and does nothing for a source without its block or while the module is down.
uint32_t SOURCE_ModeUpdate(uint32_t clientHandle);
uint32_t SOURCE_ConeAnglesUpdate(uint32_t clientHandle);
uint32_t SOURCE_ConeVolumeUpdate(uint32_t clientHandle);
uint32_t SOURCE_DistanceUpdate(uint32_t clientHandle);
uint32_t SOURCE_ResourceObjectUpdate(uint32_t clientHandle);
uint32_t SOURCE_PlayingUpdate(uint32_t clientHandle);
uint32_t SOURCE_PausingUpdate(uint32_t clientHandle);
uint32_t SOURCE_VolumeUpdate(uint32_t clientHandle);
uint32_t SOURCE_FrequencyUpdate(uint32_t clientHandle);
uint32_t SOURCE_TMatrixUpdate(uint32_t clientHandle);
// After an accepted UpdateAllData: binding, placement, mode, cones, distances and Playing; 1.
uint32_t SOURCE_AllDataUpdate(uint32_t clientHandle);

// Ends the refill thread of every source (the module's clean-up, before the device goes).
void SOURCE_EndAllThreads();

// Startup: the refill thread (waiting for the first Play), the parent class's Startup, the
// Source level's start-up, the per-frame Update. Cleanup: the thread ended and joined, the
// buffers released, the parent class's Cleanup. Update: the end of a sound written into Playing,
// the placement, under "Sound Client Source". Info: the bound format and state, or "Stream not
// opened.\n", printed to the caller.
CLN_LEVEL_HANDLER(SourceDsClientClass_Startup);
CLN_LEVEL_HANDLER(SourceDsClientClass_Cleanup);
CLN_LEVEL_HANDLER(SourceDsClientClass_Update);
CLN_LEVEL_HANDLER(SourceDsClientClass_Info);
