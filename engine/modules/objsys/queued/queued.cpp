// Queues of method calls handed from other threads to the thread that runs the frames.
#include "modules/objsys/queued/queued.h"

#include <cstring>
#include <string>

#include "kernel/error/error.h"
#include "kernel/kernel.h"
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"
#include "modules/objsys/base/object.h"

struct OBJSYS_QueuedCall {
  OBJSYS_MethodHandler Handler;
  uint32_t Object;  // the object's handle: it is looked up again when the call runs
  uint32_t HasSource;
  OBJSYS_ObjectIdClass Source;
  OBJSYS_ClassRecord *ClassRecord;
  OBJSYS_MethodBlock *Block;  // a copy, owned by the entry
};

namespace {

typedef MEM_ArrayClass<OBJSYS_QueuedCall> QueuedCalls;

// Takes every queued call out under the lock, leaving the queue empty for the calls that other
// threads queue meanwhile.
void TakeQueued(QueuedCalls *queue, MEM_SArrayClass<OBJSYS_QueuedCall> *taken) {
  MEM_WriteAccessArrayClass<OBJSYS_QueuedCall> guard(queue, "OBJSYS_MainThreadQueue");
  taken->Data = queue->Data;
  taken->Count = queue->Count;
  taken->Capacity = queue->Capacity;
  queue->Data = nullptr;
  queue->Count = 0;
  queue->Capacity = 0;
}

}  // namespace

uint32_t OBJSYS_IsOffMainThread() { return KRN_IsMainThread() ? 0 : 1; }

OBJSYS_MainThreadQueue::OBJSYS_MainThreadQueue(const char *owner) : owner_(owner), calls_(new QueuedCalls()) {}

uint32_t OBJSYS_MainThreadQueue::Defer(OBJSYS_MethodHandler handler, OBJSYS_ObjectRecord *object,
                                       OBJSYS_ObjectIdClass *source, OBJSYS_ClassRecord *classRecord,
                                       OBJSYS_MethodBlock *block) {
  QueuedCalls *queue = static_cast<QueuedCalls *>(calls_);
  const uint32_t size = OBJSYS_BlockHeaderSize + block->length;
  OBJSYS_MethodBlock *copy = (OBJSYS_MethodBlock *)MEM_GetMem(size);
  if (!copy) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, (std::string(owner_) + ", Insufficient memory for method block.\n").c_str());
    return 0;
  }
  std::memcpy((void *)copy, (const void *)block, size);
  // The caller has had its answer when the copy runs: the copy asks for none.
  copy->flags |= OBJSYS_BlockAsync;
  const OBJSYS_QueuedCall call{
      handler, object->handle, source ? 1u : 0u, source ? *source : OBJSYS_ClearObjectId(), classRecord, copy};
  uint32_t queued = 0;
  {
    MEM_WriteAccessArrayClass<OBJSYS_QueuedCall> guard(queue, "OBJSYS_MainThreadQueue");
    queued = queue->Append(call);
  }
  if (!queued) {
    MEM_FreeMem(&copy);
    ERR_PushMessage(ERR_Error, ERR_Administrator, (std::string(owner_) + ", Failed to queue method block.\n").c_str());
  }
  return queued;
}

void OBJSYS_MainThreadQueue::RunQueued() {
  if (OBJSYS_IsOffMainThread()) return;
  MEM_SArrayClass<OBJSYS_QueuedCall> taken;
  TakeQueued(static_cast<QueuedCalls *>(calls_), &taken);
  for (uint32_t i = 0; i < taken.Count; i++) {
    OBJSYS_QueuedCall &call = taken.Data[i];
    OBJSYS_ObjectRecord *object = OBJSYS_GetObjectIdObject(OBJSYS_MakeLocalObjectId(call.Object));
    if (object) call.Handler(object, call.HasSource ? &call.Source : nullptr, call.ClassRecord, call.Block);
    MEM_FreeMem(&call.Block);
  }
}

void OBJSYS_MainThreadQueue::DropQueued() {
  MEM_SArrayClass<OBJSYS_QueuedCall> taken;
  TakeQueued(static_cast<QueuedCalls *>(calls_), &taken);
  for (uint32_t i = 0; i < taken.Count; i++) MEM_FreeMem(&taken.Data[i].Block);
}
