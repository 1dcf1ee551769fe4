// The wave player's device side: opening the output, the buffer ring and its pacing.
#include "kernel/error/error.h"
#include "kernel/os/WavePlay/WavePlay.h"
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Pairs a result code of PLAT_WaveOutOpen with the line that ends Open's error message, which is
// why each text carries its own newline. A code without a row here is reported by its number.
struct WaveOutReason {
  uint32_t Code;
  const char *Text;
};
const WaveOutReason WaveOutReasons[] = {
    {WAVERR_SYNC, "The device is syncronous\n"},
    {WAVERR_BADFORMAT, "The format is not supported\n"},
    {MMSYSERR_ALLOCATED, "The devices is already allocated\n"},
    {MMSYSERR_NODRIVER, "There is no device driver present\n"},
};

}  // namespace

// Counts a finished buffer as free. The lock is left before the semaphore is signalled, so a woken
// WriteBuffer or Drain can take it at once. The signal is only a hint: both re-read FreeBuffers
// after each wake.
void WavePlayClass_Callback(PLAT_WaveOut, uint32_t message, void *instance, void *, void *) {
  if (message != WOM_DONE) return;
  auto *player = static_cast<WavePlayClass *>(instance);
  SYNC_EnterCriticalSection(&player->Lock, "WavePlayClass_Callback");
  player->FreeBuffers++;
  SYNC_LeaveCriticalSection(&player->Lock, "WavePlayClass_Callback");
  SYNC_LeaveSemaphore(&player->BufferDoneEvent);
}

// count headers, then count data areas of bufferSize bytes, all zero.
uint8_t *WavePlayClass_AllocBuffers(uint32_t bufferSize, uint32_t count) {
  // Headers and data share one block, so a single free releases the whole ring. Zeroed memory also
  // makes each header start empty (User 0) and unprepared (Flags 0).
  size_t total = (size_t)count * (sizeof(PLAT_WaveHeader) + bufferSize);
  auto *set = static_cast<uint8_t *>(std::calloc(1, total));
  if (!set) return nullptr;
  auto *headers = reinterpret_cast<PLAT_WaveHeader *>(set);
  uint8_t *data = set + (size_t)count * sizeof(PLAT_WaveHeader);
  for (uint32_t i = 0; i < count; i++) {
    // With buffers of 16384 bytes, buffer 2 starts 32768 bytes into the data area.
    headers[i].Data = data + (size_t)i * bufferSize;
    headers[i].BufferLength = bufferSize;
  }
  return set;
}

// Close comes first, so a reopen never leaks the previous device, ring or semaphore. The semaphore
// must exist before the device opens, because the callback signals it.
uint32_t WavePlayClass::Open(const WaveStreamFormat &format, uint32_t bufferFrames, uint32_t bufferCount) {
  Close();
  DeviceFormat = format;
  PLAT_WaveFormat deviceFormat = {1,
                                  format.Channels,
                                  format.SamplesPerSec,
                                  (uint32_t)format.SamplesPerSec * format.BlockAlign,
                                  format.BlockAlign,
                                  format.BitsPerSample,
                                  0};
  if (!SYNC_CreateSemaphore(&BufferDoneEvent, 0, 1)) return 0;
  uint32_t result = PLAT_WaveOutOpen(&Device, &deviceFormat, WavePlayClass_Callback, this);
  if (result != MMSYSERR_NOERROR) {
    Device = nullptr;
    std::string text = "Failed to open a WaveOut devive: ";
    const char *reason = nullptr;
    for (const WaveOutReason &r : WaveOutReasons)
      if (r.Code == result) reason = r.Text;
    text += reason ? reason : "General error (" + std::to_string(result) + "\n";
    ERR_PushMessage(ERR_Error, ERR_Administrator, text.c_str());
    return 0;
  }
  BufferCount = bufferCount;
  // For example, 4 bytes per frame and 4096 frames give 16384 bytes. AddData relies on a buffer
  // holding whole frames.
  BufferSize = (uint32_t)format.BlockAlign * bufferFrames;
  FreeBuffers = BufferCount;
  CurrentBuffer = 0;
  BufferSet = WavePlayClass_AllocBuffers(BufferSize, BufferCount);
  if (!BufferSet) {
    Close();
    return 0;
  }
  Playing = 1;
  return 1;
}

