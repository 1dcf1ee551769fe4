// A sound source's refill thread and buffer writer: the waits for a start and a stop, the timing of a cached sound's pass, the half refills of a streamed one with the drain of its last half, and the reads from the resource straight into the locked buffer, looped or padded with silence.
#include <chrono>
#include <cmath>
#include <cstring>

#include "kernel/error/error.h"
#include "modules/dsclient/levels.h"
#include "modules/resource/resource.h"
#include "modules/vr/classes/prs/source/ds/stream.h"

namespace {

const char *const ThreadName = "SOURCE_UpdateSoundBufferThread";

void SOURCE_ThreadReport(uint32_t level, const char *text) {
  ERR_PushMessageDefine("dsclient", (uint16_t)__LINE__, ThreadName, ERR_Error, level, text);
}

// Holds the thread while a pause lasts (the caller has SignalLock); the time it was held.
std::chrono::steady_clock::duration SOURCE_HoldWhilePaused(SOURCE_Stream *stream, std::unique_lock<std::mutex> &lock) {
  const auto began = std::chrono::steady_clock::now();
  stream->Signalled.wait(lock, [stream] { return !stream->Paused || !stream->ThreadRun; });
  return std::chrono::steady_clock::now() - began;
}

// Waits for the start (or the stop) signal, taking it; at most milliseconds when given (a pause
// stops the clock). true when the signal came, false when the time ran out.
bool SOURCE_WaitFor(SOURCE_Stream *stream, bool start, const uint32_t *milliseconds) {
  std::unique_lock<std::mutex> lock(stream->SignalLock);
  bool &event = start ? stream->StartEvent : stream->StopEvent;
  auto deadline = std::chrono::steady_clock::now();
  if (milliseconds) deadline += std::chrono::milliseconds(*milliseconds);
  for (;;) {
    if (event) {
      event = false;
      return true;
    }
    if (stream->Paused && stream->ThreadRun) {
      deadline += SOURCE_HoldWhilePaused(stream, lock);
      continue;
    }
    if (!milliseconds) {
      stream->Signalled.wait(lock);
    } else {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      stream->Signalled.wait_until(lock, deadline);
    }
  }
}

// The low 32 bits of trunc(1000 x seconds); a wait that is not finite or not positive is none.
uint32_t SOURCE_Milliseconds(double seconds) {
  const double ms = std::trunc(1000.0 * seconds);
  if (!(ms > 0.0) || !std::isfinite(ms)) return 0;
  if (ms >= 4294967296.0) return (uint32_t)std::fmod(ms, 4294967296.0);
  return (uint32_t)ms;
}

// The end of a cached sound's pass: a one-shot sound is stopped, a looping one plays on.
void SOURCE_EndCachedPass(SOURCE_Stream *stream) {
  DSCLN_LockScope lock(ThreadName);
  if (!stream->IsPlaying || stream->Looping) return;
  stream->IsPlaying = 0;
  stream->PlayingEnded = 1;
}

// One turn of the refill loop under the lock: the play cursor, and the half behind it written
// when the cursor crossed into the other. The wait that follows, or 0 when the turn failed.
bool SOURCE_RefillTurn(SOURCE_Stream *stream, double *waitTime) {
  DSCLN_LockScope lock(ThreadName);
  if (!lock.Held() || !stream->IsPlaying) return true;
  uint32_t play = 0;
  if (PLAT_SoundBufferGetCurrentPosition(stream->SoundBuffer, &play, nullptr) != DS_OK) {
    SOURCE_ThreadReport(ERR_Administrator, "Failed to get current play and write cursors.\n");
    return false;
  }
  const double rate = stream->Format.AvgBytesPerSec;
  bool due = false;
  if (stream->LastHalf == 0 && play < stream->HalfBytes) {
    *waitTime = stream->FirstWait + stream->HalfSeconds - play / rate;
    due = true;
  } else if (stream->LastHalf == 1 && play > stream->HalfBytes) {
    *waitTime = stream->FirstWait + stream->HalfSeconds - (play - stream->HalfBytes) / rate;
    due = true;
  }
  if (due && !SOURCE_UpdateSoundBuffer(stream)) {
    SOURCE_ThreadReport(ERR_Administrator, "Failed to update sound buffer.\n");
    return false;
  }
  return true;
}

// A failed turn: the source stops and the thread waits for the next start.
void SOURCE_TurnFailed(SOURCE_Stream *stream) {
  DSCLN_LockScope lock(ThreadName);
  SOURCE_Stop(stream, false);
}

}  // namespace

void SOURCE_Signal(SOURCE_Stream *stream, bool start, bool stop) {
  {
    std::lock_guard<std::mutex> lock(stream->SignalLock);
    if (start) stream->StartEvent = true;
    if (stop) stream->StopEvent = true;
  }
  stream->Signalled.notify_all();
}

void SOURCE_ResetStop(SOURCE_Stream *stream) {
  std::lock_guard<std::mutex> lock(stream->SignalLock);
  stream->StopEvent = false;
}

void SOURCE_SetPaused(SOURCE_Stream *stream, bool paused) {
  {
    std::lock_guard<std::mutex> lock(stream->SignalLock);
    stream->Paused = paused;
  }
  stream->Signalled.notify_all();
}

