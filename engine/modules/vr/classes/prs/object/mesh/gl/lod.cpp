// The level of detail of a multi-resolution mesh: the detail ratio, the target vertex count, and the vertex splits applied and undone in place.
#include "modules/vr/classes/prs/object/mesh/gl/lod.h"

#include <cmath>

#include "modules/glclient/levels.h"
#include "modules/glclient/render.h"
#include "modules/vr/classes/prs/object/mesh/mrmfile/mrmfile.h"

namespace {

// A view-dependent ratio becomes a target vertex count, and the mesh is stepped to it one split at
// a time. The splits work as a stack whose top is the mesh's VertexCount: the split at that index
// is applied next, the one just below it is undone next. Steps must therefore run in order, since
// each overwrites indices left by its neighbours. The tally here is shared by all meshes.
uint64_t MRM_Applied = 0;

// Subtracts what a split added, never below 0.
void MRM_Less(uint32_t &count, uint32_t amount) { count = count > amount ? count - amount : 0; }

}  // namespace

uint64_t MRM_AppliedUpdateCount() { return MRM_Applied; }

uint32_t MRM_ApplyVertexUpdate(IMESH_Mesh *mesh, const MRM_VertexUpdate *update, uint32_t direction,
                               const MRM_Update *full) {
  MRM_Applied++;
  const MRM_FaceUpdate *faceUpdates = update->FaceUpdates;
  for (uint32_t i = 0; faceUpdates && i < update->FaceUpdateCount; i++) {
    const MRM_FaceUpdate &f = faceUpdates[i];
    const uint32_t value = direction ? f.Applied : f.Collapsed;
    // Checked against the full count, not the active one: an applied split may write faces that
    // become active only when FaceCount is raised below.
    if (f.Face >= full->FaceCount) continue;
    if (f.Kind >= MRM_UpdateCorner0 && f.Kind <= MRM_UpdateCorner2) {
      // Three corners lie in a row per face, so face 10 with the third corner kind writes element
      // 3 * 10 + 2 = 32.
      if (value < full->VertexCount && mesh->Faces) mesh->Faces[3ull * f.Face + (f.Kind - MRM_UpdateCorner0)] = value;
    } else if (f.Kind >= MRM_UpdateNormal0 && f.Kind <= MRM_UpdateNormal2) {
      // Unlike a corner's position, a normal may be absent, so IMESH_None passes too.
      if ((value < full->NormalCount || value == IMESH_None) && mesh->FaceAttributes)
        mesh->FaceAttributes[f.Face].Normal[f.Kind - MRM_UpdateNormal0] = value;
    } else if (f.Kind >= MRM_UpdateTexCoord0 && f.Kind <= MRM_UpdateTexCoord2) {
      if ((value < full->TexCoordCount || value == IMESH_None) && mesh->FaceAttributes)
        mesh->FaceAttributes[f.Face].TexCoord[f.Kind - MRM_UpdateTexCoord0] = value;
    }
  }
  if (direction) {
    mesh->FaceCount += update->FacesAdded;
    mesh->NormalCount += update->NormalsAdded;
    mesh->TexCoordCount += update->TexCoordsAdded;
    mesh->VertexCount++;
  } else {
    MRM_Less(mesh->VertexCount, 1);
    MRM_Less(mesh->FaceCount, update->FacesAdded);
    MRM_Less(mesh->NormalCount, update->NormalsAdded);
    MRM_Less(mesh->TexCoordCount, update->TexCoordsAdded);
  }
  return 1;
}

uint32_t MRM_CollapseVertices(MRM_Object *object, uint32_t n) {
  IMESH_Mesh *mesh = object->Mesh;
  const MRM_Update *full = object->Update;
  if (n > mesh->VertexCount) n = mesh->VertexCount;
  for (uint32_t i = 0; i < n; i++) {
    // Read afresh on each pass, because undoing a split lowers it: from 100 vertices, n = 3 undoes
    // splits 99, 98 and 97. The limit on n keeps the subtraction from wrapping at 0.
    const uint32_t at = mesh->VertexCount - 1;
    if (at >= full->VertexCount) break;
    MRM_ApplyVertexUpdate(mesh, &full->VertexUpdates[at], 0, full);
  }
  return 1;
}

uint32_t MRM_SplitVertices(MRM_Object *object, uint32_t n) {
  IMESH_Mesh *mesh = object->Mesh;
  const MRM_Update *full = object->Update;
  const uint32_t room = full->VertexCount > mesh->VertexCount ? full->VertexCount - mesh->VertexCount : 0;
  if (n > room) n = room;
  // The index advances through the call itself, which raises VertexCount by one.
  for (uint32_t i = 0; i < n; i++) MRM_ApplyVertexUpdate(mesh, &full->VertexUpdates[mesh->VertexCount], 1, full);
  return 1;
}

uint32_t MRM_SetVertexCount(MRM_Object *object, uint32_t target) {
  if (!object || !object->Mesh || !object->Update) return 1;
  if (target > object->Update->VertexCount) target = object->Update->VertexCount;
  const uint32_t active = object->Mesh->VertexCount;
  if (target > active)
    MRM_SplitVertices(object, target - active);
  else if (target < active)
    MRM_CollapseVertices(object, active - target);
  return 1;
}

uint32_t MRM_SetDetailRatio(MRM_Object *object, float ratio) {
  if (!object || !object->Update) return 1;
  const uint32_t full = object->Update->VertexCount;
  const long double wanted = (long double)ratio * (long double)full;
  uint32_t target = 0;
  // Settled before the cast, as converting a float beyond the integer's range is undefined.
  if (wanted >= (long double)full)
    target = full;
  else if (wanted > 0.0L)
    target = (uint32_t)wanted;  // truncated toward zero; a ratio that is not a number stays at 0
  return MRM_SetVertexCount(object, target);
}

uint32_t MRM_UpdateLevelOfDetail(OBJSYS_ObjectRecord *object, const GLCLN_RenderView *view, float distanceSquared) {
  const MeshGlClientClass_Record *record = (const MeshGlClientClass_Record *)object;
  if (!record || !record->Mrm || !view) return 1;
  const float radius = record->Object.Radius, begin = record->Begin;
  float d = distanceSquared;
  // Begin counts in radii: radius 2 and Begin 3 take 36 off the squared distance, so 100 leaves
  // 64, and 30 goes negative and keeps the undiminished scale.
  if (begin > 0.0f) d = (float)(distanceSquared - radius * (begin * radius));
  const float scale = view->Detail * record->Factor;
  float ratio = scale;
  // HalfDistance acts as a decay rate on the squared distance: 0.01 with d = 64 and scale 1 gives
  // about 0.527, or 527 of 1000 vertices.
  if (d > 0.0f) ratio = (float)(std::exp(-(double)record->HalfDistance * (double)d) * (double)scale);
  return MRM_SetDetailRatio(record->Mrm, ratio);
}
