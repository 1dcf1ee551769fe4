// The draw of a Boolean instance: the view test, then the marking pass and the cut pass of the Boolean mesh draw over
// the resource's surfaces through the static meshes' surface loop, which binds the resource's buffer.
#include "modules/vr/classes/prs/object/Meshes/BooleanInst/gl/draw.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "modules/glclient/glclient.h"
#include "modules/glclient/render.h"
#include "modules/opengl/extensions.h"
#include "modules/vr/classes/prs/object/Meshes/Instance/gl/draw.h"
#include "modules/vr/classes/prs/object/gl/gl.h"
#include "modules/vr/classes/prs/object/mesh/boolean/gl/draw.h"
#include "modules/vr/classes/prs/object/mesh/statmesh/gl/draw.h"

uint32_t BOOLEANINSTANCE_Draw(OBJSYS_ObjectRecord *instance, GLCLN_RenderView *view) {
  if (!GLCLN_StencilBits) return 1;
  float world[16];
  if (OBJECT_ViewConeTest(instance, world, view) < 0.0f) return 1;
  STATICMESH_Surfaces surfaces{};
  if (!MESHINSTANCE_Surfaces(instance, &surfaces)) return 1;
  OBJECT_PushPlacement(instance, world);
  BOOLEAN_BeginMarking();
  // Texturing off on the first two units: the marks carry no texture.
  if (GFX_Extensions.glActiveTextureARB) {
    for (uint32_t unit = 0; unit < 2 && unit < NVBUFFER_TextureUnitCount; unit++) {
      GFX_Extensions.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
      glDisable(GL_TEXTURE_2D);
    }
  }
  surfaces.Mode = STATICMESH_BooleanMarks;
  STATICMESH_DrawSurfaces(instance, surfaces, view);
  BOOLEAN_BeginCut();
  glEnable(GL_CULL_FACE);
  surfaces.Mode = STATICMESH_MaterialPasses;
  STATICMESH_DrawSurfaces(instance, surfaces, view);
  OBJECT_PopPlacement();
  // The scene pass's state again, as after a Boolean mesh: the cut-through marks that follow set no
  // depth function of their own and expect GL_LEQUAL.
  BOOLEAN_EndCut();
  return 1;
}
