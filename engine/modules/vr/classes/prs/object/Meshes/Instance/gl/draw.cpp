// The draw of a mesh instance: the view test, then the resource's surfaces as a static mesh draws its own, never in radiosity colours; its cut-through marks likewise.
#include "modules/vr/classes/prs/object/Meshes/Instance/gl/draw.h"

#include "modules/glclient/glclient.h"
#include "modules/glclient/render.h"
#include "modules/vr/classes/prs/object/Meshes/Instance/gl/gl.h"
#include "modules/vr/classes/prs/object/Meshes/Resource/gl/gl.h"
#include "modules/vr/classes/prs/object/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/bsd.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/draw.h"

// The result points into the resource's own geometry and buffer, looked up on each call, so use it
// for the current draw and don't keep it. On false the caller's struct is left as it was.
bool MESHINSTANCE_Surfaces(OBJSYS_ObjectRecord *instance, STATICMESH_Surfaces *surfaces) {
  MESHRESOURCE_Source source{};
  if (!MESHINSTANCE_Resource(instance, &source) || !source.Geometry || !source.Geometry->Surfaces) return false;
  *surfaces = {source.Geometry->SurfaceCount, source.Geometry->Surfaces, source.Buffer, nullptr,
               STATICMESH_MaterialPasses};
  return true;
}

uint32_t MESHINSTANCE_Draw(OBJSYS_ObjectRecord *instance, GLCLN_RenderView *view) {
  float world[16];
  // A negative result drops the instance; zero still draws. The test also fills world, which the
  // placement below needs, so it comes first.
  if (OBJECT_ViewConeTest(instance, world, view) < 0.0f) return 1;
  STATICMESH_Surfaces surfaces{};
  if (!MESHINSTANCE_Surfaces(instance, &surfaces)) return 1;
  // Nothing returns between this call and OBJECT_EndDraw, so the two stay paired; the early exits
  // lie above.
  OBJECT_BeginDraw(instance, world);
  STATICMESH_DrawSurfaces(instance, surfaces, view);
  OBJECT_EndDraw();
  return 1;
}

uint32_t MESHINSTANCE_DrawCut(OBJSYS_ObjectRecord *instance, GLCLN_RenderView *view) {
  if (!GLCLN_StencilBits) return 1;
  float world[16];
  if (OBJECT_ViewConeTest(instance, world, view) < 0.0f) return 1;
  STATICMESH_Surfaces surfaces{};
  if (!MESHINSTANCE_Surfaces(instance, &surfaces)) return 1;
  // Unlike the plain draw, world is handed on here, with no OBJECT_BeginDraw or OBJECT_EndDraw
  // around the call.
  STATICMESH_DrawCutSurfaces(instance, world, surfaces, view);
  return 1;
}
