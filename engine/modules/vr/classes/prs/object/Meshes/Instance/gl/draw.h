// The draw of a mesh instance: the surfaces of the resource (or modifier) it names, under its own placement and materials, and its cut-through marks.
#pragma once
#include <cstdint>

struct GLCLN_RenderView;
struct OBJSYS_ObjectRecord;
struct STATICMESH_Surfaces;

// Draws a MeshInstance client object for the view (the draw table's MeshInstanceDraw): nothing for
// an instance whose resource is gone or was never found. 1.
uint32_t MESHINSTANCE_Draw(OBJSYS_ObjectRecord *instance, GLCLN_RenderView *view);
// The surfaces that the instance draws, those of the resource or modifier it names, with that
// object's buffer; false when it names none or it has no geometry.
bool MESHINSTANCE_Surfaces(OBJSYS_ObjectRecord *instance, STATICMESH_Surfaces *surfaces);
// Marks the stencil where a mesh instance is a cut-through object (the draw table's
// MeshInstanceDrawCut), as a static mesh marks it, with its resource's surfaces: nothing for an
// instance without a resource, or without stencil bits. 1.
uint32_t MESHINSTANCE_DrawCut(OBJSYS_ObjectRecord *instance, GLCLN_RenderView *view);
