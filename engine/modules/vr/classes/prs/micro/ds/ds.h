// The sound client of a scene listener (Micro): the device's primary buffer and 3-D listener, played at the format its speakers ask for, placed every frame at the listener's matrix, with the Doppler factor from the speed of sound and the commit of the device's deferred 3-D settings.
//
// A listener does not start by itself: a speaker below it sends Play, Restart and Stop. While
// it plays, its Update moves the 3-D listener to the matrix, keeps the primary buffer playing
// and commits every deferred setting of the device once a frame, the sources' included; while
// it does not play, nothing of it reaches the device.
#pragma once
#include <cstdint>

#include "modules/objsys/block/block.h"
#include "modules/vr/client/level.h"

// The format of a Play or Restart request: one pad byte, then three unsigned words.
#pragma pack(push, 1)
struct DSCLN_SoundFormat {
  uint32_t Channels;
  uint32_t BitsPerSample;
  uint32_t SamplesPerSec;
};
struct DSCLN_FormatBlock {
  OBJSYS_MethodBlock Header;
  uint8_t Pad;
  DSCLN_SoundFormat Format;
};
#pragma pack(pop)
static_assert(sizeof(DSCLN_SoundFormat) == 12);
static_assert(sizeof(DSCLN_FormatBlock) == OBJSYS_BlockHeaderSize + 13);

// The hooks, each with the listener's handle; 1, or 0 after the failure's report. SoundSpeed:
// the Doppler factor 330 / SoundSpeed, deferred; a speed that is not positive and finite is
// refused ("Failed to set speed of sound.\n") and the factor stays. TMatrix: the listener's
// position (elements 3, 7, 11) and orientation (front -(2, 6, 10), top (1, 5, 9)), deferred.
// AllData: both, 1. Each does nothing while the listener does not play.
uint32_t MICRO_SoundSpeedUpdate(uint32_t clientHandle);
uint32_t MICRO_TMatrixUpdate(uint32_t clientHandle);
uint32_t MICRO_AllDataUpdate(uint32_t clientHandle);

// Startup: not playing, the parent class's Startup, the Micro level's start-up, the per-frame
// Update registered. Cleanup: the registration removed, the primary buffer and listener given
// back, the parent class's Cleanup.
CLN_LEVEL_HANDLER(MicroDsClientClass_Startup);
CLN_LEVEL_HANDLER(MicroDsClientClass_Cleanup);
// The frame's step under "Sound Client Micro": place the listener, play the primary buffer
// again, commit; 0 after a failure's report (the update loop reports it too).
CLN_LEVEL_HANDLER(MicroDsClientClass_Update);
// Play: the primary buffer and listener (those of an earlier Play given back first), the
// format of the request (block align channels x bits / 8), playing looped; 1 when every step
// succeeded, else 0 after the step's report, not playing. A request of another length is
// refused. Without a device the listener stays silent and answers 1. Stop: 1, or 0 when the
// buffer did not stop (still playing). Restart: while playing, Stop and Play with the request's
// format; 1.
CLN_LEVEL_HANDLER(MicroDsClientClass_Play);
CLN_LEVEL_HANDLER(MicroDsClientClass_Stop);
CLN_LEVEL_HANDLER(MicroDsClientClass_Restart);
