// The draw of a static mesh: the view test, its placement, the vertex buffer bound when it is not the current one, and each surface once per pass of the material of the same index, from the buffer, lit or in its radiosity colours.
#pragma once
#include <cstdint>

struct BsdSurface;
struct GLCLN_RenderView;
struct OBJSYS_ObjectRecord;
struct NVBuffer;

// Draws a StaticMesh client object for the view (the draw table's StaticMeshDraw). 1.
uint32_t STATICMESH_Draw(OBJSYS_ObjectRecord *mesh, GLCLN_RenderView *view);

// The surfaces of a static mesh or a mesh instance: surface s with material entry s while both
// last, each pass of its material drawn from the buffer (a pooled surface, while the context
// offers glDrawRangeElements), in per-vertex colours (where colours are given for the surface) or
// lit with its normals. The buffer is bound first when it is not the current one. Faces of the
// buffered and lit paths are counted per pass.
struct STATICMESH_Surfaces {
  uint32_t Count;
  const BsdSurface *Surfaces;
  NVBuffer *Buffer;
  // The radiosity colours of surface s (V x red, green, blue, alpha), refreshed for the pass; null
  // for a surface drawn lit.
  const uint8_t *(*Colours)(OBJSYS_ObjectRecord *object, uint32_t surface, GLCLN_RenderView *view);
};
void STATICMESH_DrawSurfaces(OBJSYS_ObjectRecord *object, const STATICMESH_Surfaces &surfaces,
                             GLCLN_RenderView *view);
