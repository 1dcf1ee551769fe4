// The sound client module's own start-up and clean-up: the settings, the lock, the hooks and the speaker's format members, the device choice, the measurements.
#include <atomic>
#include <cstring>
#include <string>
#include <utility>

#include "kernel/error/error.h"
#include "kernel/gui/gui.h"
#include "kernel/memory/memory.h"
#include "kernel/os/os.h"
#include "kernel/string/string.h"
#include "modules/dsclient/dsclient.h"
#include "modules/dsclient/levels.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isp/isp.h"
#include "modules/isp/symbolid/ids.h"
#include "modules/vr/classes/prs/micro/ds/ds.h"
#include "modules/vr/classes/prs/micro/speaker/ds/ds.h"
#include "modules/vr/classes/prs/source/ds/ds.h"
#include "modules/vr/server/server.h"

SYNC_CriticalSection DSCLN_Lock;
PLAT_SoundDevice DSCLN_DirectSound = 0;
char *DSCLN_SoundDevice = nullptr;
uint32_t DSCLN_MixingFrequency = 0;
MSR_Measurement DSCLN_SourceMeasure = nullptr;
MSR_Measurement DSCLN_MicroMeasure = nullptr;
uint32_t DSCLN_DeviceNumber = 1;

namespace {

std::atomic<bool> DSCLN_Started{false};
bool DSCLN_LockMade = false;
// The start of the server module whose notify lists hold the hooks; 0 while none does.
uint32_t DSCLN_RegisteredServerStart = 0;

void DSCLN_Print(const std::string &text) { GUI_PrintColorDefine(0, text.c_str()); }

// Evaluates the setting's expression in the global context: the result when it has the type's
// head, else 0 after "\"GetSettings\", <Type> expected.\n" (the result freed either way by take's
// caller).
bool DSCLN_ReadSetting(const char *expression, uint8_t type, const char *expected,
                       void (*take)(const ISP_Expression *)) {
  ISP_Expression *value = ISP_EvaluateString(expression, ISP_GetGlobal());
  const bool typed = value && ISP_HasHeadId(value, type) && (type != ISP_IdString || value->Data);
  if (typed) take(value);
  if (value) ISP_FreeExpressionDefine(value);
  if (!typed)
    ERR_PushMessageDefine("dsclient", (uint16_t)__LINE__, "DSCLN_GetSettings", ERR_Error, ERR_User,
                          (std::string("\"GetSettings\"") + expected).c_str());
  return typed;
}

void DSCLN_TakeDevice(const ISP_Expression *value) {
  if (DSCLN_SoundDevice) MEM_FreeMem(&DSCLN_SoundDevice);
  DSCLN_SoundDevice = STR_StringDupDefine(value->Data, "dsclient", (uint16_t)__LINE__);
}

void DSCLN_TakeFrequency(const ISP_Expression *value) { DSCLN_MixingFrequency = (uint32_t)ISP_GetInteger(value); }

// The identifier the enumeration chose: none (the default device) or a copy of a device's.
struct DSCLN_Choice {
  bool Named = false;
  std::string Identifier;
};

void DSCLN_ReleaseMeasures() {
  if (DSCLN_MicroMeasure) MSR_DelMeasurement(DSCLN_MicroMeasure);
  if (DSCLN_SourceMeasure) MSR_DelMeasurement(DSCLN_SourceMeasure);
  DSCLN_MicroMeasure = DSCLN_SourceMeasure = nullptr;
}

// Everything a start-up made, in the clean-up's order; safe after a start-up that stopped.
void DSCLN_ReleaseAll() {
  // The sources' refill threads end while the lock and the device they use are still there.
  SOURCE_EndAllThreads();
  DSCLN_Started = false;
  DSCLN_ReleaseMeasures();
  DSCLN_ReleaseDirectSound();
  if (DSCLN_LockMade) SYNC_RemoveCriticalSection(&DSCLN_Lock);
  DSCLN_LockMade = false;
  if (DSCLN_SoundDevice) MEM_FreeMem(&DSCLN_SoundDevice);
  DSCLN_SoundDevice = nullptr;
}

// The speaker's three format members, read and set on the client object itself.
void DSCLN_DefineFormatMembers() {
  const char *speaker = "TargetSpeakerDsClientClass";
  const struct {
    const char *Member;
    uint32_t Offset;
    const char *Default;
  } members[] = {
      {"SamplingRate", (uint32_t)offsetof(TargetSpeakerDsClientClass_Record, SamplingRate),
       "ReplaceAll[MixingFrequency, BasicSetup]"},
      {"BitsPerSample", (uint32_t)offsetof(TargetSpeakerDsClientClass_Record, BitsPerSample), "16"},
      {"Channels", (uint32_t)offsetof(TargetSpeakerDsClientClass_Record, Channels), "2"},
  };
  for (const auto &m : members) {
    // The language keeps them while it runs, through this module's clean-up.
    if (ISP_HasClassMember(speaker, (std::string("Set") + m.Member).c_str())) continue;
    ISP_DefStrDataMethod(speaker, (std::string("Get") + m.Member).c_str(), m.Offset, ISP_GetULong, nullptr, nullptr,
                         nullptr);
    ISP_DefStrDataMethod(speaker, (std::string("Set") + m.Member).c_str(), m.Offset, SPEAKER_SetFormatMember,
                         m.Default, nullptr, nullptr);
  }
}

}  // namespace

