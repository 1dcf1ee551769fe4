// WaveInClass, the capture record: the default capture device, its queued buffers and the ring
// of the latest captured bytes that the device's callback fills.
#pragma once
#include <cstdint>

#include "kernel/os/wave.h"
#include "kernel/sync/sync.h"

struct WaveInClass {
  PLAT_WaveIn Device;           // null while closed
  SYNC_CriticalSection Lock;    // guards the ring's fields and the closing mark
  uint32_t DataEvent;           // counts the delivered buffers; a consuming read waits on it
  uint8_t *Ring;                // the latest captured bytes
  uint32_t RingCapacity;        // bytes; 0 while closed
  uint32_t WritePosition;       // where the next captured byte goes
  uint32_t Filled;              // bytes captured and not yet consumed by WaveInClass_Read
  uint32_t Overruns;            // how often Filled was capped at the capacity
  PLAT_WaveHeader *Buffers;     // the device buffers' headers
  uint8_t *BufferData;          // their bytes, one block
  uint32_t BufferSize;          // bytes of each device buffer
  uint32_t BufferCount;
  PLAT_WaveFormat Format;
  uint32_t Closing;             // set under the lock as closing begins; a delivery then copies nothing
};

// A new record with its lock made and every other field zero; null after the allocator's report.
WaveInClass *WaveInClass_Create();
// Closes the record, deletes its lock and frees it; the pointer becomes null. Null does nothing.
void WaveInClass_Destroy(WaveInClass **record);

// Opens the default capture device in the format (PCM, channels x bits / 8 bytes a frame), queues
// bufferCount buffers of framesPerBuffer frames and makes a zeroed ring of ringFrames frames. The
// capture starts with PLAT_WaveInStart. 1, or 0 after the report (the record is then closed).
uint32_t WaveInClass_Open(WaveInClass *record, uint32_t channels, uint32_t bitsPerSample, uint32_t rate,
                          uint32_t ringFrames, uint32_t framesPerBuffer, uint32_t bufferCount);
// Stops the capture, takes every buffer back from the device and frees them, the ring and the
// device; what does not exist is skipped. A consuming read that waits returns. 1.
uint32_t WaveInClass_Close(WaveInClass *record);
// Copies the latest frames of the ring, up to frameCount and the ring's capacity, oldest first;
// the number of frames copied (0 while closed). Filled stays as it was.
uint32_t WaveInClass_ReadLatest(WaveInClass *record, void *destination, uint32_t frameCount);
// Copies frameCount frames in the order of capture from the oldest not yet consumed, waiting for
// the device where none is left; returns early, with the frames copied, when the record closes.
uint32_t WaveInClass_Read(WaveInClass *record, void *destination, uint32_t frameCount);
// The device's callback: a filled buffer's bytes go into the ring and the buffer back to the
// device, unless the record is closing; other messages are ignored.
void WaveInClass_Callback(PLAT_WaveIn device, uint32_t message, void *instance, void *param1, void *param2);
