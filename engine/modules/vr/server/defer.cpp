// The frame thread's queue: calls of server handlers that arrive on another thread, kept as copies and run on the frame thread at the start of the next frame.
#include <atomic>
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/objsys/base/object.h"
#include "modules/vr/server/server_internal.h"

namespace {

// A queued call of a handler (Handler set, with its block), or a task of the server's own (Task
// set, with its data and word; no block).
struct SRV_DeferredCall {
  OBJSYS_MethodHandler Handler;
  SRV_FrameTask Task;
  const void *TaskData;
  uint32_t TaskWord;
  uint32_t Object;  // the object's handle: it is looked up again when the call runs
  uint32_t HasSource;
  OBJSYS_ObjectIdClass Source;
  OBJSYS_ClassRecord *ClassRecord;
  OBJSYS_MethodBlock *Block;  // a copy, owned by the entry
};
typedef MEM_ArrayClass<SRV_DeferredCall> SRV_DeferredList;
typedef MEM_WriteAccessArrayClass<SRV_DeferredCall> SRV_DeferredGuard;

// The queue lives as long as the process, so that a thread that queues while the module stops
// never finds it gone.
SRV_DeferredList &SRV_Queue() {
  static SRV_DeferredList queue;
  return queue;
}

// Takes every queued call out under the lock: the list is left empty for the calls that other
// threads queue meanwhile.
void SRV_TakeDeferred(MEM_SArrayClass<SRV_DeferredCall> *taken) {
  SRV_DeferredList &queue = SRV_Queue();
  SRV_DeferredGuard guard(&queue, "SRV_TakeDeferred");
  taken->Data = queue.Data;
  taken->Count = queue.Count;
  taken->Capacity = queue.Capacity;
  queue.Data = nullptr;
  queue.Count = 0;
  queue.Capacity = 0;
}

uint32_t SRV_Enqueue(const SRV_DeferredCall &call) {
  SRV_DeferredGuard guard(&SRV_Queue(), "SRV_Enqueue");
  return SRV_Queue().Append(call);
}

}  // namespace

constinit thread_local char SRV_ThreadTag = 0;
constinit std::atomic<const char *> SRV_FrameThread{nullptr};

uint32_t SRV_DeferCall(OBJSYS_MethodHandler handler, OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                       OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const uint32_t size = OBJSYS_BlockHeaderSize + block->length;
  OBJSYS_MethodBlock *copy = (OBJSYS_MethodBlock *)MEM_GetMem(size);
  if (!copy) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "SRV_DeferCall, Insufficient memory for method block.\n");
    return 0;
  }
  std::memcpy((void *)copy, (const void *)block, size);
  // The caller has had its answer when the copy runs: the copy asks for none.
  copy->flags |= OBJSYS_BlockAsync;
  const SRV_DeferredCall call{handler,
                              nullptr,
                              nullptr,
                              0,
                              object->handle,
                              source ? 1u : 0u,
                              source ? *source : OBJSYS_ClearObjectId(),
                              classRecord,
                              copy};
  if (SRV_Enqueue(call)) return 1;
  MEM_FreeMem(&copy);
  ERR_PushMessage(ERR_Error, ERR_Administrator, "SRV_DeferCall, Failed to queue method block.\n");
  return 0;
}

uint32_t SRV_DeferTask(SRV_FrameTask task, OBJSYS_ObjectRecord *object, const void *data, uint32_t word) {
  const SRV_DeferredCall call{nullptr, task, data, word, object->handle, 0, OBJSYS_ClearObjectId(), nullptr, nullptr};
  if (SRV_Enqueue(call)) return 1;
  ERR_PushMessage(ERR_Error, ERR_Administrator, "SRV_DeferTask, Failed to queue the work for the frame thread.\n");
  return 0;
}

uint32_t SRV_StartDeferred() {
  SRV_Queue();
  SRV_FrameThread.store(&SRV_ThreadTag, std::memory_order_release);
  return 1;
}

void SRV_StopDeferred() {
  SRV_FrameThread.store(nullptr, std::memory_order_release);
  MEM_SArrayClass<SRV_DeferredCall> taken;
  SRV_TakeDeferred(&taken);
  for (uint32_t i = 0; i < taken.Count; i++)
    if (taken.Data[i].Block) MEM_FreeMem(&taken.Data[i].Block);
}

void SRV_RunDeferred() {
  if (SRV_IsOffFrame()) return;
  MEM_SArrayClass<SRV_DeferredCall> taken;
  SRV_TakeDeferred(&taken);
  for (uint32_t i = 0; i < taken.Count; i++) {
    SRV_DeferredCall &call = taken.Data[i];
    OBJSYS_ObjectRecord *object = OBJSYS_GetObjectIdObject(OBJSYS_MakeLocalObjectId(call.Object));
    if (object && object->started == 1) {
      if (call.Task)
        call.Task(object, call.TaskData, call.TaskWord);
      else
        call.Handler(object, call.HasSource ? &call.Source : nullptr, call.ClassRecord, call.Block);
    }
    if (call.Block) MEM_FreeMem(&call.Block);
  }
}