uint32_t DSCLN_IsStarted() { return DSCLN_Started ? 1 : 0; }

uint32_t DSCLN_GetSettings() {
  const bool device =
      DSCLN_ReadSetting("ReplaceAll[SoundDevice, BasicSetup]", ISP_IdString, ", String expected.\n", DSCLN_TakeDevice);
  const bool frequency = DSCLN_ReadSetting("ReplaceAll[MixingFrequency, BasicSetup]", ISP_IdInteger,
                                           ", Integer expected.\n", DSCLN_TakeFrequency);
  return device && frequency ? 1 : 0;
}

uint32_t DSCLN_InitNotifies() {
  CLN_ClientLevel *micro = &MicroDsLevel, *speaker = &TargetSpeakerDsLevel;
  micro->Hooks[Micro_Row_SoundSpeed] = MICRO_SoundSpeedUpdate;
  micro->Hooks[CLN_UpdateAllDataSlot(micro)] = MICRO_AllDataUpdate;
  speaker->Hooks[TargetSpeaker_Row_MachineName] = SPEAKER_MachineNameUpdate;
  speaker->Hooks[CLN_UpdateAllDataSlot(speaker)] = SPEAKER_MachineNameUpdate;
  CLN_ClientLevel *source = &SourceDsLevel;
  const std::pair<uint32_t, SRV_NotifyCallback> sourceHooks[] = {
      {Source_Row_InWorld, SOURCE_ModeUpdate},           {Source_Row_ConeInnerAngle, SOURCE_ConeAnglesUpdate},
      {Source_Row_ConeOuterAngle, SOURCE_ConeAnglesUpdate}, {Source_Row_ConeVolume, SOURCE_ConeVolumeUpdate},
      {Source_Row_MinDistance, SOURCE_DistanceUpdate},   {Source_Row_MaxDistance, SOURCE_DistanceUpdate},
      {Source_Row_ResourceObject, SOURCE_ResourceObjectUpdate}, {Source_Row_Playing, SOURCE_PlayingUpdate},
      {Source_Row_Pausing, SOURCE_PausingUpdate},        {Source_Row_Volume, SOURCE_VolumeUpdate},
      {Source_Row_Frequency, SOURCE_FrequencyUpdate}};
  for (const auto &[row, hook] : sourceHooks) source->Hooks[row] = hook;
  source->Hooks[CLN_UpdateAllDataSlot(source)] = SOURCE_AllDataUpdate;
  // The server's clean-up empties its lists: they hold the hooks from the first start of this
  // module after each start of the server on.
  const uint32_t serverStart = SRV_GetStartCount();
  if (serverStart != DSCLN_RegisteredServerStart) {
    DSCLN_RegisteredServerStart = serverStart;
    CLN_RegisterLevelNotifies(&PrsDsLevel);
    CLN_RegisterLevelNotifies(source);
    CLN_RegisterLevelNotifies(micro);
    CLN_RegisterLevelNotifies(speaker);
  }
  DSCLN_DefineFormatMembers();
  return 1;
}

