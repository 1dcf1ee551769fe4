// The sound client of a scene listener: Play, Stop and Restart at its speakers' requests, the per-frame placement and commit, and the hooks of its speed of sound and its matrix.
#include "modules/vr/classes/prs/micro/ds/ds.h"

#include <cmath>
#include <cstring>

#include "modules/dsclient/levels.h"
#include "modules/vr/server/frame.h"

namespace {

MicroDsClientClass_Record *MICRO_Record(OBJSYS_ObjectRecord *object) { return (MicroDsClientClass_Record *)object; }

OBJSYS_ObjectRecord *MICRO_Object(uint32_t handle) { return DSCLN_ClientOfHandle(handle, "MicroDsClientClass"); }

// Gives back the primary buffer and the listener of an earlier Play.
void MICRO_ReleaseInterfaces(MicroDsClientClass_Record *record) {
  if (record->Listener) PLAT_SoundListenerRelease(record->Listener);
  if (record->Primary) PLAT_SoundBufferRelease(record->Primary);
  record->Listener = 0;
  record->Primary = 0;
}

// Play's steps with the lock held: the first that fails is reported and ends them. 1 when all
// succeeded.
uint32_t MICRO_PlaySteps(MicroDsClientClass_Record *record, const DSCLN_SoundFormat &format) {
  const char *function = "MicroDsClientClass_Play";
  MICRO_ReleaseInterfaces(record);
  if (PLAT_SoundCreateBuffer(DSCLN_DirectSound, &record->PrimaryDesc, &record->Primary) != DS_OK) {
    DSCLN_Report(function, "MicroDsClientClass_Play, Failed to create primary sound buffer.\n");
    return 0;
  }
  if (PLAT_SoundBufferGetListener(record->Primary, &record->Listener) != DS_OK) {
    DSCLN_Report(function, "MicroDsClientClass_Play, Failed to query 3d listener Interface->\n");
    return 0;
  }
  PLAT_WaveFormat wave{};
  wave.FormatTag = 1;
  wave.Channels = (uint16_t)format.Channels;
  wave.SamplesPerSec = format.SamplesPerSec;
  wave.BitsPerSample = (uint16_t)format.BitsPerSample;
  wave.BlockAlign = (uint16_t)(wave.Channels * wave.BitsPerSample / 8);
  wave.AvgBytesPerSec = wave.BlockAlign * wave.SamplesPerSec;
  wave.ExtraSize = 0;
  if (PLAT_SoundBufferSetFormat(record->Primary, &wave) != DS_OK) {
    DSCLN_Report(function, "MicroDsClientClass_Play, Failed to set format for primary buffer.\n");
    return 0;
  }
  if (PLAT_SoundBufferPlay(record->Primary, 0, 0, DSBPLAY_LOOPING) != DS_OK) {
    DSCLN_Report(function, "MicroDsClientClass_Play, Failed to start playback.\n");
    return 0;
  }
  return 1;
}

// The listener's part of its Cleanup: not playing, its interfaces given back.
void MICRO_Release(OBJSYS_ObjectRecord *object) {
  DSCLN_LockScope lock("MicroDsClientClass_Cleanup");
  MicroDsClientClass_Record *record = MICRO_Record(object);
  record->Playing = 0;
  // After the module's clean-up the device took its buffers along.
  if (lock.Held()) MICRO_ReleaseInterfaces(record);
  record->Listener = 0;
  record->Primary = 0;
}

// A hook's step with the listener of the handle and its block of the level, under the module
// lock, while the listener plays; 1 without running it otherwise (a listener without the block,
// the module not started, a listener that does not play).
template <class T, class Step>
uint32_t MICRO_WhilePlaying(uint32_t handle, const CLN_ClientLevel &level, const char *who, Step step) {
  OBJSYS_ObjectRecord *object = MICRO_Object(handle);
  const T *block = object ? DSCLN_Block<T>(object, level) : nullptr;
  if (!block) return 1;
  DSCLN_LockScope lock(who);
  MicroDsClientClass_Record *record = MICRO_Record(object);
  if (!lock.Held() || !record->Playing) return 1;
  return step(record, *block);
}

}  // namespace

uint32_t MICRO_SoundSpeedUpdate(uint32_t clientHandle) {
  return MICRO_WhilePlaying<MicroInterfaceData>(
      clientHandle, MicroDsLevel, "MICRO_SoundSpeedUpdate",
      [](MicroDsClientClass_Record *record, const MicroInterfaceData &micro) -> uint32_t {
        // 0 would make the factor endless, a negative speed a negative factor.
        const double speed = micro.SoundSpeed;
        if (!(std::isfinite(speed) && speed > 0.0) ||
            PLAT_SoundListenerSetDopplerFactor(record->Listener, (float)(330.0 / speed), DS3D_DEFERRED) != DS_OK) {
          DSCLN_Report("MICRO_SoundSpeedUpdate", "Failed to set speed of sound.\n");
          return 0;
        }
        return 1;
      });
}

