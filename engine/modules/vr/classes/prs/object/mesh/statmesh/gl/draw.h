// The draw of a static mesh: the view test, its placement, the vertex buffer bound when it is not the current one, and each surface once per pass of the material of the same index, from the buffer, lit or in its radiosity colours; and its cut-through marks in the stencil.
#pragma once
#include <cstdint>

struct BsdSurface;
struct GLCLN_RenderView;
struct OBJSYS_ObjectRecord;
struct NVBuffer;

// Draws a StaticMesh client object for the view (the draw table's StaticMeshDraw). 1.
uint32_t STATICMESH_Draw(OBJSYS_ObjectRecord *mesh, GLCLN_RenderView *view);

// How the surface loop draws each surface.
enum STATICMESH_SurfaceMode : uint8_t {
  STATICMESH_MaterialPasses = 0,  // once per pass of its material; empty surfaces skipped
  // Once, without material state and texture units: the marks of a Boolean instance (empty
  // surfaces skipped, every face counted) and of a cut-through object (an empty surface costs an
  // empty draw, faces drawn from the buffer are not counted).
  STATICMESH_BooleanMarks,
  STATICMESH_CutMarks,
};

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
  STATICMESH_SurfaceMode Mode;
};
void STATICMESH_DrawSurfaces(OBJSYS_ObjectRecord *object, const STATICMESH_Surfaces &surfaces,
                             GLCLN_RenderView *view);

// Marks the stencil where a static mesh or mesh instance is a cut-through object (the draw table's
// StaticMeshDrawCut and MeshInstanceDrawCut): its surfaces with the winding reversed, stencil 1
// where they pass the depth test and 0 where they fail it, for the depth reset that follows, which
// relies on the stencil test and function being left as set. Nothing without stencil bits. 1.
uint32_t STATICMESH_DrawCut(OBJSYS_ObjectRecord *mesh, GLCLN_RenderView *view);
// The marks of the surfaces of an object that passed the view test, placed by its world matrix.
void STATICMESH_DrawCutSurfaces(OBJSYS_ObjectRecord *object, const float *world, const STATICMESH_Surfaces &surfaces,
                                GLCLN_RenderView *view);
