// The draw of a mesh instance: the view test, then the resource's surfaces as a static mesh draws its own, never in radiosity colours.
#include "modules/vr/classes/prs/object/Meshes/Instance/gl/draw.h"

#include "modules/glclient/render.h"
#include "modules/vr/classes/prs/object/Meshes/Instance/gl/gl.h"
#include "modules/vr/classes/prs/object/Meshes/Resource/gl/gl.h"
#include "modules/vr/classes/prs/object/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/bsd/bsd.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/draw.h"

uint32_t MESHINSTANCE_Draw(OBJSYS_ObjectRecord *instance, GLCLN_RenderView *view) {
  float world[16];
  if (OBJECT_ViewConeTest(instance, world, view) < 0.0f) return 1;
  MESHRESOURCE_Source source{};
  if (!MESHINSTANCE_Resource(instance, &source) || !source.Geometry || !source.Geometry->Surfaces) return 1;
  OBJECT_BeginDraw(instance, world);
  STATICMESH_DrawSurfaces(instance, {source.Geometry->SurfaceCount, source.Geometry->Surfaces, source.Buffer, nullptr},
                          view);
  OBJECT_EndDraw();
  return 1;
}
