// The draw of a static mesh, and the surface loop that mesh instances share: pooled surfaces by one ranged draw per pass, own surfaces vertex by vertex, lit or in the radiosity colours; the same loop draws the stencil marks of cut-through objects and Boolean instances.
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/draw.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "modules/glclient/glcalls.h"
#include "modules/glclient/glclient.h"
#include "modules/glclient/levels.h"
#include "modules/glclient/render.h"
#include "modules/vr/classes/prs/object/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/gl/draw.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/bsd.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/nvbuffer.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/radiosty.h"

namespace {

struct STATICMESH_Pass {
  const BsdSurface *Surface;
  const NVBufferVertex *Vertices;  // what the indices address: the pool's system copy or the surface's own
  const uint8_t *Colours;          // per vertex, or null for the lit path
  bool Buffered;
  uint32_t Faces;                  // counted by the passes drawn
};

// The vertex's texture coordinate on the units the pass bound: glTexCoord2fv for one, the same
// coordinate on each of two or more.
void STATICMESH_TexCoord(const float *coordinate, uint32_t units) {
  if (units == 1) {
    GLCLN_Gl.TexCoord2fv(coordinate);
  } else {
    for (uint32_t unit = 0; unit < units; unit++) GLCLN_Gl.MultiTexCoord2fv(GL_TEXTURE0_ARB + unit, coordinate);
  }
}

void STATICMESH_EmitPass(void *context, uint32_t units) {
  STATICMESH_Pass &pass = *(STATICMESH_Pass *)context;
  const BsdSurface &surface = *pass.Surface;
  if (units > NVBUFFER_TextureUnitCount) units = NVBUFFER_TextureUnitCount;
  if (pass.Buffered) {
    // A surface without vertices (drawn only by the cut marks) names a range of its first vertex alone.
    const uint32_t last = surface.FirstVertex + (surface.VertexCount ? surface.VertexCount - 1 : 0);
    GLCLN_Gl.DrawRangeElements(GL_TRIANGLES, surface.FirstVertex, last, (int32_t)surface.IndexCount,
                               GL_UNSIGNED_INT, surface.Indices);
    pass.Faces += surface.IndexCount / 3;
    return;
  }
  if (pass.Colours) GLCLN_Gl.Disable(GL_LIGHTING);
  GLCLN_Gl.Begin(GL_TRIANGLES);
  for (uint32_t j = 0; j < surface.IndexCount; j++) {
    const uint32_t i = surface.Indices[j];
    const NVBufferVertex &vertex = pass.Vertices[i];
    if (units) STATICMESH_TexCoord(vertex.TexCoord, units);
    if (pass.Colours)
      GLCLN_Gl.Color4ubv(pass.Colours + 4ull * (i - surface.FirstVertex));
    else
      GLCLN_Gl.Normal3fv(vertex.Normal);
    GLCLN_Gl.Vertex3fv(vertex.Position);
  }
  GLCLN_Gl.End();
  if (!pass.Colours) pass.Faces += surface.IndexCount / 3;
}

// The surface's radiosity colours, refreshed by the film exposure, while Radiosity is on and the
// surface has its record.
const uint8_t *STATICMESH_RadiosityColours(OBJSYS_ObjectRecord *object, uint32_t s, GLCLN_RenderView *view) {
  StaticMeshGlClientClass_Record *record = (StaticMeshGlClientClass_Record *)object;
  const StaticMeshInterfaceData *data = GLCLN_Block<StaticMeshInterfaceData>(object, StaticMeshGlLevel);
  if (!data || !data->Radiosity || !record->Radiosity || s >= record->RadiosityCount) return nullptr;
  RDSTATIC_SurfaceInfo *info = &record->Radiosity[s];
  if (info->VertexCount != record->Geometry.Surfaces[s].VertexCount || !info->Colors) return nullptr;
  if (GLCLN_FilmExposure) GLCLN_FilmExposure(info, view->Adaptation);
  return info->Colors;
}

}  // namespace

