// The draw of a multi-resolution mesh: culling, level of detail, placement, and the faces of each material group once per pass of its material.
#pragma once
#include <cstdint>

struct GLCLN_RenderView;
struct IMESH_MaterialRecord;
struct OBJSYS_ObjectRecord;

// Draws a Mesh client object for the view (the draw table's MeshDraw). 1.
uint32_t MESH_Draw(OBJSYS_ObjectRecord *mesh, GLCLN_RenderView *view);

// Texturing off on every texture unit found at start-up, the first left active.
void MESH_TexturesOff();

// The pass loop of one material group or surface, shared by the geometry draws: for each pass of
// its material (entry `group` of the object's material list; a null entry: one pass, in the own
// colours where they are given, untextured, else in the state that the draws before left;
// materials off: one pass without state) the state is set and emit(context, units) sends the
// faces with that many texture units. The number of passes drawn.
uint32_t MESH_DrawMaterialPasses(OBJSYS_ObjectRecord *object, const IMESH_MaterialRecord *own, uint32_t group,
                                 bool materialsOff, void (*emit)(void *context, uint32_t units), void *context);
