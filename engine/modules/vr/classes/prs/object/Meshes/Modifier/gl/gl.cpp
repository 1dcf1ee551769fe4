// The GL client of a mesh modifier: Startup and Cleanup with its per-frame update, the copy of its resource's geometry,
// and the positions its functions compute every frame.
#include "modules/vr/classes/prs/object/Meshes/Modifier/gl/gl.h"

#include <cstring>

#include "kernel/memory/memory.h"
#include "modules/glclient/framework.h"
#include "modules/glclient/functions.h"
#include "modules/glclient/levels.h"
#include "modules/isputil/isputil.h"
#include "modules/objsys/callmth/callmth.h"
#include "modules/objsys/update/update.h"
#include "modules/vr/classes/prs/object/Meshes/Resource/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/nvbuffer.h"

namespace {

constexpr uint64_t MESHMODIFIER_VertexBytes = sizeof(NVBufferVertex);
// The longest chain of modifiers that a resource path is followed along.
constexpr uint32_t MESHMODIFIER_LongestChain = 256;

MeshModifierGlClientClass_Record *MESHMODIFIER_Record(OBJSYS_ObjectRecord *modifier) {
  return (MeshModifierGlClientClass_Record *)modifier;
}

// Frees the copy; its pooled vertices stay in the pool.
void MESHMODIFIER_FreeCopy(MeshModifierGlClientClass_Record *record) {
  if (record->Input) {
    for (uint32_t s = 0; s < record->Geometry.SurfaceCount; s++) MEM_FreeAlignedMem(record->Input[s]);
    MEM_FreeMem(&record->Input);
    record->Input = nullptr;
  }
  BSD_FreeGeometry(&record->Geometry);
}

NVBufferVertex *MESHMODIFIER_NewVertices(uint32_t count) {
  const uint64_t bytes = count * MESHMODIFIER_VertexBytes;
  return bytes > 0xFFFFFFFFu ? nullptr : (NVBufferVertex *)MEM_GetAlignedMem((uint32_t)bytes, 32);
}

// Surface s of the source into the copy: its copied vertices into a block that the copy keeps
// (the input of every frame), and into the pool when it has room, else into a block of its own
// (the computed vertices). False when a block cannot be had.
bool MESHMODIFIER_CopySurface(MeshModifierGlClientClass_Record *record, uint32_t s, const MESHRESOURCE_Source &source) {
  const BsdSurface &from = source.Geometry->Surfaces[s];
  BsdSurface &to = record->Geometry.Surfaces[s];
  const uint32_t count = from.VertexCount;
  const uint64_t bytes = count * MESHMODIFIER_VertexBytes;
  to.VertexCount = count;
  to.IndexCount = from.IndexCount;
  NVBufferVertex *place = nullptr;
  uint32_t first = 0;
  const bool pooled = NVBUFFER_ReserveVertices(record->VertexBuffer, count, &first, &place);
  if (!pooled) place = to.OwnVertices = MESHMODIFIER_NewVertices(count);
  record->Input[s] = MESHMODIFIER_NewVertices(count);
  const NVBufferVertex *vertices = MESHRESOURCE_InputVertices(source, s);
  const bool copied = place && record->Input[s] && (vertices || count == 0);
  if (copied && count) {
    std::memcpy(place, vertices, bytes);
    std::memcpy(record->Input[s], vertices, bytes);
  } else if (pooled && place && count) {
    std::memset(place, 0, bytes);
  }
  if (pooled) {
    to.InPool = 1;
    to.FirstVertex = first;
    NVBUFFER_CommitVertices(record->VertexBuffer, count);
  }
  if (!copied) return false;
  const uint64_t indexBytes = (uint64_t)from.IndexCount * sizeof(uint32_t);
  to.Indices = indexBytes > 0xFFFFFFFFu ? nullptr : (uint32_t *)MEM_GetAlignedMem((uint32_t)indexBytes, 4);
  if (!to.Indices) return false;
  for (uint32_t j = 0; j < from.IndexCount; j++) to.Indices[j] = from.Indices[j] - from.FirstVertex + first;
  return true;
}

// The copy of the source's undeformed geometry, in place of the one held. A copy that cannot be
// made whole leaves none (the allocator reports what it could not give). Either way the copy
// counts as made: the update does not try again until the source loads anew.
void MESHMODIFIER_Copy(MeshModifierGlClientClass_Record *record, const MESHRESOURCE_Source &source) {
  MESHMODIFIER_FreeCopy(record);
  record->Loads++;
  record->ResourceLoads = source.Loads;
  const uint32_t count = source.Geometry->Surfaces ? source.Geometry->SurfaceCount : 0;
  if (count == 0) return;
  const uint64_t bytes = (uint64_t)count * sizeof(BsdSurface);
  if (bytes > 0xFFFFFFFFu) return;
  record->Geometry.Surfaces = (BsdSurface *)MEM_GetAlignedMem((uint32_t)bytes, 16);
  record->Input = (NVBufferVertex **)MEM_GetMem((uint32_t)(count * sizeof(NVBufferVertex *)));
  if (!record->Geometry.Surfaces || !record->Input) {
    MESHMODIFIER_FreeCopy(record);
    return;
  }
  std::memset(record->Geometry.Surfaces, 0, bytes);
  std::memset(record->Input, 0, count * sizeof(NVBufferVertex *));
  record->Geometry.SurfaceCount = count;
  for (uint32_t s = 0; s < count; s++) {
    if (!MESHMODIFIER_CopySurface(record, s, source)) {
      MESHMODIFIER_FreeCopy(record);
      return;
    }
  }
}

// Every position of count vertices from its copied one, as its three functions give it; a vertex
// for which a function's call is refused keeps its copied position, and so does every vertex
// after it in the frame. The functions still callable are called all the same, so that each one's
// refusal is reported at its own change; a refusal found here is kept for the frames after it.
void MESHMODIFIER_Compute(MeshModifierGlClientClass_Record *record, const NVBufferVertex *in, NVBufferVertex *out,
                          uint32_t count, const void *const code[3], bool call[3]) {
  for (uint32_t v = 0; v < count; v++) {
    const float *from = in[v].Position;
    const double arguments[3] = {from[0], from[1], from[2]};
    double result[3] = {0.0, 0.0, 0.0};
    bool computed = true;
    for (uint32_t f = 0; f < 3; f++) {
      if (call[f] && !GLCLN_CallFrameFunction(code[f], arguments, 3, &result[f], &record->Refused[f])) call[f] = false;
      computed = computed && call[f];
    }
    for (uint32_t f = 0; f < 3; f++) out[v].Position[f] = computed ? (float)result[f] : from[f];
  }
}

// The frame's positions of every surface from its copied vertices: an own surface's into its own
// vertices, a pooled one's into the pool's system copy and, once the pool is uploaded, into its
// draw memory too. The system copy thus holds what is drawn, and a pool that grows (another
// modifier's copy) fills its new draw memory with the computed positions. Called with the
// function lock.
void MESHMODIFIER_Deform(MeshModifierGlClientClass_Record *record) {
  const void *code[3];
  bool call[3];
  // A function refused before is called again once it is callable (its definitions hold again)
  // or replaced.
  for (uint32_t f = 0; f < 3; f++) {
    code[f] = GLCLN_FrameFunction(record->Vertex[f], &record->Refused[f], 3);
    call[f] = code[f] != nullptr;
  }
  const BsdGeometry &geometry = record->Geometry;
  NVBuffer *buffer = record->VertexBuffer;
  bool pooled = false;
  for (uint32_t s = 0; s < geometry.SurfaceCount; s++) pooled = pooled || geometry.Surfaces[s].InPool;
  // Before the first upload the frame fills the draw memory from the system copy.
  const bool draw = pooled && buffer->Uploaded && buffer->DrawMemory;
  if (draw) NVBUFFER_UnbindArrays(buffer);
  for (uint32_t s = 0; s < geometry.SurfaceCount && record->Input; s++) {
    const BsdSurface &surface = geometry.Surfaces[s];
    const uint64_t end = (uint64_t)surface.FirstVertex + surface.VertexCount;
    NVBufferVertex *out = surface.OwnVertices;
    if (surface.InPool)
      out = buffer->SystemCopy && end <= buffer->VertexCount ? buffer->SystemCopy + surface.FirstVertex : nullptr;
    if (!out || !record->Input[s]) continue;
    MESHMODIFIER_Compute(record, record->Input[s], out, surface.VertexCount, code, call);
    if (surface.InPool && draw)
      std::memcpy((NVBufferVertex *)buffer->DrawMemory + surface.FirstVertex, out,
                  surface.VertexCount * MESHMODIFIER_VertexBytes);
  }
  if (draw) NVUpdateVertexBuffer(buffer);
}

// 1 when the found object is the modifier itself or a modifier whose chain of resources leads
// back to it (the copies would chase each other every frame).
bool MESHMODIFIER_LeadsBack(OBJSYS_ObjectRecord *modifier, OBJSYS_ObjectRecord *found) {
  OBJSYS_ObjectRecord *at = found;
  for (uint32_t step = 0; at && step < MESHMODIFIER_LongestChain; step++) {
    if (at == modifier) return true;
    if (!CLN_IsOfClass(at, "MeshModifierGlClientClass")) return false;
    const uint32_t next = MESHMODIFIER_Record(at)->Resource;
    at = next ? CLN_ObjectOfHandle(next) : nullptr;
  }
  return false;
}

uint32_t MESHMODIFIER_Resolve(OBJSYS_ObjectRecord *modifier) {
  MeshModifierGlClientClass_Record *record = MESHMODIFIER_Record(modifier);
  const MeshModifierInterfaceData *data = GLCLN_Block<MeshModifierInterfaceData>(modifier, MeshModifierGlLevel);
  if (!data) return 1;
  char path[256];
  MESHRESOURCE_Path(data->Resource, path);
  if (!path[0]) {
    record->Resource = 0;
    MESHMODIFIER_FreeCopy(record);
    record->Loads++;
    return 1;
  }
  record->Resource = MESHRESOURCE_Resolve(modifier, path, "MESHMODIFIER_ResourceChanged", MESHMODIFIER_LeadsBack);
  MESHRESOURCE_Source source;
  if (MESHRESOURCE_Find(record->Resource, &source)) MESHMODIFIER_Copy(record, source);
  return 1;
}

}  // namespace

