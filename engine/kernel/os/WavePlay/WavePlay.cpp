// Background wave playback: the current player, its playback thread, and the kernel's
// "PlayWave" and "StopWave" entries.
#include "kernel/os/WavePlay/WavePlay.h"
#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "kernel/os/os.h"
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

WavePlayClass *WIN_CurrentPlayer = nullptr;

// Bytes read from the stream at a time.
constexpr uint32_t WavePlayReadBytes = 4096;
constexpr uint32_t WavePlayBufferFrames = 4096;
constexpr uint32_t WavePlayBufferCount = 20;

}  // namespace

WavePlayClass::WavePlayClass() {
  LockMade = SYNC_CreateCriticalSection(&Lock);
  if (!SYNC_CreateSemaphore(&WakeEvent, 0, 1)) {
    WakeEvent = nullptr;
    ERR_PushMessage(ERR_Error, ERR_Developer, "Failed to create event.\n");
  }
  // The thread is marked running before it starts, so that a stop right away is not undone
  // by the thread's own start.
  Running = 1;
  if (!SYNC_CreateThread(&Thread, WavePlayThreadProc, 0, this) || !Thread.Handle) {
    Thread = {nullptr, 0};
    Running = 0;
    ERR_PushMessage(ERR_Error, ERR_Developer, "Failed to create thread for playing wave.\n");
  }
}

WavePlayClass::~WavePlayClass() = default;

uint32_t WavePlayClass::Play(const char *path, uint32_t loop) {
  Stream = WIN_OpenWaveStream(path);
  if (!Stream) {
    std::string text = std::string("Failed to open ") + (path ? path : "") + "\n";
    ERR_PushMessage(ERR_Information, ERR_Developer, text.c_str());
    return 0;
  }
  Stream->GetFormat(&StreamFormat);
  FramesPerRead = WavePlayReadBytes / StreamFormat.BlockAlign;
  if (!Open(StreamFormat, WavePlayBufferFrames, WavePlayBufferCount)) {
    ERR_PushMessage(ERR_Information, ERR_Developer, "Failed to open wave output\n");
    return 0;
  }
  Loop = loop ? 1 : 0;
  SYNC_LeaveSemaphore(&WakeEvent);
  return 1;
}

void WavePlayClass::Stop() {
  Running = 0;
  Playing = 0;
  if (WakeEvent) SYNC_LeaveSemaphore(&WakeEvent);
  if (BufferDoneEvent) SYNC_LeaveSemaphore(&BufferDoneEvent);
  if (Thread.Handle) {
    uint32_t exitCode = 0;
    SYNC_WaitThread(&Thread, &exitCode);
    SYNC_RemoveThread(&Thread);
    Thread = {nullptr, 0};
  }
  Close();
  WIN_DeleteWaveStream(Stream);
  Stream = nullptr;
  if (WakeEvent) SYNC_RemoveSemaphore(&WakeEvent);
  WakeEvent = nullptr;
  if (LockMade) SYNC_RemoveCriticalSection(&Lock);
  LockMade = 0;
}

// Waits for work; plays the stream once, or again and again while looping. A looping stream
// that yields nothing in a whole pass is not restarted, so an empty sound does not spin.
uint32_t WavePlayThreadProc(void *parameter) {
  auto *player = static_cast<WavePlayClass *>(parameter);
  uint8_t block[WavePlayReadBytes];
  for (;;) {
    if (!SYNC_EnterSemaphore(&player->WakeEvent)) {
      ERR_PushMessage(ERR_Error, ERR_Developer, "Failed to wait for single object.\n");
      return 0;
    }
    if (!player->Running) break;
    WaveStreamClass *stream = player->Stream;
    if (!stream || !player->FramesPerRead) continue;
    uint32_t passFrames = 0;
    do {
      passFrames = 0;
      stream->Seek(0);
      uint32_t got = stream->Read(block, player->FramesPerRead);
      player->AddData(block, got);
      passFrames += got;
      while (player->Playing && got == player->FramesPerRead) {
        got = stream->Read(block, player->FramesPerRead);
        player->AddData(block, got);
        passFrames += got;
      }
    } while (player->Playing && player->Loop && passFrames > 0);
    if (player->Playing && player->Device && player->BufferSet) {
      PLAT_WaveHeader *header = player->Header(player->CurrentBuffer);
      if (header->User > 0) {
        std::memset(static_cast<uint8_t *>(header->Data) + header->User, 0, player->BufferSize - header->User);
        header->User = player->BufferSize;
        player->WriteBuffer();
      }
    }
    if (!player->Running) break;
  }
  return 1;
}

uint32_t OS_StopWave() {
  if (WIN_CurrentPlayer) {
    WIN_CurrentPlayer->Stop();
    WIN_CurrentPlayer->~WavePlayClass();
    MEM_OperatorDelete(WIN_CurrentPlayer);
    WIN_CurrentPlayer = nullptr;
  }
  return 1;
}

namespace {
// Whatever way the process ends through the standard library's exit, the player is stopped and
// its thread joined first: the sound library's own exit handlers, which run later, must not find
// it still at work.
void WIN_StopWaveAtExit() { OS_StopWave(); }
}  // namespace

uint32_t WIN_PlayWave(const char *path, uint32_t loop) {
  static const bool stopAtExit = std::atexit(WIN_StopWaveAtExit) == 0;
  (void)stopAtExit;
  OS_StopWave();
  void *memory = MEM_OperatorNew(sizeof(WavePlayClass));
  if (!memory) return 0;
  WIN_CurrentPlayer = new (memory) WavePlayClass;
  return WIN_CurrentPlayer->Play(path, loop);
}

uint32_t OS_PlayWave(const char *path, uint32_t loop) { return WIN_PlayWave(path, loop); }
