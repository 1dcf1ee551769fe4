// The sound client of a scene speaker: the machine-name hook, the Play, Stop and Restart requests to its listener, the format members and its Startup, Update and Cleanup.
#include "modules/vr/classes/prs/micro/speaker/ds/ds.h"

#include <cstring>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/dsclient/levels.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/remote/remote.h"
#include "modules/vr/classes/prs/micro/ds/ds.h"

namespace {

TargetSpeakerDsClientClass_Record *SPEAKER_Record(OBJSYS_ObjectRecord *object) {
  return (TargetSpeakerDsClientClass_Record *)object;
}

void SPEAKER_Warn(const char *function, const char *text) {
  ERR_PushMessageDefine("dsclient", (uint16_t)__LINE__, function, ERR_Warning, ERR_Administrator, text);
}

// Sends Play or Restart with the speaker's format to its parent; the call's answer.
uint32_t SPEAKER_SendFormat(OBJSYS_ObjectRecord *speaker, const char *method) {
  const TargetSpeakerDsClientClass_Record *record = SPEAKER_Record(speaker);
  DSCLN_FormatBlock block{};
  OBJSYS_InitBlock(&block.Header, method, sizeof(block), 0, 0, OBJSYS_LevelSystem);
  block.Format = {record->Channels, record->BitsPerSample, record->SamplingRate};
  OBJSYS_ObjectIdClass parent = speaker->parentId;
  return OBJSYS_CallMethodAsync(&parent, speaker, &block.Header);
}

// 1 when the text of at most the field's size equals the name.
bool SPEAKER_NamesEqual(const char (&field)[VR_StringSize], const char *name) {
  const size_t length = std::strlen(name);
  return length < sizeof(field) && std::strncmp(field, name, sizeof(field)) == 0;
}

// The speaker's part of its Cleanup, after the parent's: Stop to the listener while a Play stands.
void SPEAKER_StopOnCleanup(OBJSYS_ObjectRecord *speaker) {
  TargetSpeakerDsClientClass_Record *record = SPEAKER_Record(speaker);
  if (!record->Playing) return;
  record->Playing = 0;
  OBJSYS_ObjectIdClass parent = speaker->parentId;
  OBJSYS_ObjectIdClass own = OBJSYS_MakeLocalObjectId(speaker->handle);
  if (!OBJSYS_CallStringMethodAsyncId(&parent, &own, "Stop", "", 0, OBJSYS_LevelSystem))
    SPEAKER_Warn("TargetSpeakerDsClientClass_Cleanup", "Failed to call Stop method.\n");
}

}  // namespace

uint32_t SPEAKER_MachineNameUpdate(uint32_t clientHandle) {
  OBJSYS_ObjectRecord *speaker = DSCLN_ClientOfHandle(clientHandle, "TargetSpeakerDsClientClass");
  const TargetSpeakerInterfaceData *data =
      speaker ? DSCLN_Block<TargetSpeakerInterfaceData>(speaker, TargetSpeakerDsLevel) : nullptr;
  if (!data) return 1;
  TargetSpeakerDsClientClass_Record *record = SPEAKER_Record(speaker);
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(speaker->handle);
  char *machine = nullptr;
  const bool named = OBJSYS_GetMachineName(&self, &machine) && machine;
  record->Selected = named && SPEAKER_NamesEqual(data->MachineName, machine);
  if (machine) MEM_FreeMemDefine(&machine, "dsclient", (uint16_t)__LINE__);
  if (!record->Selected)
    SPEAKER_StopPlayback(speaker);
  else if (record->Started)
    SPEAKER_StartPlayback(speaker);
  return 1;
}

uint32_t SPEAKER_StartPlayback(OBJSYS_ObjectRecord *speaker) {
  TargetSpeakerDsClientClass_Record *record = SPEAKER_Record(speaker);
  if (record->Playing) return 1;
  if (!SPEAKER_SendFormat(speaker, "Play")) {
    SPEAKER_Warn("SPEAKER_StartPlayback", "Failed to call Play method.\n");
    return 0;
  }
  record->Playing = 1;
  return 1;
}

uint32_t SPEAKER_StopPlayback(OBJSYS_ObjectRecord *speaker) {
  TargetSpeakerDsClientClass_Record *record = SPEAKER_Record(speaker);
  if (!record->Playing) return 1;
  record->Playing = 0;
  OBJSYS_ObjectIdClass parent = speaker->parentId;
  if (!OBJSYS_CallStringMethodAsync(&parent, speaker, "Stop", "", 0, OBJSYS_LevelSystem)) {
    SPEAKER_Warn("SPEAKER_StopPlayback", "Failed to call Stop method.\n");
    return 0;
  }
  return 1;
}

uint32_t SPEAKER_SoundFormatChanged(OBJSYS_ObjectRecord *speaker) {
  if (!SPEAKER_SendFormat(speaker, "Restart")) {
    SPEAKER_Warn("SPEAKER_SoundFormatChanged", "Failed to call Restart method.\n");
    return 0;
  }
  return 1;
}

uint32_t SPEAKER_SetFormatMember(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth, void *value) {
  if (!ISP_SetULong(call, context, depth, value)) return 0;
  OBJSYS_ObjectRecord *speaker =
      context ? DSCLN_ClientOfHandle(context->handle, "TargetSpeakerDsClientClass") : nullptr;
  // The defaults that the speaker's start-up sets, one member after the other, are no change of
  // its format: a listener that plays already is not restarted with half a format.
  return speaker && speaker->started ? SPEAKER_SoundFormatChanged(speaker) : 1;
}

CLN_LEVEL_HANDLER(TargetSpeakerDsClientClass_Startup) {
  TargetSpeakerDsClientClass_Record *record = SPEAKER_Record(object);
  record->Playing = record->Selected = record->Started = 0;
  return DSCLN_StartupUpdated(&TargetSpeakerDsLevel, object, source, classRecord, block);
}

CLN_LEVEL_HANDLER(TargetSpeakerDsClientClass_Update) {
  (void)source, (void)classRecord, (void)block;
  TargetSpeakerDsClientClass_Record *record = SPEAKER_Record(object);
  record->Started = 1;
  if (record->Selected) SPEAKER_StartPlayback(object);
  return 1;
}

CLN_LEVEL_HANDLER(TargetSpeakerDsClientClass_Cleanup) {
  return DSCLN_CleanupUpdated(SPEAKER_StopOnCleanup, true, object, source, classRecord, block);
}
