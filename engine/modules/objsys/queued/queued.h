// Queues of method calls that reach a module's object on another thread (a transfer driver's on
// the main window thread, a pipe's listener) and must run on the thread that runs the frames.
#pragma once
#include <cstdint>

#include "modules/objsys/block/block.h"
#include "modules/objsys/objectid/objectid.h"

struct OBJSYS_QueuedCall;

// One module's queue. A handler that a driver or the pipe can reach begins with
// OBJSYS_RUN_ON_MAIN_THREAD: on another thread a copy of its block is queued and the call
// answers 1 (the caller's answer does not wait for the work); the module's update runs the
// queue in order on the frame thread, and its clean-up drops what is left. On the frame thread
// the handler runs at once. A queue lives as long as the process, so that a thread that queues
// while the module stops never finds it gone.
class OBJSYS_MainThreadQueue {
 public:
  explicit OBJSYS_MainThreadQueue(const char *owner);
  uint32_t Defer(OBJSYS_MethodHandler handler, OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                 OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block);
  // Runs what was queued before the call; calls queued meanwhile wait for the next one. Does
  // nothing off the frame thread.
  void RunQueued();
  void DropQueued();

 private:
  const char *owner_;
  void *calls_;  // the array of queued calls, never freed: nothing of it runs at process exit
};

// 1 on any thread but the one that runs the frames.
uint32_t OBJSYS_IsOffMainThread();

#define OBJSYS_RUN_ON_MAIN_THREAD(queue, handler, object, source, classRecord, block) \
  if (OBJSYS_IsOffMainThread()) return (queue).Defer((handler), (object), (source), (classRecord), (block))
