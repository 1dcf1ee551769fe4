// A sound source's state beside its record: the buffers, the binding, the streaming counters and the refill thread with its start and stop signals and its pause flag, shared by the source's hooks and its refill thread.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "kernel/os/sound.h"
#include "modules/objsys/objectid/objectid.h"

struct SOURCE_Stream {
  uint32_t Handle = 0;  // the client object's
  OBJSYS_ObjectIdClass Self{};

  // The refill thread: ThreadRun while it may go on, ThreadEnded once it left.
  std::thread RefillThread;
  std::atomic<uint8_t> ThreadRun{1};
  std::atomic<uint8_t> ThreadEnded{0};
  // The signals, each set wakes one wait once (auto-reset), and the pause flag, which holds the
  // thread before each refill and stops the clock of its waits. Under SignalLock.
  std::mutex SignalLock;
  std::condition_variable Signalled;
  bool StartEvent = false;
  bool StopEvent = false;
  bool Paused = false;

  // Started and not stopped; distinct from the Playing member, which is the request.
  std::atomic<uint8_t> IsPlaying{0};
  // Set where a sound ended off the frame thread: the next Update clears the Playing member.
  std::atomic<uint8_t> PlayingEnded{0};
  // The Looping member as the frame thread last read it, for the refill thread's reads.
  std::atomic<uint8_t> Looping{0};

  // Streaming, under DSCLN_Lock.
  uint8_t EndOfStream = 0;
  uint32_t LastHalf = 0;
  uint32_t DrainCount = 0;
  uint32_t StreamPosition = 0;
  uint32_t PausePosition = 0;
  double BufferSeconds = 4.0;
  double HalfSeconds = 0.0;
  double FirstWait = 0.2;
  uint32_t BufferBytes = 0;
  uint32_t HalfBytes = 0;
  uint32_t Cached = 0;
  uint32_t Filled = 0;

  PLAT_SoundBuffer SoundBuffer = 0;
  PLAT_Sound3DBuffer Sound3DBuffer = 0;
  PLAT_SoundBufferDesc BufferDesc{};
  PLAT_WaveFormat Format{};
  bool HasFormat = false;
  OBJSYS_ObjectIdClass StreamId{};
};

// The refill thread's routine; 1, or 0 when it ended on a failure.
uint32_t SOURCE_UpdateSoundBufferThread(SOURCE_Stream *stream);
// Writes the next half (the refill thread's step, under DSCLN_Lock). 1/0.
uint32_t SOURCE_UpdateSoundBuffer(SOURCE_Stream *stream);
// Fills bytes of the buffer from offset on with stream data (never a wrapping range). 1/0.
uint32_t SOURCE_ReadData(SOURCE_Stream *stream, uint32_t offset, uint32_t bytes);
// Fills count bytes at the destination from the stream, the rest with silence. 1/0.
uint32_t SOURCE_StreamRead(SOURCE_Stream *stream, uint8_t *destination, uint32_t count);
// Stops the buffer and, when it played, marks it stopped and signals the thread; on the frame
// thread the Playing member is cleared at once, else at the next Update. 1.
uint32_t SOURCE_Stop(SOURCE_Stream *stream, bool frameThread);

// The signals of the refill thread.
void SOURCE_Signal(SOURCE_Stream *stream, bool start, bool stop);
void SOURCE_ResetStop(SOURCE_Stream *stream);
void SOURCE_SetPaused(SOURCE_Stream *stream, bool paused);
