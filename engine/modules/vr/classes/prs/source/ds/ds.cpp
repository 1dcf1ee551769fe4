// The sound client of a scene sound source: its binding to a sound resource, Play, Stop, Pause and Resume, the parameter hooks with their conversions, the per-frame placement, Info, and its life from Startup to Cleanup.
#include "modules/vr/classes/prs/source/ds/ds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "modules/dsclient/levels.h"
#include "modules/objsys/path/path.h"
#include "modules/objsys/reply/reply.h"
#include "modules/resource/resource.h"
#include "modules/vr/classes/prs/source/ds/stream.h"

namespace {

// Sounds of this many bytes and more stream; shorter ones are cached whole.
constexpr uint32_t SOURCE_CacheLimit = 716800;
constexpr double SOURCE_Degree = 3.14159265358979323846 / 180.0;

// Every source with a refill thread, for the module's clean-up.
std::mutex SOURCE_ListLock;
std::vector<SOURCE_Stream *> SOURCE_List;

SourceDsClientClass_Record *SOURCE_Record(OBJSYS_ObjectRecord *object) { return (SourceDsClientClass_Record *)object; }

void SOURCE_Message(const char *function, uint32_t type, uint32_t level, const char *text) {
  ERR_PushMessageDefine("dsclient", (uint16_t)__LINE__, function, type, level, text);
}
void SOURCE_Warn(const char *function, const char *text) { SOURCE_Message(function, ERR_Warning, ERR_User, text); }

// What a hook works on: the source of the handle with its state and its Source block.
struct SOURCE_Hooked {
  OBJSYS_ObjectRecord *Object = nullptr;
  SOURCE_Stream *Stream = nullptr;
  SourceInterfaceData *Data = nullptr;
};
SOURCE_Hooked SOURCE_Of(uint32_t handle) {
  SOURCE_Hooked hooked;
  OBJSYS_ObjectRecord *object = DSCLN_ClientOfHandle(handle, "SourceDsClientClass");
  if (!object || !SOURCE_Record(object)->Stream) return hooked;
  SourceInterfaceData *data = DSCLN_Block<SourceInterfaceData>(object, SourceDsLevel);
  if (!data) return hooked;
  hooked.Object = object;
  hooked.Stream = SOURCE_Record(object)->Stream;
  hooked.Data = data;
  return hooked;
}

// A hook's step under the module lock for the source of the handle; 1 without running it when
// there is no such source, no block or no module.
template <class Step>
uint32_t SOURCE_Locked(uint32_t handle, const char *who, Step step) {
  SOURCE_Hooked hooked = SOURCE_Of(handle);
  if (!hooked.Object) return 1;
  DSCLN_LockScope lock(who);
  if (!lock.Held()) return 1;
  return step(hooked);
}

// trunc((1 - level) x -10000) as a volume in hundredths of a decibel; false for a level whose
// volume is no 32-bit value (not finite, or far out of range).
bool SOURCE_VolumeOf(double level, int32_t *volume) {
  const double value = std::trunc((1.0 - level) * -10000.0);
  if (!std::isfinite(value) || value < -2147483648.0 || value > 2147483647.0) return false;
  *volume = (int32_t)value;
  return true;
}

// A cone angle in radians as whole degrees; false for one that is not finite or not 0..2^32.
bool SOURCE_DegreesOf(double radians, uint32_t *degrees) {
  const double value = std::trunc(radians / SOURCE_Degree);
  if (!std::isfinite(value) || value < 0.0 || value >= 4294967296.0) return false;
  *degrees = (uint32_t)value;
  return true;
}

// A 3-D setting: skipped without the 3-D interface; its failure reported as text.
template <class Call>
uint32_t SOURCE_Set3D(SOURCE_Stream *stream, const char *function, const char *failure, Call call) {
  if (!stream->Sound3DBuffer) return 1;
  if (call(stream->Sound3DBuffer) != DS_OK) {
    DSCLN_Report(function, failure);
    return 0;
  }
  return 1;
}

uint32_t SOURCE_ModeStep(const SOURCE_Hooked &h) {
  return SOURCE_Set3D(h.Stream, "SOURCE_ModeUpdate", "Failed to set sound mode.\n", [&](PLAT_Sound3DBuffer b) {
    return PLAT_Sound3DSetMode(b, h.Data->InWorld ? DS3DMODE_NORMAL : DS3DMODE_DISABLE, DS3D_IMMEDIATE);
  });
}
uint32_t SOURCE_ConeAnglesStep(const SOURCE_Hooked &h) {
  const char *failure = "Failed to set cone angles.\n";
  uint32_t inner = 0, outer = 0;
  if (!SOURCE_DegreesOf(h.Data->ConeInnerAngle, &inner) || !SOURCE_DegreesOf(h.Data->ConeOuterAngle, &outer)) {
    if (!h.Stream->Sound3DBuffer) return 1;
    DSCLN_Report("SOURCE_ConeAnglesUpdate", failure);
    return 0;
  }
  return SOURCE_Set3D(h.Stream, "SOURCE_ConeAnglesUpdate", failure, [&](PLAT_Sound3DBuffer b) {
    return PLAT_Sound3DSetConeAngles(b, inner, outer, DS3D_DEFERRED);
  });
}
uint32_t SOURCE_ConeVolumeStep(const SOURCE_Hooked &h) {
  const char *failure = "Failed to set cone outside volume.\n";
  int32_t volume = 0;
  if (!SOURCE_VolumeOf(h.Data->ConeVolume, &volume)) {
    if (!h.Stream->Sound3DBuffer) return 1;
    DSCLN_Report("SOURCE_ConeVolumeUpdate", failure);
    return 0;
  }
  return SOURCE_Set3D(h.Stream, "SOURCE_ConeVolumeUpdate", failure, [&](PLAT_Sound3DBuffer b) {
    return PLAT_Sound3DSetConeOutsideVolume(b, volume, DS3D_DEFERRED);
  });
}
uint32_t SOURCE_DistanceStep(const SOURCE_Hooked &h) {
  const char *function = "SOURCE_DistanceUpdate";
  if (!SOURCE_Set3D(h.Stream, function, "Failed to set min distance.\n", [&](PLAT_Sound3DBuffer b) {
        return PLAT_Sound3DSetMinDistance(b, h.Data->MinDistance, DS3D_DEFERRED);
      }))
    return 0;
  return SOURCE_Set3D(h.Stream, function, "Failed to set max distance.\n", [&](PLAT_Sound3DBuffer b) {
    return PLAT_Sound3DSetMaxDistance(b, h.Data->MaxDistance, DS3D_DEFERRED);
  });
}
// The position and cone orientation from the Prs matrix, while Playing is set.
uint32_t SOURCE_TMatrixStep(const SOURCE_Hooked &h) {
  if (!h.Data->Playing) return 1;
  const PrsInterfaceData *prs = DSCLN_Block<PrsInterfaceData>(h.Object, PrsDsLevel);
  if (!prs) return 1;
  float m[16];
  std::memcpy(m, prs->TMatrix, sizeof(m));
  const char *function = "SOURCE_TMatrixUpdate";
  if (!SOURCE_Set3D(h.Stream, function, "Failed to set sound source position.\n", [&](PLAT_Sound3DBuffer b) {
        return PLAT_Sound3DSetPosition(b, m[3], m[7], m[11], DS3D_DEFERRED);
      }))
    return 0;
  return SOURCE_Set3D(h.Stream, function, "Failed to set sound source orientation.\n", [&](PLAT_Sound3DBuffer b) {
    return PLAT_Sound3DSetConeOrientation(b, -m[2], -m[6], -m[10], DS3D_DEFERRED);
  });
}

// Clears the Playing member: in place, without a message or a notification (frame thread only).
void SOURCE_ClearPlaying(SOURCE_Stream *stream) {
  OBJSYS_ObjectRecord *object = DSCLN_ClientOfHandle(stream->Handle, "SourceDsClientClass");
  SourceInterfaceData *data = object ? DSCLN_Block<SourceInterfaceData>(object, SourceDsLevel) : nullptr;
  if (data) data->Playing = 0;
  stream->PlayingEnded = 0;
}

// The buffer's flags for Play and Resume: a stream always loops its ring, a cached sound only
// when Looping is set.
uint32_t SOURCE_PlayFlags(const SOURCE_Hooked &h) {
  return !h.Stream->Cached || h.Data->Looping ? (uint32_t)DSBPLAY_LOOPING : 0u;
}

uint32_t SOURCE_Play(const SOURCE_Hooked &h) {
  const char *function = "SOURCE_PlayingUpdate";
  SOURCE_Stream *s = h.Stream;
  if (!s->SoundBuffer) {
    SOURCE_Warn(function, "Call SetResourceObjcetId before starting to play.\n");
    return 0;
  }
  s->EndOfStream = 0;
  s->LastHalf = 0;
  s->StreamPosition = 0;
  s->PlayingEnded = 0;
  s->Looping = h.Data->Looping;
  // Played again while paused: the refill thread goes on with the new pass.
  SOURCE_SetPaused(s, false);
  if (s->IsPlaying) {
    // Played again: the buffer starts over from its beginning, nothing is refilled.
    PLAT_SoundBufferStop(s->SoundBuffer);
  } else {
    SOURCE_TMatrixStep(h);
    SOURCE_ModeStep(h);
    SOURCE_ConeAnglesStep(h);
    SOURCE_ConeVolumeStep(h);
    SOURCE_DistanceStep(h);
    s->IsPlaying = 1;
    if (!s->Cached && !SOURCE_ReadData(s, 0, s->HalfBytes)) {
      DSCLN_Report(function, "Failed to fill sound buffer.\n");
      SOURCE_Stop(s, true);
      return 0;
    }
    SOURCE_ResetStop(s);
    SOURCE_Signal(s, true, false);
  }
  if (PLAT_SoundBufferSetCurrentPosition(s->SoundBuffer, 0) != DS_OK) {
    DSCLN_Report(function, "Failed to set position of secondary sound buffer.\n");
    SOURCE_Stop(s, true);
    return 0;
  }
  if (PLAT_SoundBufferPlay(s->SoundBuffer, 0, 0, SOURCE_PlayFlags(h)) != DS_OK) {
    DSCLN_Report(function, "Failed to play sound buffer.\n");
    SOURCE_Stop(s, true);
    return 0;
  }
  return 1;
}

uint32_t SOURCE_Pause(const SOURCE_Hooked &h) {
  SOURCE_Stream *s = h.Stream;
  if (!s->SoundBuffer) return 1;
  if (PLAT_SoundBufferStop(s->SoundBuffer) != DS_OK) {
    DSCLN_Report("SOURCE_PausingUpdate", "Failed to pause playback.\n");
    return 0;
  }
  PLAT_SoundBufferGetCurrentPosition(s->SoundBuffer, &s->PausePosition, nullptr);
  // The lock is held: the thread is between refills, and its clocks stop with it.
  SOURCE_SetPaused(s, true);
  return 1;
}

uint32_t SOURCE_Resume(const SOURCE_Hooked &h) {
  SOURCE_Stream *s = h.Stream;
  if (!s->SoundBuffer) return 1;
  PLAT_SoundBufferSetCurrentPosition(s->SoundBuffer, s->PausePosition);
  if (PLAT_SoundBufferPlay(s->SoundBuffer, 0, 0, SOURCE_PlayFlags(h)) != DS_OK) {
    DSCLN_Report("SOURCE_PausingUpdate", "Failed to resume playback.\n");
    return 0;
  }
  SOURCE_SetPaused(s, false);
  return 1;
}

// Gives back the buffer, its 3-D interface and the format: the source is unbound.
void SOURCE_Unbind(SOURCE_Stream *s) {
  if (s->Sound3DBuffer) PLAT_Sound3DRelease(s->Sound3DBuffer);
  if (s->SoundBuffer) PLAT_SoundBufferRelease(s->SoundBuffer);
  s->Sound3DBuffer = 0;
  s->SoundBuffer = 0;
  s->HasFormat = false;
  s->Format = PLAT_WaveFormat{};
  s->BufferDesc = PLAT_SoundBufferDesc{};
  s->Filled = 0;
}

uint32_t SOURCE_StreamGetSize(SOURCE_Stream *s, uint32_t *size) {
  if (!RESOURCE_CallGetSize(&s->StreamId, &s->Self, size)) {
    DSCLN_Report("SOURCE_StreamGetSize", "Failed to get sound size of stream.\n");
    return 0;
  }
  return 1;
}

uint32_t SOURCE_StreamGetFormat(SOURCE_Stream *s) {
  SoundFormat format{};
  if (!RESOURCE_CallGetFormat(&s->StreamId, &s->Self, &format)) {
    DSCLN_Report("SOURCE_StreamGetFormat", "Failed to get sound format of stream.\n");
    return 0;
  }
  PLAT_WaveFormat &f = s->Format;
  f.FormatTag = 1;
  f.Channels = (uint16_t)format.channels;
  f.SamplesPerSec = format.samplesPerSecond;
  f.BitsPerSample = (uint16_t)format.bitsPerSample;
  f.BlockAlign = (uint16_t)(format.channels * format.bitsPerSample / 8);
  f.AvgBytesPerSec = f.BlockAlign * f.SamplesPerSec;
  f.ExtraSize = 0;
  s->HasFormat = true;
  return 1;
}

// The binding's steps after the path was found, under the lock; 0 after the failing step's
// report with the source unbound again.
uint32_t SOURCE_Bind(const SOURCE_Hooked &h) {
  const char *function = "SOURCE_ResourceObjectUpdate";
  SOURCE_Stream *s = h.Stream;
  uint32_t size = 0;
  if (!SOURCE_StreamGetSize(s, &size)) {
    DSCLN_Report(function, "Failed to get sound size.\n");
    return 0;
  }
  s->Cached = size < SOURCE_CacheLimit ? 1 : 0;
  s->BufferDesc = PLAT_SoundBufferDesc{};
  // A format without channels or bits would give no byte rate to time the sound by.
  if (!SOURCE_StreamGetFormat(s) || s->Format.Channels == 0 || s->Format.BitsPerSample == 0 ||
      s->Format.AvgBytesPerSec == 0) {
    DSCLN_Report(function, "Failed to get sound format.\n");
    SOURCE_Unbind(s);
    return 0;
  }
  PLAT_SoundBufferDesc &desc = s->BufferDesc;
  desc.Size = PLAT_SoundBufferDescSize;
  desc.Flags = DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS |
               DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_MUTE3DATMAXDISTANCE;
  desc.Format = &s->Format;
  GUI_StringClass text;
  if (s->Cached) {
    text.AddString("Caching sound ").AddString(h.Data->ResourceObject);
    desc.Flags |= DSBCAPS_STATIC;
    desc.BufferBytes = size;
    s->BufferSeconds = s->FirstWait = (double)size / s->Format.AvgBytesPerSec;
  } else {
    text.AddString("Streaming sound ").AddString(h.Data->ResourceObject);
    desc.BufferBytes = (uint32_t)(s->Format.AvgBytesPerSec * s->BufferSeconds);
  }
  s->HalfSeconds = s->BufferSeconds * 0.5;
  s->BufferBytes = desc.BufferBytes;
  s->HalfBytes = desc.BufferBytes >> 1;
  if (PLAT_SoundCreateBuffer(DSCLN_DirectSound, &desc, &s->SoundBuffer) != DS_OK) {
    desc.Flags |= DSBCAPS_LOCSOFTWARE;
    const PLAT_SoundResult result = PLAT_SoundCreateBuffer(DSCLN_DirectSound, &desc, &s->SoundBuffer);
    if (result != DS_OK) {
      GUI_StringClass failure;
      failure.AddString("Failed to create secondary sound buffer, #").SetRadix(16).AddUnsigned((uint32_t)result);
      failure.AddString(".\n");
      DSCLN_Report(function, failure.GetData());
      s->SoundBuffer = 0;
      SOURCE_Unbind(s);
      return 0;
    }
  }
  PLAT_SoundBufferCaps caps{};
  caps.Size = PLAT_SoundBufferCapsSize;
  if (PLAT_SoundBufferGetCaps(s->SoundBuffer, &caps) == DS_OK) {
    text.AddString(caps.Flags & DSBCAPS_LOCHARDWARE   ? " using hardware memory"
                   : caps.Flags & DSBCAPS_LOCSOFTWARE ? " using software memory"
                                                      : " using unknown memory");
    text.AddString(", ").AddUnsigned(caps.PlayCpuOverhead).AddString(" percent processing overhead");
  }
  text.AddString("\n");
  SOURCE_Message(function, ERR_Information, ERR_Administrator, text.GetData());
  if (PLAT_SoundBufferGet3D(s->SoundBuffer, &s->Sound3DBuffer) != DS_OK) {
    DSCLN_Report(function, "Failed to query 3d buffer Interface->\n");
    s->Sound3DBuffer = 0;
    SOURCE_Unbind(s);
    return 0;
  }
  if (s->Cached && !s->Filled) {
    if (!SOURCE_ReadData(s, 0, s->BufferBytes)) {
      DSCLN_Report(function, "Failed to fill sound buffer.\n");
      SOURCE_Unbind(s);
      return 0;
    }
    s->Filled = 1;
  }
  return 1;
}

// Ends the refill thread of the stream and waits for it; nothing when it has ended already.
void SOURCE_EndThread(SOURCE_Stream *s) {
  s->ThreadRun = 0;
  {
    std::lock_guard<std::mutex> lock(s->SignalLock);
    s->Paused = false;
    s->StartEvent = s->StopEvent = true;
  }
  s->Signalled.notify_all();
  if (s->RefillThread.joinable()) s->RefillThread.join();
}

// The stream of a new source with its refill thread waiting for the first Play, listed for the
// module's clean-up; null after the report when the thread could not be made.
SOURCE_Stream *SOURCE_NewStream(OBJSYS_ObjectRecord *object) {
  SOURCE_Stream *s = new SOURCE_Stream;
  s->Handle = object->handle;
  s->Self = OBJSYS_MakeLocalObjectId(object->handle);
  try {
    s->RefillThread = std::thread(SOURCE_UpdateSoundBufferThread, s);
  } catch (const std::system_error &) {
    DSCLN_Report("SourceDsClientClass_Startup", "Failed to create thread.\n");
    delete s;
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(SOURCE_ListLock);
  SOURCE_List.push_back(s);
  return s;
}

// The source's part of its Cleanup (or of a Startup its parent refused): the thread ended, the
// buffers given back (after the module's clean-up the device took them along), the stream gone.
void SOURCE_Release(OBJSYS_ObjectRecord *object) {
  SourceDsClientClass_Record *record = SOURCE_Record(object);
  SOURCE_Stream *s = record->Stream;
  if (!s) return;
  {
    DSCLN_LockScope lock("SourceDsClientClass_Cleanup");
    s->ThreadRun = 0;
    if (lock.Held()) SOURCE_Stop(s, true);
  }
  SOURCE_EndThread(s);
  {
    std::lock_guard<std::mutex> list(SOURCE_ListLock);
    SOURCE_List.erase(std::remove(SOURCE_List.begin(), SOURCE_List.end(), s), SOURCE_List.end());
  }
  {
    DSCLN_LockScope lock("SourceDsClientClass_Cleanup");
    if (lock.Held()) SOURCE_Unbind(s);
  }
  record->Stream = nullptr;
  delete s;
}

}  // namespace

uint32_t SOURCE_Stop(SOURCE_Stream *s, bool frameThread) {
  if (s->SoundBuffer) PLAT_SoundBufferStop(s->SoundBuffer);
  if (s->IsPlaying) {
    s->IsPlaying = 0;
    if (frameThread)
      SOURCE_ClearPlaying(s);
    else
      s->PlayingEnded = 1;
    SOURCE_Signal(s, false, true);
  }
  return 1;
}

void SOURCE_EndAllThreads() {
  std::vector<SOURCE_Stream *> streams;
  {
    std::lock_guard<std::mutex> lock(SOURCE_ListLock);
    streams = SOURCE_List;
  }
  for (SOURCE_Stream *s : streams) SOURCE_EndThread(s);
}

uint32_t SOURCE_ModeUpdate(uint32_t handle) { return SOURCE_Locked(handle, "SOURCE_ModeUpdate", SOURCE_ModeStep); }
uint32_t SOURCE_ConeAnglesUpdate(uint32_t handle) {
  return SOURCE_Locked(handle, "SOURCE_ConeAnglesUpdate", SOURCE_ConeAnglesStep);
}
uint32_t SOURCE_ConeVolumeUpdate(uint32_t handle) {
  return SOURCE_Locked(handle, "SOURCE_ConeVolumeUpdate", SOURCE_ConeVolumeStep);
}
uint32_t SOURCE_DistanceUpdate(uint32_t handle) {
  return SOURCE_Locked(handle, "SOURCE_DistanceUpdate", SOURCE_DistanceStep);
}
uint32_t SOURCE_TMatrixUpdate(uint32_t handle) {
  return SOURCE_Locked(handle, "SOURCE_TMatrixUpdate", SOURCE_TMatrixStep);
}

uint32_t SOURCE_ResourceObjectUpdate(uint32_t handle) {
  const char *function = "SOURCE_ResourceObjectUpdate";
  SOURCE_Hooked hooked = SOURCE_Of(handle);
  if (!hooked.Object) return 1;
  if (hooked.Stream->SoundBuffer) {
    SOURCE_Warn(function, "Resource object already set.\n");
    return 0;
  }
  return SOURCE_Locked(handle, function, [function](const SOURCE_Hooked &h) -> uint32_t {
    SOURCE_Stream *s = h.Stream;
    // Read within the block: a remote text that was not ended is cut at its last byte.
    char path[VR_StringSize];
    std::memcpy(path, h.Data->ResourceObject, sizeof(path));
    path[sizeof(path) - 1] = 0;
    OBJSYS_ObjectIdClass self = s->Self;
    if (!OBJSYS_GetObjectByPath(&self, path, &s->StreamId)) {
      GUI_StringClass text;
      text.AddString("Failed to find object ").AddString(path).AddString(".\n");
      DSCLN_Report(function, text.GetData());
      s->StreamId = OBJSYS_ClearObjectId();
      return 1;
    }
    if (!DSCLN_DirectSound) return 1;
    return SOURCE_Bind(h);
  });
}

uint32_t SOURCE_PlayingUpdate(uint32_t handle) {
  return SOURCE_Locked(handle, "SOURCE_PlayingUpdate", [](const SOURCE_Hooked &h) -> uint32_t {
    return h.Data->Playing ? SOURCE_Play(h) : SOURCE_Stop(h.Stream, true);
  });
}

uint32_t SOURCE_PausingUpdate(uint32_t handle) {
  return SOURCE_Locked(handle, "SOURCE_PausingUpdate", [](const SOURCE_Hooked &h) -> uint32_t {
    return h.Data->Pausing ? SOURCE_Pause(h) : SOURCE_Resume(h);
  });
}

uint32_t SOURCE_VolumeUpdate(uint32_t handle) {
  return SOURCE_Locked(handle, "SOURCE_VolumeUpdate", [](const SOURCE_Hooked &h) -> uint32_t {
    const double level = h.Data->Volume;
    if (!(level >= 0.0 && level <= 1.0)) {
      SOURCE_Warn("SOURCE_VolumeUpdate", "Volume out of range.\n");
      return 1;
    }
    if (!h.Stream->SoundBuffer) return 1;
    int32_t volume = 0;
    SOURCE_VolumeOf(level, &volume);
    if (PLAT_SoundBufferSetVolume(h.Stream->SoundBuffer, volume) != DS_OK) {
      DSCLN_Report("SOURCE_VolumeUpdate", "Failed to set volume.\n");
      return 0;
    }
    return 1;
  });
}

uint32_t SOURCE_FrequencyUpdate(uint32_t handle) {
  return SOURCE_Locked(handle, "SOURCE_FrequencyUpdate", [](const SOURCE_Hooked &h) -> uint32_t {
    if (!h.Stream->SoundBuffer) return 1;
    const double hertz = std::trunc((double)h.Data->Frequency * h.Stream->Format.SamplesPerSec);
    // A frequency the device does not take is refused before it reaches it.
    if (!(hertz >= (double)DSBFREQUENCY_MIN && hertz <= (double)DSBFREQUENCY_MAX) ||
        PLAT_SoundBufferSetFrequency(h.Stream->SoundBuffer, (uint32_t)hertz) != DS_OK) {
      DSCLN_Report("SOURCE_FrequencyUpdate", "Failed to set frequency.\n");
      return 0;
    }
    return 1;
  });
}

uint32_t SOURCE_AllDataUpdate(uint32_t handle) {
  SOURCE_ResourceObjectUpdate(handle);
  SOURCE_TMatrixUpdate(handle);
  SOURCE_ModeUpdate(handle);
  SOURCE_ConeAnglesUpdate(handle);
  SOURCE_ConeVolumeUpdate(handle);
  SOURCE_DistanceUpdate(handle);
  SOURCE_PlayingUpdate(handle);
  return 1;
}

CLN_LEVEL_HANDLER(SourceDsClientClass_Startup) {
  // Every handler of a source runs under its object's lock for the source's whole life.
  object->keepSerialize = 1;
  SourceDsClientClass_Record *record = SOURCE_Record(object);
  record->Stream = SOURCE_NewStream(object);
  if (!record->Stream) return 0;
  if (!DSCLN_StartupUpdated(&SourceDsLevel, object, source, classRecord, block)) {
    // A refused object is taken apart without a Cleanup.
    SOURCE_Release(object);
    return 0;
  }
  return 1;
}

CLN_LEVEL_HANDLER(SourceDsClientClass_Cleanup) {
  return DSCLN_CleanupUpdated(SOURCE_Release, false, object, source, classRecord, block);
}

CLN_LEVEL_HANDLER(SourceDsClientClass_Update) {
  (void)source, (void)classRecord, (void)block;
  if (DSCLN_SourceMeasure) MSR_BeginMeasurement(DSCLN_SourceMeasure);
  SOURCE_Locked(object->handle, "SourceDsClientClass_Update", [](const SOURCE_Hooked &h) -> uint32_t {
    if (h.Stream->PlayingEnded && !h.Stream->IsPlaying) SOURCE_ClearPlaying(h.Stream);
    h.Stream->Looping = h.Data->Looping;
    return 1;
  });
  SOURCE_TMatrixUpdate(object->handle);
  if (DSCLN_SourceMeasure) MSR_EndMeasurement(DSCLN_SourceMeasure);
  return 1;
}

CLN_LEVEL_HANDLER(SourceDsClientClass_Info) {
  SOURCE_Stream *s = SOURCE_Record(object)->Stream;
  GUI_StringClass text;
  if (!s || !s->HasFormat) {
    text.AddString("Stream not opened.\n");
  } else {
    text.AddUnsigned(s->Format.SamplesPerSec).AddString(" Hz, ").AddUnsigned(s->Format.BitsPerSample);
    text.AddString(" bits, ").AddString(s->Format.Channels == 1 ? "mono" : "stereo").AddString(", ");
    text.AddString(s->IsPlaying ? "playing" : "pausing").AddString("\n");
  }
  OBJSYS_PrintDefine(source, object, classRecord, block, text.GetData());
  return 1;
}
