// The light glows: a glowing light's place on the screen, its test against the depth drawn there, and the quads of its glow, its four secondaries on the line through the view's centre and the full-view layer, one material pass each.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "modules/glclient/glcalls.h"
#include "modules/glclient/levels.h"
#include "modules/glclient/render.h"
#include "modules/vr/classes/material/gl/gl.h"
#include "modules/vr/classes/prs/gl/gl.h"
#include "modules/vr/classes/prs/object/gl/gl.h"
#include "modules/vr/classes/prs/object/light/gl/gl.h"

namespace {

// A quad centred on (x, y) with half sizes (sx, sy), its corners from the lower left one
// counter-clockwise, each with its texture coordinate.
void LIGHT_GlowQuad(float x, float y, float sx, float sy) {
  static const float coordinates[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
  GLCLN_Gl.Begin(GL_QUADS);
  for (const float(&c)[2] : coordinates) {
    const float corner[3] = {x + (2.0f * c[0] - 1.0f) * sx, y + (2.0f * c[1] - 1.0f) * sy, 0.0f};
    GLCLN_Gl.TexCoord2fv(c);
    GLCLN_Gl.Vertex3fv(corner);
  }
  GLCLN_Gl.End();
}

// The material's pass with additive blending over the scene, without depth writes; false when the
// material has no such pass.
bool LIGHT_GlowPass(OBJSYS_ObjectRecord *material, uint32_t pass, uint32_t *passes) {
  MATERIAL_TextureSetup setup{};
  float ior = 0.0f;
  if (!MATERIAL_SetMaterial(material, pass, passes, &setup, &ior)) return false;
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glDepthMask(GL_FALSE);
  return true;
}

}  // namespace

uint32_t LIGHT_DrawGlow(OBJSYS_ObjectRecord *light, GLCLN_RenderView *view) {
  if (!light || !view || !CLN_IsOfClass(light, "LightGlClientClass")) return 1;
  const LightGlClientClass_Record *record = (const LightGlClientClass_Record *)light;
  if (!(record->Object.VisibilityGroup & view->VisibleGroup) || (view->Target && view->Target->DepthOnly)) return 1;
  const LightInterfaceData *data = GLCLN_Block<LightInterfaceData>(light, LightGlLevel);
  MTH_Matrix4f world;
  if (!data || !PRS_WorldMatrix(light, &world)) return 1;
  double wx = 0.0, wy = 0.0, wz = 0.0;
  if (!gluProject(world.m[3], world.m[7], world.m[11], view->ViewMatrixd, view->ProjectionMatrix, view->Viewport, &wx,
                  &wy, &wz))
    return 1;
  // The light's pixel, its window coordinates cut towards zero; compared as doubles, so that a
  // point far off the window (or not a number) is simply outside.
  const int32_t *viewport = view->Viewport;
  const double ix = std::trunc(wx), iy = std::trunc(wy);
  if (!(ix >= viewport[0] && ix < (double)viewport[0] + viewport[2] && iy >= viewport[1] &&
        iy < (double)viewport[1] + viewport[3]))
    return 1;
  OBJSYS_ObjectRecord *material = OBJECT_GetMaterial(light, 0, "MaterialGlClientClass");
  if (!material) return 1;
  float depth = 1.0f;
  if (record->GlowOcclusion) LIGHT_ReadDepth((int32_t)ix, (int32_t)iy, 1, 1, &depth);
  if (wz > depth) return 1;
  const float cx = (float)((wx - viewport[0]) / viewport[2] - 0.5),
              cy = (float)((wy - viewport[1]) / viewport[3] - 0.5);
  const float sx = data->GlowSize[0], sy = data->GlowSize[1];
  uint32_t passes = 0;
  if (!LIGHT_GlowPass(material, 0, &passes)) return 1;
  LIGHT_GlowQuad(cx, cy, sx, sy);
  if (passes >= 2 && LIGHT_GlowPass(material, 1, &passes)) {
    for (uint32_t i = 0; i < 4; i++) {
      const float f = data->Secondaries[i], g = data->SecondarySizes[i];
      LIGHT_GlowQuad(f * cx, f * cy, g * sx, g * sy);
    }
  }
  if (passes >= 3 && LIGHT_GlowPass(material, 2, &passes)) LIGHT_GlowQuad(0.0f, 0.0f, 1.0f, 1.0f);
  return 1;
}
