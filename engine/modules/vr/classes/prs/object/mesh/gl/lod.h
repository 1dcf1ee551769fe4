// The level of detail of a multi-resolution mesh: the detail ratio that the view and the object's settings give, and the mesh moved in place to that vertex count by applying or undoing its vertex splits.
#pragma once
#include <cstdint>

struct GLCLN_RenderView;
struct IMESH_Mesh;
struct MRM_Object;
struct MRM_Update;
struct MRM_VertexUpdate;
struct OBJSYS_ObjectRecord;

// Moves the mesh of a Mesh client object (or a Boolean's, or a particle swarm's) to the level that
// the view's Detail, the object's Factor, Begin, HalfDistance and Radius and the squared distance
// from the camera give. An object without a loaded mesh is left alone. 1.
uint32_t MRM_UpdateLevelOfDetail(OBJSYS_ObjectRecord *object, const GLCLN_RenderView *view, float distanceSquared);
// Moves the mesh to ratio x its full vertex count (truncated, within 0 and the full count; a
// ratio that is not a number gives 0). 1.
uint32_t MRM_SetDetailRatio(MRM_Object *mesh, float ratio);
// Moves the mesh to the vertex count (at most the full count), all the way. 1.
uint32_t MRM_SetVertexCount(MRM_Object *mesh, uint32_t target);
// Undoes the last n applied splits, or applies the next n, each limited to what there is. 1.
uint32_t MRM_CollapseVertices(MRM_Object *mesh, uint32_t n);
uint32_t MRM_SplitVertices(MRM_Object *mesh, uint32_t n);
// Applies one vertex split (direction 1) or undoes it (0): each face update writes its value into
// the field its kind names; a value outside the full count of what it indexes, a face outside the
// faces and a kind of no field are skipped. Then the active counts follow. 1.
uint32_t MRM_ApplyVertexUpdate(IMESH_Mesh *mesh, const MRM_VertexUpdate *update, uint32_t direction,
                               const MRM_Update *full);
// The number of vertex updates applied or undone since the start (for tests and benchmarks).
uint64_t MRM_AppliedUpdateCount();