uint32_t MICRO_TMatrixUpdate(uint32_t clientHandle) {
  return MICRO_WhilePlaying<PrsInterfaceData>(
      clientHandle, PrsDsLevel, "MICRO_TMatrixUpdate",
      [](MicroDsClientClass_Record *record, const PrsInterfaceData &prs) -> uint32_t {
        float m[16];
        std::memcpy(m, prs.TMatrix, sizeof(m));
        if (PLAT_SoundListenerSetPosition(record->Listener, m[3], m[7], m[11], DS3D_DEFERRED) != DS_OK) {
          DSCLN_Report("MICRO_TMatrixUpdate", "Failed to set listener position.\n");
          return 0;
        }
        if (PLAT_SoundListenerSetOrientation(record->Listener, -m[2], -m[6], -m[10], m[1], m[5], m[9],
                                             DS3D_DEFERRED) != DS_OK) {
          DSCLN_Report("MICRO_TMatrixUpdate", "Failed to set listener orientation.\n");
          return 0;
        }
        return 1;
      });
}

uint32_t MICRO_AllDataUpdate(uint32_t clientHandle) {
  MICRO_SoundSpeedUpdate(clientHandle);
  MICRO_TMatrixUpdate(clientHandle);
  return 1;
}

CLN_LEVEL_HANDLER(MicroDsClientClass_Startup) {
  MICRO_Record(object)->Playing = 0;
  return DSCLN_StartupUpdated(&MicroDsLevel, object, source, classRecord, block);
}

CLN_LEVEL_HANDLER(MicroDsClientClass_Cleanup) {
  return DSCLN_CleanupUpdated(MICRO_Release, false, object, source, classRecord, block);
}

CLN_LEVEL_HANDLER(MicroDsClientClass_Update) {
  (void)source, (void)classRecord, (void)block;
  if (DSCLN_MicroMeasure) MSR_BeginMeasurement(DSCLN_MicroMeasure);
  MicroDsClientClass_Record *record = MICRO_Record(object);
  uint32_t result = 1;
  // A level without its block is left alone.
  const bool blocks = CLN_LevelBlock(object, &MicroDsLevel) && CLN_LevelBlock(object, &PrsDsLevel);
  if (record->Playing && blocks) {
    MICRO_TMatrixUpdate(object->handle);
    {
      DSCLN_LockScope lock("MicroDsClientClass_Update");
      if (lock.Held() && PLAT_SoundBufferPlay(record->Primary, 0, 0, DSBPLAY_LOOPING) != DS_OK) {
        DSCLN_Report("MicroDsClientClass_Update", "MicroDsClientClass_Play, Failed to start playback.\n");
        result = 0;
      }
    }
    if (PLAT_SoundListenerCommitDeferredSettings(record->Listener) != DS_OK) {
      DSCLN_Report("MicroDsClientClass_Update", "MicroDsClientClass_Render, Failed to commit all deferred settings.\n");
      result = 0;
    }
  }
  if (DSCLN_MicroMeasure) MSR_EndMeasurement(DSCLN_MicroMeasure);
  return result;
}

CLN_LEVEL_HANDLER(MicroDsClientClass_Play) {
  SRV_RUN_ON_FRAME_THREAD(MicroDsClientClass_Play, object, source, classRecord, block);
  if (!CLN_LevelLengthAccepted(&MicroDsLevel, "Play", "Method", block, sizeof(DSCLN_FormatBlock) - OBJSYS_BlockHeaderSize))
    return 0;
  DSCLN_SoundFormat format;
  std::memcpy(&format, OBJSYS_GetBlockPayload(block) + 1, sizeof(format));
  MicroDsClientClass_Record *record = MICRO_Record(object);
  record->PrimaryDesc = PLAT_SoundBufferDesc{};
  record->PrimaryDesc.Size = PLAT_SoundBufferDescSize;
  record->PrimaryDesc.Flags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
  DSCLN_LockScope lock("MicroDsClientClass_Play");
  record->Playing = 0;
  // Without the module's device there is nothing to play on: the listener stays silent.
  if (!lock.Held() || !DSCLN_DirectSound) return 1;
  record->Playing = (uint8_t)MICRO_PlaySteps(record, format);
  return record->Playing;
}

CLN_LEVEL_HANDLER(MicroDsClientClass_Stop) {
  SRV_RUN_ON_FRAME_THREAD(MicroDsClientClass_Stop, object, source, classRecord, block);
  DSCLN_LockScope lock("MicroDsClientClass_Stop");
  MicroDsClientClass_Record *record = MICRO_Record(object);
  // After the module's clean-up (its objects go with its classes) there is no device to stop.
  if (!record->Playing || !lock.Held()) return 1;
  if (PLAT_SoundBufferStop(record->Primary) != DS_OK) {
    DSCLN_Report("MicroDsClientClass_Stop", "MicroDsClientClass_Stop, Failed to stop playback.\n");
    return 0;
  }
  record->Playing = 0;
  return 1;
}

CLN_LEVEL_HANDLER(MicroDsClientClass_Restart) {
  SRV_RUN_ON_FRAME_THREAD(MicroDsClientClass_Restart, object, source, classRecord, block);
  if (!MICRO_Record(object)->Playing) return 1;
  MicroDsClientClass_Stop(object, source, classRecord, block);
  MicroDsClientClass_Play(object, source, classRecord, block);
  return 1;
}
