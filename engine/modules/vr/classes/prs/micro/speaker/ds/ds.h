// The sound client of a scene speaker (TargetSpeaker): where its machine name is this machine's, it asks its listener (the parent object) to play with the speaker's format, elsewhere to stop.
//
// The requests go to the parent object as asynchronous calls at the system level: "Play" and
// "Restart" with the format (DSCLN_FormatBlock of the listener's ds.h), "Stop" with the empty
// text. A failed request is a Warning: a failed Play is tried again by every following Update
// while the speaker stays selected; a failed Stop or Restart is not. The speaker's flags are
// only touched on the thread that runs the frames (its hooks and methods run there).
#pragma once
#include <cstdint>

#include "modules/isp/isp.h"
#include "modules/objsys/objectid/objectid.h"
#include "modules/vr/client/level.h"

// The hook of MachineName and of the level's UpdateAllData, with the speaker's handle: selected
// when the name equals this machine's exactly (a machine without a name selects nothing);
// selected and past its first frame it starts playback, not selected it stops it. 1.
uint32_t SPEAKER_MachineNameUpdate(uint32_t clientHandle);
// The requests, with the speaker object. Start: Play once (1 at once while a Play stands);
// Playing set when the call succeeded (a listener that failed to play counts as a failure).
// Stop: while playing, Playing cleared first, then Stop. Restart: always sent, with the current
// format. 1, or 0 after the Warning "Failed to call <Method> method.\n".
uint32_t SPEAKER_StartPlayback(OBJSYS_ObjectRecord *speaker);
uint32_t SPEAKER_StopPlayback(OBJSYS_ObjectRecord *speaker);
uint32_t SPEAKER_SoundFormatChanged(OBJSYS_ObjectRecord *speaker);
// The set accessor of Channels, BitsPerSample and SamplingRate: the language's unsigned setter,
// then Restart for the speaker of the context once its Startup is over (the defaults its
// start-up sets send nothing). 0 when the value was refused; else Restart's answer (1 without a
// Restart).
uint32_t SPEAKER_SetFormatMember(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value);

// Startup: the flags cleared, the parent class's Startup, the TargetSpeaker level's start-up,
// the per-frame Update registered. Update: past its first frame; a selected speaker starts
// playback; 1. Cleanup: the registration removed, the parent class's Cleanup, then Stop to the
// listener when a Play stands.
CLN_LEVEL_HANDLER(TargetSpeakerDsClientClass_Startup);
CLN_LEVEL_HANDLER(TargetSpeakerDsClientClass_Update);
CLN_LEVEL_HANDLER(TargetSpeakerDsClientClass_Cleanup);
