// The capture record: opening the default capture device with its queued buffers and ring,
// the device's callback that fills the ring, the two reads and closing.
#include "modules/AudioIn/WaveIn.h"

#include <atomic>
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/gui/guistring.h"
#include "kernel/memory/memory.h"

namespace {

// The messages of opening carry this source and the function "Open".
const char WAVEIN_Source[] = "WaveIn.inc";

// A consuming read looks at the record again at least this often while it waits (microseconds).
constexpr uint32_t WAVEIN_WaitSlice = 100000;

// Holds the record's lock for a scope, so the early returns and breaks in the callback and the
// reads leave it too. Copying is deleted because a second copy would leave the lock twice.
class WAVEIN_Locked {
 public:
  explicit WAVEIN_Locked(WaveInClass *record) : record_(record) {
    SYNC_EnterCriticalSection(&record_->Lock, "WaveInClass");
  }
  ~WAVEIN_Locked() { SYNC_LeaveCriticalSection(&record_->Lock, "WaveInClass"); }
  WAVEIN_Locked(const WAVEIN_Locked &) = delete;
  WAVEIN_Locked &operator=(const WAVEIN_Locked &) = delete;

 private:
  WaveInClass *record_;
};

// "Failed to open a WaveIn devive: " and the reason for the device's result; 0.
uint32_t WAVEIN_ReportOpen(uint32_t result) {
  char reason[128];
  GUI_StringClass text;
  text.AddString("Failed to open a WaveIn devive: ");
  if (PLAT_WaveInGetErrorText(result, reason, sizeof(reason)) == MMSYSERR_NOERROR)
    text.AddString(reason).AddString("\n");
  else
    text.AddString("General error (").AddUnsigned(result).AddString("\n");
  ERR_PushMessageDefine(WAVEIN_Source, (uint16_t)__LINE__, "Open", ERR_Error, ERR_User,
                        text.GetData() ? text.GetData() : "Failed to open a WaveIn devive.\n");
  return 0;
}

// Copies count bytes of the ring from position on, wrapping at the capacity.
void WAVEIN_CopyOut(const WaveInClass *record, uint32_t position, uint8_t *destination, uint32_t count) {
  // With a capacity of 100, a position of 80 and a count of 30, 20 bytes come from the ring's end
  // and 10 from its start. Without a wrap the second copy has length 0.
  const uint32_t first = record->RingCapacity - position < count ? record->RingCapacity - position : count;
  std::memcpy(destination, record->Ring + position, first);
  std::memcpy(destination + first, record->Ring, count - first);
}

// The count changes before the wake, so a woken reader finds DataEvent different from the value it
// saw. The callback calls this after a delivery and WaveInClass_Close to end a wait.
void WAVEIN_Signal(WaveInClass *record) {
  std::atomic_ref<uint32_t>(record->DataEvent).fetch_add(1);
  SYNC_WakeWord(&record->DataEvent);
}

}  // namespace

WaveInClass *WaveInClass_Create() {
  WaveInClass *record = static_cast<WaveInClass *>(MEM_GetMem((uint32_t)sizeof(WaveInClass)));
  if (!record) return nullptr;
  // Clearing comes before the lock is made, since it would wipe the lock. The null pointers and
  // zero counts let WaveInClass_Close run on a record that was never opened.
  std::memset(record, 0, sizeof(*record));
  SYNC_CreateCriticalSection(&record->Lock);
  return record;
}

void WaveInClass_Destroy(WaveInClass **record) {
  if (!record || !*record) return;
  // Closing enters the lock, so it must come before the lock's removal.
  WaveInClass_Close(*record);
  SYNC_RemoveCriticalSection(&(*record)->Lock);
  MEM_FreeMem(record);
  *record = nullptr;
}

