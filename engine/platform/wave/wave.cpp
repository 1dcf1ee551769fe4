// Wave output over OpenAL: one device, context and source per open output; a small thread
// per output watches for played buffers and reports them through the callback.
#include "platform/wave/wave.h"
#include <AL/al.h>
#include <AL/alc.h>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/openal/context.h"

// Plays queued headers through an OpenAL source. PLAT_WaveOutOpen sets up device, context and
// source and starts the Watcher thread; a header is then prepared and written, which copies its
// data into an OpenAL buffer and adds the pair to Pending. About every 5 ms the watcher unqueues
// finished buffers, marks their headers done and reports them, and the buffers go to Spare for
// later writes. Pending keeps the order of the source's queue and, like Spare, is used under Lock
// until PLAT_WaveOutClose has joined the watcher.
struct PLAT_WaveOutDevice {
  ALCdevice *Device = nullptr;
  ALCcontext *Context = nullptr;
  ALuint Source = 0;
  ALenum Format = 0;
  ALsizei Rate = 0;
  uint32_t BlockAlign = 1;
  PLAT_WaveOutCallback Callback = nullptr;
  void *Instance = nullptr;
  std::mutex Lock;
  struct Queued {
    PLAT_WaveHeader *Header;
    ALuint Buffer;
  };
  std::deque<Queued> Pending;
  std::vector<ALuint> Spare;
  std::atomic<bool> Stop{false};
  std::thread Watcher;
};

namespace {

using platopenal::ContextScope;

// Called without Lock, so that a callback may queue its next header: PLAT_WaveOutWrite takes Lock,
// which the same thread cannot take twice.
void Report(PLAT_WaveOut device, const std::vector<PLAT_WaveHeader *> &done) {
  for (PLAT_WaveHeader *header : done)
    if (device->Callback) device->Callback(device, WOM_DONE, device->Instance, header, nullptr);
}

// Takes played buffers off the source; with the lock held and the context current.
void CollectPlayed(PLAT_WaveOut device, std::vector<PLAT_WaveHeader *> &done) {
  ALint processed = 0;
  alGetSourcei(device->Source, AL_BUFFERS_PROCESSED, &processed);
  // Buffers finish in the order they were queued, so the one unqueued here is the front of
  // Pending. With three pending and two processed, two are taken and the third stays.
  while (processed-- > 0 && !device->Pending.empty()) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(device->Source, 1, &buffer);
    PLAT_WaveOutDevice::Queued entry = device->Pending.front();
    device->Pending.pop_front();
    device->Spare.push_back(entry.Buffer);
    // Both flags change before the callback sees the header. WHDR_PREPARED stays set, so the
    // header can be written again without preparing it anew.
    entry.Header->Flags = (entry.Header->Flags & ~WHDR_INQUEUE) | WHDR_DONE;
    done.push_back(entry.Header);
  }
  // A source that ran dry stops; it goes on when more buffers wait.
  ALint state = 0;
  alGetSourcei(device->Source, AL_SOURCE_STATE, &state);
  if (state != AL_PLAYING && !device->Pending.empty()) alSourcePlay(device->Source);
}