uint32_t SOURCE_UpdateSoundBufferThread(SOURCE_Stream *stream) {
  double waitTime = 0.0;
  while (stream->ThreadRun) {
    SOURCE_WaitFor(stream, true, nullptr);
    if (!stream->ThreadRun) break;
    const uint32_t first = SOURCE_Milliseconds(stream->FirstWait);
    const bool stopped = SOURCE_WaitFor(stream, false, &first);
    if (stream->Cached) {
      if (!stopped) SOURCE_EndCachedPass(stream);
      continue;
    }
    while (stream->ThreadRun && stream->IsPlaying) {
      {
        // The pause flag holds the thread before a refill.
        std::unique_lock<std::mutex> lock(stream->SignalLock);
        if (stream->Paused) SOURCE_HoldWhilePaused(stream, lock);
      }
      if (!stream->ThreadRun || !stream->IsPlaying) break;
      if (!SOURCE_RefillTurn(stream, &waitTime)) {
        SOURCE_TurnFailed(stream);
        break;
      }
      const uint32_t wait = SOURCE_Milliseconds(waitTime);
      SOURCE_WaitFor(stream, false, &wait);
    }
  }
  stream->ThreadEnded = 1;
  return 1;
}

uint32_t SOURCE_UpdateSoundBuffer(SOURCE_Stream *stream) {
  DSCLN_LockScope lock("SOURCE_UpdateSoundBuffer");
  if (!stream->IsPlaying) return SOURCE_Stop(stream, false);
  if (stream->EndOfStream && stream->DrainCount == 0) return SOURCE_Stop(stream, false);
  stream->DrainCount--;
  stream->LastHalf = 1 - stream->LastHalf;
  if (!SOURCE_ReadData(stream, stream->LastHalf * stream->HalfBytes, stream->HalfBytes)) {
    SOURCE_Stop(stream, false);
    return 0;
  }
  return 1;
}

uint32_t SOURCE_ReadData(SOURCE_Stream *stream, uint32_t offset, uint32_t bytes) {
  const char *function = "SOURCE_ReadData";
  void *first = nullptr, *second = nullptr;
  uint32_t firstBytes = 0, secondBytes = 0;
  const PLAT_SoundResult locked =
      PLAT_SoundBufferLock(stream->SoundBuffer, offset, bytes, &first, &firstBytes, &second, &secondBytes, 0);
  if (locked == DSERR_BUFFERLOST) {
    DSCLN_Report(function, "Sound buffer lost.\n");
    if (PLAT_SoundBufferRestore(stream->SoundBuffer) != DS_OK) {
      DSCLN_Report(function, "Failed to restore sound buffer.\n");
      return 0;
    }
    DSCLN_Report(function, "Restore sound buffer.\n");
    return 1;
  }
  if (locked != DS_OK) {
    DSCLN_Report(function, "Failed to lock sound buffer.\n");
    return 0;
  }
  uint32_t result = 1;
  if (!SOURCE_StreamRead(stream, (uint8_t *)first, firstBytes)) {
    DSCLN_Report(function, "Failed to read stream.\n");
    result = 0;
  }
  if (PLAT_SoundBufferUnlock(stream->SoundBuffer, first, firstBytes, second, secondBytes) != DS_OK) {
    DSCLN_Report(function, "Failed to unlock sound buffer.\n");
    return 0;
  }
  return result;
}

uint32_t SOURCE_StreamRead(SOURCE_Stream *stream, uint8_t *destination, uint32_t count) {
  uint32_t delivered = 0;
  // A rewound read that meets the end again at once delivers nothing more: the rest is silence.
  bool rewound = false;
  while (!stream->EndOfStream && delivered < count) {
    uint32_t id = 0;
    if (!RESOURCE_RegisterBuffer(destination + delivered, count - delivered, &id)) {
      DSCLN_Report("SOURCE_StreamRead", "Failed to read stream.\n");
      return 0;
    }
    const SoundReadRequest request{id, count - delivered, stream->StreamPosition};
    SoundStreamBlock answer{};
    const uint32_t read = RESOURCE_CallRead(&stream->StreamId, &stream->Self, &request, &answer);
    RESOURCE_ReleaseBuffer(id);
    if (!read) {
      DSCLN_Report("SOURCE_StreamRead", "Failed to read stream.\n");
      return 0;
    }
    stream->StreamPosition = answer.nextPosition;
    delivered += answer.bytesRead;
    if (!answer.endOfData) {
      rewound = false;
      // A resource that answers nothing without an end would be asked for ever.
      if (answer.bytesRead == 0) break;
      continue;
    }
    if (stream->Looping && !(rewound && answer.bytesRead == 0)) {
      stream->StreamPosition = 0;
      rewound = true;
      continue;
    }
    if (!stream->Looping) {
      stream->EndOfStream = 1;
      stream->DrainCount = 1;
    }
    break;
  }
  if (delivered < count)
    std::memset(destination + delivered, stream->Format.BitsPerSample == 8 ? 0x80 : 0, count - delivered);
  return 1;
}