// The record must be closed on entry, because the device, buffer and ring pointers are overwritten
// without being freed; AudioIn_Start closes it first. Two channels of 16 bits give frames of 4
// bytes, so 512 frames make a buffer of 2048 bytes and 8192 frames a ring of 32768.
uint32_t WaveInClass_Open(WaveInClass *record, uint32_t channels, uint32_t bitsPerSample, uint32_t rate,
                          uint32_t ringFrames, uint32_t framesPerBuffer, uint32_t bufferCount) {
  const uint32_t frameSize = channels * bitsPerSample / 8;
  record->Format = {1, (uint16_t)channels, rate, rate * frameSize, (uint16_t)frameSize, (uint16_t)bitsPerSample, 0};
  const uint32_t opened = PLAT_WaveInOpen(&record->Device, &record->Format, WaveInClass_Callback, record);
  if (opened != MMSYSERR_NOERROR) {
    record->Device = nullptr;
    return WAVEIN_ReportOpen(opened);
  }
  // The buffers: their headers and, in one block, their bytes.
  record->BufferSize = framesPerBuffer * frameSize;
  record->Buffers = static_cast<PLAT_WaveHeader *>(MEM_GetMem(bufferCount * (uint32_t)sizeof(PLAT_WaveHeader)));
  record->BufferData = static_cast<uint8_t *>(MEM_GetMem(bufferCount * record->BufferSize));
  if (!record->Buffers || !record->BufferData) {
    WaveInClass_Close(record);
    return 0;
  }
  // Set only once both blocks exist: after a failed allocation the count is still 0, and closing
  // does not walk headers that were never cleared.
  record->BufferCount = bufferCount;
  // Cleared flags mark each header as not prepared, so a failure partway through the loop makes
  // closing unprepare only those that were.
  std::memset(record->Buffers, 0, bufferCount * sizeof(PLAT_WaveHeader));
  for (uint32_t i = 0; i < bufferCount; i++) {
    PLAT_WaveHeader *header = &record->Buffers[i];
    header->Data = record->BufferData + i * record->BufferSize;
    header->BufferLength = record->BufferSize;
    uint32_t result = PLAT_WaveInPrepareHeader(record->Device, header);
    if (result == MMSYSERR_NOERROR) result = PLAT_WaveInAddBuffer(record->Device, header);
    if (result != MMSYSERR_NOERROR) {
      WaveInClass_Close(record);
      return WAVEIN_ReportOpen(result);
    }
  }
  uint8_t *ring = static_cast<uint8_t *>(MEM_GetMem(ringFrames * frameSize));
  if (!ring) {
    WaveInClass_Close(record);
    return 0;
  }
  std::memset(ring, 0, ringFrames * frameSize);
  // The callback is known to the device since the open, but ignores deliveries while the capacity
  // is 0. Ring, capacity and positions therefore appear together under the lock.
  WAVEIN_Locked locked(record);
  record->Ring = ring;
  record->RingCapacity = ringFrames * frameSize;
  record->WritePosition = record->Filled = record->Overruns = 0;
  record->Closing = 0;
  return 1;
}

void WaveInClass_Callback(PLAT_WaveIn device, uint32_t message, void *instance, void *param1, void *) {
  if (message != WIM_DATA) return;
  WaveInClass *record = static_cast<WaveInClass *>(instance);
  PLAT_WaveHeader *header = static_cast<PLAT_WaveHeader *>(param1);
  {
    WAVEIN_Locked locked(record);
    // A record that closes takes its buffers back: nothing is copied and nothing queued again.
    if (record->Closing || record->RingCapacity == 0) return;
    const uint32_t capacity = record->RingCapacity;
    uint32_t count = header->BytesRecorded;
    const uint8_t *bytes = static_cast<const uint8_t *>(header->Data);
    // The whole delivery is added before the cap, so an overrun is noticed. With a capacity of
    // 32768, 32000 bytes unread and 2048 arriving, the sum of 34048 is cut to 32768 and the 1280
    // oldest unread bytes are lost to WaveInClass_Read.
    record->Filled += count;
    if (record->Filled > capacity) {
      record->Filled = capacity;
      record->Overruns++;
    }
    // Only the latest capacity bytes of a delivery larger than the ring can stay.
    if (count > capacity) {
      bytes += count - capacity;
      // The position moves as if the skipped bytes had been written. With a capacity of 8, a
      // position of 2 and 11 bytes, 3 are skipped, writing starts at 5 and ends at 5 again, which
      // is (2 + 11) % 8.
      record->WritePosition = (record->WritePosition + count - capacity) % capacity;
      count = capacity;
    }
    const uint32_t first = capacity - record->WritePosition < count ? capacity - record->WritePosition : count;
    std::memcpy(record->Ring + record->WritePosition, bytes, first);
    std::memcpy(record->Ring, bytes + first, count - first);
    record->WritePosition = (record->WritePosition + count) % capacity;
  }
  PLAT_WaveInAddBuffer(device, header);
  WAVEIN_Signal(record);
}

