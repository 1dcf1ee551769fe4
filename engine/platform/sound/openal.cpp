// The OpenAL backend of the sound unit: a context per device, a source per secondary buffer fed
// from its ring in short pieces by the device's service thread, the listener and the 3-D
// settings as OpenAL's, and the commit as one batch of deferred updates.
//
// A playing buffer keeps a little ahead of what is heard queued (a fifth of a second, a streamed
// ring at most half of itself): the write cursor is where the queued data ends, and what is
// written behind it is heard in this pass. A buffer of two channels plays as OpenAL plays stereo,
// unpositioned; a mono buffer with a 3-D interface is placed, with the inverse clamped distance
// model of OpenAL (the minimum distance the reference distance, rolloff 1), silenced beyond its
// maximum distance when it was made with DSBCAPS_MUTE3DATMAXDISTANCE.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <thread>

#include "platform/openal/context.h"
#include "platform/sound/internal.h"

namespace {

using namespace platsound;
using platopenal::ContextScope;

struct NativeDevice {
  ALCdevice *Device = nullptr;
  ALCcontext *Context = nullptr;
  LPALDEFERUPDATESSOFT Defer = nullptr;  // AL_SOFT_deferred_updates, when present
  LPALPROCESSUPDATESSOFT Process = nullptr;
  std::condition_variable Wake;
  std::thread Service;
};

// One piece of the ring on the source's queue.
struct Piece {
  ALuint Buffer;
  uint32_t Offset;
  uint32_t Bytes;
};

struct NativeBuffer {
  ALuint Source = 0;
  ALenum Format = 0;
  uint32_t Segment = 0;  // the bytes of a piece: a fortieth of a second, whole frames
  std::deque<Piece> Queue;
  std::vector<ALuint> Spare;
  uint32_t Head = 0;  // where the first queued piece begins
  uint32_t Tail = 0;  // where the queued data ends
  uint32_t QueuedBytes = 0;
  bool Active = false;  // the source was started and has not stopped or ended since
  bool Ended = false;   // a buffer that does not loop has its ring's end queued
};

// How often the service thread looks at its device's sources.
constexpr std::chrono::milliseconds ServicePeriod{5};
// How far ahead of what is heard a buffer is kept queued, in seconds of its own sound.
constexpr double QueueSeconds = 0.2;

NativeDevice *Native(Device *device) { return (NativeDevice *)device->Native; }
NativeBuffer *Native(const Buffer *buffer) { return (NativeBuffer *)buffer->Native; }

// A volume in hundredths of a decibel as a gain factor; the lowest volume is silence.
float Gain(int32_t volume) { return volume <= DSBVOLUME_MIN ? 0.0f : (float)std::pow(10.0, volume / 2000.0); }

double Pitch(const Buffer *buffer) {
  return buffer->Frequency ? (double)buffer->Frequency / buffer->Format.SamplesPerSec : 1.0;
}

ALenum FormatOf(const PLAT_WaveFormat &format) {
  if (format.Channels == 1) return format.BitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
  return format.BitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

// The bytes to keep queued: enough for the time above at the buffer's pitch, at least two
// pieces; a streamed ring (one that is not static) never more than half of itself, so that the
// half its writer fills is not yet on its way.
uint32_t Target(const Buffer *buffer) {
  const NativeBuffer *n = Native(buffer);
  const double seconds = QueueSeconds * Pitch(buffer);
  uint32_t target = (uint32_t)std::min<double>(seconds * buffer->Format.SamplesPerSec * buffer->Format.BlockAlign,
                                               (double)DSBSIZE_MAX);
  target = std::max(target, 2 * n->Segment);
  if (!(buffer->Flags & DSBCAPS_STATIC)) target = std::min(target, std::max(buffer->Usable / 2, n->Segment));
  return target;
}

// Queues pieces of the ring from the tail on until the target is met or, for a buffer that does
// not loop, the ring's end is queued.
void Fill(Buffer *buffer) {
  NativeBuffer *n = Native(buffer);
  const uint32_t target = Target(buffer);
  while (n->QueuedBytes < target && !n->Ended) {
    if (n->Tail >= buffer->Usable) {
      if (!buffer->Looping) {
        n->Ended = true;
        break;
      }
      n->Tail = 0;
    }
    const uint32_t bytes = std::min(n->Segment, buffer->Usable - n->Tail);
    const ALuint piece = platopenal::TakeBuffer(n->Spare);
    if (!piece) break;
    alGetError();
    alBufferData(piece, n->Format, buffer->Ring.data() + n->Tail, (ALsizei)bytes,
                 (ALsizei)buffer->Format.SamplesPerSec);
    alSourceQueueBuffers(n->Source, 1, &piece);
    if (alGetError() != AL_NO_ERROR) {
      n->Spare.push_back(piece);
      break;
    }
    n->Queue.push_back({piece, n->Tail, bytes});
    n->Tail += bytes;
    n->QueuedBytes += bytes;
  }
  if (!buffer->Looping && n->Tail >= buffer->Usable) n->Ended = true;
}

// Takes the played pieces off the source.
void Reap(Buffer *buffer) {
  NativeBuffer *n = Native(buffer);
  ALint processed = 0;
  alGetSourcei(n->Source, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0 && !n->Queue.empty()) {
    ALuint piece = 0;
    alSourceUnqueueBuffers(n->Source, 1, &piece);
    const Piece played = n->Queue.front();
    n->Queue.pop_front();
    n->Spare.push_back(piece);
    n->QueuedBytes -= played.Bytes;
    n->Head = played.Offset + played.Bytes;
    if (n->Head >= buffer->Usable && buffer->Looping) n->Head = 0;
  }
}

// Keeps a playing buffer fed; a source that ran dry is started again, and a buffer that played
// its ring's end once stops with its cursor at the start. With the lock held and the context
// current.
void Service(Buffer *buffer) {
  NativeBuffer *n = Native(buffer);
  Reap(buffer);
  Fill(buffer);
  ALint state = 0;
  alGetSourcei(n->Source, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING) return;
  if (!n->Queue.empty()) {
    alSourcePlay(n->Source);
  } else if (n->Ended) {
    n->Active = false;
    buffer->Playing = false;
    buffer->Position = 0;
  }
}

void PlayCursor(Buffer *buffer, uint32_t *play) {
  NativeBuffer *n = Native(buffer);
  ALint offset = 0;
  alGetSourcei(n->Source, AL_BYTE_OFFSET, &offset);
  *play = (uint32_t)(((uint64_t)n->Head + (uint64_t)std::max<ALint>(offset, 0)) % buffer->Usable);
}

void ServiceLoop(Device *device) {
  NativeDevice *n = Native(device);
  std::unique_lock<std::mutex> lock(Lock());
  while (!device->Closing) {
    {
      ContextScope scope(n->Context);
      for (Buffer *buffer : device->Buffers)
        if (!buffer->Primary && buffer->Playing && Native(buffer)->Active) Service(buffer);
    }
    n->Wake.wait_for(lock, ServicePeriod);
  }
}

void List(std::vector<std::string> *devices, std::string *defaultDevice) {
  const bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE;
  const char *names = alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER);
  for (const char *name = names; name && *name; name += std::char_traits<char>::length(name) + 1)
    devices->push_back(name);
  const char *fallback = alcGetString(nullptr, all ? ALC_DEFAULT_ALL_DEVICES_SPECIFIER : ALC_DEFAULT_DEVICE_SPECIFIER);
  *defaultDevice = fallback ? fallback : "";
}

void ApplyBuffer(Buffer *buffer) {
  Device *device = buffer->Owner;
  NativeBuffer *n = Native(buffer);
  ContextScope scope(Native(device)->Context);
  const Settings3D &s = buffer->Current;
  const bool placed = (buffer->Flags & DSBCAPS_CTRL3D) && buffer->Format.Channels == 1 && s.Mode != DS3DMODE_DISABLE;
  float gain = Gain(buffer->Volume);
  if (placed) {
    const bool relative = s.Mode == DS3DMODE_HEADRELATIVE;
    alSourcei(n->Source, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
    alSource3f(n->Source, AL_POSITION, s.Position.x, s.Position.y, s.Position.z);
    alSourcef(n->Source, AL_REFERENCE_DISTANCE, s.MinDistance);
    alSourcef(n->Source, AL_MAX_DISTANCE, s.MaxDistance);
    alSourcef(n->Source, AL_ROLLOFF_FACTOR, 1.0f);
    alSourcef(n->Source, AL_CONE_INNER_ANGLE, (float)s.Inside);
    alSourcef(n->Source, AL_CONE_OUTER_ANGLE, (float)s.Outside);
    alSourcef(n->Source, AL_CONE_OUTER_GAIN, Gain(s.OutsideVolume));
    alSource3f(n->Source, AL_DIRECTION, s.ConeOrientation.x, s.ConeOrientation.y, s.ConeOrientation.z);
    if (buffer->Flags & DSBCAPS_MUTE3DATMAXDISTANCE) {
      const Vector &l = device->Listener.Position;
      const Vector d = relative ? s.Position : Vector{s.Position.x - l.x, s.Position.y - l.y, s.Position.z - l.z};
      if (std::sqrt((double)d.x * d.x + (double)d.y * d.y + (double)d.z * d.z) > s.MaxDistance) gain = 0.0f;
    }
  } else {
    // Heard where the listener is, as it is.
    alSourcei(n->Source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(n->Source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(n->Source, AL_ROLLOFF_FACTOR, 0.0f);
    alSource3f(n->Source, AL_DIRECTION, 0.0f, 0.0f, 0.0f);
  }
  alSourcef(n->Source, AL_GAIN, gain);
  alSourcef(n->Source, AL_PITCH, (float)Pitch(buffer));
}

void ApplyListener(Device *device) {
  ContextScope scope(Native(device)->Context);
  const ListenerSettings &l = device->Listener;
  alListener3f(AL_POSITION, l.Position.x, l.Position.y, l.Position.z);
  const ALfloat orientation[6] = {l.Front.x, l.Front.y, l.Front.z, l.Top.x, l.Top.y, l.Top.z};
  alListenerfv(AL_ORIENTATION, orientation);
  alDopplerFactor(l.Doppler);
  for (Buffer *buffer : device->Buffers)
    if (!buffer->Primary) ApplyBuffer(buffer);
}

void Commit(Device *device) {
  NativeDevice *n = Native(device);
  ContextScope scope(n->Context);
  if (n->Defer && n->Process) {
    n->Defer();
    ApplyListener(device);
    n->Process();
  } else {
    alcSuspendContext(n->Context);
    ApplyListener(device);
    alcProcessContext(n->Context);
  }
}

PLAT_SoundResult Open(Device *device) {
  ALCdevice *output = alcOpenDevice(device->Default ? nullptr : device->Identifier.c_str());
  if (!output) return DSERR_NODRIVER;
  ALCcontext *context = alcCreateContext(output, nullptr);
  if (!context) {
    alcCloseDevice(output);
    return DSERR_NODRIVER;
  }
  NativeDevice *n = new NativeDevice;
  n->Device = output;
  n->Context = context;
  device->Native = n;
  {
    ContextScope scope(context);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    if (alIsExtensionPresent("AL_SOFT_deferred_updates")) {
      n->Defer = (LPALDEFERUPDATESSOFT)alGetProcAddress("alDeferUpdatesSOFT");
      n->Process = (LPALPROCESSUPDATESSOFT)alGetProcAddress("alProcessUpdatesSOFT");
    }
  }
  ApplyListener(device);
  n->Service = std::thread(ServiceLoop, device);
  return DS_OK;
}

void Close(Device *device) {
  NativeDevice *n = Native(device);
  if (!n) return;
  n->Wake.notify_all();
  if (n->Service.joinable()) n->Service.join();
  if (alcGetCurrentContext() == n->Context) alcMakeContextCurrent(nullptr);
  alcDestroyContext(n->Context);
  alcCloseDevice(n->Device);
  delete n;
  device->Native = nullptr;
}

PLAT_SoundResult CreateBuffer(Buffer *buffer) {
  ContextScope scope(Native(buffer->Owner)->Context);
  NativeBuffer *n = new NativeBuffer;
  alGetError();
  alGenSources(1, &n->Source);
  if (alGetError() != AL_NO_ERROR) {
    delete n;
    return DSERR_OUTOFMEMORY;
  }
  n->Format = FormatOf(buffer->Format);
  const uint32_t frames = std::max<uint32_t>(buffer->Format.SamplesPerSec / 40, 1);
  n->Segment = std::min(frames * buffer->Format.BlockAlign, buffer->Usable);
  buffer->Native = n;
  return DS_OK;
}

void DropQueue(Buffer *buffer) {
  NativeBuffer *n = Native(buffer);
  alSourceStop(n->Source);
  alSourcei(n->Source, AL_BUFFER, 0);
  for (const Piece &piece : n->Queue) n->Spare.push_back(piece.Buffer);
  n->Queue.clear();
  n->QueuedBytes = 0;
  n->Active = false;
}

void DestroyBuffer(Buffer *buffer) {
  NativeBuffer *n = Native(buffer);
  if (!n) return;
  ContextScope scope(Native(buffer->Owner)->Context);
  DropQueue(buffer);
  alDeleteSources(1, &n->Source);
  if (!n->Spare.empty()) alDeleteBuffers((ALsizei)n->Spare.size(), n->Spare.data());
  delete n;
  buffer->Native = nullptr;
}

PLAT_SoundResult Play(Buffer *buffer) {
  NativeBuffer *n = Native(buffer);
  ContextScope scope(Native(buffer->Owner)->Context);
  if (n->Active) {
    // Playing already: only a change of looping to take up.
    if (buffer->Looping) n->Ended = false;
    Fill(buffer);
    return DS_OK;
  }
  n->Head = n->Tail = buffer->Position < buffer->Usable ? buffer->Position : 0;
  n->QueuedBytes = 0;
  n->Ended = false;
  Fill(buffer);
  alGetError();
  alSourcePlay(n->Source);
  if (alGetError() != AL_NO_ERROR) {
    DropQueue(buffer);
    return DSERR_GENERIC;
  }
  n->Active = true;
  return DS_OK;
}

void Stop(Buffer *buffer) {
  NativeBuffer *n = Native(buffer);
  ContextScope scope(Native(buffer->Owner)->Context);
  if (!n->Active) return;
  Reap(buffer);
  PlayCursor(buffer, &buffer->Position);
  DropQueue(buffer);
}

void Cursors(Buffer *buffer, uint32_t *play, uint32_t *write) {
  NativeBuffer *n = Native(buffer);
  ContextScope scope(Native(buffer->Owner)->Context);
  if (n->Active) Service(buffer);
  if (!n->Active) {
    *play = *write = buffer->Position;
    return;
  }
  PlayCursor(buffer, play);
  *write = n->Tail % buffer->Usable;
}

}  // namespace

const platsound::Backend platsound::OpenAlBackend = {
    .List = List,
    .Open = Open,
    .Close = Close,
    .CreateBuffer = CreateBuffer,
    .DestroyBuffer = DestroyBuffer,
    .Play = Play,
    .Stop = Stop,
    .Cursors = Cursors,
    .ApplyBuffer = ApplyBuffer,
    .ApplyListener = ApplyListener,
    .Commit = Commit,
};
