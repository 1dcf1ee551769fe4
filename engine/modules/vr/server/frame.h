// The frame thread of the scene: handlers of the scene's server and client objects that are called on another thread (a transfer driver's, the main window thread) queue their block and run on the thread that runs the frames.
#pragma once
#include <atomic>
#include <cstdint>

#include "modules/objsys/block/block.h"
#include "modules/objsys/objectid/objectid.h"

struct OBJSYS_ClassRecord;
struct OBJSYS_ObjectRecord;

// Scene changes and notify callbacks run on the thread that runs the frames (the one that started
// the server module). A handler that is called on another thread hands its block to
// SRV_DeferCall instead of running: a copy is queued, with the object's handle, the caller and
// the class record, and the same handler runs with it at the start of the next frame (the server
// root's Update), when the object still exists. SRV_DeferCall gives 1 when the call is queued, 0
// after a report when memory is short. While the server module is down every thread counts as
// the frame thread, and handlers run where they are called.
// Each thread's own byte, whose address names the thread more cheaply than its id, and the tag
// of the thread that started the module (null while it is down, when nothing is queued). Both
// are hidden: only the program's own units read them, directly and not through the table of
// exported symbols; the byte is in the program's own thread storage, which the test reaches
// without a call to the run-time's look-up of a thread's storage.
[[gnu::visibility("hidden"), gnu::tls_model("initial-exec")]] extern constinit thread_local char SRV_ThreadTag;
[[gnu::visibility("hidden")]] extern constinit std::atomic<const char *> SRV_FrameThread;
inline uint32_t SRV_IsOffFrame() {
  const char *frame = SRV_FrameThread.load(std::memory_order_acquire);
  return frame && frame != &SRV_ThreadTag ? 1 : 0;
}
uint32_t SRV_DeferCall(OBJSYS_MethodHandler handler, OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                       OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
// Work of the server's own for the frame thread, queued in the same order as the calls above:
// task runs at the start of the next frame with the object (looked up again by its handle, and
// skipped when it is gone), data and word as given. 1 when queued, 0 after a report.
typedef void (*SRV_FrameTask)(OBJSYS_ObjectRecord *object, const void *data, uint32_t word);
uint32_t SRV_DeferTask(SRV_FrameTask task, OBJSYS_ObjectRecord *object, const void *data, uint32_t word);
// The handlers' first line: a call on another thread is queued, and its handler answers that.
#define SRV_RUN_ON_FRAME_THREAD(handler, object, source, classRecord, block) \
  if (SRV_IsOffFrame()) return SRV_DeferCall((handler), (object), (source), (classRecord), (block))