// Filled is not consulted, so soon after opening the older part of the result is the zeros the
// ring was made with.
uint32_t WaveInClass_ReadLatest(WaveInClass *record, void *destination, uint32_t frameCount) {
  uint8_t *out = static_cast<uint8_t *>(destination);
  uint32_t bytes = 0, start = 0, frameSize = 0;
  {
    WAVEIN_Locked locked(record);
    const uint32_t capacity = record->RingCapacity;
    frameSize = record->Format.BlockAlign;
    if (capacity == 0 || frameSize == 0) return 0;
    // The capacity in frames, not in bytes, bounds the count.
    const uint32_t capacityFrames = capacity / frameSize;
    const uint32_t k = frameCount < capacityFrames ? frameCount : capacityFrames;
    if (k == 0) return 0;
    bytes = k * frameSize;
    // Adding the capacity first keeps the unsigned difference from going below zero. A position of
    // 1000, a capacity of 32768 and 4000 bytes give 29768: 3000 bytes to the end, then 1000 from
    // the start.
    start = (record->WritePosition + capacity - bytes) % capacity;
    // The piece up to the ring's end, copied under the lock.
    const uint32_t first = capacity - start < bytes ? capacity - start : bytes;
    std::memcpy(out, record->Ring + start, first);
    if (first == bytes) return k;
    out += first;
    bytes -= first;
  }
  // The piece from the ring's start, under the lock again; a record that closed meanwhile gives
  // only the first piece's whole frames.
  WAVEIN_Locked locked(record);
  const uint32_t copied = (uint32_t)(out - static_cast<uint8_t *>(destination));
  if (record->RingCapacity == 0) return copied / frameSize;
  std::memcpy(out, record->Ring, bytes);
  return (copied + bytes) / frameSize;
}

// Each pass takes what is there and looks again, so a request may be larger than the ring.
uint32_t WaveInClass_Read(WaveInClass *record, void *destination, uint32_t frameCount) {
  uint8_t *out = static_cast<uint8_t *>(destination);
  uint32_t frameSize = 0, done = 0, total = 0;
  {
    WAVEIN_Locked locked(record);
    frameSize = record->Format.BlockAlign;
    total = frameCount * frameSize;
  }
  while (done < total) {
    uint32_t seen = 0;
    {
      WAVEIN_Locked locked(record);
      const uint32_t capacity = record->RingCapacity;
      if (record->Closing || capacity == 0) break;
      if (record->Filled > 0) {
        const uint32_t oldest = (record->WritePosition + capacity - record->Filled) % capacity;
        const uint32_t piece = record->Filled < total - done ? record->Filled : total - done;
        WAVEIN_CopyOut(record, oldest, out + done, piece);
        record->Filled -= piece;
        done += piece;
        continue;
      }
      // Read under the lock that found the ring empty: a delivery after this look changes the
      // count, so the wait can tell that seen is out of date.
      seen = std::atomic_ref<uint32_t>(record->DataEvent).load();
    }
    SYNC_WaitOnWord(&record->DataEvent, seen, WAVEIN_WaitSlice);
  }
  // A record never opened has a frame size of 0; the total is then 0 too, and the division is
  // avoided.
  return frameSize ? done / frameSize : 0;
}

// The closing mark goes up before the reset, so buffers delivered from then on are not queued
// again. The reset runs without the lock, which the callback needs.
uint32_t WaveInClass_Close(WaveInClass *record) {
  {
    WAVEIN_Locked locked(record);
    record->Closing = 1;
  }
  WAVEIN_Signal(record);
  if (record->Device) PLAT_WaveInReset(record->Device);
  {
    WAVEIN_Locked locked(record);
    // Reads and the callback touch the ring only under the lock and after checking the capacity,
    // so once this is 0 the memory can be freed below.
    record->RingCapacity = 0;
  }
  if (record->Buffers) {
    // Unpreparing needs both the open device and the headers, so it precedes freeing them and
    // closing the device.
    for (uint32_t i = 0; i < record->BufferCount; i++)
      if (record->Buffers[i].Flags & WHDR_PREPARED) PLAT_WaveInUnprepareHeader(record->Device, &record->Buffers[i]);
    MEM_FreeMem(&record->Buffers);
    record->Buffers = nullptr;
  }
  if (record->BufferData) {
    MEM_FreeMem(&record->BufferData);
    record->BufferData = nullptr;
  }
  record->BufferCount = record->BufferSize = 0;
  if (record->Ring) {
    MEM_FreeMem(&record->Ring);
    record->Ring = nullptr;
  }
  if (record->Device) {
    PLAT_WaveInClose(record->Device);
    record->Device = nullptr;
  }
  return 1;
}