void Watch(PLAT_WaveOut device) {
  // Stop is read once a round, so a close waits for the running round, its callbacks and its sleep
  // included.
  while (!device->Stop) {
    std::vector<PLAT_WaveHeader *> done;
    {
      std::lock_guard<std::mutex> lock(device->Lock);
      ContextScope scope(device->Context);
      CollectPlayed(device, done);
    }
    Report(device, done);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Gives 0 for a format that cannot be played, which PLAT_WaveOutOpen answers with
// WAVERR_BADFORMAT.
ALenum FormatOf(const PLAT_WaveFormat &format) {
  if (format.FormatTag != 1 || format.SamplesPerSec == 0) return 0;
  if (format.Channels == 1 && format.BitsPerSample == 8) return AL_FORMAT_MONO8;
  if (format.Channels == 1 && format.BitsPerSample == 16) return AL_FORMAT_MONO16;
  if (format.Channels == 2 && format.BitsPerSample == 8) return AL_FORMAT_STEREO8;
  if (format.Channels == 2 && format.BitsPerSample == 16) return AL_FORMAT_STEREO16;
  return 0;
}

}  // namespace

uint32_t PLAT_WaveOutOpen(PLAT_WaveOut *device, const PLAT_WaveFormat *format, PLAT_WaveOutCallback callback,
                          void *instance) {
  if (!device || !format) return MMSYSERR_INVALPARAM;
  *device = nullptr;
  ALenum alFormat = FormatOf(*format);
  // Stereo at 16 bits needs a BlockAlign of 2 * 16 / 8 = 4. The accepted formats make it at least
  // 1, so the remainder taken in PLAT_WaveOutWrite never divides by 0.
  if (!alFormat || format->BlockAlign != format->Channels * format->BitsPerSample / 8) return WAVERR_BADFORMAT;
  PLAT_WaveOut out = new PLAT_WaveOutDevice;
  out->Format = alFormat;
  out->Rate = (ALsizei)format->SamplesPerSec;
  out->BlockAlign = format->BlockAlign;
  out->Callback = callback;
  out->Instance = instance;
  out->Device = alcOpenDevice(nullptr);
  if (!out->Device) {
    delete out;
    return MMSYSERR_NODRIVER;
  }
  out->Context = alcCreateContext(out->Device, nullptr);
  if (!out->Context) {
    alcCloseDevice(out->Device);
    delete out;
    return MMSYSERR_ERROR;
  }
  {
    ContextScope scope(out->Context);
    // Clears an older error, so that the check below speaks for alGenSources alone.
    alGetError();
    alGenSources(1, &out->Source);
    if (alGetError() != AL_NO_ERROR) {
      alcDestroyContext(out->Context);
      alcCloseDevice(out->Device);
      delete out;
      return MMSYSERR_ERROR;
    }
    // The source plays as it is, centred on the listener.
    alSourcei(out->Source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(out->Source, AL_POSITION, 0.0f, 0.0f, 0.0f);
  }
  // Started last, because the watcher uses the context and the source at once.
  out->Watcher = std::thread(Watch, out);
  *device = out;
  return MMSYSERR_NOERROR;
}

uint32_t PLAT_WaveOutPrepareHeader(PLAT_WaveOut device, PLAT_WaveHeader *header) {
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!header || !header->Data) return MMSYSERR_INVALPARAM;
  header->Flags = (header->Flags | WHDR_PREPARED) & ~WHDR_DONE;
  return MMSYSERR_NOERROR;
}

uint32_t PLAT_WaveOutUnprepareHeader(PLAT_WaveOut device, PLAT_WaveHeader *header) {
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!header) return MMSYSERR_INVALPARAM;
  // The source still has this header's buffer; the caller can unprepare it once it is reported
  // done.
  if (header->Flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->Flags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

uint32_t PLAT_WaveOutWrite(PLAT_WaveOut device, PLAT_WaveHeader *header) {
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!header || !header->Data) return MMSYSERR_INVALPARAM;
  if (!(header->Flags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (header->Flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  std::lock_guard<std::mutex> lock(device->Lock);
  ContextScope scope(device->Context);
  const ALuint buffer = platopenal::TakeBuffer(device->Spare);
  if (!buffer) return MMSYSERR_NOMEM;
  alGetError();
  // Only whole sample frames reach the device.
  uint32_t length = header->BufferLength - header->BufferLength % device->BlockAlign;
  // With a BlockAlign of 4, a BufferLength of 1003 is cut to 1000. OpenAL copies the bytes here.
  alBufferData(buffer, device->Format, header->Data, (ALsizei)length, device->Rate);
  alSourceQueueBuffers(device->Source, 1, &buffer);
  // On failure the buffer goes back to Spare and the header's flags stay as they were, so the
  // caller may try again.
  if (alGetError() != AL_NO_ERROR) {
    device->Spare.push_back(buffer);
    return MMSYSERR_ERROR;
  }
  header->Flags = (header->Flags | WHDR_INQUEUE) & ~WHDR_DONE;
  device->Pending.push_back({header, buffer});
  ALint state = 0;
  alGetSourcei(device->Source, AL_SOURCE_STATE, &state);
  // Queuing alone does not start a source that is new or has run dry.
  if (state != AL_PLAYING) alSourcePlay(device->Source);
  return MMSYSERR_NOERROR;
}

uint32_t PLAT_WaveOutReset(PLAT_WaveOut device) {
  if (!device) return MMSYSERR_INVALHANDLE;
  std::vector<PLAT_WaveHeader *> done;
  {
    std::lock_guard<std::mutex> lock(device->Lock);
    ContextScope scope(device->Context);
    alSourceStop(device->Source);
    // Takes the whole queue off the stopped source, played or not, so that its buffers can be
    // filled again.
    alSourcei(device->Source, AL_BUFFER, 0);
    for (PLAT_WaveOutDevice::Queued &entry : device->Pending) {
      device->Spare.push_back(entry.Buffer);
      entry.Header->Flags = (entry.Header->Flags & ~WHDR_INQUEUE) | WHDR_DONE;
      done.push_back(entry.Header);
    }
    device->Pending.clear();
  }
  // Headers cut short are reported like played ones, in queue order, but on the calling thread.
  Report(device, done);
  return MMSYSERR_NOERROR;
}

uint32_t PLAT_WaveOutClose(PLAT_WaveOut device) {
  if (!device) return MMSYSERR_INVALHANDLE;
  device->Stop = true;
  // Once the watcher has ended, the rest needs no Lock. A callback on the watcher thread must not
  // close the device, as the thread would wait for itself.
  if (device->Watcher.joinable()) device->Watcher.join();
  {
    ContextScope scope(device->Context);
    alSourceStop(device->Source);
    alSourcei(device->Source, AL_BUFFER, 0);
    for (PLAT_WaveOutDevice::Queued &entry : device->Pending) {
      device->Spare.push_back(entry.Buffer);
      // Headers still queued get neither WHDR_DONE nor a callback; call PLAT_WaveOutReset first to
      // have them reported.
      entry.Header->Flags &= ~WHDR_INQUEUE;
    }
    alDeleteSources(1, &device->Source);
    // OpenAL refuses to delete a buffer that a source still holds, so this follows the detaching.
    if (!device->Spare.empty()) alDeleteBuffers((ALsizei)device->Spare.size(), device->Spare.data());
  }
  // The context goes first: a device that still has one cannot be closed.
  alcDestroyContext(device->Context);
  alcCloseDevice(device->Device);
  delete device;
  return MMSYSERR_NOERROR;
}