// Every step tests its own resource, so this also serves a half-finished Open and a repeated call.
uint32_t WavePlayClass::Close() {
  if (Device) {
    // Playing must drop before the signal: a waiter in WriteBuffer or Drain then wakes, sees 0 and
    // gives up.
    Playing = 0;
    SYNC_LeaveSemaphore(&BufferDoneEvent);
    // The reset hands every queued buffer back through the callback; the count is set
    // afterwards, so those returns do not count twice.
    PLAT_WaveOutReset(Device);
    SYNC_EnterCriticalSection(&Lock, "WavePlayClass_Close");
    CurrentBuffer = 0;
    FreeBuffers = BufferCount;
    SYNC_LeaveCriticalSection(&Lock, "WavePlayClass_Close");
    if (BufferSet) Header(0)->User = 0;
  }
  // Headers are unprepared while the device is still open and their memory still exists; only then
  // is the ring freed and the device closed.
  if (BufferSet) {
    if (Device)
      for (uint32_t i = 0; i < BufferCount; i++)
        if (Header(i)->Flags & WHDR_PREPARED) PLAT_WaveOutUnprepareHeader(Device, Header(i));
    std::free(BufferSet);
    BufferSet = nullptr;
  }
  if (Device) PLAT_WaveOutClose(Device);
  Device = nullptr;
  // Removed after the device is closed, since the callback signals it.
  if (BufferDoneEvent) SYNC_RemoveSemaphore(&BufferDoneEvent);
  BufferDoneEvent = nullptr;
  return 1;
}

// Copies whole frames (of the device's format) into the ring, queueing every buffer that
// fills up.
uint32_t WavePlayClass::AddData(const void *source, uint32_t frames) {
  // Without a ring the data is dropped but reported as taken.
  if (!BufferSet) return frames;
  auto *bytes = static_cast<const uint8_t *>(source);
  uint32_t count = frames * DeviceFormat.BlockAlign;
  while (Playing) {
    PLAT_WaveHeader *header = Header(CurrentBuffer);
    // User holds the bytes already filled. With 12288 of 16384 used, room is 4096, and a block of
    // exactly 4096 bytes fills the buffer and queues it.
    uint32_t room = BufferSize - (uint32_t)header->User;
    if (count < room) break;
    std::memcpy(static_cast<uint8_t *>(header->Data) + header->User, bytes, room);
    bytes += room;
    count -= room;
    header->User = BufferSize;
    WriteBuffer();
    if (count == 0) return frames;
  }
  if (!Playing || count == 0) return frames;
  // The remainder waits unqueued until later data fills the buffer; at the end of a stream the
  // playback thread pads it with zeros and queues it.
  PLAT_WaveHeader *header = Header(CurrentBuffer);
  std::memcpy(static_cast<uint8_t *>(header->Data) + header->User, bytes, count);
  header->User += count;
  return frames;
}

// Queues the current buffer, then blocks until one is free before moving on, which paces the
// caller to the device.
uint32_t WavePlayClass::WriteBuffer() {
  PLAT_WaveHeader *header = Header(CurrentBuffer);
  header->BufferLength = BufferSize;
  PLAT_WaveOutPrepareHeader(Device, header);
  // A buffer the device refused is not waited for: it is free again at once.
  if (PLAT_WaveOutWrite(Device, header) == MMSYSERR_NOERROR) {
    SYNC_EnterCriticalSection(&Lock, "WavePlayClass_WriteBuffer");
    FreeBuffers--;
    SYNC_LeaveCriticalSection(&Lock, "WavePlayClass_WriteBuffer");
  }
  for (;;) {
    SYNC_EnterCriticalSection(&Lock, "WavePlayClass_WriteBuffer");
    uint32_t free = FreeBuffers;
    SYNC_LeaveCriticalSection(&Lock, "WavePlayClass_WriteBuffer");
    if (free != 0) break;
    // Waits outside the lock, because the callback needs it to raise FreeBuffers.
    SYNC_EnterSemaphore(&BufferDoneEvent);
    if (!Playing) return 1;
  }
  // Wraps round the ring: with 20 buffers, 19 is followed by 0.
  CurrentBuffer = (CurrentBuffer + 1) % BufferCount;
  header = Header(CurrentBuffer);
  header->User = 0;
  // A buffer used on an earlier lap is still prepared and is released before it is refilled; on
  // the first lap Flags is 0.
  if (header->Flags & WHDR_PREPARED) PLAT_WaveOutUnprepareHeader(Device, header);
  return 1;
}

// Waits until all queued buffers have come back or Playing is cleared. A partly filled current
// buffer is not queued, so it counts as free and is not waited for.
uint32_t WavePlayClass::Drain() {
  if (!BufferDoneEvent) return 1;
  for (;;) {
    SYNC_EnterCriticalSection(&Lock, "WavePlayClass_Drain");
    bool idle = FreeBuffers == BufferCount;
    SYNC_LeaveCriticalSection(&Lock, "WavePlayClass_Drain");
    if (idle || !Playing) return 1;
    SYNC_EnterSemaphore(&BufferDoneEvent);
  }
}
