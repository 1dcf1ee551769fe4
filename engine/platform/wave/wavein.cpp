// Wave input: the queue of buffer headers that captured bytes fill in order, the stop and the
// reset that hand them back, and the default capture device of SDL's audio subsystem, which
// this unit starts and stops itself.
#include <SDL.h>

#include <cstring>
#include <vector>

#include "platform/wave/internal.h"

namespace {

void Report(PLAT_WaveIn device, uint32_t message, PLAT_WaveHeader *header) {
  if (device->Callback) device->Callback(device, message, device->Instance, header, nullptr);
}

void ReportDone(PLAT_WaveIn device, const std::vector<PLAT_WaveHeader *> &done) {
  for (PLAT_WaveHeader *header : done) Report(device, WIM_DATA, header);
}

void MarkDone(PLAT_WaveHeader *header) { header->Flags = (header->Flags & ~WHDR_INQUEUE) | WHDR_DONE; }

// Pauses the capture, then hands back in order every queued buffer (all) or only a first one
// that holds bytes.
void PauseAndHandBack(PLAT_WaveIn device, bool all) {
  device->Driver->Pause(device, true);
  std::vector<PLAT_WaveHeader *> done;
  {
    std::lock_guard<std::mutex> guard(device->Lock);
    while (!device->Queue.empty() && (all || (done.empty() && device->Queue.front()->BytesRecorded > 0))) {
      MarkDone(device->Queue.front());
      done.push_back(device->Queue.front());
      device->Queue.pop_front();
    }
  }
  ReportDone(device, done);
}

bool FormatTaken(const PLAT_WaveFormat &format) {
  return format.FormatTag == 1 && format.SamplesPerSec > 0 && (format.Channels == 1 || format.Channels == 2) &&
         (format.BitsPerSample == 8 || format.BitsPerSample == 16) &&
         format.BlockAlign == format.Channels * format.BitsPerSample / 8;
}

// SDL's audio subsystem is started for each open device and stopped with it (SDL counts the
// starts); the lock keeps two threads from starting it at once.
std::mutex SdlLock;

void SdlCaptured(void *userdata, Uint8 *stream, int length) {
  if (length > 0) platwave::Capture(static_cast<PLAT_WaveIn>(userdata), stream, (uint32_t)length);
}

// Why the open failed, as a wave result: no capture device at all, a busy one, or another cause.
uint32_t SdlOpenResult() {
  const char *error = SDL_GetError();
  if (error && (std::strstr(error, "busy") || std::strstr(error, "Busy"))) return MMSYSERR_ALLOCATED;
  if (SDL_GetNumAudioDevices(1) <= 0) return MMSYSERR_NODRIVER;
  return MMSYSERR_ERROR;
}

uint32_t SdlOpen(PLAT_WaveIn device) {
  std::lock_guard<std::mutex> guard(SdlLock);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return MMSYSERR_NODRIVER;
  SDL_AudioSpec wanted, obtained;
  SDL_zero(wanted);
  wanted.freq = (int)device->Format.SamplesPerSec;
  wanted.format = device->Format.BitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  wanted.channels = (Uint8)device->Format.Channels;
  wanted.samples = 512;
  wanted.callback = SdlCaptured;
  wanted.userdata = device;
  // No change allowed: SDL converts the device's own capture to exactly this format.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 1, &wanted, &obtained, 0);
  if (id == 0) {
    const uint32_t result = SdlOpenResult();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return result;
  }
  device->Id = id;
  return MMSYSERR_NOERROR;
}

// Pausing takes the device's lock, which SDL holds around each capture callback.
void SdlPause(PLAT_WaveIn device, bool pause) { SDL_PauseAudioDevice(device->Id, pause ? 1 : 0); }

void SdlClose(PLAT_WaveIn device) {
  std::lock_guard<std::mutex> guard(SdlLock);
  SDL_CloseAudioDevice(device->Id);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

struct ErrorText {
  uint32_t Result;
  const char *Text;
};
const ErrorText ErrorTexts[] = {
    {MMSYSERR_ALLOCATED, "The devices is already allocated"},
    {MMSYSERR_NODRIVER, "There is no device driver present"},
    {WAVERR_BADFORMAT, "The format is not supported"},
    {WAVERR_SYNC, "The device is syncronous"},
};

}  // namespace

const platwave::InputDriver platwave::SdlInputDriver = {SdlOpen, SdlPause, SdlClose};

void platwave::Capture(PLAT_WaveIn device, const uint8_t *bytes, uint32_t count) {
  // Each buffer is reported as soon as it is full, outside the queue's lock, so that a buffer
  // the callback queues again takes the rest of this capture.
  while (count > 0) {
    PLAT_WaveHeader *full = nullptr;
    {
      std::lock_guard<std::mutex> guard(device->Lock);
      if (device->Queue.empty()) return;
      PLAT_WaveHeader *header = device->Queue.front();
      const uint32_t room = header->BufferLength - header->BytesRecorded;
      const uint32_t piece = room < count ? room : count;
      std::memcpy(static_cast<uint8_t *>(header->Data) + header->BytesRecorded, bytes, piece);
      header->BytesRecorded += piece;
      bytes += piece;
      count -= piece;
      if (header->BytesRecorded == header->BufferLength) {
        device->Queue.pop_front();
        MarkDone(header);
        full = header;
      }
    }
    if (full) Report(device, WIM_DATA, full);
  }
}

uint32_t PLAT_WaveInOpen(PLAT_WaveIn *device, const PLAT_WaveFormat *format, PLAT_WaveInCallback callback,
                         void *instance) {
  if (!device || !format) return MMSYSERR_INVALPARAM;
  *device = nullptr;
  if (!FormatTaken(*format)) return WAVERR_BADFORMAT;
  PLAT_WaveIn in = new PLAT_WaveInDevice;
  in->Driver = platwave::FakeInstalled() ? &platwave::FakeInputDriver : &platwave::SdlInputDriver;
  in->Format = *format;
  in->Callback = callback;
  in->Instance = instance;
  if (const uint32_t result = in->Driver->Open(in)) {
    delete in;
    return result;
  }
  *device = in;
  Report(in, WIM_OPEN, nullptr);
  return MMSYSERR_NOERROR;
}

uint32_t PLAT_WaveInPrepareHeader(PLAT_WaveIn device, PLAT_WaveHeader *header) {
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!header || !header->Data || header->BufferLength == 0) return MMSYSERR_INVALPARAM;
  header->Flags = (header->Flags | WHDR_PREPARED) & ~WHDR_DONE;
  return MMSYSERR_NOERROR;
}

