// The vertex buffers: interleaved 48-byte vertices that OpenGL reads through client-side arrays, the two module-wide
// pools that static meshes, mesh resources and mesh modifiers append to, and the options that configure them.
//
// Every routine here makes OpenGL calls or changes what the next bind does: all run on the thread
// that runs the frames, where the rendering context is current.
#pragma once
#include <cstddef>
#include <cstdint>

struct ISP_Expression;
struct OBJSYS_ObjectIdClass;

// One vertex as the arrays read it: position, normal and the one texture coordinate pair that
// feeds every texture unit. The layout is what OpenGL is told (stride 48).
struct NVBufferVertex {
  float Position[4];  // x, y, z, w
  float Normal[4];    // x, y, z, w
  float TexCoord[2];  // u, v
  float Reserved[2];  // written as 0
};
static_assert(sizeof(NVBufferVertex) == 48, "the arrays are read with a stride of 48 bytes");
static_assert(offsetof(NVBufferVertex, Normal) == 16 && offsetof(NVBufferVertex, TexCoord) == 32 &&
                  offsetof(NVBufferVertex, Reserved) == 40,
              "the normal and texture coordinate arrays start 16 and 32 bytes into a vertex");

// A vertex buffer (a pool). Vertices are only appended: a caller reserves n vertices, writes them
// at the place it is given in the system copy and commits the same n before it reserves again.
// The draw memory is filled from the system copy, so it can be given up and taken again, larger,
// whenever the pool grows.
struct NVBuffer {
  uint32_t VertexCount = 0;              // vertices in use
  uint32_t Capacity = 0;                 // a reservation needs VertexCount + n strictly below it
  uint32_t FallbackCapacity = 0;         // the capacity at a negative priority: 0 for both pools
  void *DrawMemory = nullptr;            // what the bound arrays point at; null while the pool has none
  NVBufferVertex *SystemCopy = nullptr;  // every vertex of the pool, a block of the kernel's allocator
  void *NewBlock = nullptr;              // the draw memory that a reservation took, until its commit
  float Priority = -1.0f;                // >= 0: video memory of that priority as vertex array range; < 0: heap
  uint32_t ArraysLocked = 0;             // glLockArraysEXT is in effect for this buffer
  uint32_t RangeValid = 0;               // the vertex array range of this buffer is enabled and valid
  uint32_t Uploaded = 0;                 // the draw memory holds what the system copy holds
  uint8_t DirtyReallocation = 0;         // the static pool's: the option "DirtyReallocation"
  uint8_t Pending = 0;                   // a reservation waits for its commit
  uint32_t PendingCount = 0;             // the vertices it reserved
  // The address of the draw memory that the reservation gave up, compared with the new block
  // (a block handed back at the same address may still hold the old vertices); never read.
  const void *FreedAddress = nullptr;
};

extern NVBuffer NVBUFFER_StaticPool;   // static meshes and mesh resources
extern NVBuffer NVBUFFER_DynamicPool;  // mesh modifiers
// The buffer whose arrays were bound last, or null when no buffer's are: draws bind only when
// their buffer differs.
extern NVBuffer *NVBUFFER_CurrentBuffer;

// Empties the pool and gives it its priority: at 0 or above its capacity is the context's
// largest vertex array range, below 0 the fallback capacity. A pool that still held memory gives
// it back first. Also notes which of the extensions the context lists. 1.
uint32_t NVBUFFER_Init(NVBuffer *buffer, float priority);
// The module's clean-up of a pool: its arrays unbound, its draw memory and system copy freed and
// forgotten, its capacity 0. 1.
uint32_t NVBUFFER_Release(NVBuffer *buffer);

// Draw memory for the buffer: video memory at a priority of 0 or above, else a 16-byte aligned
// heap block. Null when none can be had; not reported here.
void *NVBUFFER_AllocateMemory(uint32_t size, NVBuffer *buffer);
// Frees a block that NVBUFFER_AllocateMemory gave for the same buffer.
void NVBUFFER_FreeMemory(void *block, NVBuffer *buffer);
// Ends the buffer's lock of the arrays and its vertex array range, where they are in effect.
void NVBUFFER_UnbindArrays(NVBuffer *buffer);
// Binds the buffer's draw memory as the vertex, normal and texture coordinate arrays of every
// unit; locks them while "UseCompiledVertexArray" is set and the context lists the compiled
// vertex arrays. A buffer without draw memory leaves the arrays off.
void NVUpdateVertexBuffer(NVBuffer *buffer);

// Makes room for n vertices at the end of the pool: 1 with the first vertex's index and its place
// in the system copy, or 0 (the caller then keeps the vertices in a block of its own).
uint32_t NVBUFFER_ReserveVertices(NVBuffer *buffer, uint32_t n, uint32_t *first, NVBufferVertex **place);
// After the n reserved vertices were written: the draw memory brought up to date, the count grown
// by n and the buffer bound. 1, or 0 (nothing changed) when no reservation of n vertices waits.
uint32_t NVBUFFER_CommitVertices(NVBuffer *buffer, uint32_t n);
// Once per frame and pool: fills the draw memory from the system copy unless it is up to date. 1.
uint32_t NVBUFFER_Upload(NVBuffer *buffer);
// The frame's upload of NVBUFFER_DynamicPool, the mesh modifiers' pool. 1.
uint32_t NVBUFFER_Refresh();

// The stored priority: below 0 becomes -1.0, above 1 becomes 1.0, and without the vertex array
// range every value is -1.0.
float NVBUFFER_ClampPriority(float priority, uint32_t rangeSupported);
// The setter of "VideoMemoryPriority": ISP_SetFloat, then the clamp. 1, or 0 when the value was
// refused.
uint32_t NVBUFFER_SetVideoMemoryPriority(ISP_Expression *call, OBJSYS_ObjectIdClass *context, uint32_t depth,
                                         void *value);

// Test hook: where pools of a negative priority take their memory. Allocate and Free stand in for
// the aligned heap block of the draw memory; Resize stands in for MEM_ReGetMemDefine on the system
// copy and answers a block of the kernel's allocator, or null with the old block left as it was.
// Null puts the heap's own routines back.
struct NVBUFFER_MemoryRoutines {
  void *(*Allocate)(uint32_t size);
  void (*Free)(void *block);
  void *(*Resize)(void *block, uint32_t size);
};
void NVBUFFER_SetMemoryRoutines(const NVBUFFER_MemoryRoutines *routines);
