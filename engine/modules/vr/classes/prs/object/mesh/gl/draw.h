// The draw of a multi-resolution mesh: culling, level of detail, placement, and the faces of each material group once per pass of its material.
#pragma once
#include <cstdint>

struct GLCLN_RenderView;
struct IMESH_Mesh;
struct OBJSYS_ObjectRecord;

// Draws a Mesh client object for the view (the draw table's MeshDraw). 1.
uint32_t MESH_Draw(OBJSYS_ObjectRecord *mesh, GLCLN_RenderView *view);

// The pass loop of one material group, shared by the mesh-like draws: for each pass of the
// group's material (entry `group` of the object's material list; a null entry: the mesh's own
// material colours in one pass; materials off: one pass without state) the state is set and
// emit(context, units) sends the group's faces with that many texture units. The number of passes
// drawn.
uint32_t MESH_DrawMaterialPasses(OBJSYS_ObjectRecord *object, const IMESH_Mesh *mesh, uint32_t group,
                                 bool materialsOff, void (*emit)(void *context, uint32_t units), void *context);
