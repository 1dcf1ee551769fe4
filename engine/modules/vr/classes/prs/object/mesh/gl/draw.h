// The draw of a multi-resolution mesh: culling, level of detail, placement, and the faces of each material group once per pass of its material.
#pragma once
#include <cstdint>

struct GLCLN_RenderView;
struct IMESH_MaterialRecord;
struct IMESH_Mesh;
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

// The mesh of a Mesh client object (or of a Boolean) that the view sees, moved to the view's level
// of detail, with its world matrix (row-major) in world; null, with nothing changed, for an object
// without a loaded mesh and for one that the view test drops.
const IMESH_Mesh *MESH_PrepareDraw(OBJSYS_ObjectRecord *object, GLCLN_RenderView *view, float *world);
// The material groups of the placed mesh: each group's active faces along its chain by the pass
// loop above, its faces counted once per pass drawn. ownColours: a null material entry draws the
// group in the mesh's own colours (else in the state the draws before left); wireFrame: each face
// a line loop of its own.
void MESH_DrawGroups(OBJSYS_ObjectRecord *object, const IMESH_Mesh *mesh, const GLCLN_RenderView *view,
                     bool ownColours, bool wireFrame);
// The same with the colour material given: on, each pass enables GL_COLOR_MATERIAL as the
// emission and sets the colour when one is given (the object's "Color" for "UseColor"; null
// leaves it to emit, which colours each copy itself); off, each pass disables it. Once emit has
// set *stop (a draw that ended its surface) no further pass is set up.
uint32_t MESH_DrawColouredPasses(OBJSYS_ObjectRecord *object, const IMESH_MaterialRecord *own, uint32_t group,
                                 bool materialsOff, bool colourMaterial, const float *colour,
                                 void (*emit)(void *context, uint32_t units), void *context,
                                 const bool *stop = nullptr);

// The active faces of a material group, from its first face along its chain while the faces are
// active, by the face emission rule for that many texture units: between one glBegin(GL_TRIANGLES)
// and its glEnd, or each in a line loop of its own. The number of faces sent.
uint32_t MESH_EmitGroup(const IMESH_Mesh *mesh, uint32_t first, uint32_t units, bool wireFrame);