uint32_t PLAT_WaveInUnprepareHeader(PLAT_WaveIn device, PLAT_WaveHeader *header) {
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!header) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> guard(device->Lock);
  if (header->Flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->Flags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

uint32_t PLAT_WaveInAddBuffer(PLAT_WaveIn device, PLAT_WaveHeader *header) {
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!header || !header->Data || header->BufferLength == 0) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> guard(device->Lock);
  if (!(header->Flags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (header->Flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->BytesRecorded = 0;
  header->Flags = (header->Flags | WHDR_INQUEUE) & ~WHDR_DONE;
  device->Queue.push_back(header);
  return MMSYSERR_NOERROR;
}

uint32_t PLAT_WaveInStart(PLAT_WaveIn device) {
  if (!device) return MMSYSERR_INVALHANDLE;
  device->Driver->Pause(device, false);
  return MMSYSERR_NOERROR;
}

uint32_t PLAT_WaveInStop(PLAT_WaveIn device) {
  if (!device) return MMSYSERR_INVALHANDLE;
  PauseAndHandBack(device, false);
  return MMSYSERR_NOERROR;
}

uint32_t PLAT_WaveInReset(PLAT_WaveIn device) {
  if (!device) return MMSYSERR_INVALHANDLE;
  PauseAndHandBack(device, true);
  return MMSYSERR_NOERROR;
}

uint32_t PLAT_WaveInClose(PLAT_WaveIn device) {
  if (!device) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> guard(device->Lock);
    if (!device->Queue.empty()) return WAVERR_STILLPLAYING;
  }
  device->Driver->Close(device);
  Report(device, WIM_CLOSE, nullptr);
  delete device;
  return MMSYSERR_NOERROR;
}

uint32_t PLAT_WaveInGetErrorText(uint32_t result, char *text, uint32_t size) {
  if (!text || size == 0) return MMSYSERR_INVALPARAM;
  for (const ErrorText &entry : ErrorTexts)
    if (entry.Result == result) {
      std::strncpy(text, entry.Text, size - 1);
      text[size - 1] = 0;
      return MMSYSERR_NOERROR;
    }
  text[0] = 0;
  return MMSYSERR_BADERRNUM;
}