uint32_t DSCLN_EnumerateDevice(const char *identifier, const char *description, const char *module, void *chosen) {
  const std::string text = description ? description : "";
  if (DSCLN_SoundDevice && text == DSCLN_SoundDevice) {
    DSCLN_Choice *choice = (DSCLN_Choice *)chosen;
    choice->Named = identifier != nullptr;
    choice->Identifier = identifier ? identifier : "";
    DSCLN_Print("Using device " + text + ", " + std::to_string(DSCLN_MixingFrequency) + " Hz for sound output.\n");
  }
  DSCLN_Print("DirectSound device " + std::to_string(DSCLN_DeviceNumber) + ") : \"" + text + "\" (" +
              (module ? module : "") + ")\n");
  DSCLN_DeviceNumber++;
  return 1;
}

uint32_t DSCLN_StartupDirectSound(PLAT_Window window) {
  DSCLN_Choice choice;
  if (PLAT_SoundEnumerate(DSCLN_EnumerateDevice, &choice) != DS_OK) {
    DSCLN_Report("DSCLN_StartupDirectSound", "DSCLN_StartupDirectSound, Failed to enumerate devices.\n");
    return 0;
  }
  if (PLAT_SoundCreate(choice.Named ? choice.Identifier.c_str() : nullptr, &DSCLN_DirectSound) != DS_OK) {
    DSCLN_DirectSound = 0;
    DSCLN_Report("DSCLN_StartupDirectSound", "DSCLN_StartupDirectSound, Failed to create direct sound interface.\n");
    return 0;
  }
  if (PLAT_SoundSetCooperativeLevel(DSCLN_DirectSound, window, DSSCL_PRIORITY) != DS_OK) {
    DSCLN_Report("DSCLN_StartupDirectSound", "DSCLN_StartupDirectSound, Failed to set cooperative level.\n");
    // A device without its level plays for no one: the module goes on silent.
    DSCLN_ReleaseDirectSound();
    return 0;
  }
  return 1;
}

uint32_t DSCLN_ReleaseDirectSound() {
  if (DSCLN_DirectSound) PLAT_SoundRelease(DSCLN_DirectSound);
  DSCLN_DirectSound = 0;
  return 1;
}

uint32_t DSCLN_Startup() {
  DSCLN_GetSettings();
  if (!SYNC_CreateCriticalSection(&DSCLN_Lock)) {
    DSCLN_ReleaseAll();
    return 0;
  }
  DSCLN_LockMade = true;
  DSCLN_InitNotifies();
  GUI_PrintColorDefine(0, "Patch: InWorld Immediate Version\n");
  // Without a device the module runs on, silent.
  if (!DSCLN_StartupDirectSound(WIN_GetMainWindow()))
    DSCLN_Report("DSCLN_Startup", "DSCLN_Startup, Failed to startup DirectSound.\n");
  DSCLN_SourceMeasure = MSR_NewMeasurement(nullptr);
  DSCLN_MicroMeasure = MSR_NewMeasurement(nullptr);
  if (!DSCLN_SourceMeasure || !DSCLN_MicroMeasure) {
    DSCLN_ReleaseAll();
    return 0;
  }
  MSR_MeasurementName(DSCLN_SourceMeasure, "Sound Client Source");
  MSR_MeasurementName(DSCLN_MicroMeasure, "Sound Client Micro");
  DSCLN_Started = true;
  return 1;
}

uint32_t DSCLN_Cleanup() {
  DSCLN_ReleaseAll();
  return 1;
}