void STATICMESH_DrawSurfaces(OBJSYS_ObjectRecord *object, const STATICMESH_Surfaces &surfaces,
                             GLCLN_RenderView *view) {
  if (surfaces.Buffer && NVBUFFER_CurrentBuffer != surfaces.Buffer) NVUpdateVertexBuffer(surfaces.Buffer);
  const bool materialsOff = view->Target && view->Target->DepthOnly;
  const uint32_t materials = OBJECT_MaterialCount(object);
  for (uint32_t s = 0; s < surfaces.Count && s < materials; s++) {
    const BsdSurface &surface = surfaces.Surfaces[s];
    if (surface.IndexCount == 0 && surfaces.Mode != STATICMESH_CutMarks) continue;
    const NVBufferVertex *vertices = !surface.InPool ? surface.OwnVertices
                                     : surfaces.Buffer ? surfaces.Buffer->SystemCopy
                                                       : nullptr;
    STATICMESH_Pass pass{&surface, vertices, nullptr,
                         surface.InPool && GLCLN_DrawRangeAvailable, 0};
    if (!pass.Vertices && surface.IndexCount) continue;
    if (surfaces.Mode != STATICMESH_MaterialPasses) {
      STATICMESH_EmitPass(&pass, 0);
      GLCLN_FaceCount += surfaces.Mode == STATICMESH_CutMarks && pass.Buffered ? 0 : pass.Faces;
      continue;
    }
    // Radiosity colours only for a surface outside the buffer; they are refreshed on every pass.
    if (!surface.InPool && surfaces.Colours) pass.Colours = surfaces.Colours(object, s, view);
    MESH_DrawMaterialPasses(object, nullptr, s, materialsOff, STATICMESH_EmitPass, &pass);
    GLCLN_FaceCount += pass.Faces;
  }
}

void STATICMESH_DrawCutSurfaces(OBJSYS_ObjectRecord *object, const float *world, const STATICMESH_Surfaces &surfaces,
                                GLCLN_RenderView *view) {
  OBJECT_PushPlacement(object, world);
  // The faces that normally face away are drawn where face culling is on. A fragment that passes
  // the depth test writes 1, one that fails it 0; no material, texture or culling state is set.
  glFrontFace(GL_CW);
  glColor4d(1.0, 0.0, 0.0, 0.0);
  glDisable(GL_BLEND);
  glStencilFunc(GL_ALWAYS, 1, 0xFFFFFFFFu);
  glStencilOp(GL_ZERO, GL_ZERO, GL_REPLACE);
  glEnable(GL_STENCIL_TEST);
  STATICMESH_Surfaces marks = surfaces;
  marks.Colours = nullptr;
  marks.Mode = STATICMESH_CutMarks;
  STATICMESH_DrawSurfaces(object, marks, view);
  OBJECT_PopPlacement();
  glFrontFace(GL_CCW);
}

uint32_t STATICMESH_DrawCut(OBJSYS_ObjectRecord *object, GLCLN_RenderView *view) {
  if (!GLCLN_StencilBits) return 1;
  StaticMeshGlClientClass_Record *record = (StaticMeshGlClientClass_Record *)object;
  float world[16];
  if (OBJECT_ViewConeTest(object, world, view) < 0.0f) return 1;
  if (record->Geometry.SurfaceCount == 0 || !record->Geometry.Surfaces) return 1;
  STATICMESH_DrawCutSurfaces(object, world,
                             {record->Geometry.SurfaceCount, record->Geometry.Surfaces, &NVBUFFER_StaticPool, nullptr,
                              STATICMESH_CutMarks},
                             view);
  return 1;
}

uint32_t STATICMESH_Draw(OBJSYS_ObjectRecord *object, GLCLN_RenderView *view) {
  StaticMeshGlClientClass_Record *record = (StaticMeshGlClientClass_Record *)object;
  float world[16];
  if (OBJECT_ViewConeTest(object, world, view) < 0.0f) return 1;
  if (record->Geometry.SurfaceCount == 0 || !record->Geometry.Surfaces) return 1;
  OBJECT_BeginDraw(object, world);
  STATICMESH_DrawSurfaces(object,
                          {record->Geometry.SurfaceCount, record->Geometry.Surfaces, &NVBUFFER_StaticPool,
                           STATICMESH_RadiosityColours, STATICMESH_MaterialPasses},
                          view);
  OBJECT_EndDraw();
  return 1;
}
