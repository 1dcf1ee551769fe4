// The display's frame thread: method calls of GraphicsClass that arrive on another thread (a transfer driver's on the
// main window thread, a pipe's listener) are queued and run on the thread that runs the frames, where the rendering
// context is current, at the module's next update.
#include <cstring>

#include "kernel/error/error.h"
#include "kernel/kernel.h"
#include "kernel/memory/contain/contain.h"
#include "kernel/memory/memory.h"
#include "modules/objsys/base/object.h"
#include "modules/opengl/opengl_internal.h"

namespace {

struct GFX_QueuedCall {
  OBJSYS_MethodHandler Handler;
  uint32_t Object;  // the object's handle: it is looked up again when the call runs
  uint32_t HasSource;
  OBJSYS_ObjectIdClass Source;
  OBJSYS_ClassRecord *ClassRecord;
  OBJSYS_MethodBlock *Block;  // a copy, owned by the entry
};

// The queue lives as long as the process, so that a thread that queues while the module stops
// never finds it gone.
MEM_ArrayClass<GFX_QueuedCall> &GFX_Queue() {
  static MEM_ArrayClass<GFX_QueuedCall> queue;
  return queue;
}

// Takes every queued call out under the lock, leaving the queue empty for the calls that other
// threads queue meanwhile.
void GFX_TakeQueued(MEM_SArrayClass<GFX_QueuedCall> *taken) {
  MEM_WriteAccessArrayClass<GFX_QueuedCall> guard(&GFX_Queue(), "GFX_TakeQueued");
  MEM_ArrayClass<GFX_QueuedCall> &queue = GFX_Queue();
  taken->Data = queue.Data;
  taken->Count = queue.Count;
  taken->Capacity = queue.Capacity;
  queue.Data = nullptr;
  queue.Count = 0;
  queue.Capacity = 0;
}

}  // namespace

uint32_t GFX_IsOffFrame() { return KRN_IsMainThread() ? 0 : 1; }

uint32_t GFX_DeferCall(OBJSYS_MethodHandler handler, OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                       OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  const uint32_t size = OBJSYS_BlockHeaderSize + block->length;
  OBJSYS_MethodBlock *copy = (OBJSYS_MethodBlock *)MEM_GetMem(size);
  if (!copy) {
    ERR_PushMessage(ERR_Error, ERR_Administrator, "GFX_DeferCall, Insufficient memory for method block.\n");
    return 0;
  }
  std::memcpy((void *)copy, (const void *)block, size);
  // The caller has had its answer when the copy runs: the copy asks for none.
  copy->flags |= OBJSYS_BlockAsync;
  const GFX_QueuedCall call{
      handler, object->handle, source ? 1u : 0u, source ? *source : OBJSYS_ClearObjectId(), classRecord, copy};
  uint32_t queued = 0;
  {
    MEM_WriteAccessArrayClass<GFX_QueuedCall> guard(&GFX_Queue(), "GFX_DeferCall");
    queued = GFX_Queue().Append(call);
  }
  if (!queued) {
    MEM_FreeMem(&copy);
    ERR_PushMessage(ERR_Error, ERR_Administrator, "GFX_DeferCall, Failed to queue method block.\n");
  }
  return queued;
}

void GFX_RunQueued() {
  if (GFX_IsOffFrame()) return;
  MEM_SArrayClass<GFX_QueuedCall> taken;
  GFX_TakeQueued(&taken);
  for (uint32_t i = 0; i < taken.Count; i++) {
    GFX_QueuedCall &call = taken.Data[i];
    OBJSYS_ObjectRecord *object = OBJSYS_GetObjectIdObject(OBJSYS_MakeLocalObjectId(call.Object));
    if (object) call.Handler(object, call.HasSource ? &call.Source : nullptr, call.ClassRecord, call.Block);
    MEM_FreeMem(&call.Block);
  }
}

void GFX_DropQueued() {
  MEM_SArrayClass<GFX_QueuedCall> taken;
  GFX_TakeQueued(&taken);
  for (uint32_t i = 0; i < taken.Count; i++) MEM_FreeMem(&taken.Data[i].Block);
}
