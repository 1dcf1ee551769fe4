// The vertex buffers: the pools' reservations, commits and uploads, the binding of their arrays, their draw memory, and
// the options class StaticMeshOptionsClass.
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/nvbuffer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "kernel/error/error.h"
#include "kernel/memory/memory.h"
#include "modules/glclient/glclient.h"
#include "modules/isp/intrface/intrface.h"
#include "modules/isputil/isputil.h"
#include "modules/objsys/base/object.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/opengl/extensions.h"

// Both pools start with a priority below 0, so that nothing reaches the extension's entry points
// before the start-up gave them theirs.
NVBuffer NVBUFFER_StaticPool;
NVBuffer NVBUFFER_DynamicPool;
NVBuffer *NVBUFFER_CurrentBuffer = nullptr;

namespace {

// The vertex array range's names, which the GL headers of this platform do not carry.
constexpr GLenum NV_VertexArrayRange = 0x851D;
constexpr GLenum NV_VertexArrayRangeValid = 0x851F;
constexpr GLenum NV_MaxVertexArrayRangeElement = 0x8520;
constexpr uint64_t NV_VertexBytes = sizeof(NVBufferVertex);
constexpr GLsizei NV_Stride = (GLsizei)sizeof(NVBufferVertex);

// What the context lists, noted when the pools are prepared: the option "UseCompiledVertexArray"
// alone never reaches a missing entry point, and the priority's setter makes no OpenGL call.
bool NV_CanLockArrays = false;
bool NV_RangeSupported = false;

void *NV_HeapAllocate(uint32_t size) { return MEM_GetAlignedMem(size, 16); }
void NV_HeapFree(void *block) { MEM_FreeAlignedMem(block); }
void *NV_HeapResize(void *block, uint32_t size) {
  return MEM_ReGetMemDefine(&block, size, "statmesh/bsd/NVBuffer", (uint16_t)__LINE__);
}
const NVBUFFER_MemoryRoutines NV_Heap = {NV_HeapAllocate, NV_HeapFree, NV_HeapResize};
NVBUFFER_MemoryRoutines NV_Memory = NV_Heap;

void NV_Report(const char *function, ERR_MessageType type, const char *text) {
  ERR_PushMessageDefine("statmesh/bsd/NVBuffer", (uint16_t)__LINE__, function, type, ERR_Administrator, text);
}

// The three arrays of every texture unit set to the memory (on) or cleared and switched off.
void NV_SetArrays(uint8_t *memory) {
  const bool on = memory != nullptr;
  glVertexPointer(3, GL_FLOAT, NV_Stride, memory);
  glNormalPointer(GL_FLOAT, NV_Stride, on ? memory + offsetof(NVBufferVertex, Normal) : nullptr);
  on ? glEnableClientState(GL_VERTEX_ARRAY) : glDisableClientState(GL_VERTEX_ARRAY);
  on ? glEnableClientState(GL_NORMAL_ARRAY) : glDisableClientState(GL_NORMAL_ARRAY);
  const uint32_t units = NVBUFFER_TextureUnitCount ? NVBUFFER_TextureUnitCount : 1;
  for (uint32_t unit = 0; unit < units; unit++) {
    if (GFX_Extensions.glClientActiveTextureARB) GFX_Extensions.glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
    glTexCoordPointer(2, GL_FLOAT, NV_Stride, on ? memory + offsetof(NVBufferVertex, TexCoord) : nullptr);
    on ? glEnableClientState(GL_TEXTURE_COORD_ARRAY) : glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
}

// Before the buffer's draw memory is given up: nothing bound may point at it any longer. The
// arrays are cleared and no buffer counts as bound, so the next draw of any buffer binds again.
void NV_DetachArrays(NVBuffer *buffer) {
  NVBUFFER_UnbindArrays(buffer);
  NV_SetArrays(nullptr);
  NVBUFFER_CurrentBuffer = nullptr;
}

void NV_CopyVertices(void *to, const NVBufferVertex *from, uint64_t first, uint64_t count) {
  if (count) std::memcpy((uint8_t *)to + first * NV_VertexBytes, from + first, count * NV_VertexBytes);
}

// The draw memory could not grow: the pool goes on at its old size in a block of that size, bound
// again, and the reservation is refused. When not even that block can be had, the pool keeps no
// draw memory, its arrays stay off, and the kernel is asked to stop.
uint32_t NVUseOldVertexBuffer(NVBuffer *buffer) {
  const void *freed = buffer->FreedAddress;
  buffer->FreedAddress = nullptr;
  if (buffer->VertexCount == 0) return 0;
  void *block = NVBUFFER_AllocateMemory((uint32_t)(buffer->VertexCount * NV_VertexBytes), buffer);
  if (!block) {
    NV_Report("NVUseOldVertexBuffer", ERR_CriticalError, "Failed to rescue the old vertex buffer.\n");
    return 0;
  }
  const bool inPlace = buffer->DirtyReallocation && block == freed;
  buffer->DrawMemory = block;
  if (buffer->Uploaded && !inPlace) NV_CopyVertices(block, buffer->SystemCopy, 0, buffer->VertexCount);
  NVUpdateVertexBuffer(buffer);
  return 0;
}

}  // namespace

void NVBUFFER_SetMemoryRoutines(const NVBUFFER_MemoryRoutines *routines) {
  NV_Memory = NV_Heap;
  if (!routines) return;
  if (routines->Allocate && routines->Free) {
    NV_Memory.Allocate = routines->Allocate;
    NV_Memory.Free = routines->Free;
  }
  if (routines->Resize) NV_Memory.Resize = routines->Resize;
}

uint32_t NVBUFFER_Init(NVBuffer *buffer, float priority) {
  NVBUFFER_Release(buffer);
  NV_CanLockArrays = GFX_IsExtensionSupported("GL_EXT_compiled_vertex_array") && GFX_Extensions.glLockArraysEXT &&
                     GFX_Extensions.glUnlockArraysEXT;
  NV_RangeSupported = GFX_IsExtensionSupported("GL_NV_vertex_array_range") != 0;
  // Video memory without the range is none: the pool takes no vertex, and OpenGL is not asked
  // for a value it does not know.
  uint32_t capacity = priority >= 0 ? 0 : buffer->FallbackCapacity;
  if (priority >= 0 && NV_RangeSupported) {
    GLint elements = 0;
    glGetIntegerv(NV_MaxVertexArrayRangeElement, &elements);
    capacity = elements > 0 ? (uint32_t)elements : 0;
  }
  buffer->Capacity = capacity;
  buffer->Priority = priority;
  return 1;
}

uint32_t NVBUFFER_Release(NVBuffer *buffer) {
  if (NVBUFFER_CurrentBuffer == buffer || buffer->DrawMemory) {
    NV_DetachArrays(buffer);
  } else {
    NVBUFFER_UnbindArrays(buffer);
  }
  if (buffer->DrawMemory) NVBUFFER_FreeMemory(buffer->DrawMemory, buffer);
  if (buffer->NewBlock) NVBUFFER_FreeMemory(buffer->NewBlock, buffer);
  if (buffer->SystemCopy) MEM_FreeMemDefine(&buffer->SystemCopy, "statmesh/bsd/NVBuffer", (uint16_t)__LINE__);
  buffer->DrawMemory = buffer->NewBlock = nullptr;
  buffer->SystemCopy = nullptr;
  buffer->FreedAddress = nullptr;
  buffer->VertexCount = buffer->Capacity = 0;
  buffer->Uploaded = buffer->ArraysLocked = buffer->RangeValid = 0;
  buffer->Pending = 0;
  buffer->PendingCount = 0;
  return 1;
}

void *NVBUFFER_AllocateMemory(uint32_t size, NVBuffer *buffer) {
  if (buffer->Priority < 0) return NV_Memory.Allocate(size);
  if (!GFX_Extensions.wglAllocateMemoryNV || size > 0x7FFFFFFFu) return nullptr;
  return GFX_Extensions.wglAllocateMemoryNV((GLsizei)size, 0.0f, 0.0f, buffer->Priority);
}

void NVBUFFER_FreeMemory(void *block, NVBuffer *buffer) {
  if (!block) return;
  if (buffer->Priority < 0) {
    NV_Memory.Free(block);
  } else if (GFX_Extensions.wglFreeMemoryNV) {
    GFX_Extensions.wglFreeMemoryNV(block);
  }
}

void NVBUFFER_UnbindArrays(NVBuffer *buffer) {
  if (buffer->ArraysLocked) {
    if (GFX_Extensions.glUnlockArraysEXT) GFX_Extensions.glUnlockArraysEXT();
    buffer->ArraysLocked = 0;
  }
  if (buffer->RangeValid) {
    glDisableClientState(NV_VertexArrayRange);
    if (GFX_Extensions.glVertexArrayRangeNV) GFX_Extensions.glVertexArrayRangeNV(0, nullptr);
    buffer->RangeValid = 0;
  }
}

void NVUpdateVertexBuffer(NVBuffer *buffer) {
  // The lock is the context's, not the buffer's: the buffer bound before lets go of it.
  if (NVBUFFER_CurrentBuffer && NVBUFFER_CurrentBuffer != buffer) NVBUFFER_UnbindArrays(NVBUFFER_CurrentBuffer);
  NVBUFFER_CurrentBuffer = buffer;
  NVBUFFER_UnbindArrays(buffer);
  uint8_t *memory = (uint8_t *)buffer->DrawMemory;
  NV_SetArrays(memory);
  if (!memory) return;
  // A lock of no vertices is an error to OpenGL; an empty pool draws nothing to lock.
  if (UseCompiledVertexArray && NV_CanLockArrays && buffer->VertexCount > 0) {
    GFX_Extensions.glLockArraysEXT(0, (GLsizei)buffer->VertexCount);
    buffer->ArraysLocked = 1;
  }
  // The range is asked for only where the context lists it: an entry point's address proves nothing.
  if (buffer->Priority >= 0 && NV_RangeSupported && GFX_Extensions.glVertexArrayRangeNV) {
    glEnableClientState(NV_VertexArrayRange);
    GFX_Extensions.glVertexArrayRangeNV((GLsizei)(buffer->VertexCount * NV_VertexBytes), memory);
    GLint valid = 0;
    glGetIntegerv(NV_VertexArrayRangeValid, &valid);
    if (valid) {
      buffer->RangeValid = 1;
    } else {
      NV_Report("NVUpdateVertexBuffer", ERR_Information, "VertexRange not valid.\n");
    }
  }
}

uint32_t NVBUFFER_ReserveVertices(NVBuffer *buffer, uint32_t n, uint32_t *first, NVBufferVertex **place) {
  const uint64_t count = buffer->VertexCount, total = count + n;
  if (buffer->Pending || total >= buffer->Capacity) return 0;
  const uint64_t bytes = total * NV_VertexBytes;
  if (bytes > 0xFFFFFFFFu) return 0;
  if (n > 0) {
    // A copy that cannot grow stays as it was, and so does the pool.
    NVBufferVertex *grown = (NVBufferVertex *)NV_Memory.Resize(buffer->SystemCopy, (uint32_t)bytes);
    if (!grown) return 0;
    buffer->SystemCopy = grown;
    buffer->FreedAddress = buffer->DrawMemory;
    if (buffer->DrawMemory) {
      NV_DetachArrays(buffer);
      NVBUFFER_FreeMemory(buffer->DrawMemory, buffer);
      buffer->DrawMemory = nullptr;
    }
    buffer->NewBlock = NVBUFFER_AllocateMemory((uint32_t)bytes, buffer);
    if (!buffer->NewBlock) return NVUseOldVertexBuffer(buffer);
  }
  buffer->Pending = 1;
  buffer->PendingCount = n;
  *first = (uint32_t)count;
  *place = buffer->SystemCopy ? buffer->SystemCopy + count : nullptr;
  return 1;
}

uint32_t NVBUFFER_CommitVertices(NVBuffer *buffer, uint32_t n) {
  if (!buffer->Pending || buffer->PendingCount != n) return 0;
  const uint32_t old = buffer->VertexCount;
  if (buffer->NewBlock) {
    // A block handed back at the address of the one given up still holds the old vertices, when
    // the option says the allocator keeps them.
    const bool inPlace = buffer->DirtyReallocation && buffer->NewBlock == buffer->FreedAddress;
    buffer->DrawMemory = buffer->NewBlock;
    buffer->NewBlock = nullptr;
    buffer->FreedAddress = nullptr;
    if (buffer->Uploaded) {
      if (inPlace) {
        NV_CopyVertices(buffer->DrawMemory, buffer->SystemCopy, old, n);
      } else {
        NV_CopyVertices(buffer->DrawMemory, buffer->SystemCopy, 0, (uint64_t)old + n);
      }
    }
  }
  buffer->Pending = 0;
  buffer->PendingCount = 0;
  buffer->VertexCount = old + n;
  NVUpdateVertexBuffer(buffer);
  return 1;
}

uint32_t NVBUFFER_Upload(NVBuffer *buffer) {
  if (buffer->Uploaded || buffer->Pending) return 1;
  NVBUFFER_UnbindArrays(buffer);
  if (buffer->DrawMemory) NV_CopyVertices(buffer->DrawMemory, buffer->SystemCopy, 0, buffer->VertexCount);
  NVUpdateVertexBuffer(buffer);
  buffer->Uploaded = 1;
  return 1;
}

uint32_t NVBUFFER_Refresh() { return NVBUFFER_Upload(&NVBUFFER_DynamicPool); }

float NVBUFFER_ClampPriority(float priority, uint32_t rangeSupported) {
  if (!rangeSupported || !(priority >= 0.0f)) return -1.0f;
  return priority > 1.0f ? 1.0f : priority;
}

uint32_t NVBUFFER_SetVideoMemoryPriority(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                         void *value) {
  if (!ISP_SetFloat(call, context, depth, value)) return 0;
  float *priority = (float *)value;
  *priority = NVBUFFER_ClampPriority(*priority, NV_RangeSupported ? 1 : 0);
  return 1;
}

// Every object of the class shows and sets the same module-wide values, and each one that starts
// sets them to their defaults.
uint32_t StaticMeshOptionsClass_Startup(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *source,
                                        OBJSYS_ClassRecord *classRecord, OBJSYS_MethodBlock *block) {
  if (classRecord && classRecord->parent) OBJSYS_CallParentClassMethod(object, source, classRecord, block);
  OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  ISP_DefStrInterface(&self, "VideoMemoryPriority", &VideoMemoryPriority, "1.0", ISP_GetFloat,
                      NVBUFFER_SetVideoMemoryPriority, nullptr, nullptr, nullptr);
  ISP_DefStrInterface(&self, "UseCompiledVertexArray", &UseCompiledVertexArray, "True", ISP_GetBoolean, ISP_SetBoolean,
                      ISP_CompGetBoolean, ISP_CompSetBoolean, ISP_CompBoolean());
  ISP_DefStrInterface(&self, "DirtyReallocation", &NVBUFFER_StaticPool.DirtyReallocation, "False", ISP_GetBoolean,
                      ISP_SetBoolean, ISP_CompGetBoolean, ISP_CompSetBoolean, ISP_CompBoolean());
  return 1;
}