uint32_t MESHMODIFIER_ResourceChanged(uint32_t handle) {
  OBJSYS_ObjectRecord *modifier = GLCLN_ObjectOfClass(handle, "MeshModifierGlClientClass");
  if (modifier) GLCLN_RunOnFrameThread(modifier, MESHMODIFIER_Resolve, "MESHMODIFIER_ResourceChanged");
  return 1;
}

// The positions are computed from the copied ones, never from the last frame's, so they do not
// drift; the copy follows the resource's loads.
uint32_t MeshModifierGlClientClass_Update(OBJSYS_ObjectRecord *object, OBJSYS_ObjectIdClass *, OBJSYS_ClassRecord *,
                                          OBJSYS_MethodBlock *) {
  MeshModifierGlClientClass_Record *record = MESHMODIFIER_Record(object);
  MESHRESOURCE_Source resource;
  if (!MESHRESOURCE_Find(record->Resource, &resource)) return 1;
  if (resource.Loads != record->ResourceLoads) MESHMODIFIER_Copy(record, resource);
  GLCLN_FunctionGuard hold;
  for (const ISP_CompiledFunctionRecord &function : record->Vertex)
    if (function.Tag != ISP_CompiledFunctionTag || !function.Code) return 1;
  MESHMODIFIER_Deform(record);
  return 1;
}

// The functions get their defaults when the level starts; the copy is made at the first full
// update, when the resource is known.
CLN_LEVEL_HANDLER(MeshModifierGlClientClass_Startup) {
  MeshModifierGlClientClass_Record *record = MESHMODIFIER_Record(object);
  record->VertexBuffer = &NVBUFFER_DynamicPool;
  record->Geometry = BsdGeometry{};
  record->Input = nullptr;
  record->Resource = 0;
  record->Loads = record->ResourceLoads = 0;
  for (uint32_t f = 0; f < 3; f++) {
    record->Vertex[f] = ISP_CompiledFunctionRecord{};
    record->Refused[f] = nullptr;
  }
  if (!GLCLN_StartupChain(&MeshModifierGlLevel, nullptr, nullptr, object, source, classRecord, block)) return 0;
  const OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  OBJSYS_InstallUpdateCallback(&self, classRecord);
  return 1;
}

CLN_LEVEL_HANDLER(MeshModifierGlClientClass_Cleanup) {
  MeshModifierGlClientClass_Record *record = MESHMODIFIER_Record(object);
  const OBJSYS_ObjectIdClass self = OBJSYS_MakeLocalObjectId(object->handle);
  OBJSYS_RemoveUpdateCallback(&self, classRecord);
  MESHMODIFIER_FreeCopy(record);
  record->Resource = 0;
  for (ISP_CompiledFunctionRecord &function : record->Vertex) GLCLN_ReplaceFunction(&function, {});
  return OBJSYS_CallParentClassMethod(object, source, classRecord, block);
}
